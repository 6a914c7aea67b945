#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;
using qd::node::AutoLayout;
using qd::node::NodeKind;
using qd::node::Sizing;

NodeKind auto_frame(qd::node::LayoutDirection direction, Sizing sizing, float pad) {
  AutoLayout al;
  al.direction = direction;
  al.primary_sizing = sizing;
  al.counter_sizing = sizing;
  al.padding = {pad, pad, pad, pad};
  NodeKind::Frame f;
  f.props.auto_layout = al;
  return f;
}

// The node's size; (-1, -1) when the element is missing.
qd::geom::Vec2 size_of(const Session& s, const char* id) {
  const std::optional<NodeId> n = s.node(id);
  const qd::node::Node* node = n ? s.doc.get(*n) : nullptr;
  return node ? node->size : qd::geom::Vec2{-1, -1};
}

TEST(SettleLayout, AnEditedChildResizesEveryHuggingAncestorAndNothingElse) {
  fixtures::Board b;
  using qd::node::LayoutDirection;
  const NodeId outer = b.add(b.page, auto_frame(LayoutDirection::Vertical, Sizing::Hug, 10), "outer");
  const NodeId inner = b.add(outer, auto_frame(LayoutDirection::Horizontal, Sizing::Hug, 0), "inner");
  b.add(inner, NodeKind::Rectangle{}, "r");
  const NodeId other = b.add(b.page, auto_frame(LayoutDirection::Horizontal, Sizing::Hug, 0), "other");
  b.add(other, NodeKind::Rectangle{}, "q");
  b.at(other).size = {999, 999};
  Session s = b.opened();

  s.op(Json::parse(R"({"op":"set","changes":[{"id":"r","width":50}]})"));
  EXPECT_EQ(size_of(s, "inner"), (qd::geom::Vec2{50, 10}));
  EXPECT_EQ(size_of(s, "outer"), (qd::geom::Vec2{70, 30}));
  EXPECT_EQ(size_of(s, "other"), (qd::geom::Vec2{999, 999}));

  // Undo takes the layout back with the edit.
  ASSERT_FALSE(s.undo_steps().empty());
  s.undo_step(s.undo_steps().back().first, false);
  EXPECT_EQ(size_of(s, "outer"), (qd::geom::Vec2{10, 10}));
}

TEST(SettleLayout, AHandResizedFillChildKeepsItsNewWidth) {
  fixtures::Board b;
  const NodeId row =
      b.add(b.page, auto_frame(qd::node::LayoutDirection::Horizontal, Sizing::Fixed, 0), "row");
  b.at(row).size = {200, 50};
  const NodeId c = b.add(row, NodeKind::Rectangle{}, "c");
  b.at(c).size = {200, 10};
  b.at(c).layout_child->horizontal = Sizing::Fill;
  Session s = b.opened();

  s.op(Json::parse(R"({"op":"set","changes":[{"id":"c","width":120}]})"));
  const std::optional<NodeId> id = s.node("c");
  ASSERT_TRUE(id);
  const qd::node::Node* n = s.doc.get(*id);
  EXPECT_EQ(n->size.x, 120.0f);
  EXPECT_EQ(n->layout_child->horizontal, Sizing::Fixed);

  // A light change goes around the rules and the layout.
  s.op(Json::parse(R"({"op":"set","changes":[{"id":"c","name":"x"}]})"));
  EXPECT_EQ(size_of(s, "c").x, 120.0f);
}

}  // namespace
}  // namespace zefra_core::session
