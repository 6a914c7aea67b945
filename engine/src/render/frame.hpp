// The frame build: turns the frame state into the instance list, the outline list and the block
// buffer that the encoder draws, and leaves the texture requests, mask runs, blurred layers and
// backdrops of the frame in the state. Called by the render thread once per frame with the state
// lock held; the tests call it on a headless state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "state.hpp"

namespace zefra_engine {

// One screen-space quad as the canvas shader reads it (124 bytes, device pixels).
struct Inst {
  float center[2];
  float hsize[2];
  float rot[2];
  float uv0[2];
  float uv1[2];
  uint32_t layer;
  uint32_t tier;
  float opacity;
  uint32_t fill;
  uint32_t stroke;
  float stroke_px;
  uint32_t shape;
  float radius_px;
  float clip[4];
  uint32_t paint;
  float radii[4];
  float clip_r[4];
};
static_assert(sizeof(Inst) == 124);

// One overlay outline (72 bytes, device pixels, premultiplied colours).
struct OInst {
  float center[2];
  float hsize[2];
  float rot[2];
  float color[4];
  float fill[4];
  float stroke;
  float radius;
  float dash;
  uint32_t flags;
};
static_assert(sizeof(OInst) == 72);

// Tier codes of instances beyond the texture pools.
inline constexpr uint32_t kTierLayer = 245, kTierLivePicture = 246, kTierLiveMask = 247,
                          kTierPathShadow = 248, kTierPath = 249, kTierShape = 250,
                          kTierGlyph = 251, kTierColourGlyph = 252, kTierBar = 253,
                          kTierShadow = 254, kTierPlaceholder = 255;

// What the frame build hands the encoder besides the state's run lists.
struct FrameLists {
  std::vector<Inst> instances;
  std::vector<OInst> outlines;
  std::vector<Vec4> blocks;
};

// Image fill of a shape's paint block.
struct ImageFill {
  uint8_t kind = 2;  // 0 image fill, 1 with a crop rectangle, 2 none
  float crop[4] = {0, 0, 0, 0};
  uint32_t mode = 0;  // 0 fill, 1 fit, 2 crop, 3 tile
  float size[2] = {0, 0};
  float opacity = 1;
  uint32_t turns = 0;
};

struct UvRect {
  float uv0[2];
  float uv1[2];
  uint32_t layer;
};

// Size tier of an on-screen size in device pixels.
uint8_t size_tier(double px);
// The row as shown while dragging.
CeElement live_row(const State& st, uint32_t row);
// Texture coordinates of `slot` of pool `pool`, cover-fitted to the box; `crop` is used when
// its width and height are above 0.
UvRect slot_uv(const State& st, int pool, int32_t slot, const float* crop, double box_w,
               double box_h);
ImageFill image_fill(std::span<const Vec4> block);
// Blend mode and background-blur radius of a copied block; sets its backdrop flag bit.
std::optional<std::pair<uint32_t, float>> backdrop_of(std::span<Vec4> block, double zs);
// Half-float bits of v by truncation, saturating at the largest finite value.
uint16_t half_bits(float v);

// Builds one frame into `out` and the state's frame products.
void build_frame(State& st, FrameLists& out, Clock::time_point now);

}  // namespace zefra_engine
