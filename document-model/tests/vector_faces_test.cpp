#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "quadrel_doc/vector.hpp"

namespace quadrel_doc::vector {
namespace {

using Loops = std::vector<std::vector<std::size_t>>;

struct Seg {
  std::size_t a, b;
  Vec2 ta{}, tb{};
};

VectorNetwork make(std::vector<Vec2> points, std::vector<Seg> segs) {
  VectorNetwork n;
  for (Vec2 p : points) n.add_vertex(p.x, p.y);
  for (const Seg& s : segs) n.segments.push_back(Segment{s.a, s.b, s.ta, s.tb});
  return n;
}

// Appends an axis-aligned square drawn counter-clockwise from (x, y) and returns its segments.
std::vector<std::size_t> add_square(VectorNetwork& n, float x, float y, float side) {
  const std::size_t v = n.vertices.size();
  n.add_vertex(x, y);
  n.add_vertex(x + side, y);
  n.add_vertex(x + side, y + side);
  n.add_vertex(x, y + side);
  std::vector<std::size_t> segs;
  for (std::size_t i = 0; i < 4; ++i) {
    n.segments.push_back(Segment{v + i, v + (i + 1) % 4, {}, {}});
    segs.push_back(n.segments.size() - 1);
  }
  return segs;
}

Loops sorted_loops(Loops loops) {
  for (auto& l : loops) std::sort(l.begin(), l.end());
  return loops;
}

TEST(VectorFaces, FoundByHalfEdgeWalks) {
  struct Expected {
    Loops loops;  // each loop's segments, sorted
    float area;
  };
  struct Case {
    const char* name;
    VectorNetwork net;
    std::vector<Expected> faces;
  };
  VectorNetwork two;
  add_square(two, 0, 0, 10);
  add_square(two, 20, 0, 5);
  VectorNetwork nested;
  add_square(nested, 0, 0, 100);
  add_square(nested, 40, 40, 10);
  VectorNetwork dangling;
  add_square(dangling, 0, 0, 10);
  dangling.add_vertex(5, 5);
  dangling.segments.push_back(Segment{0, 4, {}, {}});
  // Stored directions mixed: the walk does not care.
  VectorNetwork mixed =
      make({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{1, 0}, {1, 2}, {3, 2}, {3, 0}});
  // Rounding in the crossing test puts (0.25, 7.5), just right of the tip, inside the triangle:
  // the square whose outer walk starts there becomes its hole, as that test decides.
  VectorNetwork sliver = make({{-14464774, 0}, {0, 7.5f}, {-14464774, 12.375f}},
                              {{0, 1}, {1, 2}, {2, 0}});
  add_square(sliver, 0.125f, 7.5f, 0.25f);
  VectorNetwork bad;
  add_square(bad, 0, 0, 10);
  bad.regions.push_back(Region{FillRule::NonZero, {{0, 9}}});

  const Case cases[] = {
      {"square",
       make({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}),
       {{{{0, 1, 2, 3}}, 100}}},
      {"mixed directions", mixed, {{{{0, 1, 2, 3}}, 100}}},
      {"two squares", two, {{{{0, 1, 2, 3}}, 100}, {{{4, 5, 6, 7}}, 25}}},
      {"square inside a square",
       nested,
       {{{{0, 1, 2, 3}, {4, 5, 6, 7}}, 10000}, {{{4, 5, 6, 7}}, 100}}},
      {"dangling segment", dangling, {{{{0, 1, 2, 3}}, 100}}},
      {"square right of a long thin triangle",
       sliver,
       {{{{0, 1, 2}, {3, 4, 5, 6}}, 0}, {{{3, 4, 5, 6}}, 0.0625f}}},
      {"curved self-loop", make({{0, 0}}, {{0, 0, {10, 10}, {-10, 10}}}), {{{{0}}, 0}}},
      {"straight self-loop", make({{0, 0}}, {{0, 0}}), {}},
      {"lens",
       make({{0, 0}, {10, 0}}, {{0, 1, {0, 5}, {0, 5}}, {1, 0, {0, -5}, {0, -5}}}),
       {{{{0, 1}}, 0}}},
      {"open polyline", make({{0, 0}, {10, 0}, {10, 10}}, {{0, 1}, {1, 2}}), {}},
      {"no segments", make({{0, 0}}, {}), {}},
      {"loop index out of range", bad, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Face> faces = c.net.faces();
    ASSERT_EQ(faces.size(), c.faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
      EXPECT_EQ(sorted_loops(faces[i].loops), c.faces[i].loops);
      EXPECT_GT(faces[i].area, 0.001f);
      // Curved outlines are flattened, so only straight ones have an exact area.
      if (c.faces[i].area > 0) {
        EXPECT_NEAR(faces[i].area, c.faces[i].area, 1e-3f);
      }
    }
  }
}

TEST(VectorFaces, LoopsComeInTraversalOrderAndKeyIsSortedDistinct) {
  VectorNetwork n = make({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 3}, {0, 1}, {3, 0}, {1, 2}});
  const std::vector<Face> faces = n.faces();
  ASSERT_EQ(faces.size(), 1u);
  ASSERT_TRUE(n.orient_loop(faces[0].loops[0]));
  EXPECT_EQ(faces[0].key(), (Key{0, 1, 2, 3}));
  EXPECT_EQ(loops_key({{3, 1}, {1, 0, 3}}), (Key{0, 1, 3}));
}

TEST(VectorFaces, OrientLoopFollowsTheChainWhateverTheStoredDirections) {
  const VectorNetwork n = make({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 20}},
                               {{1, 0}, {1, 2}, {3, 2}, {3, 0}, {4, 4, {1, 1}, {-1, 1}}, {0, 1}});
  struct Case {
    const char* name;
    std::vector<std::size_t> loop;
    std::optional<Chain> chain;
  } cases[] = {
      {"chain order", {0, 1, 2, 3}, Chain{{0, End::B}, {1, End::A}, {2, End::B}, {3, End::A}}},
      {"reverse chain order",
       {3, 2, 1, 0},
       Chain{{3, End::B}, {2, End::A}, {1, End::B}, {0, End::A}}},
      {"first, third, second, fourth side", {0, 2, 1, 3}, std::nullopt},
      {"not closed", {0, 1, 2}, std::nullopt},
      {"self-loop alone", {4}, Chain{{4, End::A}}},
      {"single open segment", {1}, std::nullopt},
      {"two segments between the same vertices", {0, 5}, Chain{{0, End::A}, {5, End::A}}},
      {"empty", {}, std::nullopt},
      {"index out of range", {0, 1, 2, 9}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(n.orient_loop(c.loop), c.chain);
  }
}

TEST(VectorFaces, LoopPolygonFlattensEachSegmentOnce) {
  VectorNetwork n = make({{0, 0}, {10, 0}, {10, 10}}, {{0, 1}, {2, 1}, {2, 0}});
  EXPECT_EQ(n.loop_polygon({0, 1, 2}, 0.25f), (std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_FALSE(n.loop_polygon({0, 1}, 0.25f));

  n.segments[0].ta = {3, -5};
  n.segments[0].tb = {-3, -5};
  const auto curved = n.loop_polygon({0, 1, 2}, 0.25f);
  ASSERT_TRUE(curved);
  EXPECT_GT(curved->size(), 4u);
  EXPECT_EQ(curved->front(), (Vec2{0, 0}));
  EXPECT_EQ(curved->back(), (Vec2{10, 10}));
}

TEST(VectorFaces, FaceAtPicksTheSmallestFaceAroundThePoint) {
  VectorNetwork n;
  add_square(n, 0, 0, 100);
  add_square(n, 40, 40, 10);
  add_square(n, 200, 0, 10);
  struct Case {
    Vec2 point;
    std::optional<Key> key;
  } cases[] = {
      {{45, 45}, Key{4, 5, 6, 7}},   {{20, 20}, Key{0, 1, 2, 3, 4, 5, 6, 7}},
      {{205, 5}, Key{8, 9, 10, 11}}, {{150, 50}, std::nullopt},
      {{-1, 50}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
    const std::optional<Face> f = n.face_at(c.point);
    EXPECT_EQ(f ? std::optional<Key>(f->key()) : std::nullopt, c.key);
  }
}

TEST(VectorFaces, CurvedPieceInsideIsAHoleOfTheOuterFaceAndAFaceOfItsOwn) {
  VectorNetwork n;
  add_square(n, 0, 0, 100);
  n.add_vertex(50, 40);
  n.segments.push_back(Segment{4, 4, {-20, 20}, {20, 20}});
  const std::vector<Face> faces = n.faces();
  ASSERT_EQ(faces.size(), 2u);
  const std::optional<Face> inner = n.face_at({50, 50});
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->key(), (Key{4}));
  const std::optional<Face> ring = n.face_at({10, 10});
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->loops.size(), 2u);
}

TEST(VectorFaces, SplitWalkCutsOutAndBackRunsInnerPartsFirst) {
  struct Case {
    std::vector<std::size_t> walk;
    std::vector<std::vector<std::size_t>> cycles;
  } cases[] = {
      {{0, 2, 4}, {{0, 2, 4}}},
      {{0, 2, 3, 4}, {{}, {0, 4}}},
      {{0, 2, 4, 6, 5, 8}, {{6}, {0, 2, 8}}},
      {{0, 6, 2, 4, 3, 8, 7}, {{4}, {8}, {0}}},
      {{0, 2, 4, 5, 6, 3, 8, 10, 11}, {{}, {6}, {}, {0, 8}}},
      {{2, 4, 3, 5}, {{4}, {5}}},
      // A repeated half-edge takes the plain path; its first position stands for it.
      {{0, 2, 0, 3}, {{0}, {0}}},
      {{}, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.walk));
    std::vector<std::vector<std::size_t>> out;
    split_walk(c.walk, out);
    EXPECT_EQ(out, c.cycles);
  }
}

TEST(VectorFaces, LongDanglingPathNeedsNoRecursion) {
  // A path of many segments hanging into a square: one walk runs out and back along all of it.
  VectorNetwork n;
  add_square(n, 0, 0, 100000);
  constexpr std::size_t kLength = 3000;
  std::size_t prev = 0;
  for (std::size_t i = 1; i <= kLength; ++i) {
    const std::size_t v = n.add_vertex(static_cast<float>(i) * 10, static_cast<float>(i) * 10);
    n.segments.push_back(Segment{prev, v, {}, {}});
    prev = v;
  }
  const std::vector<Face> faces = n.faces();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].key(), (Key{0, 1, 2, 3}));
}

}  // namespace
}  // namespace quadrel_doc::vector
