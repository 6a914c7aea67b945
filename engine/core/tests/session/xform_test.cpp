#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zefra_core/session/xform.hpp"

namespace zefra_core::session {
namespace xform_test {
namespace {

using Json = nlohmann::json;
constexpr double kPi = std::numbers::pi;

Json J(const char* text) { return Json::parse(text); }

void expect_box(const Json& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r["x"].get<double>(), x, 1e-9);
  EXPECT_NEAR(r["y"].get<double>(), y, 1e-9);
  EXPECT_NEAR(r["width"].get<double>(), w, 1e-9);
  EXPECT_NEAR(r["height"].get<double>(), h, 1e-9);
}

TEST(XForm, ReadsItsKeysWithDefaults) {
  const XForm t = XForm::from(J(R"({"ax": 1, "sx": 2, "sy": "3", "phi": 0.5})"));
  EXPECT_EQ(t.ax, 1);
  EXPECT_EQ(t.sx, 2);
  EXPECT_EQ(t.sy, 1);
  EXPECT_EQ(t.phi, 0.5);
  const XForm id = XForm::from(J("[1]"));
  EXPECT_EQ(id.sx, 1);
  EXPECT_EQ(id.th, 0);
}

TEST(XForm, IdentityKeepsTheBoxButFixesTextsAndFrames) {
  const XForm id;
  const Json rect = J(R"({"id": "r", "kind": "rectangle", "x": 1.25, "y": 2, "width": 3,
                           "height": 4, "angle": 0.3, "name": "kept"})");
  Json out = id.apply(rect);
  expect_box(out, 1.25, 2, 3, 4);
  EXPECT_NEAR(out["angle"].get<double>(), 0.3, 1e-12);
  EXPECT_EQ(out["name"], "kept");

  EXPECT_EQ(id.apply(J(R"({"kind": "text"})"))["textResize"], "fixed");
  EXPECT_EQ(id.apply(J(R"({"kind": "text", "textResize": "truncate"})"))["textResize"], "truncate");

  // Halves round away from zero; a frame never gets thinner than one unit.
  expect_box(id.apply(J(R"({"kind": "frame", "x": 10.5, "y": -2.5, "width": 0.5, "height": 7})")),
             11, -3, 1, 7);
  EXPECT_EQ(id.apply(J(R"({"kind": "frame", "width": 0.3, "height": 7})"))["width"], 1.0);
}

TEST(XForm, ScaleModesByAlignment) {
  struct Case {
    const char* name;
    double angle;
    double sx, sy;
    double w, h;
  };
  // A 10 × 20 box scaled about its own centre (5, 10).
  const Case cases[] = {
      {"aligned", 0, 4, 1, 40, 20},
      {"turned half way round counts as aligned", kPi, 4, 1, 40, 20},
      {"turned 30 degrees keeps its proportions", kPi / 6, 4, 1, 20, 40},
      {"uniform", kPi / 6, 3, 3, 30, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XForm t;
    t.ax = 5;
    t.ay = 10;
    t.sx = c.sx;
    t.sy = c.sy;
    Json r{{"kind", "rectangle"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 20},
           {"angle", c.angle}};
    const Json out = t.apply(r);
    expect_box(out, 5 - c.w / 2, 10 - c.h / 2, c.w, c.h);
  }
}

TEST(XForm, RotationAboutAPivot) {
  XForm t;
  t.phi = kPi / 2;
  const Json out = t.apply(J(R"({"kind": "rectangle", "x": 10, "y": 0, "width": 2, "height": 2})"));
  // Centre (11, 1) turns to (-1, 11).
  expect_box(out, -2, 10, 2, 2);
  EXPECT_NEAR(out["angle"].get<double>(), kPi / 2, 1e-12);
}

TEST(XForm, MirroredPicturesFlipAndFlipBack) {
  XForm t;
  t.ax = 5;
  t.sx = -1;
  const Json pic = J(R"({"kind": "image", "x": 0, "y": 0, "width": 10, "height": 10})");
  const Json once = t.apply(pic);
  EXPECT_EQ(once["flipX"], true);
  EXPECT_FALSE(once.contains("flipY"));
  expect_box(once, 0, 0, 10, 10);
  EXPECT_EQ(t.apply(once)["flipX"], false);
}

TEST(XForm, LinesRebuildTheirBoxAroundThePoints) {
  XForm t;
  t.sx = 2;
  const Json line = J(R"({"kind": "line", "x": 0, "y": 0, "width": 14, "height": 8,
                           "strokeWidth": 2, "points": [[4, 4], {"x": 10, "y": 4}, "junk"]})");
  const Json out = t.apply(line);
  // pad 4: points (4, 4) and (10, 4) around the centre (7, 4) become (-6, 0) and (6, 0).
  EXPECT_NEAR(out["height"].get<double>(), 8, 1e-9);
  EXPECT_NEAR(out["width"].get<double>(), 20, 1e-9);
  EXPECT_EQ(out["points"], J("[[4.0, 4.0], [16.0, 4.0]]"));
  expect_box(out, 14 - 10, 4 - 4, 20, 8);
}

TEST(XForm, TextsChangeResizeModeOrFontSize) {
  struct Case {
    const char* name;
    double angle, sx, sy;
    const char* resize;
    double font;
  };
  const Case cases[] = {
      {"stretched sideways", 0, 2, 1, "height", 20},
      {"stretched upwards", 0, 1, 2, "fixed", 20},
      {"not aligned", 0.5, 1, 4, "widthAndHeight", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XForm t;
    t.sx = c.sx;
    t.sy = c.sy;
    Json r{{"kind", "text"}, {"width", 10}, {"height", 10}, {"angle", c.angle}};
    const Json out = t.apply(r);
    EXPECT_EQ(out.value("textResize", "widthAndHeight"), c.resize);
    EXPECT_EQ(out.value("fontSize", 20.0), c.font);
  }
}

TEST(XForm, NonFiniteResultsAreNull) {
  XForm t;
  t.sx = INFINITY;
  const Json out = t.apply(J(R"({"kind": "rectangle", "x": 1, "y": 1, "width": 1, "height": 1})"));
  EXPECT_TRUE(out["width"].is_null());
  EXPECT_TRUE(out["x"].is_null());
}

}  // namespace
}  // namespace xform_test
}  // namespace zefra_core::session
