#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/connectors.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace follow_test {
namespace {

using fixtures::open_elements;
using fixtures::record;

Json shape(const std::string& id, double x, double y, double w = 100, double h = 100) {
  return Json{{"id", id}, {"kind", "rectangle"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

Json arrow(const std::string& id, const char* from, const char* to, const char* route = "sharp") {
  Json a{{"id", id},      {"kind", "arrow"}, {"x", 0},         {"y", 0},
         {"width", 1},    {"height", 1},     {"route", route}, {"strokeWidth", 2},
         {"points", {{0, 0}, {1, 1}}}};
  if (from) a["startBinding"] = from;
  if (to) a["endBinding"] = to;
  return a;
}

// "a" at the origin and "b" to its right, joined by the sharp arrow "ab"; "c" stands apart.
Session joined() {
  Session s = open_elements(Json::array({shape("a", 0, 0, 100, 60), shape("b", 300, 0, 100, 60),
                                         shape("c", 0, 400), arrow("ab", "a", "b")}));
  // Settle the arrow onto its ends once, outside any step.
  (void)s.follow_connectors(0);
  return s;
}

std::vector<std::string> changed_ids(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& r : answer.value("changed", Json::array())) {
    if (r.contains("id")) out.push_back(r["id"].get<std::string>());
  }
  return out;
}

bool lists(const Json& answer, const std::string& id) {
  const std::vector<std::string> ids = changed_ids(answer);
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The absolute ends of a connector record.
std::pair<connectors::P, connectors::P> ends(const Json& c) {
  const std::vector<connectors::P> pts = connectors::points(c);
  const double x = c["x"].get<double>(), y = c["y"].get<double>();
  return {{pts.front().x + x, pts.front().y + y}, {pts.back().x + x, pts.back().y + y}};
}

TEST(FollowConnectors, SettledArrowMeetsItsEnds) {
  Session s = joined();
  const auto [from, to] = ends(record(s, "ab"));
  EXPECT_NEAR(from.x, 106, 1e-3);
  EXPECT_NEAR(from.y, 30, 1e-3);
  EXPECT_NEAR(to.x, 294, 1e-3);
  // Nothing changed since now: nothing to follow.
  EXPECT_TRUE(s.follow_connectors(s.doc.dirty.revision).empty());
}

// The sharp arrow "ab" runs between the outlines of "a" and "b", 6 off, towards the centres.
void expect_on_outlines(const Session& s) {
  const Json a = record(s, "a"), b = record(s, "b");
  const auto [from, to] = ends(record(s, "ab"));
  const connectors::P want_from = connectors::outline(a, connectors::center(b), 6);
  const connectors::P want_to = connectors::outline(b, connectors::center(a), 6);
  EXPECT_NEAR(from.x, want_from.x, 1e-3);
  EXPECT_NEAR(from.y, want_from.y, 1e-3);
  EXPECT_NEAR(to.x, want_to.x, 1e-3);
  EXPECT_NEAR(to.y, want_to.y, 1e-3);
}

TEST(FollowConnectors, EditsOfBoundElementsRerouteInTheSameStep) {
  const char* const cases[] = {
      R"({"op":"set","changes":[{"id":"b","x":500}]})",
      R"({"op":"set","changes":[{"id":"b","height":200}]})",
      R"({"op":"set","changes":[{"id":"a","y":-300,"width":20}]})",
      R"({"op":"move","moved":["b"],"offset":[0,40],"shift":true})",
      R"({"op":"move","moved":["a","b"],"offset":[10,40]})",
  };
  for (const char* request : cases) {
    SCOPED_TRACE(request);
    Session s = joined();
    const std::string before = s.document().dump();
    const Json answer = s.op(Json::parse(request));
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_TRUE(lists(answer, "ab")) << answer.dump();
    expect_on_outlines(s);
    ASSERT_EQ(s.undo_steps().size(), 1u);
    ASSERT_TRUE(s.undo_step(s.undo_steps().back().first, false));
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(FollowConnectors, UnboundEditsLeaveConnectorsAlone) {
  Session s = joined();
  const Json ab = record(s, "ab");
  const Json answer = s.op(Json::parse(R"({"op":"set","changes":[{"id":"c","x":50}]})"));
  EXPECT_FALSE(lists(answer, "ab"));
  EXPECT_EQ(record(s, "ab"), ab);

  // A sharp line bound to nothing is never touched, even with a middle point.
  Session t = open_elements(Json::array(
      {shape("a", 0, 0), Json::parse(R"({"id":"l","kind":"line","x":0,"y":0,"width":20,
                                         "height":20,"points":[[0,0],[10,20],[20,0]]})")}));
  const Json line = record(t, "l");
  (void)t.op(Json::parse(R"({"op":"set","changes":[{"id":"a","x":50}]})"));
  EXPECT_EQ(record(t, "l"), line);
}

TEST(FollowConnectors, DeletingABoundElementDropsTheBinding) {
  Session s = joined();
  const std::string before = s.document().dump();
  const Json answer = s.op(Json::parse(R"({"op":"delete","selection":["b"]})"));
  EXPECT_TRUE(lists(answer, "ab")) << answer.dump();
  const Json ab = record(s, "ab");
  EXPECT_FALSE(ab.contains("endBinding"));
  EXPECT_EQ(ab["startBinding"], "a");
  ASSERT_TRUE(s.undo_step(s.undo_steps().back().first, false));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(FollowConnectors, MovingAContainerOfTheBoundElementReroutes) {
  Json f{{"id", "f"}, {"kind", "frame"}, {"x", 200}, {"y", -50}, {"width", 300}, {"height", 200}};
  Json b = shape("b", 300, 0, 100, 60);
  b["frameId"] = "f";
  Session s = open_elements(Json::array({f, shape("a", 0, 0, 100, 60), b, arrow("ab", "a", "b")}));
  (void)s.follow_connectors(0);
  const double y0 = record(s, "b")["y"].get<double>();
  const Json answer = s.op(Json::parse(R"({"op":"move","moved":["f"],"offset":[0,150]})"));
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_NEAR(record(s, "b")["y"].get<double>(), y0 + 150, 1e-3);
  EXPECT_TRUE(lists(answer, "ab")) << answer.dump();
  expect_on_outlines(s);
}

TEST(FollowConnectors, GroupingThenMovingTheGroupReroutes) {
  Session s = joined();
  const Json grouped = s.op(Json::parse(R"({"op":"group","selection":["b","c"]})"));
  ASSERT_FALSE(grouped.contains("error")) << grouped.dump();
  const std::string before = s.document().dump();
  const Json moved =
      s.op(Json::parse(R"({"op":"move","moved":["b","c"],"offset":[0,100],"shift":true})"));
  EXPECT_TRUE(lists(moved, "ab")) << moved.dump();
  expect_on_outlines(s);
  ASSERT_TRUE(s.undo_step(s.undo_steps().back().first, false));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(FollowConnectors, ElbowsFollowTheirOwnMoves) {
  Session s = open_elements(Json::array(
      {shape("a", 0, 0), shape("b", 300, 200), arrow("e", "a", "b", "elbow")}));
  (void)s.follow_connectors(0);
  EXPECT_EQ(record(s, "e")["points"].size(), 4u);
  // Moving the connector itself routes it back onto its ends.
  const Json before = record(s, "e");
  const Json answer = s.op(Json::parse(R"({"op":"set","changes":[{"id":"e","x":900}]})"));
  EXPECT_TRUE(lists(answer, "e"));
  EXPECT_NEAR(record(s, "e")["x"].get<double>(), before["x"].get<double>(), 1e-3);
}

TEST(FollowConnectors, DuplicatesRebindToCopiesOnly) {
  Session s = joined();
  const Json both = s.op(Json::parse(R"({"op":"duplicate","selection":["a","b","ab"]})"));
  ASSERT_EQ(both["selection"].size(), 3u) << both.dump();
  const std::string a2 = both["selection"][0], b2 = both["selection"][1], ab2 = both["selection"][2];
  const Json copy = record(s, ab2);
  EXPECT_EQ(copy["startBinding"], a2);
  EXPECT_EQ(copy["endBinding"], b2);
  EXPECT_EQ(record(s, "ab")["startBinding"], "a");

  const Json one = s.op(Json::parse(R"({"op":"duplicate","selection":["a","ab"]})"));
  const Json half = record(s, one["selection"][1].get<std::string>());
  EXPECT_EQ(half["startBinding"], one["selection"][0]);
  EXPECT_FALSE(half.contains("endBinding"));
}

// ---- "flowNext" ----

Json flow(Session& s, const char* request) { return s.op(Json::parse(request)); }

TEST(FlowNext, PlacesTheNextShapeAndJoinsIt) {
  Session s = open_elements(Json::array({shape("r", 0, 0, 100, 60)}));
  const std::string before = s.document().dump();
  const Json answer =
      flow(s, R"({"op":"flowNext","id":"r","newId":"n","arrowId":"x","side":0})");
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["selection"], Json::array({"n"}));
  const Json n = record(s, "n");
  EXPECT_EQ(n["kind"], "rectangle");
  EXPECT_EQ(n["x"], 200);
  EXPECT_EQ(n["y"], 0);
  EXPECT_EQ(n["width"], 100);
  const Json x = record(s, "x");
  EXPECT_EQ(x["startMagnet"], "right");
  EXPECT_EQ(x["endMagnet"], "left");
  EXPECT_EQ(x["startBinding"], "r");
  EXPECT_EQ(x["endBinding"], "n");
  const auto [from, to] = ends(x);
  EXPECT_NEAR(from.x, 106, 1e-3);
  EXPECT_NEAR(from.y, 30, 1e-3);
  EXPECT_NEAR(to.x, 194, 1e-3);
  EXPECT_NEAR(to.y, 30, 1e-3);
  ASSERT_EQ(s.undo_steps().size(), 1u);
  ASSERT_TRUE(s.undo_step(s.undo_steps().back().first, false));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(FlowNext, SearchesSidewaysThenOutwards) {
  struct Case {
    const char* what;
    Json blockers;
    double x;
    double y;
  };
  // Without blockers the shape lands at (200, 0); it is 60 high, so a sideways step is 110.
  const Case cases[] = {
      {"free", Json::array(), 200, 0},
      {"first taken", Json::array({shape("k", 200, 0, 10, 10)}), 200, 110},
      {"first two taken", Json::array({shape("k", 200, 0, 10, 10), shape("m", 200, 110, 10, 10)}),
       200, -110},
      {"connectors and frames never block",
       Json::array({arrow("w", nullptr, nullptr),
                    Json{{"id", "f"}, {"kind", "frame"}, {"x", 150}, {"y", -50},
                         {"width", 300}, {"height", 200}}}),
       200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json elements = c.blockers;
    elements.push_back(shape("r", 0, 0, 100, 60));
    Session s = open_elements(elements);
    const Json answer = flow(s, R"({"op":"flowNext","id":"r","newId":"n","arrowId":"x","side":0})");
    ASSERT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(record(s, "n")["x"], c.x);
    EXPECT_EQ(record(s, "n")["y"], c.y);
  }
}

TEST(FlowNext, TemplatesTargetsAndErrors) {
  Json image{{"id", "i"}, {"kind", "image"}, {"x", 0}, {"y", 0}, {"width", 50}, {"height", 50}};
  Json note = shape("t", 0, 400);
  note["kind"] = "note";
  note["name"] = "Named";
  note["locked"] = true;
  note["text"] = "hello";
  note["fillColor"] = "#FFCC00FF";
  Session s = open_elements(Json::array({image, note, shape("z", 600, 600)}));

  flow(s, R"({"op":"flowNext","id":"i","newId":"n1","arrowId":"x1","note":{"kind":"star"}})");
  const Json n1 = record(s, "n1");
  EXPECT_EQ(n1["kind"], "note");
  EXPECT_EQ(n1["width"], 240);

  flow(s, R"({"op":"flowNext","id":"t","newId":"n2","arrowId":"x2","side":1,"at":[500,500]})");
  const Json n2 = record(s, "n2");
  EXPECT_EQ(n2["x"], 450);
  EXPECT_EQ(n2["y"], 450);
  EXPECT_EQ(n2["fillColor"], "#FFCC00FF");
  EXPECT_EQ(n2.value("text", ""), "");
  EXPECT_FALSE(n2.contains("name"));
  EXPECT_FALSE(n2.value("locked", false));
  const Json x2 = record(s, "x2");
  EXPECT_EQ(x2["startMagnet"], "bottom");
  EXPECT_FALSE(x2.contains("endMagnet"));

  const std::size_t count = s.element_nodes().size();
  const Json joined =
      flow(s, R"({"op":"flowNext","id":"t","newId":"n3","arrowId":"x3","to":"z","toMagnet":"top"})");
  EXPECT_EQ(joined["selection"], Json::array({"t"}));
  EXPECT_EQ(s.element_nodes().size(), count + 1);
  EXPECT_EQ(record(s, "x3")["endBinding"], "z");
  EXPECT_EQ(record(s, "x3")["endMagnet"], "top");

  const std::string before = s.document().dump();
  for (const auto& [request, error] : std::vector<std::pair<const char*, const char*>>{
           {R"({"op":"flowNext","id":"nope","newId":"n","arrowId":"x"})", "no such layer"},
           {R"({"op":"flowNext","id":"t","newId":"","arrowId":"x"})", "ids?"},
           {R"({"op":"flowNext","id":"t","newId":"n"})", "ids?"},
       }) {
    SCOPED_TRACE(request);
    EXPECT_EQ(flow(s, request), Json({{"error", error}}));
    EXPECT_EQ(s.document().dump(), before);
  }
}

}  // namespace
}  // namespace follow_test
}  // namespace zefra_core::session
