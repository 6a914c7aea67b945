// Masks and pixel layers of the board session. A node with `is_mask` set clips the siblings that
// follow it up to the next mask; the pixel tools keep what they paint (a mask, edge colours,
// retouching) in picture elements stacked on the picture inside a pixel group (a group whose node
// data "zefra.pixelOf" names the picture). The board operation "mask" makes, changes and
// releases masks, places cut-outs and masked copies and manages the pixel layers; the shell
// reads the board's clipping and blur relations through it. All changes go through the running
// operation's journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/result.hpp"

namespace zefra_core::session {
class Session;
}

namespace zefra_core::session::mask {

using Json = nlohmann::json;
using quadrel_doc::NodeId;

// Node data key of a pixel group: the element id of its picture.
inline constexpr std::string_view kPixelOfKey = "zefra.pixelOf";

// A picture with its pixel group and layers (colour layers are looked up where needed).
struct PixelLayers {
  std::string picture;
  std::optional<std::string> group;
  std::optional<std::string> mask;
  std::optional<std::string> retouch;
  friend bool operator==(const PixelLayers&, const PixelLayers&) = default;
};

// ---- pixel layers ----

// The family of a picture, one of its layers, or the picture inside its pixel group; none for
// anything else (the pixel group itself included).
std::optional<PixelLayers> pixel_layers(const Session& s, std::string_view id);
// The side panel's pixel facts of that family, or null.
Json pixel_info(const Session& s, std::string_view id);
// Creates the role's layer ("mask", "colour", "retouch") in the picture's pixel group, making
// the group on the first layer, or points the existing layer at `file`. Answers {"layer",
// "group", "picture"}.
quadrel_doc::Result<Json> set_pixels(Session& s, const std::string& id, const std::string& role,
                                     const std::string& file);
// `set_pixels` with "role" and "file" of the request; stores its "source" and "refine" on the
// layer.
quadrel_doc::Result<Json> set_pixels_req(Session& s, const std::string& id, const Json& request);
// Removes the role's layer; the pixel group goes when only the picture is left in it.
quadrel_doc::Result<void> remove_pixels(Session& s, const std::string& id,
                                        const std::string& role);
// Moves `node` directly after (or before) its sibling `beside`.
void put_beside(Session& s, NodeId node, NodeId beside, bool after);
// Puts pixel layers that lost their group back into their picture's group, found from the layer
// file's name; answers how many were re-attached.
std::size_t repair_pixels(Session& s);

// ---- relations ----

// {"maskOf", "kind", "blurOf", "blurRadius"}: which mask clips each element, each active mask's
// kind, and which layer blur each element lies under.
Json mask_relations(const Session& s);

namespace relations {
// Fills "maskOf" and "kind" for the subtree below `node`.
void walk(const Session& s, NodeId node, const std::optional<std::string>& inherited,
          Json& mask_of, Json& kind);
// Fills "blurOf" and "blurRadius" for the subtree below `node`.
void blurs(const Session& s, NodeId node, const std::optional<std::string>& inherited,
           Json& blur_of, Json& blur_radius);
}  // namespace relations

// ---- picture records and summaries ----

// The record of a new pixel layer laid exactly over `picture` (its element record).
Json layer_json(const Json& picture, const std::string& id, const std::string& role,
                const std::string& file);
// Which pictures and masks a selection touches, for the picture panels and the mask tools.
Json selection_pictures(const Session& s, const std::vector<std::string>& ids, bool pictures,
                        bool masks);

// ---- the operation ----

// The operation "mask": the request's "action" on its "ids"; `rev0` is the revision the
// operation began at. A refusal answers {"error": message} and leaves the board as it was.
Json mask_op(Session& s, const Json& request, std::uint64_t rev0);

}  // namespace zefra_core::session::mask
