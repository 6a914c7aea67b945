// The chrome query, add-frame target and small-tool exports over a headless engine's board index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/engine.hpp"
#include "zefra_engine/ce_app.h"
#include "tests/board_rows.hpp"

namespace zefra_engine {
namespace app_queries_test {
namespace {

struct Index {
  CeEngine* engine = create_headless(256, 256, 1);
  ~Index() { ce_destroy(engine); }

  // Row 0 a 100 x 100 frame at the origin, row 1 a rectangle at x 300.
  void frameAndBox() { test_rows::put(engine, {11, 3}, "F\nB"); }
  CeEvent event() const {
    CeEvent e{};
    e.kind = CE_KIND_CURSOR;
    e.stage = CE_STAGE_SELECT;
    e.clicks = 1;
    e.zoom = 1;
    e.size[0] = 800, e.size[1] = 600;
    e.label = -1;
    return e;
  }
};

TEST(AppQueries, ChromeQueriesCountTheirNumbersAndCopyAtMostTheCapacity) {
  Index b;
  b.frameAndBox();
  const CeEvent e = b.event();
  double out[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ce_app_query(b.engine, 2, nullptr, out, 4), 0);  // no event
  EXPECT_EQ(ce_app_query(b.engine, 2, &e, out, 4), 0);       // no tidy-up handle
  EXPECT_EQ(ce_app_query(b.engine, 0, &e, out, 4), 0);       // nothing selected: no dots
  // Any other type answers whether layout guides follow the zoom: one number.
  EXPECT_EQ(ce_app_query(b.engine, 7, &e, out, 4), 1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(ce_app_query(b.engine, 7, &e, nullptr, 0), 1);
  EXPECT_EQ(ce_app_query(nullptr, 7, &e, out, 4), 0);
}

TEST(AppQueries, AddFrameTargetIsTheOneSelectedFrame) {
  Index b;
  b.frameAndBox();
  EXPECT_EQ(ce_app_plus_frame(b.engine, 0), -1);
  const uint32_t frame = 0, box = 1, both[2] = {0, 1};
  ce_app_select(b.engine, &frame, 1);
  EXPECT_EQ(ce_app_plus_frame(b.engine, 1), 0);
  ce_app_select(b.engine, &box, 1);
  EXPECT_EQ(ce_app_plus_frame(b.engine, 1), -1);
  ce_app_select(b.engine, both, 2);
  EXPECT_EQ(ce_app_plus_frame(b.engine, 2), -1);
  EXPECT_EQ(ce_app_plus_frame(nullptr, 1), -1);
}

TEST(AppQueries, SmallStepsAnswerTheirCodeNumbersAndText) {
  Index b;
  b.frameAndBox();
  double out[4] = {0, 0, 0, 0};
  char text[8] = "xxxxxxx";
  EXPECT_EQ(ce_app_small(b.engine, nullptr, nullptr, 0, nullptr, nullptr, 0, out, 4, text, 8), -2);
  EXPECT_EQ(ce_app_small(b.engine, "noSuchStep", nullptr, 0, nullptr, nullptr, 0, out, 4, text, 8),
            -2);
  EXPECT_STREQ(text, "");  // the step's empty text is still written
  // The context menu's pick on the box at (350, 50): it is picked and becomes the selection.
  const double menu[7] = {350, 50, 1, 0, 0, 0, 0};
  const int64_t n = ce_app_small(b.engine, "menu", menu, 7, "", nullptr, 0, out, 4, text, 8);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(out[1], 1);
  // Over empty board a selection is cleared (no rows); without one there is no row list.
  const double cleared[7] = {200, 50, 1, 0, 1, 0, 0};
  EXPECT_EQ(ce_app_small(b.engine, "menu", cleared, 7, "", nullptr, 0, out, 4, nullptr, 0), 0);
  EXPECT_EQ(out[0], -1);
  const double none[7] = {200, 50, 1, 0, 0, 0, 0};
  EXPECT_EQ(ce_app_small(b.engine, "menu", none, 7, "", nullptr, 0, out, 4, nullptr, 0), -1);
}

}  // namespace
}  // namespace app_queries_test
}  // namespace zefra_engine
