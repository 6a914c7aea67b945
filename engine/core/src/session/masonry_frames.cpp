// Masonry walls: turning a selection into a new wall, turning one frame (or a frame of column
// frames) into a wall, and gathering a group of elements into a wall inside a given parent. The
// wall's settings go into its auto layout and its "zefra.masonry" data; placing the items in the
// columns is the board layout's work.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "session/places.hpp"
#include "session/structural.hpp"
#include "zefra_core/layout/layout.hpp"

namespace zefra_core::edit {

namespace qd = quadrel_doc;
using qd::Command;
using qd::geom::Affine;
using qd::geom::Rect;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

constexpr const char* kWallKey = "zefra.masonry";

bool column_frame(const Node* n) {
  if (!n || !n->fills.empty()) return false;
  const AutoLayout* a = layout::auto_layout_of(*n);
  return a && a->direction == LayoutDirection::Vertical;
}

// The column count for a span of `width` filled with items of the median width `median`:
// rounded half away from zero, from 1 to 12.
std::uint32_t columns_for(double width, double median) {
  double q = width / (std::max(median, 1.0) + 8);
  q = q >= 0 ? std::round(q) : 0;  // a negative or NaN quotient gives 0
  if (q > 11) return 12;
  return q < 1 ? 1 : static_cast<std::uint32_t>(q);
}

double median_of(std::vector<double> widths) {
  std::sort(widths.begin(), widths.end());
  return widths[widths.size() / 2];
}

std::optional<NodeId> parent_of(const qd::Document& doc, NodeId id) {
  const Node* n = doc.get(id);
  return n ? n->parent : std::nullopt;
}

void pin(Tx& tx, qd::Document& doc, NodeId id, std::optional<std::uint16_t> column) {
  const Node* n = doc.get(id);
  if (!n || n->layout_child->grid_column == column) return;
  if (Node* w = tx.edit.node(doc, id)) w->layout_child->grid_column = column;
}

// Makes the item lists of a frame of column frames the frame's own items, each pinned to the
// column it came from and kept where it is on the board. The number of former columns.
std::uint32_t dissolve_columns(Ops& ops, Tx& tx, NodeId frame) {
  qd::Document& doc = ops.doc;
  const std::vector<NodeId> columns = doc.get(frame)->children;
  std::vector<std::pair<NodeId, std::uint16_t>> items;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    for (const NodeId item : doc.get(columns[c])->children) {
      items.emplace_back(item, static_cast<std::uint16_t>(std::min<std::size_t>(c, 65535)));
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto [item, column] = items[i];
    const std::optional<Affine> kept = keep_world(doc, item, frame);
    if (!tx.cmd(doc, Command{Command::Move{item, frame, i}}).ok()) continue;
    Node* w = tx.edit.node(doc, item);
    if (!w) continue;
    if (kept) w->transform = *kept;
    w->layout_child->grid_column = column;
  }
  for (const NodeId c : columns) (void)tx.cmd(doc, Command{Command::RemoveSubtree{c}});
  return static_cast<std::uint32_t>(columns.size());
}

}  // namespace

void masonry_core(Ops& ops, std::optional<std::uint32_t> columns, std::optional<bool> natural,
                  bool grouped) {
  qd::Document& doc = ops.doc;
  std::vector<NodeId> targets;
  if (grouped) {
    if (ops.ids.empty()) return;
    const std::optional<NodeId> parent = parent_of(doc, ops.ids.front());
    for (const NodeId id : ops.ids) {
      if (parent_of(doc, id) == parent) targets.push_back(id);
    }
  } else {
    targets = same_parent_tops(ops);
  }
  if (targets.empty()) return;

  Tx tx;
  NodeId wall;
  std::uint32_t count = 1;
  std::optional<AutoLayout> had;
  bool was_wall = false;
  const Node* one = targets.size() == 1 ? doc.get(targets.front()) : nullptr;
  if (one && one->parent && qd::node::frame_props(*one)) {
    wall = one->id;
    if (const AutoLayout* a = layout::auto_layout_of(*one)) had = *a;
    was_wall = layout::is_masonry(*one);
    const std::vector<NodeId> kids = one->children;
    const bool of_columns =
        !kids.empty() && std::all_of(kids.begin(), kids.end(),
                                     [&](NodeId k) { return column_frame(doc.get(k)); });
    if (of_columns) {
      count = dissolve_columns(ops, tx, wall);
    } else if (was_wall) {
      count = had->grid_columns;
    } else {
      std::vector<double> widths;
      for (const NodeId k : kids) {
        if (doc.get(k)) widths.push_back(doc.get(k)->size.x);
        pin(tx, doc, k, std::nullopt);
      }
      const double width = doc.get(wall)->size.x;
      count = widths.empty() ? columns_for(width, 100) : columns_for(width, median_of(widths));
    }
  } else {
    std::vector<Rect> boxes;
    std::vector<double> widths;
    double left = 0;
    double right = 0;
    for (const NodeId id : targets) {
      const Rect b = session::world_aabb(doc, id);
      left = boxes.empty() ? b.x : std::min<double>(left, b.x);
      right = boxes.empty() ? b.x + b.w : std::max<double>(right, b.x + b.w);
      boxes.push_back(b);
      widths.push_back(b.w);
    }
    count = columns_for(right - left, median_of(widths));
    if (!grouped) {
      std::vector<std::size_t> order(targets.size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return boxes[l].y != boxes[r].y ? boxes[l].y < boxes[r].y : boxes[l].x < boxes[r].x;
      });
      std::vector<NodeId> sorted;
      for (const std::size_t i : order) sorted.push_back(targets[i]);
      targets = std::move(sorted);
    }
    const std::optional<NodeId> made = wrap_in_kind(ops, tx, targets, NodeKind::Frame{});
    if (!made) return;
    wall = *made;
    std::size_t named = 0;
    for (const auto& [id, n] : doc.nodes()) {
      if (n.name.compare(0, 7, "Masonry") == 0) ++named;
    }
    tx.edit.node(doc, wall)->name = "Masonry " + std::to_string(named + 1);
  }

  count = columns.value_or(count);
  if (count == 0) count = 1;
  Node* w = tx.edit.node(doc, wall);
  if (!natural) {
    const auto stored = w->plugin_data.find(kWallKey);
    natural = !was_wall || (stored != w->plugin_data.end() && stored->second == "natural");
  }
  AutoLayout a;
  a.direction = LayoutDirection::Grid;
  a.grid_columns = count;
  if (had) {
    a.item_spacing = had->item_spacing;
    a.padding = had->padding;
    a.counter_spacing = had->counter_spacing > 0 ? had->counter_spacing : had->item_spacing;
  } else {
    a.item_spacing = 8;
    a.counter_spacing = 8;
  }
  a.primary_sizing = *natural ? qd::node::Sizing::Hug : qd::node::Sizing::Fixed;
  a.counter_sizing = qd::node::Sizing::Hug;
  qd::node::frame_props(*w)->auto_layout = a;
  w->plugin_data.insert_or_assign(kWallKey, *natural ? "natural" : "1");
  layout::layout_node(doc, tx.edit, wall);
  layout::relayout_up(doc, tx.edit, wall);
  (void)tx.commit(doc);
  ops.ids = {wall};
}

void masonry_group(Ops& ops, const std::vector<NodeId>& ids, NodeId parent,
                   std::optional<std::uint32_t> columns, std::optional<bool> natural, bool fit,
                   float width) {
  qd::Document& doc = ops.doc;
  Tx tx;
  const Node* p = doc.get(parent);
  std::size_t n = p ? p->children.size() : 0;
  for (const NodeId id : ids) {
    if (parent_of(doc, id) == parent) continue;
    const std::optional<Affine> kept = keep_world(doc, id, parent);
    if (!tx.cmd(doc, Command{Command::Move{id, parent, n}}).ok()) continue;
    ++n;
    if (kept) tx.edit.node(doc, id)->transform = *kept;
  }
  if (fit && width > 0) {
    for (const NodeId id : ids) {
      const Node* e = doc.get(id);
      if (!e || !(e->size.x > 0) || !(std::fabs(e->size.x - width) > 0.5f)) continue;
      Node* w = tx.edit.node(doc, id);
      w->size = {width, width * w->size.y / w->size.x};
    }
  }
  (void)tx.commit(doc);
  ops.ids = ids;
  masonry_core(ops, columns, natural, true);
}

}  // namespace zefra_core::edit
