// The renderer handle behind CeEngine: the block shared with the render thread (state lock, input
// lock, wake flag and condition variables), the input-side record, and the render thread itself.
// Exports change the frame state under the state lock, release it and then wake the render thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gpu.hpp"
#include "state.hpp"

namespace zefra_engine {

// Previews the input state machine hands the renderer (ce_input): the marquee box in view
// points (kind 0: none), stroke previews and the laser trail.
struct MarqueeBox {
  uint32_t kind = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const MarqueeBox&) const = default;
};
struct StrokePreview {
  std::vector<double> points;  // x, y pairs, board points
  uint32_t colour = 0;         // packed RGBA, red in the low byte
  float width = 0;
};
struct LaserPoint {
  double x = 0, y = 0, time = 0;  // board point, seconds
};

// What the input side knows; the render thread copies what a frame needs into State.
struct Input {
  Clock::time_point last_input_at = Clock::now();
  double cam_x = 0, cam_y = 0, zoom = 1;
  std::array<double, 3> glide_from{}, glide_to{};
  double glide_secs = 0;
  std::array<double, 2> glide_view{};
  std::optional<Clock::time_point> glide_start;
  std::optional<XForm> xf;
  double drag_dx = 0, drag_dy = 0;
  std::vector<Segment> guides;
  MarqueeBox marquee;
  std::vector<StrokePreview> strokes;
  std::vector<LaserPoint> laser;
  bool stroke_pressed = false, laser_active = false;
  uint64_t changes = 0;
};

// The engine's input state machine with its board index and answer lists (app_ffi).
struct AppSide;
std::shared_ptr<AppSide> make_app_side();
// Keep the board index as long as the element table, its rows in the same order (new rows
// blank until ce_app_items fills them). Each takes the App lock.
void board_set(CeEngine& e, size_t n);
void board_append(CeEngine& e, size_t n);
void board_permute(CeEngine& e, size_t start, const uint32_t* perm, size_t count);
void board_truncate(CeEngine& e, size_t n);
void board_splice(CeEngine& e, const int64_t* order, size_t n, bool reset_bounds);
// Moves index rows to new boxes, four numbers (x, y, w, h) per row.
void board_move(CeEngine& e, const uint32_t* rows, const double* boxes, size_t n);

struct Shared {
  Shared(uint32_t width, uint32_t height, double scale) : state(width, height, scale) {}

  std::mutex state_lock;
  State state;
  std::mutex input_lock;
  Input input;
  std::mutex wake_lock;
  bool wake = true;  // set at start, so the first frame is drawn without any export
  std::condition_variable wake_cv;
  std::condition_variable upload_cv;
  std::condition_variable snapshot_cv;  // waited on with the state lock
  uint64_t skipped_frames = 0;          // under the state lock
  std::atomic<uint32_t> background{0xFFF6F7F7u};
  std::atomic<uint32_t> grid_colour{0}, pixel_grid_colour{0};
  std::atomic<bool> no_drawables{false};
  std::atomic<bool> quitting{false};  // mirrors State::quit for waits that hold no state lock

  // Texture writes the upload thread has placed, for the render thread to copy before its next
  // frame; behind writes_lock (taken inside the state lock or alone). `pools_gen` counts pool
  // texture rebuilds (under the state lock); `textures_ready` is set once they exist.
  std::mutex writes_lock;
  std::vector<TexWrite> pending_writes;
  uint64_t pools_gen = 0;
  bool textures_ready = false;

  // Turns of the render loop, for observers: each turn counts one, and records how long it
  // waited and whether it drew. Behind turn_lock, signalled on turn_cv.
  std::mutex turn_lock;
  std::condition_variable turn_cv;
  uint64_t turns = 0;
  double last_wait_ms = 0;
  bool last_drew = false;
};

// Sets the wake flag and signals the render thread.
void poke(Shared& shared);
// Bumps the input side's change counter and wakes again.
void bump_changes(Shared& shared);

// Body of the render thread "zefra-render"; returns when `quit` is seen.
void render_loop(std::shared_ptr<Shared> shared, std::unique_ptr<Gpu> gpu, double refresh_hz);
// Body of the upload thread "zefra-upload": places staged uploads into pool slots and hands
// their writes to the render thread; returns when `quit` is seen.
void upload_loop(std::shared_ptr<Shared> shared);
// Stages the pixels of one picture or sprite sheet (BGRA, premultiplied) with their mip chain.
void upload_impl(Shared& shared, uint32_t row, uint32_t tier, uint32_t width, uint32_t height,
                 const uint8_t* pixels, size_t bytes_per_row, uint32_t natural_w,
                 uint32_t natural_h, std::optional<uint64_t> generation);
// The texture (row, tier) will not come: releases the request and marks the row failed.
void upload_failed(Shared& shared, uint32_t row, uint32_t tier);
// Steps a running camera glide to `now` (input lock held).
void step_glide(Input& input, Clock::time_point now);

}  // namespace zefra_engine

struct CeEngine {
  std::shared_ptr<zefra_engine::Shared> shared;
  std::optional<std::thread> render_thread;
  std::optional<std::thread> upload_thread;
  std::atomic<uint64_t> mode_switch{0};
  std::shared_ptr<zefra_engine::AppSide> app;
};

namespace zefra_engine {

using Engine = ::CeEngine;

// An engine without a GPU or threads: the table, queries and statistics work, nothing is drawn.
CeEngine* create_headless(uint32_t width, uint32_t height, double scale);

}  // namespace zefra_engine
