#include <gtest/gtest.h>

#include <cmath>

#include "app_fixtures.hpp"
#include "zefra_app/input.hpp"

namespace zefra_app::input {
namespace {

using test::ev;
using test::row;
using test::with;

// A horizontal auto-layout frame at the origin, 300 x 100, padding 10/20/30/40, gap 8, with
// three 50-wide children.
App layout_app(bool wrap = false) {
  App app;
  board::Item f = row("f", 0, 0, 300, 100, board::kFrame, board::kAutoLayout);
  f.auto_layout = board::AutoLayout{{10, 20, 30, 40}, 8, 0, wrap};
  std::vector<board::Item> rows{f};
  for (int i = 0; i < 3; ++i) {
    board::Item c = row("c" + std::to_string(i), 40 + 58 * i, 10, 50, 60);
    c.frame = "f";
    rows.push_back(c);
  }
  app.board.set(rows);
  app.board.select({0}, 1);
  return app;
}

InputEvent stage(InputEvent e, int s, uint64_t mods = 0, uint64_t selected = 1) {
  e.stage = s;
  e.mods = mods;
  e.selected = selected;
  return e;
}

TEST(SpacingPills, PlacementAndVisibility) {
  App app = layout_app();
  auto pills = app.spacing_pills(stage(ev(CE_KIND_MOVE, 0, 0), CE_STAGE_SELECT));
  ASSERT_EQ(pills.size(), 6u);
  EXPECT_EQ(pills[0].y, 5);
  EXPECT_EQ(pills[1].x, 290);
  EXPECT_EQ(pills[3].x, 20);
  EXPECT_EQ(pills[4].kind, 1);
  EXPECT_EQ(pills[4].x, (90 + 98) / 2.0);
  EXPECT_TRUE(app.spacing_pills(stage(ev(CE_KIND_MOVE, 0, 0, 0.4), CE_STAGE_SELECT)).empty());
  app.board.items[0].h = 30;  // under 32 view points high
  EXPECT_TRUE(app.spacing_pills(stage(ev(CE_KIND_MOVE, 0, 0), CE_STAGE_SELECT)).empty());
  app.board.items[0].h = 100;

  App wrapped = layout_app(true);
  wrapped.board.items[3].x = 40;  // third child starts a new line
  wrapped.board.items[3].y = 80;
  EXPECT_EQ(wrapped.spacing_pills(stage(ev(CE_KIND_MOVE, 0, 0), CE_STAGE_SELECT)).size(), 5u);
}

TEST(SpacingPills, DragStepsClampsAndClick) {
  App app = layout_app();
  // Left padding pill at (20, 50): dragging right grows it, in steps of 10 with Shift.
  Answer a = app.input(stage(ev(CE_KIND_DOWN, 20, 50), CE_STAGE_SPACING));
  ASSERT_EQ(a.gesture, 13) << "the pill press starts Spacing";
  a = app.input(stage(ev(CE_KIND_DRAG, 33, 50), CE_STAGE_SPACING, CE_MOD_SHIFT));
  EXPECT_EQ(a.action.name, "spacing");
  EXPECT_EQ(a.action.numbers[4], 50) << "40 + 13 rounded to tens";
  a = app.input(stage(ev(CE_KIND_DRAG, -100, 50), CE_STAGE_SPACING));
  EXPECT_EQ(a.action.numbers[4], 0) << "padding never goes below 0";
  a = app.input(stage(ev(CE_KIND_UP, -100, 50), CE_STAGE_SPACING));
  EXPECT_EQ(a.action.name, "spacingEnd");
  EXPECT_EQ(a.action.numbers, (std::vector<double>{0}));

  // A gap pill clicked without moving asks to type the value.
  app.input(stage(ev(CE_KIND_DOWN, 94, 40), CE_STAGE_SPACING));
  a = app.input(stage(ev(CE_KIND_UP, 94, 40), CE_STAGE_SPACING));
  EXPECT_EQ(a.action.name, "typeSpacing");
  EXPECT_EQ(a.action.numbers, (std::vector<double>{1, 0, 8}));

  auto v = app.spacing_values(stage(ev(CE_KIND_MOVE, 0, 0), 0), true, 0, 5000);
  EXPECT_EQ((*v)[5], 2000);
  v = app.spacing_values(stage(ev(CE_KIND_MOVE, 0, 0), 0, CE_MOD_OPTION), false, 1, 7);
  EXPECT_EQ(std::vector<double>(v->begin(), v->end()), (std::vector<double>{0, 10, 7, 30, 7, 7, 20}));
}

TEST(CornerDots, InsetLimitsAndDrag) {
  App app;
  board::Item r = row("r", 0, 0, 200, 100);
  r.radii[0] = 0, r.radii[1] = 20, r.radii[2] = 100, r.radii[3] = 5;
  app.board.set({r, row("small", 500, 500, 40, 40)});
  app.board.select({0}, 1);
  auto dots = app.corner_dots(stage(ev(CE_KIND_MOVE, 0, 0), 0));
  ASSERT_TRUE(dots);
  EXPECT_EQ((*dots)[0], (Point{10, 10})) << "at least 10 from its corner";
  EXPECT_EQ((*dots)[1], (Point{180, 20}));
  EXPECT_EQ((*dots)[2], (Point{172, 72})) << "at most 28";
  EXPECT_FALSE(app.corner_dots(stage(ev(CE_KIND_MOVE, 0, 0), 0, 0, 2)));
  InputEvent blocked = stage(ev(CE_KIND_MOVE, 0, 0), 0);
  blocked.context = CE_CTX_SHELL_MOVE;
  EXPECT_FALSE(app.corner_dots(blocked));
  app.board.select({1}, 2);
  EXPECT_FALSE(app.corner_dots(stage(ev(CE_KIND_MOVE, 0, 0), 0))) << "under 48 view points";

  app.board.select({0}, 3);
  app.input(stage(ev(CE_KIND_DOWN, 11, 11), CE_STAGE_CORNER));
  Answer a = app.input(stage(ev(CE_KIND_DRAG, 30.4, 45), CE_STAGE_CORNER, CE_MOD_OPTION));
  EXPECT_EQ(a.action.name, "cornerRadius");
  EXPECT_EQ(a.action.numbers, (std::vector<double>{30, 0, 1}));
  a = app.input(stage(ev(CE_KIND_DRAG, 150, 150), CE_STAGE_CORNER));
  EXPECT_EQ(a.action.numbers[0], 50) << "at most half the shorter side";
  EXPECT_EQ(app.input(stage(ev(CE_KIND_UP, 0, 0), CE_STAGE_CORNER)).action.name, "cornerRadiusEnd");
}

TEST(SmartHandles, RingsTidyAndGap) {
  App app;
  app.board.set({row("a", 0, 0, 100, 100), row("b", 300, 0, 100, 100)});
  app.board.select({0, 1}, 1);
  app.set_smart(true, true, {50, 150, 0, 350, 150, 1, 200, 150, 0}, {0, 200, 50}, 200, NAN);
  ASSERT_TRUE(app.smart);
  EXPECT_FALSE(app.smart->v_spacing);
  // Plain click on an unmarked ring marks it alone; Shift toggles; a double click marks all.
  Answer a = app.input(stage(ev(CE_KIND_DOWN, 50, 150), CE_STAGE_SPACING, 0, 2));
  EXPECT_EQ(a.ring_marks, (std::vector<uint32_t>{0}));
  EXPECT_EQ(a.action.name, "smartMarked");
  a = app.input(stage(ev(CE_KIND_DRAG, 210, 150), CE_STAGE_SPACING, 0, 2));
  EXPECT_EQ(a.action.numbers, (std::vector<double>{2}));
  a = app.input(stage(ev(CE_KIND_UP, 210, 150), CE_STAGE_SPACING, CE_MOD_COMMAND, 2));
  EXPECT_EQ(a.action.numbers, (std::vector<double>{0, 2, 1}));
  a = app.input(stage(ev(CE_KIND_DOWN, 350, 150), CE_STAGE_SPACING, CE_MOD_SHIFT, 2));
  EXPECT_EQ(a.ring_marks, (std::vector<uint32_t>{0, 1}));
  app.input(stage(ev(CE_KIND_UP, 0, 0), CE_STAGE_SPACING, 0, 2));
  InputEvent dbl = stage(ev(CE_KIND_DOWN, 200, 150), CE_STAGE_SPACING, 0, 2);
  dbl.clicks = 2;
  EXPECT_EQ(app.input(dbl).ring_marks, (std::vector<uint32_t>{0, 1, 2}));
  app.input(stage(ev(CE_KIND_UP, 0, 0), CE_STAGE_SPACING, 0, 2));

  // The gap handle drags the horizontal spacing.
  app.input(stage(ev(CE_KIND_DOWN, 200, 50), CE_STAGE_SPACING, 0, 2));
  a = app.input(stage(ev(CE_KIND_DRAG, 180, 50), CE_STAGE_SPACING, 0, 2));
  EXPECT_EQ(a.action.numbers, (std::vector<double>{0, 180, 180, 50}));
  EXPECT_EQ(app.input(stage(ev(CE_KIND_UP, 0, 0), CE_STAGE_SPACING, 0, 2)).action.name, "smartGapEnd");

  // Selection 400 wide: the tidy-up button is right-aligned 8 points below; 219 wide: centred.
  auto t = app.tidy_rect(stage(ev(CE_KIND_MOVE, 0, 0), 0, 0, 2));
  EXPECT_EQ(*t, (board::Rect{338, 108, 62, 18}));
  auto narrow = app.tidy_rect(stage(ev(CE_KIND_MOVE, 0, 0, 219.0 / 400), 0, 0, 2));
  EXPECT_NEAR(narrow->y, 100 * 219.0 / 400 + 32, 1e-9);
  EXPECT_EQ(app.input(stage(ev(CE_KIND_DOWN, 340, 110), CE_STAGE_SPACING, 0, 2)).action.name, "tidyUp");
}

}  // namespace
}  // namespace zefra_app::input
