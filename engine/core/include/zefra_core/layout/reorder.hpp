// Insertion points for elements dragged over a frame that arranges its children itself: where
// among the children the dragged element would go, and the indicator line to draw, found by a
// dry run of the frame's layout without the dragged element. The drop planner calls it; the
// document is never changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "quadrel_doc/document.hpp"

namespace zefra_core::reorder {

struct Insertion {
  quadrel_doc::NodeId parent;
  // Position among the frame's children without the dragged element.
  std::size_t index = 0;
  // The indicator from (x0, y0) to (x1, y1), in board coordinates.
  std::array<float, 4> line{};
  // The masonry column chosen; none for auto layout.
  std::optional<std::uint16_t> column;
  friend bool operator==(const Insertion&, const Insertion&) = default;
};

// Where `dragged` would go when dropped at board point (x, y) over `parent`; none when the
// parent takes no insertion there.
std::optional<Insertion> insertion_at(const quadrel_doc::Document& doc, quadrel_doc::NodeId parent,
                                      quadrel_doc::NodeId dragged, float x, float y);
// The masonry branch of `insertion_at`; its answers always carry the column.
std::optional<Insertion> masonry_insertion(const quadrel_doc::Document& doc,
                                           quadrel_doc::NodeId parent,
                                           quadrel_doc::NodeId dragged, float x, float y);

}  // namespace zefra_core::reorder
