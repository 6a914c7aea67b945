// Named canvas scenes drawn on Mesa's llvmpipe and compared with pictures computed here: each
// expected picture is the analytic coverage of the scene, so a small tolerance absorbs only the
// rasteriser's rounding.
#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "fixtures.hpp"

namespace zefra_engine {
namespace scene_test {
namespace {

constexpr uint32_t kSide = 64;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct Rgb {
  double r, g, b;
};

bool egl_ready() {
  if (!Gpu::egl_present()) return false;
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return false;
  EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major, minor;
  return d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor);
}

double smooth(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double round_box(double px, double py, double cx, double cy, double hw, double hh, double r) {
  double qx = std::fabs(px - cx) - hw + r, qy = std::fabs(py - cy) - hh + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

double edge_cover(double d) { return 1 - smooth(-0.75, 0.75, d); }

CeElement shape_row(double x, double y, double w, double h, uint32_t kind, uint32_t fill) {
  CeElement e = test::row_at(x, y, w, h);
  e.shape = kind;
  e.fill = fill;
  return e;
}

// Records of a paint block: head, radii, stroke and flags, then the given paints and stops.
std::vector<float> block(std::initializer_list<std::array<float, 4>> records) {
  std::vector<float> out;
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!egl_ready()) GTEST_SKIP() << "no surfaceless EGL display on this machine: GPU scenes not run";
    engine = ce_create(nullptr, kSide, kSide, 1, 60);
    ASSERT_NE(engine, nullptr);
    ce_set_background(engine, kWhite);
  }
  void TearDown() override { ce_destroy(engine); }

  std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(kSide * kSide * 4);
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(ce_snapshot(engine, px.data(), px.size(), &w, &h));
    return px;
  }

  // Compares every pixel with `expected` (0..255 per channel) and reports the worst one.
  void expect_picture(const std::vector<uint8_t>& px, const std::function<Rgb(double, double)>& expected,
                      double tolerance) {
    double worst = 0;
    int wx = 0, wy = 0;
    Rgb got{}, want{};
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        Rgb e = expected(x + 0.5, y + 0.5);
        if (e.r < 0) continue;  // an edge the scene leaves open
        const uint8_t* p = &px[(size_t(y) * kSide + x) * 4];
        double d = std::max({std::fabs(p[2] - e.r), std::fabs(p[1] - e.g), std::fabs(p[0] - e.b)});
        if (d > worst) worst = d, wx = int(x), wy = int(y), got = {double(p[2]), double(p[1]), double(p[0])}, want = e;
      }
    EXPECT_LE(worst, tolerance) << "at (" << wx << ", " << wy << ") got " << got.r << "," << got.g
                                << "," << got.b << " want " << want.r << "," << want.g << ","
                                << want.b;
  }

  // Waits until the row holds a slot of pool `tier`.
  bool wait_slot(uint32_t row, int tier) {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      {
        std::lock_guard lock(engine->shared->state_lock);
        const State& s = engine->shared->state;
        if (row < s.slots.size() && s.slots[row][size_t(tier)] >= 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  CeEngine* engine = nullptr;
};

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

const Rgb kBg{255, 255, 255};

TEST_F(Scene, RoundedBoxesAndEllipsesHaveAntialiasedEdges) {
  CeElement box = shape_row(6, 6, 30, 24, 1, 0xFF2040E0u);
  box.radius = 8;
  CeElement oval = shape_row(30, 34, 28, 22, 2, 0xFF10C020u);
  std::vector<CeElement> rows{box, oval};
  ce_set_elements(engine, rows.data(), rows.size());
  expect_picture(frame(), [](double x, double y) {
    double cb = edge_cover(round_box(x, y, 21, 18, 15, 12, 8));
    Rgb c = mix(kBg, {0xE0, 0x40, 0x20}, cb);
    // The ellipse's first-order distance, as the shader measures it.
    double px = (x - 44) / 14, py = (y - 45) / 11;
    double k0 = std::hypot(px, py), k1 = std::hypot(px / 14, py / 11);
    double co = edge_cover(k0 * (k0 - 1) / std::max(k1, 1e-6));
    return mix(c, {0x20, 0xC0, 0x10}, co);
  }, 3);
}

TEST_F(Scene, PlainStrokesRunInsideTheEdge) {
  CeElement box = shape_row(8, 8, 48, 48, 1, 0xFFFFFFFFu);
  box.stroke = 0xFF000000u;
  box.stroke_w = 4;
  ce_set_elements(engine, &box, 1);
  expect_picture(frame(), [](double x, double y) {
    double d = round_box(x, y, 32, 32, 24, 24, 0);
    double inside = edge_cover(d);
    double ring = smooth(-4 - 0.75, -4 + 0.75, d) * inside;
    return mix(kBg, {0, 0, 0}, ring);
  }, 3);
}

TEST_F(Scene, LinearGradientRunsBetweenItsStops) {
  CeElement box = shape_row(0, 16, 64, 32, 1, 0);
  ce_set_elements(engine, &box, 1);
  auto b = block({{1, 0, 0, 1},
                  {0, 0, 0, 0},
                  {0, 0, 0, 0},
                  {1, 1, 7, 2},
                  {0, 0.5f, 1, 0.5f},
                  {0, 0, 0, 0},
                  {1, 0, 0, 1},
                  {0, 0, 0, 0},
                  {1, 0, 0, 1},
                  {1, 0, 0, 0},
                  {0, 0, 1, 1}});
  ce_set_paint(engine, 0, b.data(), b.size());
  expect_picture(frame(), [](double x, double y) {
    double t = x / 64;
    return mix(kBg, mix({255, 0, 0}, {0, 0, 255}, t), edge_cover(round_box(x, y, 32, 32, 32, 16, 0)));
  }, 3);
}

TEST_F(Scene, MultiplyBlendsWithWhatLiesBeneath) {
  CeElement under = shape_row(0, 0, 40, 64, 1, 0xFF00FFFFu);  // yellow
  CeElement over = shape_row(24, 0, 40, 64, 1, 0);
  std::vector<CeElement> rows{under, over};
  ce_set_elements(engine, rows.data(), rows.size());
  auto b = block({{1, 0, 0, 1},
                  {0, 0, 0, 0},
                  {0, 0, 0, 6},  // layer blend mode 3 (multiply) in bits 1-5
                  {0, 1, 0, 0},
                  {0, 0, 0, 0},
                  {0, 0, 0, 0},
                  {0, 1, 1, 1}});  // cyan
  ce_set_paint(engine, 1, b.data(), b.size());
  auto px = frame();
  auto at = [&](int x, int y) {
    const uint8_t* p = &px[(size_t(y) * kSide + size_t(x)) * 4];
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  EXPECT_EQ(at(10, 30), (std::array<int, 3>{255, 255, 0}));
  auto overlap = at(32, 30), alone = at(56, 30);
  EXPECT_LE(overlap[0], 2);  // yellow x cyan = green
  EXPECT_GE(overlap[1], 253);
  EXPECT_LE(overlap[2], 2);
  EXPECT_LE(alone[0], 2);  // white x cyan = cyan
  EXPECT_GE(alone[1], 253);
  EXPECT_GE(alone[2], 253);
}

TEST_F(Scene, MasksCutTheRowsAboveThemByCoverageOrLuminance) {
  struct Case {
    uint8_t kind;
    uint32_t mask_fill;
    bool shows;
  };
  for (Case c : {Case{1, 0xFF000000u, true}, Case{2, 0xFF000000u, false},
                 Case{2, 0xFFFFFFFFu, true}}) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " fill " << c.mask_fill);
    std::vector<CeElement> rows{shape_row(0, 0, 32, 64, 1, c.mask_fill),
                                shape_row(0, 0, 64, 64, 1, 0xFF0000FFu)};
    ce_set_elements(engine, rows.data(), rows.size());
    std::vector<int32_t> mask_of{-1, 0};
    std::vector<uint8_t> kinds{c.kind, 0};
    ce_set_masks(engine, mask_of.data(), kinds.data(), 2);
    expect_picture(frame(), [&](double x, double y) {
      if (std::fabs(x - 32) < 2 || x < 2 || x > 62 || y < 2 || y > 62) return Rgb{-1, 0, 0};
      if (x > 32 || !c.shows) return kBg;
      return Rgb{255, 0, 0};
    }, 3);
  }
}

TEST_F(Scene, BlurredLayerSpreadsItsEdgeByTheGaussian) {
  CeElement box = shape_row(16, 16, 32, 32, 1, 0xFF000000u);
  ce_set_elements(engine, &box, 1);
  int32_t group = 0;
  uint32_t id = 0;
  float radius = 8;  // sigma 4 device pixels
  ce_set_blur_groups(engine, &group, 1, &id, &radius, 1);
  auto phi = [](double t) { return 0.5 * (1 + std::erf(t / std::sqrt(2.0))); };
  expect_picture(frame(), [&](double x, double y) {
    double cx = phi((x - 16) / 4) - phi((x - 48) / 4);
    double cy = phi((y - 16) / 4) - phi((y - 48) / 4);
    return mix(kBg, {0, 0, 0}, cx * cy);
  }, 8);
}

TEST_F(Scene, PictureLandsOnItsOwnPixelsAndMinifiesThroughItsMips) {
  // A 32 x 32 picture of one-texel black and white stripes, shown at 1:1 and at half size.
  std::vector<CeElement> rows{test::row_at(4, 4, 32, 32), test::row_at(40, 40, 16, 16)};
  ce_set_elements(engine, rows.data(), rows.size());
  uint32_t r1 = 1;
  ce_alias(engine, &r1, std::array<uint32_t, 1>{0}.data(), 1);
  frame();
  CeDemand wants[8];
  size_t n = ce_poll_demand_tiers(engine, wants, 8, 0, 4);
  ASSERT_GE(n, 1u);
  EXPECT_EQ(wants[0].elem, 0u);
  EXPECT_EQ(wants[0].tier, 0u);
  std::vector<uint8_t> pic(32 * 32 * 4);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      uint8_t v = x % 2 ? 255 : 0;
      uint8_t* p = &pic[(y * 32 + x) * 4];
      p[0] = p[1] = p[2] = v;
      p[3] = 255;
    }
  ce_upload(engine, 0, 0, 32, 32, pic.data(), 32 * 4);
  ASSERT_TRUE(wait_slot(0, 0));
  expect_picture(frame(), [](double x, double y) {
    if (x > 4 && x < 36 && y > 4 && y < 36) {
      double v = int(x - 4) % 2 ? 255 : 0;
      return Rgb{v, v, v};
    }
    if (x > 40 && x < 56 && y > 40 && y < 56) return Rgb{128, 128, 128};
    return kBg;
  }, 3);
}

TEST_F(Scene, PictureWithoutATextureIsALightGreyPlaceholder) {
  CeElement pic = test::row_at(8, 8, 48, 48);
  ce_set_elements(engine, &pic, 1);
  expect_picture(frame(), [](double x, double y) {
    if (x > 8 && x < 56 && y > 8 && y < 56) return Rgb{219.3, 219.3, 219.3};
    return kBg;
  }, 2);
}

}  // namespace
}  // namespace scene_test
}  // namespace zefra_engine
