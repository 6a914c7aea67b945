#include "zefra_core/zefra/geometry.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::zefra {
namespace {

using Json = nlohmann::json;
using quadrel_doc::geom::Affine;
using quadrel_doc::geom::Vec2;

TEST(Geometry, WorldAffineRotatesTheBoxAboutItsCentre) {
  EXPECT_EQ(world_affine(0, 0, 100, 50, 0), (Affine{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(world_affine(10, 20, 100, 50, 0), (Affine{1, 0, 0, 1, 10, 20}));

  const Affine t = world_affine(0, 0, 100, 50, std::numbers::pi / 2);
  const Vec2 corner = t.apply({0, 0});
  EXPECT_NEAR(corner.x, 75, 1e-4);
  EXPECT_NEAR(corner.y, -25, 1e-4);
  const Vec2 centre = t.apply({50, 25});
  EXPECT_NEAR(centre.x, 50, 1e-4);
  EXPECT_NEAR(centre.y, 25, 1e-4);
}

TEST(Geometry, ZefraGeometryInvertsWorldAffine) {
  struct Case {
    double x, y, w, h, angle;
  };
  const Case cases[] = {
      {0, 0, 100, 50, std::numbers::pi / 2},
      {12.5, -40.25, 30, 80, 0.3},
      {-100, 7, 1, 1, -2.5},
      {0, 0, 100, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const BoxPlace p = zefra_geometry(world_affine(c.x, c.y, c.w, c.h, c.angle),
                                      static_cast<float>(c.w), static_cast<float>(c.h));
    EXPECT_NEAR(p.x, c.x, 1e-3);
    EXPECT_NEAR(p.y, c.y, 1e-3);
    EXPECT_NEAR(p.angle, c.angle, 1e-6);
  }
  const BoxPlace quarter =
      zefra_geometry(world_affine(0, 0, 100, 50, std::numbers::pi / 2), 100, 50);
  EXPECT_EQ(quarter, (BoxPlace{0, 0, 1.570796}));
}

TEST(Geometry, ZefraGeometryWritesNoNegativeZeroAngle) {
  const BoxPlace p = zefra_geometry(Affine{1, -0.0f, 0, 1, 0, 0}, 10, 10);
  EXPECT_EQ(p.angle, 0);
  EXPECT_FALSE(std::signbit(p.angle));
}

TEST(Geometry, ExactGeometryKeepsStoredNumbersWithinTolerance) {
  const Json stored = Json::parse("[10, 20, 100, 50, 0.5, 1]");
  struct Case {
    const char* name;
    Json stored;
    double x;
    double want_x;
  };
  const Case cases[] = {
      {"close keeps stored", stored, 10.0004, 10},
      {"far takes given", stored, 10.002, 10.002},
      {"five entries", Json::parse("[10, 20, 100, 50, 0.5]"), 10.0004, 10.0004},
      {"not an array", Json("10,20,100,50,0.5,1"), 10.0004, 10.0004},
      {"absent", Json(), 10.0004, 10.0004},
      {"entry not a number counts as 0", Json::parse(R"(["a", 20, 100, 50, 0.5, 1])"), 0.0005, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExactGeometry g = exact_geometry(c.stored, c.x, 20.0001, 100, 50, 0.5000001, 1);
    EXPECT_EQ(g[0], c.want_x);
  }
  const ExactGeometry g = exact_geometry(stored, 10, 20.0001, 100.5, 50, 0.5000001, 0.9);
  EXPECT_EQ(g, (ExactGeometry{10, 20, 100.5, 50, 0.5, 0.9}));
}

TEST(Geometry, ParseGeometryNeedsSixReadableNumbers) {
  struct Case {
    const char* text;
    std::optional<ExactGeometry> want;
  };
  const Case cases[] = {
      {"1,2,3,4,5,6,7", ExactGeometry{1, 2, 3, 4, 5, 6}},
      {"1,2,3,4,5,6,junk", ExactGeometry{1, 2, 3, 4, 5, 6}},
      {"-0.5,2e3,3,4,5,1", ExactGeometry{-0.5, 2000, 3, 4, 5, 1}},
      {"1,2,3,4,5", std::nullopt},
      {"1,2,x,4,5,6", std::nullopt},
      {"1, 2,3,4,5,6", std::nullopt},
      {"1,2,3,4,5,", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_geometry(c.text), c.want);
  }
}

TEST(Geometry, GeometryTextIsPlainShortestDecimalAndReadsBack) {
  EXPECT_EQ(geometry_text({10, 0.5, 100, 50, 0, 1}), "10,0.5,100,50,0,1");
  const ExactGeometry odd{0.1, -1e-7, 1e21, 123.456789012345, 1.5707963267948966, 0.3};
  const std::string t = geometry_text(odd);
  EXPECT_EQ(t.find('e'), std::string::npos);
  EXPECT_EQ(parse_geometry(t), odd);
}

TEST(Geometry, FieldReaders) {
  const Json v = Json::parse(R"({"n":3,"d":-1.5,"t":"x","b":true})");
  EXPECT_EQ(f(v, "n", 9), 3);
  EXPECT_EQ(f(v, "d", 9), -1.5);
  EXPECT_EQ(f(v, "t", 9), 9);
  EXPECT_EQ(f(Json::array(), "n", 9), 9);
  EXPECT_EQ(s(v, "t"), "x");
  EXPECT_EQ(s(v, "b"), std::nullopt);
  EXPECT_EQ(s(Json("t"), "t"), std::nullopt);
}

TEST(Geometry, FeatureMapsReadOnlyNonNegativeIntegers) {
  const Json obj = Json::parse(
      R"({"liga": 0, "ss01": 1, "kern": -1, "calt": 1.5, "dlig": "1", "smcp": 4294967297})");
  EXPECT_EQ(
      features(obj),
      (FeatureList{{"calt", 0}, {"dlig", 0}, {"kern", 0}, {"liga", 0}, {"smcp", 1}, {"ss01", 1}}));
  EXPECT_TRUE(features(Json::array()).empty());
  EXPECT_EQ(features_json({{"liga", 1}, {"kern", 0}, {"liga", 7}}),
            Json::parse(R"({"kern":0,"liga":7})"));
}

}  // namespace
}  // namespace zefra_core::zefra
