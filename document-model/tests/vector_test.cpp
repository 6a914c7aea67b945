#include "quadrel_doc/vector.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::vector {
namespace {

using json_io::Value;

VectorNetwork square_with_region() {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(10, 0);
  n.add_vertex(10, 10);
  n.add_vertex(0, 10);
  for (std::size_t i = 0; i < 4; ++i) n.segments.push_back(Segment{i, (i + 1) % 4, {}, {}});
  n.regions.push_back(Region{FillRule::NonZero, {{0, 1, 2, 3}}});
  return n;
}

TEST(VectorJson, VertexWithOnlyPositionTakesDefaultsAndWritesEveryKey) {
  Result<VectorNetwork> r = read_network_text(
      R"({"vertices":[{"pos":{"x":1,"y":2}}],"segments":[{"a":0,"b":0}],"regions":[]})");
  ASSERT_TRUE(r) << r.error();
  const Vertex& v = r->vertices[0];
  EXPECT_EQ(v.pos, (Vec2{1, 2}));
  EXPECT_EQ(v.corner_radius, 0.0f);
  EXPECT_FALSE(v.cap);
  EXPECT_FALSE(v.join);
  EXPECT_EQ(v.mirror, HandleMirror::None);
  EXPECT_EQ(r->segments[0].ta, (Vec2{}));

  const std::string expected =
      R"({"vertices":[{"pos":{"x":1.0,"y":2.0},"corner_radius":0.0,"cap":null,"join":null,)"
      R"("mirror":"None"}],"segments":[{"a":0,"b":0,"ta":{"x":0.0,"y":0.0},"tb":{"x":0.0,"y":0.0}}],)"
      R"("regions":[]})";
  EXPECT_EQ(json_io::to_text(*r), expected);
  // The value-tree writer gives the same form (its keys come out sorted).
  EXPECT_EQ(to_tree(*r), Value::parse(expected));
}

TEST(VectorJson, EveryFieldSurvivesTextAndTreeRoundTrips) {
  VectorNetwork n = square_with_region();
  n.vertices[1].corner_radius = 2.5f;
  n.vertices[1].cap = paint::StrokeCap::Square;
  n.vertices[2].join = paint::StrokeJoin::Round;
  n.vertices[3].mirror = HandleMirror::AngleAndLength;
  n.segments[2].ta = {0.1f, -3};
  n.segments[2].tb = {1e-7f, 4};
  n.regions.push_back(Region{FillRule::EvenOdd, {{0, 1}, {2, 3}}});

  Result<VectorNetwork> from_text = read_network_text(json_io::to_text(n));
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_EQ(*from_text, n);
  Result<VectorNetwork> from_tree = json_io::read<VectorNetwork>(to_tree(n));
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, n);
}

TEST(VectorJson, ReadsKeysInAnyOrderIgnoresUnknownOnesAndTakesArrayForms) {
  Result<VectorNetwork> r = read_network_text(
      R"({"regions":[["EvenOdd",[[0]]]],"extra":1,"segments":[[0,1],[1,0,{"x":1,"y":0}]],)"
      R"("vertices":[[[0,0]],[{"y":5,"x":4},3,"Round","Bevel","Angle"]]})");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->vertices.size(), 2u);
  EXPECT_EQ(r->vertices[1].pos, (Vec2{4, 5}));
  EXPECT_EQ(r->vertices[1].corner_radius, 3.0f);
  EXPECT_EQ(r->vertices[1].cap, paint::StrokeCap::Round);
  EXPECT_EQ(r->vertices[1].join, paint::StrokeJoin::Bevel);
  EXPECT_EQ(r->vertices[1].mirror, HandleMirror::Angle);
  EXPECT_EQ(r->segments[1].ta, (Vec2{1, 0}));
  EXPECT_EQ(r->regions[0].rule, FillRule::EvenOdd);
}

TEST(VectorJson, BadInputFailsWithTheReadersMessage) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"segments":[],"regions":[]})", "missing field `vertices`"},
      {R"({"vertices":[],"regions":[]})", "missing field `segments`"},
      {R"({"vertices":[],"segments":[]})", "missing field `regions`"},
      {R"({"vertices":[],"segments":[],"regions":[],"segments":[]})", "duplicate field `segments`"},
      {R"({"vertices":[{"pos":{"x":1,"y":2,"x":3}}],"segments":[],"regions":[]})",
       "duplicate field `x`"},
      {R"({"vertices":[],"segments":[{"a":0,"b":1,"a":0}],"regions":[]})", "duplicate field `a`"},
      {R"({"vertices":[],"segments":[{"a":-1,"b":0}],"regions":[]})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"vertices":[],"segments":[{"a":1.5,"b":0}],"regions":[]})",
       "invalid type: floating point `1.5`, expected usize"},
      {R"({"vertices":[],"segments":[],"regions":[{"rule":"NonZero","loops":[[0,-2]]}]})",
       "invalid value: integer `-2`, expected usize"},
      {R"({"vertices":[],"segments":[{"b":0}],"regions":[]})", "missing field `a`"},
      {R"({"vertices":[{}],"segments":[],"regions":[]})", "missing field `pos`"},
      {R"({"vertices":[],"segments":[],"regions":[{"loops":[]}]})", "missing field `rule`"},
      {R"([[],[],[], 4])", "invalid length 4, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct VectorNetwork"},
      {R"({"vertices":[5],"segments":[],"regions":[]})",
       "invalid type: integer `5`, expected struct Vertex"},
      {R"({"vertices":[],"segments":["x"],"regions":[]})",
       "invalid type: string \"x\", expected struct Segment"},
      {R"({"vertices":[],"segments":[],"regions":[null]})",
       "invalid type: null, expected struct Region"},
      {R"({"vertices":[{"pos":[0,0],"mirror":"Both"}],"segments":[],"regions":[]})",
       "unknown variant `Both`, expected one of `None`, `Angle`, `AngleAndLength`"},
      {R"({"vertices":[{"pos":[0,0],"cap":"Butt"}],"segments":[],"regions":[]})",
       "unknown variant `Butt`, expected one of `None`, `Round`, `Square`"},
      {R"({"vertices":[{"pos":[0,0],"join":"Sharp"}],"segments":[],"regions":[]})",
       "unknown variant `Sharp`, expected one of `Miter`, `Bevel`, `Round`"},
      {R"({"vertices":[],"segments":[],"regions":[{"rule":"Odd","loops":[]}]})",
       "unknown variant `Odd`, expected `NonZero` or `EvenOdd`"},
      {R"({"vertices":[],"segments":[],"regions":[{"rule":"NonZero","loops":[5]}]})",
       "invalid type: integer `5`, expected a sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<VectorNetwork> r = read_network_text(c.json);
    EXPECT_EQ(r ? std::string("<ok>") : r.error(), c.error);
  }
}

TEST(VectorJson, ReaderDoesNotCheckTheInvariants) {
  Result<VectorNetwork> r = read_network_text(
      R"({"vertices":[],"segments":[],"regions":[{"rule":"NonZero","loops":[[7]]}]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->is_valid());
}

TEST(VectorNetworkRecord, ValidityCoversPositionsEndsHandlesAndLoops) {
  struct Case {
    const char* name;
    void (*spoil)(VectorNetwork&);
  } cases[] = {
      {"nan position", [](VectorNetwork& n) { n.vertices[0].pos.x = std::nanf(""); }},
      {"infinite radius",
       [](VectorNetwork& n) {
         n.vertices[1].corner_radius = std::numeric_limits<float>::infinity();
       }},
      {"end past the vertices", [](VectorNetwork& n) { n.segments[2].b = 4; }},
      {"infinite handle",
       [](VectorNetwork& n) { n.segments[0].tb.y = -std::numeric_limits<float>::infinity(); }},
      {"loop past the segments", [](VectorNetwork& n) { n.regions[0].loops[0].push_back(7); }},
  };
  EXPECT_TRUE(square_with_region().is_valid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VectorNetwork n = square_with_region();
    c.spoil(n);
    EXPECT_FALSE(n.is_valid());
  }
}

TEST(VectorNetworkRecord, EqualityIsExactAndOrdered) {
  VectorNetwork a = square_with_region();
  a.regions.push_back(Region{FillRule::EvenOdd, {{0, 1, 2, 3}}});
  VectorNetwork b = a;
  EXPECT_EQ(a, b);
  std::swap(b.regions[0], b.regions[1]);
  EXPECT_NE(a, b);

  VectorNetwork c = a;
  c.vertices[0].pos.x = -0.0f;
  EXPECT_EQ(a, c);
  c.vertices[0].pos.x = std::nanf("");
  VectorNetwork d = c;
  EXPECT_NE(c, d);
}

TEST(VectorNetworkRecord, ConnectRefusesSelfRepeatsAndMissingVertices) {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(1, 0);
  n.add_vertex(2, 0);
  EXPECT_EQ(n.connect(2, 1), std::optional<std::size_t>(0));
  EXPECT_EQ(n.segments[0], (Segment{2, 1, {}, {}}));
  EXPECT_FALSE(n.connect(1, 2));
  EXPECT_FALSE(n.connect(0, 0));
  // A segment to a vertex that does not exist would make the network invalid.
  EXPECT_FALSE(n.connect(0, 3));
  EXPECT_EQ(n.segments.size(), 1u);
  EXPECT_TRUE(n.is_valid());
}

TEST(VectorNetworkRecord, AccessorsReadTheSegmentCurve) {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(30, 0);
  n.segments.push_back(Segment{0, 1, {10, 10}, {-10, 10}});
  const Cubic c = n.cubic(0);
  EXPECT_EQ(c[0], (Vec2{0, 0}));
  EXPECT_EQ(c[1], (Vec2{10, 10}));
  EXPECT_EQ(c[2], (Vec2{20, 10}));
  EXPECT_EQ(c[3], (Vec2{30, 0}));
  EXPECT_EQ(n.point_on(0, 0.5f), (Vec2{15, 7.5f}));
  EXPECT_EQ(n.point_on(0, 2.0f).x, 60.0f);  // not clamped
  EXPECT_EQ(n.tangent(0, true), (Vec2{-10, 10}));
  EXPECT_EQ(n.vertex_of(0, true), 1u);
  const Nearest near = n.nearest_on(0, {15, 20});
  EXPECT_NEAR(near.t, 0.5f, 1e-3f);
  EXPECT_NEAR(near.distance, 12.5f, 1e-3f);

  n.set_tangent(0, false, {0.00005f, 0});
  EXPECT_EQ(n.segments[0].ta, (Vec2{}));
  n.set_tangent(0, false, {0.0002f, 0});
  EXPECT_EQ(n.segments[0].ta, (Vec2{0.0002f, 0}));
}

TEST(VectorNetworkRecord, OutOfRangeIndexIsRefusedWithoutChange) {
  VectorNetwork n = square_with_region();
  const VectorNetwork before = n;
  EXPECT_THROW(n.cubic(4), std::out_of_range);
  EXPECT_THROW(n.tangent(9, false), std::out_of_range);
  EXPECT_THROW(n.set_tangent(4, true, {1, 1}), std::out_of_range);
  EXPECT_THROW(n.vertex_of(4, false), std::out_of_range);
  EXPECT_THROW(n.point_on(4, 0.5f), std::out_of_range);
  EXPECT_THROW(n.nearest_on(4, {}), std::out_of_range);
  EXPECT_EQ(n, before);
}

TEST(VectorNetworkRecord, EndsAtListsSelfLoopEndsInOrder) {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(1, 0);
  n.segments = {{1, 0, {}, {}}, {0, 0, {1, 1}, {-1, 1}}, {0, 1, {}, {}}};
  EXPECT_EQ(n.ends_at(0),
            (std::vector<SegmentEnd>{{0, End::B}, {1, End::A}, {1, End::B}, {2, End::A}}));
  EXPECT_EQ(n.ends_at(1), (std::vector<SegmentEnd>{{0, End::A}, {2, End::B}}));
}

TEST(VectorNetworkRecord, CompactDropsUnusedVerticesAndRenumbersEnds) {
  VectorNetwork full = square_with_region();
  VectorNetwork same = full;
  same.compact();
  EXPECT_EQ(same, full);

  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(1, 1);
  n.add_vertex(2, 2);
  n.add_vertex(3, 3);
  n.segments = {{3, 1, {}, {}}};
  n.regions = {Region{FillRule::NonZero, {{0}}}};
  n.compact();
  ASSERT_EQ(n.vertices.size(), 2u);
  EXPECT_EQ(n.vertices[0].pos, (Vec2{1, 1}));
  EXPECT_EQ(n.vertices[1].pos, (Vec2{3, 3}));
  EXPECT_EQ(n.segments[0], (Segment{1, 0, {}, {}}));
  EXPECT_EQ(n.regions.size(), 1u);
}

TEST(VectorNetworkRecord, TransformedMapsPositionsFullyAndHandlesByTheLinearPart) {
  VectorNetwork n = square_with_region();
  n.segments[0].ta = {1, 2};
  n.vertices[0].corner_radius = 3;

  const VectorNetwork moved = n.transformed(Affine::translate(5, -5));
  EXPECT_EQ(moved.vertices[2].pos, (Vec2{15, 5}));
  EXPECT_EQ(moved.segments, n.segments);
  EXPECT_EQ(moved.regions, n.regions);

  const VectorNetwork turned = n.transformed(Affine{0, 1, -1, 0, 100, 0});
  EXPECT_EQ(turned.vertices[1].pos, (Vec2{100, 10}));
  EXPECT_EQ(turned.segments[0].ta, (Vec2{-2, 1}));
  EXPECT_EQ(turned.vertices[0].corner_radius, 3.0f);
}

}  // namespace
}  // namespace quadrel_doc::vector
