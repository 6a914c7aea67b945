#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/vector.hpp"

namespace zefra_core::session {
namespace vector_ops_test {
namespace {

using fixtures::record;

// An open three-point vector "V" (0, 0), (10, 0), (20, 10) at (100, 100), a locked copy "L",
// a rectangle "R", a freehand stroke "D" and a picture "P".
Session vector_board() {
  const Json network = Json::parse(R"({
    "vertices": [
      {"pos": {"x": 0, "y": 0}, "corner_radius": 0, "mirror": "None"},
      {"pos": {"x": 10, "y": 0}, "corner_radius": 0, "mirror": "None"},
      {"pos": {"x": 20, "y": 10}, "corner_radius": 0, "mirror": "None"}],
    "segments": [
      {"a": 0, "b": 1, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}},
      {"a": 1, "b": 2, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}}],
    "regions": []})");
  Json v{{"id", "V"}, {"kind", "vector"}, {"x", 100}, {"y", 100}, {"width", 20}, {"height", 10},
         {"vector", network}, {"booleanOp", "union"}, {"booleanSources", Json::array()},
         {"booleanBox", {0, 0, 1, 1}}};
  Json locked = v;
  locked["id"] = "L";
  locked["locked"] = true;
  locked["y"] = 300;
  return fixtures::open_elements(Json::array(
      {v, locked,
       {{"id", "R"}, {"kind", "rectangle"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}},
       {{"id", "D"}, {"kind", "freedraw"}, {"x", 0}, {"y", 50}, {"width", 30}, {"height", 10},
        {"points", {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {30, 0}}}},
       {{"id", "P"}, {"kind", "image"}, {"x", 50}, {"y", 0}, {"width", 10}, {"height", 10},
        {"file", "a.png"}}}));
}

TEST(VectorOp, PreviewChangesNothingAndCommitStoresAPlainVector) {
  Session s = vector_board();
  const std::string before = s.document().dump();
  const Json move{{"action", "move"}, {"vertices", {2}}, {"dx", 10}, {"dy", 0}};
  const Json preview = s.op({{"op", "vector"}, {"id", "V"}, {"action", move}, {"preview", true}});
  EXPECT_FALSE(preview.contains("changed"));
  EXPECT_EQ(preview["element"]["width"], 30);
  EXPECT_TRUE(preview["info"].is_object());
  EXPECT_EQ(s.document().dump(), before);

  const Json done = s.op({{"op", "vector"}, {"id", "V"}, {"action", move}});
  ASSERT_FALSE(done.contains("error")) << done.dump();
  EXPECT_EQ(done["selection"], Json::array({"V"}));
  const Json v = record(s, "V");
  EXPECT_EQ(v["width"], 30);
  EXPECT_FALSE(v.contains("booleanOp"));
  EXPECT_FALSE(v.contains("booleanSources"));
  EXPECT_FALSE(v.contains("booleanBox"));
  EXPECT_EQ(vector::network(v)->vertices[2].pos, (vector::Vec2{30, 10}));
}

TEST(VectorOp, RefusalsLeaveTheBoardAlone) {
  Session s = vector_board();
  const std::string before = s.document().dump();
  const std::pair<Json, const char*> cases[] = {
      {{{"op", "vector"}, {"action", {{"action", "move"}}}}, "no such vector"},
      {{{"op", "vector"}, {"id", "Q"}}, "no such vector"},
      {{{"op", "vector"}, {"id", "R"}, {"action", {{"action", "move"}}}}, "not a vector"},
      {{{"op", "vector"}, {"id", "V"}}, "unknown vector action "},
      {{{"op", "vector"}, {"id", "V"}, {"action", {{"action", "insert"}, {"segment", 5}}}},
       "no segment 5"},
  };
  for (const auto& [request, error] : cases) {
    SCOPED_TRACE(request.dump());
    EXPECT_EQ(s.op(request), (Json{{"error", error}}));
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(VectorOp, DeletingEveryPointKeepsTheElement) {
  Session s = vector_board();
  const Json done = s.op({{"op", "vector"},
                          {"id", "V"},
                          {"action", {{"action", "delete"}, {"vertices", {1}}}}});
  ASSERT_FALSE(done.contains("error")) << done.dump();
  EXPECT_TRUE(s.node("V"));
  EXPECT_TRUE(vector::network(record(s, "V"))->vertices.empty());
}

TEST(VectorHitOp, AnswersTheHitOrNull) {
  Session s = vector_board();
  EXPECT_TRUE(s.op({{"op", "vectorHit"}, {"id", "nope"}}).is_null());
  EXPECT_EQ(s.op({{"op", "vectorHit"}, {"id", "V"}, {"at", {10, 1}}}),
            (Json{{"hit", {{"kind", "vertex"}, {"vertex", 1}}}}));
  // A missing "at" is the origin; "tol" narrows the test.
  EXPECT_EQ(s.op({{"op", "vectorHit"}, {"id", "V"}})["hit"]["vertex"], 0);
  EXPECT_TRUE(s.op({{"op", "vectorHit"}, {"id", "V"}, {"at", {5, 3}}, {"tol", 1}})["hit"].is_null());
  EXPECT_EQ(s.op({{"op", "vectorHit"}, {"id", "R"}}), (Json{{"hit", nullptr}}));
}

TEST(ToVectorOp, ConvertsShapesAndStrokesAndSkipsPictures) {
  Session s = vector_board();
  const Json done = s.op({{"op", "toVector"}, {"selection", {"R", "D", "P", "missing"}}});
  ASSERT_FALSE(done.contains("error")) << done.dump();
  EXPECT_EQ(done["selection"], Json::array({"R", "D", "P", "missing"}));
  const Json r = record(s, "R");
  EXPECT_EQ(r["kind"], "vector");
  EXPECT_EQ(vector::network(r)->vertices.size(), 4u);
  const Json d = record(s, "D");
  EXPECT_EQ(d["kind"], "vector");
  EXPECT_EQ(d["strokeCap"], "round");
  EXPECT_EQ(d["strokeJoin"], "round");
  EXPECT_EQ(d["strokeAlign"], "center");
  EXPECT_EQ(d["fillColor"], "#00000000");
  EXPECT_FALSE(d.contains("points"));
  EXPECT_EQ(record(s, "P")["kind"], "image");
}

TEST(SimplifyOp, PreviewCommitLockedAndBase) {
  Session s = vector_board();
  EXPECT_EQ(s.op({{"op", "simplify"}, {"selection", {"R", "L"}}}),
            (Json{{"error", "no vector to simplify"}}));

  const std::string before = s.document().dump();
  const Json preview =
      s.op({{"op", "simplify"}, {"selection", {"R", "V"}}, {"amount", 1}, {"preview", true}});
  ASSERT_EQ(preview["elements"].size(), 1u);
  EXPECT_EQ(preview["elements"][0]["id"], "V");
  EXPECT_FALSE(preview["elements"][0].contains("booleanOp"));
  EXPECT_EQ(s.document().dump(), before);

  const Json done = s.op({{"op", "simplify"}, {"selection", {"R", "V"}}, {"amount", 1}});
  ASSERT_FALSE(done.contains("error")) << done.dump();
  EXPECT_EQ(done["pointsRemoved"], preview["pointsRemoved"]);
  EXPECT_EQ(done["selection"], Json::array({"R", "V"}));
  EXPECT_FALSE(record(s, "V").contains("booleanOp"));

  // "base" puts the starting record back first.
  const Json based = s.op({{"op", "simplify"},
                           {"selection", {"V"}},
                           {"preview", true},
                           {"base", {{"V", {{"width", 77}}}, {"R", {{"width", 5}}}}}});
  EXPECT_EQ(based["elements"][0]["width"], 20);
}

}  // namespace
}  // namespace vector_ops_test
}  // namespace zefra_core::session
