// Auto-layout frames through the document model's solvers, and the walks that lay out a subtree
// and carry a size change up to the ancestors.
#include "zefra_core/layout/layout.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>
#include <utility>

#include "quadrel_doc/variable_resolution.hpp"
#include "session/roles.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/layout/masonry.hpp"

namespace zefra_core::layout {

namespace qd = quadrel_doc;
using qd::node::AlignSelf;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;
using qd::node::NodeKind;
using qd::node::Sizing;

namespace {

constexpr std::string_view kMasonryKey = "zefra.masonry";
// Solves per frame: more than one only while a re-measured text keeps changing height.
constexpr int kMaxPasses = 3;
// A text's measured height counts as new only when it moved by more than this.
constexpr float kTextSlack = 0.5f;

bool differs(float a, float b) {
  return std::fabs(a - b) > kTolerance;
}

// The text payload of a Text node, else null.
const qd::node::TextProps* text_of(const Node& n) {
  const auto* t = n.kind.get_if<NodeKind::Text>();
  return t ? &t->props : nullptr;
}

void set_baseline(const Node& n, ChildIn& in) {
  if (const qd::node::TextProps* t = text_of(n)) in.baseline = hooks::first_baseline(*t, {in.w, in.h});
}

// The cross-axis stretch record and sizing of a child under a frame of that orientation.
std::optional<std::pair<float, float>>& cross_record(qd::node::LayoutChild& lc, bool horizontal) {
  return horizontal ? lc.stretched.h : lc.stretched.w;
}

Sizing cross_sizing(const qd::node::LayoutChild& lc, bool horizontal) {
  return horizontal ? lc.vertical : lc.horizontal;
}

// A direction flip since a child was stretched across: the old stretch no longer applies.
void forget_flipped_stretch(Document& doc, const edit::Edit& edit,
                            const std::vector<NodeId>& children, bool horizontal) {
  for (const NodeId id : children) {
    const Node* c = doc.get(id);
    if (!c || !c->layout_child->stretched.last_parent_horiz) continue;
    const bool was = *c->layout_child->stretched.last_parent_horiz;
    if (was == horizontal) continue;
    qd::node::LayoutChild lc = c->layout_child;
    const bool stretching = lc.align_self == AlignSelf::Stretch;
    if (cross_sizing(lc, was) == Sizing::Fill && stretching) {
      lc.align_self = AlignSelf::Auto;
      lc.stretched.last_parent_horiz.reset();
    } else if (cross_sizing(lc, horizontal) == Sizing::Fill && stretching) {
      lc.stretched.last_parent_horiz = horizontal;
    } else {
      lc.stretched.last_parent_horiz.reset();
    }
    if (Node* w = edit.node(doc, id)) w->layout_child = std::move(lc);
  }
}

void write_size(Document& doc, const edit::Edit& edit, NodeId id, qd::geom::Vec2 size) {
  const Node* n = doc.get(id);
  if (!n || (!differs(n->size.x, size.x) && !differs(n->size.y, size.y))) return;
  if (Node* w = edit.node(doc, id)) w->size = size;
}

void write_box(Document& doc, const edit::Edit& edit, NodeId id, const qd::geom::Rect& r,
               std::size_t depth);

// Hidden children keep their place in the flow: where the next visible sibling now starts, else
// one gap after the previous one.
void place_hidden(Document& doc, const edit::Edit& edit, const std::vector<NodeId>& children,
                  const std::vector<char>& flowing, const AutoLayout& layout, bool horizontal) {
  const std::size_t n = children.size();
  std::vector<std::size_t> next(n + 1, n);
  for (std::size_t i = n; i-- > 0;) next[i] = flowing[i] ? i : next[i + 1];
  std::size_t prev = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (flowing[i]) {
      prev = i;
      continue;
    }
    const Node* c = doc.get(children[i]);
    if (!c || c->layout_child->absolute) continue;
    std::optional<std::pair<float, float>> at;
    if (next[i] < n) {
      const Node* s = doc.get(children[next[i]]);
      at = std::pair{s->transform.tx, s->transform.ty};
    } else if (prev < n) {
      const Node* s = doc.get(children[prev]);
      if (horizontal) {
        at = std::pair{s->transform.tx + s->size.x + layout.item_spacing, s->transform.ty};
      } else {
        at = std::pair{s->transform.tx, s->transform.ty + s->size.y + layout.item_spacing};
      }
    }
    if (!at || (!differs(c->transform.tx, at->first) && !differs(c->transform.ty, at->second))) {
      continue;
    }
    if (Node* w = edit.node(doc, children[i])) {
      w->transform.tx = at->first;
      w->transform.ty = at->second;
    }
  }
}

bool layout_masonry(Document& doc, const edit::Edit& edit, NodeId frame, const AutoLayout& layout,
                    std::size_t depth) {
  const Node* f = doc.get(frame);
  const std::vector<NodeId> items = masonry_without(doc, frame, {});
  std::vector<ChildIn> ins;
  std::vector<std::optional<std::uint16_t>> pinned;
  ins.reserve(items.size());
  pinned.reserve(items.size());
  for (const NodeId id : items) {
    ins.push_back(child_in(doc, id, true));
    pinned.push_back(doc.get(id)->layout_child->grid_column);
  }
  const std::string& mode = f->plugin_data.find(std::string(kMasonryKey))->second;
  const qd::geom::Vec2 size0 = f->size;
  const Masonry m = compute_masonry(layout, ins, pinned, mode == "natural", size0.x, size0.y);
  const bool grew = differs(size0.x, m.size.x) || differs(size0.y, m.size.y);
  write_size(doc, edit, frame, m.size);
  for (std::size_t i = 0; i < std::min(items.size(), m.rects.size()); ++i) {
    write_box(doc, edit, items[i], m.rects[i], depth);
  }
  return grew;
}

void layout_node_at(Document& doc, const edit::Edit& edit, NodeId node, std::size_t depth);
bool layout_self_at(Document& doc, const edit::Edit& edit, NodeId frame, std::size_t depth);

// Writes a child's box when it moved or changed size, and lays a resized container out inside.
void write_box(Document& doc, const edit::Edit& edit, NodeId id, const qd::geom::Rect& r,
               std::size_t depth) {
  const Node* c = doc.get(id);
  if (!c) return;
  const bool resized = differs(c->size.x, r.w) || differs(c->size.y, r.h);
  const bool moved = differs(c->transform.tx, r.x) || differs(c->transform.ty, r.y);
  if (!resized && !moved) return;
  const bool container = is_container(*c);
  if (Node* w = edit.node(doc, id)) {
    w->transform.tx = r.x;
    w->transform.ty = r.y;
    w->size = {r.w, r.h};
  }
  if (resized && container) layout_node_at(doc, edit, id, depth + 1);
}

bool layout_self_at(Document& doc, const edit::Edit& edit, NodeId frame, std::size_t depth) {
  const Node* f = doc.get(frame);
  if (!f) return false;
  const std::vector<NodeId> children = f->children;
  const qd::geom::Vec2 size0 = f->size;

  AutoLayout layout;
  qd::paint::Stroke stroke;
  {
    const qd::variables_apply::ResolvedNode resolved = qd::variables_apply::resolve_node(doc, *f);
    const AutoLayout* al = auto_layout_of(*resolved);
    if (!al) return false;
    layout = *al;
    stroke = resolved->stroke;
  }
  if (is_masonry(*f)) return layout_masonry(doc, edit, frame, layout, depth);
  const bool horizontal = layout.direction != LayoutDirection::Vertical;
  forget_flipped_stretch(doc, edit, children, horizontal);
  const AutoLayout effective = layout.with_stroke(stroke);

  std::vector<char> flowing(children.size(), 0);
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    std::vector<NodeId> ids;
    std::vector<const Node*> nodes;
    std::vector<ChildIn> ins;
    ids.reserve(children.size());
    nodes.reserve(children.size());
    ins.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      std::optional<ChildIn> in = doc.flow_child_input(children[i], horizontal);
      const Node* c = in ? doc.get(children[i]) : nullptr;
      flowing[i] = in.has_value();
      if (!in) continue;
      set_baseline(*c, *in);
      ids.push_back(children[i]);
      nodes.push_back(c);
      ins.push_back(*in);
    }
    const Node* now = doc.get(frame);
    const qd::layout_solver::FrameLimits limits{now->layout_child->min_w, now->layout_child->max_w,
                                                now->layout_child->min_h, now->layout_child->max_h};
    const qd::layout_solver::Solved solved =
        qd::layout_solver::compute(effective, limits, ins, now->size.x, now->size.y);
    write_size(doc, edit, frame, solved.size);

    bool again = false;
    const std::size_t count = std::min({ids.size(), ins.size(), solved.rects.size()});
    for (std::size_t i = 0; i < count; ++i) {
      // Nodes stay where they are in the store while the layout writes into them.
      const Node* c = nodes[i];
      const ChildIn& in = ins[i];
      const qd::geom::Rect& r = solved.rects[i];
      float hw = r.h;
      const bool narrowed = differs(c->size.x, r.w);
      const qd::node::TextProps* text = text_of(*c);
      if (narrowed && text && text->auto_resize == qd::paint::TextAutoResize::Height) {
        const float measured = hooks::measure_text(*text, std::max(r.w, 1.0f)).y;
        if (std::fabs(measured - r.h) > kTextSlack) {
          hw = measured;
          again = true;
        }
      }
      const bool resized = narrowed || differs(c->size.y, hw);
      const bool moved = differs(c->transform.tx, r.x) || differs(c->transform.ty, r.y);

      qd::node::LayoutChild lc = c->layout_child;
      const float own = horizontal ? in.h : in.w;
      const float laid = horizontal ? hw : r.w;
      std::optional<std::pair<float, float>>& record = cross_record(lc, horizontal);
      if (in.fill_cross || in.align_self == AlignSelf::Stretch) {
        record = differs(laid, own) ? std::optional(std::pair{own, laid}) : std::nullopt;
      } else {
        record.reset();
      }
      const bool across = lc.align_self == AlignSelf::Stretch &&
                          cross_sizing(lc, horizontal) == Sizing::Fill;
      lc.stretched.last_parent_horiz = across ? std::optional(horizontal) : std::nullopt;

      if (!resized && !moved && lc == c->layout_child) continue;
      const bool container = is_container(*c);
      if (Node* w = edit.node(doc, ids[i])) {
        w->transform.tx = r.x;
        w->transform.ty = r.y;
        w->size = {r.w, hw};
        w->layout_child = std::move(lc);
      }
      if (resized && container) layout_node_at(doc, edit, ids[i], depth + 1);
    }
    if (!again) break;
  }
  place_hidden(doc, edit, children, flowing, layout, horizontal);

  const qd::geom::Vec2 size = doc.get(frame)->size;
  return std::max(std::fabs(size.x - size0.x), std::fabs(size.y - size0.y)) > kTolerance;
}

void layout_node_at(Document& doc, const edit::Edit& edit, NodeId node, std::size_t depth) {
  const Node* n = doc.get(node);
  if (!n || depth > kMaxNesting) return;
  const std::vector<NodeId> children = n->children;
  for (const NodeId child : children) {
    const Node* c = doc.get(child);
    if (c && is_container(*c)) layout_node_at(doc, edit, child, depth + 1);
  }
  n = doc.get(node);
  if (!n) return;
  if (n->kind.is<NodeKind::Group>()) {
    fit_group(doc, edit, node);
  } else {
    layout_self_at(doc, edit, node, depth);
  }
}

// Lays one ancestor out by its kind; none when the walk upward ends at it.
std::optional<bool> relayout_one(Document& doc, const edit::Edit& edit, NodeId id) {
  const Node* n = doc.get(id);
  if (!n) return std::nullopt;
  if (auto_layout_of(*n)) return layout_self_at(doc, edit, id, 0);
  if (n->kind.is<NodeKind::Group>()) return fit_group(doc, edit, id);
  return std::nullopt;
}

}  // namespace

bool is_container(const Node& n) {
  return qd::is_container(n.kind) && !n.kind.is<NodeKind::Unknown>();
}

const AutoLayout* auto_layout_of(const Node& n) {
  const qd::node::FrameProps* f = qd::node::frame_props(n);
  return f && f->auto_layout ? &*f->auto_layout : nullptr;
}

bool is_masonry(const Node& n) {
  const AutoLayout* al = auto_layout_of(n);
  return al && al->direction == LayoutDirection::Grid &&
         n.plugin_data.count(std::string(kMasonryKey)) > 0;
}

void layout_node(Document& doc, const edit::Edit& edit, NodeId node) {
  layout_node_at(doc, edit, node, 0);
}

bool layout_self(Document& doc, const edit::Edit& edit, NodeId frame) {
  return layout_self_at(doc, edit, frame, 0);
}

ChildIn child_in(const Document& doc, NodeId node, bool horizontal) {
  std::optional<ChildIn> in = doc.flow_child_input(node, horizontal);
  const Node* n = doc.get(node);
  if (!in) {
    in.emplace();
    if (n) {
      in->w = n->size.x;
      in->h = n->size.y;
    }
  }
  if (n) set_baseline(*n, *in);
  return *in;
}

void relayout_up(Document& doc, const edit::Edit& edit, NodeId node) {
  const Node* n = doc.get(node);
  // Bounded by the node count, so a parent loop in a damaged tree cannot hang the walk.
  for (std::size_t steps = 0; n && n->parent && steps <= doc.nodes().size(); ++steps) {
    const NodeId p = *n->parent;
    const std::optional<bool> changed = relayout_one(doc, edit, p);
    if (!changed || !*changed) return;
    n = doc.get(p);
  }
}

void relayout_up_many(Document& doc, const edit::Edit& edit, const std::vector<NodeId>& nodes) {
  // Deepest first, then the smaller id.
  const auto deeper = [](const std::pair<std::size_t, NodeId>& l,
                         const std::pair<std::size_t, NodeId>& r) {
    return l.first != r.first ? l.first > r.first : l.second < r.second;
  };
  std::set<std::pair<std::size_t, NodeId>, decltype(deeper)> queue(deeper);
  std::unordered_set<NodeId> visited;
  for (const NodeId id : nodes) {
    const Node* n = doc.get(id);
    if (!n || !n->parent || !visited.insert(*n->parent).second) continue;
    queue.emplace(session::depth_of(doc, *n->parent), *n->parent);
  }
  while (!queue.empty()) {
    const auto [depth, id] = *queue.begin();
    queue.erase(queue.begin());
    const std::optional<bool> changed = relayout_one(doc, edit, id);
    if (!changed || !*changed) continue;
    const Node* n = doc.get(id);
    if (n && n->parent && visited.insert(*n->parent).second) {
      queue.emplace(depth == 0 ? 0 : depth - 1, *n->parent);
    }
  }
}

}  // namespace zefra_core::layout
