// Selections, kept placements, wrapping into new frames, auto-layout toggles, rows and the
// removal of emptied containers.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "session/places.hpp"
#include "session/roles.hpp"
#include "session/structural.hpp"
#include "zefra_core/layout/layout.hpp"

namespace zefra_core::edit {

namespace qd = quadrel_doc;
using qd::Command;
using qd::geom::Affine;
using qd::geom::Rect;
using qd::geom::Vec2;
using qd::node::AutoLayout;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

bool invertible(const Affine& t) { return std::fabs(t.a * t.d - t.b * t.c) >= 1e-12f; }

std::optional<NodeId> parent_of(const qd::Document& doc, NodeId id) {
  const Node* n = doc.get(id);
  return n ? n->parent : std::nullopt;
}

// 1 + the number of nodes whose name begins with `prefix`.
std::size_t next_number(const qd::Document& doc, const std::string& prefix) {
  std::size_t count = 0;
  for (const auto& [id, n] : doc.nodes()) {
    if (n.name.compare(0, prefix.size(), prefix) == 0) ++count;
  }
  return count + 1;
}

void lay_out_and_up(Ops& ops, Tx& tx, NodeId frame) {
  layout::layout_node(ops.doc, tx.edit, frame);
  layout::relayout_up(ops.doc, tx.edit, frame);
}

}  // namespace

std::vector<NodeId> top_selection(const Ops& ops) {
  if (ops.ids.size() <= 1) return ops.ids;
  const std::unordered_set<NodeId> listed(ops.ids.begin(), ops.ids.end());
  std::vector<NodeId> out;
  for (const NodeId id : ops.ids) {
    const Node* n = ops.doc.get(id);
    bool covered = false;
    for (std::size_t steps = 0; n && n->parent && steps <= ops.doc.nodes().size(); ++steps) {
      if (listed.count(*n->parent) > 0) {
        covered = true;
        break;
      }
      n = ops.doc.get(*n->parent);
    }
    if (!covered) out.push_back(id);
  }
  return out;
}

std::vector<NodeId> same_parent_tops(const Ops& ops) {
  const std::vector<NodeId> tops = top_selection(ops);
  if (tops.empty()) return tops;
  const std::optional<NodeId> parent = parent_of(ops.doc, tops.front());
  std::vector<NodeId> out;
  for (const NodeId id : tops) {
    if (parent_of(ops.doc, id) == parent) out.push_back(id);
  }
  const Node* p = parent ? ops.doc.get(*parent) : nullptr;
  if (!p) return out;
  std::unordered_map<NodeId, std::size_t> at;
  for (std::size_t i = 0; i < p->children.size(); ++i) at.emplace(p->children[i], i);
  const auto position = [&](NodeId id) {
    const auto it = at.find(id);
    return it == at.end() ? p->children.size() : it->second;
  };
  std::stable_sort(out.begin(), out.end(),
                   [&](NodeId l, NodeId r) { return position(l) < position(r); });
  return out;
}

std::optional<Affine> keep_world(const qd::Document& doc, NodeId id, NodeId parent) {
  const Affine wp = doc.world_transform(parent);
  if (!invertible(wp)) return std::nullopt;
  const std::optional<Affine> inverse = wp.invert();
  if (!inverse) return std::nullopt;
  return *inverse * doc.world_transform(id);
}

AutoLayout wrap_layout(bool horizontal, float gap, float padding) {
  AutoLayout a;
  a.direction = horizontal ? qd::node::LayoutDirection::Horizontal
                           : qd::node::LayoutDirection::Vertical;
  a.item_spacing = gap;
  a.counter_spacing = 0;
  a.padding = {padding, padding, padding, padding};
  a.primary_sizing = qd::node::Sizing::Hug;
  a.counter_sizing = qd::node::Sizing::Hug;
  return a;
}

std::optional<NodeId> wrap_in_kind(Ops& ops, Tx& tx, const std::vector<NodeId>& ids,
                                   const NodeKind& kind) {
  qd::Document& doc = ops.doc;
  if (ids.empty()) return std::nullopt;
  const std::optional<NodeId> parent = parent_of(doc, ids.front());
  const Node* p = parent ? doc.get(*parent) : nullptr;
  if (!p) return std::nullopt;

  std::size_t index = p->children.size();
  if (session::is_auto_layout_container(*p)) {
    const std::unordered_set<NodeId> wrapped(ids.begin(), ids.end());
    std::optional<std::size_t> last;
    for (std::size_t i = p->children.size(); i-- > 0;) {
      if (wrapped.count(p->children[i]) > 0) {
        last = i;
        break;
      }
    }
    if (!last) return std::nullopt;
    index = *last + 1;
  }

  const Affine wp = doc.world_transform(*parent);
  const std::optional<Affine> inverse = invertible(wp) ? wp.invert() : std::nullopt;
  if (!inverse) return std::nullopt;
  std::vector<Affine> locals;
  Vec2 lo{0, 0};
  Vec2 hi{0, 0};
  bool first = true;
  for (const NodeId id : ids) {
    const Node* n = doc.get(id);
    if (!n) return std::nullopt;
    const Affine local = *inverse * doc.world_transform(id);
    for (const Vec2 corner : {Vec2{0, 0}, Vec2{n->size.x, 0}, n->size, Vec2{0, n->size.y}}) {
      const Vec2 q = local.apply(corner);
      if (first) {
        lo = hi = q;
        first = false;
      }
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
    }
    locals.push_back(local);
  }
  const Rect box{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};

  Node frame = Node::frame(session::new_node_id(doc), box.x, box.y, box.w, box.h);
  frame.fills.clear();
  const std::string shown = Node::make(NodeId{0}, kind).name;
  frame.kind = kind;
  frame.name = shown + " " + std::to_string(next_number(doc, shown));
  const NodeId id = frame.id;
  if (!tx.cmd(doc, Command{Command::InsertSubtree{{std::move(frame)}, *parent, index}}).ok()) {
    return std::nullopt;
  }
  for (std::size_t k = 0; k < ids.size(); ++k) {
    if (!tx.cmd(doc, Command{Command::Move{ids[k], id, k}}).ok()) return std::nullopt;
    if (Node* n = tx.edit.node(doc, ids[k])) {
      Affine t = locals[k];
      t.tx -= box.x;
      t.ty -= box.y;
      n->transform = t;
    }
  }
  layout::relayout_up(doc, tx.edit, id);
  return id;
}

std::optional<NodeId> wrap_auto_layout(Ops& ops, const std::vector<NodeId>& ids, bool horizontal,
                                       float gap, float padding) {
  Tx tx;
  const std::optional<NodeId> frame = wrap_in_kind(ops, tx, ids, NodeKind::Frame{});
  if (!frame) return std::nullopt;
  if (qd::node::FrameProps* props = qd::node::frame_props(*tx.edit.node(ops.doc, *frame))) {
    props->auto_layout = wrap_layout(horizontal, gap, padding);
  }
  lay_out_and_up(ops, tx, *frame);
  (void)tx.commit(ops.doc);
  return frame;
}

void toggle_auto_layout(Ops& ops) {
  std::vector<NodeId> targets = same_parent_tops(ops);
  if (targets.empty()) return;
  qd::Document& doc = ops.doc;
  Tx tx;
  const Node* one = targets.size() == 1 ? doc.get(targets.front()) : nullptr;
  if (one && one->parent && qd::node::frame_props(*one)) {
    qd::node::FrameProps* props = qd::node::frame_props(*tx.edit.node(doc, one->id));
    if (props->auto_layout) {
      props->auto_layout.reset();
    } else {
      AutoLayout a;
      a.padding = {10, 10, 10, 10};
      a.item_spacing = 10;
      a.primary_sizing = qd::node::Sizing::Hug;
      a.counter_sizing = qd::node::Sizing::Hug;
      props->auto_layout = a;
    }
    lay_out_and_up(ops, tx, targets.front());
    (void)tx.commit(doc);
    return;
  }

  std::vector<Rect> boxes;
  for (const NodeId id : targets) boxes.push_back(session::world_aabb(doc, id));
  float cx_lo = 0, cx_hi = 0, cy_lo = 0, cy_hi = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Rect& b = boxes[i];
    const float cx = b.x + b.w / 2;
    const float cy = b.y + b.h / 2;
    if (i == 0) {
      cx_lo = cx_hi = cx;
      cy_lo = cy_hi = cy;
      left = b.x;
      top = b.y;
      right = b.x + b.w;
      bottom = b.y + b.h;
    }
    cx_lo = std::min(cx_lo, cx);
    cx_hi = std::max(cx_hi, cx);
    cy_lo = std::min(cy_lo, cy);
    cy_hi = std::max(cy_hi, cy);
    left = std::min(left, b.x);
    top = std::min(top, b.y);
    right = std::max(right, b.x + b.w);
    bottom = std::max(bottom, b.y + b.h);
  }
  const bool horizontal = cx_hi - cx_lo >= cy_hi - cy_lo || right - left >= bottom - top;
  if (targets.size() > 1) {
    std::vector<std::size_t> order(targets.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
      return horizontal ? boxes[l].x < boxes[r].x : boxes[l].y < boxes[r].y;
    });
    std::vector<NodeId> sorted;
    for (const std::size_t i : order) sorted.push_back(targets[i]);
    targets = std::move(sorted);
  }
  const std::optional<NodeId> frame = wrap_in_kind(ops, tx, targets, NodeKind::Frame{});
  if (!frame) return;
  qd::node::frame_props(*tx.edit.node(doc, *frame))->auto_layout =
      wrap_layout(horizontal, 10, 10);
  lay_out_and_up(ops, tx, *frame);
  (void)tx.commit(doc);
  ops.ids = {*frame};
}

void remove_auto_layout(Ops& ops) {
  Tx tx;
  for (const NodeId id : ops.ids) {
    const Node* n = ops.doc.get(id);
    if (!n || !layout::auto_layout_of(*n)) continue;
    qd::node::frame_props(*tx.edit.node(ops.doc, id))->auto_layout.reset();
    lay_out_and_up(ops, tx, id);
  }
  (void)tx.commit(ops.doc);
}

void place_row(Ops& ops, const std::vector<NodeId>& ids, float x, float y, float gap) {
  Tx tx;
  for (const NodeId id : ids) {
    Node* n = ops.doc.get(id) ? tx.edit.node(ops.doc, id) : nullptr;
    if (!n) continue;
    n->transform = Affine::translate(x, y);
    x += gap + n->size.x;
  }
  (void)tx.commit(ops.doc);
}

void remove_empty(Ops& ops, const std::vector<NodeId>& ids) {
  Tx tx;
  for (const NodeId id : ids) {
    const Node* n = ops.doc.get(id);
    if (!n || !n->children.empty()) continue;
    (void)tx.cmd(ops.doc, Command{Command::RemoveSubtree{id}});
  }
  (void)tx.commit(ops.doc);
}

}  // namespace zefra_core::edit
