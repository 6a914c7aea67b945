#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/geom.hpp"
#include "zefra_core/lines.hpp"
#include "zefra_core/vector.hpp"

namespace zefra_core::vector {
namespace hit_lines_test {
namespace {

// A filled 100 by 100 square whose first segment has a handle of length 10 at its start,
// pointing down into the square from vertex 0.
VectorNetwork square() {
  VectorNetwork n;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 100}, Vec2{0, 100}}) {
    n.add_vertex(p.x, p.y);
  }
  for (std::size_t i = 0; i < 4; ++i) (void)n.connect(i, (i + 1) % 4);
  n.regions.push_back({quadrel_doc::geom::FillRule::NonZero, {{0, 1, 2, 3}}});
  n.segments[0].ta = {0, 10};
  return n;
}

TEST(VectorHit, OrderAndTieBreaks) {
  const VectorNetwork n = square();
  struct Case {
    const char* name;
    Vec2 at;
    std::vector<std::size_t> shown;
    float tol;
    Json expected;
  };
  const Case cases[] = {
      {"handle when its vertex is shown", {0, 10}, {0}, 4,
       {{"kind", "handle"}, {"segment", 0}, {"end", 0}, {"vertex", 0}}},
      {"no handle without the list", {0, 10}, {}, 4,
       {{"kind", "segment"}, {"segment", 3}, {"t", 0.8042}}},
      {"vertex at exactly the tolerance", {-3, -4}, {}, 5, {{"kind", "vertex"}, {"vertex", 0}}},
      {"vertex a hair too far", {-3, -4.001f}, {}, 5, nullptr},
      {"equal vertices: the lower index", {50, 0}, {}, 50, {{"kind", "vertex"}, {"vertex", 0}}},
      {"area far from every segment", {50, 50}, {}, 4, {{"kind", "area"}}},
      {"outside", {150, 50}, {0, 1, 2, 3}, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json got = hit(n, c.at.x, c.at.y, c.shown, c.tol);
    if (got.is_object() && got.contains("t")) {
      EXPECT_NEAR(got["t"].get<double>(), c.expected["t"].get<double>(), 1e-3);
      got["t"] = c.expected["t"];
    }
    EXPECT_EQ(got, c.expected);
  }
  // The handle and its vertex at one spot: the handle only when the vertex is listed.
  VectorNetwork tiny = square();
  tiny.segments[0].ta = {0.00005f, 0};
  EXPECT_EQ(hit(tiny, 0, 0, {0}, 4)["kind"], "vertex");
  VectorNetwork same = square();
  same.vertices[1].pos = {0, 10};
  EXPECT_EQ(hit(same, 0, 10, {0}, 4)["kind"], "handle");
  EXPECT_EQ(hit(same, 0, 10, {1}, 4)["kind"], "vertex");
}

TEST(VectorHit, NetworksWithoutSegmentsOrElementsWithoutNetworks) {
  VectorNetwork points;
  points.add_vertex(0, 0);
  points.add_vertex(10, 0);
  EXPECT_EQ(hit(points, 10, 1, {0, 1}, 4), (Json{{"kind", "vertex"}, {"vertex", 1}}));
  EXPECT_TRUE(hit(points, 5, 0, {}, 1).is_null());
  EXPECT_TRUE(hit(Json{{"kind", "rectangle"}}, 0, 0, {}, 4).is_null());
  EXPECT_TRUE(hit(VectorNetwork{}, NAN, 0, {}, 4).is_null());
}

TEST(LinePaths, BodiesAndHeads) {
  using geom::Cmd;
  EXPECT_FALSE(lines::paths({{0, 0}}, false, lines::Head::Arrow, lines::Head::Arrow, 2));
  const auto straight = lines::paths({{0, 0}, {10, 0}}, true, lines::Head::None,
                                     lines::Head::None, 2);
  ASSERT_TRUE(straight);
  EXPECT_EQ(geom::svg_text(straight->body), "M0 0L10 0");
  EXPECT_FALSE(straight->heads);

  // The end head comes first; an open chevron is part of the stroked body.
  const auto arrow = lines::paths({{0, 0}, {100, 0}}, false, lines::Head::None,
                                  lines::Head::Arrow, 2);
  ASSERT_TRUE(arrow);
  ASSERT_EQ(arrow->body.size(), 5u);
  EXPECT_NEAR(arrow->body[2].p[0].x, 85.593, 1e-3);
  EXPECT_NEAR(arrow->body[2].p[0].y, 6.959, 1e-3);
  EXPECT_EQ(arrow->body[3].p[0], (geom::P{100, 0}));
  EXPECT_NEAR(arrow->body[4].p[0].y, -6.959, 1e-3);
  EXPECT_FALSE(arrow->heads);

  const auto dot = lines::paths({{5, 5}, {100, 0}}, false, lines::Head::Dot, lines::head_of(7), 0);
  ASSERT_TRUE(dot && dot->heads);
  EXPECT_EQ(dot->body.size(), 2u);
  EXPECT_EQ(dot->heads->front().p[0], (geom::P{7, 5}));
  EXPECT_EQ(dot->heads->size(), 6u);
  EXPECT_EQ(dot->heads->back().kind, Cmd::Kind::Close);

  const auto bar = lines::paths({{0, 0}, {0, 10}}, false, lines::Head::Bar, lines::Head::Triangle,
                                0);
  ASSERT_TRUE(bar && bar->heads);
  // The start bar is perpendicular to the line, 10 long, through the first point.
  EXPECT_NEAR(bar->body[2].p[0].x, -5, 1e-9);
  EXPECT_NEAR(bar->body[3].p[0].x, 5, 1e-9);
  EXPECT_EQ(bar->heads->size(), 4u);

  // A smooth spline passes through every point with cubic spans.
  const auto smooth = lines::paths({{0, 0}, {10, 10}, {20, 0}}, true, lines::Head::None,
                                   lines::Head::None, 1);
  ASSERT_TRUE(smooth);
  ASSERT_EQ(smooth->body.size(), 3u);
  EXPECT_EQ(smooth->body[1].kind, Cmd::Kind::Cubic);
  EXPECT_EQ(smooth->body[1].p[2], (geom::P{10, 10}));
  EXPECT_NEAR(smooth->body[1].p[0].x, 10.0 / 6, 1e-12);
  EXPECT_NEAR(smooth->body[1].p[1].x, 10 - 20.0 / 6, 1e-12);
}

TEST(Rects, InsetUniteContains) {
  using geom::R;
  const R box{0, 0, 10, 10};
  EXPECT_TRUE(geom::contains(box, 0, 0));
  EXPECT_FALSE(geom::contains(box, 10, 5));
  EXPECT_FALSE(geom::contains(geom::empty_rect(), 0, 0));
  EXPECT_TRUE(geom::contains({10, 10, -5, -5}, 6, 6));
  EXPECT_TRUE(geom::is_empty(geom::inset({0, 0, 10, 4}, 3)));
  EXPECT_EQ(geom::inset({0, 0, 10, 4}, 1), (R{0, 1, 10, 2}));
  EXPECT_EQ(geom::unite(geom::empty_rect(), {10, 10, -5, -5}), (R{10, 10, -5, -5}));
  EXPECT_EQ(geom::unite({0, 0, 1, 1}, {10, 10, -5, -5}), (R{0, 0, 10, 10}));
}

}  // namespace
}  // namespace hit_lines_test
}  // namespace zefra_core::vector
