#include "zefra_core/layout/layout.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "layout_fixtures.hpp"
#include "zefra_core/layout/hooks.hpp"

namespace zefra_core::layout {
namespace {

using namespace fixtures;
using qd::geom::Rect;
using qd::node::AlignSelf;

TEST(LayoutSelf, PlacesAndSizesTheFlowOfAHuggingRow) {
  Doc d;
  AutoLayout al = hugging(row(5, 10));
  al.counter_align = qd::node::LayoutAlign::Center;
  const NodeId f = d.frame(d.page, al, 0, 0, 100, 100);
  const NodeId a = d.rect(f, 0, 0, 20, 20);
  const NodeId b = d.rect(f, 0, 0, 30, 10);
  EXPECT_TRUE(layout_self(d.doc, d.edit, f));
  EXPECT_EQ(d.box(f), (Rect{0, 0, 75, 40}));
  EXPECT_EQ(d.box(a), (Rect{10, 10, 20, 20}));
  EXPECT_EQ(d.box(b), (Rect{35, 15, 30, 10}));
  // Laid out again, nothing moves and nothing is written.
  d.doc.begin_journal();
  EXPECT_FALSE(layout_self(d.doc, d.edit, f));
  EXPECT_TRUE(d.doc.journal->before.empty());
}

TEST(LayoutSelf, AnswersFalseAndWritesNothingWithoutAutoLayout) {
  Doc d;
  const NodeId plain = d.frame(d.page, std::nullopt, 0, 0, 100, 100);
  d.rect(plain, 50, 50, 10, 10);
  const NodeId shape = d.rect(d.page, 0, 0, 10, 10);
  d.doc.begin_journal();
  EXPECT_FALSE(layout_self(d.doc, d.edit, plain));
  EXPECT_FALSE(layout_self(d.doc, d.edit, shape));
  EXPECT_FALSE(layout_self(d.doc, d.edit, NodeId{999}));
  EXPECT_TRUE(d.doc.journal->before.empty());
}

TEST(LayoutSelf, HiddenChildrenKeepTheirPlaceInTheFlow) {
  Doc d;
  const NodeId f = d.frame(d.page, row(5), 0, 0, 200, 50);
  const NodeId a = d.rect(f, 0, 0, 20, 20);
  const NodeId between = d.rect(f, 90, 90, 10, 10);
  const NodeId b = d.rect(f, 0, 0, 20, 20);
  const NodeId last = d.rect(f, 90, 90, 10, 10);
  d.at(between).visible = false;
  d.at(last).visible = false;
  layout_self(d.doc, d.edit, f);
  EXPECT_EQ(d.box(a), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(d.box(b), (Rect{25, 0, 20, 20}));
  EXPECT_EQ(d.box(between), (Rect{25, 0, 10, 10}));  // where the next visible sibling starts
  EXPECT_EQ(d.box(last), (Rect{50, 0, 10, 10}));     // one gap after the previous one

  Doc all;
  const NodeId g = all.frame(all.page, column(5), 0, 0, 200, 50);
  const NodeId h1 = all.rect(g, 7, 8, 10, 10);
  const NodeId h2 = all.rect(g, 30, 40, 10, 10);
  all.at(h1).visible = false;
  all.at(h2).visible = false;
  layout_self(all.doc, all.edit, g);
  EXPECT_EQ(all.box(h1), (Rect{7, 8, 10, 10}));
  EXPECT_EQ(all.box(h2), (Rect{30, 40, 10, 10}));
}

TEST(LayoutSelf, RemeasuresATextWhoseWidthTheLayoutChanged) {
  Doc d;
  const NodeId f = d.frame(d.page, row(), 0, 0, 30, 100);
  const NodeId t = d.text(f, "abcdef", 10, 60, 12);
  d.at(t).layout_child->horizontal = Sizing::Fill;
  layout_self(d.doc, d.edit, f);
  // 36 wide unwrapped, so two lines of 12 at the width of 30.
  EXPECT_EQ(d.box(t), (Rect{0, 0, 30, 24}));
}

TEST(LayoutSelf, RecordsAStretchAcrossAndLaysOutFromTheNaturalSize) {
  Doc d;
  const NodeId f = d.frame(d.page, row(), 0, 0, 100, 80);
  const NodeId c = d.rect(f, 0, 0, 10, 20);
  d.at(c).layout_child->vertical = Sizing::Fill;
  layout_self(d.doc, d.edit, f);
  EXPECT_EQ(d.box(c), (Rect{0, 0, 10, 80}));
  EXPECT_EQ(d.at(c).layout_child->stretched.h, (std::pair{20.0f, 80.0f}));
  EXPECT_FALSE(d.at(c).layout_child->stretched.last_parent_horiz);

  // The frame turns to hug its height: the child shrinks back to its natural 20.
  qd::node::frame_props(d.at(f))->auto_layout->counter_sizing = Sizing::Hug;
  layout_self(d.doc, d.edit, f);
  EXPECT_EQ(d.box(f), (Rect{0, 0, 100, 20}));
  EXPECT_EQ(d.box(c), (Rect{0, 0, 10, 20}));
  EXPECT_FALSE(d.at(c).layout_child->stretched.h);
}

TEST(LayoutSelf, AFlipOfDirectionEndsAStretchAcrossTheOldCrossAxis) {
  Doc d;
  const NodeId f = d.frame(d.page, column(), 0, 0, 100, 100);
  const NodeId c = d.rect(f, 0, 0, 10, 20);
  qd::node::LayoutChild& lc = d.at(c).layout_child;
  lc.vertical = Sizing::Fill;
  lc.align_self = AlignSelf::Stretch;
  lc.stretched.last_parent_horiz = true;
  layout_self(d.doc, d.edit, f);
  EXPECT_EQ(d.at(c).layout_child->align_self, AlignSelf::Auto);
  EXPECT_FALSE(d.at(c).layout_child->stretched.last_parent_horiz);
}

TEST(Relayout, ReachesEveryAncestorThatLaysOutAndStopsAtOneThatDoesNot) {
  Doc d;
  // page > outer (hugging column) > inner (hugging row) > r; and page > plain > held (hugging
  // row) > q, with a frame without auto layout in between.
  const NodeId outer = d.frame(d.page, hugging(column(0, 10)), 0, 0, 40, 40);
  const NodeId inner = d.frame(outer, hugging(row()), 10, 10, 20, 20);
  const NodeId r = d.rect(inner, 0, 0, 20, 20);
  const NodeId top = d.frame(d.page, hugging(row()), 500, 0, 999, 999);
  const NodeId plain = d.frame(top, std::nullopt, 0, 0, 100, 100);
  const NodeId held = d.frame(plain, hugging(row()), 0, 0, 10, 10);
  const NodeId q = d.rect(held, 0, 0, 10, 10);

  d.at(r).size.x = 50;
  d.at(q).size.x = 30;
  relayout_up_many(d.doc, d.edit, {r, q});
  EXPECT_EQ(d.box(inner), (Rect{10, 10, 50, 20}));
  EXPECT_EQ(d.box(outer), (Rect{0, 0, 70, 40}));
  EXPECT_EQ(d.box(held), (Rect{0, 0, 30, 10}));
  EXPECT_EQ(d.box(top), (Rect{500, 0, 999, 999}));  // above a frame without auto layout

  d.at(r).size.x = 60;
  relayout_up(d.doc, d.edit, r);
  EXPECT_EQ(d.box(outer), (Rect{0, 0, 80, 40}));
}

TEST(Relayout, StopsAtTheFirstAncestorWhoseSizeDidNotChange) {
  Doc d;
  const NodeId outer = d.frame(d.page, hugging(row()), 0, 0, 999, 999);
  const NodeId fixed = d.frame(outer, row(), 0, 0, 100, 100);
  const NodeId r = d.rect(fixed, 5, 5, 10, 10);
  relayout_up(d.doc, d.edit, r);
  EXPECT_EQ(d.box(r), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(d.box(outer), (Rect{0, 0, 999, 999}));
}

TEST(LayoutNode, LaysInnerFramesOutBeforeTheirParentAndFitsGroups) {
  Doc d;
  const NodeId outer = d.frame(d.page, hugging(row(0, 5)), 0, 0, 1, 1);
  const NodeId inner = d.frame(outer, hugging(column(4)), 0, 0, 1, 1);
  d.rect(inner, 0, 0, 10, 10);
  d.rect(inner, 0, 0, 10, 10);
  const NodeId group = d.add(outer, NodeKind::Group{}, 0, 0, 1, 1);
  d.rect(group, 3, 4, 10, 10);
  layout_node(d.doc, d.edit, outer);
  EXPECT_EQ(d.box(inner), (Rect{5, 5, 10, 24}));
  EXPECT_EQ(d.box(group), (Rect{15, 5, 10, 10}));
  EXPECT_EQ(d.box(outer), (Rect{0, 0, 30, 34}));
}

TEST(ChildIn, GivesANeutralInputOutsideTheFlowAndABaselineForText) {
  Doc d;
  const NodeId f = d.frame(d.page, row(), 0, 0, 100, 100);
  const NodeId hidden = d.rect(f, 0, 0, 7, 9);
  d.at(hidden).visible = false;
  d.at(hidden).layout_child->grow = 3;
  const ChildIn in = child_in(d.doc, hidden, true);
  EXPECT_EQ(in.w, 7.0f);
  EXPECT_EQ(in.h, 9.0f);
  EXPECT_EQ(in.grow, 0.0f);
  EXPECT_EQ(child_in(d.doc, NodeId{999}, true).w, 0.0f);
  const NodeId t = d.text(f, "x", 20, 10, 24);
  EXPECT_EQ(child_in(d.doc, t, true).baseline, 18.0f);
}

TEST(MeasureText, EstimatesFromTheFontSizeWithoutAHook) {
  struct Case {
    const char* content;
    float font;
    std::optional<float> width;
    qd::geom::Vec2 size;
  };
  const std::vector<Case> cases = {
      {"abc", 10, std::nullopt, {18, 12}},
      {"abc\n", 10, std::nullopt, {18, 24}},
      {"abc", 10, 10.0f, {10, 24}},
      {"", 10, std::nullopt, {1, 12}},
      {"\xC3\xA9t\xC3\xA9", 10, std::nullopt, {18, 12}},  // three scalars in five bytes
      {"ab\r", 10, std::nullopt, {18, 12}},
      {"abc", 0, std::nullopt, {1.8f, 1.2f}},
      {"abc", std::numeric_limits<float>::quiet_NaN(), std::nullopt, {1.8f, 1.2f}},
      {"abc", 10, 0.0f, {1, 12}},
      {"abc", 10, -5.0f, {1, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    qd::node::TextProps t;
    t.content = c.content;
    t.style.font_size = c.font;
    const qd::geom::Vec2 got = hooks::measure_text(t, c.width);
    EXPECT_FLOAT_EQ(got.x, c.size.x);
    EXPECT_FLOAT_EQ(got.y, c.size.y);
  }
}

qd::geom::Vec2 fixed_size(const qd::node::TextProps&, std::optional<float>) {
  return {1, 2};
}
qd::geom::Vec2 other_size(const qd::node::TextProps&, std::optional<float>) {
  return {3, 4};
}

TEST(MeasureText, ASlotTakesOnlyItsFirstFunction) {
  hooks::Slot<hooks::MeasureFn> slot;
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_FALSE(slot.set(nullptr));
  EXPECT_TRUE(slot.set(&fixed_size));
  EXPECT_FALSE(slot.set(&other_size));
  EXPECT_EQ(slot.get(), &fixed_size);
}

}  // namespace
}  // namespace zefra_core::layout
