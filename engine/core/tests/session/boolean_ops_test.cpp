#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace boolean_ops_test {
namespace {

using fixtures::record;

// Squares "A" (bottom, red) and "B" (top, blue) overlapping by half, "C" far right, a text "T".
Session squares() {
  return fixtures::open_elements(Json::parse(R"([
    {"id": "A", "kind": "rectangle", "x": 0, "y": 0, "width": 10, "height": 10,
     "fillColor": "#FF0000FF", "name": "Red"},
    {"id": "B", "kind": "rectangle", "x": 5, "y": 0, "width": 10, "height": 10,
     "fillColor": "#0000FFFF"},
    {"id": "C", "kind": "rectangle", "x": 100, "y": 0, "width": 10, "height": 10},
    {"id": "T", "kind": "text", "x": 0, "y": 50, "width": 10, "height": 10, "text": "t"}])"));
}

TEST(BooleanOps, UnionReplacesTheSelectionWithALiveGroup) {
  Session s = squares();
  const Json answer = s.op({{"op", "boolean"}, {"selection", {"B", "A"}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  ASSERT_EQ(answer["selection"].size(), 1u);
  const std::string id = answer["selection"][0];
  EXPECT_FALSE(s.node("A"));
  EXPECT_FALSE(s.node("B"));
  const Json g = record(s, id);
  EXPECT_EQ(g["kind"], "vector");
  EXPECT_EQ(g["name"], "Union");
  EXPECT_EQ(g["fillColor"], "#0000FFFF");
  EXPECT_NEAR(g["width"].get<double>(), 15, 0.05);
  EXPECT_NEAR(g["height"].get<double>(), 10, 0.05);
  EXPECT_EQ(g["booleanOp"], "union");
  ASSERT_EQ(g["booleanSources"].size(), 2u);
  EXPECT_EQ(g["booleanSources"][0]["id"], "A");

  // A new operation rebuilds the group in place and renames it.
  const Json changed = s.op({{"op", "booleanOp"}, {"selection", {id}}, {"boolean", "subtract"}});
  ASSERT_FALSE(changed.contains("error")) << changed.dump();
  const Json sub = record(s, id);
  EXPECT_EQ(sub["name"], "Subtract");
  EXPECT_NEAR(sub["width"].get<double>(), 5, 0.05);
}

TEST(BooleanOps, SubtractTakesTheBottomStyleAndIntoKeepsTheId) {
  Session s = squares();
  const Json answer = s.op({{"op", "boolean"},
                            {"selection", {"A", "B"}},
                            {"boolean", "subtract"},
                            {"into", {{"id", "G"}, {"name", "Logo"}, {"strokeWidth", 3}}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["selection"], Json::array({"G"}));
  const Json g = record(s, "G");
  EXPECT_EQ(g["name"], "Logo");
  EXPECT_EQ(g["strokeWidth"], 3);
  EXPECT_NEAR(g["width"].get<double>(), 5, 0.05);

  Session t = squares();
  const Json plain = t.op({{"op", "boolean"}, {"selection", {"A", "B"}}, {"boolean", "subtract"}});
  ASSERT_EQ(plain["selection"].size(), 1u);
  EXPECT_EQ(record(t, plain["selection"][0])["fillColor"], "#FF0000FF");
}

TEST(BooleanOps, RefusalsAndEmptyResultsLeaveTheBoard) {
  Session s = squares();
  const std::string before = s.document().dump();
  EXPECT_EQ(s.op({{"op", "boolean"}, {"selection", {"A"}}}),
            (Json{{"error", "nothing to combine"}}));
  EXPECT_EQ(s.op({{"op", "flatten"}, {"selection", Json::array()}}),
            (Json{{"error", "nothing to combine"}}));
  EXPECT_EQ(s.op({{"op", "booleanOp"}, {"selection", {"A"}}}),
            (Json{{"error", "not a live boolean"}}));
  // Far apart squares do not intersect: no element, nothing changes.
  const Json empty = s.op({{"op", "boolean"}, {"selection", {"A", "C"}}, {"boolean", "intersect"}});
  EXPECT_EQ(empty["selection"], Json::array());
  EXPECT_EQ(s.document().dump(), before);
}

TEST(BooleanOps, FlattenKeepsEveryOutline) {
  Session s = squares();
  const Json answer = s.op({{"op", "flatten"}, {"selection", {"A", "C", "T"}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  const Json v = record(s, answer["selection"][0]);
  EXPECT_EQ(v["name"], "Vector");
  EXPECT_FALSE(v.contains("booleanOp"));
  EXPECT_NEAR(v["width"].get<double>(), 110, 0.05);
  EXPECT_FALSE(s.node("T"));
}

TEST(BooleanOps, EditTakesAGroupApartAndClosingCombinesItAgain) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id": "below", "kind": "rectangle", "x": 0, "y": 50, "width": 5, "height": 5},
    {"id": "A", "kind": "rectangle", "x": 0, "y": 0, "width": 10, "height": 10},
    {"id": "B", "kind": "rectangle", "x": 5, "y": 0, "width": 10, "height": 10},
    {"id": "C", "kind": "ellipse", "x": 0, "y": 5, "width": 10, "height": 10},
    {"id": "above", "kind": "rectangle", "x": 50, "y": 50, "width": 5, "height": 5}])"));
  const Json made = s.op({{"op", "boolean"}, {"selection", {"A", "B", "C"}}});
  const std::string group = made["selection"][0];
  ASSERT_TRUE(s.op({{"op", "set"}, {"changes", {{{"id", group}, {"name", "Logo"}}}}})
                  .is_object());
  EXPECT_EQ(s.op({{"op", "booleanClosing"}}),
            (Json{{"open", Json::object()}, {"close", Json::array()}}));

  const Json opened = s.op({{"op", "booleanEdit"}, {"id", group}});
  ASSERT_FALSE(opened.contains("error")) << opened.dump();
  const Json parts = opened["selection"];
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_FALSE(s.node(group));
  // The sources stand in the group's place, in their order, each marked with the group.
  const std::vector<std::string> order = s.order();
  const std::vector<std::string> want{"below", parts[0], parts[1], parts[2], "above"};
  EXPECT_EQ(order, want);
  const Json first = record(s, parts[0]);
  EXPECT_EQ(first["kind"], "rectangle");
  EXPECT_NEAR(first["x"].get<double>(), 0, 1e-6);
  EXPECT_EQ(record(s, parts[2])["kind"], "ellipse");
  EXPECT_EQ(first["booleanOf"]["id"], group);
  EXPECT_EQ(first["booleanOf"]["name"], "Logo");
  EXPECT_EQ(first["booleanOf"]["booleanOp"], "union");
  EXPECT_FALSE(first["booleanOf"].contains("vector"));
  EXPECT_FALSE(first["booleanOf"].contains("x"));

  // While one source is being edited the group stays open.
  const Json open_map{{group, parts}};
  EXPECT_EQ(s.op({{"op", "booleanClosing"}, {"keep", {parts[1]}}}),
            (Json{{"open", open_map}, {"close", Json::array()}}));
  const std::string before = s.document().dump();
  const Json closing = s.op({{"op", "booleanClosing"}, {"keep", {"other"}}});
  EXPECT_TRUE(s.document().dump() == before);
  ASSERT_EQ(closing["close"].size(), 1u);
  Json close = closing["close"][0];
  EXPECT_EQ(close["boolean"], "union");
  EXPECT_EQ(close["selection"], parts);
  EXPECT_EQ(close["into"]["id"], group);

  // The close entry sent back rebuilds the group under its id and name.
  close["op"] = "boolean";
  const Json rebuilt = s.op(close);
  ASSERT_FALSE(rebuilt.contains("error")) << rebuilt.dump();
  EXPECT_EQ(rebuilt["selection"], (Json{group}));
  const Json g = record(s, group);
  EXPECT_EQ(g["name"], "Logo");
  EXPECT_EQ(g["booleanSources"].size(), 3u);
  EXPECT_EQ(s.op({{"op", "booleanClosing"}})["open"], Json::object());
}

TEST(BooleanOps, FramesAndLockedShapesAreNoSources) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id": "A", "kind": "rectangle", "x": 0, "y": 0, "width": 10, "height": 10},
    {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 50, "height": 50},
    {"id": "K", "kind": "rectangle", "x": 5, "y": 0, "width": 10, "height": 10, "locked": true}])"));
  const std::string before = s.document().dump();
  for (const char* other : {"F", "K"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(s.op({{"op", "boolean"}, {"selection", {"A", other}}}),
              (Json{{"error", "nothing to combine"}}));
    EXPECT_TRUE(s.document().dump() == before);
  }
}

TEST(BooleanOps, EditRefusalsLeaveTheBoard) {
  Session s = squares();
  const std::string before = s.document().dump();
  struct Case {
    Json request;
    const char* error;
  };
  const Case cases[] = {
      {{{"op", "booleanEdit"}, {"id", "A"}}, "not a live boolean"},
      {{{"op", "booleanEdit"}, {"id", "nobody"}}, "no such layer"},
      {{{"op", "booleanEdit"}, {"id", 7}}, "no such layer"},
      {{{"op", "booleanEdit"}}, "no such layer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(s.op(c.request), (Json{{"error", c.error}}));
    EXPECT_TRUE(s.document().dump() == before);
  }
}

}  // namespace
}  // namespace boolean_ops_test
}  // namespace zefra_core::session
