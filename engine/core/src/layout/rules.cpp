// Sizing rules of auto-layout children and the rules that follow a hand edit.
#include "zefra_core/layout/rules.hpp"

#include <algorithm>
#include <cmath>

#include "zefra_core/layout/layout.hpp"

namespace zefra_core::rules {

namespace qd = quadrel_doc;
using qd::node::AlignSelf;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;
using qd::node::NodeKind;
using qd::paint::TextAutoResize;

namespace {

// Which axis of its auto-layout parent a node lies across.
enum class ParentKind { None, Horizontal, Vertical };

ParentKind parent_kind(const Document& doc, const Node& n) {
  const Node* p = n.parent ? doc.get(*n.parent) : nullptr;
  const AutoLayout* al = p ? layout::auto_layout_of(*p) : nullptr;
  if (!al) return ParentKind::None;
  return al->direction == LayoutDirection::Vertical ? ParentKind::Vertical
                                                    : ParentKind::Horizontal;
}

// The frame's own sizing along x (`horizontal`) or y.
Sizing& own_sizing(AutoLayout& al, bool horizontal) {
  const bool along = (al.direction != LayoutDirection::Vertical) == horizontal;
  return along ? al.primary_sizing : al.counter_sizing;
}

Sizing own_sizing(const AutoLayout& al, bool horizontal) {
  return own_sizing(const_cast<AutoLayout&>(al), horizontal);
}

AutoLayout* auto_layout_mut(Node& n) {
  qd::node::FrameProps* f = qd::node::frame_props(n);
  return f && f->auto_layout ? &*f->auto_layout : nullptr;
}

Sizing& child_sizing(qd::node::LayoutChild& lc, bool horizontal) {
  return horizontal ? lc.horizontal : lc.vertical;
}

std::optional<std::pair<float, float>>& stretch_record(qd::node::LayoutChild& lc,
                                                       bool horizontal) {
  return horizontal ? lc.stretched.w : lc.stretched.h;
}

// The parent's cross axis is x under a vertical parent and y under a horizontal one.
bool is_cross(ParentKind kind, bool horizontal) {
  return horizontal ? kind == ParentKind::Vertical : kind == ParentKind::Horizontal;
}

bool flowing(const Node& n) {
  return n.visible && !n.layout_child->absolute;
}

// A Hug or Fill axis, or one stretched across the parent, becomes Fixed after a hand resize.
void fix_axis(Node& n, bool horizontal, ParentKind kind) {
  qd::node::LayoutChild& lc = n.layout_child;
  const bool stretched = is_cross(kind, horizontal) && lc.align_self == AlignSelf::Stretch;
  Sizing& s = child_sizing(lc, horizontal);
  if (s == Sizing::Hug || s == Sizing::Fill || stretched) {
    s = Sizing::Fixed;
    stretch_record(lc, horizontal).reset();
    if (stretched) {
      lc.align_self = AlignSelf::Auto;
      lc.stretched.last_parent_horiz.reset();
    }
  }
  if (AutoLayout* al = auto_layout_mut(n); al && own_sizing(*al, horizontal) == Sizing::Hug) {
    own_sizing(*al, horizontal) = Sizing::Fixed;
  }
}

// True when a child resized to `size` along the axis fills the room its parent leaves it.
bool fills_its_room(const Document& doc, const Node& n, bool horizontal, float size) {
  if (n.layout_child->absolute || !n.parent) return false;
  const Node* p = doc.get(*n.parent);
  const AutoLayout* al = p ? layout::auto_layout_of(*p) : nullptr;
  if (!al || al->direction == LayoutDirection::Grid) return false;
  if (own_sizing(*al, horizontal) == Sizing::Hug) return false;
  const int lead = horizontal ? 3 : 0;
  const int trail = horizontal ? 1 : 2;
  float room = (horizontal ? p->size.x : p->size.y) - al->padding[lead] - al->padding[trail];
  const bool main = (al->direction == LayoutDirection::Horizontal) == horizontal;
  if (main) {
    if (al->wrap) return false;
    float others = 0;
    for (const NodeId id : p->children) {
      const Node* c = id == n.id ? nullptr : doc.get(id);
      if (!c || !flowing(*c)) continue;
      room -= horizontal ? c->size.x : c->size.y;
      others += 1;
    }
    room -= std::fmax(al->item_spacing, 0.0f) * others;
  }
  return room > 1 && std::fabs(size - room) <= 0.5f;
}

}  // namespace

Sizing effective_sizing(const Node& n, bool horizontal) {
  if (const AutoLayout* al = layout::auto_layout_of(n);
      al && own_sizing(*al, horizontal) == Sizing::Hug) {
    return Sizing::Hug;
  }
  return horizontal ? n.layout_child->horizontal : n.layout_child->vertical;
}

std::vector<NodeId> set_sizing(Document& doc, const edit::Edit& edit,
                               const std::vector<NodeId>& ids, bool horizontal, Sizing sizing) {
  std::vector<NodeId> touched;
  for (const NodeId id : ids) {
    const Node* n = doc.get(id);
    if (!n) continue;
    const Node* p = n->parent ? doc.get(*n->parent) : nullptr;
    const AutoLayout* parent_al = p ? layout::auto_layout_of(*p) : nullptr;
    const ParentKind kind = parent_kind(doc, *n);
    if (sizing == Sizing::Fill && !parent_al) continue;
    if (sizing == Sizing::Hug && !n->kind.is<NodeKind::Text>() && !layout::auto_layout_of(*n)) {
      continue;
    }
    const bool parent_hugs = sizing == Sizing::Fill && own_sizing(*parent_al, horizontal) == Sizing::Hug;
    const NodeId parent_id = p ? p->id : NodeId{};

    Node* w = edit.node(doc, id);
    if (!w) continue;
    qd::node::LayoutChild& lc = w->layout_child;
    const Sizing written = sizing == Sizing::Hug ? Sizing::Fixed : sizing;
    child_sizing(lc, horizontal) = written;
    if (written != Sizing::Fill) {
      stretch_record(lc, horizontal).reset();
      if (is_cross(kind, horizontal) && lc.align_self == AlignSelf::Stretch) {
        lc.align_self = AlignSelf::Auto;
        lc.stretched.last_parent_horiz.reset();
      }
    }
    if (AutoLayout* al = auto_layout_mut(*w)) {
      own_sizing(*al, horizontal) = sizing == Sizing::Hug ? Sizing::Hug : Sizing::Fixed;
    }
    if (auto* t = w->kind.get_if<NodeKind::Text>()) {
      TextAutoResize& ar = t->props.auto_resize;
      if (sizing == Sizing::Hug) {
        ar = horizontal || ar == TextAutoResize::WidthAndHeight ? TextAutoResize::WidthAndHeight
                                                                : TextAutoResize::Height;
      } else if (horizontal) {
        if (ar == TextAutoResize::WidthAndHeight || ar == TextAutoResize::Height) {
          ar = TextAutoResize::Height;
        }
      } else {
        ar = TextAutoResize::None;
      }
    }
    if (parent_hugs) {
      if (Node* pw = edit.node(doc, parent_id)) {
        if (AutoLayout* al = auto_layout_mut(*pw)) own_sizing(*al, horizontal) = Sizing::Fixed;
        touched.push_back(parent_id);
      }
    }
    touched.push_back(id);
  }
  return touched;
}

Reordered reorder_by_keys(Document& doc, const std::vector<NodeId>& ids, double dx, double dy) {
  Reordered out;
  for (const NodeId id : ids) {
    const Node* n = doc.get(id);
    if (!n || n->layout_child->absolute || !n->parent) continue;
    const Node* p = doc.get(*n->parent);
    const AutoLayout* al = p ? layout::auto_layout_of(*p) : nullptr;
    if (!al || layout::is_masonry(*p)) continue;
    out.handled.push_back(id);
    const double step = al->direction == LayoutDirection::Vertical && !al->wrap ? dy : dx;
    if (step == 0) continue;
    const NodeId parent = p->id;
    std::vector<std::size_t> flow;
    std::optional<std::size_t> m;
    std::optional<std::size_t> k;
    for (std::size_t i = 0; i < p->children.size(); ++i) {
      const NodeId c = p->children[i];
      if (c == id && !m) m = i;
      const Node* cn = doc.get(c);
      if (!cn || !flowing(*cn)) continue;
      if (c == id && !k) k = flow.size();
      flow.push_back(i);
    }
    if (!m || !k) continue;
    const std::size_t target = step > 0 ? *k + 1 : *k - 1;  // wraps past the end when *k is 0
    if (target >= flow.size()) continue;
    if (doc.reparent_at(id, parent, flow[target], m).ok() &&
        std::find(out.parents.begin(), out.parents.end(), parent) == out.parents.end()) {
      out.parents.push_back(parent);
    }
  }
  return out;
}

WasMap remember(const Document& doc, const std::vector<NodeId>& ids) {
  WasMap out;
  for (const NodeId id : ids) {
    const Node* n = doc.get(id);
    if (!n) continue;
    Was w;
    if (layout::is_container(*n)) {
      for (const NodeId c : n->children) {
        if (const Node* cn = doc.get(c)) w.children.emplace_back(c, cn->transform);
      }
    }
    w.size = n->size;
    w.horizontal = effective_sizing(*n, true);
    w.vertical = effective_sizing(*n, false);
    out[id] = std::move(w);
  }
  return out;
}

std::vector<NodeId> resized_by_hand(Document& doc, const edit::Edit& edit, const WasMap& was,
                                    bool keep_children, const std::set<NodeId>& edited) {
  std::vector<NodeId> constrained;
  for (const auto& [id, before] : was) {
    const Node* n = doc.get(id);
    if (!n) continue;
    const bool wide = std::fabs(n->size.x - before.size.x) > layout::kTolerance;
    const bool tall = std::fabs(n->size.y - before.size.y) > layout::kTolerance;
    if (!wide && !tall) continue;
    const ParentKind kind = parent_kind(doc, *n);
    const qd::geom::Vec2 size = n->size;
    const bool width_rule = wide && effective_sizing(*n, true) == before.horizontal;
    const bool height_rule = tall && effective_sizing(*n, false) == before.vertical;
    const bool fills_w = width_rule && fills_its_room(doc, *n, true, size.x);
    const bool fills_h = height_rule && fills_its_room(doc, *n, false, size.y);
    if (width_rule || height_rule) {
      Node copy = *n;
      if (width_rule) fix_axis(copy, true, kind);
      if (height_rule) fix_axis(copy, false, kind);
      if (fills_w) copy.layout_child->horizontal = Sizing::Fill;
      if (fills_h) copy.layout_child->vertical = Sizing::Fill;
      if (!(copy == *n)) {
        if (Node* w = edit.node(doc, id)) *w = std::move(copy);
      }
    }
    n = doc.get(id);
    if (keep_children || !layout::is_container(*n) || n->kind.is<NodeKind::Group>() ||
        before.children.empty()) {
      continue;
    }
    for (const auto& [child, transform] : before.children) {
      if (edited.count(child) > 0 || !doc.get(child)) continue;
      if (doc.get(child)->transform == transform) continue;
      if (Node* w = edit.node(doc, child)) w->transform = transform;
    }
    layout::apply_constraints(doc, edit, id, before.size.x, before.size.y, size.x, size.y);
    constrained.push_back(id);
  }
  return constrained;
}

}  // namespace zefra_core::rules
