// Camera glides, the live drag and its commit, element animations, and the paint, mask and blur
// side tables as their exports store them.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "fixtures.hpp"

namespace zefra_engine {
namespace motion_test {
namespace {

using namespace std::chrono_literals;

TEST(CameraGlide, ZoomMovesEvenlyInItsLogarithmAndTheCentreOnALine) {
  Input in;
  in.glide_from = {0, 0, 1};
  in.glide_to = {100, 50, 4};
  in.glide_secs = 0.4;
  in.glide_view = {800, 600};
  Clock::time_point start = Clock::now();
  in.glide_start = start;
  // e = 0.5 where 1 - (1 - t)^3 = 0.5.
  double t = 1 - std::cbrt(0.5);
  step_glide(in, start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(t * 0.4)));
  EXPECT_NEAR(in.zoom, 2, 1e-6);
  double cx = in.cam_x + 400 / in.zoom, c0 = 400, c1 = 100 + 400 / 4.0;
  EXPECT_NEAR(cx, c0 + (c1 - c0) * 0.5, 1e-6);
  EXPECT_TRUE(in.glide_start);
  step_glide(in, start + 1s);
  EXPECT_FALSE(in.glide_start);
  EXPECT_EQ(in.zoom, 4);
}

TEST(CameraGlide, ExportsJumpStopAndKeepARunningGlideToItsOwnTarget) {
  test::Headless h;
  CeEngine* e = h.engine;
  double target[3] = {10, 20, 2}, now[3];
  ce_camera_glide(e, target, 1, 0, 600);  // no view width: a jump
  EXPECT_FALSE(ce_camera_now(e, now));
  EXPECT_EQ(now[2], 2);
  double far[3] = {500, 500, 1};
  ce_camera_glide(e, far, 30, 800, 600);
  EXPECT_TRUE(ce_camera_now(e, now));
  ce_set_camera(e, 500, 500, 1);  // the glide's own target: it goes on
  EXPECT_TRUE(ce_camera_now(e, nullptr));
  EXPECT_TRUE(ce_camera_stop(e, now));
  EXPECT_FALSE(ce_camera_stop(e, now));
  EXPECT_LT(now[0], 500);  // stopped part-way
  ce_camera_glide(e, far, 30, 800, 600);
  ce_set_camera(e, 1, 2, 3);  // another point ends it
  EXPECT_FALSE(ce_camera_now(e, now));
  EXPECT_EQ(now[0], 1);
}

TEST(Drag, OffsetCountsChangesOnlyWhenItMovesAndCommitEndsTheDrag) {
  test::Headless h;
  CeEngine* e = h.engine;
  std::vector<CeElement> rows{test::row_at(0, 0, 10, 10)};
  ce_set_elements(e, rows.data(), 1);
  Shared& sh = *e->shared;
  uint64_t before = sh.input.changes;
  ce_set_drag(e, 0, 0);
  EXPECT_EQ(sh.input.changes, before);
  ce_set_drag(e, 5, 6);
  ce_set_xf(e, 1, 0, 0, 0, 2, 2, 0, 0, 0);
  EXPECT_EQ(sh.input.changes, before + 2);
  CeElement moved = test::row_at(5, 6, 20, 20);
  uint32_t row = 0;
  ce_commit_drag(e, &row, &moved, 1);
  EXPECT_FALSE(sh.input.xf);
  EXPECT_EQ(sh.input.drag_dx, 0);
  EXPECT_EQ(sh.state.rows[0].w, 20);
  ce_set_drag(e, 1, 1);
  ce_commit_drag(e, nullptr, nullptr, 0);  // count 0 still ends the drag
  EXPECT_EQ(sh.input.drag_dx, 0);
}

TEST(Animations, ExportsMakeHeldDelayedAndFadingAnimationsOfExistingRows) {
  test::Headless h;
  CeEngine* e = h.engine;
  std::vector<CeElement> rows{test::row_at(0, 0, 10, 10), test::row_at(20, 0, 10, 10)};
  ce_set_elements(e, rows.data(), 2);
  State& s = h.state();
  std::vector<uint32_t> which{0, 1, 7};
  std::vector<double> boxes(12, 1.0), delays{-1, 0.5, 0};
  ce_animate(e, which.data(), boxes.data(), 3, 1, 0.3);
  ASSERT_EQ(s.anims.size(), 2u);  // row 7 does not exist
  EXPECT_FALSE(s.anims[0].start);
  ce_animate_go(e);
  EXPECT_TRUE(s.anims[0].start);
  ce_animate_fade(e, which.data(), delays.data(), 2, 1);
  EXPECT_TRUE(s.anims[1].fade);
  EXPECT_GT(*s.anims[1].start, *s.anims[0].start);  // the delay
  EXPECT_EQ(s.anims[0].from[0], 0);  // the row's own box
  ce_animate_to_staggered(e, which.data(), boxes.data(), boxes.data(), delays.data(), 2, 1);
  EXPECT_TRUE(s.anims[0].quintic);
  ce_animate_cancel(e);
  EXPECT_TRUE(s.anims.empty());
}

TEST(SideTables, PaintMaskAndBlurExportsStoreWhatTheyAreGiven) {
  test::Headless h;
  CeEngine* e = h.engine;
  std::vector<CeElement> rows{test::row_at(0, 0, 10, 10)};
  ce_set_elements(e, rows.data(), 1);
  State& s = h.state();
  std::vector<float> floats(15, 1);
  for (size_t n : {size_t(11), size_t(12), size_t(15)}) {
    SCOPED_TRACE(n);
    ce_set_paint(e, 0, floats.data(), n);
    size_t want = n < 12 ? 0 : 3;
    EXPECT_EQ(s.paints[0] ? s.paints[0]->size() : 0, want);
  }
  ce_set_paint(e, 5, floats.data(), 12);  // beyond the table: ignored
  EXPECT_EQ(s.paints.size(), 1u);
  int32_t mask = 0;
  ce_set_masks(e, &mask, nullptr, 1);
  EXPECT_TRUE(s.mask_of.empty());
  std::vector<uint32_t> ids{7, 7};
  std::vector<float> radii{2, 5};
  int32_t group = 7;
  ce_set_blur_groups(e, &group, 1, ids.data(), radii.data(), 2);
  EXPECT_EQ(s.blur_radius.at(7), 5);
  std::vector<uint32_t> flagged{3, 12};
  ce_set_dim(e, 10, 1, flagged.data(), 2, 0.2f, 0.5f);
  ASSERT_TRUE(s.dim);
  EXPECT_EQ(s.dim->flags[3], 1);
  EXPECT_EQ(s.dim->flags.size(), 10u);
  ce_set_dim(e, 0, 0, nullptr, 0, 0, 0);
  EXPECT_FALSE(s.dim);
  EXPECT_TRUE(s.replan_videos);
}

}  // namespace
}  // namespace motion_test
}  // namespace zefra_engine
