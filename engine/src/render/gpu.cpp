#include "gpu.hpp"

#include <dlfcn.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace zefra_engine {

namespace {

std::atomic<int64_t> g_live{0};

// EGL displays are process-wide and one eglTerminate ends them for every user, so each display is
// initialised once and kept for the life of the process: terminating it unloads the driver, and
// with it the shader compiler's state, which the next engine would load and build again.
std::mutex g_displays_lock;
std::map<EGLDisplay, int> g_displays;

EGLDisplay open_display(EGLenum platform, void* native) {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base")) return EGL_NO_DISPLAY;
  EGLDisplay d = eglGetPlatformDisplayEXT(platform, native, nullptr);
  if (d == EGL_NO_DISPLAY) return d;
  std::lock_guard lock(g_displays_lock);
  int& users = g_displays[d];
  if (users == 0) {
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) {
      g_displays.erase(d);
      return EGL_NO_DISPLAY;
    }
  }
  ++users;
  return d;
}

void close_display(EGLDisplay d) {
  std::lock_guard lock(g_displays_lock);
  auto it = g_displays.find(d);
  if (it == g_displays.end()) return;
  if (it->second > 1) --it->second;
}

void GLAPIENTRY on_debug(GLenum, GLenum type, GLuint, GLenum severity, GLsizei length,
                         const GLchar* message, const void*) {
  if (type != GL_DEBUG_TYPE_ERROR && severity != GL_DEBUG_SEVERITY_HIGH) return;
  std::fprintf(stderr, "engine: GPU error (uncaptured): %.*s\n",
               length < 0 ? int(std::strlen(message)) : int(length), message);
}

constexpr std::array<const char*, Gpu::kPoolTextures> kPoolLabels = {
    "pool", "pool", "pool", "pool", "pool", "pool", "pool", "pool", "pool", "pool"};

struct PoolShape {
  GLenum format;
  uint32_t side;
};

PoolShape pool_shape(int index) {
  if (index == 5 || index == 7) return {GL_R8, kPoolSide};
  if (index >= 8) return {GL_RG8, kPoolSide / 2};
  return {GL_RGBA8, kPoolSide};
}

}  // namespace

int64_t Gpu::live_objects() { return g_live.load(); }

bool Gpu::egl_present() {
  static const bool present = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL) != nullptr;
  return present;
}

std::unique_ptr<Gpu> Gpu::create(const CeNativeWindow* window, uint32_t width, uint32_t height) {
  if (!egl_present()) return nullptr;
  std::unique_ptr<Gpu> gpu(new Gpu());
  bool windowed = window && window->display;
  EGLDisplay d = windowed ? open_display(EGL_PLATFORM_X11_EXT, window->display)
                          : open_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY);
  if (d == EGL_NO_DISPLAY) return nullptr;
  gpu->display_ = d;
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;

  EGLConfig config = EGL_NO_CONFIG_KHR;
  if (windowed) {
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLint found = 0;
    if (!eglChooseConfig(d, attrs, &config, 1, &found) || found < 1) return nullptr;
  }
  const EGLint ctx_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                              EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE, EGL_NONE};
  EGLContext ctx = eglCreateContext(d, config, EGL_NO_CONTEXT, ctx_attrs);
  if (ctx == EGL_NO_CONTEXT) return nullptr;
  gpu->context_ = ctx;
  if (windowed) {
    EGLNativeWindowType native = EGLNativeWindowType(window->window);
    EGLSurface s = eglCreatePlatformWindowSurfaceEXT(d, config, &native, nullptr);
    if (s == EGL_NO_SURFACE) return nullptr;
    gpu->surface_ = s;
  }
  if (!gpu->make_current() || epoxy_gl_version() < 43) {
    gpu->release_current();
    return nullptr;
  }
  if (windowed) eglSwapInterval(d, 1);

  glEnable(GL_DEBUG_OUTPUT);
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  glDebugMessageCallback(on_debug, nullptr);

  gpu->width_ = std::max(width, 1u);
  gpu->height_ = std::max(height, 1u);
  glGenFramebuffers(1, &gpu->canvas_fbo_);
  ++g_live;
  gpu->size_canvas();
  gpu->pack_buffer_ = gpu->make_buffer(GL_PIXEL_PACK_BUFFER, 4, "snapshot");

  auto sampler = [](GLenum min_filter, float aniso, const char* label) {
    GLuint s = 0;
    glGenSamplers(1, &s);
    ++g_live;
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(min_filter));
    glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, 0.f);
    glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, 32.f);
    if (aniso > 1 && epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
      glSamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY, aniso);
    if (label) glObjectLabel(GL_SAMPLER, s, -1, label);
    return s;
  };
  // Mesa's software rasteriser filters anisotropically even where the footprint is round, which
  // blurs a picture shown at 100 %; it gets plain trilinear filtering.
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  bool software = renderer && std::strstr(renderer, "llvmpipe");
  gpu->picture_sampler_ = sampler(GL_LINEAR_MIPMAP_LINEAR, software ? 1.f : 4.f, nullptr);
  gpu->glyph_sampler_ = sampler(GL_LINEAR_MIPMAP_NEAREST, 1.f, "glyphs");

  gpu->view_ = gpu->make_buffer(GL_UNIFORM_BUFFER, 64, "view");
  gpu->instances_ = gpu->make_buffer(GL_ARRAY_BUFFER, 126976, "instances");
  gpu->outlines_ = gpu->make_buffer(GL_ARRAY_BUFFER, 4608, "outlines");
  gpu->paints_ = gpu->make_buffer(GL_SHADER_STORAGE_BUFFER, 16384, "paints");
  gpu->paths_ = gpu->make_buffer(GL_SHADER_STORAGE_BUFFER, 65536, "paths");
  gpu->blur_ = gpu->make_buffer(GL_SHADER_STORAGE_BUFFER, 256, "blur");

  auto placeholder = [&](GLenum format, GLenum data_format, const char* label) {
    GLuint t = gpu->make_texture(GL_TEXTURE_2D, label);
    glTexStorage2D(GL_TEXTURE_2D, 1, format, 1, 1);
    const uint8_t zero[4] = {0, 0, 0, 0};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, data_format, GL_UNSIGNED_BYTE, zero);
    return t;
  };
  gpu->glyphs_ = placeholder(GL_R8, GL_RED, "glyphs");
  gpu->colour_glyphs_ = placeholder(GL_RGBA8, GL_RGBA, "colour glyphs");
  for (uint32_t& t : gpu->offscreen_) t = placeholder(GL_RGBA8, GL_BGRA, "backdrop");
  gpu->live_mask_ = placeholder(GL_R8, GL_RED, "live");
  gpu->live_picture_ = placeholder(GL_RGBA8, GL_RGBA, "live");
  gpu->purge_state_.fill(2);
  if (!gpu->make_programs()) {
    gpu->release_current();
    return nullptr;
  }
  gpu->release_current();
  return gpu;
}

Gpu::~Gpu() {
  if (!display_) return;
  // GL objects can only be released with the context current; without it they go with it.
  if (context_ && make_current()) {
    for (uint32_t* t : {&canvas_tex_, &glyphs_, &colour_glyphs_, &live_mask_, &live_picture_})
      delete_texture(*t);
    for (uint32_t& t : offscreen_) delete_texture(t);
    for (uint32_t& t : pool_tex_) delete_texture(t);
    for (uint32_t* b : {&view_, &instances_, &outlines_, &paints_, &paths_, &blur_, &pack_buffer_})
      delete_buffer(*b);
    for (uint32_t* s : {&picture_sampler_, &glyph_sampler_})
      if (*s) {
        glDeleteSamplers(1, s);
        --g_live;
      }
    if (canvas_fbo_) {
      glDeleteFramebuffers(1, &canvas_fbo_);
      --g_live;
    }
    for (uint32_t p : programs_)
      if (p) glDeleteProgram(p);
    for (uint32_t& fbo : offscreen_fbo_)
      if (fbo) glDeleteFramebuffers(1, &fbo);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    glFinish();
    release_current();
  }
  if (context_) eglDestroyContext(display_, context_);
  if (surface_) eglDestroySurface(display_, surface_);
  close_display(display_);
}

bool Gpu::make_current() {
  EGLSurface s = surface_ ? surface_ : EGL_NO_SURFACE;
  return eglMakeCurrent(display_, s, s, context_) == EGL_TRUE;
}

void Gpu::release_current() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

uint32_t Gpu::make_texture(uint32_t target, const char* label) {
  GLuint t = 0;
  glGenTextures(1, &t);
  ++g_live;
  glBindTexture(target, t);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  if (label) glObjectLabel(GL_TEXTURE, t, -1, label);
  return t;
}

uint32_t Gpu::make_buffer(uint32_t target, size_t bytes, const char* label) {
  GLuint b = 0;
  glGenBuffers(1, &b);
  ++g_live;
  glBindBuffer(target, b);
  glBufferData(target, GLsizeiptr(bytes), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(target, 0);
  if (label) glObjectLabel(GL_BUFFER, b, -1, label);
  return b;
}

void Gpu::delete_texture(uint32_t& name) {
  if (!name) return;
  glDeleteTextures(1, &name);
  --g_live;
  name = 0;
}

void Gpu::delete_buffer(uint32_t& name) {
  if (!name) return;
  glDeleteBuffers(1, &name);
  --g_live;
  name = 0;
}

void Gpu::size_canvas() {
  delete_texture(canvas_tex_);
  canvas_tex_ = make_texture(GL_TEXTURE_2D, "canvas");
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(width_), GLsizei(height_));
  glBindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvas_tex_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Gpu::configure(uint32_t width, uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  size_canvas();
}

void Gpu::clear(uint32_t rgba) {
  glBindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
  glViewport(0, 0, GLsizei(width_), GLsizei(height_));
  glClearColor(float(rgba & 0xFF) / 255.f, float((rgba >> 8) & 0xFF) / 255.f,
               float((rgba >> 16) & 0xFF) / 255.f, float(rgba >> 24) / 255.f);
  glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<uint8_t> Gpu::read_back() {
  size_t row = size_t(width_) * 4, bytes = row * height_;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas_fbo_);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffer_);
  glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
  }
  glDeleteSync(fence);
  std::vector<uint8_t> out(bytes);
  if (auto* src = static_cast<const uint8_t*>(
          glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT))) {
    // GL rows run bottom-up; the result runs top-down like the window.
    for (uint32_t y = 0; y < height_; ++y)
      std::memcpy(out.data() + size_t(y) * row, src + size_t(height_ - 1 - y) * row, row);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  for (size_t i = 3; i < bytes; i += 4) out[i] = 0xFF;
  return out;
}

void Gpu::present() {
  if (!surface_) {
    glFlush();
    return;
  }
  EGLint w = 0, h = 0;
  eglQuerySurface(display_, surface_, EGL_WIDTH, &w);
  eglQuerySurface(display_, surface_, EGL_HEIGHT, &h);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas_fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  // The canvas and the window's framebuffer both keep GL's bottom-up rows (the snapshot turns
  // them top-down), so the copy keeps them as they are.
  glBlitFramebuffer(0, 0, GLint(width_), GLint(height_), 0, 0, w, h, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  eglSwapBuffers(display_, surface_);
}

uint32_t Gpu::make_pool_texture(int index, uint32_t layers, uint32_t mips) {
  PoolShape shape = pool_shape(index);
  GLuint t = make_texture(GL_TEXTURE_2D_ARRAY, kPoolLabels[size_t(index)]);
  glTexStorage3D(GL_TEXTURE_2D_ARRAY, GLsizei(mips), shape.format, GLsizei(shape.side),
                 GLsizei(shape.side), GLsizei(std::max(layers, 1u)));
  return t;
}

void Gpu::rebuild_pools(const std::array<PoolMeta, kPools>& pools) {
  for (int i = 0; i < kPoolTextures; ++i) {
    const PoolMeta& p = pools[size_t(i < kPools ? i : (i == 8 ? 5 : 7))];
    delete_texture(pool_tex_[size_t(i)]);
    pool_layers_[size_t(i)] = std::max(p.layers, 1u);
    pool_mips_[size_t(i)] = p.mips;
    pool_tex_[size_t(i)] = make_pool_texture(i, pool_layers_[size_t(i)], p.mips);
    purge_state_[size_t(i)] = 2;
  }
  rebind();
}

void Gpu::grow_pool(int pool, uint32_t layers) {
  layers = std::max(layers, 1u);
  auto grow_one = [&](int index) {
    uint32_t old = pool_tex_[size_t(index)], old_layers = pool_layers_[size_t(index)];
    uint32_t mips = pool_mips_[size_t(index)];
    uint32_t fresh = make_pool_texture(index, layers, mips);
    uint32_t side = pool_shape(index).side;
    uint32_t copy_layers = std::min(old_layers, layers);
    if (purge_state_[size_t(index)] != 4)
      for (uint32_t level = 0; level < mips; ++level) {
        GLsizei s = GLsizei(std::max(side >> level, 1u));
        glCopyImageSubData(old, GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, 0, fresh,
                           GL_TEXTURE_2D_ARRAY, GLint(level), 0, 0, 0, s, s, GLsizei(copy_layers));
      }
    delete_texture(old);
    pool_tex_[size_t(index)] = fresh;
    pool_layers_[size_t(index)] = layers;
    purge_state_[size_t(index)] = 2;
  };
  grow_one(pool);
  if (pool == 5) grow_one(8);
  if (pool == 7) grow_one(9);
  rebind();
}

int Gpu::set_purgeable(int index, int state) {
  int previous = purge_state_[size_t(index)];
  uint32_t& tex = pool_tex_[size_t(index)];
  if (state == 4 && previous != 4) {
    // The emptied texture keeps its name in the binding tables as a one-layer stand-in.
    delete_texture(tex);
    tex = make_pool_texture(index, 1, 1);
  } else if (state != 4 && previous == 4) {
    delete_texture(tex);
    tex = make_pool_texture(index, pool_layers_[size_t(index)], pool_mips_[size_t(index)]);
  }
  purge_state_[size_t(index)] = state;
  if (has_groups_) rebind();
  return previous;
}

void Gpu::rebind() {
  BindGroup g;
  g.names[0] = view_;
  g.names[1] = picture_sampler_;
  for (int i = 0; i < kPoolTextures; ++i) g.names[size_t(2 + i)] = pool_tex_[size_t(i)];
  g.names[12] = glyphs_;
  g.names[13] = colour_glyphs_;
  g.names[14] = glyph_sampler_;
  g.names[15] = paints_;
  g.names[16] = paths_;
  g.names[17] = offscreen_[0];
  g.names[18] = offscreen_[2];
  g.names[19] = live_mask_;
  g.names[20] = live_picture_;
  g.names[21] = offscreen_[4];
  groups_ = {g, g, g, g};
  groups_[1].names[18] = offscreen_[1];  // the mask pass draws into mask target 1
  groups_[2].names[18] = offscreen_[3];
  groups_[3].names[21] = offscreen_[5];
  has_groups_ = true;
}

void Gpu::finish() { glFinish(); }

}  // namespace zefra_engine
