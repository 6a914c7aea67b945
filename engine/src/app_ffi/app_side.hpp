// The input side of the engine handle: the input state machine with its board index behind the
// App lock, the engine-side chrome queue and brush binding it also guards, and the answer lists
// of the last input event behind their own lock. Locks: the App lock may be held while the
// renderer's state lock is taken briefly, never the reverse; the answer-lists lock is taken
// alone.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "render/engine.hpp"
#include "zefra_app/input.hpp"

namespace zefra_engine {

// A pixel-editing session the brush is bound to. Texts it returns are allocated with malloc (or
// null for no answer); the engine frees them.
class PixelSession {
 public:
  virtual ~PixelSession() = default;
  virtual bool stroke_active() const = 0;
  // phase 0 press, 1 drag, 2 release; mods bit 0 Shift, 1 Option, 2 Command, 3 Control.
  virtual char* pointer(int phase, uint32_t mods, int clicks, double x, double y) = 0;
  virtual char* key(const char* chars, uint32_t mods, bool down, uint16_t key) = 0;
};

struct BrushBinding {
  std::string name;
  PixelSession* session = nullptr;
  double value = 0;
};

// The back-to-content pill, in view points.
struct BackPill {
  double x = std::numeric_limits<double>::quiet_NaN(), y = x, w = 0, h = 0;
  bool shown = false, hovered = false, pressed = false;
};

struct AppSide {
  // The App lock: guards everything down to `lists_lock`.
  std::mutex lock;
  zefra_app::input::App app;
  std::vector<double> draw_list, crop_list;  // lists 4 and 50
  std::optional<uint32_t> fill_ghost;        // pending request for the renderer
  std::optional<BrushBinding> brush;
  std::optional<std::string> brush_fx;       // pending brush effects
  std::optional<double> laser_clock;
  BackPill pill;
  // What earlier answers left shown, so the answer that ends its gesture clears it.
  bool xform_shown = false, marquee_shown = false;

  // The answer-lists lock: lists 0 selection rows, 1 hover outline, 2 measures, 3 carried rows,
  // and the action's list.
  std::mutex lists_lock;
  std::array<std::vector<double>, 4> lists;
  std::vector<double> action_list;
};

// Changes the renderer's input state: the input lock around `change`, then the wake flag.
template <class F>
void with_input(CeEngine& e, F change) {
  {
    std::lock_guard lock(e.shared->input_lock);
    change(e.shared->input);
  }
  poke(*e.shared);
}

// Replace one overlay chrome layer's shapes (21 floats each) or its paths (texts joined with
// ";", nine style floats each; null text or count 0 clears them), then wake the render thread.
void set_chrome(CeEngine& e, uint32_t key, const float* shapes, size_t count);
void set_chrome_paths(CeEngine& e, uint32_t key, const char* text, const float* styles,
                      uint32_t count);

// Seconds for a laser point: the laser clock when set, else the monotonic clock since the
// process's time origin (App lock held).
double laser_time(AppSide& side);

}  // namespace zefra_engine

namespace zefra_engine::app_ffi {

// The input library's event from the C record and the key characters.
zefra_app::input::InputEvent to_event(const CeEvent& event, const char* chars);
// The pixel session's text (freed here) with invalid UTF-8 replaced; none for null.
std::optional<std::string> take_fx(char* text);
// Puts the chrome paths on chrome layer 65.
void put_chrome_paths(CeEngine& e, const std::vector<zefra_app::plugintool::PathRecord>& paths);

}  // namespace zefra_engine::app_ffi

namespace zefra_engine::app_crop_ffi {

// Hands the queued chrome layers and the fill-ghost request to the renderer.
void flush(CeEngine& e);

}  // namespace zefra_engine::app_crop_ffi
