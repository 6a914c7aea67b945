#include <cmath>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/placement.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {
namespace insert_test {
namespace {

using fixtures::open_elements;
using fixtures::record;

Json J(const char* text) { return Json::parse(text); }

Json box(const std::string& id, double x, double y, double w, double h) {
  return Json{{"id", id}, {"kind", "rectangle"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

std::array<double, 4> box_of(const Session& s, const std::string& id) {
  const Json r = record(s, id);
  return {r.value("x", 0.0), r.value("y", 0.0), r.value("width", 0.0), r.value("height", 0.0)};
}

TEST(InsertPlaced, MakesWhatIsNewAndSelectsBySelect) {
  struct Case {
    const char* select;
    Json selection;
  };
  const Case cases[] = {
      {"keep", Json::array({"T"})},
      {"none", Json::array()},
      {"made", Json::array({"N1", "N2"})},
      // Only the two exact words choose; another four-letter word selects what was made.
      {"kept", Json::array({"N1", "N2"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    Session s = open_elements(Json::array({box("T", 0, 0, 10, 10)}));
    Json request{{"op", "insertPlaced"},
                 {"selection", {"T"}},
                 {"select", c.select},
                 {"elements", Json::array({box("T", 50, 50, 5, 5), box("N1", 20, 0, 5, 5),
                                          box("N2", 30, 0, 5, 5)})}};
    const Json answer = s.op(request);
    EXPECT_EQ(answer["made"], Json::array({"N1", "N2"}));
    EXPECT_EQ(answer["selection"], c.selection);
    EXPECT_TRUE(answer.contains("step"));
    // The record naming an existing element changes nothing of it.
    EXPECT_EQ(box_of(s, "T"), (std::array<double, 4>{0, 0, 10, 10}));
    EXPECT_EQ(box_of(s, "N2"), (std::array<double, 4>{30, 0, 5, 5}));
  }
}

TEST(InsertPlaced, CentresTheBatchOnThePoint) {
  Session s = open_elements(Json::array());
  s.insert_placed(J(R"({"centre": [100, 50], "elements": [
      {"id": "a", "kind": "rectangle", "x": 0, "y": 0, "width": 20, "height": 10},
      {"id": "b", "kind": "rectangle", "x": 30, "y": 20, "width": 10, "height": 10},
      {"id": "c", "kind": "rectangle"}]})"),
                  {}, s.doc.dirty.revision);
  // Bounding box (0, 0) to (40, 30): moved by (80, 35).
  EXPECT_EQ(box_of(s, "a"), (std::array<double, 4>{80, 35, 20, 10}));
  EXPECT_EQ(box_of(s, "b"), (std::array<double, 4>{110, 55, 10, 10}));

  Session empty = open_elements(Json::array());
  empty.insert_placed(J(R"({"centre": [7, "x"], "elements": [{"id": "p", "kind": "rectangle"}]})"),
                      {}, empty.doc.dirty.revision);
  EXPECT_EQ(box_of(empty, "p"), (std::array<double, 4>{7, 0, 0, 0}));
}

TEST(InsertPlaced, FitSizesTextsToTheirContent) {
  Session s = open_elements(Json::array());
  const Json text = J(R"({"id": "t", "kind": "text", "text": "Hello there", "fontSize": 20,
                          "width": 1, "height": 1})");
  s.insert_placed(Json{{"fit", true}, {"elements", {text, box("r", 0, 0, 1, 1)}}}, {},
                  s.doc.dirty.revision);
  const auto measured = hooks::measure_text(zefra::text_props(text), std::nullopt);
  const std::array<double, 4> t = box_of(s, "t");
  EXPECT_NEAR(t[2], measured.x, 0.001);
  EXPECT_NEAR(t[3], measured.y, 0.001);
  EXPECT_GT(t[2], 1);
  EXPECT_EQ(box_of(s, "r")[2], 1);
}

// Target T at (0, 0, 100, 50); the new element takes its size.
TEST(InsertPlaced, BesideFindsFreeSpaceRightOfTheTarget) {
  struct Case {
    const char* name;
    Json others;
    Json beside;
    std::array<double, 2> at;
  };
  const Case cases[] = {
      {"free", Json::array(), J(R"({"id": "T", "gap": 10})"), {110, 0}},
      {"default gap", Json::array(), J(R"({"id": "T"})"), {124, 0}},
      {"zero gap", Json::array(), J(R"({"id": "T", "gap": 0})"), {100, 0}},
      {"pushed past", Json::array({box("O", 150, 0, 20, 20)}), J(R"({"id": "T", "gap": 10})"),
       {180, 0}},
      {"unknown tag", Json::array(), J(R"({"id": "T", "gap": 10, "tag": "none"})"), {110, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json elements = Json::array({box("T", 0, 0, 100, 50)});
    for (const Json& o : c.others) elements.push_back(o);
    Session s = open_elements(elements);
    const Json answer = s.op(Json{{"op", "insertPlaced"},
                                  {"beside", c.beside},
                                  {"elements", {{{"id", "N"}, {"kind", "rectangle"}}}}});
    EXPECT_EQ(answer["made"], Json::array({"N"}));
    EXPECT_EQ(box_of(s, "N"), (std::array<double, 4>{c.at[0], c.at[1], 100, 50}));
  }
}

TEST(InsertPlaced, BesideFallsBackWhenEveryRowIsBlocked) {
  // A target one unit wide and tall columns 12 apart: every try of every row meets one column
  // and moves on by one, so no row finds room within its tries.
  Json elements = Json::array({box("T", 0, 0, 1, 50)});
  for (int k = 0; k < 300; ++k) {
    elements.push_back(box("c" + std::to_string(k), 11 + 12 * k, -10, 1, 2000));
  }
  Session s = open_elements(elements);
  s.op(J(R"({"op": "insertPlaced", "beside": {"id": "T", "gap": 10},
             "elements": [{"id": "N", "kind": "rectangle"}]})"));
  EXPECT_EQ(box_of(s, "N"), (std::array<double, 4>{11, 0, 1, 50}));
}

TEST(InsertPlaced, BesideATagStartsRightOfTheRightmostTaggedElement) {
  Json a = box("A", 300, 40, 50, 50);
  a["importGroupId"] = "batch";
  Json b = box("B", 500, 80, 30, 30);
  b["importGroupId"] = "batch";
  Json t = box("T", 0, 0, 100, 50);
  t["link"] = "https://example.org/page";
  Session s = open_elements(Json::array({t, a, b}));
  s.op(J(R"({"op": "insertPlaced", "beside": {"id": "T", "gap": 10, "tag": "batch"},
             "elements": [{"id": "N", "kind": "image"}]})"));
  EXPECT_EQ(box_of(s, "N"), (std::array<double, 4>{540, 80, 100, 50}));
  const Json n = record(s, "N");
  EXPECT_EQ(n["importGroupId"], "batch");
  EXPECT_EQ(n["source"], "https://example.org/page");
}

TEST(InsertPlaced, BesideAWebCardNamesTheFrame) {
  struct Case {
    Json target_extra;
    const char* name;
  };
  const Case cases[] = {
      {J(R"({"name": "Docs", "link": "https://a.example/x"})"), "Frame of Docs"},
      {J(R"({"link": "https://a.example/x"})"), "Frame of a.example"},
      {J(R"({})"), "Frame of web page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json web{{"id", "W"}, {"kind", "web"}, {"x", 0}, {"y", 0}, {"width", 40}, {"height", 30}};
    web.update(c.target_extra);
    Session s = open_elements(Json::array({web}));
    s.op(J(R"({"op": "insertPlaced", "beside": {"id": "W"},
               "elements": [{"id": "N", "kind": "frame"}, {"id": "M", "kind": "rectangle"}]})"));
    EXPECT_EQ(record(s, "N")["name"], c.name);
  }
}

TEST(InsertPlaced, WebCardIsNamedByItsHostAndCentred) {
  Session s = open_elements(Json::array({box("r", 500, 500, 10, 10)}));
  const Json answer = s.op(
      J(R"({"op": "webCard", "id": "C", "link": "https://me:pw@Docs.example:8080/a/b?q=1#top"})"));
  EXPECT_EQ(answer["selection"], Json::array({"C"}));
  const Json card = record(s, "C");
  EXPECT_EQ(card["kind"], "web");
  EXPECT_EQ(card["name"], "Docs.example");
  EXPECT_EQ(box_of(s, "C"), (std::array<double, 4>{-200, -125, 400, 250}));

  // A card asked for without an id still gets one it can be named by.
  const Json unnamed = s.op(J(R"({"op": "webCard", "link": "x", "at": [10, 10], "width": 20,
                                  "height": 20})"));
  ASSERT_EQ(unnamed["made"].size(), 1u);
  EXPECT_EQ(unnamed["made"][0].get<std::string>().size(), 36u);
  EXPECT_EQ(box_of(s, unnamed["made"][0].get<std::string>()),
            (std::array<double, 4>{0, 0, 20, 20}));
}

TEST(InsertPlaced, AFailedInsertLeavesTheBoardAsItWas) {
  Session s = open_elements(Json::array({box("T", 0, 0, 100, 50)}));
  const std::string before = s.document().dump();
  s.fault_hook = [](std::string_view stage) {
    if (stage == "answer") throw std::runtime_error("fault");
  };
  EXPECT_THROW(s.op(J(R"({"op": "insertPlaced", "beside": {"id": "T"},
                          "elements": [{"id": "N", "kind": "rectangle"}]})")),
               std::runtime_error);
  s.fault_hook = nullptr;
  s.recover_from_panic();
  EXPECT_EQ(s.document().dump(), before);
  EXPECT_FALSE(s.node("N"));
}

TEST(Placement, SmallJsonHelpers) {
  EXPECT_FALSE(point2(J("[1]")));
  EXPECT_FALSE(point2(J(R"([1, "2"])")));
  EXPECT_FALSE(point2(J(R"({"x": 1})")));
  EXPECT_EQ(point2(J("[1, 2, 3]")), (std::pair<float, float>{1, 2}));

  EXPECT_EQ(placement::arr({1, NAN, INFINITY, -2}), J("[1.0, null, null, -2.0]"));

  EXPECT_EQ(assets::eagle_values(Json(), J("2.5"), Json(3)),
            J(R"({"tags": [], "rating": 0, "note": ""})"));
  EXPECT_EQ(assets::eagle_values(J(R"(["a"])"), J("4"), Json("n")),
            J(R"({"tags": ["a"], "rating": 4, "note": "n"})"));
  EXPECT_EQ(assets::eagle_values(Json(), J("18446744073709551615"), Json())["rating"], 0);
}

}  // namespace
}  // namespace insert_test
}  // namespace zefra_core::session
