// The solver input of one flow child, built from the stored node and its variable-resolved copy.
#include <cmath>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/variable_resolution.hpp"

namespace quadrel_doc {

namespace {

using node::Node;
using node::Sizing;

struct Hugs {
  bool width = false;
  bool height = false;
};

// Which of its own sizes a node sets from its content rather than its parent.
Hugs hugs_of(const Node& n) {
  if (n.kind.is<node::NodeKind::Group>()) return {true, true};
  const node::FrameProps* f = node::frame_props(n);
  if (!f || !f->auto_layout) return {};
  const node::AutoLayout& al = *f->auto_layout;
  const bool primary = al.primary_sizing == Sizing::Hug;
  const bool counter = al.counter_sizing == Sizing::Hug;
  switch (al.direction) {
    case node::LayoutDirection::Horizontal:
      return {primary && !al.wrap, counter};
    case node::LayoutDirection::Vertical:
      return {counter, primary && !al.wrap};
    case node::LayoutDirection::Grid:
      return {primary, counter};
  }
  return {};
}

// The natural size of a stretched axis when the layout's last stretch still stands.
float unstretched(float current, const std::optional<std::pair<float, float>>& record) {
  if (record && std::fabs(record->second - current) <= 0.001f) return record->first;
  return current;
}

}  // namespace

std::optional<layout_solver::ChildIn> Document::flow_child_input(NodeId id,
                                                                 bool horizontal) const {
  const Node* stored = get(id);
  if (!stored) return std::nullopt;
  const variables_apply::ResolvedNode resolved = variables_apply::resolve_node(*this, *stored);
  if (!resolved->visible || stored->layout_child->absolute) return std::nullopt;

  const node::LayoutChild& own = stored->layout_child;
  const Sizing stored_cross = horizontal ? own.vertical : own.horizontal;
  const bool restores = stored_cross == Sizing::Fill || own.align_self == node::AlignSelf::Stretch;
  geom::Vec2 natural = stored->size;
  if (restores) {
    if (horizontal) {
      natural.y = unstretched(natural.y, own.stretched.h);
    } else {
      natural.x = unstretched(natural.x, own.stretched.w);
    }
  }

  const Hugs hugs = hugs_of(*resolved);
  const auto& bindings = stored->variables->bindings;
  layout_solver::ChildIn in;
  if (hugs.width) {
    in.w = stored->size.x;
  } else {
    in.w = bindings.count("width") > 0 ? resolved->size.x : natural.x;
  }
  if (hugs.height) {
    in.h = stored->size.y;
  } else {
    in.h = bindings.count("height") > 0 ? resolved->size.y : natural.y;
  }

  const node::LayoutChild& lc = resolved->layout_child;
  in.min_w = lc.min_w;
  in.max_w = lc.max_w;
  in.min_h = lc.min_h;
  in.max_h = lc.max_h;
  in.grow = lc.grow;
  in.margin = lc.margin;
  in.grid_column = lc.grid_column;
  in.grid_row = lc.grid_row;
  in.col_span = lc.col_span < 1 ? std::uint16_t{1} : lc.col_span;
  in.row_span = lc.row_span < 1 ? std::uint16_t{1} : lc.row_span;
  in.grid_align_h = static_cast<std::uint8_t>(lc.grid_align_h);
  in.grid_align_v = static_cast<std::uint8_t>(lc.grid_align_v);
  const Sizing main = horizontal ? lc.horizontal : lc.vertical;
  const Sizing cross = horizontal ? lc.vertical : lc.horizontal;
  in.fill_main = lc.grow > 0 || main == Sizing::Fill;
  in.fill_cross = cross == Sizing::Fill || lc.align_self == node::AlignSelf::Stretch;
  in.align_self = lc.align_self;
  return in;
}

}  // namespace quadrel_doc
