// Frames and masks over element lists: what lies inside given frames at any depth (for commands
// and checks that act on frames with their contents), and the per-row mask and blur tables the
// renderer takes, built from the board library's mask relations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/canvas_element.hpp"

namespace tessary_core::frames {

// Ascending positions of every element inside the given frames or in frames nested in them.
// Ids that are not frames of the list are ignored; a frame is listed only when it lies inside
// another given or nested frame.
std::vector<std::size_t> children(const std::set<std::string>& of, std::span<const CanvasElement> in);
// The given ids and the ids of everything inside them.
std::set<std::string> withChildren(const std::set<std::string>& ids, std::span<const CanvasElement> in);

}  // namespace tessary_core::frames

namespace tessary_core::masks {

// Which element masks or blurs which, as the board library answers it.
struct Relations {
  std::map<std::string, std::string> maskOf;  // masked element -> its mask element
  std::map<std::string, std::int64_t> kind;    // mask element -> 1 alpha, 2 luminance, 3 vector
  std::map<std::string, std::string> blurOf;   // blurred element -> its blur root
  std::map<std::string, double> blurRadius;    // blur root -> radius
  friend bool operator==(const Relations&, const Relations&) = default;
};

struct MaskRows {
  std::vector<std::int32_t> maskOf;  // the row of each row's mask, -1 when none
  std::vector<std::uint8_t> kind;    // the kind code of each mask row, 0 for the others
};

struct BlurRows {
  std::vector<std::int32_t> of;       // the row of each row's blur root, -1 when none
  std::vector<std::uint32_t> roots;   // rows that carry a radius
  std::vector<float> radius;          // parallel to `roots`
};

// The row of an element id, if it has one.
using RowOf = std::function<std::optional<std::size_t>(const std::string&)>;

// Relations from the library's "info" object; members of the wrong shape give empty maps or are
// dropped, as the library's answer is not trusted to be well formed.
Relations relationsFrom(const nlohmann::json& info);

// Rows are the positions in `elements` (a repeated id takes its later position).
MaskRows indices(const Relations& r, std::span<const CanvasElement> elements);
// Rows given by `index`; an id without a row below `count` is skipped.
MaskRows indices(const Relations& r, std::size_t count, const RowOf& index);
BlurRows blurIndices(const Relations& r, std::size_t count, const RowOf& index);

}  // namespace tessary_core::masks
