// C exports of what the frame draws beyond the element table: paint blocks, masks, blurred
// layers, dimming, the camera and its glide, the live drag, animations and texture streaming.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "export_util.hpp"
#include "table.hpp"

namespace zefra_engine {

void step_glide(Input& in, Clock::time_point now) {
  if (!in.glide_start) return;
  double t = std::max(0.0, std::chrono::duration<double>(now - *in.glide_start).count()) /
             std::max(in.glide_secs, 1e-6);
  auto [x0, y0, z0] = in.glide_from;
  auto [x1, y1, z1] = in.glide_to;
  if (t < 1 && z0 > 0 && z1 > 0) {
    double e = 1 - std::pow(1 - std::max(t, 0.0), 3);
    double z = std::exp(std::log(z0) + (std::log(z1) - std::log(z0)) * e);
    double hw = in.glide_view[0] / 2, hh = in.glide_view[1] / 2;
    double c0x = x0 + hw / z0, c0y = y0 + hh / z0, c1x = x1 + hw / z1, c1y = y1 + hh / z1;
    double cx = c0x + (c1x - c0x) * e, cy = c0y + (c1y - c0y) * e;
    in.cam_x = cx - hw / z;
    in.cam_y = cy - hh / z;
    in.zoom = z;
  } else {
    in.cam_x = x1, in.cam_y = y1, in.zoom = z1;
  }
  in.last_input_at = now;
  if (t >= 1) in.glide_start.reset();
}

}  // namespace zefra_engine

namespace {

namespace fx = zefra_engine;

// Changes the input side under the input lock, then wakes the render thread.
template <class F>
void input_edit(CeEngine* e, F f) {
  if (!e) return;
  fx::ex::guarded([&] {
    {
      std::lock_guard lock(e->shared->input_lock);
      f(e->shared->input);
    }
    fx::poke(*e->shared);
  });
}

std::array<double, 4> box_at(const double* boxes, size_t i) {
  return {boxes[4 * i], boxes[4 * i + 1], boxes[4 * i + 2], boxes[4 * i + 3]};
}

// Inserts one animation per existing row; `make` fills it from the row index i.
template <class F>
void add_anims(CeEngine* e, const uint32_t* rows, size_t n, F make) {
  if (!e || !rows || n == 0) return;
  fx::ex::edit(e, [&](fx::State& s) {
    fx::Clock::time_point now = fx::Clock::now();
    for (size_t i = 0; i < n; ++i)
      if (rows[i] < s.rows.size()) s.anims[rows[i]] = make(s, i, now);
  });
}

fx::Clock::time_point after(fx::Clock::time_point now, const double* delays, size_t i) {
  double d = delays ? std::max(delays[i], 0.0) : 0.0;
  if (!std::isfinite(d)) d = 0;
  return now + std::chrono::duration_cast<fx::Clock::duration>(std::chrono::duration<double>(d));
}

}  // namespace

extern "C" {

// ---- paints, masks and blurred layers ----

void ce_set_paint(CeEngine* e, uint32_t row, const float* floats, size_t count) {
  if (!e) return;
  fx::ex::guarded([&] {
    std::shared_ptr<const std::vector<fx::Vec4>> block;
    if (floats && count >= 12) {
      auto v = std::make_shared<std::vector<fx::Vec4>>(count / 4);
      std::memcpy(v->data(), floats, v->size() * sizeof(fx::Vec4));
      block = std::move(v);
    }
    fx::ex::edit(e, [&](fx::State& s) {
      if (row >= s.rows.size()) return;
      if (s.paints.size() < s.rows.size()) s.paints.resize(s.rows.size());
      s.paints[row] = std::move(block);
    });
  });
}

void ce_set_masks(CeEngine* e, const int32_t* mask_of, const uint8_t* kinds, size_t count) {
  std::vector<int32_t> m;
  std::vector<uint8_t> k;
  if (mask_of && kinds) {
    m.assign(mask_of, mask_of + count);
    k.assign(kinds, kinds + count);
  }
  fx::ex::edit(e, [&](fx::State& s) {
    s.mask_of = std::move(m);
    s.mask_kind = std::move(k);
  });
}

void ce_set_blur_groups(CeEngine* e, const int32_t* groups, size_t group_count,
                        const uint32_t* ids, const float* radii, size_t pair_count) {
  std::vector<int32_t> g;
  if (groups && group_count) g.assign(groups, groups + group_count);
  std::unordered_map<uint32_t, float> r;
  if (ids && radii)
    for (size_t i = 0; i < pair_count; ++i) r[ids[i]] = radii[i];
  fx::ex::edit(e, [&](fx::State& s) {
    s.blur_group = std::move(g);
    s.blur_radius = std::move(r);
  });
  if (e) fx::ex::guarded([&] { fx::bump_changes(*e->shared); });
}

void ce_set_fill_ghost(CeEngine* e, uint32_t row) {
  fx::ex::edit(e, [&](fx::State& s) { s.ghost_of = row; });
  if (e) fx::ex::guarded([&] { fx::bump_changes(*e->shared); });
}

void ce_set_dim(CeEngine* e, uint32_t row_count, uint32_t spared, const uint32_t* flagged,
                size_t flagged_count, float flagged_opacity, float other_opacity) {
  fx::ex::edit(e, [&](fx::State& s) {
    s.replan_videos = true;
    if (row_count == 0) {
      s.dim.reset();
      return;
    }
    fx::Dim d;
    d.flags.assign(row_count, 0);
    for (size_t i = 0; flagged && i < flagged_count; ++i)
      if (flagged[i] < row_count) d.flags[flagged[i]] = 1;
    d.count = row_count;
    d.spared = spared;
    d.below = flagged_opacity;
    d.above = other_opacity;
    s.dim = std::move(d);
  });
}

// ---- camera, drag and animations ----

void ce_set_camera(CeEngine* e, double x, double y, double zoom) {
  input_edit(e, [&](fx::Input& in) {
    std::array<double, 3> to{x, y, zoom};
    if (in.glide_start) {
      if (in.glide_to == to) return;
      in.glide_start.reset();
    }
    if (in.cam_x != x || in.cam_y != y || in.zoom != zoom) {
      in.cam_x = x, in.cam_y = y, in.zoom = zoom;
      in.changes += 1;
      in.last_input_at = fx::Clock::now();
    }
  });
}

void ce_camera_glide(CeEngine* e, const double* target, double seconds, double view_width,
                     double view_height) {
  if (!target) return;
  input_edit(e, [&](fx::Input& in) {
    fx::Clock::time_point now = fx::Clock::now();
    fx::step_glide(in, now);
    in.glide_from = {in.cam_x, in.cam_y, in.zoom};
    in.changes += 1;
    in.last_input_at = now;
    in.glide_to = {target[0], target[1], target[2]};
    in.glide_secs = seconds;
    in.glide_view = {view_width, view_height};
    bool differs = in.glide_to != in.glide_from;
    if (seconds > 0 && view_width > 0 && view_height > 0 && differs) {
      in.glide_start = now;
    } else {
      in.glide_start.reset();
      in.cam_x = target[0], in.cam_y = target[1], in.zoom = target[2];
    }
  });
}

bool ce_camera_now(CeEngine* e, double* out) {
  if (!e) return false;
  return fx::ex::guarded(false, [&] {
    std::lock_guard lock(e->shared->input_lock);
    fx::Input& in = e->shared->input;
    fx::step_glide(in, fx::Clock::now());
    if (out) out[0] = in.cam_x, out[1] = in.cam_y, out[2] = in.zoom;
    return in.glide_start.has_value();
  });
}

bool ce_camera_stop(CeEngine* e, double* out) {
  if (!e) return false;
  return fx::ex::guarded(false, [&] {
    std::lock_guard lock(e->shared->input_lock);
    fx::Input& in = e->shared->input;
    fx::step_glide(in, fx::Clock::now());
    bool running = in.glide_start.has_value();
    in.glide_start.reset();
    if (out) out[0] = in.cam_x, out[1] = in.cam_y, out[2] = in.zoom;
    return running;
  });
}

void ce_set_guides(CeEngine* e, const double* segments, size_t count) {
  std::vector<fx::Segment> lines;
  if (segments)
    for (size_t i = 0; i < count; ++i)
      lines.push_back({segments[4 * i], segments[4 * i + 1], segments[4 * i + 2], segments[4 * i + 3]});
  input_edit(e, [&](fx::Input& in) {
    in.guides = std::move(lines);
    in.changes += 1;
  });
}

void ce_set_drag(CeEngine* e, double dx, double dy) {
  input_edit(e, [&](fx::Input& in) {
    if (in.drag_dx == dx && in.drag_dy == dy) return;
    in.drag_dx = dx, in.drag_dy = dy;
    in.changes += 1;
  });
}

void ce_set_xf(CeEngine* e, uint32_t present, double px, double py, double axis, double sx,
               double sy, double rx, double ry, double angle) {
  input_edit(e, [&](fx::Input& in) {
    if (present)
      in.xf = fx::XForm{px, py, axis, sx, sy, rx, ry, angle};
    else
      in.xf.reset();
    in.changes += 1;
  });
}

void ce_commit_drag(CeEngine* e, const uint32_t* rows, const CeElement* records, size_t count) {
  if (!e) return;
  fx::ex::guarded([&] {
    fx::Shared& sh = *e->shared;
    {
      std::lock_guard lock(sh.state_lock);
      fx::State& s = sh.state;
      if (rows && records && count) fx::apply_updates(s, {rows, count}, {records, count});
      fx::set_carry_in(s, {});
      std::lock_guard in(sh.input_lock);
      sh.input.xf.reset();
      sh.input.guides.clear();
      sh.input.drag_dx = sh.input.drag_dy = 0;
      sh.input.changes += 1;
    }
    fx::poke(sh);
  });
}

void ce_animate(CeEngine* e, const uint32_t* rows, const double* from, size_t count,
                uint32_t hold, double seconds) {
  if (!from) return;
  add_anims(e, rows, count, [&](const fx::State&, size_t i, fx::Clock::time_point now) {
    fx::Anim a;
    a.from = box_at(from, i);
    if (!(hold & 1)) a.start = now;
    a.secs = seconds;
    return a;
  });
}

void ce_animate_to(CeEngine* e, const uint32_t* rows, const double* from, const double* to,
                   size_t count, double seconds) {
  if (!from || !to) return;
  add_anims(e, rows, count, [&](const fx::State&, size_t i, fx::Clock::time_point now) {
    fx::Anim a;
    a.from = box_at(from, i);
    a.to = box_at(to, i);
    a.start = now;
    a.secs = seconds;
    return a;
  });
}

void ce_animate_to_staggered(CeEngine* e, const uint32_t* rows, const double* from,
                             const double* to, const double* delays, size_t count,
                             double seconds) {
  if (!from || !to) return;
  add_anims(e, rows, count, [&](const fx::State&, size_t i, fx::Clock::time_point now) {
    fx::Anim a;
    a.from = box_at(from, i);
    a.to = box_at(to, i);
    a.start = after(now, delays, i);
    a.secs = seconds;
    a.quintic = true;
    return a;
  });
}

void ce_animate_fade(CeEngine* e, const uint32_t* rows, const double* delays, size_t count,
                     double seconds) {
  add_anims(e, rows, count, [&](const fx::State& s, size_t i, fx::Clock::time_point now) {
    const CeElement& r = s.rows[rows[i]];
    fx::Anim a;
    a.from = {r.x, r.y, r.w, r.h};
    a.to = a.from;
    a.start = after(now, delays, i);
    a.secs = seconds;
    a.fade = true;
    return a;
  });
}

void ce_animate_go(CeEngine* e) {
  fx::ex::edit(e, [&](fx::State& s) {
    fx::Clock::time_point now = fx::Clock::now();
    for (auto& [r, a] : s.anims)
      if (!a.start) a.start = now;
  });
}

void ce_animate_cancel(CeEngine* e) {
  fx::ex::edit(e, [&](fx::State& s) { s.anims.clear(); });
}

// ---- texture streaming ----

size_t ce_poll_demand_tiers(CeEngine* e, CeDemand* out, size_t capacity, uint32_t lowest,
                            uint32_t highest) {
  return fx::ex::read(e, size_t(0), [&](fx::State& s) -> size_t {
    if (s.rest_level != 0) return 0;
    size_t written = 0;
    std::vector<fx::Request> kept;
    kept.reserve(s.demand.size());
    for (const fx::Request& q : s.demand) {
      if (q.tier < lowest || q.tier > highest) {
        kept.push_back(q);
        continue;
      }
      uint64_t key = fx::demand_key(q.row, q.tier);
      if (s.demand_age.count(key)) continue;
      if (written >= capacity || !out) {
        kept.push_back(q);
        continue;
      }
      bool lacking = q.row >= s.slots.size() || s.slots[q.row][q.tier] < 0 ||
                     (q.row < s.stale.size() && (s.stale[q.row] >> q.tier) & 1);
      if (!lacking) {
        kept.push_back(q);
        continue;
      }
      s.demand_age[key] = s.frame_no;
      out[written++] = CeDemand{q.row, q.tier};
    }
    s.demand = std::move(kept);
    return written;
  });
}

bool ce_still_wanted(CeEngine* e, uint32_t row, uint32_t tier) {
  if (tier <= 1) return true;
  return fx::ex::read(e, false, [&](fx::State& s) {
    auto it = s.big_wants.find(row);
    if (it != s.big_wants.end() && it->second == tier) return true;
    s.demand_age.erase(fx::demand_key(row, uint8_t(std::min(tier, 255u))));
    return false;
  });
}

void ce_upload(CeEngine* e, uint32_t row, uint32_t tier, uint32_t width, uint32_t height,
               const uint8_t* pixels, size_t bytes_per_row) {
  if (!e) return;
  fx::ex::guarded([&] {
    fx::upload_impl(*e->shared, row, tier, width, height, pixels, bytes_per_row, width, height,
                    std::nullopt);
  });
}

void ce_upload_sprite(CeEngine* e, uint32_t row, uint32_t columns, uint32_t rows,
                      const uint8_t* pixels, size_t bytes_per_row) {
  if (!e) return;
  fx::ex::guarded([&] {
    fx::upload_impl(*e->shared, row, 6, 256, 256, pixels, bytes_per_row, std::min(columns, 42u),
                    std::min(rows, 42u), std::nullopt);
  });
}

void ce_upload_video(CeEngine* e, uint32_t row, uint32_t high, uint32_t width, uint32_t height,
                     const uint8_t* luma, size_t luma_bytes_per_row, const uint8_t* chroma,
                     size_t chroma_bytes_per_row) {
  if (!e) return;
  fx::ex::guarded([&] {
    uint8_t code = high == 1 ? 7 : 5;
    uint32_t side = code == 7 ? 1024 : 512;
    uint32_t w = width & ~1u, h = height & ~1u;
    if (w == 0 || h == 0 || w > side || h > side || !luma || !chroma) return;
    if (luma_bytes_per_row < w || chroma_bytes_per_row < w) return;
    fx::Shared& sh = *e->shared;
    bool animating;
    {
      std::lock_guard lock(sh.state_lock);
      animating = sh.state.anims.count(row) > 0;
    }
    fx::poke(sh);
    if (animating) return;
    size_t stride = (w + 255) / 256 * 256;
    std::vector<uint8_t> y(stride * h, 0), uv(stride * (height / 2), 0);
    for (uint32_t i = 0; i < h; ++i) std::memcpy(&y[i * stride], luma + i * luma_bytes_per_row, w);
    for (uint32_t i = 0; i < height / 2; ++i)
      std::memcpy(&uv[i * stride], chroma + i * chroma_bytes_per_row, w);
    fx::Upload u;
    u.row = row;
    u.pool = code;
    u.width = w, u.height = h, u.natural_w = w, u.natural_h = h;
    u.stamp = fx::invalidations().load();
    u.levels = {std::move(y), std::move(uv)};
    {
      std::lock_guard lock(sh.state_lock);
      fx::State& s = sh.state;
      if (!s.hidden) {
        std::erase_if(s.uploads, [&](const fx::Upload& q) { return q.row == row && q.pool == code; });
        s.uploads.push_back(std::move(u));
      }
    }
    fx::poke(sh);
    sh.upload_cv.notify_all();
  });
}

void ce_upload_failed(CeEngine* e, uint32_t row, uint32_t tier) {
  if (!e) return;
  fx::ex::guarded([&] { fx::upload_failed(*e->shared, row, tier); });
}

void ce_upload_dropped(CeEngine* e, uint32_t row, uint32_t tier) {
  fx::ex::edit(e, [&](fx::State& s) {
    s.demand_age.erase(fx::demand_key(row, uint8_t(std::min(tier, 6u))));
  });
}

}  // extern "C"
