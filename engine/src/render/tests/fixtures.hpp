// Rows, random tables and a headless engine shared by the renderer tests.
#pragma once

#include <random>
#include <vector>

#include "engine.hpp"
#include "zefra_engine/ce_render.h"

namespace zefra_engine::test {

inline CeElement row_at(double x, double y, double w, double h, double angle = 0) {
  CeElement e{};
  e.x = x;
  e.y = y;
  e.w = w;
  e.h = h;
  e.angle = angle;
  e.opacity = 1;
  return e;
}

// A random row: mostly small boxes near the origin, some turned, flipped, cropped, clipped away,
// some spanning several cells.
inline CeElement random_row(std::mt19937& rng, double spread) {
  std::uniform_real_distribution<double> pos(-spread, spread), size(1, 3000), unit(0, 1);
  CeElement e = row_at(pos(rng), pos(rng), size(rng), size(rng));
  if (unit(rng) < 0.3) e.angle = unit(rng) * 6.28;
  if (unit(rng) < 0.2) e.flip = uint32_t(rng() % 4);
  if (unit(rng) < 0.2) {
    e.crop_x = 0.1f, e.crop_y = 0.2f, e.crop_w = 0.5f, e.crop_h = 0.25f;
  }
  if (unit(rng) < 0.1) {
    e.clip_x0 = e.clip_y0 = -10000000.f;
    e.clip_x1 = e.clip_y1 = -9999996.f;
  }
  e.shape = unit(rng) < 0.7 ? 0 : 1;
  return e;
}

// An engine with no GPU and no threads; destroyed with the fixture.
struct Headless {
  CeEngine* engine = create_headless(256, 256, 2);
  ~Headless() { ce_destroy(engine); }
  State& state() { return engine->shared->state; }
};

// A staged upload of the row for pool `pool`, without pixels.
inline Upload upload_of(uint32_t row, uint8_t pool) {
  Upload u;
  u.row = row;
  u.pool = pool;
  return u;
}

// Gives the row a slot in pool `tier`, as the upload thread does when it lands pixels.
inline int32_t hold_slot(State& st, uint32_t row, int tier) {
  PoolMeta& p = st.pools[size_t(tier)];
  uint32_t s = p.free.back();
  p.free.pop_back();
  p.owner[s] = int32_t(row);
  p.used += 1;
  st.slots[row][size_t(tier)] = int32_t(s);
  return int32_t(s);
}

}  // namespace zefra_engine::test
