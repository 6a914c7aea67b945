#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"

namespace zefra_core::vector {
namespace network_test {
namespace {

namespace qv = quadrel_doc::vector;
using quadrel_doc::geom::FillRule;
using quadrel_doc::geom::PathCmd;

VectorNetwork built(const Json& element) {
  const std::optional<VectorNetwork> n = from_element(element);
  EXPECT_TRUE(n) << element.dump();
  return n.value_or(VectorNetwork{});
}

TEST(VectorReaders, PointsIndicesAndLists) {
  EXPECT_EQ(v2(Json::parse("[1, 2.5, 9]")), (Vec2{1, 2.5f}));
  EXPECT_EQ(v2(Json::parse(R"({"x": -3, "y": 4})")), (Vec2{-3, 4}));
  for (const char* bad : {"[1]", R"(["1", 2])", R"({"x": 1})", "null", "7"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(v2(Json::parse(bad)));
  }
  const Json a = Json::parse(R"({"i": 3, "n": -1, "f": 1.5, "s": "2",
                                 "vertices": [0, -1, 2.5, "3", 4, 1]})");
  EXPECT_EQ(idx(a, "i"), 3u);
  EXPECT_FALSE(idx(a, "n"));
  EXPECT_FALSE(idx(a, "f"));
  EXPECT_FALSE(idx(a, "s"));
  EXPECT_EQ(list(a), (std::vector<std::size_t>{0, 4, 1}));
  EXPECT_TRUE(list(Json::object()).empty());
  EXPECT_EQ(f(a, "f", 9), 1.5);
  EXPECT_EQ(f(a, "s", 9), 9);
  EXPECT_EQ(f(Json::array(), "f", 9), 9);
}

TEST(VectorNetworkOfElement, StoredNetworkNeedsAllThreeKeysAndValidIndices) {
  Json e{{"kind", "vector"}};
  EXPECT_FALSE(network(e));
  e["vector"] = Json::parse(R"({"vertices": [], "segments": []})");
  EXPECT_FALSE(network(e));
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(5, 5);
  (void)n.connect(0, 1);
  put(e, n);
  EXPECT_EQ(network(e), n);
  e["vector"]["segments"][0]["b"] = 9;
  EXPECT_FALSE(network(e));
  Json not_object = Json::array();
  put(not_object, n);
  EXPECT_EQ(not_object, Json::array());
}

TEST(VectorFromElement, RectanglesTakeFourRadiiOnlyFromAFourItemList) {
  const VectorNetwork plain = built(
      {{"kind", "rectangle"}, {"width", 10}, {"height", 20}, {"cornerRadii", {1, "x", 3, 4}}});
  ASSERT_EQ(plain.vertices.size(), 4u);
  EXPECT_EQ(plain.vertices[2].pos, (Vec2{10, 20}));
  EXPECT_EQ(plain.vertices[1].corner_radius, 0);
  EXPECT_EQ(plain.vertices[3].corner_radius, 4);
  ASSERT_EQ(plain.regions.size(), 1u);
  EXPECT_EQ(plain.regions[0].loops[0], (std::vector<std::size_t>{0, 1, 2, 3}));

  for (const Json& radii : {Json{1, 2, 3}, Json{1, 2, 3, 4, 5}}) {
    const VectorNetwork n = built(
        {{"kind", "frame"}, {"width", 10}, {"height", 10}, {"cornerRadius", 2}, {"cornerRadii", radii}});
    for (const qv::Vertex& v : n.vertices) EXPECT_EQ(v.corner_radius, 2);
  }
  // Smoothing needs an outline; without it a zero-width box is still four points.
  EXPECT_FALSE(from_element({{"kind", "rectangle"}, {"width", 0}, {"height", 10},
                             {"cornerSmoothing", 0.5}}));
  EXPECT_EQ(built({{"kind", "rectangle"}, {"width", 0}, {"height", 10}}).vertices.size(), 4u);
  const VectorNetwork smooth = built({{"kind", "rectangle"}, {"width", 100}, {"height", 100},
                                      {"cornerRadius", 10}, {"cornerSmoothing", 1}});
  EXPECT_GT(smooth.segments.size(), 4u);
  EXPECT_EQ(smooth.regions.size(), 1u);
}

TEST(VectorFromElement, EllipsesPolygonsStarsAndDiamonds) {
  const VectorNetwork e = built({{"kind", "ellipse"}, {"width", 100}, {"height", 50}});
  ASSERT_EQ(e.segments.size(), 4u);
  EXPECT_EQ(e.vertices[0].pos, (Vec2{50, 0}));
  EXPECT_NEAR(e.segments[0].ta.x, 0.5522847 * 50, 1e-4);
  EXPECT_NEAR(e.segments[0].tb.y, -0.5522847 * 25, 1e-4);
  EXPECT_EQ(e.vertices[3].mirror, qv::HandleMirror::AngleAndLength);
  EXPECT_EQ(e.regions[0].rule, FillRule::NonZero);

  struct Case {
    Json element;
    std::size_t vertices;
  };
  const Case cases[] = {
      {{{"kind", "polygon"}, {"pointCount", 2}}, 3},
      {{{"kind", "polygon"}, {"pointCount", 100}}, 60},
      {{{"kind", "polygon"}, {"pointCount", -4}}, 3},
      {{{"kind", "star"}}, 10},
      {{{"kind", "diamond"}}, 4},
      {{{"kind", "ellipse"}, {"arc", {0, 1, 0}}}, 4},
      {{{"kind", "ellipse"}, {"arc", {0, 0.25, 0}}}, 3},
      {{{"kind", "ellipse"}, {"arc", {0, 0.5, 0.5}}}, 6},
      {{{"kind", "ellipse"}, {"arc", {0, 2, -1}}}, 4},
  };
  for (const Case& c : cases) {
    Json element = c.element;
    element["width"] = 100;
    element["height"] = 80;
    SCOPED_TRACE(element.dump());
    const VectorNetwork n = built(element);
    EXPECT_EQ(n.vertices.size(), c.vertices);
    EXPECT_TRUE(n.is_valid());
  }
  // Stretched to the box: the top point of a polygon sits at the top, the points fill 100 by 80.
  const VectorNetwork tri = built({{"kind", "polygon"}, {"width", 100}, {"height", 80}});
  EXPECT_NEAR(tri.vertices[0].pos.x, 50, 1e-4);
  EXPECT_NEAR(tri.vertices[0].pos.y, 0, 1e-4);
  EXPECT_NEAR(tri.vertices[1].pos.x, 100, 1e-4);
  EXPECT_NEAR(tri.vertices[1].pos.y, 80, 1e-4);
}

TEST(VectorFromElement, StarInnerRadiusIsClamped) {
  for (const auto& [given, expected] : {std::pair{0.0, 0.01}, std::pair{1.5, 1.0}}) {
    const VectorNetwork n = built(
        {{"kind", "star"}, {"width", 2}, {"height", 2}, {"pointCount", 4}, {"innerRadius", given}});
    // The inner point between the top and the right point, at 45 degrees on a square star.
    const Vec2 p = n.vertices[1].pos;
    EXPECT_NEAR(std::hypot(p.x - 1, p.y - 1), expected, 1e-4) << given;
  }
}

TEST(VectorFromElement, DrawnElementsNeedTwoPointsAndFreehandIsSmoothed) {
  EXPECT_FALSE(from_element({{"kind", "line"}, {"points", {{1, 2}}}}));
  EXPECT_FALSE(from_element({{"kind", "line"}, {"points", Json::array({{1, 2}, "x"})}}));
  EXPECT_FALSE(from_element({{"kind", "text"}, {"width", 5}, {"height", 5}}));
  EXPECT_FALSE(from_element(Json::array()));

  const VectorNetwork three =
      built({{"kind", "freedraw"}, {"points", {{0, 0}, {5, 5}, {10, 0}}}});
  EXPECT_EQ(three.vertices.size(), 3u);
  EXPECT_EQ(three.segments.size(), 2u);
  EXPECT_TRUE(three.regions.empty());

  Json points = Json::array();
  for (int i = 0; i <= 40; ++i) {
    points.push_back({i * 2.5, 20 * std::sin(i * 0.15)});
  }
  const VectorNetwork curve = built({{"kind", "freedraw"}, {"points", points}});
  EXPECT_LT(curve.vertices.size(), 41u);
  EXPECT_GE(curve.vertices.size(), 2u);
}

TEST(VectorFit, MovesTheNetworkToTheOriginAndKeepsTheDrawingInPlace) {
  VectorNetwork n;
  n.add_vertex(10, 20);
  n.add_vertex(60, 70);
  (void)n.connect(0, 1);
  Json e{{"kind", "vector"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100}};
  put(e, n);
  fit(e);
  EXPECT_EQ(e["x"], 10);
  EXPECT_EQ(e["y"], 20);
  EXPECT_EQ(e["width"], 50);
  EXPECT_EQ(e["height"], 50);
  const VectorNetwork moved = *network(e);
  EXPECT_EQ(moved.vertices[0].pos, (Vec2{0, 0}));
  EXPECT_EQ(moved.vertices[1].pos, (Vec2{50, 50}));

  // A rotated element keeps its drawing: the centre offset is turned by the angle.
  Json r{{"kind", "vector"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100},
         {"angle", std::numbers::pi / 2}};
  put(r, n);
  fit(r);
  // The network's centre (35, 45) is 15 left and 5 above the box centre; turned a quarter, the
  // new centre is at (50 + 5, 50 - 15).
  EXPECT_NEAR(r["x"].get<double>() + 25, 55, 1e-9);
  EXPECT_NEAR(r["y"].get<double>() + 25, 35, 1e-9);

  // A curve's bulge widens the box.
  VectorNetwork c;
  c.add_vertex(0, 0);
  c.add_vertex(10, 0);
  c.segments.push_back({0, 1, {0, 10}, {0, 10}});
  Json ce{{"kind", "vector"}};
  put(ce, c);
  fit(ce);
  EXPECT_NEAR(ce["height"].get<double>(), 7.5, 0.01);

  Json empty{{"kind", "vector"}, {"x", 3}};
  put(empty, VectorNetwork{});
  fit(empty);
  EXPECT_EQ(empty["x"], 3);
  EXPECT_FALSE(empty.contains("width"));
}

TEST(VectorSvg, NumbersAreShortestAndPlain) {
  const std::pair<float, const char*> cases[] = {
      {10, "10"},           {0.5f, "0.5"}, {0.0000001f, "0.0000001"}, {-0.0f, "-0"},
      {NAN, "NaN"},         {INFINITY, "inf"}, {-INFINITY, "-inf"},   {1.1f, "1.1"},
      {123456789.0f, "123456792"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(number_text(v), text) << text;

  VectorNetwork square = built({{"kind", "rectangle"}, {"width", 10}, {"height", 10}});
  const Svg s = svg(square);
  EXPECT_EQ(s.fill, "M0 0L10 0L10 10L0 10Z");
  EXPECT_EQ(s.stroke, s.fill);
  EXPECT_FALSE(s.even_odd);

  Path p;
  p.cmds = {PathCmd::move_to({1, 2}), PathCmd::quad_to({3, 4}, {5, 6}),
            PathCmd::cubic_to({7, 8}, {9, 10}, {11, 12.5f}), PathCmd::close()};
  EXPECT_EQ(path_svg({p, p}), "M1 2Q3 4 5 6C7 8 9 10 11 12.5ZM1 2Q3 4 5 6C7 8 9 10 11 12.5Z");

  const VectorNetwork open = built({{"kind", "line"}, {"points", {{0, 0}, {4, 3}}}});
  const Svg o = svg(open);
  EXPECT_EQ(o.fill, "");
  EXPECT_FALSE(o.even_odd);
  EXPECT_EQ(o.stroke, "M0 0L4 3");

  const Svg ring = svg(arc_network(10, 10, 0, 2 * std::numbers::pi_v<float>, 0.5f));
  EXPECT_TRUE(ring.even_odd);
}

// Where each corner starts and what it uses of its edges.
TEST(SmoothCorners, BudgetsFollowTheWorkedExamples) {
  const auto p_of = [](std::array<float, 4> radii, float w, float h, float s) {
    std::array<float, 4> out;
    const auto corners = smooth_corners(radii, w, h, s);
    for (int i = 0; i < 4; ++i) out[i] = corners[i].p;
    return out;
  };
  const auto near = [](std::array<float, 4> got, std::array<float, 4> want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << "corner " << i;
  };
  near(p_of({10, 10, 10, 10}, 100, 100, 1), {20, 20, 20, 20});
  near(p_of({10, 10, 10, 10}, 30, 30, 1), {15, 15, 15, 15});
  near(p_of({40, 10, 10, 10}, 100, 100, 1), {80, 20, 20, 20});
  // A radius above half the shorter side is reduced to it; equal neighbours share the edge.
  near(p_of({80, 80, 80, 80}, 100, 60, 0), {30, 30, 30, 30});
  EXPECT_NEAR(smooth_corners({10, 10, 10, 10}, 30, 30, 1)[0].arc_angle,
              std::numbers::pi / 4, 1e-5);

  const SmoothCorner plain = smooth_corners({10, 10, 10, 10}, 100, 100, 0)[0];
  EXPECT_NEAR(plain.p, 10, 1e-5);
  EXPECT_NEAR(plain.arc_angle, std::numbers::pi / 2, 1e-5);
  EXPECT_NEAR(plain.arc_len, 10, 1e-4);
  EXPECT_NEAR(plain.a, 0, 1e-5);
  EXPECT_NEAR(plain.b, 0, 1e-5);
  EXPECT_NEAR(plain.c, 0, 1e-5);
  EXPECT_NEAR(plain.d, 0, 1e-5);

  EXPECT_FALSE(smooth_rounded_rect({1, 1, 1, 1}, 0, 10, 1));
  EXPECT_FALSE(smooth_rounded_rect({1, 1, 1, 1}, NAN, 10, 1));
}

// The outline is closed, ends every corner on the next edge and stays inside the box.
TEST(SmoothCorners, OutlineJoinsUpInsideTheBox) {
  for (const float s : {0.0f, 0.6f, 1.0f}) {
    const std::optional<Path> path = smooth_rounded_rect({40, 10, 0, 25}, 100, 80, s);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->cmds.front().kind, PathCmd::Kind::MoveTo);
    EXPECT_EQ(path->cmds.back().kind, PathCmd::Kind::Close);
    for (const PathCmd& c : path->cmds) {
      for (int i = 0; i < c.point_count(); ++i) {
        EXPECT_GE(c.p[i].x, -1e-3f);
        EXPECT_LE(c.p[i].x, 100 + 1e-3f);
        EXPECT_GE(c.p[i].y, -1e-3f);
        EXPECT_LE(c.p[i].y, 80 + 1e-3f);
      }
    }
    // The command before the top-right corner's line ends where that corner ends: (100, p1).
    const auto corners = smooth_corners({40, 10, 0, 25}, 100, 80, s);
    bool found = false;
    for (std::size_t i = 1; i < path->cmds.size(); ++i) {
      if (path->cmds[i].kind != PathCmd::Kind::LineTo) continue;
      const PathCmd& before = path->cmds[i - 1];
      EXPECT_NEAR(before.p[2].x, 100, 1e-3);
      EXPECT_NEAR(before.p[2].y, corners[1].p, 1e-3);
      found = true;
      break;
    }
    EXPECT_TRUE(found);
  }
}

TEST(ArcNetwork, RingsPiesAndRingSegments) {
  constexpr float kPi = std::numbers::pi_v<float>;
  struct Case {
    float sweep;
    float inner;
    std::size_t vertices;
    std::size_t segments;
    std::size_t loops;
    FillRule rule;
  };
  const Case cases[] = {
      {2 * kPi, 0, 4, 4, 1, FillRule::EvenOdd},
      {2 * kPi, 0.5f, 8, 8, 2, FillRule::EvenOdd},
      {kPi / 2, 0, 3, 3, 1, FillRule::NonZero},
      {kPi, 0.5f, 6, 6, 1, FillRule::NonZero},
      {6.2830f, 0, 6, 6, 1, FillRule::NonZero},
      {6.2830853f, 0, 4, 4, 1, FillRule::EvenOdd},
      {0, 0, 3, 3, 1, FillRule::NonZero},
      {NAN, 0.5f, 4, 4, 1, FillRule::NonZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sweep << " " << c.inner);
    const VectorNetwork n = arc_network(100, 100, 0, c.sweep, c.inner);
    EXPECT_EQ(n.vertices.size(), c.vertices);
    EXPECT_EQ(n.segments.size(), c.segments);
    ASSERT_EQ(n.regions.size(), 1u);
    EXPECT_EQ(n.regions[0].loops.size(), c.loops);
    EXPECT_EQ(n.regions[0].rule, c.rule);
    EXPECT_TRUE(n.is_valid());
  }
  // A quarter pie: arc from (100, 50) to (50, 100), then the centre.
  const VectorNetwork pie = arc_network(100, 100, 0, kPi / 2, 0);
  EXPECT_NEAR(pie.vertices[1].pos.x, 50, 1e-4);
  EXPECT_NEAR(pie.vertices[1].pos.y, 100, 1e-4);
  EXPECT_EQ(pie.vertices[2].pos, (Vec2{50, 50}));
  EXPECT_EQ(pie.vertices[2].mirror, qv::HandleMirror::None);
  EXPECT_NEAR(pie.segments[0].ta.y, 4.0f / 3 * std::tan(kPi / 8) * 50, 1e-3);
  // The half ring runs back along the inner arc from the end angle.
  const VectorNetwork half = arc_network(100, 100, 0, kPi, 0.5f);
  EXPECT_EQ(half.regions[0].loops[0], (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_NEAR(half.vertices[3].pos.x, 25, 1e-4);
  EXPECT_NEAR(half.vertices[5].pos.x, 75, 1e-4);
}

}  // namespace
}  // namespace network_test
}  // namespace zefra_core::vector
