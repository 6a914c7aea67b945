#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "layout_fixtures.hpp"
#include "zefra_core/layout/layout.hpp"

namespace zefra_core::layout {
namespace {

using namespace fixtures;
using qd::geom::Rect;
using qd::node::Constraint;

TEST(ApplyConstraints, ChildrenFollowTheirConstraintsOnEachAxis) {
  struct Case {
    const char* name;
    Constraint horizontal;
    Constraint vertical;
    qd::geom::Vec2 from;
    qd::geom::Vec2 to;
    Rect box;
  };
  // The child starts at (10, 20), 50 by 30.
  const std::vector<Case> cases = {
      {"min", Constraint::Min, Constraint::Min, {200, 100}, {300, 100}, {10, 20, 50, 30}},
      {"max", Constraint::Max, Constraint::Max, {200, 100}, {300, 150}, {110, 70, 50, 30}},
      {"center", Constraint::Center, Constraint::Min, {200, 100}, {300, 100}, {60, 20, 50, 30}},
      {"stretch", Constraint::Stretch, Constraint::Stretch, {200, 100}, {300, 90},
       {10, 20, 150, 20}},
      {"scale", Constraint::Scale, Constraint::Scale, {200, 100}, {400, 50}, {20, 10, 100, 15}},
      {"scale from nothing", Constraint::Scale, Constraint::Min, {0, 100}, {300, 100},
       {10, 20, 50, 30}},
      {"stretch below one", Constraint::Stretch, Constraint::Min, {200, 100}, {100, 100},
       {10, 20, 1, 30}},
      {"a change too small", Constraint::Stretch, Constraint::Stretch, {200, 100},
       {200.00005f, 100}, {10, 20, 50, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    const NodeId f = d.frame(d.page, std::nullopt, 0, 0, c.to.x, c.to.y);
    const NodeId child = d.rect(f, 10, 20, 50, 30);
    d.at(child).constraints = {c.horizontal, c.vertical};
    apply_constraints(d.doc, d.edit, f, c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(d.box(child), c.box);
  }
}

TEST(ApplyConstraints, GoesIntoResizedChildrenAndSkipsFlowChildrenAndGroups) {
  Doc d;
  const NodeId f = d.frame(d.page, std::nullopt, 0, 0, 300, 100);
  const NodeId inner = d.frame(f, std::nullopt, 0, 0, 100, 100);
  const NodeId deep = d.rect(inner, 0, 0, 10, 10);
  d.at(inner).constraints.horizontal = Constraint::Stretch;
  d.at(deep).constraints.horizontal = Constraint::Max;
  apply_constraints(d.doc, d.edit, f, 200, 100, 300, 100);
  EXPECT_EQ(d.box(inner), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(d.box(deep), (Rect{100, 0, 10, 10}));

  const NodeId flowing = d.frame(d.page, row(), 0, 0, 300, 100);
  const NodeId in_flow = d.rect(flowing, 0, 0, 10, 10);
  const NodeId absolute = d.rect(flowing, 0, 0, 10, 10);
  d.at(in_flow).constraints.horizontal = Constraint::Max;
  d.at(absolute).constraints.horizontal = Constraint::Max;
  d.at(absolute).layout_child->absolute = true;
  apply_constraints(d.doc, d.edit, flowing, 200, 100, 300, 100);
  EXPECT_EQ(d.box(in_flow).x, 0.0f);
  EXPECT_EQ(d.box(absolute).x, 100.0f);

  const NodeId group = d.add(d.page, NodeKind::Group{}, 0, 0, 100, 100);
  const NodeId member = d.rect(group, 0, 0, 10, 10);
  d.at(member).constraints.horizontal = Constraint::Max;
  apply_constraints(d.doc, d.edit, group, 100, 100, 200, 100);
  EXPECT_EQ(d.box(member).x, 0.0f);
}

TEST(ApplyConstraints, ARotatedChildMovesByItsBoxCentreOnly) {
  Doc d;
  const NodeId f = d.frame(d.page, std::nullopt, 0, 0, 300, 100);
  const NodeId child = d.rect(f, 0, 0, 20, 10);
  const float k = std::sqrt(0.5f);
  d.at(child).transform = {k, k, -k, k, 50, 50};
  d.at(child).constraints = {Constraint::Max, Constraint::Stretch};
  apply_constraints(d.doc, d.edit, f, 200, 100, 300, 150);
  const qd::node::Node& n = d.at(child);
  EXPECT_EQ(n.size, (qd::geom::Vec2{20, 10}));
  EXPECT_EQ(n.transform.a, k);
  EXPECT_FLOAT_EQ(n.transform.tx, 150);
  EXPECT_FLOAT_EQ(n.transform.ty, 75);  // its box grows by 50 down from the top: centre + 25
}

TEST(FitGroup, MovesTheGroupToItsChildrenAndKeepsThemInPlace) {
  Doc d;
  const NodeId g = d.add(d.page, NodeKind::Group{}, 100, 40, 100, 20);
  const NodeId a = d.rect(g, 0, 0, 50, 20);
  const NodeId b = d.rect(g, 50, 0, 50, 20);
  d.doc.begin_journal();
  EXPECT_FALSE(fit_group(d.doc, d.edit, g));
  EXPECT_TRUE(d.doc.journal->before.empty());

  d.at(a).transform.tx = -10;
  EXPECT_TRUE(fit_group(d.doc, d.edit, g));
  EXPECT_EQ(d.box(g), (Rect{90, 40, 110, 20}));
  EXPECT_EQ(d.box(a), (Rect{0, 0, 50, 20}));
  EXPECT_EQ(d.box(b), (Rect{60, 0, 50, 20}));

  const NodeId empty = d.add(d.page, NodeKind::Group{}, 0, 0, 5, 5);
  EXPECT_FALSE(fit_group(d.doc, d.edit, empty));
  EXPECT_FALSE(fit_group(d.doc, d.edit, NodeId{999}));
}

}  // namespace
}  // namespace zefra_core::layout
