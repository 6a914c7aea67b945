#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"
#include "zefra_core/width.hpp"

namespace zefra_core::width {
namespace width_test {
namespace {

using quadrel_doc::geom::PathCmd;
using quadrel_doc::geom::Vec2;

// An open vector element through the points, stroke width 10.
Json line_element(std::vector<Vec2> points) {
  VectorNetwork n;
  for (const Vec2 p : points) n.add_vertex(p.x, p.y);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) (void)n.connect(i, i + 1);
  Json e{{"id", "v"}, {"kind", "vector"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100},
         {"strokeWidth", 10}};
  vector::put(e, n);
  return e;
}

CentreLine straight(double length) {
  return {PathCmd::move_to({0, 0}), PathCmd::line_to({static_cast<float>(length), 0})};
}

double shoelace(const std::vector<geom::P>& poly) {
  double sum = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const geom::P a = poly[i], b = poly[(i + 1) % poly.size()];
    sum += a.x * b.y - a.y * b.x;
  }
  return sum;
}

std::vector<std::vector<geom::P>> polygons(const geom::Path& path) {
  std::vector<std::vector<geom::P>> out;
  for (const geom::Cmd& c : path) {
    if (c.kind == geom::Cmd::Kind::Move) out.emplace_back();
    if (c.kind == geom::Cmd::Kind::Move || c.kind == geom::Cmd::Kind::Line) {
      out.back().push_back(c.p[0]);
    }
  }
  return out;
}

TEST(WidthProfile, InterpolationIsMonotoneAndHitsThePoints) {
  struct Case {
    const char* what;
    Profile points;
    double at;
    double want;
  };
  const Case cases[] = {
      {"no points", {}, 0.3, 1},
      {"uniform", *preset("uniform"), 0.42, 1},
      {"eye at its peak", *preset("eye"), 0.5, 1},
      // Tangents 2, 0 and -2 at the three points.
      {"eye at a quarter", *preset("eye"), 0.25, 0.625},
      {"before the first point", {{0.2, 0.5}, {1, 1}}, 0.1, 0.5},
      {"after the last point", {{0, 1}, {0.6, 0.3}}, 0.9, 0.3},
      {"one point", {{0.5, 2}}, 0.9, 2},
      {"two points at one position", {{0, 1}, {0.5, 1}, {0.5, 3}, {1, 3}}, 0.5, 1},
      {"wedge halfway", *preset("wedge"), 0.5, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(profile(c.points, c.at), c.want, 1e-12);
  }
  // Between points the curve never overshoots them.
  const Profile custom{{0, 0}, {0.1, 4}, {0.2, 4}, {0.9, 0.5}, {1, 0}};
  for (int i = 0; i <= 1000; ++i) {
    const double w = profile(custom, i / 1000.0);
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 4 + 1e-12);
  }
}

TEST(WidthProfile, NamesAndStoredPoints) {
  EXPECT_EQ(name_of({}), "uniform");
  EXPECT_EQ(name_of({{0, 1}, {1, 0.2500004}}), "taper");
  EXPECT_EQ(name_of({{0, 1}, {1, 0.26}}), "custom");
  EXPECT_EQ(name_of({{0, 1}}), "custom");
  EXPECT_EQ(name_of(*preset("mirroredTaper")), "mirroredTaper");
  EXPECT_FALSE(preset("Eye"));

  const Json e{{"widthPoints", Json::parse(R"([[0.9, 1], [0.5], ["a", 1], [-3, -2], 7,
                                               [0.5, 2, "extra"]])")}};
  EXPECT_EQ(points_of(e), (Profile{{0, 0}, {0.5, 2}, {0.9, 1}}));
  EXPECT_FALSE(points_of(Json{{"widthPoints", Json::parse(R"([[0.5], "x"])")}}));
  EXPECT_FALSE(points_of(Json{{"widthPoints", 3}}));
  EXPECT_EQ(points_json({{0.12345649, 1.0000006}, {-0.0000007, 2}}),
            Json::parse("[[0.123456, 1.000001], [-0.000001, 2.0]]"));
}

TEST(WidthProfile, EditsTable) {
  struct Case {
    const char* what;
    Json stored;  // "widthPoints" before, or null
    Json request;
    Json points;  // "widthPoints" after, or null when removed
    Json answer;
  };
  const Case cases[] = {
      {"a preset", nullptr, {{"preset", "taper"}}, Json::parse("[[0,1],[1,0.25]]"),
       {{"profile", "taper"}}},
      {"uniform removes the keys", Json::parse("[[0,1],[1,0]]"), {{"preset", "uniform"}}, nullptr,
       {{"profile", "uniform"}}},
      {"add past the end finds the last point", nullptr, {{"add", 1.5}}, nullptr,
       {{"profile", "uniform"}, {"index", 1}}},
      {"add inside", Json::parse("[[0,1],[1,0]]"), {{"add", 0.5}},
       Json::parse("[[0,1],[0.5,0.5],[1,0]]"), {{"profile", "custom"}, {"index", 1}}},
      {"add next to a point changes nothing", Json::parse("[[0,1],[0.5,1],[1,0]]"),
       {{"add", 0.5000005}}, Json::parse("[[0,1],[0.5,1],[1,0]]"),
       {{"profile", "custom"}, {"index", 1}}},
      {"move stops short of the end", Json::parse("[[0,0],[0.5,1],[1,0]]"),
       {{"move", 1}, {"position", 2}}, Json::parse("[[0,0],[0.9999,1],[1,0]]"),
       {{"profile", "custom"}}},
      {"move between close neighbours", Json::parse("[[0,1],[0.5,1],[0.50005,2],[0.5001,1]]"),
       {{"move", 2}, {"position", 0}}, Json::parse("[[0,1],[0.5,1],[0.5,2],[0.5001,1]]"),
       {{"profile", "custom"}}},
      {"width is at most 4", nullptr, {{"width", 0}, {"value", 9}},
       Json::parse("[[0,4],[1,1]]"), {{"profile", "custom"}}},
      {"width is at least 0", nullptr, {{"width", 1}, {"value", -1}},
       Json::parse("[[0,1],[1,0]]"), {{"profile", "wedge"}}},
      {"delete everything", Json::parse("[[0,1],[1,0]]"), {{"delete", {1, 0, 7, "x", -1}}},
       nullptr, {{"profile", "uniform"}}},
      {"flip", Json::parse("[[0,1],[1,0.25]]"), {{"flip", true}}, Json::parse("[[0,0.25],[1,1]]"),
       {{"profile", "custom"}}},
      {"a move without its position tries the next key", nullptr,
       {{"move", 0}, {"flip", true}}, nullptr, {{"profile", "uniform"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json e = line_element({{0, 0}, {100, 0}});
    if (!c.stored.is_null()) e["widthPoints"] = c.stored;
    const quadrel_doc::Result<Json> answer = edit(e, c.request);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, c.answer);
    if (c.points.is_null()) {
      EXPECT_FALSE(e.contains("widthPoints"));
      EXPECT_FALSE(e.contains("widthProfile"));
    } else {
      ASSERT_TRUE(e.contains("widthPoints"));
      ASSERT_EQ(e["widthPoints"].size(), c.points.size());
      for (std::size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_NEAR(e["widthPoints"][i][0].get<double>(), c.points[i][0].get<double>(), 1e-9);
        EXPECT_NEAR(e["widthPoints"][i][1].get<double>(), c.points[i][1].get<double>(), 1e-9);
      }
      EXPECT_EQ(e["widthProfile"], answer->at("profile"));
    }
  }
}

TEST(WidthProfile, RefusedEditsLeaveTheRecord) {
  struct Case {
    const char* what;
    Json element;
    Json request;
    const char* message;
  };
  Json branching = line_element({{0, 0}, {10, 0}});
  {
    VectorNetwork n = *vector::network(branching);
    n.add_vertex(0, 10);
    n.add_vertex(10, 10);
    (void)n.connect(0, 2);
    (void)n.connect(0, 3);
    vector::put(branching, n);
  }
  Json dashed = line_element({{0, 0}, {10, 0}});
  dashed["strokeDashes"] = {0, 4};
  const Case cases[] = {
      {"a picture", Json{{"kind", "image"}, {"width", 10}, {"height", 10}}, {{"flip", true}},
       "not a path"},
      {"not an object", Json::array(), {{"flip", true}}, "not a path"},
      {"dashed", dashed, {{"flip", true}}, "a dashed stroke has no variable width"},
      {"branching", branching, {{"flip", true}},
       "a branching network has no variable width (split it first)"},
      {"unknown preset", line_element({{0, 0}, {1, 0}}), {{"preset", "Eye"}}, "no such preset"},
      {"no such point", line_element({{0, 0}, {1, 0}}), {{"width", 2}, {"value", 1}},
       "no such point"},
      {"nothing asked", line_element({{0, 0}, {1, 0}}), {{"flip", false}}, "widthProfile: what?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json e = c.element;
    const quadrel_doc::Result<Json> answer = edit(e, c.request);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), c.message);
    EXPECT_EQ(e, c.element);
  }
  // A dash pattern without a positive length is no dash.
  Json zero = line_element({{0, 0}, {1, 0}});
  zero["strokeDashes"] = {0, 0};
  EXPECT_TRUE(allowed(zero));
}

TEST(WidthGeometry, WedgeIsATrapezoidOfThinQuads) {
  const geom::Path out = outline(straight(100), *preset("wedge"), Cap::None, 10, 0.01);
  const auto polys = polygons(out);
  ASSERT_EQ(polys.size(), 256u);
  double area = 0;
  for (const auto& poly : polys) {
    EXPECT_GT(shoelace(poly), 0);
    area += shoelace(poly) / 2;
  }
  // Half width 5 at the start, 0 at the end: a triangle of base 10 and length 100.
  EXPECT_NEAR(area, 500, 1e-6);
  // The last piece ends in a point.
  EXPECT_EQ(polys.back().size(), 4u);
  EXPECT_NEAR(polys.back()[1].y, 0, 1e-12);
  EXPECT_NEAR(polys.back()[2].y, 0, 1e-12);
  EXPECT_GT(shoelace(polys.back()), 0);
}

TEST(WidthGeometry, WidthPointsFallOnVertices) {
  const Profile points{{0, 1}, {0.3, 2}, {1, 1}};
  const geom::Path out = outline(straight(100), points, Cap::None, 10, 0.01);
  bool at_30 = false;
  for (const geom::Cmd& c : out) {
    if (c.kind != geom::Cmd::Kind::Close && std::fabs(c.p[0].x - 30) < 1e-9) at_30 = true;
  }
  EXPECT_TRUE(at_30);
  // 256 even pieces plus the one split at 30.
  EXPECT_EQ(polygons(out).size(), 257u);
}

TEST(WidthGeometry, JoinsCapsAndEmptyLines) {
  // A right angle: two quarter slices at the corner on top of the two bodies.
  const CentreLine corner{PathCmd::move_to({0, 0}), PathCmd::line_to({100, 0}),
                          PathCmd::line_to({100, 100})};
  const auto corner_polys = polygons(outline(corner, {}, Cap::None, 10, 0.01));
  std::size_t slices = 0;
  for (const auto& poly : corner_polys) {
    const bool centred = std::any_of(poly.begin(), poly.end(),
                                     [](geom::P p) { return p.x == 100 && p.y == 0; });
    if (centred && poly.size() > 4) ++slices;
  }
  EXPECT_EQ(slices, 2u);

  // Round caps: two half discs, square caps: two rectangles half as deep as wide.
  const auto round = polygons(outline(straight(100), {}, Cap::Round, 10, 0.01));
  const auto square = polygons(outline(straight(100), {}, Cap::Square, 10, 0.01));
  const auto none = polygons(outline(straight(100), {}, Cap::None, 10, 0.01));
  EXPECT_EQ(round.size(), none.size() + 2);
  ASSERT_EQ(square.size(), none.size() + 2);
  EXPECT_NEAR(shoelace(square.back()) / 2, 50, 1e-9);
  EXPECT_NEAR(shoelace(round.back()) / 2, std::numbers::pi * 25 / 2, 0.15);
  for (const auto& poly : round) EXPECT_LE(poly.size(), 258u);

  // A closed circle-like polygon: joins all round, no caps.
  CentreLine ring{PathCmd::move_to({10, 0})};
  for (int i = 1; i < 12; ++i) {
    const double a = i * std::numbers::pi / 6;
    ring.push_back(PathCmd::line_to({static_cast<float>(10 * std::cos(a)),
                                     static_cast<float>(10 * std::sin(a))}));
  }
  ring.push_back(PathCmd::close());
  const auto ring_polys = polygons(outline(ring, {}, Cap::Round, 10, 0.01));
  // Twelve edges in pieces of at most 1/256 of the length, one turn slice per vertex.
  std::size_t turns = 0;
  for (const auto& poly : ring_polys) turns += poly.size() > 4 ? 1 : 0;
  EXPECT_EQ(turns, 24u);

  for (const CentreLine& degenerate :
       {CentreLine{}, CentreLine{PathCmd::move_to({5, 5}), PathCmd::line_to({5, 5})},
        CentreLine{PathCmd::move_to({5, 5}), PathCmd::line_to({5.0000000001f, 5})},
        CentreLine{PathCmd::move_to({0, 0}), PathCmd::line_to({NAN, 4})}}) {
    EXPECT_TRUE(outline(degenerate, *preset("eye"), Cap::Round, 10, 0.01).empty());
    EXPECT_TRUE(frames(degenerate, *preset("eye"), geom::P{1, 1}, 10).frames.empty());
  }
  // Far-out coordinates still give the bounded number of pieces.
  const CentreLine huge{PathCmd::move_to({-3e38f, 0}), PathCmd::line_to({3e38f, 3e38f})};
  EXPECT_LE(polygons(outline(huge, *preset("eye"), Cap::Round, 1e30, 0.01)).size(), 600u);
}

TEST(WidthGeometry, FramesAndHits) {
  const CentreLine corner{PathCmd::move_to({0, 0}), PathCmd::line_to({100, 0}),
                          PathCmd::line_to({100, 100})};
  const Frames f = frames(corner, {{0, 1}, {0.5, 2}, {0.75, 0.5}, {1, 1}}, geom::P{150, 40}, 10);
  ASSERT_EQ(f.frames.size(), 4u);
  // At the corner the frame takes the direction of the segment that ends there.
  EXPECT_NEAR(f.frames[1].x, 100, 1e-9);
  EXPECT_NEAR(f.frames[1].y, 0, 1e-9);
  EXPECT_NEAR(f.frames[1].nx, 0, 1e-12);
  EXPECT_NEAR(f.frames[1].ny, 1, 1e-12);
  EXPECT_NEAR(f.frames[1].half, 10, 1e-12);
  EXPECT_NEAR(f.frames[2].y, 50, 1e-9);
  EXPECT_NEAR(f.frames[2].nx, -1, 1e-12);
  EXPECT_NEAR(f.frames[3].y, 100, 1e-9);
  ASSERT_TRUE(f.hit);
  EXPECT_NEAR(f.hit->x, 100, 1e-9);
  EXPECT_NEAR(f.hit->y, 40, 1e-9);
  EXPECT_NEAR(f.hit->position, 0.7, 1e-9);
  EXPECT_NEAR(f.hit->distance, 50, 1e-9);
}

TEST(WidthGeometry, InfoForTheEditor) {
  Json e = line_element({{0, 0}, {100, 0}});
  e["widthPoints"] = Json::parse("[[0,0],[0.5,1],[1,0]]");
  const Json far = info(e, geom::P{50, 1e6});
  EXPECT_EQ(far["allowed"], true);
  EXPECT_EQ(far["profile"], "eye");
  ASSERT_EQ(far["points"].size(), 3u);
  EXPECT_EQ(far["points"][1]["at"], Json::parse("[50.0, 0.0]"));
  EXPECT_EQ(far["points"][1]["half"], 5.0);
  EXPECT_NEAR(far["hit"]["distance"].get<double>(), 1e6, 1e-6);
  EXPECT_EQ(far["hit"]["half"], 5.0);
  EXPECT_EQ(info(e, std::nullopt)["hit"], nullptr);

  Json rect{{"kind", "rectangle"}, {"width", 10}, {"height", 10}, {"strokeDashes", {4, 2}}};
  EXPECT_EQ(info(rect, std::nullopt),
            (Json{{"allowed", false}, {"why", "a dashed stroke has no variable width"}}));

  const Json dot = line_element({{5, 5}, {5, 5}});
  const Json none = info(dot, geom::P{0, 0});
  EXPECT_EQ(none["allowed"], true);
  EXPECT_EQ(none["points"], Json::array());
  EXPECT_EQ(none["hit"], nullptr);
}

TEST(WidthGeometry, UniformStrokeJoins) {
  const std::vector<Polyline> corner{{{{0, 0}, {100, 0}, {100, 100}}, false}};
  const auto area = [&](Join join, double limit) {
    Stroke style;
    style.width = 10;
    style.join = join;
    style.miter_limit = limit;
    double sum = 0;
    for (const auto& poly : polygons(stroke(corner, style))) sum += shoelace(poly) / 2;
    return sum;
  };
  // Bodies 2 · 100 · 10; the outer corner adds a bevel triangle, a square or a quarter disc.
  const double bodies = 2000;
  EXPECT_NEAR(area(Join::Bevel, 4), bodies + 12.5, 1e-9);
  EXPECT_NEAR(area(Join::Miter, 4), bodies + 25, 1e-9);
  EXPECT_NEAR(area(Join::Miter, 1.2), bodies + 12.5, 1e-9);
  // Round adds two quarter discs, one of them inside the bodies.
  EXPECT_NEAR(area(Join::Round, 4), bodies + 2 * std::numbers::pi * 25 / 4, 0.2);

  Stroke dashed;
  dashed.width = 2;
  dashed.dashes = {10, 5};
  const auto dashes = polygons(stroke({{{{0, 0}, {100, 0}}, false}}, dashed));
  // Seven dashes of 10 in 100 (the last one cut short at 100).
  double sum = 0;
  for (const auto& poly : dashes) sum += shoelace(poly) / 2;
  EXPECT_NEAR(sum, 2 * 70, 1e-9);

  // A pattern too fine for the line draws it whole.
  dashed.dashes = {1e-9};
  double whole = 0;
  for (const auto& poly : polygons(stroke({{{{0, 0}, {100, 0}}, false}}, dashed))) {
    whole += shoelace(poly) / 2;
  }
  EXPECT_NEAR(whole, 200, 1e-9);
}

}  // namespace
}  // namespace width_test
}  // namespace zefra_core::width
