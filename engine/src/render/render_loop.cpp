#include <algorithm>
#include <cmath>

#include "engine.hpp"

namespace zefra_engine {

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::duration<double, std::milli>;

constexpr auto kIdleWait = 500ms;
constexpr auto kBusyWait = 30ms;
constexpr auto kRecentInput = 400ms;

// Seconds to the next tick of the 12-per-second sprite clock, when a sprite sheet is shown.
std::optional<Clock::duration> sprite_deadline(const State& s, Clock::time_point now) {
  bool sprites = std::any_of(s.video_plan.begin(), s.video_plan.end(),
                             [](const VWant& w) { return w.state == 3; });
  if (!sprites) return std::nullopt;
  double t = std::chrono::duration<double>(now - s.epoch).count();
  double wait = std::max((1 + std::floor(12 * t) - 12 * t) / 12, 0.001);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
}

void note_turn(Shared& sh, double waited_ms, bool drew) {
  {
    std::lock_guard lock(sh.turn_lock);
    ++sh.turns;
    sh.last_wait_ms = waited_ms;
    sh.last_drew = drew;
  }
  sh.turn_cv.notify_all();
}

// Releases the pool's slots after its texture lost its contents.
void empty_pool(State& s, int pool) {
  PoolMeta& p = s.pools[size_t(pool)];
  for (int32_t owner : p.owner) {
    if (owner < 0 || size_t(owner) >= s.slots.size()) continue;
    s.slots[size_t(owner)][size_t(pool)] = -1;
    if (size_t(owner) < s.stale.size()) s.stale[size_t(owner)] &= uint8_t(~(1u << pool));
  }
  std::fill(p.last_used.begin(), p.last_used.end(), 0);
  if (!p.fixed) p.reset_free();
  std::erase_if(s.demand_age, [&](const auto& e) { return (e.first & 0xFF) == uint64_t(pool); });
}

// Pool textures follow the rest level; the canvas shrinks to one pixel while resting.
void purge(Shared& sh, Gpu& gpu) {
  State& s = sh.state;
  uint8_t level = s.rest_level;
  s.purge_pending = false;
  if (gpu.has_canvas_group()) {
    gpu.finish();
    uint32_t bits = 0;
    for (int i = 1; i < Gpu::kPoolTextures; ++i) {
      int want = i == 1 ? (level == 2 ? 4 : 2) : (level == 0 ? 2 : level == 1 ? 3 : 4);
      int before = gpu.set_purgeable(i, want);
      if (want == 4 || before == 4) bits |= 1u << i;
    }
    for (int i = 1; i < Gpu::kPoolTextures; ++i)
      if (bits & (1u << i)) empty_pool(s, i < kPools ? i : (i == 8 ? 5 : 7));
    s.purged |= bits;
    if (level == 0 && s.purged != 0) {
      s.warm_until = Clock::now() + 500ms;
      std::lock_guard in(sh.input_lock);
      s.changes_at_purge = sh.input.changes;
    }
  }
  if (level != 0)
    gpu.configure(1, 1);
  else if (gpu.width() == 1 && gpu.height() == 1)
    s.resize_pending = true;
}

void grow_pools(Shared& sh, Gpu& gpu) {
  State& s = sh.state;
  if (!gpu.has_canvas_group()) return;
  bool grew = false;
  for (int t = 0; t < kPools; ++t) {
    PoolMeta& p = s.pools[size_t(t)];
    uint32_t want = s.pool_grow[size_t(t)];
    if (p.layers >= want) continue;
    gpu.grow_pool(t, want);
    p.grow(want);
    grew = true;
  }
  if (!grew) return;
  pool_stats(s.pools, s.stats);
  sh.upload_cv.notify_all();
}

}  // namespace

void render_loop(std::shared_ptr<Shared> shared, std::unique_ptr<Gpu> gpu, double refresh_hz) {
  Shared& sh = *shared;
  if (!gpu->make_current()) {
    // No context on this thread: nothing can be drawn; wait for the engine to go.
    std::unique_lock w(sh.wake_lock);
    sh.wake_cv.wait(w, [&] { return sh.quitting.load(); });
    return;
  }
  std::optional<Clock::time_point> prev_counted;
  std::optional<uint64_t> counted_changes;
  FrameLists lists;
  FrameDraw frame;
  std::vector<TexWrite> staged;
  uint64_t pools_gen = 0;

  for (;;) {
    bool hidden = false, busy = false, now_draw = false;
    Clock::duration wait = kIdleWait;
    {
      std::lock_guard lock(sh.state_lock);
      State& s = sh.state;
      if (s.quit) break;
      Clock::time_point now = Clock::now();
      bool recent, gliding;
      {
        std::lock_guard in(sh.input_lock);
        recent = now - sh.input.last_input_at < kRecentInput;
        gliding = sh.input.glide_start.has_value();
      }
      auto sprite = sprite_deadline(s, now);
      hidden = s.hidden;
      busy = !hidden && (!s.demand_age.empty() || s.camera_moving || s.thumbs_missing > 0 ||
                         s.stats.soft > 0 || recent || sprite || !s.anims.empty());
      now_draw = !hidden &&
                 (!s.anims.empty() || gliding || (s.warm_until && *s.warm_until > now));
      wait = busy ? Clock::duration(kBusyWait) : Clock::duration(kIdleWait);
      if (sprite && *sprite < wait) wait = *sprite;
    }

    bool woken = true;
    double waited_ms = 0;
    {
      std::unique_lock w(sh.wake_lock);
      if (!now_draw) {
        auto t0 = Clock::now();
        woken = sh.wake_cv.wait_for(w, wait, [&] { return sh.wake; });
        waited_ms = Ms(Clock::now() - t0).count();
      }
      sh.wake = false;
    }
    bool draw = !hidden && (woken || busy);
    if (hidden && woken) {
      std::lock_guard lock(sh.state_lock);
      if (sh.state.purge_pending) purge(sh, *gpu);
    }
    if (!draw) {
      note_turn(sh, waited_ms, false);
      continue;
    }

    std::optional<uint64_t> snapshot;
    {
      std::unique_lock lock(sh.state_lock);
      State& s = sh.state;
      if (s.quit) break;
      if (s.resize_pending) {
        s.resize_pending = false;
        gpu->configure(s.width_px, s.height_px);
      }
      if (s.pools_replaced || !gpu->has_canvas_group()) {
        s.pools_replaced = false;
        gpu->rebuild_pools(s.pools);
        ++sh.pools_gen;
        sh.textures_ready = true;
        {
          std::lock_guard writes(sh.writes_lock);
          sh.pending_writes.clear();
        }
        sh.upload_cv.notify_all();
      }
      if (s.purge_pending) purge(sh, *gpu);
      grow_pools(sh, *gpu);
      if (s.hidden) {
        note_turn(sh, waited_ms, false);
        continue;
      }
      if (sh.no_drawables.load(std::memory_order_relaxed)) {
        ++sh.skipped_frames;
        lock.unlock();
        {
          // A second without drawables; destroying the engine cuts it short.
          std::unique_lock w(sh.wake_lock);
          sh.wake_cv.wait_for(w, std::chrono::seconds(1), [&] { return sh.quitting.load(); });
        }
        poke(sh);
        note_turn(sh, waited_ms, false);
        continue;
      }
      ++s.frame_no;
      Clock::time_point frame_now = Clock::now();
      {
        std::lock_guard in(sh.input_lock);
        Input& i = sh.input;
        step_glide(i, frame_now);
        if (i.cam_x != s.cam_x || i.cam_y != s.cam_y || i.zoom != s.zoom ||
            i.drag_dx != s.drag_dx || i.drag_dy != s.drag_dy)
          s.last_motion = frame_now;
        s.glide_to.reset();
        if (i.glide_start) s.glide_to = i.glide_to;
        s.cam_x = i.cam_x;
        s.cam_y = i.cam_y;
        s.zoom = i.zoom;
        s.xf = i.xf;
        s.drag_dx = i.drag_dx;
        s.drag_dy = i.drag_dy;
        s.guides = i.guides;
        s.changes_drawn = i.changes;
      }
      bool animated = !s.anims.empty();
      if (counted_changes != s.changes_drawn || animated) {
        Clock::time_point now = Clock::now();
        if (prev_counted) {
          double secs = std::chrono::duration<double>(now - *prev_counted).count();
          if (secs < 0.05) {
            s.stats.active_frames += 1;
            s.stats.interval_ms_max = std::max(s.stats.interval_ms_max, secs * 1000);
            if (secs > 1.5 / refresh_hz)
              s.stats.dropped += uint64_t(std::llround(refresh_hz * secs) - 1);
          }
        }
        prev_counted = now;
        counted_changes = s.changes_drawn;
      }
      s.stats.drawn = 0;
      s.stats.blank = 0;
      s.stats.soft = 0;
      s.stats.inflight = uint32_t(s.demand_age.size());
      if (s.snapshot_request) {
        snapshot = s.snapshot_request;
        s.snapshot_request.reset();
      }
      build_frame(s, lists, frame_now);
      frame.lists = &lists;
      frame.backdrops = s.backdrops;
      frame.masks = s.mask_runs;
      frame.layers = s.layer_runs;
      frame.cam_x = s.cam_x, frame.cam_y = s.cam_y, frame.zoom = s.zoom, frame.scale = s.scale;
      frame.live = s.live_tex;
      pools_gen = sh.pools_gen;
    }

    // Encoding, read-back and presenting run with no lock held.
    auto started = Clock::now();
    {
      std::lock_guard writes(sh.writes_lock);
      staged.swap(sh.pending_writes);
    }
    gpu->write_uploads(staged, pools_gen);
    staged.clear();
    frame.background = sh.background.load(std::memory_order_relaxed);
    frame.grid_colour = sh.grid_colour.load(std::memory_order_relaxed);
    frame.pixel_grid_colour = sh.pixel_grid_colour.load(std::memory_order_relaxed);
    gpu->draw_frame(frame);
    if (snapshot) {
      SnapshotResult result{*snapshot, gpu->width(), gpu->height(), gpu->read_back()};
      {
        std::lock_guard lock(sh.state_lock);
        sh.state.snapshot_result = std::move(result);
      }
      sh.snapshot_cv.notify_all();
    }
    bool present = true;
    {
      std::lock_guard lock(sh.state_lock);
      State& s = sh.state;
      if (s.warm_until && *s.warm_until > Clock::now() && s.changes_drawn == s.changes_at_purge &&
          (s.stats.soft > 0 || s.stats.blank > 0))
        present = false;
      else
        s.warm_until.reset();
    }
    if (present) gpu->present();
    {
      std::lock_guard lock(sh.state_lock);
      CeStats& st = sh.state.stats;
      if (present) st.frames += 1;
      st.cpu_ms_last = Ms(Clock::now() - started).count();
      st.cpu_ms_max = std::max(st.cpu_ms_max, st.cpu_ms_last);
    }
    note_turn(sh, waited_ms, present);
  }
  gpu.reset();
}

}  // namespace zefra_engine
