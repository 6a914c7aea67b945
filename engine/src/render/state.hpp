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
// `levels` holds the mip chain (rows padded to 256 bytes), or the luma and chroma planes of a
// video frame.
struct Upload {
  uint32_t row = 0;
  uint8_t pool = 0;
  uint64_t stamp = 0;  // invalidation number when staged
  uint32_t width = 0, height = 0;
  uint32_t natural_w = 0, natural_h = 0;
  std::vector<std::vector<uint8_t>> levels;
};

// Per visible row: device centre, row, distance to the view centre, wanted and budgeted tier.
struct Vis {
  float cx = 0, cy = 0;
  uint32_t row = 0;
  float dist = 0;
  uint8_t want = 0, tier = 0;
};

// This frame's animated box and opacity factor of a row.
struct Override {
  bool present = false;
  double x = 0, y = 0, w = 0, h = 0;
  float opacity = 1;
};

// One stretch of instances drawn under a mask (ranges are instance indices).
struct MaskRun {
  bool nested = false;
  uint32_t outer_first = 0, outer_end = 0;
  uint8_t outer_kind = 0;
  uint32_t mask_first = 0, mask_end = 0;
  uint32_t first = 0, end = 0;
  uint8_t kind = 0;
};

// One blurred layer: padded device bounds, its instances [first, end), the composite at `end`.
struct LayerRun {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t first = 0, end = 0;
  float radius = 0;
};

// A shape that reads what lies under it: device box, its instance, blur sigma (0: copy only).
struct Backdrop {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uint32_t at = 0;
  float radius = 0;
};

// One texture request of the frame.
struct Request {
  float priority = 0;
  uint32_t row = 0;
  uint8_t tier = 0;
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

// One overlay chrome layer: shapes of 21 floats each, and SVG paths joined with ";" with nine
// style floats per path (fill RGBA, stroke RGBA, width).
struct ChromeLayer {
  std::vector<float> shapes;
  std::string paths;
  std::vector<float> path_styles;
  uint32_t path_count = 0;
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
  std::optional<std::array<double, 3>> glide_to;
  Clock::time_point last_motion{};
  double last_cam_y = 0, scroll_dir = 1;
  double look_ahead = 0;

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
  std::vector<Override> overrides;
  std::vector<uint32_t> overridden;
  std::optional<Dim> dim;
  uint32_t ghost_of = kNoRow;
  std::map<uint32_t, ChromeLayer> chrome;  // by layer key

  // Masks and blurred layers, indexed by row; shorter lists leave the rest unmasked.
  std::vector<int32_t> mask_of;
  std::vector<uint8_t> mask_kind;
  std::vector<int32_t> blur_group;
  std::unordered_map<uint32_t, float> blur_radius;
  std::array<LiveTex, 2> live_tex;

  // Texture pools and demand.
  std::array<PoolMeta, kPools> pools;
  std::array<uint32_t, kPools> pool_max{};
  std::array<uint32_t, kPools> pool_grow{};
  std::vector<Request> demand;                        // sorted, most urgent first
  std::unordered_map<uint64_t, uint64_t> demand_age;  // demand_key -> frame number
  std::unordered_map<uint32_t, uint8_t> big_wants;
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
  std::vector<Vis> vis;
  std::vector<MaskRun> mask_runs;
  std::vector<LayerRun> layer_runs;
  std::vector<Backdrop> backdrops;
  std::vector<uint32_t> missing_sample;
  std::vector<std::array<double, 5>> drawn_boxes;

  // Flags.
  bool record_drawn = false;
  bool sharp_scroll = false;
  bool sprites_animate = false;
  bool grade_bypass = false;
  bool video_nearest = false;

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
