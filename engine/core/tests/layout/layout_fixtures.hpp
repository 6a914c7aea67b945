// Documents for the layout tests, built node by node: one page, nodes appended under parents.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "quadrel_doc/document.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::layout::fixtures {

namespace qd = quadrel_doc;
using qd::NodeId;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;
using qd::node::NodeKind;
using qd::node::Sizing;

struct Doc {
  qd::Document doc = qd::Document::make_new("layout");
  NodeId page = doc.add_page("P");
  edit::Edit edit;

  // A node of that kind at (x, y) with that size under `parent`.
  NodeId add(NodeId parent, NodeKind kind, float x, float y, float w, float h) {
    Node n = Node::make(NodeId{doc.next_id + 1}, std::move(kind));
    n.transform = qd::geom::Affine::translate(x, y);
    n.size = {w, h};
    auto id = doc.insert(parent, std::move(n));
    EXPECT_TRUE(id);
    return *id;
  }
  NodeId rect(NodeId parent, float x, float y, float w, float h) {
    return add(parent, NodeKind::Rectangle{}, x, y, w, h);
  }
  NodeId frame(NodeId parent, std::optional<AutoLayout> al, float x, float y, float w, float h) {
    NodeKind::Frame f;
    f.props.auto_layout = std::move(al);
    return add(parent, f, x, y, w, h);
  }
  NodeId text(NodeId parent, std::string content, float font_size, float w, float h) {
    NodeKind::Text t;
    t.props.content = std::move(content);
    t.props.style.font_size = font_size;
    t.props.auto_resize = qd::paint::TextAutoResize::Height;
    return add(parent, t, 0, 0, w, h);
  }

  Node& at(NodeId id) { return *doc.get_mut(id); }
  qd::geom::Rect box(NodeId id) const {
    const Node& n = *doc.get(id);
    return {n.transform.tx, n.transform.ty, n.size.x, n.size.y};
  }
};

inline AutoLayout row(float spacing = 0, float pad = 0) {
  AutoLayout al;
  al.item_spacing = spacing;
  al.padding = {pad, pad, pad, pad};
  return al;
}

inline AutoLayout column(float spacing = 0, float pad = 0) {
  AutoLayout al = row(spacing, pad);
  al.direction = LayoutDirection::Vertical;
  return al;
}

inline AutoLayout hugging(AutoLayout al) {
  al.primary_sizing = Sizing::Hug;
  al.counter_sizing = Sizing::Hug;
  return al;
}

}  // namespace zefra_core::layout::fixtures

// Prints boxes in failure messages.
namespace quadrel_doc::geom {
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}
}  // namespace quadrel_doc::geom
