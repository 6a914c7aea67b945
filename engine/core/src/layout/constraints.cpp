// Children following a resized container by their constraints, and groups fitted to their
// children.
#include <algorithm>
#include <cmath>
#include <limits>

#include "zefra_core/layout/layout.hpp"

namespace zefra_core::layout {

namespace qd = quadrel_doc;
using qd::node::Constraint;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

constexpr float kSizeSlack = 1e-4f;

struct Span {
  float start;
  float size;
};

// One axis of a child after its container grew by `delta` (scale `factor`).
Span follow(Constraint c, Span s, float delta, float factor) {
  switch (c) {
    case Constraint::Min:
      return s;
    case Constraint::Max:
      return {s.start + delta, s.size};
    case Constraint::Center:
      return {s.start + delta / 2, s.size};
    case Constraint::Stretch:
      return {s.start, s.size + delta};
    case Constraint::Scale:
      return {s.start * factor, s.size * factor};
  }
  return s;
}

void constrain(Document& doc, const edit::Edit& edit, NodeId node, qd::geom::Vec2 from,
               qd::geom::Vec2 to, std::size_t depth) {
  const Node* n = doc.get(node);
  if (!n || n->kind.is<NodeKind::Group>() || depth > kMaxNesting) return;
  if (std::fabs(to.x - from.x) < kSizeSlack && std::fabs(to.y - from.y) < kSizeSlack) return;
  const bool flowing = auto_layout_of(*n) != nullptr;
  const float dw = to.x - from.x;
  const float dh = to.y - from.y;
  const float sx = from.x > 0 ? to.x / from.x : 1.0f;
  const float sy = from.y > 0 ? to.y / from.y : 1.0f;

  const std::vector<NodeId> children = n->children;
  for (const NodeId id : children) {
    const Node* c = doc.get(id);
    if (!c || (flowing && !c->layout_child->absolute)) continue;
    const qd::geom::Affine t = c->transform;
    const qd::node::Constraints k = c->constraints;
    if (std::fabs(t.b) <= kSizeSlack && std::fabs(t.c) <= kSizeSlack) {
      const qd::geom::Vec2 old = c->size;
      const Span x = follow(k.horizontal, {t.tx, old.x}, dw, sx);
      const Span y = follow(k.vertical, {t.ty, old.y}, dh, sy);
      const qd::geom::Vec2 size{std::fmax(x.size, 1.0f), std::fmax(y.size, 1.0f)};
      if (Node* w = edit.node(doc, id)) {
        w->transform.tx = x.start;
        w->transform.ty = y.start;
        w->size = size;
      }
      if (std::fabs(size.x - old.x) > kSizeSlack || std::fabs(size.y - old.y) > kSizeSlack) {
        constrain(doc, edit, id, old, size, depth + 1);
      }
      continue;
    }
    // Rotated: only the centre of its upright box follows.
    const float w = c->size.x;
    const float h = c->size.y;
    float min_x = std::numeric_limits<float>::infinity();
    float min_y = min_x;
    float max_x = -min_x;
    float max_y = -min_x;
    for (const qd::geom::Vec2 corner :
         {qd::geom::Vec2{0, 0}, qd::geom::Vec2{w, 0}, qd::geom::Vec2{0, h}, qd::geom::Vec2{w, h}}) {
      const qd::geom::Vec2 p = t.apply(corner);
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
    const Span x = follow(k.horizontal, {min_x, max_x - min_x}, dw, sx);
    const Span y = follow(k.vertical, {min_y, max_y - min_y}, dh, sy);
    const float move_x = (x.start + x.size / 2) - (min_x + (max_x - min_x) / 2);
    const float move_y = (y.start + y.size / 2) - (min_y + (max_y - min_y) / 2);
    if (Node* wn = edit.node(doc, id)) {
      wn->transform.tx = t.tx + move_x;
      wn->transform.ty = t.ty + move_y;
    }
  }
}

}  // namespace

void apply_constraints(Document& doc, const edit::Edit& edit, NodeId node, float old_w,
                       float old_h, float new_w, float new_h) {
  constrain(doc, edit, node, {old_w, old_h}, {new_w, new_h}, 0);
}

bool fit_group(Document& doc, const edit::Edit& edit, NodeId group) {
  const Node* g = doc.get(group);
  if (!g || g->children.empty()) return false;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float min_x = kInf;
  float min_y = kInf;
  float max_x = -kInf;
  float max_y = -kInf;
  bool any = false;
  for (const NodeId id : g->children) {
    const Node* c = doc.get(id);
    if (!c) continue;
    any = true;
    const float w = c->size.x;
    const float h = c->size.y;
    for (const qd::geom::Vec2 corner :
         {qd::geom::Vec2{0, 0}, qd::geom::Vec2{w, 0}, qd::geom::Vec2{0, h}, qd::geom::Vec2{w, h}}) {
      const qd::geom::Vec2 p = c->transform.apply(corner);
      // Plain comparisons, so a corner that is not a number never wins.
      if (p.x < min_x) min_x = p.x;
      if (p.y < min_y) min_y = p.y;
      if (p.x > max_x) max_x = p.x;
      if (p.y > max_y) max_y = p.y;
    }
  }
  if (!any || !(min_x <= max_x) || !(min_y <= max_y)) return false;
  const qd::geom::Vec2 box{max_x - min_x, max_y - min_y};
  if (std::fabs(min_x) < kTolerance && std::fabs(min_y) < kTolerance &&
      std::fabs(g->size.x - box.x) < kTolerance && std::fabs(g->size.y - box.y) < kTolerance) {
    return false;
  }
  const std::vector<NodeId> children = g->children;
  if (Node* w = edit.node(doc, group)) {
    const qd::geom::Affine t = w->transform;
    w->transform.tx += t.a * min_x + t.c * min_y;
    w->transform.ty += t.b * min_x + t.d * min_y;
    w->size = box;
  }
  for (const NodeId id : children) {
    if (!doc.get(id)) continue;
    if (Node* w = edit.node(doc, id)) {
      w->transform.tx -= min_x;
      w->transform.ty -= min_y;
    }
  }
  return true;
}

}  // namespace zefra_core::layout
