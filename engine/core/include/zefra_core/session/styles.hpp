// Shared fill, effect and grid styles as board style records: reading and writing one record, the
// board's "styles" list in both directions, the values a node or a style shows for a property,
// and the removal of style links that a change of node values has broken. The board conversion,
// the shared style actions and the element patch use it. Text styles live in the same maps but
// travel in "textStyles", so everything here passes them over.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/node.hpp"
#include "quadrel_doc/node_id.hpp"

namespace zefra_core::session::styles {

// One board style record as read: the style and its description under the record's id.
struct StyleRecord {
  std::string id;
  quadrel_doc::Style style;
  quadrel_doc::StyleMeta meta;
};

// The board record of a fill, effect or grid style; `description` is the one stored under `id`.
nlohmann::json style_json(const std::string& id, const quadrel_doc::Style& style,
                          const std::optional<quadrel_doc::StyleMeta>& description);
// None for a record that is not an object, has no string "id", names no fill, effect or grid
// "type", or holds grids that do not read. The description never has a key.
std::optional<StyleRecord> style_of(const nlohmann::json& record);

// Puts every readable entry of the board's "styles" array into the document's maps, replacing
// entries of the same id; others stay. Anything but an array changes nothing.
void read_board_styles(const nlohmann::json& board, quadrel_doc::Document& doc);
// The board's "styles" array: every style but text styles, in id order.
nlohmann::json styles_list(const quadrel_doc::Document& doc);

// What the node shows for a property word ("fill", "stroke", "effect", "grid"), in the same form
// as `style_values_json`; none for other words and for grids of nodes that are not frame-like.
std::optional<nlohmann::json> values_json(const quadrel_doc::node::Node& node,
                                          std::string_view property);
// The style's values as an array; none for a text style.
std::optional<nlohmann::json> style_values_json(const quadrel_doc::Style& style);

// Removes the style references of the given nodes whose style is gone or whose property no
// longer shows the style's values. Changed nodes go through `Document::get_mut`.
void drop_stale_links(quadrel_doc::Document& doc, std::span<const quadrel_doc::NodeId> ids);

}  // namespace zefra_core::session::styles
