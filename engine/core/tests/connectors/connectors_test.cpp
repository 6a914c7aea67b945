#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/connectors.hpp"

namespace zefra_core::connectors {
namespace connectors_test {
namespace {

Json J(const char* text) { return Json::parse(text); }

void expect_route(const std::vector<P>& got, const std::vector<P>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(got[i].x, want[i].x, 1e-9);
    EXPECT_NEAR(got[i].y, want[i].y, 1e-9);
  }
}

Lookup table(const Json& elements) {
  return [elements](const std::string& id) -> std::optional<Json> {
    if (!elements.contains(id)) return std::nullopt;
    return elements.at(id);
  };
}

TEST(ConnectorKeys, PointsSkipUnreadableItems) {
  const std::vector<P> pts =
      points(J(R"({"points": [[3], ["a", 4], {"x": 1, "y": 2}, [5, 6, 7], {"x": 1}, 9]})"));
  expect_route(pts, {{1, 2}, {5, 6}});
  EXPECT_TRUE(points(J(R"({"points": {"x": 1}})")).empty());
  EXPECT_TRUE(points(J("3")).empty());
}

TEST(ConnectorKeys, FacingPortsAndMagnets) {
  const Json square = J(R"({"x": 0, "y": 0, "width": 100, "height": 100})");
  // A tie on a diagonal goes to the horizontal sides.
  EXPECT_EQ(facing(square, {100, 100}), 0);
  EXPECT_EQ(facing(square, {0, 0}), 2);
  EXPECT_EQ(facing(square, {50, 200}), 1);
  EXPECT_EQ(facing(square, {50, -200}), 3);

  const Port right = port(square, 0, 6);
  EXPECT_NEAR(right.point.x, 106, 1e-9);
  EXPECT_NEAR(right.point.y, 50, 1e-9);
  // A quarter turn makes the right side face down.
  const Port turned =
      port(J(R"({"x": 0, "y": 0, "width": 100, "height": 40, "angle": 1.5707963267948966})"), 0, 6);
  EXPECT_NEAR(turned.point.x, 50, 1e-9);
  EXPECT_NEAR(turned.point.y, 20 + 56, 1e-9);
  EXPECT_NEAR(turned.dir.y, 1, 1e-12);

  EXPECT_EQ(magnet(J(R"({"startMagnet": "left"})"), "startMagnet"), 2);
  EXPECT_EQ(magnet(J(R"({"startMagnet": "top"})"), "startMagnet"), 3);
  EXPECT_EQ(magnet(J(R"({"startMagnet": "Left"})"), "startMagnet"), std::nullopt);
  EXPECT_EQ(magnet(J(R"({"endMagnet": 2})"), "endMagnet"), std::nullopt);
  EXPECT_EQ(magnet(J("[]"), "endMagnet"), std::nullopt);
}

TEST(ConnectorKeys, OutlineOfEachKind) {
  const double r2 = std::sqrt(2.0);
  struct Case {
    const char* element;
    P towards;
    double gap;
    P want;
  };
  const Case cases[] = {
      // The centre itself leaves through the middle of the right side.
      {R"({"x": 0, "y": 0, "width": 100, "height": 50})", {50, 25}, 6, {106, 25}},
      {R"({"x": 0, "y": 0, "width": 100, "height": 50})", {50, 100}, 6, {50, 56}},
      {R"({"kind": "ellipse", "x": 0, "y": 0, "width": 100, "height": 100})", {150, 150}, 6,
       {50 + 56 / r2, 50 + 56 / r2}},
      {R"({"kind": "diamond", "x": 0, "y": 0, "width": 100, "height": 100})", {150, 150}, 0,
       {75, 75}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const P got = outline(J(c.element), c.towards, c.gap);
    EXPECT_NEAR(got.x, c.want.x, 1e-9);
    EXPECT_NEAR(got.y, c.want.y, 1e-9);
  }
}

TEST(ConnectorKeys, PaddingAndFit) {
  EXPECT_EQ(padding(J(R"({"kind": "arrow", "strokeWidth": 2})")), 22);
  EXPECT_EQ(padding(J(R"({"kind": "line"})")), 4);
  EXPECT_EQ(padding(J("null")), 4);

  Json line = J(R"({"kind": "line", "strokeWidth": 2, "id": "l"})");
  fit(line, {{10, 10}, {110, 60}});
  EXPECT_EQ(line, J(R"({"kind": "line", "strokeWidth": 2, "id": "l", "x": 6.0, "y": 6.0,
                        "width": 108.0, "height": 58.0, "points": [[4.0, 4.0], [104.0, 54.0]]})"));
  fit(line, {{std::numeric_limits<double>::quiet_NaN(), 0}, {1, 1}});
  EXPECT_TRUE(line["points"][0][0].is_null());
}

TEST(ConnectorKeys, BindingsRemapAndFollows) {
  Json arrow = J(R"({"kind": "arrow", "startBinding": "a", "endBinding": "b", "x": 1})");
  EXPECT_EQ(bindings(arrow), (std::vector<std::string>{"a", "b"}));
  remap(arrow, {{"b", "b2"}});
  EXPECT_EQ(arrow, J(R"({"kind": "arrow", "endBinding": "b2", "x": 1})"));
  Json odd = J(R"({"startBinding": 3})");
  remap(odd, {});
  EXPECT_EQ(odd, J(R"({"startBinding": 3})"));

  struct Case {
    const char* element;
    bool follows;
  };
  const Case cases[] = {
      {R"({"kind": "arrow", "route": "elbow"})", true},
      {R"({"kind": "arrow"})", false},
      {R"({"kind": "line", "route": "sharp"})", false},
      {R"({"kind": "line", "endBinding": "x"})", true},
      {R"({"kind": "line", "endBinding": 4})", false},
      {R"({"kind": "rectangle", "startBinding": "x"})", false},
      {R"("arrow")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(follows(J(c.element)), c.follows);
  }
}

TEST(ConnectorKeys, MagnetOverridesFacingSide) {
  const Json a = J(R"({"x": 0, "y": 0, "width": 100, "height": 100})");
  const Json b = J(R"({"x": 300, "y": 0, "width": 100, "height": 100})");
  const ConnectorSides free = sides_of(J("{}"), &a, &b, {}, {});
  EXPECT_NEAR(free.start.x, 106, 1e-9);
  const ConnectorSides pinned = sides_of(J(R"({"startMagnet": "left"})"), &a, &b, {}, {});
  EXPECT_NEAR(pinned.start.x, -6, 1e-9);
  EXPECT_NEAR(pinned.start_dir->x, -1, 1e-12);
  ASSERT_EQ(pinned.obstacles.size(), 2u);
  EXPECT_EQ(pinned.obstacles[1], (Box{300, 0, 100, 100}));
  const ConnectorSides one = sides_of(J("{}"), nullptr, &b, {7, 8}, {});
  EXPECT_EQ(one.start, (P{7, 8}));
  EXPECT_FALSE(one.start_dir);
  EXPECT_EQ(one.obstacles.size(), 1u);
}

TEST(ConnectorRoute, RoundRoutes) {
  const std::vector<P> flat = path_dirs("round", {}, {}, {}, Axis::None, {0, 0}, {100, 0}, 0, 0);
  ASSERT_EQ(flat.size(), 17u);
  for (const P& p : flat) EXPECT_NEAR(p.y, 0, 1e-9);
  EXPECT_NEAR(flat[8].x, 50, 1e-9);
  // Control points at 45 and 55 put the first sample at B(1/16).
  const double t = 0.0625, u = 1 - t;
  EXPECT_NEAR(flat[1].x, 3 * u * u * t * 45 + 3 * u * t * t * 55 + t * t * t * 100, 1e-9);

  const std::vector<P> bulged =
      path_dirs("round", {}, {}, {}, Axis::None, {0, 0}, {100, 0}, 0, 0.5);
  EXPECT_NEAR(bulged[8].x, 50, 1e-9);
  EXPECT_NEAR(bulged[8].y, 50, 1e-9);

  // 20 apart: handles of 24, not 9.
  const std::vector<P> near = path_dirs("round", {}, {}, {}, Axis::None, {0, 0}, {20, 0}, 0, 0);
  EXPECT_NEAR(near[8].x, 0.375 * 24 + 0.375 * (20 - 24) + 0.125 * 20, 1e-9);
}

TEST(ConnectorRoute, ElbowBetweenFreePointsAndStraightStyles) {
  expect_route(path_dirs("elbow", {}, {}, {}, Axis::X, {0, 0}, {100, 50}, 0.9, 0),
               {{0, 0}, {50, 0}, {50, 50}, {100, 50}});
  expect_route(path_dirs("elbow", {}, {}, {}, Axis::None, {0, 0}, {40, 100}, 0, 0),
               {{0, 0}, {0, 50}, {40, 50}, {40, 100}});
  expect_route(path_dirs("elbow", {}, {}, {}, Axis::None, {0, 0}, {100, 0}, 0, 0),
               {{0, 0}, {100, 0}});
  expect_route(path_dirs("sharp", P{1, 0}, {}, {{0, 0, 5, 5}}, Axis::None, {0, 0}, {9, 9}, 0, 0),
               {{0, 0}, {9, 9}});
  expect_route(path_dirs("zigzag", {}, {}, {}, Axis::None, {0, 0}, {9, 9}, 0, 0),
               {{0, 0}, {9, 9}});
}

TEST(ConnectorRoute, ElbowBetweenBoundBoxesTakesTheEarliestCheapest) {
  const std::vector<Box> boxes{{0, 0, 100, 100}, {300, 200, 100, 100}};
  expect_route(path_dirs("elbow", P{1, 0}, P{-1, 0}, boxes, Axis::None, {106, 50}, {294, 250}, 0, 0),
               {{106, 50}, {270, 50}, {270, 250}, {294, 250}});
  // A bend on x puts the vertical leg between the stub ends.
  expect_route(path_dirs("elbow", P{1, 0}, P{-1, 0}, boxes, Axis::X, {106, 50}, {294, 250}, 0.5, 0),
               {{106, 50}, {200, 50}, {200, 250}, {294, 250}});
  // A direction slightly off the axis snaps to it.
  expect_route(path_dirs("elbow", P{0.9, 0.1}, P{-1, 0}, boxes, Axis::None, {106, 50},
                         {294, 250}, 0, 0),
               {{106, 50}, {270, 50}, {270, 250}, {294, 250}});
}

TEST(ConnectorRoute, ElbowAvoidsObstaclesAndFallsBack) {
  // The direct leg crosses a box in the way: the route detours around it.
  const std::vector<Box> wall{{0, 0, 10, 10}, {100, -100, 100, 200}, {300, 0, 10, 10}};
  const std::vector<P> around =
      path_dirs("elbow", P{1, 0}, P{-1, 0}, wall, Axis::None, {16, 5}, {294, 5}, 0, 0);
  expect_route(around, {{16, 5}, {40, 5}, {40, 124}, {270, 124}, {270, 5}, {294, 5}});

  // Both ends inside one box that covers every detour: every candidate is dropped.
  const std::vector<Box> cage{{-1000, -1000, 2000, 2000}};
  expect_route(path_dirs("elbow", P{1, 0}, P{1, 0}, cage, Axis::None, {0, 0}, {100, 100}, 0, 0),
               {{0, 0}, {74, 0}, {74, 100}, {100, 100}});
}

TEST(ConnectorRoute, HostileInputEndsWithoutHanging) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Box> many;
  for (int i = 0; i < 3000; ++i) many.push_back({i * 3.0 - 4500, -4500 + (i % 60) * 150.0, 2, 9000});
  many.push_back({nan, 0, 10, 10});
  many.push_back({-inf, -inf, inf, inf});
  for (const auto& [s, e] : {std::pair{P{0, 0}, P{500, 300}}, std::pair{P{nan, 0}, P{5, nan}},
                             std::pair{P{inf, 0}, P{0, -inf}}}) {
    const std::vector<P> route =
        path_dirs("elbow", P{1, 0}, P{-1, 0}, many, Axis::None, s, e, 0, 0);
    EXPECT_GE(route.size(), 2u);
  }
  const std::vector<P> round =
      path_dirs("round", P{nan, 0}, {}, {}, Axis::None, {0, 0}, {nan, 1}, nan, nan);
  EXPECT_EQ(round.size(), 17u);
}

TEST(ConnectorReroute, SharpConnectors) {
  // An unbound two-point line stays; with a middle point it straightens.
  EXPECT_FALSE(reroute(J(R"({"kind": "line", "x": 0, "y": 0, "points": [[0, 0], [10, 10]]})"),
                       table(J("{}"))));
  const std::optional<Json> straight = reroute(
      J(R"({"kind": "line", "x": 0, "y": 0, "points": [[4, 4], [9, 20], [14, 4]]})"), table(J("{}")));
  ASSERT_TRUE(straight);
  EXPECT_EQ((*straight)["points"], J("[[4.0, 4.0], [14.0, 4.0]]"));

  // Bound ends meet the outlines, 6 off, on the line between the centres.
  const Json boxes = J(R"({"a": {"x": 0, "y": 0, "width": 100, "height": 60},
                           "b": {"x": 200, "y": 0, "width": 100, "height": 60}})");
  const std::optional<Json> bound = reroute(
      J(R"({"kind": "line", "x": 0, "y": 0, "points": [[0, 0], [1, 1]],
            "startBinding": "a", "endBinding": "b"})"), table(boxes));
  ASSERT_TRUE(bound);
  EXPECT_EQ(points(*bound).size(), 2u);
  EXPECT_EQ((*bound)["x"], 102.0);
  EXPECT_EQ((*bound)["width"], 96.0);
  EXPECT_FALSE(reroute(*bound, table(boxes)));

  // A vanished element loses its binding even when nothing moves.
  const Json gone = J(R"({"kind": "line", "x": 0, "y": 0, "points": [[0, 0], [10, 10]],
                          "startBinding": "zz"})");
  const std::optional<Json> dropped = reroute(gone, table(J("{}")));
  ASSERT_TRUE(dropped);
  EXPECT_FALSE(dropped->contains("startBinding"));
  EXPECT_EQ((*dropped)["points"], gone["points"]);
}

TEST(ConnectorReroute, RefusedConnectors) {
  const Json boxes = J(R"({"a": {"x": 0, "y": 0, "width": 100, "height": 60}})");
  for (const char* c : {
           R"({"kind": "arrow", "angle": 0.5, "startBinding": "a", "points": [[0, 0], [50, 50]]})",
           R"({"kind": "rectangle", "startBinding": "a", "points": [[0, 0], [50, 50]]})",
           R"({"kind": "arrow", "startBinding": "a", "points": [[0, 0]]})",
           R"([1, 2])",
       }) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(reroute(J(c), table(boxes)));
  }
}

TEST(ConnectorReroute, ElbowFollowsMovedBoxes) {
  Json boxes = J(R"({"a": {"x": 0, "y": 0, "width": 100, "height": 100},
                     "b": {"x": 300, "y": 200, "width": 100, "height": 100}})");
  const Json arrow = J(R"({"kind": "arrow", "route": "elbow", "strokeWidth": 2, "x": 0, "y": 0,
                           "points": [[0, 0], [1, 1]], "startBinding": "a", "endBinding": "b"})");
  const std::optional<Json> routed = reroute(arrow, table(boxes));
  ASSERT_TRUE(routed);
  // Arrow padding 22 around [(106, 50), (270, 50), (270, 250), (294, 250)].
  EXPECT_EQ((*routed)["x"], 84.0);
  EXPECT_EQ((*routed)["y"], 28.0);
  EXPECT_EQ((*routed)["points"], J("[[22.0, 22.0], [186.0, 22.0], [186.0, 222.0], [210.0, 222.0]]"));
  EXPECT_FALSE(reroute(*routed, table(boxes)));
}

TEST(ConnectorPlace, PlaceEndsRoutesBetweenFreePoints) {
  const Json line = J(R"({"kind": "line", "route": "elbow", "id": "l"})");
  const Json placed = place_ends(line, {0, 0}, {100, 50});
  EXPECT_EQ(placed["points"], J("[[4.0, 4.0], [54.0, 4.0], [54.0, 54.0], [104.0, 54.0]]"));
  EXPECT_EQ(placed["id"], "l");
  EXPECT_FALSE(line.contains("points"));
}

TEST(ConnectorBend, BendAndCurveAreClampedAndRounded) {
  const Json boxes = J(R"({"a": {"x": 0, "y": 0, "width": 100, "height": 100},
                           "b": {"x": 300, "y": 200, "width": 100, "height": 100}})");
  const Json elbow = *reroute(J(R"({"kind": "arrow", "route": "elbow", "x": 0, "y": 0,
      "points": [[0, 0], [1, 1]], "startBinding": "a", "endBinding": "b"})"), table(boxes));
  // The vertical middle leg is the longest: the bend goes on x, from the stub ends 130 and 270.
  const std::optional<Json> half = bend_to(elbow, table(boxes), 200, 0);
  ASSERT_TRUE(half);
  EXPECT_EQ((*half)["bendAxis"], "x");
  EXPECT_EQ((*half)["bend"], 0.5);
  const std::vector<P> pts = points(*half);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_NEAR(pts[1].x + (*half)["x"].get<double>(), 200, 1e-9);
  EXPECT_EQ((*bend_to(elbow, table(boxes), 1e6, 0))["bend"], 5.0);
  EXPECT_EQ((*bend_to(elbow, table(boxes), 130 + 140.0 / 3, 0))["bend"], 0.3333);

  const Json round = *reroute(J(R"({"kind": "arrow", "route": "round", "x": 0, "y": 0,
      "points": [[0, 0], [1, 1]], "startBinding": "a", "endBinding": "b"})"), table(boxes));
  EXPECT_EQ((*bend_to(round, table(boxes), 1e6, -1e6))["curve"], -3.0);
  EXPECT_EQ((*bend_to(round, table(boxes), -1e6, 1e6))["curve"], 3.0);

  EXPECT_FALSE(bend_to(J(R"({"kind": "arrow", "points": [[0, 0], [5, 5]]})"), table(boxes), 1, 1));
  EXPECT_FALSE(bend_to(J(R"({"kind": "arrow", "route": "round", "points": [[0, 0]]})"),
                       table(boxes), 1, 1));
}

}  // namespace
}  // namespace connectors_test
}  // namespace zefra_core::connectors
