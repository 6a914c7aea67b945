// ce_input's hand-over to the renderer and the bound pixel session, and the board index's items,
// on a headless engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app_ffi/app_side.hpp"
#include "render/engine.hpp"
#include "zefra_engine/ce_app.h"
#include "tests/board_rows.hpp"

namespace zefra_engine {
namespace app_input_test {
namespace {

struct Board {
  CeEngine* engine = create_headless(256, 256, 1);
  ~Board() { ce_destroy(engine); }

  // Rows 0 and 1: 100 x 100 boxes at x 0 and x 300.
  void two_boxes() { test_rows::put(engine, {3, 3}, "A\nB"); }
  CeAnswer send(int32_t kind, double x, double y, uint64_t selected = 0, int32_t tool = 0,
                const char* chars = nullptr, int32_t stage = CE_STAGE_SELECT) {
    CeEvent ev{};
    ev.kind = kind;
    ev.stage = stage;
    ev.clicks = 1;
    ev.tool = tool;
    ev.view[0] = x, ev.view[1] = y;
    ev.zoom = 1;
    ev.size[0] = 800, ev.size[1] = 600;
    ev.label = -1;
    ev.selected = selected;
    CeAnswer a;
    ce_input(engine, &ev, chars, &a);
    return a;
  }
  Input input() {
    std::lock_guard lock(engine->shared->input_lock);
    return engine->shared->input;
  }
  std::vector<double> list(uint32_t which) {
    std::vector<double> out(ce_app_answer_list(engine, which, nullptr, 0));
    ce_app_answer_list(engine, which, out.data(), out.size());
    return out;
  }
};

TEST(AppInput, MarqueeShowsItsBoxAndSelectsWhatTheRendererFound) {
  Board b;
  b.two_boxes();
  CeAnswer a = b.send(CE_KIND_DOWN, 200, 300);
  EXPECT_EQ(a.gesture, 2u);
  a = b.send(CE_KIND_DRAG, -50, -50);
  // The box in view points reaches the renderer, and the renderer's selection follows it.
  Input in = b.input();
  EXPECT_EQ(in.marquee, (MarqueeBox{1, -50, -50, 200, 300}));
  uint32_t sel[4];
  ASSERT_EQ(ce_selection(b.engine, sel, 4), 1u);
  EXPECT_EQ(sel[0], 0u);
  // The release hands those rows to the state machine: the selection becomes row 0, and the box
  // goes away.
  a = b.send(CE_KIND_UP, -50, -50);
  EXPECT_TRUE(a.flags & CE_FLAG_SELECTION);
  EXPECT_EQ(b.list(CE_LIST_SELECTION), (std::vector<double>{0}));
  EXPECT_EQ(b.input().marquee.kind, 0u);
}

TEST(AppInput, MoveDragOffsetReachesTheRendererAndEnds) {
  Board b;
  b.two_boxes();
  b.send(CE_KIND_DOWN, 350, 50);
  const uint64_t before = b.input().changes;
  b.send(CE_KIND_DRAG, 370, 60, 1);
  Input in = b.input();
  EXPECT_EQ(in.drag_dx, 20);
  EXPECT_EQ(in.drag_dy, 10);
  EXPECT_GT(in.changes, before);
  b.send(CE_KIND_DRAG, 370, 60, 1);
  EXPECT_EQ(b.input().drag_dx, 20);
}

TEST(AppInput, ResizeSetsTheTransformBoxAndClearsItAtTheEnd) {
  Board b;
  b.two_boxes();
  uint32_t row = 0;
  ce_app_select(b.engine, &row, 1);
  CeAnswer a = b.send(CE_KIND_DOWN, 100, 100, 1);
  ASSERT_EQ(a.gesture, 11u);
  EXPECT_EQ(a.xform_state, CE_XFORM_LEAVE);
  a = b.send(CE_KIND_DRAG, 150, 150, 1);
  EXPECT_EQ(a.xform_state, CE_XFORM_SET);
  EXPECT_EQ(a.xform[3], 1.5);
  EXPECT_TRUE(b.input().xf.has_value());
  a = b.send(CE_KIND_DRAG, 160, 160, 1);
  EXPECT_EQ(a.xform_state, CE_XFORM_SET);
  a = b.send(CE_KIND_UP, 160, 160, 1);
  EXPECT_EQ(a.xform_state, CE_XFORM_CLEAR);
  EXPECT_EQ(a.action, uint32_t(CE_ACTION_OPERATION));
  EXPECT_STREQ(a.name, "transformEnd");
  // The renderer keeps showing it until the shell commits the drag.
  EXPECT_TRUE(b.input().xf.has_value());
  a = b.send(CE_KIND_MOVE, 500, 500, 1);
  EXPECT_EQ(a.xform_state, CE_XFORM_LEAVE);
}

// A pixel session that answers keys with a set text and counts pointer steps.
class FakeSession : public PixelSession {
 public:
  std::string key_answer;
  int pointers = 0;
  bool stroke_active() const override { return false; }
  char* pointer(int, uint32_t, int, double, double) override {
    ++pointers;
    return strdup("{\"mask\":1}");
  }
  char* key(const char*, uint32_t, bool, uint16_t) override {
    return key_answer.empty() ? nullptr : strdup(key_answer.c_str());
  }
};

TEST(AppInput, KeysRoutedToThePixelSessionTakeItsVerdict) {
  Board b;
  b.two_boxes();
  FakeSession session;
  {
    std::lock_guard lock(b.engine->app->lock);
    b.engine->app->brush = BrushBinding{"mask", &session, 1};
    b.engine->app->app.pixel_open = true;
  }
  struct Case {
    const char* answer;
    uint32_t handled, action, code, fx;
  };
  const Case cases[] = {
      {"{\"handled\":false}", 0, CE_ACTION_NONE, ~0u, 0},
      {"", 0, CE_ACTION_NONE, ~0u, 0},
      {"not json \xff", 0, CE_ACTION_NONE, ~0u, 0},
      {"{\"handled\":true,\"undo\":1}", 1, CE_ACTION_PIXEL, 4, CE_FLAG_BRUSH_FX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    session.key_answer = c.answer;
    CeAnswer a = b.send(CE_KIND_KEY, 0, 0, 0, 18, "x", CE_STAGE_PIXEL);
    EXPECT_EQ(a.handled, c.handled);
    EXPECT_EQ(a.action, c.action);
    EXPECT_EQ(a.action_code, c.code);
    EXPECT_EQ(a.flags & CE_FLAG_BRUSH_FX, c.fx);
  }
  std::lock_guard lock(b.engine->app->lock);
  EXPECT_EQ(b.engine->app->brush_fx, "{\"handled\":true,\"undo\":1}");
}

TEST(AppInput, LaserStepsCarryTheLaserClock) {
  Board b;
  {
    std::lock_guard lock(b.engine->app->lock);
    b.engine->app->laser_clock = 5;
  }
  b.send(CE_KIND_DOWN, 10, 20, 0, 4, nullptr, CE_STAGE_DRAW);
  Input in = b.input();
  ASSERT_EQ(in.laser.size(), 1u);
  EXPECT_EQ(in.laser[0].time, 5);
  EXPECT_EQ(in.laser[0].x, 10);
  EXPECT_TRUE(in.stroke_pressed && in.laser_active);
  b.send(CE_KIND_DRAG, 15, 20, 0, 4);
  b.send(CE_KIND_UP, 15, 20, 0, 4);
  in = b.input();
  EXPECT_EQ(in.laser.size(), 2u);
  EXPECT_FALSE(in.stroke_pressed);
  EXPECT_TRUE(in.laser_active);
}

TEST(AppInput, ItemsReadIdsGroupsPointsAndGuides) {
  Board b;
  CeElement rows[3]{};
  ce_set_elements(b.engine, rows, 3);
  CeAppItem items[2]{};
  items[0].kind = 0x10B;  // kept in 8 bits: frame
  items[0].al_dir = 2;
  items[0].al_wrap = 1;
  items[0].al_gap = 8;
  items[0].nguides = 1;
  items[1].kind = 7;
  items[1].npoints = 2;
  const double guides[11] = {300, 2.7, 10, 4, 1, 900, 1, 0, 0, 1, 1};
  const double points[4] = {1, 2, 3, 4};
  uint32_t at[2] = {2, 0};
  ce_app_items(b.engine, 0, at, 2, items, "F\n\xffL\t\tF\t\tg1\t\tg2", points, guides);
  std::lock_guard lock(b.engine->app->lock);
  const auto& board = b.engine->app->app.board;
  const auto& f = board.items[2];
  EXPECT_EQ(f.id, "F");
  EXPECT_EQ(f.kind, 11);
  ASSERT_TRUE(f.auto_layout);
  EXPECT_EQ(f.auto_layout->dir, 1);
  EXPECT_TRUE(f.auto_layout->wrap);
  EXPECT_EQ(f.auto_layout->gap, 8);
  ASSERT_EQ(f.guides.size(), 1u);
  EXPECT_EQ(f.guides[0].kind, 255);
  EXPECT_EQ(f.guides[0].count, 2);
  EXPECT_EQ(f.guides[0].align, 255);
  const auto& l = board.items[0];
  EXPECT_EQ(l.id, "\xEF\xBF\xBDL");
  EXPECT_FALSE(l.frame);
  EXPECT_EQ(l.start, "F");
  EXPECT_FALSE(l.end);
  EXPECT_EQ(l.groups.size(), 2u);
  ASSERT_EQ(l.points.size(), 2u);
  EXPECT_EQ(l.points[1].y, 4);
}

}  // namespace
}  // namespace app_input_test
}  // namespace zefra_engine
