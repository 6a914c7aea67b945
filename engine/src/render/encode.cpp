// The frame's GPU work on the render thread: canvas programs, per-frame buffers and targets,
// the pass plan and its encoding, and the copies of staged uploads into the pool textures.
#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gpu.hpp"
#include "shader.hpp"

namespace zefra_engine {

namespace {

enum Program { kShadeProg, kPictureProg, kMaskedProg, kMaskedLumProg, kOutlineProg, kGridProg,
               kPixelGridProg, kBlurProg };

constexpr shader::Entry kEntries[8] = {
    shader::Entry::kShade,   shader::Entry::kPicture, shader::Entry::kMasked,
    shader::Entry::kMaskedLum, shader::Entry::kOutline, shader::Entry::kGrid,
    shader::Entry::kPixelGrid, shader::Entry::kBlur};

// Whether a shader compiled (or a program linked); otherwise logs why and deletes it.
bool built(GLuint object, bool program) {
  GLint ok = 0;
  if (program) glGetProgramiv(object, GL_LINK_STATUS, &ok);
  else glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  char log[4096];
  if (program) glGetProgramInfoLog(object, sizeof log, nullptr, log);
  else glGetShaderInfoLog(object, sizeof log, nullptr, log);
  std::fprintf(stderr, "engine: canvas %s: %s\n",
               program ? "program does not link" : "shader does not compile", log);
  if (program) glDeleteProgram(object);
  else glDeleteShader(object);
  return false;
}

GLuint compile(GLenum kind, const std::string& text) {
  GLuint s = glCreateShader(kind);
  const char* src = text.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  if (!built(s, false)) return 0;
  return s;
}

uint64_t next_pow2(uint64_t n) { return std::bit_ceil(std::max<uint64_t>(n, 1)); }

float fmod_pos(double a, double m) {
  double r = std::fmod(a, m);
  if (r < 0) r += m;
  return float(r);
}

}  // namespace

bool Gpu::make_programs() {
  for (int i = 0; i < 8; ++i) {
    shader::Source src = shader::source(kEntries[i]);
    GLuint vs = compile(GL_VERTEX_SHADER, src.vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, src.fragment);
    if (!vs || !fs) {
      if (vs) glDeleteShader(vs);
      if (fs) glDeleteShader(fs);
      return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!built(p, true)) return false;
    programs_[size_t(i)] = p;
    first_loc_[size_t(i)] = glGetUniformLocation(p, i == kBlurProg ? "u_entry" : "u_first");
  }
  glGenVertexArrays(1, &vao_);
  return true;
}

void Gpu::bind_group(int which) {
  const BindGroup& g = groups_[size_t(which)];
  for (int i = 0; i < kPoolTextures; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE2 + i));
    glBindTexture(GL_TEXTURE_2D_ARRAY, g.names[size_t(2 + i)]);
    glBindSampler(GLuint(2 + i), g.names[1]);
  }
  auto plain = [&](int unit, uint32_t tex, uint32_t sampler) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindSampler(GLuint(unit), sampler);
  };
  plain(12, g.names[12], g.names[14]);
  plain(13, g.names[13], g.names[14]);
  plain(17, g.names[17], 0);
  plain(18, g.names[18], 0);
  plain(19, g.names[19], g.names[14]);
  plain(20, g.names[20], g.names[14]);
  plain(21, g.names[21], 0);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, g.names[0]);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, g.names[15]);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, g.names[16]);
}

void Gpu::ensure_buffer(uint32_t& name, size_t& capacity, size_t count, size_t entry) {
  if (count <= capacity) return;
  capacity = size_t(next_pow2(count));
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(capacity * entry), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
}

void Gpu::ensure_targets(int pair) {
  auto& size = offscreen_size_[size_t(pair)];
  if (size.first == width_ && size.second == height_) return;
  for (int k = 0; k < 2; ++k) {
    size_t i = size_t(pair * 2 + k);
    delete_texture(offscreen_[i]);
    offscreen_[i] = make_texture(GL_TEXTURE_2D, "backdrop");
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(width_), GLsizei(height_));
    if (!offscreen_fbo_[i]) {
      glGenFramebuffers(1, &offscreen_fbo_[i]);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo_[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, offscreen_[i], 0);
  }
  size = {width_, height_};
  rebind();
}

void Gpu::upload_live(const std::array<LiveTex, 2>& live) {
  bool remade = false;
  for (int k = 0; k < 2; ++k) {
    const LiveTex& t = live[size_t(k)];
    if (!t.bytes || t.gen == live_gen_[size_t(k)]) continue;
    uint32_t w = std::max(t.width, 1u), h = std::max(t.height, 1u);
    uint32_t& tex = k == 0 ? live_mask_ : live_picture_;
    if (live_size_[size_t(k)] != std::pair{w, h}) {
      delete_texture(tex);
      tex = make_texture(GL_TEXTURE_2D, "live");
      glTexStorage2D(GL_TEXTURE_2D, 1, k == 0 ? GL_R8 : GL_RGBA8, GLsizei(w), GLsizei(h));
      live_size_[size_t(k)] = {w, h};
      remade = true;
    }
    size_t need = size_t(t.width) * t.height * (k == 0 ? 1 : 4);
    if (t.bytes->size() >= need && need > 0) {
      glBindTexture(GL_TEXTURE_2D, tex);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(t.width), GLsizei(t.height),
                      k == 0 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, t.bytes->data());
    }
    live_gen_[size_t(k)] = t.gen;
  }
  if (remade) rebind();
}

void Gpu::scissor(double x0, double y0, double x1, double y1) {
  double fx0 = std::clamp(std::floor(x0), 0.0, double(width_));
  double fy0 = std::clamp(std::floor(y0), 0.0, double(height_));
  double fx1 = std::clamp(std::ceil(x1), 0.0, double(width_));
  double fy1 = std::clamp(std::ceil(y1), 0.0, double(height_));
  glEnable(GL_SCISSOR_TEST);
  // Device y runs down; GL's window y runs up.
  glScissor(GLint(fx0), GLint(double(height_) - fy1), GLsizei(std::max(fx1 - fx0, 0.0)),
            GLsizei(std::max(fy1 - fy0, 0.0)));
}

void Gpu::draw_instances(int program, uint32_t first, uint32_t end) {
  if (end <= first) return;
  glUseProgram(programs_[size_t(program)]);
  glUniform1ui(first_loc_[size_t(program)], first);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(end - first));
}

void Gpu::blur_pass(uint32_t target_fbo, uint32_t source, uint32_t entry, double x0, double y0,
                    double x1, double y1) {
  glBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
  glDisable(GL_BLEND);  // the blur replaces what its target held
  scissor(x0, y0, x1, y1);
  glUseProgram(programs_[kBlurProg]);
  glUniform1ui(first_loc_[kBlurProg], entry);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glBindSampler(0, glyph_sampler_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
}

std::vector<uint8_t> plain_flags(const std::vector<Inst>& instances) {
  std::vector<uint8_t> flags(instances.size());
  for (size_t i = 0; i < instances.size(); ++i) {
    const Inst& in = instances[i];
    bool quarter = std::fabs(in.rot[0]) <= 0.0001f || std::fabs(in.rot[1]) <= 0.0001f;
    flags[i] = in.tier < 5 && in.paint == 0 && in.stroke == 0 && in.stroke_px == 0 &&
               in.shape == 0 && quarter;
  }
  return flags;
}

std::vector<PlanStep> plan_pass(const PlanInput& in) {
  uint32_t n = in.instances, m = in.outlines;
  // Without chrome layers the boundaries sit at the ends of the lists.
  uint32_t a = n, b = n, c = n, p = 0, q = m;
  std::vector<PlanStep> base;
  auto inst = [&](uint32_t f, uint32_t e) { base.push_back({0, 0, false, f, e}); };
  auto outl = [&](uint32_t f, uint32_t e) { base.push_back({1, 0, false, f, e}); };
  inst(0, b);
  outl(0, p);
  inst(b, a);
  if (in.pixel_grid) base.push_back({3, 0, false, 0, 0});
  outl(p, q);
  inst(a, c);
  outl(q, m);
  inst(c, n);

  std::vector<PlanStep> phase1;
  const auto& backdrops = *in.backdrops;
  for (const PlanStep& s : base) {
    if (s.kind != 0) {
      if (s.kind != 1 || s.end > s.first) phase1.push_back(s);
      continue;
    }
    uint32_t start = s.first;
    for (size_t i = 0; i < backdrops.size(); ++i) {
      const Backdrop& bd = backdrops[i];
      if (!(bd.x1 > 0 && bd.y1 > 0 && bd.x0 < float(in.width) && bd.y0 < float(in.height)))
        continue;
      if (bd.at >= s.end) break;
      if (bd.at < start) continue;
      if (bd.at > start) phase1.push_back({0, 0, false, start, bd.at});
      phase1.push_back({2, 0, false, uint32_t(i), 0});
      start = bd.at;
    }
    if (s.end > start) phase1.push_back({0, 0, false, start, s.end});
  }

  std::vector<PlanStep> phase2;
  const auto& masks = *in.masks;
  for (const PlanStep& s : phase1) {
    if (s.kind != 0 || masks.empty()) {
      phase2.push_back(s);
      continue;
    }
    uint32_t cur = s.first;
    for (size_t i = 0; i < masks.size(); ++i) {
      const MaskRun& r = masks[i];
      if (r.mask_first >= s.end) break;
      if (cur >= r.mask_end && cur >= r.end) continue;
      if (r.mask_first > cur) phase2.push_back({0, 0, false, cur, r.mask_first});
      cur = std::max(cur, r.mask_end);
      uint32_t f = std::max(cur, r.first), e = std::min(s.end, r.end);
      if (e > f) {
        phase2.push_back({4, 0, false, uint32_t(i), 0});
        phase2.push_back({5, r.kind, r.nested, f, e});
        cur = e;
      }
    }
    if (s.end > cur) phase2.push_back({0, 0, false, cur, s.end});
  }

  const auto& layers = *in.layers;
  if (layers.empty() || !in.layer_pass) return phase2;
  std::vector<PlanStep> phase3;
  for (const PlanStep& s : phase2) {
    if (s.kind != 0 && s.kind != 5) {
      phase3.push_back(s);
      continue;
    }
    uint32_t cur = s.first;
    for (size_t j = 0; j < layers.size(); ++j) {
      const LayerRun& l = layers[j];
      if (l.first < cur || l.first >= s.end) continue;
      if (l.first > cur) phase3.push_back({s.kind, s.mode, s.nested, cur, l.first});
      phase3.push_back({6, 0, false, uint32_t(j), 0});
      cur = std::max(l.end, cur);
    }
    if (s.end > cur) phase3.push_back({s.kind, s.mode, s.nested, cur, s.end});
  }
  return phase3;
}

void Gpu::draw_frame(const FrameDraw& f) {
  const FrameLists& lists = *f.lists;
  glBindVertexArray(vao_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glViewport(0, 0, GLsizei(width_), GLsizei(height_));

  // View uniform.
  double k = f.zoom * f.scale;
  float view[16] = {};
  view[0] = float(width_);
  view[1] = float(height_);
  double s = 24 * k;
  if (!(s > 0) || !std::isfinite(s)) s = 1e9;
  while (s < 28) s *= 2;
  view[4] = fmod_pos(-f.cam_x * k, s);
  view[5] = fmod_pos(-f.cam_y * k, s);
  view[6] = float(s);
  view[7] = float(0.9 * f.scale);
  for (int i = 0; i < 4; ++i) view[8 + i] = float((f.grid_colour >> (8 * i)) & 0xFF) / 255.f;
  bool pixel_grid = (f.pixel_grid_colour >> 24) != 0 && f.zoom >= 3.999999999 && k > 0;
  if (pixel_grid) {
    view[12] = fmod_pos(-f.cam_x * k, k);
    view[13] = fmod_pos(-f.cam_y * k, k);
    view[14] = float(k);
  }
  view[15] = std::bit_cast<float>(f.pixel_grid_colour);
  glBindBuffer(GL_UNIFORM_BUFFER, view_);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof view, view);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  // Buffers.
  auto put = [&](uint32_t& name, size_t& cap, const void* data, size_t count, size_t entry) {
    ensure_buffer(name, cap, count, entry);
    if (count == 0) return;
    glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, GLsizeiptr(count * entry), data);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  };
  put(instances_, cap_instances_, lists.instances.data(), lists.instances.size(), sizeof(Inst));
  put(outlines_, cap_outlines_, lists.outlines.data(), lists.outlines.size(), sizeof(OInst));
  put(paints_, cap_paints_, lists.blocks.data(), lists.blocks.size(), sizeof(Vec4));
  rebind();

  upload_live(f.live);
  if (!f.masks.empty()) ensure_targets(1);
  if (!f.layers.empty()) ensure_targets(2);
  size_t blur_entries = 2 * (f.backdrops.size() + f.layers.size());
  if (blur_entries > 0) {
    ensure_targets(0);
    std::vector<float> prm;
    prm.reserve(blur_entries * 4);
    auto add = [&](float sigma) {
      prm.insert(prm.end(), {1, 0, sigma, 0, 0, 1, sigma, 0});
    };
    for (const Backdrop& b : f.backdrops) add(b.radius);
    for (const LayerRun& l : f.layers) add(l.radius);
    put(blur_, cap_blur_, prm.data(), blur_entries, 16);
  }
  std::vector<uint8_t> flags = plain_flags(lists.instances);

  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, instances_);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, outlines_);
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, blur_);

  auto main_pass = [&](bool clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    bind_group(0);
    if (clear) {
      uint32_t bg = f.background;
      glClearColor(float(bg & 0xFF) / 255.f, float((bg >> 8) & 0xFF) / 255.f,
                   float((bg >> 16) & 0xFF) / 255.f, 1.f);
      glClear(GL_COLOR_BUFFER_BIT);
      if (f.grid_colour >> 24) {
        glUseProgram(programs_[kGridProg]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
    }
  };
  if (!has_groups_) {
    glBindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
    clear(f.background);
    return;
  }
  PlanInput pin;
  pin.instances = uint32_t(lists.instances.size());
  pin.outlines = uint32_t(lists.outlines.size());
  pin.width = width_;
  pin.height = height_;
  pin.pixel_grid = pixel_grid;
  pin.backdrops = &f.backdrops;
  pin.masks = &f.masks;
  pin.layers = &f.layers;
  std::vector<PlanStep> plan = plan_pass(pin);

  main_pass(true);
  bool in_main = true;
  for (const PlanStep& st : plan) {
    if ((st.kind == 2 || st.kind == 4 || st.kind == 6)) {
      in_main = false;
    } else if (!in_main) {
      main_pass(false);
      in_main = true;
    }
    switch (st.kind) {
      case 0: {
        uint32_t i = st.first;
        while (i < st.end) {
          bool plain = i < flags.size() && flags[i];
          uint32_t j = i + 1;
          while (j < st.end && (j < flags.size() && flags[j]) == plain) ++j;
          draw_instances(plain ? kPictureProg : kShadeProg, i, j);
          i = j;
        }
        break;
      }
      case 1:
        glUseProgram(programs_[kOutlineProg]);
        glUniform1ui(first_loc_[kOutlineProg], st.first);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(st.end - st.first));
        break;
      case 3:
        glUseProgram(programs_[kPixelGridProg]);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        break;
      case 5:
        if (st.nested) bind_group(2);
        draw_instances(st.mode == 2 ? kMaskedLumProg : kMaskedProg, st.first, st.end);
        if (st.nested) bind_group(0);
        break;
      case 2: {
        const Backdrop& b = f.backdrops[st.first];
        double L = std::ceil(3 * double(b.radius));
        double x0 = std::clamp(std::floor(b.x0 - 2 * L), 0.0, double(width_));
        double y0 = std::clamp(std::floor(b.y0 - 2 * L), 0.0, double(height_));
        double x1 = std::clamp(std::ceil(b.x1 + 2 * L), 0.0, double(width_));
        double y1 = std::clamp(std::ceil(b.y1 + 2 * L), 0.0, double(height_));
        if (x1 > x0 && y1 > y0)
          glCopyImageSubData(canvas_tex_, GL_TEXTURE_2D, 0, GLint(x0), GLint(height_ - y1), 0,
                             offscreen_[0], GL_TEXTURE_2D, 0, GLint(x0), GLint(height_ - y1), 0,
                             GLsizei(x1 - x0), GLsizei(y1 - y0), 1);
        if (b.radius > 0) {
          uint32_t e = uint32_t(2 * st.first);
          blur_pass(offscreen_fbo_[1], offscreen_[0], e, b.x0 - L, b.y0 - L, b.x1 + L, b.y1 + L);
          blur_pass(offscreen_fbo_[0], offscreen_[1], e + 1, b.x0, b.y0, b.x1, b.y1);
        }
        break;
      }
      case 4: {
        const MaskRun& r = f.masks[st.first];
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo_[2]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        bind_group(1);
        if (r.nested) {
          draw_instances(kShadeProg, r.outer_first, r.outer_end);
          glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo_[3]);
          glClear(GL_COLOR_BUFFER_BIT);
          bind_group(0);
          draw_instances(r.outer_kind == 2 ? kMaskedLumProg : kMaskedProg, r.mask_first,
                         r.mask_end);
        } else {
          draw_instances(kShadeProg, r.mask_first, r.mask_end);
        }
        break;
      }
      case 6: {
        const LayerRun& l = f.layers[st.first];
        glBindFramebuffer(GL_FRAMEBUFFER, offscreen_fbo_[4]);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        bind_group(3);
        scissor(l.x0, l.y0, l.x1, l.y1);
        draw_instances(kShadeProg, l.first, l.end);
        glDisable(GL_SCISSOR_TEST);
        if (l.radius > 0) {
          double R = std::ceil(3 * double(l.radius));
          uint32_t e = uint32_t(2 * (f.backdrops.size() + st.first));
          blur_pass(offscreen_fbo_[5], offscreen_[4], e, l.x0 - R, l.y0 - R, l.x1 + R, l.y1 + R);
          blur_pass(offscreen_fbo_[4], offscreen_[5], e + 1, l.x0, l.y0, l.x1, l.y1);
        }
        break;
      }
      default:
        break;
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, canvas_fbo_);
}

void Gpu::write_uploads(const std::vector<TexWrite>& writes, uint64_t pools_gen) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const TexWrite& w : writes) {
    if (w.pools_gen != pools_gen) continue;
    const Upload& u = w.upload;
    int code = u.pool;
    if (code == 5 || code == 7) {
      if (u.levels.size() < 2) continue;
      GLint row = GLint((u.width + 255) / 256 * 256);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, row);
      glBindTexture(GL_TEXTURE_2D_ARRAY, pool_tex_[size_t(code)]);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(w.x), GLint(w.y), GLint(w.layer),
                      GLsizei(u.width), GLsizei(u.height), 1, GL_RED, GL_UNSIGNED_BYTE,
                      u.levels[0].data());
      glPixelStorei(GL_UNPACK_ROW_LENGTH, row / 2);
      glBindTexture(GL_TEXTURE_2D_ARRAY, pool_tex_[code == 5 ? 8 : 9]);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, GLint(w.x / 2), GLint(w.y / 2), GLint(w.layer),
                      GLsizei(u.width / 2), GLsizei(u.height / 2), 1, GL_RG, GL_UNSIGNED_BYTE,
                      u.levels[1].data());
      continue;
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, pool_tex_[size_t(code)]);
    uint32_t lw = u.width, lh = u.height;
    for (size_t k = 0; k < u.levels.size() && k < pool_mips_[size_t(code)]; ++k) {
      GLint row = GLint((lw * 4 + 255) / 256 * 256 / 4);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, row);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, GLint(k), GLint(w.x >> k), GLint(w.y >> k),
                      GLint(w.layer), GLsizei(lw), GLsizei(lh), 1, GL_BGRA, GL_UNSIGNED_BYTE,
                      u.levels[k].data());
      lw = std::max((lw + 1) / 2, 1u);
      lh = std::max((lh + 1) / 2, 1u);
    }
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

}  // namespace zefra_engine
