#include "zefra_core/layout/rules.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "layout_fixtures.hpp"

namespace zefra_core::rules {
namespace {

using namespace layout::fixtures;
using qd::node::AlignSelf;
using qd::node::Constraint;
using qd::paint::TextAutoResize;

TEST(SetSizing, AppliesOnlyWhereTheSizingIsAllowed) {
  Doc d;
  const NodeId plain = d.frame(d.page, std::nullopt, 0, 0, 100, 100);
  const NodeId loose = d.rect(plain, 0, 0, 10, 10);
  AutoLayout hug_width = row();
  hug_width.primary_sizing = Sizing::Hug;
  const NodeId f = d.frame(d.page, hug_width, 0, 0, 100, 100);
  const NodeId shape = d.rect(f, 0, 0, 10, 10);

  EXPECT_TRUE(set_sizing(d.doc, d.edit, {loose}, true, Sizing::Fill).empty());
  EXPECT_EQ(d.at(loose).layout_child->horizontal, Sizing::Fixed);
  EXPECT_TRUE(set_sizing(d.doc, d.edit, {shape}, true, Sizing::Hug).empty());

  // The hugging parent turns fixed first, so its child can fill it.
  EXPECT_EQ(set_sizing(d.doc, d.edit, {shape}, true, Sizing::Fill),
            (std::vector<NodeId>{f, shape}));
  EXPECT_EQ(d.at(shape).layout_child->horizontal, Sizing::Fill);
  EXPECT_EQ(qd::node::frame_props(d.at(f))->auto_layout->primary_sizing, Sizing::Fixed);
}

TEST(SetSizing, HugOnATextSetsItsAutoResize) {
  struct Case {
    bool horizontal;
    Sizing sizing;
    TextAutoResize before;
    TextAutoResize after;
  };
  const std::vector<Case> cases = {
      {true, Sizing::Hug, TextAutoResize::None, TextAutoResize::WidthAndHeight},
      {false, Sizing::Hug, TextAutoResize::None, TextAutoResize::Height},
      {false, Sizing::Hug, TextAutoResize::WidthAndHeight, TextAutoResize::WidthAndHeight},
      {true, Sizing::Fixed, TextAutoResize::WidthAndHeight, TextAutoResize::Height},
      {true, Sizing::Fixed, TextAutoResize::Truncate, TextAutoResize::Truncate},
      {false, Sizing::Fixed, TextAutoResize::Height, TextAutoResize::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << " " << static_cast<int>(c.sizing) << " "
                                    << static_cast<int>(c.before));
    Doc d;
    const NodeId t = d.text(d.page, "x", 10, 10, 10);
    d.at(t).kind.get_if<NodeKind::Text>()->props.auto_resize = c.before;
    EXPECT_EQ(set_sizing(d.doc, d.edit, {t}, c.horizontal, c.sizing), std::vector<NodeId>{t});
    EXPECT_EQ(d.at(t).kind.get_if<NodeKind::Text>()->props.auto_resize, c.after);
    EXPECT_EQ(c.horizontal ? d.at(t).layout_child->horizontal : d.at(t).layout_child->vertical,
              Sizing::Fixed);
  }
}

TEST(SetSizing, AFixedCrossAxisEndsAStretch) {
  Doc d;
  const NodeId f = d.frame(d.page, row(), 0, 0, 100, 100);
  const NodeId c = d.rect(f, 0, 0, 10, 10);
  d.at(c).layout_child->align_self = AlignSelf::Stretch;
  d.at(c).layout_child->stretched.h = std::pair{10.0f, 100.0f};
  d.at(c).layout_child->stretched.last_parent_horiz = true;
  set_sizing(d.doc, d.edit, {c}, false, Sizing::Fixed);
  EXPECT_EQ(d.at(c).layout_child->align_self, AlignSelf::Auto);
  EXPECT_TRUE(d.at(c).layout_child->stretched.is_empty());
}

TEST(ReorderByKeys, SwapsWithTheNextFlowSiblingAlongTheFrame) {
  struct Case {
    const char* name;
    AutoLayout layout;
    std::size_t moved;
    double dx;
    double dy;
    std::vector<std::size_t> order;  // child positions of the original list
    bool reordered;
  };
  AutoLayout wrapping_column = column();
  wrapping_column.wrap = true;
  const std::vector<Case> cases = {
      {"forward over a hidden sibling", row(), 0, 1, 0, {1, 2, 0, 3}, true},
      {"back from the first", row(), 0, -1, 0, {0, 1, 2, 3}, false},
      {"back", row(), 2, -1, 0, {2, 0, 1, 3}, true},
      {"sideways in a column", column(), 0, 1, 0, {0, 1, 2, 3}, false},
      {"down a column", column(), 0, 0, 1, {1, 2, 0, 3}, true},
      {"sideways in a wrapping column", wrapping_column, 0, 1, 0, {1, 2, 0, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    const NodeId f = d.frame(d.page, c.layout, 0, 0, 100, 100);
    std::vector<NodeId> kids;
    for (int i = 0; i < 4; ++i) kids.push_back(d.rect(f, 0, 0, 10, 10));
    d.at(kids[1]).visible = false;
    d.at(kids[3]).layout_child->absolute = true;
    const Reordered r = reorder_by_keys(d.doc, {kids[c.moved]}, c.dx, c.dy);
    EXPECT_EQ(r.handled, std::vector<NodeId>{kids[c.moved]});
    EXPECT_EQ(r.parents, c.reordered ? std::vector<NodeId>{f} : std::vector<NodeId>{});
    std::vector<NodeId> expected;
    for (const std::size_t i : c.order) expected.push_back(kids[i]);
    EXPECT_EQ(d.at(f).children, expected);
  }
}

TEST(ReorderByKeys, LeavesWallsAndAbsoluteNodesAlone) {
  Doc d;
  AutoLayout grid = row();
  grid.direction = LayoutDirection::Grid;
  const NodeId wall = d.frame(d.page, grid, 0, 0, 100, 100);
  d.at(wall).plugin_data["zefra.masonry"] = "1";
  const NodeId a = d.rect(wall, 0, 0, 10, 10);
  d.rect(wall, 0, 0, 10, 10);
  const Reordered r = reorder_by_keys(d.doc, {a, NodeId{999}, d.page}, 1, 1);
  EXPECT_TRUE(r.handled.empty());
  EXPECT_TRUE(r.parents.empty());
}

TEST(ResizedByHand, AResizedFillChildTurnsFixedUnlessItFillsItsRoom) {
  struct Case {
    const char* name;
    float width;
    Sizing after;
  };
  // The row is 200 wide with padding 10 and gaps of 5; the sibling takes 50, leaving 125.
  const std::vector<Case> cases = {
      {"narrower", 100, Sizing::Fixed},
      {"within half a point of the room", 125.4f, Sizing::Fill},
      {"a change of 0.001 or less", 80.0005f, Sizing::Fill},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    const NodeId f = d.frame(d.page, row(5, 10), 0, 0, 200, 100);
    const NodeId child = d.rect(f, 10, 10, 80, 10);
    d.rect(f, 95, 10, 50, 10);
    d.at(child).layout_child->horizontal = Sizing::Fill;
    const WasMap was = remember(d.doc, {child});
    d.at(child).size.x = c.width;
    resized_by_hand(d.doc, d.edit, was, false, {child});
    EXPECT_EQ(d.at(child).layout_child->horizontal, c.after);
  }
}

TEST(ResizedByHand, AHandResizedFrameStopsHuggingAndItsChildrenFollowConstraints) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Doc d;
    const NodeId f = d.frame(d.page, hugging(row()), 0, 0, 100, 50);
    const NodeId pinned = d.rect(f, 80, 0, 20, 20);
    d.at(pinned).layout_child->absolute = true;
    d.at(pinned).constraints.horizontal = Constraint::Max;
    const WasMap was = remember(d.doc, {f});
    EXPECT_EQ(was.at(f).horizontal, Sizing::Hug);
    // The edit widened the frame and moved the child along.
    d.at(f).size.x = 150;
    d.at(pinned).transform.tx = 5;
    const std::vector<NodeId> constrained = resized_by_hand(d.doc, d.edit, was, keep, {f});
    const AutoLayout& al = *qd::node::frame_props(d.at(f))->auto_layout;
    EXPECT_EQ(al.primary_sizing, Sizing::Fixed);
    EXPECT_EQ(al.counter_sizing, Sizing::Hug);
    EXPECT_EQ(constrained, keep ? std::vector<NodeId>{} : std::vector<NodeId>{f});
    EXPECT_EQ(d.at(pinned).transform.tx, keep ? 5.0f : 130.0f);
  }
}

}  // namespace
}  // namespace zefra_core::rules
