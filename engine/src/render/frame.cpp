#include "frame.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace zefra_engine {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kTraceCap = 4000000;

// Per-frame constants of the build.
struct FrameCtx {
  Clock::time_point now;
  double zs = 1;
  Box view;
  float centre_x = 0, centre_y = 0;
  bool moving = false, settled = true, animating = false;
  uint64_t frame = 0;
};

uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }
float bits_float(uint32_t u) { return std::bit_cast<float>(u); }

bool meets(const Box& a, const Box& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

Box shown_bounds(const CeElement& r) { return bounds_of(r); }

// The row as shown this frame: override, live position or the row itself.
CeElement shown_row(const State& st, uint32_t r, bool moving) {
  if (r < st.overrides.size() && st.overrides[r].present) {
    const Override& o = st.overrides[r];
    CeElement e = st.rows[r];
    e.x = o.x, e.y = o.y, e.w = o.w, e.h = o.h;
    e.opacity *= o.opacity;
    return e;
  }
  if (moving) return live_row(st, r);
  return st.rows[r];
}

bool is_moved(const State& st, uint32_t r) {
  return (r < st.selected.size() && st.selected[r]) || (r < st.carried.size() && st.carried[r]);
}

uint32_t source_of(const State& st, uint32_t r) {
  auto it = st.alias.find(r);
  return it == st.alias.end() ? r : it->second;
}

bool row_failed(const State& st, uint32_t r) { return r < st.failed.size() && (st.failed[r] & 1); }

bool row_stale(const State& st, uint32_t r, int tier) {
  return r < st.stale.size() && (st.stale[r] >> tier) & 1;
}

int32_t slot_of(const State& st, uint32_t r, int tier) {
  return r < st.slots.size() ? st.slots[r][size_t(tier)] : -1;
}

uint32_t pack_colour(const Vec4& c) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    float v = std::clamp(c[size_t(i)], 0.f, 1.f);
    out |= uint32_t(std::lround(v * 255.f)) << (8 * i);
  }
  return out;
}

void mark_used(State& st, int pool, int32_t slot, uint64_t frame) {
  PoolMeta& p = st.pools[size_t(pool)];
  if (slot >= 0 && size_t(slot) < p.last_used.size()) p.last_used[size_t(slot)] = frame;
}

// The cover-fitted uv of a picture of (pw, ph) pixels whose origin in the pool is (ox, oy).
UvRect fit_uv(double ox, double oy, double pw, double ph, const float* crop, double box_w,
              double box_h) {
  double u = 0, v = 0;
  if (crop && crop[2] > 0 && crop[3] > 0) {
    u = pw * crop[0];
    v = ph * crop[1];
    pw *= crop[2];
    ph *= crop[3];
  }
  double a = pw / std::max(ph, 1e-9), b = box_w / std::max(box_h, 1e-9);
  double w = pw, h = ph;
  if (a > b) {
    w = ph * b;
    u += (pw - w) / 2;
  } else {
    h = pw / b;
    v += (ph - h) / 2;
  }
  UvRect r{};
  r.uv0[0] = float((ox + u + 0.5) / kPoolSide);
  r.uv0[1] = float((oy + v + 0.5) / kPoolSide);
  r.uv1[0] = float((ox + u + w - 0.5) / kPoolSide);
  r.uv1[1] = float((oy + v + h - 0.5) / kPoolSide);
  return r;
}

struct SlotPlace {
  double x, y;
  uint32_t layer;
};

SlotPlace place_of(const PoolMeta& p, int32_t slot) {
  uint32_t s = uint32_t(std::max(slot, 0));
  uint32_t c = s % p.per_layer;
  return {double((c % p.per_row) * p.cell), double((c / p.per_row) * p.cell), s / p.per_layer};
}

std::pair<double, double> stored_size(const PoolMeta& p, int32_t slot) {
  auto [w, h] = slot >= 0 && size_t(slot) < p.stored.size() ? p.stored[size_t(slot)]
                                                             : std::pair<uint16_t, uint16_t>{1, 1};
  return {std::max<double>(w, 1), std::max<double>(h, 1)};
}

Inst blank_inst() {
  Inst i{};
  i.rot[0] = 1;
  i.opacity = 1;
  return i;
}

void set_clip(Inst& i, const std::array<float, 4>& clip) {
  std::copy(clip.begin(), clip.end(), i.clip);
}

// Axis-aligned bounds of an instance's quad, grown by its reach for the shape tiers.
Box inst_bounds(const Inst& i) {
  float grow = 0;
  if (i.tier == kTierPathShadow || i.tier == kTierPath || i.tier == kTierShape ||
      i.tier == kTierShadow)
    grow = std::clamp(bits_float(i.layer), 0.f, 100000.f);
  if (!std::isfinite(grow)) grow = 0;
  double hx = i.hsize[0] + grow, hy = i.hsize[1] + grow;
  double c = std::fabs(i.rot[0]), s = std::fabs(i.rot[1]);
  double ex = c * hx + s * hy, ey = s * hx + c * hy;
  return {i.center[0] - ex, i.center[1] - ey, i.center[0] + ex, i.center[1] + ey};
}

struct MaskEntry {
  uint32_t first, end;
  bool nested;
  uint32_t outer_first, outer_end;
  uint8_t outer_kind;
};

// The walk over the visible rows in paint order: instances, masks, blurred layers and the
// texture requests of the drawn rows.
class Walk {
 public:
  Walk(State& st, FrameLists& out, const FrameCtx& ctx) : st_(st), out_(out), ctx_(ctx) {}

  void run();

 private:
  std::array<float, 4> device_clip(const CeElement& e, uint32_t r) const;
  void picture(uint32_t r, const Vis& v, const CeElement& e, std::array<float, 4> clip);
  void shape(uint32_t r, const Vis& v, const CeElement& e, const std::array<float, 4>& clip);
  void glyphs(uint32_t r, const Vis& v, const CeElement& e, const std::array<float, 4>& clip);
  std::optional<std::pair<int, int32_t>> fill_texture(uint32_t r, float dist, uint8_t want);
  void request(float priority, uint32_t row, uint8_t tier) {
    st_.demand.push_back({priority, row, tier});
  }
  void end_row(uint32_t r, uint32_t first);
  void close_layer(int32_t group);

  State& st_;
  FrameLists& out_;
  const FrameCtx& ctx_;
  std::unordered_map<uint32_t, MaskEntry> masks_;
  std::optional<std::array<float, 4>> pending_round_;
  uint32_t layer_first_ = 0;
  bool in_layer_ = false;
  uint32_t under_ = 0, missing_ = 0;
};

std::array<float, 4> Walk::device_clip(const CeElement& e, uint32_t r) const {
  std::array<float, 4> none{0, 0, 0, 0};
  if (!(e.clip_x0 < e.clip_x1) || !(e.clip_y0 < e.clip_y1)) return none;
  double dx = 0, dy = 0;
  if (ctx_.moving && r < st_.selected.size() && st_.selected[r]) return none;
  if (ctx_.moving && r < st_.carried.size() && st_.carried[r]) dx = st_.drag_dx, dy = st_.drag_dy;
  double zs = ctx_.zs;
  return {float((e.clip_x0 + dx - st_.cam_x) * zs), float((e.clip_y0 + dy - st_.cam_y) * zs),
          float((e.clip_x1 + dx - st_.cam_x) * zs), float((e.clip_y1 + dy - st_.cam_y) * zs)};
}

void Walk::run() {
  int32_t open_group = -1;
  bool have_prev = false;
  uint32_t prev = 0, prev_first = 0;
  for (const Vis& v : st_.vis) {
    uint32_t r = v.row;
    if (have_prev) end_row(prev, prev_first);
    int32_t g = r < st_.blur_group.size() ? st_.blur_group[r] : -1;
    if (open_group >= 0 && g != open_group) {
      close_layer(open_group);
      open_group = -1;
    }
    if (g >= 0 && open_group < 0) {
      open_group = g;
      layer_first_ = uint32_t(out_.instances.size());
    }
    in_layer_ = open_group >= 0;
    uint32_t first = uint32_t(out_.instances.size());
    CeElement e = ctx_.moving || ctx_.animating ? shown_row(st_, r, ctx_.moving) : st_.rows[r];
    std::array<float, 4> clip = device_clip(e, r);
    if (st_.dim && r < st_.dim->count) {
      clip = {0, 0, 0, 0};
      if (r != st_.dim->spared)
        e.opacity = r < st_.dim->flags.size() && st_.dim->flags[r] ? st_.dim->below : st_.dim->above;
    }
    if (clip[2] > clip[0] &&
        (e.clip_r[0] > 0 || e.clip_r[1] > 0 || e.clip_r[2] > 0 || e.clip_r[3] > 0)) {
      float zs = float(ctx_.zs);
      pending_round_ = std::array<float, 4>{e.clip_r[0] * zs, e.clip_r[1] * zs, e.clip_r[2] * zs,
                                            e.clip_r[3] * zs};
    }
    if (e.shape == 0)
      picture(r, v, e, clip);
    else if (e.shape <= 3)
      shape(r, v, e, clip);
    // Vector paths (shape 4) are drawn by the path code.
    have_prev = true;
    prev = r;
    prev_first = first;
  }
  if (have_prev) end_row(prev, prev_first);
  if (open_group >= 0) close_layer(open_group);
  st_.stats.soft = under_;
  st_.stats.blank = missing_;
}

void Walk::end_row(uint32_t r, uint32_t first) {
  std::vector<Inst>& list = out_.instances;
  if (pending_round_) {
    for (size_t i = first; i < list.size(); ++i)
      if (list[i].clip[2] > list[i].clip[0])
        std::copy(pending_round_->begin(), pending_round_->end(), list[i].clip_r);
    pending_round_.reset();
  }
  uint32_t end = uint32_t(list.size());
  if (st_.live_tex[0].bytes && st_.live_tex[0].row == r)
    for (size_t i = first; i < end; ++i) list[i].tier = kTierLiveMask;
  else if (st_.live_tex[1].bytes && st_.live_tex[1].row == r)
    for (size_t i = first; i < end; ++i) list[i].tier = kTierLivePicture;

  uint8_t kind = r < st_.mask_kind.size() ? st_.mask_kind[r] : 0;
  int32_t mask = r < st_.mask_of.size() ? st_.mask_of[r] : -1;
  if (kind != 0) {
    if (kind == 3)
      for (size_t i = first; i < end; ++i) list[i].opacity = 1;
    MaskEntry entry{first, end, false, 0, 0, 0};
    if (mask >= 0)
      if (auto it = masks_.find(uint32_t(mask)); it != masks_.end()) {
        entry.nested = true;
        entry.outer_first = it->second.first;
        entry.outer_end = it->second.end;
        entry.outer_kind = uint8_t(uint32_t(mask) < st_.mask_kind.size() ? st_.mask_kind[uint32_t(mask)] : 1);
      }
    masks_[r] = entry;
    st_.mask_runs.push_back(MaskRun{entry.nested, entry.outer_first, entry.outer_end,
                                    entry.outer_kind, first, end, end, end, kind});
    return;
  }
  if (end == first || mask < 0) return;
  auto it = masks_.find(uint32_t(mask));
  if (it == masks_.end()) {
    // The mask was not drawn this frame: nothing of the row shows.
    list.resize(first);
    std::erase_if(st_.backdrops, [&](const Backdrop& b) { return b.at >= first; });
    return;
  }
  const MaskEntry& m = it->second;
  if (!st_.mask_runs.empty()) {
    MaskRun& last = st_.mask_runs.back();
    if (last.mask_first == m.first && last.mask_end == m.end && last.nested == m.nested &&
        last.outer_first == m.outer_first && last.outer_end == m.outer_end && last.end == first) {
      last.end = end;
      return;
    }
  }
  uint8_t mk = uint32_t(mask) < st_.mask_kind.size() ? st_.mask_kind[uint32_t(mask)] : 1;
  st_.mask_runs.push_back(
      MaskRun{m.nested, m.outer_first, m.outer_end, m.outer_kind, m.first, m.end, first, end, mk});
}

void Walk::close_layer(int32_t group) {
  auto it = st_.blur_radius.find(uint32_t(group));
  float radius = it == st_.blur_radius.end() ? 0.f : it->second;
  uint32_t first = layer_first_, end = uint32_t(out_.instances.size());
  in_layer_ = false;
  if (end <= first) return;
  Box u{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (uint32_t i = first; i < end; ++i) {
    Box b = inst_bounds(out_.instances[i]);
    u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1), std::max(u.y1, b.y1)};
  }
  if (!(u.x1 > u.x0) || !(u.y1 > u.y0)) return;
  float sigma = float(ctx_.zs * radius * 0.5);
  double pad = std::ceil(3 * double(sigma)) + 1;
  u = {u.x0 - pad, u.y0 - pad, u.x1 + pad, u.y1 + pad};
  Inst c = blank_inst();
  c.center[0] = float((u.x0 + u.x1) / 2);
  c.center[1] = float((u.y0 + u.y1) / 2);
  c.hsize[0] = float((u.x1 - u.x0) / 2);
  c.hsize[1] = float((u.y1 - u.y0) / 2);
  c.tier = kTierLayer;
  const Inst& f = out_.instances[first];
  std::copy(std::begin(f.clip), std::end(f.clip), c.clip);
  std::copy(std::begin(f.clip_r), std::end(f.clip_r), c.clip_r);
  st_.layer_runs.push_back(
      LayerRun{float(u.x0), float(u.y0), float(u.x1), float(u.y1), first, end, sigma});
  out_.instances.push_back(c);
}

std::optional<std::pair<int, int32_t>> Walk::fill_texture(uint32_t r, float dist, uint8_t want) {
  bool failed = row_failed(st_, r);
  if (!failed && (slot_of(st_, r, 0) < 0 || row_stale(st_, r, 0))) request(dist, r, 0);
  int32_t have = slot_of(st_, r, want);
  if (want > 0 && !failed && (have < 0 || row_stale(st_, r, want)) &&
      (want == 1 || (ctx_.settled && (!ctx_.animating || st_.sharp_scroll))))
    request(dist + float(want) * 1e6f, r, want);
  int tier = -1;
  if (have >= 0)
    tier = want;
  else
    for (int t = 4; t >= 0; --t)
      if (slot_of(st_, r, t) >= 0) {
        tier = t;
        break;
      }
  if (tier < 0) return std::nullopt;
  int32_t slot = slot_of(st_, r, tier);
  mark_used(st_, tier, slot, ctx_.frame);
  return std::pair{tier, slot};
}

void Walk::picture(uint32_t r, const Vis& v, const CeElement& e, std::array<float, 4> clip) {
  double zs = ctx_.zs;
  float hw = float(e.w * zs / 2), hh = float(e.h * zs / 2);
  if (st_.record_drawn)
    st_.drawn_boxes.push_back({double(v.cx), double(v.cy), double(r), double(hw), double(hh)});
  uint32_t src = source_of(st_, r);
  bool failed = row_failed(st_, src);
  bool sprites = st_.sprites_animate;
  uint8_t mode = r < st_.media_mode.size() ? st_.media_mode[r] : 0;
  auto resident = [&](int t) {
    uint32_t owner = t <= 4 ? src : r;
    return slot_of(st_, owner, t) >= 0;
  };
  int tier = -1;
  if (resident(7) || resident(5)) {
    if (mode == 3 && resident(6) && sprites)
      tier = 6;
    else
      tier = resident(7) ? 7 : 5;
  } else if (resident(6) && mode >= 1 && mode <= 3) {
    tier = 6;
  } else {
    if (resident(v.tier)) tier = v.tier;
    for (int t = v.tier + 1; tier < 0 && t <= 4; ++t)
      if (resident(t)) tier = t;
    for (int t = int(v.tier) - 1; tier < 0 && t >= 0; --t)
      if (resident(t)) tier = t;
  }

  // Requests of the drawn picture.
  float d = v.dist;
  if (!failed && (slot_of(st_, src, 0) < 0 || row_stale(st_, src, 0))) request(d, src, 0);
  if (st_.warm_until && v.tier >= 2 && slot_of(st_, src, 1) < 0 && !failed) request(d, src, 1);
  if (v.tier > 0 && !failed) {
    bool have = slot_of(st_, src, v.tier) >= 0 && !row_stale(st_, src, v.tier);
    if (!have && (v.tier == 1 || (ctx_.settled && (!ctx_.animating || st_.sharp_scroll))))
      request(d + float(v.tier) * 1e6f, src, v.tier);
  }
  if (!failed && (tier < 0 || (tier < int(v.tier) && tier <= 4))) ++under_;
  if (tier < 0 && !failed) {
    ++missing_;
    if (st_.missing_sample.size() < 4) st_.missing_sample.push_back(r);
  }
  if (st_.paint_trace && r >= st_.paint_trace->first_row &&
      st_.paint_trace->entries.size() < kTraceCap)
    st_.paint_trace->entries.push_back(
        CePaintTrace{uint32_t(ctx_.frame), int32_t(r),
                     uint32_t(tier + 1) + (std::min(hw, hh) < 0.5f ? 256u : 0u)});

  Inst in = blank_inst();
  in.center[0] = v.cx;
  in.center[1] = v.cy;
  in.hsize[0] = hw;
  in.hsize[1] = hh;
  in.rot[0] = float(std::cos(e.angle));
  in.rot[1] = float(std::sin(e.angle));
  in.opacity = e.opacity;
  if (tier < 0) {
    in.tier = kTierPlaceholder;
    set_clip(in, clip);
    out_.instances.push_back(in);
    glyphs(r, v, e, clip);
    return;
  }
  uint32_t owner = tier <= 4 ? src : r;
  int32_t slot = slot_of(st_, owner, tier);
  mark_used(st_, tier, slot, ctx_.frame);
  const PoolMeta& pool = st_.pools[size_t(tier)];
  SlotPlace place = place_of(pool, slot);
  auto [pw, ph] = stored_size(pool, slot);
  const float* crop = e.crop_w > 0 ? &e.crop_x : nullptr;
  UvRect uv{};
  if (tier == 6) {
    uint64_t f = 0;
    if (sprites)
      f = uint64_t(std::max(0.0, std::chrono::duration<double>(ctx_.now - st_.epoch).count()) * 12);
    uint64_t cell = (f + 7ull * r) % 36;
    uv = fit_uv(place.x + double(cell % 6) * 42, place.y + double(cell / 6) * 42, 42, 42, crop,
                e.w, e.h);
  } else {
    uv = fit_uv(place.x, place.y, pw, ph, crop, e.w, e.h);
  }
  if (e.flip & 1) std::swap(uv.uv0[0], uv.uv1[0]);
  if (e.flip & 2) std::swap(uv.uv0[1], uv.uv1[1]);
  std::copy(std::begin(uv.uv0), std::end(uv.uv0), in.uv0);
  std::copy(std::begin(uv.uv1), std::end(uv.uv1), in.uv1);
  in.layer = place.layer;
  in.tier = uint32_t(tier);
  if (e.crop_angle != 0 && tier != 6 && !(e.flags & 2)) {
    in.stroke_px = e.crop_angle;
    in.radii[0] = float((place.x + 0.5) / kPoolSide);
    in.radii[1] = float((place.y + 0.5) / kPoolSide);
    in.radii[2] = float((place.x + pw - 0.5) / kPoolSide);
    in.radii[3] = float((place.y + ph - 0.5) / kPoolSide);
  }
  if (e.radius > 0 && e.angle == 0) {
    float x0 = v.cx - hw, y0 = v.cy - hh, x1 = v.cx + hw, y1 = v.cy + hh;
    bool no_clip = !(clip[2] > clip[0]);
    bool inside = !no_clip && x0 >= clip[0] && y0 >= clip[1] && x1 <= clip[2] && y1 <= clip[3];
    if (no_clip || inside) {
      clip = {x0, y0, x1, y1};
      float rr = std::min(float(e.radius * zs), std::min(hw, hh));
      std::fill(std::begin(in.clip_r), std::end(in.clip_r), rr);
      pending_round_.reset();
    }
  }
  set_clip(in, clip);
  out_.instances.push_back(in);
  glyphs(r, v, e, clip);
}

void Walk::glyphs(uint32_t r, const Vis& v, const CeElement& e, const std::array<float, 4>& clip) {
  if (r >= st_.texts.size() || !st_.texts[r]) return;
  float zs = float(ctx_.zs);
  float c = float(std::cos(e.angle)), s = float(std::sin(e.angle));
  float hw = float(e.w) * zs / 2, hh = float(e.h) * zs / 2;
  for (const Glyph& g : *st_.texts[r]) {
    Inst in = blank_inst();
    float lx = (g.x + g.w / 2) * zs - hw, ly = (g.y + g.h / 2) * zs - hh;
    float ghw = g.w * zs / 2, ghh = g.h * zs / 2;
    if (c == 1 && s == 0 && g.raster > 0 && std::fabs(zs - g.raster) <= g.raster * 1e-4f) {
      float left = std::round(v.cx + lx - ghw), top = std::round(v.cy + ly - ghh);
      lx = left + ghw - v.cx;
      ly = top + ghh - v.cy;
    }
    in.center[0] = v.cx + lx * c - ly * s;
    in.center[1] = v.cy + lx * s + ly * c;
    in.hsize[0] = ghw;
    in.hsize[1] = ghh;
    in.rot[0] = c;
    in.rot[1] = s;
    in.uv0[0] = g.left, in.uv0[1] = g.top, in.uv1[0] = g.right, in.uv1[1] = g.bottom;
    in.tier = g.kind == 1 ? kTierColourGlyph : g.kind == 2 ? kTierBar : kTierGlyph;
    in.fill = g.ink;
    in.opacity = e.opacity;
    set_clip(in, clip);
    out_.instances.push_back(in);
  }
}

void Walk::shape(uint32_t r, const Vis& v, const CeElement& e, const std::array<float, 4>& clip) {
  double zs = ctx_.zs;
  float hw = float(e.w * zs / 2), hh = float(e.h * zs / 2);
  float c = float(std::cos(e.angle)), s = float(std::sin(e.angle));
  std::shared_ptr<const std::vector<Vec4>> src =
      r < st_.paints.size() ? st_.paints[r] : nullptr;
  if (src && (src->empty() || (*src)[0][0] == -7.f)) src = nullptr;
  std::optional<uint32_t> b;
  float outset = 0, grow = 0;
  std::array<float, 4> radii{};
  radii.fill(float(e.radius * zs));
  std::vector<Inst> shadows;
  ImageFill img;
  std::optional<std::pair<uint32_t, float>> backdrop;
  if (src && src->size() >= 3) {
    b = uint32_t(out_.blocks.size());
    out_.blocks.insert(out_.blocks.end(), src->begin(), src->end());
    std::span<Vec4> blk(out_.blocks.data() + *b, src->size());
    float z = float(zs);
    for (float& x : blk[1]) x *= z;
    blk[2][0] *= z, blk[2][1] *= z, blk[2][2] *= z;
    bool per_side = (uint32_t(std::max(blk[2][3], 0.f)) & 1) != 0;
    if (per_side && blk.size() > 3)
      for (float& x : blk[3]) x *= z;
    std::copy(blk[1].begin(), blk[1].end(), radii.begin());
    uint32_t nf = uint32_t(std::max(blk[0][0], 0.f)), ns = uint32_t(std::max(blk[0][1], 0.f));
    uint32_t ne = uint32_t(std::max(blk[0][2], 0.f));
    float weight = blk[2][0];
    float align = blk[0][3];
    if (weight > 0 && ns > 0) outset = align > 1.5f ? weight : align > 0.5f ? weight / 2 : 0;
    size_t base = 3 + (per_side ? 1 : 0);
    size_t fx = base + 4 * size_t(nf + ns);
    for (uint32_t j = 0; j < ne && fx + 3 * j + 2 < blk.size(); ++j) {
      Vec4& head = blk[fx + 3 * j];
      Vec4& more = blk[fx + 3 * j + 1];
      const Vec4& colour = blk[fx + 3 * j + 2];
      head[1] *= z, head[2] *= z, head[3] *= z, more[0] *= z;
      if (!(more[1] > 0.5f)) continue;
      int kind = int(head[0]);
      if (kind == 1) {
        Inst sh = blank_inst();
        float ox = head[1], oy = head[2], blur = head[3], spread = more[0];
        sh.center[0] = v.cx + ox * c - oy * s;
        sh.center[1] = v.cy + ox * s + oy * c;
        sh.hsize[0] = std::max(hw + outset + spread, 0.f);
        sh.hsize[1] = std::max(hh + outset + spread, 0.f);
        sh.rot[0] = c, sh.rot[1] = s;
        sh.layer = float_bits(blur * 3 + 1);
        sh.tier = kTierShadow;
        sh.opacity = e.opacity;
        sh.fill = pack_colour(colour);
        sh.stroke_px = blur;
        sh.shape = e.shape;
        bool ring = nf == 0 && ns > 0 && weight > 0;
        sh.radius_px = ring ? std::max(weight + 2 * spread, 0.5f) : 0;
        for (int k = 0; k < 4; ++k)
          sh.radii[k] = radii[size_t(k)] > 0 ? radii[size_t(k)] + outset + spread : 0;
        set_clip(sh, clip);
        shadows.push_back(sh);
      } else if (kind == 3) {
        if (in_layer_)
          more[1] = 0;
        else
          grow = std::max(grow, head[3] * 1.5f + 1);
      }
    }
    img = image_fill(blk);
    backdrop = backdrop_of(blk, 1.0);
  }
  out_.instances.insert(out_.instances.end(), shadows.begin(), shadows.end());

  if (img.kind != 2) {
    uint8_t want = v.tier;
    if (img.kind == 1)
      want = size_tier(std::max(e.w / std::max<double>(img.crop[2], 1e-6),
                                e.h / std::max<double>(img.crop[3], 1e-6)) *
                       zs);
    if (auto tex = fill_texture(r, v.dist, want)) {
      Inst in = blank_inst();
      auto [tier, slot] = *tex;
      const PoolMeta& pool = st_.pools[size_t(tier)];
      SlotPlace place = place_of(pool, slot);
      auto [pw, ph] = stored_size(pool, slot);
      bool odd = img.turns % 2 == 1;
      double bw = odd ? e.h : e.w, bh = odd ? e.w : e.h;
      float qhw = hw, qhh = hh;
      UvRect uv{};
      if (img.mode == 2 && img.kind == 1) {
        float x = img.crop[0], y = img.crop[1], w = img.crop[2], h = img.crop[3];
        float t[4] = {x, y, w, h};
        if (img.turns == 1) t[0] = y, t[1] = 1 - x - w, t[2] = h, t[3] = w;
        if (img.turns == 2) t[0] = 1 - x - w, t[1] = 1 - y - h;
        if (img.turns == 3) t[0] = 1 - y - h, t[1] = x, t[2] = h, t[3] = w;
        uv = fit_uv(place.x, place.y, pw, ph, t, pw * t[2], ph * t[3]);
      } else if (img.mode == 0 || img.mode == 2) {
        uv = fit_uv(place.x, place.y, pw, ph, nullptr, bw, bh);
      } else {
        uv = fit_uv(place.x, place.y, pw, ph, nullptr, pw, ph);
        if (img.mode == 1) {
          double a = odd ? ph / pw : pw / ph, bb = double(hw) / std::max(double(hh), 1e-9);
          if (a > bb)
            qhh = float(hw / a);
          else
            qhw = float(a * hh);
        }
      }
      std::copy(std::begin(uv.uv0), std::end(uv.uv0), in.uv0);
      std::copy(std::begin(uv.uv1), std::end(uv.uv1), in.uv1);
      in.center[0] = v.cx, in.center[1] = v.cy;
      in.hsize[0] = qhw, in.hsize[1] = qhh;
      in.rot[0] = c, in.rot[1] = s;
      in.layer = place.layer;
      in.tier = uint32_t(tier);
      in.opacity = e.opacity * img.opacity;
      in.stroke_px = hw;
      in.radius_px = hh;
      in.shape = e.shape + img.mode * 256 + img.turns * 4096;
      if (img.mode == 3) {
        double tw = odd ? img.size[1] : img.size[0], th = odd ? img.size[0] : img.size[1];
        in.fill = uint32_t(half_bits(float(std::max(tw * zs, 1.0)))) |
                  uint32_t(half_bits(float(std::max(th * zs, 1.0)))) << 16;
      }
      std::copy(radii.begin(), radii.end(), in.radii);
      set_clip(in, clip);
      if (st_.ghost_of == r && img.kind == 1) {
        // The whole picture behind the cropped one, as while its crop is edited.
        Inst g = in;
        double cw = std::max<double>(img.crop[2], 1e-6), ch = std::max<double>(img.crop[3], 1e-6);
        double gw = e.w / cw, gh = e.h / ch;
        double gx = e.x - gw * img.crop[0], gy = e.y - gh * img.crop[1];
        UvRect guv = fit_uv(place.x, place.y, pw, ph, nullptr, gw, gh);
        std::copy(std::begin(guv.uv0), std::end(guv.uv0), g.uv0);
        std::copy(std::begin(guv.uv1), std::end(guv.uv1), g.uv1);
        g.center[0] = float((gx + gw / 2 - st_.cam_x) * zs);
        g.center[1] = float((gy + gh / 2 - st_.cam_y) * zs);
        g.hsize[0] = float(gw * zs / 2), g.hsize[1] = float(gh * zs / 2);
        g.stroke_px = g.hsize[0], g.radius_px = g.hsize[1];
        g.opacity = e.opacity * 0.35f;
        std::fill(std::begin(g.clip), std::end(g.clip), 0.f);
        std::fill(std::begin(g.radii), std::end(g.radii), 0.f);
        out_.instances.push_back(g);
      }
      out_.instances.push_back(in);
    }
  }

  float reach = outset + grow + 1;
  if (backdrop) {
    Inst probe = blank_inst();
    probe.center[0] = v.cx, probe.center[1] = v.cy;
    probe.hsize[0] = hw + reach, probe.hsize[1] = hh + reach;
    probe.rot[0] = c, probe.rot[1] = s;
    Box bb = inst_bounds(probe);
    st_.backdrops.push_back(Backdrop{float(bb.x0), float(bb.y0), float(bb.x1), float(bb.y1),
                                     uint32_t(out_.instances.size()), backdrop->second});
  }
  Inst in = blank_inst();
  in.center[0] = v.cx, in.center[1] = v.cy;
  in.hsize[0] = hw, in.hsize[1] = hh;
  in.rot[0] = c, in.rot[1] = s;
  in.layer = float_bits(reach);
  in.tier = kTierShape;
  in.opacity = e.opacity;
  in.fill = e.fill;
  in.stroke = e.stroke;
  in.stroke_px = float(e.stroke_w * zs);
  in.shape = e.shape + e.stroke_style * 256;
  in.radius_px = float(e.radius * zs);
  set_clip(in, clip);
  in.paint = b ? *b + 1 : 0;
  std::copy(radii.begin(), radii.end(), in.radii);
  out_.instances.push_back(in);
  glyphs(r, v, e, clip);
}

// Texture requests beyond the drawn rows: look-ahead, destination warm-up, background
// thumbnails; then the order, the cap and the ageing of handed-out requests.
void finish_requests(State& st, const FrameCtx& ctx, const std::array<uint32_t, 5>& wanted) {
  std::vector<Request>& demand = st.demand;
  auto pictureish = [&](uint32_t r) {
    const CeElement& e = st.rows[r];
    return e.shape == 0 && !(e.flags & 1) && e.opacity > 0 && !row_failed(st, r) &&
           !st.alias.count(r);
  };
  auto pool_slots = [&](int t) {
    const PoolMeta& p = st.pools[size_t(t)];
    return double(p.per_layer) * p.layers;
  };
  std::vector<uint32_t> found;

  if (st.look_ahead > 0 && ctx.settled) {
    if (st.cam_y != st.last_cam_y) {
      st.scroll_dir = st.cam_y < st.last_cam_y ? -1 : 1;
      st.last_cam_y = st.cam_y;
    }
    double h = ctx.view.y1 - ctx.view.y0, a = st.look_ahead;
    Box band{ctx.view.x0, 0, ctx.view.x1, 0};
    band.y0 = st.scroll_dir > 0 ? st.cam_y - h * a / 2 : st.cam_y - h * a;
    band.y1 = st.scroll_dir > 0 ? ctx.view.y1 + h * a : ctx.view.y1 + h * a / 2;
    found.clear();
    st.grid.query(band, found);
    std::vector<std::pair<float, uint32_t>> cands;
    for (uint32_t r : found) {
      if (r >= st.rows.size() || !pictureish(r)) continue;
      Box b = bounds_of(st.rows[r]);
      if (meets(b, ctx.view)) continue;
      bool below = b.y0 > ctx.view.y1;
      double dist = (below ? b.y0 - ctx.view.y1 : ctx.view.y0 - b.y1) * ctx.zs;
      if ((below ? 1 : -1) != st.scroll_dir) dist *= 2;
      cands.push_back({float(std::max(dist, 0.0)), r});
    }
    std::sort(cands.begin(), cands.end());
    std::array<double, 5> budget{};
    for (int t = 2; t <= 4; ++t)
      budget[size_t(t)] = std::max(pool_slots(t) - wanted[size_t(t)] - 4, 0.0);
    for (auto [p, r] : cands) {
      const CeElement& e = st.rows[r];
      if (slot_of(st, r, 0) < 0) demand.push_back({4e6f + p, r, 0});
      uint8_t t = size_tier(std::max(e.w, e.h) * ctx.zs);
      if (t < 2 || budget[t] < 1) continue;
      budget[t] -= 1;
      int32_t slot = slot_of(st, r, t);
      if (slot < 0)
        demand.push_back({p + 5e5f + float(t) * 1e6f, r, t});
      else
        mark_used(st, t, slot, ctx.frame);
    }
  }

  if (ctx.animating || st.glide_to) {
    Box dest = ctx.view;
    double dz = ctx.zs;
    if (st.glide_to) {
      auto [gx, gy, gz] = *st.glide_to;
      dz = gz * st.scale;
      dest = {gx, gy, gx + st.width_px / dz, gy + st.height_px / dz};
    }
    found.clear();
    if (st.grid.bounds.x0 >= dest.x0 && st.grid.bounds.y0 >= dest.y0 &&
        st.grid.bounds.x1 <= dest.x1 && st.grid.bounds.y1 <= dest.y1) {
      for (uint32_t r = 0; r < st.rows.size(); ++r) found.push_back(r);
    } else {
      st.grid.query(dest, found);
    }
    for (auto& [r, a] : st.anims)
      if (a.to) found.push_back(r);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<std::tuple<float, uint32_t, uint8_t>> cands;
    double dcx = (dest.x0 + dest.x1) / 2, dcy = (dest.y0 + dest.y1) / 2;
    for (uint32_t r : found) {
      if (r >= st.rows.size() || !pictureish(r)) continue;
      CeElement e = st.rows[r];
      if (auto it = st.anims.find(r); it != st.anims.end() && it->second.to) {
        auto [x, y, w, h] = *it->second.to;
        e.x = x, e.y = y, e.w = w, e.h = h;
      }
      Box b = bounds_of(e);
      double size = std::max(e.w, e.h) * dz;
      if (!meets(b, dest) || size < 64) continue;
      uint8_t t = size <= 256 ? 2 : size <= 1024 ? 3 : 4;
      double cx = (b.x0 + b.x1) / 2 - dcx, cy = (b.y0 + b.y1) / 2 - dcy;
      cands.push_back({float(std::hypot(cx, cy) * dz), r, t});
    }
    std::sort(cands.begin(), cands.end());
    std::array<double, 5> seen{double(wanted[0]), double(wanted[1]), double(wanted[2]),
                               double(wanted[3]), double(wanted[4])};
    std::unordered_map<uint32_t, uint8_t> now_wanted;
    for (const Vis& v : st.vis) now_wanted[v.row] = v.tier;
    for (auto& [p, r, t] : cands)
      if (auto it = now_wanted.find(r); it != now_wanted.end() && it->second == t)
        seen[t] = std::max(seen[t] - 1, 0.0);
    std::array<double, 5> budget{};
    for (int t = 2; t <= 4; ++t)
      budget[size_t(t)] = std::max(std::floor(pool_slots(t) * 7 / 8) - seen[size_t(t)] - 4, 0.0);
    for (auto& [p, r, t] : cands) {
      if (budget[t] < 1) continue;
      budget[t] -= 1;
      int32_t slot = slot_of(st, r, t);
      if (slot < 0)
        demand.push_back({p + 5e5f + float(t) * 1e6f, r, t});
      else
        mark_used(st, t, slot, ctx.frame);
    }
  }

  st.big_wants.clear();
  for (const Request& q : demand)
    if (q.tier >= 2) st.big_wants[q.row] = q.tier;

  if (st.thumbs_missing > 0 && demand.size() < 512 && !st.rows.empty()) {
    size_t n = st.rows.size(), asked = 0;
    uint64_t pos = st.bg_cursor % n;
    for (size_t k = 0; k < n && asked < 1024; ++k) {
      uint32_t r = uint32_t((pos + k) % n);
      st.bg_cursor = (r + 1) % n;
      if (st.rows[r].shape != 0 || slot_of(st, r, 0) >= 0 || row_failed(st, r) ||
          st.demand_age.count(demand_key(r, 0)) || st.alias.count(r))
        continue;
      demand.push_back({5e6f + float(asked), r, 0});
      ++asked;
    }
  }

  auto by_priority = [](const Request& a, const Request& b) { return a.priority < b.priority; };
  if (demand.size() > 4096) {
    std::nth_element(demand.begin(), demand.begin() + 4096, demand.end(), by_priority);
    demand.resize(4096);
  }
  std::sort(demand.begin(), demand.end(), by_priority);
  std::erase_if(st.demand_age,
                [&](const auto& e) { return ctx.frame >= e.second + 600; });
}

}  // namespace

uint8_t size_tier(double px) {
  return px <= 32 ? 0 : px <= 64 ? 1 : px <= 256 ? 2 : px <= 1024 ? 3 : 4;
}

uint16_t half_bits(float v) {
  if (!(v >= 6.103515625e-05f)) return 0;  // below 2^-14 (and NaN)
  if (v >= 65536.f) return 0x7BFF;
  uint32_t f = std::bit_cast<uint32_t>(v);
  uint32_t exp = ((f >> 23) & 0xFF) - 127 + 15;
  if (exp >= 31) return 0x7BFF;
  return uint16_t((exp << 10) | ((f >> 13) & 0x3FF));
}

CeElement live_row(const State& st, uint32_t r) {
  CeElement e = st.rows[r];
  bool selected = r < st.selected.size() && st.selected[r];
  bool carried = r < st.carried.size() && st.carried[r];
  if (selected && st.xf) {
    const XForm& f = *st.xf;
    double cx = e.x + e.w / 2 - f.px, cy = e.y + e.h / 2 - f.py;
    double ca = std::cos(-f.axis), sa = std::sin(-f.axis);
    double ux = (cx * ca - cy * sa) * f.sx, uy = (cx * sa + cy * ca) * f.sy;
    double c1x = ux * std::cos(f.axis) - uy * std::sin(f.axis) + f.px;
    double c1y = ux * std::sin(f.axis) + uy * std::cos(f.axis) + f.py;
    double dx = c1x - f.rx, dy = c1y - f.ry;
    double cr = std::cos(f.angle), sr = std::sin(f.angle);
    double c2x = f.rx + dx * cr - dy * sr, c2y = f.ry + dx * sr + dy * cr;
    double rel = std::fmod(e.angle - f.axis, kPi);
    if (rel < 0) rel += kPi;
    double w, h;
    if (rel < 1e-6 || rel > kPi - 1e-6 || std::fabs(f.sx - f.sy) < 1e-9) {
      w = e.w * std::fabs(f.sx);
      h = e.h * std::fabs(f.sy);
    } else {
      double k = std::sqrt(std::fabs(f.sx * f.sy));
      w = e.w * k;
      h = e.h * k;
    }
    e.w = w, e.h = h;
    e.angle += f.angle;
    e.x = c2x - w / 2 + st.drag_dx;
    e.y = c2y - h / 2 + st.drag_dy;
  } else if (selected || carried) {
    e.x += st.drag_dx;
    e.y += st.drag_dy;
  }
  return e;
}

UvRect slot_uv(const State& st, int pool, int32_t slot, const float* crop, double box_w,
               double box_h) {
  const PoolMeta& p = st.pools[size_t(pool)];
  SlotPlace place = place_of(p, slot);
  auto [pw, ph] = stored_size(p, slot);
  UvRect r = fit_uv(place.x, place.y, pw, ph, crop, box_w, box_h);
  r.layer = place.layer;
  return r;
}

ImageFill image_fill(std::span<const Vec4> block) {
  ImageFill f;
  if (block.size() < 3) return f;
  uint32_t nf = uint32_t(std::max(block[0][0], 0.f));
  size_t base = 3 + ((uint32_t(std::max(block[2][3], 0.f)) & 1) ? 1 : 0);
  for (uint32_t i = nf; i-- > 0;) {
    size_t p = base + 4 * size_t(i);
    if (p + 3 >= block.size() || int(block[p][0]) != 5) continue;
    const Vec4 &a = block[p], &b = block[p + 1];
    uint32_t q = uint32_t(std::max(b[3], 0.f));
    f.mode = std::min(uint32_t(std::max(b[0], 0.f)), 3u);
    f.opacity = a[1];
    f.turns = q % 4;
    bool cropped = q >= 4 && f.mode == 2;
    f.kind = cropped ? 1 : 0;
    f.crop[0] = cropped ? a[2] : 0;
    f.crop[1] = cropped ? a[3] : 0;
    f.crop[2] = cropped ? b[1] : 1;
    f.crop[3] = cropped ? b[2] : 1;
    f.size[0] = b[1];
    f.size[1] = b[2];
    return f;
  }
  return f;
}

std::optional<std::pair<uint32_t, float>> backdrop_of(std::span<Vec4> block, double zs) {
  if (block.size() < 3) return std::nullopt;
  uint32_t nf = uint32_t(std::max(block[0][0], 0.f)), ns = uint32_t(std::max(block[0][1], 0.f));
  uint32_t ne = uint32_t(std::max(block[0][2], 0.f));
  uint32_t flags = uint32_t(std::max(block[2][3], 0.f));
  size_t fx = 3 + (flags & 1 ? 1 : 0) + 4 * size_t(nf + ns);
  float radius = 0;
  for (uint32_t j = 0; j < ne && fx + 3 * j + 1 < block.size(); ++j) {
    const Vec4 &h = block[fx + 3 * j], &m = block[fx + 3 * j + 1];
    if (int(h[0]) == 4 && m[1] > 0.5f) radius = std::max(radius, float(0.5 * h[3] * zs));
  }
  uint32_t mode = (flags >> 1) & 31;
  if (radius > 0) {
    block[2][3] = float(flags | 64u);
    return std::pair{mode, radius};
  }
  if (mode < 2) return std::nullopt;
  return std::pair{mode, 0.f};
}

void build_frame(State& st, FrameLists& out, Clock::time_point now) {
  out.instances.clear();
  out.outlines.clear();
  out.blocks.clear();
  st.backdrops.clear();
  st.mask_runs.clear();
  st.layer_runs.clear();
  st.missing_sample.clear();
  st.drawn_boxes.clear();
  st.demand.clear();
  st.video_wants.clear();

  // Animations: drop the finished ones, then this frame's boxes.
  std::erase_if(st.anims, [&](const auto& e) {
    const Anim& a = e.second;
    if (!a.start) return false;
    double t = std::max(0.0, std::chrono::duration<double>(now - *a.start).count());
    return t >= a.secs;
  });
  for (uint32_t r : st.overridden)
    if (r < st.overrides.size()) st.overrides[r].present = false;
  st.overridden.clear();
  if (!st.anims.empty()) {
    st.overrides.resize(st.rows.size());
    for (const auto& [r, a] : st.anims) {
      if (r >= st.rows.size()) continue;
      double p = 0;
      if (a.start) {
        double t = std::chrono::duration<double>(now - *a.start).count();
        p = t > 0 ? std::min(t / std::max(a.secs, 0.001), 1.0) : 0;
      }
      double e = 1 - std::pow(1 - p, a.quintic ? 5 : 3);
      const CeElement& row = st.rows[r];
      std::array<double, 4> to = a.to ? *a.to : std::array<double, 4>{row.x, row.y, row.w, row.h};
      Override& o = st.overrides[r];
      o.present = true;
      o.x = a.from[0] + (to[0] - a.from[0]) * e;
      o.y = a.from[1] + (to[1] - a.from[1]) * e;
      o.w = a.from[2] + (to[2] - a.from[2]) * e;
      o.h = a.from[3] + (to[3] - a.from[3]) * e;
      o.opacity = a.fade ? float(e) : 1.f;
      st.overridden.push_back(r);
    }
  }

  if (st.paint_trace && st.paint_trace->entries.size() < kTraceCap) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - st.paint_trace->began)
                  .count();
    uint32_t t = us < 0 ? 0 : us > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(us);
    uint64_t x = std::bit_cast<uint64_t>(st.cam_x), y = std::bit_cast<uint64_t>(st.cam_y),
             z = std::bit_cast<uint64_t>(st.zoom);
    uint64_t hash = (x >> 32) ^ x ^ (y >> 11) ^ std::rotl(y, 21) ^ std::rotl(z, 10) ^ (z >> 22);
    uint32_t frame = uint32_t(st.frame_no);
    st.paint_trace->entries.push_back({frame, -1, t});
    st.paint_trace->entries.push_back({frame, -2, uint32_t(hash)});
  }

  FrameCtx ctx;
  ctx.now = now;
  ctx.frame = st.frame_no;
  ctx.zs = st.zoom * st.scale;
  if (!(ctx.zs > 0) || !std::isfinite(ctx.zs)) ctx.zs = 1;
  ctx.view = {st.cam_x, st.cam_y, st.cam_x + st.width_px / ctx.zs,
              st.cam_y + st.height_px / ctx.zs};
  ctx.centre_x = float(st.width_px) / 2;
  ctx.centre_y = float(st.height_px) / 2;
  ctx.moving = (st.drag_dx != 0 || st.drag_dy != 0 || st.xf) &&
               (!st.selection.empty() || !st.carried_list.empty());
  ctx.settled = st.sharp_scroll || now - st.last_motion > std::chrono::milliseconds(150);
  ctx.animating = !st.anims.empty();

  // Visible rows.
  std::vector<uint32_t> visible = std::move(st.visible);
  std::vector<Vis> vis = std::move(st.vis);
  visible.clear();
  vis.clear();
  const Box& all = st.grid.bounds;
  bool whole = all.x0 >= ctx.view.x0 && all.y0 >= ctx.view.y0 && all.x1 <= ctx.view.x1 &&
               all.y1 <= ctx.view.y1;
  if (!ctx.moving && whole) {
    visible.resize(st.rows.size());
    for (uint32_t r = 0; r < visible.size(); ++r) visible[r] = r;
  } else {
    st.grid.query(ctx.view, visible);
  }
  if (ctx.moving) {
    std::erase_if(visible, [&](uint32_t r) { return is_moved(st, r); });
    std::vector<uint32_t> moved;
    for (const auto* list : {&st.selection, &st.carried_list})
      for (uint32_t r : *list)
        if (r < st.rows.size() && meets(bounds_of(live_row(st, r)), ctx.view)) moved.push_back(r);
    std::sort(moved.begin(), moved.end());
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    std::vector<uint32_t> merged;
    merged.reserve(visible.size() + moved.size());
    std::merge(visible.begin(), visible.end(), moved.begin(), moved.end(),
               std::back_inserter(merged));
    visible = std::move(merged);
  } else if (ctx.animating) {
    for (const auto& [r, a] : st.anims)
      if (r < st.rows.size()) visible.push_back(r);
    std::sort(visible.begin(), visible.end());
    visible.erase(std::unique(visible.begin(), visible.end()), visible.end());
  }

  std::array<uint32_t, 5> wanted{};
  bool plain = !ctx.moving && !ctx.animating;
  for (uint32_t r : visible) {
    CeElement e = plain ? st.rows[r] : shown_row(st, r, ctx.moving);
    if (!plain && !meets(shown_bounds(e), ctx.view)) continue;
    Vis v;
    v.cx = float((e.x + e.w / 2 - st.cam_x) * ctx.zs);
    v.cy = float((e.y + e.h / 2 - st.cam_y) * ctx.zs);
    v.row = r;
    v.dist = std::hypot(v.cx - ctx.centre_x, v.cy - ctx.centre_y);
    double size = std::max(e.w, e.h) * ctx.zs;
    v.want = v.tier = size_tier(size);
    wanted[v.tier] += 1;
    if ((e.flags & 1) && size >= 10.2 && !st.anims.count(r))
      st.video_wants.push_back({v.dist, r, uint32_t(size)});
    vis.push_back(v);
  }

  // Pool budget of the larger tiers: the farthest rows step down a tier.
  for (int t = 4; t >= 2; --t) {
    PoolMeta& p = st.pools[size_t(t)];
    uint64_t budget = uint64_t(p.per_layer) * p.layers * 7 / 8;
    if (wanted[size_t(t)] <= budget) continue;
    if (!p.fixed && p.layers < st.pool_max[size_t(t)]) {
      uint64_t need = uint64_t(wanted[size_t(t)]) * 8 / 7;
      uint64_t layers = (p.per_layer + need + (need + 1) / 4) / p.per_layer;
      layers = std::clamp<uint64_t>(layers, p.layers + 1, st.pool_max[size_t(t)]);
      st.pool_grow[size_t(t)] = std::max(st.pool_grow[size_t(t)], uint32_t(layers));
    }
    std::vector<Vis*> rows;
    for (Vis& v : vis)
      if (v.tier == t) rows.push_back(&v);
    std::sort(rows.begin(), rows.end(), [](const Vis* a, const Vis* b) { return a->dist < b->dist; });
    for (size_t i = size_t(budget); i < rows.size(); ++i) {
      rows[i]->tier = rows[i]->want = uint8_t(t - 1);
      wanted[size_t(t)] -= 1;
      wanted[size_t(t - 1)] += 1;
    }
  }

  st.visible = std::move(visible);
  st.vis = std::move(vis);
  Walk(st, out, ctx).run();
  finish_requests(st, ctx, wanted);

  // The count only feeds the background scan, which runs below 512 requests; while the frame
  // asks for more, a count above 0 stays as it was instead of walking the whole table again.
  if (st.thumbs_missing == 0 || st.demand.size() < 512) {
    uint32_t missing = 0, aliased = 0;
    for (uint32_t r = 0; r < st.rows.size(); ++r) {
      if (slot_of(st, r, 0) >= 0 || st.rows[r].shape != 0 || row_failed(st, r)) continue;
      ++missing;
      aliased += st.alias.count(r) ? 1 : 0;
    }
    st.thumbs_missing = missing - aliased;
  }
  st.stats.drawn = uint32_t(out.instances.size());
  if (st.stats.blank > 0) st.stats.blank_frames += 1;
  st.stats.demand = uint32_t(st.demand.size());
  st.stats.inflight = uint32_t(st.demand_age.size());
}

}  // namespace zefra_engine
