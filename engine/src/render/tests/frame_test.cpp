// The frame build and texture streaming on the CPU side: visible rows, size tiers and the pool
// budget, motion and animations, masks and layers in the instance list, texture requests, and
// the demand, upload, failure and eviction rules of the pools.
#include <gtest/gtest.h>

#include <thread>

#include "fixtures.hpp"
#include "frame.hpp"

namespace zefra_engine {
namespace frame_test {
namespace {

using namespace std::chrono_literals;

struct Board : test::Headless {
  FrameLists lists;
  FrameLists& build(Clock::time_point now = Clock::now()) {
    std::lock_guard lock(engine->shared->state_lock);
    State& s = state();
    ++s.frame_no;
    build_frame(s, lists, now);
    return lists;
  }
  void set(const std::vector<CeElement>& rows) { ce_set_elements(engine, rows.data(), rows.size()); }
  std::vector<uint8_t> tiers() {
    std::vector<uint8_t> out;
    for (const Vis& v : state().vis) out.push_back(v.tier);
    return out;
  }
  std::vector<std::pair<uint32_t, uint8_t>> requests() {
    std::vector<std::pair<uint32_t, uint8_t>> out;
    for (const Request& q : state().demand) out.push_back({q.row, q.tier});
    return out;
  }
};

CeElement shape_at(double x, double y, double w, double h) {
  CeElement e = test::row_at(x, y, w, h);
  e.shape = 1;
  e.fill = 0xFF0000FFu;
  return e;
}

TEST(FrameBuild, WholeBoardInViewListsEveryRowInOrderWithItsSizeTier) {
  Board b;  // 256 x 256 device pixels at scale 2: 128 board points
  std::vector<CeElement> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back(test::row_at(i % 100, i / 100, 1, 1));
  // Device sizes 32, 33, 64, 256 and 257: tiers 0, 1, 1, 2 and 3.
  for (double side : {16.0, 16.5, 32.0, 128.0, 128.5}) rows.push_back(test::row_at(0, 0, side, 1));
  b.set(rows);
  b.build();
  ASSERT_EQ(b.state().visible.size(), rows.size());
  for (uint32_t r = 0; r < rows.size(); ++r) ASSERT_EQ(b.state().visible[r], r);
  auto t = b.tiers();
  EXPECT_EQ(std::vector<uint8_t>(t.end() - 5, t.end()), (std::vector<uint8_t>{0, 1, 1, 2, 3}));
}

TEST(FrameBuild, RowsBeyondTheLargePoolBudgetStepDownByDistanceAndAskThePoolToGrow) {
  Board b;
  std::vector<CeElement> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(test::row_at(i * 10, 0, 200, 200));  // 400 px
  b.set(rows);
  State& s = b.state();
  s.pool_max[3] = 8;
  const PoolMeta& pool = s.pools[3];
  size_t budget = pool.per_layer * pool.layers * 7 / 8;
  ASSERT_LT(budget, rows.size());
  b.build();
  std::vector<std::pair<float, uint8_t>> by_distance;
  for (const Vis& v : s.vis) by_distance.push_back({v.dist, v.tier});
  std::sort(by_distance.begin(), by_distance.end());
  ASSERT_EQ(by_distance.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(by_distance[i].second, i < budget ? 3 : 2) << i;
  EXPECT_GT(s.pool_grow[3], pool.layers);
}

TEST(FrameBuild, AnimationsShowTheirEasedBoxesAndFinishedOnesAreDropped) {
  Board b;
  b.set({shape_at(10, 10, 20, 20), shape_at(40, 10, 20, 20), shape_at(70, 10, 20, 20)});
  State& s = b.state();
  Clock::time_point now = Clock::now();
  Anim done;  // a started animation of duration 0 never draws
  done.from = {0, 0, 5, 5};
  done.start = now;
  Anim held;  // not started: its start box
  held.from = {40, 50, 10, 10};
  Anim half;
  half.from = {70, 50, 20, 20};
  half.to = std::array<double, 4>{70, 10, 20, 20};
  half.start = now - 500ms;
  half.secs = 1;
  half.fade = true;
  s.anims = {{0, done}, {1, held}, {2, half}};
  auto& lists = b.build(now);
  ASSERT_EQ(lists.instances.size(), 3u);
  EXPECT_FLOAT_EQ(lists.instances[0].center[1], 40);  // row 0 at its own box: (10 + 10) x 2
  EXPECT_FLOAT_EQ(lists.instances[1].center[1], 110);  // (50 + 5) x 2
  double e = 1 - std::pow(0.5, 3);
  EXPECT_NEAR(lists.instances[2].center[1], (50 + (10 - 50) * e + 10) * 2, 1e-3);
  EXPECT_NEAR(lists.instances[2].opacity, e, 1e-6);
  EXPECT_EQ(s.anims.count(0), 0u);
}

TEST(FrameBuild, DraggedRowIsDrawnWhereItsLiveBoxIsAndUnclipped) {
  Board b;
  CeElement far = shape_at(5000, 5000, 10, 10);
  far.clip_x0 = 4990, far.clip_y0 = 4990, far.clip_x1 = 5005, far.clip_y1 = 5005;
  b.set({shape_at(0, 0, 10, 10), far});
  uint32_t row = 1;
  ce_set_selection(b.engine, &row, 1);
  State& s = b.state();
  s.drag_dx = -4990;
  s.drag_dy = -4990;
  auto& lists = b.build();
  ASSERT_EQ(s.visible, (std::vector<uint32_t>{0, 1}));
  EXPECT_FLOAT_EQ(lists.instances[1].center[0], 30);  // (10 + 5) x 2
  EXPECT_LE(lists.instances[1].clip[2], lists.instances[1].clip[0]);
}

TEST(FrameBuild, MaskRunsJoinNeighboursAndAMaskOffScreenHidesItsRows) {
  Board b;
  // Rows: 0 mask, 1 and 2 under it, 3 a second mask, 4 under 3, 5 under a mask off screen (6).
  b.set({shape_at(0, 0, 50, 50), shape_at(0, 0, 20, 20), shape_at(20, 0, 20, 20),
         shape_at(60, 0, 40, 40), shape_at(60, 0, 20, 20), shape_at(0, 60, 20, 20),
         shape_at(9000, 9000, 5, 5)});
  std::vector<int32_t> mask_of{-1, 0, 0, -1, 3, 6, -1};
  std::vector<uint8_t> kinds{1, 0, 0, 2, 0, 0, 1};
  ce_set_masks(b.engine, mask_of.data(), kinds.data(), kinds.size());
  auto& lists = b.build();
  const auto& runs = b.state().mask_runs;
  // A mask's own run (empty masked range right after it) grows over the rows it masks.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].mask_first, 0u);
  EXPECT_EQ(runs[0].mask_end, 1u);
  EXPECT_EQ(runs[0].first, 1u);
  EXPECT_EQ(runs[0].end, 3u);
  EXPECT_EQ(runs[1].kind, 2);
  EXPECT_EQ(runs[1].mask_first, 3u);
  EXPECT_EQ(runs[1].end, 5u);
  EXPECT_EQ(lists.instances.size(), 5u);  // row 5 is cut
}

TEST(FrameBuild, RoundedPictureWithoutAClipIsClippedToItsOwnRoundedBox) {
  Board b;
  CeElement pic = test::row_at(10, 10, 40, 20);
  pic.radius = 30;
  b.set({pic});
  test::hold_slot(b.state(), 0, 2);
  auto& lists = b.build();
  const Inst& in = lists.instances.at(0);
  EXPECT_EQ(in.tier, 2u);
  EXPECT_FLOAT_EQ(in.clip[0], 20);
  EXPECT_FLOAT_EQ(in.clip[3], 60);
  EXPECT_FLOAT_EQ(in.clip_r[0], 20);  // half the smaller side
}

TEST(FrameBuild, BlurredLayerGetsOneCompositeAndNoneWhenOffScreen) {
  Board b;
  b.set({shape_at(10, 10, 10, 10), shape_at(30, 10, 10, 10), shape_at(9000, 0, 10, 10)});
  std::vector<int32_t> groups{0, 0, 2};
  std::vector<uint32_t> ids{0, 2};
  std::vector<float> radii{4, 4};
  ce_set_blur_groups(b.engine, groups.data(), 3, ids.data(), radii.data(), 2);
  auto& lists = b.build();
  ASSERT_EQ(b.state().layer_runs.size(), 1u);
  const LayerRun& l = b.state().layer_runs[0];
  EXPECT_EQ(l.first, 0u);
  EXPECT_EQ(l.end, 2u);
  EXPECT_EQ(lists.instances.at(2).tier, kTierLayer);
  EXPECT_FLOAT_EQ(l.radius, 4);  // zs 2 x 4 x 0.5
  EXPECT_FLOAT_EQ(l.x0, 20 - 1 - 13);  // quad reach 1, padding ceil(3 sigma) + 1
}

TEST(Demand, VisiblePicturesAskTheirTiersAsTheSceneAllows) {
  Board b;
  CeElement big = test::row_at(0, 0, 100, 100);  // 200 device pixels: tier 2
  CeElement failed = test::row_at(0, 0, 100, 100);
  CeElement shown_as = test::row_at(0, 0, 100, 100);
  b.set({big, failed, shown_as});
  uint32_t alias_row = 2, target = 0;
  ce_alias(b.engine, &alias_row, &target, 1);
  State& s = b.state();
  s.failed[1] = 1;
  s.last_motion = Clock::now();  // moving: only tiers 0 and 1
  b.build();
  for (auto [row, tier] : b.requests()) EXPECT_EQ(tier, 0);
  EXPECT_EQ(s.stats.blank, 2u);  // the failed row is not missing
  s.last_motion = Clock::now() - 1s;
  b.build();
  auto got = b.requests();
  EXPECT_EQ(std::count(got.begin(), got.end(), std::pair<uint32_t, uint8_t>{0, 2}), 2);
  for (auto [row, tier] : got) EXPECT_EQ(row, 0u);
}

TEST(Demand, RequestsAreCappedAtTheMostUrgentAndThumbnailsFillInTheBackground) {
  Board b;
  std::vector<CeElement> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back(test::row_at(i % 70, i / 70, 1, 1));
  for (int i = 0; i < 700; ++i) rows.push_back(test::row_at(90000 + i, 0, 1, 1));
  b.set(rows);
  State& s = b.state();
  s.thumbs_missing = 1;
  b.build();
  ASSERT_EQ(s.demand.size(), 4096u);
  for (size_t i = 1; i < s.demand.size(); ++i) ASSERT_LE(s.demand[i - 1].priority, s.demand[i].priority);
  // All thumbnails resident: nothing in the background.
  std::vector<CeElement> few{test::row_at(90000, 0, 1, 1)};
  b.set(few);
  test::hold_slot(s, 0, 0);
  b.build();
  b.build();
  EXPECT_TRUE(s.demand.empty());
}

TEST(Streaming, DemandsAreHandedOutOnceAndAnsweredOnce) {
  Board b;
  b.set({test::row_at(0, 0, 100, 100), test::row_at(0, 0, 10, 10)});
  b.build();
  CeDemand out[8];
  EXPECT_EQ(ce_poll_demand_tiers(b.engine, out, 0, 0, 4), 0u);
  size_t n = ce_poll_demand_tiers(b.engine, out, 8, 0, 0);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(ce_poll_demand_tiers(b.engine, out, 8, 0, 0), 0u);
  b.build();
  EXPECT_EQ(ce_poll_demand_tiers(b.engine, out, 8, 0, 0), 0u);  // still in flight
  State& s = b.state();
  // Too large for the tier: the row is failed.
  std::vector<uint8_t> px(33 * 33 * 4, 255);
  ce_upload(b.engine, 0, 0, 33, 33, px.data(), 33 * 4);
  EXPECT_EQ(s.failed[0], 1);
  // Dropped: a later upload is ignored and the demand comes again.
  ce_upload_dropped(b.engine, 1, 0);
  ce_upload(b.engine, 1, 0, 8, 8, px.data(), 32);
  EXPECT_TRUE(s.uploads.empty());
  // A failure for a demand no longer in flight changes nothing.
  ce_upload_failed(b.engine, 1, 0);
  EXPECT_EQ(s.failed[1], 0);
  b.build();
  ASSERT_EQ(ce_poll_demand_tiers(b.engine, out, 8, 0, 4), 1u);
  ce_upload(b.engine, 1, 0, 8, 8, px.data(), 32);
  ASSERT_EQ(s.uploads.size(), 1u);
  EXPECT_EQ(s.uploads[0].levels.size(), 6u);
  EXPECT_TRUE(ce_still_wanted(b.engine, 1, 1));
  EXPECT_FALSE(ce_still_wanted(b.engine, 1, 3));
}

TEST(Streaming, MipChainHalvesWithRoundedMeansAndPaddedRows) {
  Board b;
  b.set({test::row_at(0, 0, 100, 100)});
  State& s = b.state();
  s.demand_age[demand_key(0, 3)] = 1;
  std::vector<uint8_t> px(300 * 200 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i % 7 * 40);
  ce_upload(b.engine, 0, 3, 300, 200, px.data(), 300 * 4);
  ASSERT_EQ(s.uploads.size(), 1u);
  const auto& levels = s.uploads[0].levels;
  ASSERT_EQ(levels.size(), 11u);  // down to 1 x 1 and one more
  std::vector<std::pair<uint32_t, uint32_t>> sizes{{300, 200}, {150, 100}, {75, 50}, {38, 25}, {19, 13},
                                                   {10, 7},    {5, 4},     {3, 2},   {2, 1}};
  for (size_t k = 0; k < 9; ++k) {
    uint32_t row = (sizes[k].first * 4 + 255) / 256 * 256;
    EXPECT_EQ(levels[k].size(), size_t(row) * sizes[k].second) << k;
  }
  EXPECT_EQ(levels[0].size(), 1280u * 200);
  // Texel (0, 0) of level 1 is the rounded mean of the four texels under it.
  int sum = px[0] + px[4] + px[1200] + px[1204];
  EXPECT_EQ(levels[1][0], (sum + 2) / 4);
}

TEST(Streaming, UploadThreadLandsSlotsAndEvictsOnlyTexturesNotDrawnLately) {
  Board b;
  std::vector<CeElement> rows;
  for (int i = 0; i < 9; ++i) rows.push_back(test::row_at(0, 0, 300, 300));
  b.set(rows);
  Shared& sh = *b.engine->shared;
  ASSERT_EQ(b.state().pools[3].slots(), 8u);
  {
    std::lock_guard lock(sh.state_lock);
    sh.state.pools_replaced = false;
    sh.textures_ready = true;
    sh.state.frame_no = 10;
  }
  std::thread uploader([shared = b.engine->shared] { upload_loop(shared); });
  std::vector<uint8_t> px(16 * 16 * 4, 200);
  auto upload = [&](uint32_t row) {
    {
      std::lock_guard lock(sh.state_lock);
      sh.state.demand_age[demand_key(row, 3)] = 1;
    }
    ce_upload(b.engine, row, 3, 16, 16, px.data(), 64);
  };
  auto settle = [&] {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard lock(sh.state_lock);
        if (sh.state.uploads.empty() && sh.state.demand_age.empty()) return;
      }
      std::this_thread::sleep_for(1ms);
    }
  };
  for (uint32_t r = 0; r < 8; ++r) upload(r);
  settle();
  {
    std::lock_guard lock(sh.state_lock);
    State& s = sh.state;
    for (uint32_t r = 0; r < 8; ++r) EXPECT_GE(s.slots[r][3], 0) << r;
    EXPECT_EQ(s.pools[3].used, 8u);
    // Every slot drawn in this frame: nothing may be evicted, so the fifth is dropped.
    std::fill(s.pools[3].last_used.begin(), s.pools[3].last_used.end(), 10);
  }
  upload(8);
  settle();
  {
    std::lock_guard lock(sh.state_lock);
    State& s = sh.state;
    EXPECT_EQ(s.slots[8][3], -1);
    s.pools[3].last_used[size_t(s.slots[2][3])] = 3;  // row 2's texture is the oldest
  }
  upload(8);
  settle();
  {
    std::lock_guard lock(sh.state_lock);
    State& s = sh.state;
    EXPECT_GE(s.slots[8][3], 0);
    EXPECT_EQ(s.slots[2][3], -1);
    s.quit = true;
  }
  sh.upload_cv.notify_all();
  uploader.join();
  EXPECT_EQ(sh.pending_writes.size(), 9u);
}

}  // namespace
}  // namespace frame_test
}  // namespace zefra_engine
