// ce_input and ce_app_answer_list: one input event through the input state machine, its answer
// handed to the renderer, the bound pixel session and the shell.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_ffi/app_side.hpp"
#include "core_ffi/frame.hpp"
#include "render/table.hpp"
#include "zefra_engine/ce_app.h"

namespace zefra_engine {

std::shared_ptr<AppSide> make_app_side() { return std::make_shared<AppSide>(); }

double laser_time(AppSide& side) {
  if (side.laser_clock) return *side.laser_clock;
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

void set_chrome(CeEngine& e, uint32_t key, const float* shapes, size_t count) {
  {
    std::lock_guard lock(e.shared->state_lock);
    ChromeLayer& layer = e.shared->state.chrome[key];
    layer.shapes.assign(shapes, shapes + (shapes ? count * 21 : 0));
  }
  poke(*e.shared);
}

void set_chrome_paths(CeEngine& e, uint32_t key, const char* text, const float* styles,
                      uint32_t count) {
  {
    std::lock_guard lock(e.shared->state_lock);
    ChromeLayer& layer = e.shared->state.chrome[key];
    const bool clear = !text || count == 0;
    layer.paths = clear ? std::string() : std::string(text);
    layer.path_styles.assign(styles, styles + (clear || !styles ? 0 : size_t(count) * 9));
    layer.path_count = clear ? 0 : count;
  }
  poke(*e.shared);
}

}  // namespace zefra_engine

namespace zefra_engine::app_ffi {

namespace ai = zefra_app::input;

ai::InputEvent to_event(const CeEvent& event, const char* chars) {
  return ai::from_c(event, chars);
}

std::optional<std::string> take_fx(char* text) {
  if (!text) return std::nullopt;
  ai::InputEvent e = ai::from_c(CeEvent{}, text);  // the same lossy UTF-8 reading as key text
  std::free(text);
  return std::move(e.chars);
}

void put_chrome_paths(CeEngine& e, const std::vector<zefra_app::plugintool::PathRecord>& paths) {
  std::string text;
  std::vector<float> styles;
  styles.reserve(paths.size() * 9);
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto& p = paths[i];
    if (i > 0) text += ';';
    text += p.path;
    styles.insert(styles.end(), p.fill.begin(), p.fill.end());
    styles.insert(styles.end(), p.stroke.begin(), p.stroke.end());
    styles.push_back(float(p.width));
  }
  set_chrome_paths(e, 65, paths.empty() ? nullptr : text.c_str(), styles.data(),
                   uint32_t(paths.size()));
}

}  // namespace zefra_engine::app_ffi

namespace zefra_engine::app_crop_ffi {

void flush(CeEngine& e) {
  AppSide& side = *e.app;
  std::vector<std::pair<int, std::vector<float>>> layers;
  std::optional<uint32_t> ghost;
  {
    std::lock_guard lock(side.lock);
    layers.swap(side.app.chrome_out);
    ghost.swap(side.fill_ghost);
  }
  if (ghost) ce_set_fill_ghost(&e, *ghost);
  for (const auto& [key, shapes] : layers) {
    set_chrome(e, uint32_t(key), shapes.data(), shapes.size() / 21);
    if (key == 65) set_chrome_paths(e, 65, nullptr, nullptr, 0);
  }
}

}  // namespace zefra_engine::app_crop_ffi

namespace {

namespace ai = zefra_app::input;
namespace ze = zefra_engine;
using ze::AppSide;

uint32_t packed_mods(const ai::InputEvent& e) {
  return (e.shift() ? 1u : 0u) | (e.option() ? 2u : 0u) | (e.command() ? 4u : 0u) |
         (e.control() ? 8u : 0u);
}

std::vector<double> as_numbers(const std::vector<uint32_t>& rows) {
  return std::vector<double>(rows.begin(), rows.end());
}

bool transform_gesture(const ai::App& app) {
  const auto& g = app.gesture();
  return g && (g->kind == ai::Drag::Kind::Resize || g->kind == ai::Drag::Kind::Rotate);
}

bool marquee_gesture(const ai::App& app) {
  const auto& g = app.gesture();
  return g && g->kind == ai::Drag::Kind::Marquee;
}

std::vector<ze::StrokePreview> stroke_previews(const std::vector<zefra_app::board::ChromePath>& in) {
  std::vector<ze::StrokePreview> out;
  out.reserve(in.size());
  for (const auto& p : in) {
    ze::StrokePreview s;
    s.points.reserve(p.points.size() * 2);
    for (const auto& q : p.points) s.points.insert(s.points.end(), {q.x, q.y});
    s.colour = p.colour;
    s.width = float(p.width);
    out.push_back(std::move(s));
  }
  return out;
}

// The shape builder's outlines as layer-65 paths: stroked in their colour, not filled.
std::vector<zefra_app::plugintool::PathRecord> chrome_records(
    const std::vector<zefra_app::board::ChromePath>& in) {
  std::vector<zefra_app::plugintool::PathRecord> out;
  for (const auto& p : in) {
    zefra_app::plugintool::PathRecord r;
    r.path = zefra_app::plugintool::svg(p.points, false);
    for (int k = 0; k < 4; ++k) r.stroke[size_t(k)] = float((p.colour >> (8 * k)) & 0xFFu) / 255.0f;
    r.width = p.width;
    out.push_back(std::move(r));
  }
  return out;
}

// What the renderer takes from one answer, gathered under the App lock.
struct RendererParts {
  std::optional<std::array<double, 8>> xf;
  std::optional<ze::MarqueeBox> marquee;
  std::optional<std::pair<double, double>> drag;
  std::optional<std::vector<ze::Segment>> guides;
  std::optional<std::vector<ze::StrokePreview>> strokes;
  bool any() const { return xf || marquee || drag || guides || strokes; }
};

bool input_body(CeEngine* engine, const CeEvent& event, const char* chars, CeAnswer& out) {
  if (!engine || !engine->app) return false;
  ze::Shared& sh = *engine->shared;
  AppSide& side = *engine->app;
  const ai::InputEvent ev = ze::app_ffi::to_event(event, chars);

  ai::Answer a;
  RendererParts parts;
  std::optional<std::vector<uint32_t>> carried;
  std::vector<double> carried_numbers;
  bool chrome_waiting = false, xform_clear = false;
  {
    std::lock_guard lock(side.lock);
    ai::App& app = side.app;
    app.pixel_enabled = side.brush && side.brush->session && side.brush->session->stroke_active();

    std::vector<uint32_t> rows;
    if (ev.kind == CE_KIND_UP && marquee_gesture(app)) {
      std::lock_guard state(sh.state_lock);
      rows = sh.state.selection;
    }
    a = app.input(ev, rows);

    if (a.action.kind == ai::Action::Kind::Tool) side.draw_list = a.action.out.list;
    if (a.action.kind == ai::Action::Kind::Crop) side.crop_list = a.action.out.list;
    chrome_waiting = !app.chrome_out.empty() || side.fill_ghost.has_value();
    if (a.carried) {
      carried = *a.carried;
      carried_numbers = as_numbers(*a.carried);
    }

    // The renderer keeps the live transform until the shell commits the drag (ce_commit_drag);
    // the shell's transform box and the marquee box are cleared once their gesture is over.
    if (a.transform) parts.xf = *a.transform;
    if (a.selection_transform) {
      side.xform_shown = true;
    } else if (side.xform_shown && !transform_gesture(app)) {
      xform_clear = true;
      side.xform_shown = false;
    }
    if (a.marquee_view) {
      const auto& m = *a.marquee_view;
      parts.marquee = ze::MarqueeBox{1, m[0], m[1], m[2], m[3]};
      side.marquee_shown = true;
    } else if (side.marquee_shown && !marquee_gesture(app)) {
      parts.marquee = ze::MarqueeBox{};
      side.marquee_shown = false;
    }
  }
  if (a.drag_offset) parts.drag = std::pair{a.drag_offset->x, a.drag_offset->y};
  if (a.guides) {
    std::vector<ze::Segment> g;
    g.reserve(a.guides->size() / 4);
    for (size_t i = 0; i + 4 <= a.guides->size(); i += 4)
      g.push_back({(*a.guides)[i], (*a.guides)[i + 1], (*a.guides)[i + 2], (*a.guides)[i + 3]});
    parts.guides = std::move(g);
  }
  if (a.tool_chrome) parts.strokes = stroke_previews(*a.tool_chrome);

  // Carried rows and the marquee selection, each under the state lock alone.
  bool state_changed = false;
  if (carried) {
    std::lock_guard state(sh.state_lock);
    ze::set_carry_in(sh.state, *carried);
    state_changed = true;
  }
  if (a.marquee) {
    const auto& m = *a.marquee;
    static const std::vector<uint32_t> kNone;
    const std::vector<uint32_t>& extra = a.marquee_rows ? *a.marquee_rows : kNone;
    std::lock_guard state(sh.state_lock);
    ze::select_rect_in(sh.state, extra, m[0], m[1], m[2], m[3]);
    state_changed = true;
  }
  if (parts.any()) {
    ze::with_input(*engine, [&](ze::Input& in) {
      if (parts.xf) {
        const auto& x = *parts.xf;
        in.xf = ze::XForm{x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]};
        in.changes += 1;
      }
      if (parts.marquee) {
        in.marquee = *parts.marquee;
        in.changes += 1;
      }
      if (parts.drag && (in.drag_dx != parts.drag->first || in.drag_dy != parts.drag->second)) {
        in.drag_dx = parts.drag->first, in.drag_dy = parts.drag->second;
        in.changes += 1;
      }
      if (parts.guides) {
        in.guides = std::move(*parts.guides);
        in.changes += 1;
      }
      if (parts.strokes) in.strokes = std::move(*parts.strokes);
    });
  } else if (state_changed) {
    ze::poke(sh);
  }

  if (a.builder_chrome) ze::app_ffi::put_chrome_paths(*engine, chrome_records(*a.builder_chrome));

  if (a.laser != 0) {
    double t;
    {
      std::lock_guard lock(side.lock);
      t = ze::laser_time(side);
    }
    const int step = a.laser;
    const ai::Point p = a.laser_point;
    ze::with_input(*engine, [&](ze::Input& in) {
      if (step == 1 || step == 2) {
        in.laser.push_back({p.x, p.y, t});
        if (step == 1) in.stroke_pressed = true;
        in.laser_active = true;
      } else {
        in.stroke_pressed = false;
      }
      in.changes += 1;
    });
  }

  if (chrome_waiting) ze::app_crop_ffi::flush(*engine);
  // Plug-in tool events have no runtime to go to yet.

  // The pixel session's step.
  bool key_unhandled = false, pixel_handled = false;
  std::optional<std::string> fx;
  bool fx_pending = false, stroke = false;
  const bool pixel_step = a.action.kind == ai::Action::Kind::Pixel;
  ze::PixelSession* session = nullptr;
  if (pixel_step) {
    std::lock_guard lock(side.lock);
    if (side.brush) session = side.brush->session;
  }
  if (session) {
    const ai::PixelEvent& px = a.action.pixel;
    if (px.sub == 3) {
      const int phase = std::clamp(px.phase, 0, 2);
      char* text = ze::guarded<char*>("ce_pxs_pointer", nullptr, [&] {
        return session->pointer(phase, packed_mods(ev), std::max(px.clicks, 1), px.p.x, px.p.y);
      });
      fx = ze::app_ffi::take_fx(text);
    } else if (px.sub == 4) {
      char* text = ze::guarded<char*>("ce_pxs_key", nullptr, [&] {
        return session->key(ev.chars.c_str(), packed_mods(ev), px.pressed, ev.key);
      });
      std::optional<std::string> answer = ze::app_ffi::take_fx(text);
      nlohmann::json j = answer ? nlohmann::json::parse(*answer, nullptr, false) : nlohmann::json();
      const bool handled = j.is_object() && j.contains("handled") && j["handled"].is_boolean() &&
                           j["handled"].get<bool>();
      if (handled) {
        fx = std::move(answer);
        pixel_handled = true;
      } else {
        key_unhandled = true;
      }
    }
  }
  {
    std::lock_guard lock(side.lock);
    if (fx) side.brush_fx = std::move(fx);
    fx_pending = session && side.brush_fx.has_value();
    stroke = side.brush && side.brush->session && side.brush->session->stroke_active();
  }

  CeAnswer rec;
  ai::to_c(a, rec);
  if (pixel_step && session && a.action.pixel.sub == 4) rec.handled = pixel_handled ? 1 : 0;
  if (key_unhandled) {
    rec.action = CE_ACTION_NONE;
    rec.action_code = ~0u;
  }
  if (fx_pending) rec.flags |= CE_FLAG_BRUSH_FX;
  if (stroke) rec.flags |= CE_FLAG_BRUSH_STROKE;
  if (xform_clear) rec.xform_state = CE_XFORM_CLEAR;
  // A move or transform asks for the snap targets as it begins.
  if ((rec.flags & CE_FLAG_GESTURE_BEGIN) && (a.gesture == 1 || a.gesture == 11 || a.gesture == 12))
    rec.flags |= CE_FLAG_SNAP_TARGETS;

  {
    std::lock_guard lock(side.lists_lock);
    if (rec.flags & CE_FLAG_HOVER) {
      std::vector<double>& l = side.lists[CE_LIST_HOVER];
      l.clear();
      if (a.hover == 2)
        for (const auto& p : a.hover_outline.points) l.insert(l.end(), {p.x, p.y});
    }
    if (a.measures) side.lists[CE_LIST_MEASURES] = *a.measures;
    if (a.selection_rows) side.lists[CE_LIST_SELECTION] = as_numbers(*a.selection_rows);
    if (a.carried) side.lists[CE_LIST_CARRIED] = std::move(carried_numbers);
    side.action_list = ai::action_list(a);
  }
  std::memcpy(&out, &rec, sizeof rec);
  return a.handled;
}

}  // namespace

bool ce_input(CeEngine* engine, const CeEvent* event, const char* chars, CeAnswer* out) {
  if (!event || !out) return false;
  return ze::guarded("ce_input", false, [&] { return input_body(engine, *event, chars, *out); });
}

size_t ce_app_answer_list(CeEngine* engine, uint32_t which, double* dst, size_t cap) {
  if (!engine || !engine->app) return 0;
  return ze::guarded("ce_app_answer_list", size_t(0), [&] {
    AppSide& side = *engine->app;
    auto copy = [&](const std::vector<double>& l) {
      if (dst) std::copy_n(l.begin(), std::min(cap, l.size()), dst);
      return l.size();
    };
    if (which == CE_LIST_DRAW || which == CE_LIST_CROP) {
      std::lock_guard lock(side.lock);
      return copy(which == CE_LIST_DRAW ? side.draw_list : side.crop_list);
    }
    std::lock_guard lock(side.lists_lock);
    return copy(which < 4 ? side.lists[which] : side.action_list);
  });
}
