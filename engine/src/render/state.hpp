// The frame state: one record, behind the engine's state lock, of everything a frame is drawn from
// and everything a frame leaves behind. Exports write it; the render thread reads it once per frame.
// Per-row side tables are indexed by row number, which is the paint order.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "grid.hpp"
#include "pool.hpp"
#include "zefra_engine/ce_render.h"

namespace zefra_engine {

using Clock = std::chrono::steady_clock;

namespace vector {
struct Src;  // a row's vector source
}

// One glyph quad: box in element points, atlas rectangle, ink, kind, raster scale.
struct Glyph {
  float x, y, w, h;
  float left, top, right, bottom;
  uint32_t ink;
  uint32_t kind;
  float raster;
};

using Vec4 = std::array<float, 4>;

// One staged upload for the upload thread; the table edits read and renumber only its row.
struct Upload {
  uint32_t row = 0;
  uint8_t pool = 0;
  uint64_t stamp = 0;  // invalidation number when staged
  std::shared_ptr<const std::vector<uint8_t>> pixels;
};

// One entry of the video plan; state 3 shows the row's animated sprite sheet.
struct VWant {
  uint32_t row = 0;
  uint8_t state = 0;
};

struct VideoWant {
  float distance = 0;
  uint32_t row = 0;
  uint32_t size = 0;
};

struct Anim {
  std::optional<std::array<double, 4>> to;  // absent: the row's own box
  std::array<double, 4> from{};
  std::optional<Clock::time_point> start;
  double secs = 0;
  bool quintic = false;
  bool fade = false;
};

struct Dim {
  std::vector<uint8_t> flags;
  uint32_t count = 0;
  uint32_t spared = 0;
  float below = 0, above = 0;
};

struct LiveTex {
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  uint64_t gen = ~0ull;
  uint32_t row = 0, width = 0, height = 0;
};

struct SnapshotResult {
  uint64_t request = 0;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};

struct PaintTrace {
  std::deque<CePaintTrace> entries;
  Clock::time_point began;
  uint64_t first_row = 0;
};

// Live drag transform (pivot, scale axis, scales, rotation centre and angle).
struct XForm {
  double px, py, axis, sx, sy, rx, ry, angle;
};

struct Segment {
  double x0, y0, x1, y1;
};

// Key of a texture request: (row, tier).
inline uint64_t demand_key(uint32_t row, uint8_t tier) { return (uint64_t(row) << 8) | tier; }
inline uint32_t demand_row(uint64_t key) { return uint32_t(key >> 8); }

struct State {
  State(uint32_t width, uint32_t height, double scale);

  // Camera and surface.
  double cam_x = 0, cam_y = 0, zoom = 1, scale = 1;
  uint32_t width_px = 1, height_px = 1;
  Clock::time_point epoch = Clock::now();
  uint64_t frame_no = 0;

  // Element table and per-row side tables.
  std::vector<CeElement> rows;
  Grid grid;
  std::vector<std::shared_ptr<const std::vector<Vec4>>> paints;
  std::vector<std::shared_ptr<const vector::Src>> vectors;
  std::vector<std::shared_ptr<const std::vector<Glyph>>> texts;
  std::vector<std::string> ids;
  std::vector<uint8_t> kinds;
  std::vector<std::array<int32_t, kPools>> slots;
  std::vector<uint8_t> media_mode, failed, stale, selected;
  std::unordered_map<uint32_t, uint32_t> alias;

  // Motion.
  std::optional<XForm> xf;
  double drag_dx = 0, drag_dy = 0;
  std::vector<Segment> guides;
  std::vector<uint32_t> selection;
  std::vector<uint8_t> carried;
  std::vector<uint32_t> carried_list;
  std::optional<Box> drag_bounds;
  std::map<uint32_t, Anim> anims;
  std::optional<Dim> dim;
  std::array<LiveTex, 2> live_tex;

  // Texture pools and demand.
  std::array<PoolMeta, kPools> pools;
  std::array<uint32_t, kPools> pool_max{};
  std::array<uint32_t, kPools> pool_grow{};
  std::unordered_map<uint64_t, uint64_t> demand_age;  // demand_key -> frame number
  std::deque<Upload> uploads;
  uint64_t bg_cursor = 0;
  uint32_t thumbs_missing = 0;
  std::optional<Clock::time_point> warm_until;
  std::vector<VWant> video_plan;
  std::vector<VideoWant> video_wants;
  std::vector<uint32_t> videos;
  bool replan_videos = false;
  bool camera_moving = false;

  // Frame products.
  std::vector<uint32_t> visible;

  // Identity, lifecycle and read-back.
  uint64_t table_gen = 0;
  std::unordered_map<uint32_t, uint64_t> invalidated;
  bool hidden = false;
  bool pools_replaced = false;
  bool quit = false;
  bool resize_pending = false;
  uint8_t rest_level = 0;
  bool purge_pending = false;
  uint32_t purged = 0;
  uint64_t changes_at_purge = 0;
  uint64_t changes_drawn = 0;
  std::optional<uint64_t> snapshot_request;
  uint64_t snapshot_seq = 0;
  std::optional<SnapshotResult> snapshot_result;
  std::optional<PaintTrace> paint_trace;
  CeStats stats{};

  // Releases the row's slot in pool `tier`, if it holds one.
  void free_slot(uint32_t row, int tier);
  // Rows whose shape is 0 and that hold no pool-0 slot.
  uint32_t count_thumbs_missing() const;
  // Raises pool_grow to the plan's initial layers and sets pool_max.
  void apply_plan_growth();
};

}  // namespace zefra_engine
