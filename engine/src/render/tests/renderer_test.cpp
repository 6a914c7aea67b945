// Named scenes on a real GPU context: Mesa's llvmpipe on a surfaceless EGL display, no window.
#include <dirent.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>

#include "fixtures.hpp"

namespace zefra_engine {
namespace {

using namespace std::chrono_literals;

// Whether this machine offers a surfaceless EGL display at all.
bool egl_available() {
  if (!Gpu::egl_present()) return false;
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return false;
  EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major, minor;
  return d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor);
}

size_t thread_count() {
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) n += e->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

class Renderer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!egl_available()) GTEST_SKIP() << "no surfaceless EGL display on this machine: GPU scenes not run";
    engine = ce_create(nullptr, 64, 48, 2, 60);
    ASSERT_NE(engine, nullptr) << "EGL is there but the renderer could not be created";
  }
  void TearDown() override { ce_destroy(engine); }

  std::vector<uint8_t> snapshot(uint32_t& w, uint32_t& h) {
    std::vector<uint8_t> px(64 * 48 * 4);
    EXPECT_TRUE(ce_snapshot(engine, px.data(), px.size(), &w, &h));
    px.resize(size_t(w) * h * 4);
    return px;
  }

  // A guard against a hung loop, not a timing: a loaded machine with sanitizers can take
  // seconds to reach a turn.
  static constexpr std::chrono::milliseconds kTurnBound{60000};

  // Waits, at most `bound`, for a turn of the render loop that `done` accepts, with the
  // state lock held.
  template <class F>
  bool wait_turn(std::chrono::milliseconds bound, F done) {
    Shared& sh = *engine->shared;
    auto deadline = Clock::now() + bound;
    std::unique_lock lock(sh.turn_lock);
    uint64_t seen = sh.turns;
    for (;;) {
      if (!sh.turn_cv.wait_until(lock, deadline, [&] { return sh.turns != seen; })) return false;
      seen = sh.turns;
      if (done(sh)) return true;
    }
  }

  CeEngine* engine = nullptr;
};

TEST_F(Renderer, FirstFrameShowsTheBackgroundColour) {
  uint32_t w = 0, h = 0;
  auto px = snapshot(w, h);
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 48u);
  // 0xFFF6F7F7 in BGRA order.
  for (size_t i = 0; i < px.size(); i += 4)
    ASSERT_EQ((std::array<uint8_t, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]}),
              (std::array<uint8_t, 4>{0xF6, 0xF7, 0xF7, 0xFF}));
  ce_set_background(engine, 0x80FF2010u);  // alpha is shown opaque
  px = snapshot(w, h);
  EXPECT_EQ(px[0], 0xFF);
  EXPECT_EQ(px[1], 0x20);
  EXPECT_EQ(px[2], 0x10);
  EXPECT_EQ(px[3], 0xFF);
  CeStats s{};
  ce_stats(engine, &s);
  EXPECT_GE(s.frames, 1u);  // the second frame is counted after its read-back has landed
}

TEST_F(Renderer, SnapshotRefusesAShortBufferAndTheNextOneWorks) {
  std::vector<uint8_t> px(64 * 48 * 4 - 1);
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(ce_snapshot(engine, px.data(), px.size(), &w, &h));
  px.resize(px.size() + 1);
  EXPECT_TRUE(ce_snapshot(engine, px.data(), px.size(), &w, &h));
}

TEST_F(Renderer, ResizeToNothingDrawsOnePixel) {
  ce_resize(engine, 0, 0, 1);
  uint32_t w = 0, h = 0;
  snapshot(w, h);
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(h, 1u);
}

TEST_F(Renderer, IdleCanvasWakesEveryHalfSecondWithoutDrawing) {
  // Right after creation the loop counts as busy (recent input); then it settles to idle waits.
  bool idle = wait_turn(kTurnBound, [](Shared& sh) { return !sh.last_drew && sh.last_wait_ms >= 450; });
  EXPECT_TRUE(idle) << "no idle turn of about 500 ms within the bound";
}

TEST_F(Renderer, RestLevelsEmptyTheLargerPoolsAndHoldSoftFramesOnWaking) {
  State& st = engine->shared->state;
  std::vector<CeElement> rows(3, test::row_at(0, 0, 10, 10));
  ce_set_elements(engine, rows.data(), 3);
  uint32_t w, h;
  snapshot(w, h);  // the pool textures exist after a drawn frame
  {
    std::lock_guard lock(engine->shared->state_lock);
    test::hold_slot(st, 0, 0);
    test::hold_slot(st, 1, 1);
    test::hold_slot(st, 2, 3);
  }
  struct Case {
    uint32_t level;
    bool pool1_kept, pool3_kept, hold_after_waking;
  } cases[] = {{1, true, true, false}, {2, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ce_set_rest(engine, c.level);
    ASSERT_TRUE(wait_turn(kTurnBound, [&](Shared& sh) {
      std::lock_guard lock(sh.state_lock);
      return !sh.state.purge_pending;
    }));
    {
      std::lock_guard lock(engine->shared->state_lock);
      EXPECT_EQ(st.slots[0][0] >= 0, true);  // the 32-pixel pool is never touched
      EXPECT_EQ(st.slots[1][1] >= 0, c.pool1_kept);
      EXPECT_EQ(st.slots[2][3] >= 0, c.pool3_kept);
      EXPECT_EQ(st.pools[3].used, c.pool3_kept ? 1u : 0u);
    }
    ce_set_rest(engine, 0);
    ASSERT_TRUE(wait_turn(kTurnBound, [&](Shared& sh) {
      std::lock_guard lock(sh.state_lock);
      return !sh.state.purge_pending;
    }));
    std::lock_guard lock(engine->shared->state_lock);
    EXPECT_EQ(st.warm_until.has_value() || st.purged != 0, c.hold_after_waking);
  }
  uint32_t sw, sh;
  snapshot(sw, sh);
  EXPECT_EQ(sw, 64u);  // the canvas has its size back after resting at one pixel
}

TEST_F(Renderer, PoolsGrowToTheLayersTheTableAsksFor) {
  std::vector<CeElement> rows(100, test::row_at(0, 0, 10, 10));
  ce_set_elements(engine, rows.data(), rows.size());
  CeStats before{};
  ce_stats(engine, &before);
  {
    std::lock_guard lock(engine->shared->state_lock);
    State& st = engine->shared->state;
    test::hold_slot(st, 7, 0);
    st.pool_grow[0] = 2;
  }
  uint32_t w, h;
  snapshot(w, h);
  CeStats after{};
  ce_stats(engine, &after);
  EXPECT_EQ(after.pool_cap[0], 2u * 4096);
  EXPECT_NEAR(after.gpu_mb - before.gpu_mb, 16 * 4.0 / 3.0, 1e-9);  // one more mipped layer
  std::lock_guard lock(engine->shared->state_lock);
  const PoolMeta& p = engine->shared->state.pools[0];
  EXPECT_EQ(p.used, 1u);
  EXPECT_EQ(p.free.size(), 2u * 4096 - 1);
  EXPECT_EQ(p.free.back(), 1u);  // slots that were free before are used first
}

TEST_F(Renderer, WithoutDrawablesFramesAreSkippedNotPresented) {
  uint32_t w, h;
  snapshot(w, h);
  ce_test_no_drawables(engine, true);
  // A frame already under way when drawables went away may still be presented: count from the
  // first skipped frame on.
  const auto skipped_past = [this](uint64_t n) {
    return wait_turn(kTurnBound, [n](Shared& sh) {
      std::lock_guard lock(sh.state_lock);
      return sh.skipped_frames > n;
    });
  };
  ce_set_background(engine, 0xFF0000FFu);
  ASSERT_TRUE(skipped_past(0));
  uint64_t skipped = 0;
  {
    std::lock_guard lock(engine->shared->state_lock);
    skipped = engine->shared->skipped_frames;
  }
  CeStats before{};
  ce_stats(engine, &before);
  ce_set_background(engine, 0xFF00FF00u);
  EXPECT_TRUE(skipped_past(skipped));
  CeStats after{};
  ce_stats(engine, &after);
  EXPECT_EQ(after.frames, before.frames);
  ce_test_no_drawables(engine, false);
}

TEST(GpuLayer, ErrorsReachStandardErrorWithTheEngineLine) {
  if (!egl_available()) GTEST_SKIP() << "no surfaceless EGL display on this machine: GPU scenes not run";
  std::unique_ptr<Gpu> gpu = Gpu::create(nullptr, 4, 4);
  ASSERT_NE(gpu, nullptr);
  ASSERT_TRUE(gpu->make_current());
  testing::internal::CaptureStderr();
  glBindTexture(GL_TEXTURE_2D, 0xBAD);  // a name never made: GL_INVALID_OPERATION
  std::string err = testing::internal::GetCapturedStderr();
  gpu->release_current();
  EXPECT_EQ(err.rfind("engine: GPU error (uncaptured): ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
}

TEST(RendererLifecycle, DestroyEndsTheThreadAndReleasesEveryGpuObject) {
  if (!egl_available()) GTEST_SKIP() << "no surfaceless EGL display on this machine: GPU scenes not run";
  // One engine first, so threads the GL driver keeps for the process are already there.
  ce_destroy(ce_create(nullptr, 8, 8, 1, 60));
  size_t threads = thread_count();
  int64_t objects = Gpu::live_objects();
  for (double hz : {0.0, -5.0, double(NAN)}) {
    CeEngine* e = ce_create(nullptr, 0, 0, 1, hz);
    ASSERT_NE(e, nullptr);
    EXPECT_GT(Gpu::live_objects(), objects);
    ce_destroy(e);
  }
  EXPECT_EQ(Gpu::live_objects(), objects);
  EXPECT_EQ(thread_count(), threads);
  ce_destroy(nullptr);
}

}  // namespace
}  // namespace zefra_engine
