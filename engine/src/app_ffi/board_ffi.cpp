// The board index exports: the shell fills the input state machine's copy of the board and asks
// it for hits, picks, carried rows, grips and the back-to-content pill. Each export holds the App
// lock for its index work alone.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app_ffi/app_side.hpp"
#include "core_ffi/frame.hpp"
#include "render/table.hpp"
#include "zefra_app/small.hpp"
#include "zefra_engine/ce_app.h"

namespace zefra_engine {

namespace {

namespace zb = zefra_app::board;

std::vector<zb::Item> blank_items(size_t n) { return std::vector<zb::Item>(n); }

}  // namespace

void board_set(CeEngine& e, size_t n) {
  std::lock_guard lock(e.app->lock);
  e.app->app.board.set(blank_items(n));
}

void board_append(CeEngine& e, size_t n) {
  std::lock_guard lock(e.app->lock);
  e.app->app.board.append(blank_items(n));
}

void board_permute(CeEngine& e, size_t start, const uint32_t* perm, size_t count) {
  std::lock_guard lock(e.app->lock);
  zb::Board& b = e.app->app.board;
  if (start > b.size() || count > b.size() - start || start + count > UINT32_MAX) return;
  for (size_t i = 0; i < count; ++i)
    if (perm[i] < start || perm[i] >= start + count) return;
  b.permute(uint32_t(start), std::vector<uint32_t>(perm, perm + count));
}

void board_truncate(CeEngine& e, size_t n) {
  std::lock_guard lock(e.app->lock);
  e.app->app.board.truncate(n);
}

void board_move(CeEngine& e, const uint32_t* rows, const double* boxes, size_t n) {
  std::lock_guard lock(e.app->lock);
  e.app->app.board.move_boxes(std::vector<uint32_t>(rows, rows + n),
                              std::vector<double>(boxes, boxes + 4 * n));
}

void board_splice(CeEngine& e, const int64_t* order, size_t n, bool reset_bounds) {
  std::lock_guard lock(e.app->lock);
  zb::Board& b = e.app->app.board;
  b.splice(order ? std::vector<int64_t>(order, order + n) : std::vector<int64_t>(), {});
  if (reset_bounds) b.reset_bounds();
}

}  // namespace zefra_engine

namespace {

namespace ze = zefra_engine;
namespace zb = zefra_app::board;
constexpr uint64_t kNone64 = ~uint64_t(0);
constexpr uint32_t kNone32 = ~uint32_t(0);

// Runs `body` with the App lock held; nothing for a null engine.
template <class R, class F>
R with_app(CeEngine* e, const char* name, R fallback, F body) {
  if (!e || !e->app) return fallback;
  return ze::guarded(name, fallback, [&]() -> R {
    std::lock_guard lock(e->app->lock);
    return body(e->app->app);
  });
}

size_t copy_rows(const std::vector<uint32_t>& rows, uint32_t* dst, size_t cap) {
  if (dst) std::copy_n(rows.begin(), std::min(cap, rows.size()), dst);
  return rows.size();
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (true) {
    size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  return out;
}

std::optional<std::string> optional_id(const std::vector<std::string_view>& f, size_t i) {
  if (i >= f.size() || f[i].empty()) return std::nullopt;
  return std::string(f[i]);
}

double round_half_away(double v) { return std::round(v); }

}  // namespace

void ce_app_items(CeEngine* engine, uint32_t start, const uint32_t* rows, size_t n,
                  const CeAppItem* items, const char* ids, const double* points,
                  const double* guides) {
  if (!ids || !items || n == 0 || !engine || !engine->app) return;
  ze::guarded("ce_app_items", 0, [&] {
    uint64_t total_points = 0, total_guides = 0;
    for (size_t i = 0; i < n; ++i) total_points += items[i].npoints, total_guides += items[i].nguides;
    const size_t point_numbers = points && total_points ? size_t(total_points) * 2 : 0;
    const size_t guide_numbers = guides && total_guides ? size_t(total_guides) * 11 : 0;
    // The same lossy UTF-8 reading as the key text of an event.
    const std::string text = zefra_app::input::from_c(CeEvent{}, ids).chars;

    std::lock_guard lock(engine->app->lock);
    zb::Board& board = engine->app->app.board;
    std::vector<zb::Item> built;
    size_t point_at = 0, guide_at = 0, line_at = 0;
    for (size_t i = 0; i < n && line_at <= text.size(); ++i) {
      size_t end = text.find('\n', line_at);
      if (end == std::string::npos) end = text.size();
      const std::vector<std::string_view> f =
          split_tabs(std::string_view(text).substr(line_at, end - line_at));
      line_at = end + 1;
      const CeAppItem& c = items[i];
      zb::Item it;
      it.id = std::string(f[0]);
      it.frame = optional_id(f, 1);
      it.start = optional_id(f, 2);
      it.end = optional_id(f, 3);
      for (size_t k = 4; k < f.size(); ++k)
        if (!f[k].empty()) it.groups.push_back(board.group_id(std::string(f[k])));
      if (point_at + size_t(c.npoints) * 2 <= point_numbers) {
        for (uint32_t k = 0; k < c.npoints; ++k)
          it.points.push_back({points[point_at + 2 * k], points[point_at + 2 * k + 1]});
      }
      point_at += size_t(c.npoints) * 2;
      if (guide_at + size_t(c.nguides) * 11 <= guide_numbers) {
        for (uint32_t k = 0; k < c.nguides; ++k)
          it.guides.push_back(zb::GuideSpec::from_numbers(guides + guide_at + 11 * k));
      }
      guide_at += size_t(c.nguides) * 11;
      if (c.al_dir != 0) {
        zb::AutoLayout al;
        al.dir = uint8_t(std::min<uint32_t>(c.al_dir - 1, 255));
        al.wrap = c.al_wrap != 0;
        al.gap = c.al_gap;
        std::copy_n(c.padding, 4, al.padding);
        it.auto_layout = al;
      }
      it.x = c.x, it.y = c.y, it.w = c.w, it.h = c.h, it.angle = c.angle, it.stroke_w = c.stroke_w;
      it.kind = uint8_t(c.kind);
      it.flags = c.flags;
      std::copy_n(c.radii, 4, it.radii);
      built.push_back(std::move(it));
    }
    std::vector<uint32_t> targets;
    if (rows) {
      targets.assign(rows, rows + n);
    } else if (uint64_t(start) + built.size() <= uint64_t(UINT32_MAX) + 1) {
      for (size_t k = 0; k < built.size(); ++k) targets.push_back(uint32_t(start + k));
    }
    board.put(targets, std::move(built));
    return 0;
  });
}

void ce_app_boxes(CeEngine* engine, const uint32_t* rows, size_t n, const double* boxes) {
  if (n == 0 || !rows || !boxes) return;
  with_app(engine, "ce_app_boxes", 0, [&](zefra_app::input::App& app) {
    app.board.set_boxes(std::vector<uint32_t>(rows, rows + n),
                        std::vector<double>(boxes, boxes + n * 6));
    return 0;
  });
}

void ce_app_select(CeEngine* engine, const uint32_t* rows, size_t n) {
  with_app(engine, "ce_app_select", 0, [&](zefra_app::input::App& app) {
    zb::Board& b = app.board;
    b.select(rows ? std::vector<uint32_t>(rows, rows + n) : std::vector<uint32_t>(),
             b.selection_serial + 1);
    return 0;
  });
}

void ce_app_snap_targets(CeEngine* engine, const double* values, size_t n) {
  with_app(engine, "ce_app_snap_targets", 0, [&](zefra_app::input::App& app) {
    std::vector<zefra_app::snap::GuideLine> lines;
    if (values)
      for (size_t i = 0; i < n; ++i) lines.push_back({values[2 * i] != 0, values[2 * i + 1]});
    app.set_snap_targets(std::move(lines));
    return 0;
  });
}

uint64_t ce_app_hit(CeEngine* engine, double x, double y, double tolerance) {
  return with_app(engine, "ce_app_hit", kNone64, [&](zefra_app::input::App& app) {
    // The index's hit test takes its tolerance as 5 / zoom.
    const double zoom = tolerance > 0 ? 5 / tolerance : std::numeric_limits<double>::infinity();
    std::optional<uint32_t> r = app.board.hit(x, y, zoom);
    return r ? uint64_t(*r) : kNone64;
  });
}

uint64_t ce_app_pick(CeEngine* engine, size_t row, uint32_t deep, int32_t mode, uint32_t* dst,
                     size_t cap) {
  return with_app(engine, "ce_app_pick", kNone64, [&](zefra_app::input::App& app) {
    zb::Board& b = app.board;
    if (row >= b.size()) return kNone64;
    std::optional<zefra_app::pick::Layer> l =
        mode < 0 ? b.pick_deeper(uint32_t(row)) : b.pick_target(uint32_t(row), deep != 0, mode != 0);
    if (!l) return kNone64;
    return uint64_t(copy_rows(b.members(*l), dst, cap));
  });
}

size_t ce_app_near(CeEngine* engine, uint32_t* dst, size_t cap, double x, double y, double width,
                   double height) {
  return with_app(engine, "ce_app_near", size_t(0), [&](zefra_app::input::App& app) {
    return copy_rows(app.board.grid.query(zb::Rect{x, y, width, height}), dst, cap);
  });
}

size_t ce_app_layers_under(CeEngine* engine, uint32_t* dst, size_t cap, double x, double y,
                           double zoom) {
  return with_app(engine, "ce_app_layers_under", size_t(0), [&](zefra_app::input::App& app) {
    return copy_rows(app.board.layers_under(x, y, zoom), dst, cap);
  });
}

bool ce_app_bounds(CeEngine* engine, double* out) {
  if (!out) return false;
  return with_app(engine, "ce_app_bounds", false, [&](zefra_app::input::App& app) {
    const zb::Rect& r = app.board.grid.bounds;
    if (r.is_empty()) return false;
    const zb::Rect n = r.normalized();
    out[0] = n.x, out[1] = n.y, out[2] = n.w, out[3] = n.h;
    return true;
  });
}

size_t ce_app_followers(CeEngine* engine, uint32_t* dst, size_t cap) {
  return with_app(engine, "ce_app_followers", size_t(0), [&](zefra_app::input::App& app) {
    return copy_rows(app.board.followers(), dst, cap);
  });
}

int64_t ce_app_query(CeEngine* engine, int32_t type, const CeEvent* event, double* dst,
                     size_t cap) {
  if (!event) return 0;
  return with_app(engine, "ce_app_query", int64_t(0), [&](zefra_app::input::App& app) {
    const std::vector<double> v = app.query(type, ze::app_ffi::to_event(*event, ""));
    if (dst) std::copy_n(v.begin(), std::min(cap, v.size()), dst);
    return int64_t(v.size());
  });
}

int64_t ce_app_plus_frame(CeEngine* engine, size_t count) {
  return with_app(engine, "ce_app_plus_frame", int64_t(-1), [&](zefra_app::input::App& app) {
    const std::optional<uint32_t> r = app.board.plus_frame(count);
    return r ? int64_t(*r) : int64_t(-1);
  });
}

int64_t ce_app_small(CeEngine* engine, const char* op, const double* nums, size_t n,
                     const char* text, const uint32_t* ints, size_t m, double* dst, size_t cap,
                     char* out_text, size_t out_size) {
  if (!op) return -2;
  zefra_app::small::Answer answer;
  const bool ran = with_app(engine, "ce_app_small", false, [&](zefra_app::input::App& app) {
    const std::vector<double> numbers = nums ? std::vector<double>(nums, nums + n)
                                             : std::vector<double>();
    const std::vector<uint32_t> rows = ints ? std::vector<uint32_t>(ints, ints + m)
                                            : std::vector<uint32_t>();
    // The same lossy UTF-8 reading as the key text of an event.
    auto lossy = [](const char* c) { return zefra_app::input::from_c(CeEvent{}, c).chars; };
    answer = zefra_app::small::step(app, lossy(op), numbers, text ? lossy(text) : std::string(),
                                    rows);
    return true;
  });
  if (!ran) return 0;
  if (dst) std::copy_n(answer.numbers.begin(), std::min(cap, answer.numbers.size()), dst);
  if (out_text && out_size > 0) {
    size_t len = std::min(answer.text.size(), out_size - 1);
    // Never split a UTF-8 sequence.
    while (len > 0 && len < answer.text.size() && (answer.text[len] & 0xC0) == 0x80) --len;
    std::memcpy(out_text, answer.text.data(), len);
    out_text[len] = '\0';
  }
  return answer.code;
}

size_t ce_app_carry(CeEngine* engine, uint32_t* dst, size_t cap) {
  if (!engine || !engine->app) return 0;
  return ze::guarded("ce_app_carry", size_t(0), [&] {
    std::vector<uint32_t> carried;
    std::optional<std::vector<uint32_t>> for_renderer;
    {
      std::lock_guard lock(engine->app->lock);
      std::tie(carried, for_renderer) = engine->app->app.carry_now();
    }
    if (for_renderer) {
      {
        std::lock_guard state(engine->shared->state_lock);
        ze::set_carry_in(engine->shared->state, *for_renderer);
      }
      ze::poke(*engine->shared);
    }
    return copy_rows(carried, dst, cap);
  });
}

uint32_t ce_app_grip(CeEngine* engine, const double* camera, size_t count, double* out, double x,
                     double y) {
  if (!camera) return kNone32;
  return with_app(engine, "ce_app_grip", kNone32, [&](zefra_app::input::App& app) {
    const zb::Camera cam{camera[0], camera[1], camera[2]};
    const zb::Grip g = app.board.grip_hit(cam, count, x, y);
    uint32_t code;
    switch (g.kind) {
      case zb::Grip::Kind::Corner: code = uint32_t(g.index & 3); break;
      case zb::Grip::Kind::Edge: code = uint32_t(g.index & 3) + 4; break;
      case zb::Grip::Kind::Rotate: code = 8; break;
      default: return kNone32;
    }
    if (out) out[0] = g.frame.cx, out[1] = g.frame.cy, out[2] = g.frame.hw, out[3] = g.frame.hh,
             out[4] = g.frame.angle;
    return code;
  });
}

void ce_app_zoom(const double* camera, double* out, double factor, double x, double y) {
  if (!camera || !out) return;
  const double zoom = camera[2];
  const double z = std::min(std::max(zoom * factor, 0.002), 40.0);
  const double nx = camera[0] + x / zoom - x / z, ny = camera[1] + y / zoom - y / z;
  out[0] = nx, out[1] = ny, out[2] = z;
}

uint8_t ce_app_back_layout(CeEngine* engine, double* out, double view_width, double view_height,
                           double bottom_inset, double label_width, double label_height) {
  if (!engine || !engine->app) return 0;
  return ze::guarded("ce_app_back_layout", uint8_t(0), [&] {
    const double w = round_half_away(label_width + 32 + 14), h = 32;
    const double inset = std::isnan(bottom_inset) ? 0 : std::max(bottom_inset, 0.0);
    const double x = round_half_away((view_width - w) * 0.5);
    const double y = round_half_away(view_height - inset - 8 - 32);
    std::lock_guard lock(engine->app->lock);
    ze::BackPill& p = engine->app->pill;
    p.x = x, p.y = y, p.w = w, p.h = h;
    if (out) {
      const double v[8] = {x, y, w, h, x + 12 + 7, y + 16, x + 12 + 14 + 6,
                           round_half_away((32 - label_height) * 0.5 + y)};
      std::copy_n(v, 8, out);
    }
    return uint8_t(p.hovered ? 1 : 0);
  });
}

uint32_t ce_app_back_pointer(CeEngine* engine, int32_t type, double x, double y) {
  if (!engine || !engine->app) return 0;
  return ze::guarded("ce_app_back_pointer", 0u, [&] {
    std::lock_guard lock(engine->app->lock);
    ze::BackPill& p = engine->app->pill;
    bool over = false;
    if (type != 3 && p.shown && std::isfinite(p.x) && std::isfinite(p.y)) {
      const double left = p.w < 0 ? p.x + p.w : p.x, top = p.h < 0 ? p.y + p.h : p.y;
      over = x >= left && x < left + std::abs(p.w) && y >= top && y < top + std::abs(p.h);
    }
    uint32_t bits = over ? 0x1u : 0u;
    if (over != p.hovered) {
      bits |= 0x2u;
      p.hovered = over;
    }
    if (type == 1 && over) {
      p.pressed = true;
      bits |= 0x4u;
    } else if (type == 2 && p.pressed) {
      p.pressed = false;
      bits |= 0x4u;
      if (over) bits |= 0x8u;
    } else if (type == 3) {
      p.pressed = false;
    }
    return bits;
  });
}

uint32_t ce_app_back_view(CeEngine* engine, const double* camera, uint32_t enabled,
                          uint32_t appear, double view_width, double view_height) {
  if (!camera) return 0;
  return with_app(engine, "ce_app_back_view", 0u, [&](zefra_app::input::App& app) {
    zb::Board& b = app.board;
    ze::BackPill& p = engine->app->pill;
    b.recent.on = enabled != 0;
    const double z = std::max(camera[2], 1e-9);
    const zb::Rect view{camera[0], camera[1], view_width / z, view_height / z};
    const bool was = p.shown;
    const bool hide = b.grid.bounds.is_empty() || !(view_width > 0) || !(view_height > 0) ||
                      enabled == 0 || b.content_in(view);
    if (hide || (!was && appear == 0)) {
      p.shown = p.hovered = p.pressed = false;
    } else {
      p.shown = true;
    }
    return (p.shown ? 0x1u : 0u) | (p.shown != was ? 0x2u : 0u);
  });
}

uint32_t ce_app_back_target(CeEngine* engine, double* out, double view_width, double view_height) {
  return with_app(engine, "ce_app_back_target", 0u, [&](zefra_app::input::App& app) {
    const zefra_app::back::Target t = zefra_app::back::Back::target(app.board, view_width, view_height);
    if (out) out[0] = t.x, out[1] = t.y, out[2] = t.zoom;
    return t.kind;
  });
}

uint8_t ce_app_back_recent(CeEngine* engine, char* dst, size_t cap) {
  return with_app(engine, "ce_app_back_recent", uint8_t(0), [&](zefra_app::input::App& app) {
    const zefra_app::back::Recent& r = app.board.recent;
    if (dst && cap > 0) {
      std::string joined;
      for (size_t i = 0; i < r.ids.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += r.ids[i];
      }
      const size_t n = std::min(joined.size(), cap - 1);
      std::memcpy(dst, joined.data(), n);
      dst[n] = 0;
    }
    return r.kind;
  });
}
