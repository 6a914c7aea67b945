// Small builders shared by the input library's tests: board rows and scripted events.
#pragma once

#include <string>

#include "zefra_app/board.hpp"
#include "zefra_app/input.hpp"

namespace zefra_app::test {

inline board::Item row(std::string id, double x, double y, double w, double h,
                       uint8_t kind = board::kRectangle, uint32_t flags = 0) {
  board::Item it;
  it.id = std::move(id);
  it.x = x, it.y = y, it.w = w, it.h = h;
  it.kind = kind;
  it.flags = flags;
  return it;
}

// An event at board point (x, y) with camera (0, 0) and the given zoom, select tool and stage.
inline input::InputEvent ev(int kind, double x, double y, double zoom = 1,
                            int stage = CE_STAGE_SELECT) {
  input::InputEvent e;
  e.kind = kind;
  e.stage = stage;
  e.zoom = zoom;
  e.view = {x * zoom, y * zoom};
  e.width = 1000, e.height = 800;
  return e;
}

inline input::InputEvent with(input::InputEvent e, uint64_t mods, uint64_t context = 0,
                              uint64_t selected = 0) {
  e.mods = mods;
  e.context = context;
  e.selected = selected;
  return e;
}

inline input::InputEvent key(uint16_t code, std::string chars, uint64_t mods = 0,
                             uint64_t selected = 0, uint64_t context = 0) {
  input::InputEvent e;
  e.kind = CE_KIND_KEY;
  e.key = code;
  e.chars = std::move(chars);
  e.mods = mods;
  e.selected = selected;
  e.context = context;
  return e;
}

}  // namespace zefra_app::test
