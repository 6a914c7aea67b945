// The renderer's GPU layer: an OpenGL 4.3 core context through EGL, drawing into an offscreen
// canvas texture that is blitted to a native window or, without one, read back for tests and
// snapshots. It holds the device-wide objects the canvas needs for its whole life (buffers,
// samplers, placeholder textures, the texture pools and the binding tables that name them). One
// Gpu belongs to one thread at a time: made on the caller of ce_create, then moved to the render
// thread, which makes it current and owns it until it ends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame.hpp"
#include "pool.hpp"
#include "zefra_engine/ce_render.h"

namespace zefra_engine {

// The resources one bind group names, by binding number (GL object names).
struct BindGroup {
  std::array<uint32_t, 22> names{};
};

// One staged upload with its destination in a pool texture.
struct TexWrite {
  Upload upload;
  int32_t slot = -1;
  uint32_t layer = 0, x = 0, y = 0;
  uint64_t pools_gen = 0;  // the pool textures it was placed for
};

// Everything one frame draws, copied out of the frame state.
struct FrameDraw {
  const FrameLists* lists = nullptr;
  std::vector<Backdrop> backdrops;
  std::vector<MaskRun> masks;
  std::vector<LayerRun> layers;
  double cam_x = 0, cam_y = 0, zoom = 1, scale = 1;
  uint32_t background = 0, grid_colour = 0, pixel_grid_colour = 0;
  std::array<LiveTex, 2> live;
};

// What the encoder plans for a frame, exposed for the tests: one step per cut of the pass.
struct PlanStep {
  uint8_t kind = 0;  // 0 instances, 1 outlines, 2 backdrop, 3 pixel grid, 4 mask, 5 masked,
                     // 6 layer
  uint8_t mode = 0;
  bool nested = false;
  uint32_t first = 0, end = 0;  // range, or the run index in `first`
};

struct PlanInput {
  uint32_t instances = 0, outlines = 0;
  uint32_t width = 1, height = 1;
  bool pixel_grid = false;
  bool layer_pass = true;
  const std::vector<Backdrop>* backdrops = nullptr;
  const std::vector<MaskRun>* masks = nullptr;
  const std::vector<LayerRun>* layers = nullptr;
};
std::vector<PlanStep> plan_pass(const PlanInput& in);
// One byte per instance: 1 when the plain-picture stage can draw it.
std::vector<uint8_t> plain_flags(const std::vector<Inst>& instances);

class Gpu {
 public:
  // Pool texture list: pools 0-7, then the chroma companions of pools 5 and 7.
  static constexpr int kPoolTextures = 10;

  // Whether the EGL library can be loaded at all (the GL dispatch aborts on calls without it).
  static bool egl_present();
  // Null when no display, config or context can be made. Leaves no context current.
  static std::unique_ptr<Gpu> create(const CeNativeWindow* window, uint32_t width, uint32_t height);
  ~Gpu();
  Gpu(const Gpu&) = delete;
  Gpu& operator=(const Gpu&) = delete;

  bool make_current();
  void release_current();

  // Sizes the canvas target (each side at least 1).
  void configure(uint32_t width, uint32_t height);
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool has_window() const { return surface_ != nullptr; }

  // Clears the canvas to the background colour (RGBA, red in the low byte).
  void clear(uint32_t rgba);
  // Tightly packed top-down BGRA rows of the canvas, alpha opaque; waits for the GPU.
  std::vector<uint8_t> read_back();
  // Shows the canvas on the window (a blit and a swap); offscreen it only submits the work.
  void present();

  // Makes the pool textures from their bookkeeping and rebinds.
  void rebuild_pools(const std::array<PoolMeta, kPools>& pools);
  // A pool array texture with `layers` layers holding every old layer of every mip level.
  void grow_pool(int pool, uint32_t layers);
  // Emulates purgeable memory: 2 keep, 3 volatile (kept here), 4 empty (the storage is dropped
  // and made again, empty, when the texture is kept once more). Answers the previous state.
  int set_purgeable(int index, int state);
  uint32_t pool_layers(int index) const { return pool_layers_[size_t(index)]; }
  bool has_canvas_group() const { return has_groups_; }
  // Rebuilds the four binding tables from the current textures and buffers.
  void rebind();
  const BindGroup& group(int which) const { return groups_[size_t(which)]; }

  // Waits until every submitted command has finished.
  void finish();

  // Draws one frame into the canvas: uploads the frame's buffers, then encodes its passes.
  void draw_frame(const FrameDraw& frame);
  // Copies staged uploads into the pool textures (writes of older pool textures are skipped).
  void write_uploads(const std::vector<TexWrite>& writes, uint64_t pools_gen);
  // Whether every canvas program compiled.
  bool has_programs() const { return programs_[0] != 0; }

  // GL objects this layer holds now, over every Gpu of the process.
  static int64_t live_objects();

 private:
  Gpu() = default;
  uint32_t make_texture(uint32_t target, const char* label);
  uint32_t make_buffer(uint32_t target, size_t bytes, const char* label);
  void delete_texture(uint32_t& name);
  void delete_buffer(uint32_t& name);
  uint32_t make_pool_texture(int index, uint32_t layers, uint32_t mips);
  void size_canvas();
  bool make_programs();
  void bind_group(int which);
  void ensure_buffer(uint32_t& name, size_t& capacity, size_t count, size_t entry);
  void ensure_targets(int pair);
  void upload_live(const std::array<LiveTex, 2>& live);
  void draw_instances(int program, uint32_t first, uint32_t end);
  void scissor(double x0, double y0, double x1, double y1);
  void blur_pass(uint32_t target_fbo, uint32_t source, uint32_t entry, double x0, double y0,
                 double x1, double y1);

  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  uint32_t width_ = 1, height_ = 1;

  uint32_t canvas_tex_ = 0, canvas_fbo_ = 0, pack_buffer_ = 0;
  uint32_t picture_sampler_ = 0, glyph_sampler_ = 0;
  uint32_t view_ = 0, instances_ = 0, outlines_ = 0, paints_ = 0, paths_ = 0, blur_ = 0;
  uint32_t glyphs_ = 0, colour_glyphs_ = 0, live_mask_ = 0, live_picture_ = 0;
  std::array<uint32_t, 6> offscreen_{};  // blur A, B; mask 1, 2; layer A, B
  std::array<uint32_t, kPoolTextures> pool_tex_{};
  std::array<uint32_t, kPoolTextures> pool_layers_{};
  std::array<uint32_t, kPoolTextures> pool_mips_{};
  std::array<int, kPoolTextures> purge_state_{};
  std::array<BindGroup, 4> groups_{};  // canvas, mask pass, masked twice, layer pass
  bool has_groups_ = false;

  // Programs: shade, plain picture, masked, masked by luminance, outline, grid, pixel grid,
  // blur; and the location of each one's first-instance uniform.
  std::array<uint32_t, 8> programs_{};
  std::array<int32_t, 8> first_loc_{};
  uint32_t vao_ = 0;
  size_t cap_instances_ = 1024, cap_outlines_ = 64, cap_paints_ = 1024, cap_paths_ = 4096,
         cap_blur_ = 16;
  std::array<uint32_t, 6> offscreen_fbo_{};
  std::array<std::pair<uint32_t, uint32_t>, 3> offscreen_size_{};  // blur, mask, layer pairs
  std::array<uint64_t, 2> live_gen_{~0ull, ~0ull};
  std::array<std::pair<uint32_t, uint32_t>, 2> live_size_{};
};

}  // namespace zefra_engine
