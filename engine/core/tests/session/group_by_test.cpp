#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "facet_rows.hpp"
#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace group_by_test {
namespace {

namespace qd = quadrel_doc;
using facets::fixtures::absent_row;
using facets::fixtures::encode_rows;
using facets::fixtures::facts_row;

Json pic(const std::string& id, double x, double y, double w, double h, Json extra = {}) {
  Json r{{"id", id}, {"kind", "image"}, {"file", id + ".png"}, {"x", x}, {"y", y},
         {"width", w}, {"height", h}};
  if (extra.is_object()) r.update(extra);
  return r;
}

// Four pictures: "a" wide, "b" tall, "c" square, "d" wide; and a rectangle "r".
Session group_board() {
  return fixtures::open_elements(Json::array({
      pic("a", 100, 50, 300, 100),
      pic("b", 40, 400, 100, 300),
      pic("c", 600, 20, 200, 200),
      pic("d", 900, 900, 400, 100),
      {{"id", "r"}, {"kind", "rectangle"}, {"x", -500}, {"y", -500}, {"width", 10},
       {"height", 10}},
  }));
}

struct Planned {
  Json request;
  ops::GroupByPlan plan;
};

Planned plan_of(const Session& s, const Json& request) {
  Planned p;
  p.request = ops::group_by_request(s, request, p.plan);
  return p;
}

std::vector<std::string> wall_values(const ops::GroupByPlan& plan) {
  std::vector<std::string> out;
  for (const auto& w : plan.walls) out.push_back(w.value);
  return out;
}

TEST(GroupBy, WithoutPicturesAnswersTheErrorAndChangesNothing) {
  Session s = group_board();
  const std::string before = s.document().dump();
  for (const Json& request :
       {Json{{"op", "groupBy"}, {"facet", "shape"}},
        Json{{"op", "groupBy"}, {"facet", "shape"}, {"targets", {"r", "nope", 7}}}}) {
    SCOPED_TRACE(request.dump());
    EXPECT_EQ(s.op(request), Json({{"error", "no pictures there"}}));
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(GroupBy, CallerValuesMakeWallsInValueOrder) {
  Session s = group_board();
  const Json request{{"facet", "Tone"},  // not ruled: a capital letter
                     {"targets", {"a", "b", "c", "d", "r"}},
                     {"categories", {"warm", 3, "cool", "warm", "cool"}},
                     {"values", {"cool", "none", "warm", "cool", 5}},
                     {"gap", 12},
                     {"natural", false},
                     {"dropEmpty", {"x"}}};
  const Planned p = plan_of(s, request);
  EXPECT_EQ(p.request["op"], "masonryMany");
  // "b" has no value and stays out; a value without pictures and a repeated value add no wall.
  EXPECT_EQ(p.request["groups"], Json::parse(R"([["c"],["a","d"]])"));
  EXPECT_EQ(p.request["columns"], Json::parse("[2,2]"));
  EXPECT_EQ(wall_values(p.plan), (std::vector<std::string>{"cool", "warm"}));
  EXPECT_EQ(p.request["natural"], false);
  EXPECT_EQ(p.request["dropEmpty"], Json::array({"x"}));
  EXPECT_EQ(p.request["quiet"], true);
  EXPECT_EQ(p.request["selection"], Json::array());
  // Anchor: the top-left of all pictures' boxes; width: the upper median of their widths.
  EXPECT_EQ(p.request["place"], Json::array({40.0, 20.0, 12.0}));
  EXPECT_EQ(p.request["width"], 300.0);

  Json op = request;
  op["op"] = "groupBy";
  const Json answer = s.op(op);
  ASSERT_TRUE(answer.contains("walls")) << answer.dump();
  EXPECT_EQ(answer["walls"].size(), 2u);
  EXPECT_EQ(answer["walls"][1]["cat"], "warm");
  EXPECT_EQ(answer["walls"][1]["count"], 2);
  // Each wall is the frame "masonryMany" made around its pictures.
  ASSERT_TRUE(answer["walls"][0]["wall"].is_string()) << answer.dump();
  ASSERT_TRUE(answer["walls"][1]["wall"].is_string()) << answer.dump();
  EXPECT_NE(answer["walls"][0]["wall"], answer["walls"][1]["wall"]);
  EXPECT_EQ(fixtures::record(s, "c")["frameId"], answer["walls"][0]["wall"]);
  for (const char* id : {"a", "d"}) {
    EXPECT_EQ(fixtures::record(s, id)["frameId"], answer["walls"][1]["wall"]) << id;
  }
  EXPECT_FALSE(fixtures::record(s, "b").contains("frameId"));
}

TEST(GroupBy, StyleValuesSortByTheirNumber) {
  Session s = group_board();
  const Planned p = plan_of(s, {{"facet", "style"},
                                {"targets", {"a", "b", "c", "d"}},
                                {"categories", {"style_10", "style_2", "style_x", "style_2"}},
                                {"values", {"style_10"}}});
  EXPECT_EQ(wall_values(p.plan), (std::vector<std::string>{"style_x", "style_2", "style_10"}));
  EXPECT_EQ(p.request["groups"], Json::parse(R"([["c"],["b","d"],["a"]])"));
}

TEST(GroupBy, RuledFacetsNeedTheirFacts) {
  Session s = group_board();
  const Planned shape = plan_of(s, {{"facet", "shape"},
                                    {"targets", {"a", "b", "c", "d"}},
                                    {"values", {"wide", "tall", "square"}}});
  EXPECT_EQ(shape.request["groups"], Json::parse(R"([["a","d"],["b"],["c"]])"));

  const Json tone_request{{"op", "groupBy"},
                          {"facet", "tone"},
                          {"targets", {"a", "b"}},
                          {"values", {"dark", "mid", "light"}}};
  const Planned tone = plan_of(s, tone_request);
  EXPECT_EQ(tone.request["groups"], Json::array());
  EXPECT_EQ(tone.request["columns"], Json::array());
  EXPECT_EQ(s.op(tone_request)["walls"], Json::array());
}

TEST(GroupBy, PicturesInAGroupComeByHueThenLightness) {
  Session s = group_board();
  std::vector<double> rows;
  for (const auto& r : {facts_row(10, 0.2, 0.3),    // a: red, darker
                        facts_row(0, 0.01, 0.5),    // b: grey
                        absent_row(),               // c: no facts
                        facts_row(350, 0.2, 0.8)}) {  // d: red, lighter
    rows.insert(rows.end(), r.begin(), r.end());
  }
  const Planned q = plan_of(s, {{"facet", "topic"},
                                {"targets", {"a", "b", "c", "d"}},
                                {"facts", encode_rows(rows)},
                                {"categories", {"all", "all", "all", "all"}},
                                {"values", {"all"}}});
  EXPECT_EQ(q.request["groups"], Json::parse(R"([["d","a","b","c"]])"));
  EXPECT_EQ(q.plan.walls.at(0).count, 4u);
}

TEST(GroupBy, ColumnsAreTruncatedAndBounded) {
  struct Case {
    std::optional<double> given;
    std::size_t pictures;
    std::int64_t want;
  };
  const Case cases[] = {
      {3.7, 5, 3},    {std::nullopt, 1, 2}, {std::nullopt, 4, 2}, {std::nullopt, 9, 3},
      {std::nullopt, 80, 8},
      // A count of 0 would divide by zero and a huge one would allocate without bound.
      {0, 5, 1},      {-4, 5, 1},           {1e15, 5, ops::kMaxWallColumns},
      {std::nan(""), 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.given.value_or(-99)) + " " + std::to_string(c.pictures));
    EXPECT_EQ(ops::wall_columns(c.given, c.pictures), c.want);
  }
  Session s = group_board();
  const Planned p = plan_of(
      s, {{"facet", "shape"}, {"targets", {"a", "b"}}, {"values", {"wide", "tall"}}, {"columns", 0}});
  EXPECT_EQ(p.request["columns"], Json::parse("[1,1]"));
}

TEST(GroupBy, AnchorComesFromTheSourceOrTheRotatedBounds) {
  Session s = fixtures::open_elements(Json::array({
      pic("a", 100, 100, 200, 100, {{"angle", std::numbers::pi / 2}}),
      pic("b", 500, 500, 10, 10),
      {{"id", "src"}, {"kind", "rectangle"}, {"x", -7}, {"y", 3}, {"width", 1}, {"height", 1}},
  }));
  const Json base{{"facet", "shape"}, {"targets", {"a", "b"}}, {"values", {"wide", "square"}}};
  // A quarter turn: the 200 by 100 box stands 100 by 200 about its centre (200, 150).
  const Json place = plan_of(s, base).request["place"];
  EXPECT_NEAR(place[0].get<double>(), 150, 1e-9);
  EXPECT_NEAR(place[1].get<double>(), 50, 1e-9);
  EXPECT_EQ(place[2], 240.0);

  Json with_source = base;
  with_source["source"] = "src";
  with_source["width"] = 77;
  const Json sourced = plan_of(s, with_source).request;
  EXPECT_EQ(sourced["place"][0], -7.0);
  EXPECT_EQ(sourced["place"][1], 3.0);
  EXPECT_EQ(sourced["width"], 77.0);
  with_source["source"] = "unknown";
  EXPECT_NEAR(plan_of(s, with_source).request["place"][0].get<double>(), 150, 1e-9);
}

// Two pictures carried by one pixel container move as one unit but count twice.
TEST(GroupBy, AUnitSharedByPicturesIsListedOnce) {
  fixtures::Board b;
  const NodeId box = b.add(b.page, qd::node::NodeKind::Group{}, "box",
                           {{"zefra.role", "group"}, {"zefra.pixelOf", "p1"}});
  b.add(box, qd::node::NodeKind::Rectangle{}, "p1", {{"zefra.kind", "image"}, {"zefra", "{}"}});
  b.add(box, qd::node::NodeKind::Rectangle{}, "p2", {{"zefra.kind", "image"}, {"zefra", "{}"}});
  Session s = b.opened();
  const Planned p = plan_of(s, {{"facet", "kind"},
                                {"targets", {"p1", "p2"}},
                                {"categories", {"v", "v"}},
                                {"values", {"v"}}});
  EXPECT_EQ(p.request["groups"], Json::parse(R"([["box"]])"));
  ASSERT_EQ(p.plan.walls.size(), 1u);
  EXPECT_EQ(p.plan.walls[0].count, 2u);
}

}  // namespace
}  // namespace group_by_test
}  // namespace zefra_core::session
