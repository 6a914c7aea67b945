#include "quadrel_doc/layout_solver.hpp"

#include <gtest/gtest.h>

#include "layout_cases.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using quadrel_doc::layout_solver::ChildIn;
using quadrel_doc::layout_solver::clamp_limits;
using quadrel_doc::layout_solver::compute;
using quadrel_doc::layout_solver::FrameLimits;
using quadrel_doc::layout_solver::Rect;
using quadrel_doc::layout_solver::Solved;
using quadrel_doc::layout_solver::testing::box;
using quadrel_doc::layout_solver::testing::Case;
using quadrel_doc::layout_solver::testing::expect_solved;
using quadrel_doc::layout_solver::testing::limits;
using quadrel_doc::layout_solver::testing::with;
using quadrel_doc::node::AlignSelf;
using quadrel_doc::node::AutoLayout;
using quadrel_doc::node::CounterAlignContent;
using quadrel_doc::node::LayoutAlign;
using quadrel_doc::node::LayoutDirection;
using quadrel_doc::node::Sizing;

AutoLayout layout(const std::function<void(AutoLayout&)>& edit) {
  AutoLayout l;
  edit(l);
  return l;
}

void expect_case(const Case& c) {
  SCOPED_TRACE(c.name);
  const Solved s = compute(c.layout, c.limits, c.children, c.width, c.height);
  expect_solved(c, s);
}

const ChildIn kFill = with(box(10, 10), [](ChildIn& c) { c.fill_main = true; });

TEST(LayoutSolverClamp, MaximumWinsAndNaNIsIgnored) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(clamp_limits(150, 200.0f, 100.0f), 100.0f);
  EXPECT_EQ(clamp_limits(50, 60.0f, std::nullopt), 60.0f);
  EXPECT_EQ(clamp_limits(50, nan, nan), 50.0f);
  EXPECT_EQ(clamp_limits(nan, 10.0f, std::nullopt), 10.0f);
}

TEST(LayoutSolverFlex, FrameSizeFromPaddingLimitsAndContent) {
  const auto hug = layout([](AutoLayout& l) {
    l.padding = {5, 10, 15, 20};
    l.primary_sizing = Sizing::Hug;
    l.counter_sizing = Sizing::Hug;
  });
  const std::vector<Case> cases = {
      {"empty hugging frame is its padding", hug, {}, {}, 400, 400, {}, 30, 20},
      {"a max below the padding never shrinks it",
       hug,
       limits({}, 10.0f, {}, {}),
       {},
       400,
       400,
       {},
       30,
       20},
      {"a min above the padding wins", hug, limits({}, {}, 70.0f, {}), {}, 400, 400, {}, 30, 70},
      {"empty fixed frame keeps its size", {}, {}, {}, 120, 80, {}, 120, 80},
      {"min 200 and max 100 give 100",
       {},
       limits(200.0f, 100.0f, {}, {}),
       {box(10, 10)},
       150,
       80,
       {{0, 0, 10, 10}},
       100,
       80},
      {"hugging row sums children, spacing and padding",
       layout([](AutoLayout& l) {
         l.item_spacing = 5;
         l.padding = {1, 2, 3, 4};
         l.primary_sizing = Sizing::Hug;
         l.counter_sizing = Sizing::Hug;
       }),
       {},
       {box(10, 20), with(box(30, 8),
                          [](ChildIn& c) {
                            c.margin = {1, 1, 1, 1};
                          })},
       0,
       0,
       {{4, 1, 10, 20}, {20, 2, 30, 8}},
       53,
       24},
      {"hugging column",
       layout([](AutoLayout& l) {
         l.direction = LayoutDirection::Vertical;
         l.item_spacing = 10;
         l.primary_sizing = Sizing::Hug;
         l.counter_sizing = Sizing::Hug;
       }),
       {},
       {box(40, 20), box(60, 30)},
       0,
       0,
       {{0, 0, 40, 20}, {0, 30, 60, 30}},
       60,
       60},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(LayoutSolverFlex, WrappingBreaksLinesAgainstTheAvailableWidth) {
  const auto wrap = layout([](AutoLayout& l) {
    l.wrap = true;
    l.item_spacing = 10;
    l.counter_spacing = 5;
    l.counter_sizing = Sizing::Hug;
  });
  const std::vector<Case> cases = {
      {"third child starts a line",
       wrap,
       {},
       {box(40, 10), box(40, 20), box(40, 10)},
       100,
       0,
       {{0, 0, 40, 10}, {50, 0, 40, 20}, {0, 25, 40, 10}},
       100,
       35},
      {"hugging main axis is ignored and fill children keep their size",
       layout([](AutoLayout& l) {
         l.wrap = true;
         l.item_spacing = 10;
         l.primary_sizing = Sizing::Hug;
         l.counter_sizing = Sizing::Hug;
       }),
       {},
       {kFill, box(40, 10), kFill},
       100,
       0,
       {{0, 0, 10, 10}, {20, 0, 40, 10}, {70, 0, 10, 10}},
       100,
       10},
      {"a child wider than the frame gets its own line",
       wrap,
       {},
       {box(150, 10), box(30, 10)},
       100,
       0,
       {{0, 0, 150, 10}, {0, 15, 30, 10}},
       100,
       25},
      {"children filling the width within 0.001 stay on one line",
       layout([](AutoLayout& l) { l.wrap = true; }),
       {},
       {box(50, 10), box(50.0008f, 10)},
       100,
       10,
       {{0, 0, 50, 10}, {50, 0, 50.0008f, 10}},
       100,
       10},
      {"lines are placed at the end when there is room",
       layout([](AutoLayout& l) {
         l.wrap = true;
         l.counter_spacing = 5;
         l.counter_align = LayoutAlign::End;
       }),
       {},
       {box(60, 10), box(60, 10)},
       100,
       100,
       {{0, 75, 60, 10}, {0, 90, 60, 10}},
       100,
       100},
      {"lines spread apart with space between content",
       layout([](AutoLayout& l) {
         l.wrap = true;
         l.counter_spacing = 5;
         l.counter_align_content = CounterAlignContent::SpaceBetween;
       }),
       {},
       {box(60, 10), box(60, 10), box(60, 10)},
       100,
       100,
       {{0, 0, 60, 10}, {0, 45, 60, 10}, {0, 90, 60, 10}},
       100,
       100},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(LayoutSolverFlex, FillChildrenShareFreeSpaceAndFreezeAtTheirLimits) {
  const auto fill = [](float grow) {
    return with(box(10, 10), [grow](ChildIn& c) {
      c.grow = grow;
      c.fill_main = true;
    });
  };
  const auto limited = [&](std::optional<float> min, std::optional<float> max) {
    return with(fill(0), [&](ChildIn& c) {
      c.min_w = min;
      c.max_w = max;
    });
  };
  const auto spaced = layout([](AutoLayout& l) { l.item_spacing = 30; });
  const std::vector<Case> cases = {
      {"equal weights",
       {},
       {},
       {fill(0), fill(0)},
       300,
       10,
       {{0, 0, 150, 10}, {150, 0, 150, 10}},
       300,
       10},
      {"grow 2 and 1 split 2:1 after spacing",
       spaced,
       {},
       {fill(2), fill(1)},
       330,
       10,
       {{0, 0, 200, 10}, {230, 0, 100, 10}},
       330,
       10},
      {"fixed children and margins are taken off first",
       {},
       {},
       {box(100, 10), with(fill(0),
                           [](ChildIn& c) {
                             c.margin = {0, 5, 0, 5};
                           })},
       300,
       10,
       {{0, 0, 100, 10}, {105, 0, 190, 10}},
       300,
       10},
      {"a minimum above the share freezes and the rest share what remains",
       {},
       {},
       {limited(200.0f, std::nullopt), fill(0), fill(0)},
       300,
       10,
       {{0, 0, 200, 10}, {200, 0, 50, 10}, {250, 0, 50, 10}},
       300,
       10},
      {"a maximum below the share freezes and the rest grow",
       {},
       {},
       {fill(0), limited(std::nullopt, 40.0f), fill(0)},
       300,
       10,
       {{0, 0, 130, 10}, {130, 0, 40, 10}, {170, 0, 130, 10}},
       300,
       10},
      {"a fill child given no free space still measures 1",
       {},
       {},
       {box(300, 10), fill(0)},
       300,
       10,
       {{0, 0, 300, 10}, {300, 0, 1, 10}},
       300,
       10},
      {"a hugging row does not distribute",
       layout([](AutoLayout& l) { l.primary_sizing = Sizing::Hug; }),
       {},
       {fill(0), box(20, 10)},
       300,
       10,
       {{0, 0, 10, 10}, {10, 0, 20, 10}},
       30,
       10},
      {"column fills along its height",
       layout([](AutoLayout& l) { l.direction = LayoutDirection::Vertical; }),
       {},
       {fill(1), box(10, 40)},
       10,
       100,
       {{0, 0, 10, 60}, {0, 60, 10, 40}},
       10,
       100},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(LayoutSolverFlex, PrimaryAlignPlacesChildrenAlongTheLine) {
  const auto aligned = [](LayoutAlign a, float spacing) {
    return layout([=](AutoLayout& l) {
      l.primary_align = a;
      l.item_spacing = spacing;
      l.padding = {0, 10, 0, 10};
    });
  };
  const std::vector<ChildIn> two = {box(30, 10), box(30, 10)};
  const std::vector<ChildIn> wide = {box(60, 10), box(60, 10)};
  const std::vector<Case> cases = {
      {"start",
       aligned(LayoutAlign::Start, 5),
       {},
       two,
       120,
       10,
       {{10, 0, 30, 10}, {45, 0, 30, 10}},
       120,
       10},
      {"center",
       aligned(LayoutAlign::Center, 10),
       {},
       two,
       120,
       10,
       {{25, 0, 30, 10}, {65, 0, 30, 10}},
       120,
       10},
      {"end",
       aligned(LayoutAlign::End, 10),
       {},
       two,
       120,
       10,
       {{40, 0, 30, 10}, {80, 0, 30, 10}},
       120,
       10},
      {"space between",
       aligned(LayoutAlign::SpaceBetween, 5),
       {},
       two,
       120,
       10,
       {{10, 0, 30, 10}, {80, 0, 30, 10}},
       120,
       10},
      {"space between with one child keeps the spacing",
       aligned(LayoutAlign::SpaceBetween, 5),
       {},
       {box(30, 10)},
       120,
       10,
       {{10, 0, 30, 10}},
       120,
       10},
      {"space around",
       aligned(LayoutAlign::SpaceAround, 5),
       {},
       two,
       120,
       10,
       {{20, 0, 30, 10}, {70, 0, 30, 10}},
       120,
       10},
      {"space evenly",
       aligned(LayoutAlign::SpaceEvenly, 5),
       {},
       {box(20, 10), box(20, 10)},
       120,
       10,
       {{30, 0, 20, 10}, {70, 0, 20, 10}},
       120,
       10},
      {"space around without room packs with no gap",
       aligned(LayoutAlign::SpaceAround, 20),
       {},
       wide,
       120,
       10,
       {{10, 0, 60, 10}, {70, 0, 60, 10}},
       120,
       10},
      {"space evenly without room packs with no gap",
       aligned(LayoutAlign::SpaceEvenly, 20),
       {},
       wide,
       120,
       10,
       {{10, 0, 60, 10}, {70, 0, 60, 10}},
       120,
       10},
      {"space between overflowing keeps at most the negative spacing",
       aligned(LayoutAlign::SpaceBetween, -10),
       {},
       {box(50, 10), box(50, 10), box(50, 10)},
       120,
       10,
       {{10, 0, 50, 10}, {50, 0, 50, 10}, {90, 0, 50, 10}},
       120,
       10},
      {"an overflowing centred line starts before the padding",
       aligned(LayoutAlign::Center, 0),
       {},
       wide,
       100,
       10,
       {{-10, 0, 60, 10}, {50, 0, 60, 10}},
       100,
       10},
      {"an overflowing end-aligned line starts before the padding",
       aligned(LayoutAlign::End, 0),
       {},
       wide,
       100,
       10,
       {{-30, 0, 60, 10}, {30, 0, 60, 10}},
       100,
       10},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(LayoutSolverFlex, CrossAxisAlignmentAndStretching) {
  const auto counter = [](LayoutAlign a) {
    return layout([=](AutoLayout& l) {
      l.counter_align = a;
      l.padding = {10, 0, 10, 0};
    });
  };
  const auto self = [](AlignSelf a, ChildIn c) {
    c.align_self = a;
    return c;
  };
  const auto stretch = [](ChildIn c) {
    c.fill_cross = true;
    return c;
  };
  const auto hug_h = layout([](AutoLayout& l) { l.counter_sizing = Sizing::Hug; });
  const std::vector<Case> cases = {
      {"counter centre",
       counter(LayoutAlign::Center),
       {},
       {box(10, 20)},
       100,
       100,
       {{0, 40, 10, 20}},
       100,
       100},
      {"counter end",
       counter(LayoutAlign::End),
       {},
       {box(10, 20)},
       100,
       100,
       {{0, 70, 10, 20}},
       100,
       100},
      {"align self overrides the frame",
       counter(LayoutAlign::End),
       {},
       {self(AlignSelf::Start, box(10, 20)), self(AlignSelf::Center, box(10, 20))},
       100,
       100,
       {{0, 10, 10, 20}, {10, 40, 10, 20}},
       100,
       100},
      {"a stretching child fills the line less its margins and limits",
       counter(LayoutAlign::End),
       {},
       {with(stretch(box(10, 20)),
             [](ChildIn& c) {
               c.margin = {5, 0, 5, 0};
             }),
        with(self(AlignSelf::Stretch, box(10, 20)), [](ChildIn& c) { c.max_h = 50.0f; })},
       100,
       100,
       {{0, 15, 10, 70}, {10, 10, 10, 50}},
       100,
       100},
      {"hugging line takes a lone stretching child's natural height",
       hug_h,
       {},
       {stretch(box(10, 40))},
       100,
       0,
       {{0, 0, 10, 40}},
       100,
       40},
      {"with margins the line takes only its minimum plus margins",
       hug_h,
       {},
       {with(stretch(box(10, 40)),
             [](ChildIn& c) {
               c.margin = {5, 0, 5, 0};
               c.min_h = 10.0f;
             })},
       100,
       0,
       {{0, 5, 10, 10}},
       100,
       20},
      {"a minimum height beyond the content gives the line the inner height",
       layout([](AutoLayout& l) {
         l.counter_sizing = Sizing::Hug;
         l.counter_align = LayoutAlign::Center;
       }),
       limits({}, {}, 100.0f, {}),
       {box(10, 20)},
       100,
       0,
       {{0, 40, 10, 20}},
       100,
       100},
      {"in a column baseline alignment behaves as start",
       layout([](AutoLayout& l) {
         l.direction = LayoutDirection::Vertical;
         l.counter_align = LayoutAlign::Baseline;
       }),
       {},
       {box(30, 10), with(box(50, 10), [](ChildIn& c) { c.baseline = 8.0f; })},
       100,
       100,
       {{0, 0, 30, 10}, {0, 10, 50, 10}},
       100,
       100},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(LayoutSolverFlex, BaselineAlignmentSharesOneLine) {
  const auto text = with(box(50, 20), [](ChildIn& c) {
    c.baseline = 15.0f;
    c.align_self = AlignSelf::Baseline;
  });
  const auto row = layout([](AutoLayout& l) {
    l.counter_align = LayoutAlign::Baseline;
    l.counter_sizing = Sizing::Hug;
  });
  const std::vector<Case> cases = {
      // The box has no baseline, so its bottom edge meets the text's baseline at y 40.
      {"text baseline meets the box bottom and the line covers the descent",
       row,
       {},
       {text, box(30, 40)},
       200,
       0,
       {{0, 25, 50, 20}, {50, 0, 30, 40}},
       200,
       45},
      {"top margins count towards the baseline",
       row,
       {},
       {with(text,
             [](ChildIn& c) {
               c.margin = {10, 0, 0, 0};
             }),
        box(30, 20)},
       200,
       0,
       {{0, 10, 50, 20}, {50, 5, 30, 20}},
       200,
       30},
      // Offsetting a child that fills the line by its baseline would push it out of the line.
      {"a filling child under baseline alignment stays at the line start",
       row,
       {},
       {text, box(30, 40),
        with(box(10, 5),
             [](ChildIn& c) {
               c.baseline = 4.0f;
               c.fill_cross = true;
             })},
       200,
       0,
       {{0, 25, 50, 20}, {50, 0, 30, 40}, {80, 0, 10, 45}},
       200,
       45},
      {"a stretching text child does not align by its own baseline",
       layout([](AutoLayout& l) { l.counter_align = LayoutAlign::Start; }),
       {},
       {with(text, [](ChildIn& c) { c.fill_cross = true; }), box(30, 40)},
       200,
       60,
       {{0, 0, 50, 60}, {50, 0, 30, 40}},
       200,
       60},
  };
  for (const Case& c : cases) expect_case(c);
}

TEST(LayoutSolverFlex, WrapsTwelveChildrenIntoLinesInInputOrder) {
  // Widths 5..11 then 5..9 with gaps of 3 in 60: the first line fits exactly (45 + 5 * 3), the
  // second stops before a width that would make it 61.
  AutoLayout l;
  l.wrap = true;
  l.item_spacing = 3;
  Case c{"twelve children", l, {}, {}, 60, 100, {}, 60, 100};
  const float xs[] = {0, 8, 17, 27, 38, 50, 0, 14, 22, 31, 41, 0};
  for (int i = 0; i < 12; ++i) {
    const float w = static_cast<float>(i % 7) + 5;
    c.children.push_back(box(w, 10));
    c.rects.push_back(Rect{xs[i], i < 6 ? 0.0f : i < 11 ? 10.0f : 20.0f, w, 10});
  }
  expect_case(c);
}

}  // namespace
