#include "tessary_core/connectors.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tessary_core/element_json.hpp"

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;
using nlohmann::json;

CanvasElement line(std::vector<Point> points, std::optional<std::string> start = std::nullopt,
                   std::optional<std::string> end = std::nullopt, Kind kind = Kind::arrow) {
  CanvasElement e("c", kind);
  CanvasElement::Fields& f = e.edit();
  f.x = 100, f.y = 50, f.points = std::move(points);
  f.startBinding = std::move(start), f.endBinding = std::move(end);
  return e;
}

// Finds "a" and "b"; anything else is missing.
std::optional<CanvasElement> lookup(const std::string& id) {
  if (id != "a" && id != "b") return std::nullopt;
  return CanvasElement(id, Kind::rectangle);
}

TEST(Connectors, EndsAreFirstAndLastPointOffsetByTheOrigin) {
  EXPECT_FALSE(connectors::ends(line({{1, 2}})));
  const auto ends = connectors::ends(line({{1, 2}, {5, 5}, {10, 20}}));
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->first, (Point{101, 52}));
  EXPECT_EQ(ends->second, (Point{110, 70}));
}

TEST(Connectors, RouteRequestCarriesTargetsAndEnds) {
  struct Case {
    std::optional<std::string> start, end;
    std::vector<std::string> targets;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {}},
      {"a", "a", {"a"}},         // bound twice, sent once
      {"a", "b", {"a", "b"}},
      {"missing", "b", {"b"}},   // not found: left out, the request still goes
  };
  for (const Case& c : cases) {
    const CanvasElement conn = line({{0, 0}, {10, 0}}, c.start, c.end);
    const json request = json::parse(*connectors::routeRequest(conn, std::nullopt, lookup));
    EXPECT_FALSE(request.contains("ends"));
    EXPECT_EQ(request["connector"], *elementTree(conn));
    ASSERT_TRUE(request["targets"].is_object());
    std::vector<std::string> ids;
    for (auto it = request["targets"].begin(); it != request["targets"].end(); ++it) {
      ids.push_back(it.key());
      EXPECT_EQ(it.value()["id"], it.key());
    }
    EXPECT_EQ(ids, c.targets);
  }
  const auto ends = std::pair{Point{1, 2}, Point{3.5, 4}};
  const json withEnds = json::parse(*connectors::routeRequest(line({{0, 0}, {1, 1}}), ends, lookup));
  EXPECT_EQ(withEnds["ends"], json::parse("[[1, 2], [3.5, 4]]"));

  const json bend = json::parse(*connectors::bendRequest(line({{0, 0}, {1, 1}}, "a"), {7, 8}, lookup));
  EXPECT_EQ(bend["bendTo"], json::parse("[7, 8]"));
  EXPECT_EQ(bend["targets"].size(), 1u);
  EXPECT_FALSE(bend.contains("ends"));
}

TEST(Connectors, AnswerIsAdoptedWholeOrNotAtAll) {
  const CanvasElement conn = line({{0, 0}, {10, 0}}, "a");
  CanvasElement routed("c", Kind::arrow);
  routed.set_points(std::vector<Point>{{0, 0}, {0, 5}, {10, 5}});
  const std::string answer = *elementJson(routed);

  std::string sent;
  const connectors::Export library = [&](const std::string& request) -> std::optional<std::string> {
    sent = request;
    return answer;
  };
  EXPECT_EQ(connectors::route(conn, std::nullopt, lookup, library), routed);
  EXPECT_EQ(json::parse(sent)["targets"].size(), 1u);
  EXPECT_EQ(connectors::bend(conn, {5, 5}, lookup, library), routed);

  const connectors::Export nothing = [](const std::string&) { return std::nullopt; };
  const connectors::Export garbage = [](const std::string&) { return std::string(R"({"id": 3})"); };
  EXPECT_FALSE(connectors::route(conn, std::nullopt, lookup, nothing));
  EXPECT_FALSE(connectors::route(conn, std::nullopt, lookup, garbage));
}

TEST(Connectors, BoxAroundReplacesOnlyOnAnAnswer) {
  CanvasElement fitted("f", Kind::freedraw);
  fitted.set_width(42.0);
  bool called = false;
  const connectors::Export library = [&](const std::string& request) -> std::optional<std::string> {
    called = true;
    EXPECT_EQ(json::parse(request)["points"], json::parse("[[1, 1], [4, 5]]"));
    return *elementJson(fitted);
  };
  const CanvasElement original = line({{0, 0}, {1, 1}}, std::nullopt, std::nullopt, Kind::freedraw);
  CanvasElement e = original;
  connectors::boxAround(e, {}, library);
  EXPECT_FALSE(called);
  EXPECT_EQ(e, original);
  connectors::boxAround(e, {{1, 1}, {4, 5}}, [](const std::string&) { return std::nullopt; });
  EXPECT_EQ(e, original);
  connectors::boxAround(e, {{1, 1}, {4, 5}}, library);
  EXPECT_EQ(e, fitted);
}

TEST(Connectors, RemapBindingsAfterACopy) {
  std::vector<CanvasElement> list = {line({}, "a", "b"), line({}, "a", "gone", Kind::line),
                                     line({}, "a", "b", Kind::rectangle)};
  connectors::remapBindings(list, {{"a", "a2"}, {"b", "b2"}});
  EXPECT_EQ(list[0].startBinding(), "a2");
  EXPECT_EQ(list[0].endBinding(), "b2");
  EXPECT_EQ(list[1].startBinding(), "a2");
  EXPECT_EQ(list[1].endBinding(), std::nullopt);
  EXPECT_EQ(list[2].startBinding(), "a");  // not a connector

  connectors::remapBindings(list, {});
  EXPECT_EQ(list[0].startBinding(), std::nullopt);
  EXPECT_EQ(list[0].endBinding(), std::nullopt);
  EXPECT_EQ(list[2].endBinding(), "b");
}

}  // namespace
}  // namespace tessary_core
