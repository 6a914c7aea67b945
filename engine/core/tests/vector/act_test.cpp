#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"

namespace zefra_core::vector {
namespace act_test {
namespace {

namespace qv = quadrel_doc::vector;

// An element holding the network, with a box that already fits it.
Json element_with(const VectorNetwork& n) {
  Json e{{"id", "v"}, {"kind", "vector"}, {"x", 0}, {"y", 0}, {"width", 0}, {"height", 0}};
  put(e, n);
  fit(e);
  return e;
}

// Three points in a row: 0 (0, 0), 1 (10, 0), 2 (20, 10); segments 0-1 and 1-2.
VectorNetwork open_path() {
  VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(10, 0);
  n.add_vertex(20, 10);
  (void)n.connect(0, 1);
  (void)n.connect(1, 2);
  return n;
}

// A closed 10 by 10 square, filled.
VectorNetwork square() {
  VectorNetwork n;
  for (const Vec2 p : {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 10}, Vec2{0, 10}}) n.add_vertex(p.x, p.y);
  for (std::size_t i = 0; i < 4; ++i) (void)n.connect(i, (i + 1) % 4);
  n.regions.push_back({quadrel_doc::geom::FillRule::NonZero, {{0, 1, 2, 3}}});
  return n;
}

struct Applied {
  VectorNetwork n;
  Json element;
  Json info;
};

Applied apply(const VectorNetwork& n, Json action) {
  Json element = element_with(n);
  quadrel_doc::Result<Json> r = act(element, action);
  EXPECT_TRUE(r) << action.dump() << ": " << r.error();
  if (!r) return {};
  return {*network(element), element, *r};
}

std::string failure(const VectorNetwork& n, Json action) {
  Json element = element_with(n);
  const Json before = element;
  quadrel_doc::Result<Json> r = act(element, action);
  EXPECT_FALSE(r) << action.dump();
  EXPECT_EQ(element, before);
  return r.error();
}

TEST(VectorAct, ErrorsNameTheKeyOrIndex) {
  struct Case {
    Json action;
    const char* error;
  };
  const Case cases[] = {
      {Json::object(), "unknown vector action "},
      {{{"action", "spin"}}, "unknown vector action spin"},
      {{{"action", "insert"}}, "segment?"},
      {{{"action", "insert"}, {"segment", 2}}, "no segment 2"},
      {{{"action", "insert"}, {"segment", -1}}, "segment?"},
      {{{"action", "join"}, {"b", 1}}, "a?"},
      {{{"action", "join"}, {"a", 0}}, "b?"},
      {{{"action", "join"}, {"a", 0}, {"b", 3}}, "no vertex 3"},
      {{{"action", "join"}, {"a", 1}, {"b", 1}}, "cannot join"},
      {{{"action", "add"}, {"to", 3}, {"at", {1, 1}}}, "no vertex 3"},
      {{{"action", "add"}}, "at?"},
      {{{"action", "add"}, {"at", {1, 1}}, {"from", 7}}, "no vertex 7"},
      {{{"action", "handle"}, {"segment", 0}}, "to?"},
      {{{"action", "cut"}}, "segment?"},
      {{{"action", "cut"}, {"vertex", 0}}, "nothing to cut"},
      {{{"action", "toggleSmooth"}}, "vertex?"},
      {{{"action", "transform"}, {"matrix", {1, 0, 0, 1, 0}}}, "matrix?"},
      {{{"action", "paint"}, {"at", {5, 5}}}, "no area there"},
      {{{"action", "paint"}}, "at?"},
      {{{"action", "set"}}, "vector?"},
      {{{"action", "bend"}, {"segment", 9}}, "no segment 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.dump());
    EXPECT_EQ(failure(open_path(), c.action), c.error);
  }
  Json shape{{"kind", "rectangle"}};
  EXPECT_EQ(act(shape, {{"action", "move"}}).error(), "not a vector");
  // The reader's own message for a network with a key missing.
  EXPECT_NE(failure(open_path(), {{"action", "set"}, {"vector", {{"vertices", Json::array()}}}}),
            "");
}

TEST(VectorAct, MoveMovesEachPointOnceAndFreeHandles) {
  const Applied a = apply(open_path(), {{"action", "move"},
                                        {"dx", 5},
                                        {"dy", 1},
                                        {"vertices", {1, 99}},
                                        {"segments", {0}},
                                        {"fit", false}});
  EXPECT_EQ(a.n.vertices[0].pos, (Vec2{5, 1}));
  EXPECT_EQ(a.n.vertices[1].pos, (Vec2{15, 1}));
  EXPECT_EQ(a.n.vertices[2].pos, (Vec2{20, 10}));
  EXPECT_FALSE(a.info.contains("shift"));

  const Applied h = apply(open_path(), {{"action", "move"},
                                        {"dx", 2},
                                        {"dy", 3},
                                        {"handles", {{"1", 0}, {1, "end"}, {0, 1}, {0}}},
                                        {"fit", false}});
  EXPECT_EQ(h.n.segments[1].tb, (Vec2{2, 3}));
  EXPECT_EQ(h.n.segments[0].tb, (Vec2{2, 3}));
  EXPECT_EQ(h.n.segments[1].ta, (Vec2{0, 0}));
}

TEST(VectorAct, RefitAnswersTheShiftOfTheCoordinates) {
  const Applied a =
      apply(open_path(), {{"action", "move"}, {"dx", -4}, {"dy", -2}, {"vertices", {0}}});
  EXPECT_EQ(a.info["shift"], Json::array({4, 2}));
  EXPECT_EQ(a.n.vertices[0].pos, (Vec2{0, 0}));
  EXPECT_EQ(a.element["x"], -4);
  EXPECT_EQ(a.element["y"], -2);
  EXPECT_EQ(a.element["width"], 24);
}

TEST(VectorAct, TransformMapsPointsAndTheirHandles) {
  VectorNetwork n = open_path();
  n.segments[0].tb = {-2, 1};
  const Applied a = apply(
      n, {{"action", "transform"}, {"matrix", {0, 1, -1, 0, 100, "x", 0}}, {"vertices", {1}},
          {"fit", false}});
  EXPECT_EQ(a.n.vertices[1].pos, (Vec2{100, 10}));
  EXPECT_EQ(a.n.segments[0].tb, (Vec2{-1, -2}));
}

TEST(VectorAct, DeleteWithAndWithoutHealing) {
  const Applied healed =
      apply(open_path(), {{"action", "delete"}, {"vertices", {1}}, {"heal", true}});
  EXPECT_EQ(healed.n.vertices.size(), 2u);
  EXPECT_EQ(healed.n.segments.size(), 1u);
  EXPECT_EQ(healed.info["selection"], Json::array());

  const Applied gone = apply(open_path(), {{"action", "delete"}, {"vertices", {1}}});
  EXPECT_TRUE(gone.n.vertices.empty());
  EXPECT_TRUE(gone.n.segments.empty());

  const Applied one = apply(square(), {{"action", "delete"}, {"segments", {2}}});
  EXPECT_EQ(one.n.vertices.size(), 4u);
  EXPECT_EQ(one.n.segments.size(), 3u);
  EXPECT_TRUE(one.n.regions.empty());
}

TEST(VectorAct, InsertAddJoinAndCut) {
  const Applied ins = apply(open_path(), {{"action", "insert"}, {"segment", 0}, {"fit", false}});
  EXPECT_EQ(ins.info["vertex"], 3);
  EXPECT_EQ(ins.info["selection"], Json::array({3}));
  EXPECT_EQ(ins.n.vertices[3].pos, (Vec2{5, 0}));

  // Closing the path fills the new face.
  const Applied closed = apply(open_path(), {{"action", "add"}, {"to", 0}, {"from", 2}});
  EXPECT_EQ(closed.info["segment"], 2);
  EXPECT_EQ(closed.n.regions.size(), 1u);
  const Applied unfilled =
      apply(open_path(), {{"action", "add"}, {"to", 0}, {"from", 2}, {"fill", false}});
  EXPECT_TRUE(unfilled.n.regions.empty());
  const Applied added = apply(open_path(), {{"action", "add"},
                                            {"at", {{"x", 30}, {"y", 0}}},
                                            {"from", 2},
                                            {"tb", {1, 1}},
                                            {"fit", false}});
  EXPECT_EQ(added.info["vertex"], 3);
  EXPECT_EQ(added.n.segments[2].tb, (Vec2{1, 1}));
  // A segment that already exists is not added again, and the action still succeeds.
  const Applied again = apply(open_path(), {{"action", "add"}, {"to", 1}, {"from", 0}});
  EXPECT_FALSE(again.info.contains("segment"));

  const Applied joined = apply(open_path(), {{"action", "join"}, {"a", 0}, {"b", 2}, {"fit", false}});
  EXPECT_EQ(joined.n.vertices.size(), 2u);
  EXPECT_EQ(joined.n.vertices[0].pos, (Vec2{10, 5}));

  const Applied cut = apply(open_path(), {{"action", "cut"}, {"vertex", 1}});
  EXPECT_EQ(cut.info["selection"], Json::array({1, 3}));
  EXPECT_EQ(cut.n.vertices.size(), 4u);
  const Applied cut_segment = apply(open_path(), {{"action", "cut"}, {"segment", 0}, {"t", 0.5}});
  EXPECT_EQ(cut_segment.n.vertices.size(), 5u);
}

TEST(VectorAct, HandlesTangentsAndBend) {
  VectorNetwork n = open_path();
  n.vertices[1].mirror = qv::HandleMirror::AngleAndLength;
  const Applied h = apply(
      n, {{"action", "handle"}, {"segment", 0}, {"end", "end"}, {"to", {6, -2}}, {"fit", false}});
  EXPECT_EQ(h.n.segments[0].tb, (Vec2{-4, -2}));
  EXPECT_EQ(h.n.segments[1].ta, (Vec2{4, 2}));
  const Applied free = apply(n, {{"action", "handle"},
                                 {"segment", 0},
                                 {"end", 1},
                                 {"to", {6, -2}},
                                 {"free", true},
                                 {"fit", false}});
  EXPECT_EQ(free.n.segments[1].ta, (Vec2{0, 0}));
  EXPECT_EQ(free.n.vertices[1].mirror, qv::HandleMirror::None);

  const Applied t = apply(open_path(), {{"action", "tangents"},
                                        {"segment", 1},
                                        {"ta", {1, 2}},
                                        {"tb", "x"},
                                        {"fit", false}});
  EXPECT_EQ(t.n.segments[1].ta, (Vec2{1, 2}));
  EXPECT_EQ(t.n.segments[1].tb, (Vec2{0, 0}));

  // The curve point at t moves by exactly (dx, dy).
  const Applied b = apply(open_path(), {{"action", "bend"}, {"segment", 0}, {"t", 0.3},
                                        {"dx", 0}, {"dy", 4}, {"fit", false}});
  const Vec2 was = open_path().point_on(0, 0.3f);
  const Vec2 p = b.n.point_on(0, 0.3f);
  EXPECT_NEAR(p.x, was.x, 1e-4);
  EXPECT_NEAR(p.y, was.y + 4, 1e-4);
  const Applied clamped = apply(open_path(), {{"action", "bend"}, {"segment", 0}, {"t", 0},
                                              {"dy", 1}, {"fit", false}});
  EXPECT_NEAR(clamped.n.point_on(0, 0.02f).y, 1, 1e-3);
}

TEST(VectorAct, ToggleSmoothMirrorCornerRadiusAndCap) {
  const Applied smooth = apply(open_path(), {{"action", "toggleSmooth"}, {"vertex", 1},
                                             {"fit", false}});
  // P (0, 0), Q (20, 10): D = (2, 1)/√5, L = 10/3.
  const float l = 10.0f / 3 / std::sqrt(5.0f);
  EXPECT_NEAR(smooth.n.segments[0].tb.x, -2 * l, 1e-5);
  EXPECT_NEAR(smooth.n.segments[1].ta.y, l, 1e-5);
  EXPECT_EQ(smooth.n.vertices[1].mirror, qv::HandleMirror::AngleAndLength);
  const Applied sharp = apply(smooth.n, {{"action", "toggleSmooth"}, {"vertex", 1}});
  EXPECT_EQ(sharp.n.segments[0].tb, (Vec2{0, 0}));
  EXPECT_EQ(sharp.n.vertices[1].mirror, qv::HandleMirror::None);
  const Applied end = apply(open_path(), {{"action", "toggleSmooth"}, {"vertex", 0}});
  EXPECT_EQ(end.n, open_path());

  const std::pair<const char*, qv::HandleMirror> modes[] = {
      {"angleAndLength", qv::HandleMirror::AngleAndLength},
      {"angle", qv::HandleMirror::Angle},
      {"Angle", qv::HandleMirror::None}};
  for (const auto& [mode, expected] : modes) {
    const Applied m = apply(open_path(), {{"action", "mirror"}, {"mode", mode}, {"vertices", {1}}});
    EXPECT_EQ(m.n.vertices[1].mirror, expected) << mode;
  }
  const Applied r =
      apply(open_path(), {{"action", "cornerRadius"}, {"radius", -3}, {"vertices", {0, 1}}});
  EXPECT_EQ(r.n.vertices[1].corner_radius, 0);
  const Applied r4 = apply(open_path(), {{"action", "cornerRadius"}, {"radius", 4}, {"vertices", {1}}});
  EXPECT_EQ(r4.n.vertices[1].corner_radius, 4);

  const Applied round = apply(open_path(), {{"action", "cap"}, {"cap", "round"}, {"vertices", {0}}});
  EXPECT_EQ(round.n.vertices[0].cap, quadrel_doc::paint::StrokeCap::Round);
  const Applied cleared = apply(round.n, {{"action", "cap"}, {"cap", "Round"}, {"vertices", {0}}});
  EXPECT_FALSE(cleared.n.vertices[0].cap);
}

TEST(VectorAct, PaintSimplifyAndSet) {
  VectorNetwork empty_square = square();
  empty_square.regions.clear();
  const Applied filled = apply(empty_square, {{"action", "paint"}, {"at", {5, 5}}});
  EXPECT_EQ(filled.info["filled"], true);
  EXPECT_EQ(filled.n.regions.size(), 1u);
  const Applied emptied = apply(filled.n, {{"action", "paint"}, {"at", {5, 5}}});
  EXPECT_EQ(emptied.info["filled"], false);

  const Applied simple = apply(open_path(), {{"action", "simplify"}, {"tolerance", 0}});
  EXPECT_EQ(simple.info["removed"], 0);
  EXPECT_EQ(simple.info["selection"], Json::array());

  Json replacement = element_with(square())["vector"];
  const Applied set = apply(open_path(), {{"action", "set"},
                                          {"vector", replacement},
                                          {"box", {1, 2, 3}},
                                          {"fit", false}});
  EXPECT_EQ(set.n, square());
  EXPECT_EQ(set.element["width"], 20);
  const Applied boxed = apply(open_path(), {{"action", "set"},
                                            {"vector", replacement},
                                            {"box", {1, 2, 3, 4}},
                                            {"fit", false}});
  EXPECT_EQ(boxed.element["x"], 1);
  EXPECT_EQ(boxed.element["height"], 4);

  replacement["segments"][0]["a"] = 40;
  EXPECT_NE(failure(open_path(), {{"action", "set"}, {"vector", replacement}}), "");
}

}  // namespace
}  // namespace act_test
}  // namespace zefra_core::vector
