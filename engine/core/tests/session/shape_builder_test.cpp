#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/vtools.hpp"

namespace zefra_core::session {
namespace shape_builder_test {
namespace {

using fixtures::record;

// "A" (bottom, red) and "B" (top, blue) overlap by half; "S" lies inside "L"; a frame "F", a
// locked square "K" and a text "T".
Session builder_board(double bx = 5) {
  Json elements = Json::parse(R"([
    {"id": "A", "kind": "rectangle", "x": 0, "y": 0, "width": 10, "height": 10,
     "fillColor": "#FF0000FF", "name": "Red"},
    {"id": "B", "kind": "rectangle", "x": 5, "y": 0, "width": 10, "height": 10,
     "fillColor": "#0000FFFF"},
    {"id": "L", "kind": "rectangle", "x": 100, "y": 0, "width": 10, "height": 10},
    {"id": "S", "kind": "ellipse", "x": 103, "y": 3, "width": 4, "height": 4},
    {"id": "F", "kind": "frame", "x": 0, "y": 100, "width": 50, "height": 50},
    {"id": "K", "kind": "rectangle", "x": 2, "y": 2, "width": 10, "height": 10, "locked": true},
    {"id": "T", "kind": "text", "x": 0, "y": 0, "width": 10, "height": 10, "text": "t"}])");
  elements[1]["x"] = bx;
  return fixtures::open_elements(elements);
}

Json builder(const Json& selection, Json extra = Json::object()) {
  extra["op"] = "shapeBuilder";
  extra["selection"] = selection;
  return extra;
}

// The index of the listed region whose members are exactly `members`.
std::size_t region_of(const Json& listing, const Json& members) {
  const Json& regions = listing["regions"];
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (regions[i]["members"] == members) return i;
  }
  ADD_FAILURE() << "no region " << members.dump() << " in " << listing.dump();
  return 0;
}

TEST(ShapeBuilder, ListsRegionsAndAnswersTheRegionUnderThePoint) {
  Session s = builder_board();
  // The frame, the locked square and the text stay out; the text has no area, so no layer.
  const Json listing = s.op(builder(Json{"B", "F", "K", "T", "A", "B"}));
  EXPECT_EQ(listing["layers"], (Json{"A", "B"}));
  ASSERT_EQ(listing["regions"].size(), 3u);
  for (const Json& region : listing["regions"]) {
    EXPECT_NEAR(region["area"].get<double>(), 50, 1e-6);
    EXPECT_EQ(region["d"].get<std::string>().front(), 'M');
  }
  EXPECT_FALSE(listing.contains("step"));
  const std::size_t left = region_of(listing, {"A"});
  const std::size_t both = region_of(listing, {"A", "B"});
  const std::size_t right = region_of(listing, {"B"});
  struct Case {
    Json at;
    Json region;
  };
  const Case cases[] = {{{2, 5}, left}, {{7, 5}, both}, {{13, 5}, right}, {{50, 5}, nullptr},
                        // A missing or unreadable coordinate reads 0; (0, 5) lies on A's edge.
                        {{30}, nullptr}, {{"x", 5}, left}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at.dump());
    EXPECT_EQ(s.op(builder(Json{"A", "B"}, {{"action", "hit"}, {"at", c.at}})),
              (Json{{"region", c.region}}));
  }
  // The region query without a session reads the same stored arrangement.
  EXPECT_EQ(vtools::shape_builder_region_at({7, 5}), both);

  // Nested: the ring and the small ellipse; the centre answers the ellipse.
  const Json nested = s.op(builder(Json{"L", "S"}));
  const std::size_t inner = region_of(nested, {"L", "S"});
  const std::size_t ring = region_of(nested, {"L"});
  EXPECT_EQ(s.op(builder(Json{"S", "L"}, {{"action", "hit"}, {"at", {105, 5}}}))["region"], inner);
  EXPECT_EQ(s.op(builder(Json{"S", "L"}, {{"action", "hit"}, {"at", {101, 1}}}))["region"], ring);

  const Json empty = s.op(builder(Json{"F", "T", "nobody"}));
  EXPECT_EQ(empty, (Json{{"layers", Json::array()}, {"regions", Json::array()}}));
  EXPECT_EQ(s.op(builder(Json{"F"}, {{"action", "hit"}, {"at", {1, 1}}})),
            (Json{{"region", nullptr}}));
}

TEST(ShapeBuilder, ArrangementIsReusedUntilTheBoardChanges) {
  Session s = builder_board();
  const Json first = s.op(builder(Json{"A", "B"}));
  const std::size_t both = region_of(first, {"A", "B"});
  EXPECT_EQ(s.op(builder(Json{"A", "B"}, {{"action", "hit"}, {"at", {7, 5}}}))["region"], both);
  // A move raises the revision: the next call builds the arrangement again.
  ASSERT_FALSE(s.op({{"op", "moveBy"}, {"selection", {"B"}}, {"dx", 20}, {"dy", 0}})
                   .contains("error"));
  EXPECT_EQ(s.op(builder(Json{"A", "B"}, {{"action", "hit"}, {"at", {7, 5}}}))["region"],
            region_of(s.op(builder(Json{"A", "B"})), {"A"}));
  EXPECT_EQ(s.op(builder(Json{"A", "B"}))["regions"].size(), 2u);

  // Another board with the same ids at the same revision has its own regions.
  Session other = builder_board(50);
  Session same = builder_board();
  ASSERT_EQ(other.doc.dirty.revision, same.doc.dirty.revision);
  EXPECT_EQ(same.op(builder(Json{"A", "B"}))["regions"].size(), 3u);
  EXPECT_EQ(other.op(builder(Json{"A", "B"}))["regions"].size(), 2u);
}

TEST(ShapeBuilder, MergingTheOverlapMakesAVectorAboveTheUpperSource) {
  Session s = builder_board();
  const std::size_t both = region_of(s.op(builder(Json{"A", "B"})), {"A", "B"});
  const Json answer =
      s.op(builder(Json{"A", "B"}, {{"action", "apply"}, {"regions", {both, -1, 0.5, "x"}}}));
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  ASSERT_TRUE(answer["made"].is_string());
  const std::string made = answer["made"];
  EXPECT_EQ(answer["selection"], (Json{"A", "B", made}));

  const Json merged = record(s, made);
  EXPECT_EQ(merged["kind"], "vector");
  EXPECT_EQ(merged["name"], "Vector");
  EXPECT_EQ(merged["fillColor"], "#0000FFFF");
  EXPECT_FALSE(merged.contains("booleanSources"));
  EXPECT_NEAR(merged["x"].get<double>(), 5, 0.05);
  EXPECT_NEAR(merged["width"].get<double>(), 5, 0.05);
  // Directly above "B".
  const std::vector<std::string> order = s.order();
  const auto at = [&](const std::string& id) { return std::find(order.begin(), order.end(), id); };
  EXPECT_EQ(at(made), at("B") + 1);

  // Both squares lost the overlap and became vectors under their old ids, names kept.
  const Json a = record(s, "A");
  const Json b = record(s, "B");
  EXPECT_EQ(a["kind"], "vector");
  EXPECT_EQ(a["name"], "Red");
  EXPECT_EQ(a["fillColor"], "#FF0000FF");
  EXPECT_NEAR(a["width"].get<double>(), 5, 0.05);
  EXPECT_EQ(b["kind"], "vector");
  EXPECT_EQ(b["name"], "Vector");
  EXPECT_NEAR(b["x"].get<double>(), 10, 0.05);

  // One undo step puts the board back.
  ASSERT_TRUE(answer.contains("step"));
  ASSERT_TRUE(s.undo_step(answer["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(record(s, "A")["kind"], "rectangle");
  EXPECT_FALSE(s.node(made));
}

TEST(ShapeBuilder, RemovingAWholeSourceDeletesIt) {
  Session s = builder_board();
  const std::size_t inner = region_of(s.op(builder(Json{"L", "S"})), {"L", "S"});
  const Json answer =
      s.op(builder(Json{"L", "S"}, {{"action", "apply"}, {"regions", {inner}}, {"remove", true}}));
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_TRUE(answer["made"].is_null());
  EXPECT_EQ(answer["selection"], (Json{"L"}));
  EXPECT_FALSE(s.node("S"));
  // The square keeps a hole where the ellipse was.
  const Json ring = s.op(builder(Json{"L"}));
  ASSERT_EQ(ring["regions"].size(), 1u);
  // The ellipse is flattened within 0.05 before the overlay, a little inside the true curve.
  EXPECT_NEAR(ring["regions"][0]["area"].get<double>(), 100 - 3.14159 * 4, 0.3);
}

TEST(ShapeBuilder, RefusalsLeaveTheBoard) {
  Session s = builder_board();
  const std::string before = s.document().dump();
  struct Case {
    Json request;
    const char* error;
  };
  const Case cases[] = {
      {builder(Json{"A", "B"}, {{"action", "apply"}, {"regions", {99}}}), "no region"},
      {builder(Json{"A", "B"}, {{"action", "apply"}, {"regions", {-1, 1.5}}}), "no region"},
      {builder(Json{"A", "B"}, {{"action", "apply"}}), "no region"},
      {builder(Json{"F", "K"}, {{"action", "apply"}, {"regions", {0}}}), "no region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(s.op(c.request), (Json{{"error", c.error}}));
    EXPECT_TRUE(s.document().dump() == before);
  }
}

}  // namespace
}  // namespace shape_builder_test
}  // namespace zefra_core::session
