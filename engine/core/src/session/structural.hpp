// The structural operations of `edit::Ops`: which of the selected elements count, wrapping
// elements into a new frame, switching auto layout on and off, masonry walls, rows of elements,
// removing emptied containers and dropping dragged elements into the container under a point.
// Each runs in one `Tx` and has the board layout lay out what it changed; the journal the
// session opened around the operation is the undo step. Several operation families share them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/geom.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::edit {

// ---- selections and placements (wrap.cpp) ----

// The listed nodes without those that have a listed ancestor, in list order.
std::vector<NodeId> top_selection(const Ops& ops);
// The top selection that shares the first element's parent, in that parent's child order.
std::vector<NodeId> same_parent_tops(const Ops& ops);
// The transform that keeps the node's world placement once it is a child of `parent`; none when
// the parent's world transform cannot be inverted.
std::optional<quadrel_doc::geom::Affine> keep_world(const quadrel_doc::Document& doc, NodeId id,
                                                    NodeId parent);
// The auto layout of a wrap in one direction: the given gap, the padding on all sides, hugging.
quadrel_doc::node::AutoLayout wrap_layout(bool horizontal, float gap, float padding);

// Wraps `ids` into a new node of `kind` at their first element's parent, keeping them where they
// are on the board; does not commit. The new node's id, or none when the wrap failed.
std::optional<NodeId> wrap_in_kind(Ops& ops, Tx& tx, const std::vector<NodeId>& ids,
                                   const quadrel_doc::node::NodeKind& kind);
// Wraps `ids` into a new auto-layout frame in the given direction; the id list is left as it is.
std::optional<NodeId> wrap_auto_layout(Ops& ops, const std::vector<NodeId>& ids, bool horizontal,
                                       float gap, float padding);
// Switches the auto layout of one selected frame, or wraps the selection into a new auto-layout
// frame, which then becomes the id list.
void toggle_auto_layout(Ops& ops);
// Every listed frame with auto layout loses it; its children stay where the layout put them.
void remove_auto_layout(Ops& ops);
// Puts the elements side by side from (x, y) in their parent, unrotated, `gap` apart.
void place_row(Ops& ops, const std::vector<NodeId>& ids, float x, float y, float gap);
// Removes the listed nodes that have no children.
void remove_empty(Ops& ops, const std::vector<NodeId>& ids);

// ---- masonry walls (masonry_frames.cpp) ----

// Turns the id list into one masonry wall (a new frame around several elements, or one existing
// frame), with `columns` and `natural` when given; the id list then holds the wall alone.
// `grouped` keeps the list order and the elements sharing the first one's parent.
void masonry_core(Ops& ops, std::optional<std::uint32_t> columns, std::optional<bool> natural,
                  bool grouped);
// Moves `ids` into `parent`, fits them to `width` when `fit` is set, and makes a wall of them.
void masonry_group(Ops& ops, const std::vector<NodeId>& ids, NodeId parent,
                   std::optional<std::uint32_t> columns, std::optional<bool> natural, bool fit,
                   float width);

// ---- drops (drop.cpp) ----

struct DropContext {
  // Only these containers can be found, when set.
  std::optional<std::set<NodeId>> only;
  std::optional<quadrel_doc::geom::Vec2> start;
  // How far auto-layout frames reach beyond their edges for the hit test.
  float pad = 0;
  // Elements dropped into auto layout keep their place and leave the flow.
  bool absolute = false;
  // Elements that end on the page over a container that did not take them go up the page's
  // stacking order to just above it, so that it does not hide them.
  bool stack = true;
};

struct DropPlan {
  enum class Kind { Stay, Into, Slot };
  Kind kind = Kind::Stay;
  NodeId container;
  // Slot: the element the dragged ones go in front of; none for the end.
  std::optional<NodeId> before;
  std::array<float, 4> line{};
  std::optional<std::uint16_t> column;
};

// Where the listed elements would land when dropped at board point (x, y); changes nothing.
DropPlan plan_drop(const Ops& ops, NodeId root, const DropContext& context, float x, float y);
// The drop itself; the id list is left as it was.
void drop_at(Ops& ops, NodeId root, const DropContext& context, float x, float y);

}  // namespace zefra_core::edit
