#include <algorithm>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/boolean.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace width_ops_test {
namespace {

using fixtures::record;

// A vector line "V", a star "S", a rectangle "R" (filled, stroked), an unfilled rectangle "U",
// a branching vector "B" and a locked rectangle "L".
Session strokes() {
  return fixtures::open_elements(Json::parse(R"([
    {"id": "V", "kind": "vector", "x": 0, "y": 0, "width": 100, "height": 1, "strokeWidth": 4,
     "vector": {"vertices": [{"pos": {"x": 0, "y": 0}, "corner_radius": 0, "mirror": "None"},
                             {"pos": {"x": 100, "y": 0}, "corner_radius": 0, "mirror": "None"}],
                "segments": [{"a": 0, "b": 1, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}}],
                "regions": []}},
    {"id": "S", "kind": "star", "x": 0, "y": 50, "width": 40, "height": 40, "strokeWidth": 2},
    {"id": "R", "kind": "rectangle", "x": 200, "y": 0, "width": 100, "height": 100, "name": "Box ",
     "fillColor": "#FF0000FF", "strokeColor": "#00FF00FF", "strokeWidth": 10},
    {"id": "U", "kind": "rectangle", "x": 400, "y": 0, "width": 100, "height": 100,
     "fillColor": "#FF000000", "strokeColor": "#0000FFFF", "strokeWidth": 10,
     "strokeAlign": "outside"},
    {"id": "B", "kind": "vector", "x": 0, "y": 200, "width": 20, "height": 20,
     "vector": {"vertices": [{"pos": {"x": 0, "y": 0}, "corner_radius": 0, "mirror": "None"},
                             {"pos": {"x": 20, "y": 0}, "corner_radius": 0, "mirror": "None"},
                             {"pos": {"x": 0, "y": 20}, "corner_radius": 0, "mirror": "None"},
                             {"pos": {"x": 20, "y": 20}, "corner_radius": 0, "mirror": "None"}],
                "segments": [{"a": 0, "b": 1, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}},
                             {"a": 0, "b": 2, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}},
                             {"a": 0, "b": 3, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}}],
                "regions": []}},
    {"id": "L", "kind": "rectangle", "x": 600, "y": 0, "width": 10, "height": 10,
     "strokeWidth": 2, "locked": true}])"));
}

TEST(WidthProfileOp, EditsEveryEligibleTarget) {
  Session s = strokes();
  const Json answer =
      s.op({{"op", "widthProfile"}, {"selection", {"V", "R", "S", "nope"}}, {"preset", "taper"}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["info"], (Json{{"profile", "taper"}}));
  EXPECT_EQ(answer["selection"], Json::array({"V", "R", "S", "nope"}));
  EXPECT_TRUE(answer.contains("step"));
  EXPECT_EQ(record(s, "V")["widthProfile"], "taper");
  EXPECT_EQ(record(s, "S")["widthPoints"], Json::parse("[[0.0,1.0],[1.0,0.25]]"));
  EXPECT_FALSE(record(s, "R").contains("widthPoints"));

  // "id" names one target; the answer's selection is then that id.
  const Json one = s.op({{"op", "widthProfile"}, {"id", "V"}, {"add", 0.5}});
  ASSERT_FALSE(one.contains("error")) << one.dump();
  EXPECT_EQ(one["info"], (Json{{"profile", "custom"}, {"index", 1}}));
  EXPECT_EQ(one["selection"], Json::array({"V"}));
  EXPECT_EQ(record(s, "V")["widthPoints"].size(), 3u);
}

TEST(WidthProfileOp, RefusalsLeaveTheBoard) {
  Session s = strokes();
  const std::string before = s.document().dump();
  struct Case {
    Json request;
    const char* error;
  };
  const Case cases[] = {
      {{{"op", "widthProfile"}, {"selection", {"R", "U"}}, {"preset", "eye"}}, "no stroke to vary"},
      {{{"op", "widthProfile"}, {"preset", "eye"}}, "no stroke to vary"},
      {{{"op", "widthProfile"}, {"selection", {"V", "S"}}, {"preset", "Eye"}}, "no such preset"},
      {{{"op", "widthProfile"}, {"selection", {"B"}}, {"flip", true}},
       "a branching network has no variable width (split it first)"},
      {{{"op", "widthProfile"}, {"id", "V"}, {"move", 0}}, "widthProfile: what?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(s.op(c.request), (Json{{"error", c.error}}));
    EXPECT_EQ(s.document().dump(), before);
  }
  // A failing element does not stop the others.
  const Json mixed = s.op({{"op", "widthProfile"}, {"selection", {"B", "V"}}, {"preset", "eye"}});
  ASSERT_FALSE(mixed.contains("error")) << mixed.dump();
  EXPECT_EQ(record(s, "V")["widthProfile"], "eye");
}

TEST(OutlineStrokeOp, FilledShapesKeepTheirFillAndUnfilledOnesAreReplaced) {
  Session s = strokes();
  const Json answer = s.op({{"op", "outlineStroke"}, {"selection", {"U", "R", "L"}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  ASSERT_EQ(answer["selection"].size(), 2u);
  const Json box = record(s, answer["selection"][0]);
  const Json blue = record(s, answer["selection"][1]);

  // "R" stays without its stroke; its outline lies above it, filled with the stroke's colour.
  const Json r = record(s, "R");
  EXPECT_EQ(r["strokeWidth"], 0);
  EXPECT_EQ(r["strokeColor"], "#00000000");
  EXPECT_EQ(box["name"], "Box  stroke");
  EXPECT_EQ(box["kind"], "vector");
  EXPECT_EQ(box["fillColor"], "#00FF00FF");
  EXPECT_EQ(box["strokeWidth"], 0);
  EXPECT_FALSE(box.contains("strokeAlign"));
  // Inside by default: the outline stays within the box.
  EXPECT_NEAR(box["x"].get<double>(), 200, 0.1);
  EXPECT_NEAR(box["width"].get<double>(), 100, 0.1);

  // "U" has a transparent fill: its outside outline replaces it.
  EXPECT_FALSE(s.node("U"));
  EXPECT_EQ(blue["name"], "Outline stroke");
  EXPECT_NEAR(blue["x"].get<double>(), 390, 0.1);
  EXPECT_NEAR(blue["width"].get<double>(), 120, 0.1);

  // The new elements sit directly above their sources.
  const NodeId source = *s.node("R");
  const std::vector<NodeId>& siblings = s.doc.get(*s.doc.get(source)->parent)->children;
  const auto at = [&](NodeId n) { return std::find(siblings.begin(), siblings.end(), n) - siblings.begin(); };
  EXPECT_EQ(at(*s.node(box["id"].get<std::string>())), at(source) + 1);

  EXPECT_EQ(s.op({{"op", "outlineStroke"}, {"selection", {"L"}}}),
            (Json{{"error", "nothing to combine"}}));
}

// Only an eight-digit colour with alpha "00" is unseen: six-digit red ending in "00" is a fill.
TEST(OutlineStrokeOp, SixDigitColoursAreVisibleFills) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id": "P", "kind": "ellipse", "x": 0, "y": 0, "width": 50, "height": 50,
     "fillColor": "#FF0000", "strokeColor": "#000000FF", "strokeWidth": 3}])"));
  const Json answer = s.op({{"op", "outlineStroke"}, {"selection", {"P"}}});
  ASSERT_EQ(answer["selection"].size(), 1u) << answer.dump();
  ASSERT_TRUE(s.node("P"));
  EXPECT_EQ(record(s, "P")["strokeWidth"], 0);
}

TEST(StrokeOutline, AlignmentsAndDashes) {
  const auto area = [](Json element) {
    double sum = 0;
    for (const boolean::Shape& shape : boolean::shapes(boolean::outline(element), 0.05f)) {
      sum += boolean::area(shape);
    }
    return sum;
  };
  const Json square{{"kind", "rectangle"}, {"x", 0},         {"y", 0},
                    {"width", 100},        {"height", 100}, {"strokeWidth", 10}};
  struct Case {
    const char* align;
    double want;
  };
  for (const Case& c : {Case{"inside", 100 * 100 - 80 * 80}, Case{"outside", 120 * 120 - 100 * 100},
                        Case{"center", 110 * 110 - 90 * 90}}) {
    SCOPED_TRACE(c.align);
    Json e = square;
    e["strokeAlign"] = c.align;
    EXPECT_NEAR(area(e), c.want, 1);
  }
  Json none = square;
  none["strokeWidth"] = 0;
  EXPECT_TRUE(boolean::outline(none).empty());

  // An open line: centred, with round caps.
  const Json line{{"kind", "vector"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 0},
                  {"strokeWidth", 10}, {"strokeCap", "round"}, {"strokeAlign", "center"},
                  {"vector", Json::parse(R"({"vertices": [
                      {"pos": {"x": 0, "y": 0}, "corner_radius": 0, "mirror": "None"},
                      {"pos": {"x": 100, "y": 0}, "corner_radius": 0, "mirror": "None"}],
                    "segments": [{"a": 0, "b": 1, "ta": {"x": 0, "y": 0}, "tb": {"x": 0, "y": 0}}],
                    "regions": []})")}};
  EXPECT_NEAR(area(line), 1000 + 3.14159 * 25, 1);
  // A width profile narrows it; a dash pattern of two or more numbers wins over the profile.
  Json wedge = line;
  wedge["strokeCap"] = "butt";
  wedge["widthPoints"] = Json::parse("[[0, 1], [1, 0]]");
  EXPECT_NEAR(area(wedge), 500, 1);
  wedge["strokeDashes"] = {10, 10};
  EXPECT_NEAR(area(wedge), 500, 1);
  wedge["strokeDashes"] = {4};
  wedge["widthPoints"] = Json::parse("[[0, 1], [1, 1], [1, 1]]");
  EXPECT_NEAR(area(wedge), 1000, 1);
}

TEST(VectorEraseOp, AnEmptiedVectorIsRemoved) {
  Session s = strokes();
  const Json cut = s.op({{"op", "vector"},
                         {"id", "V"},
                         {"action", {{"action", "erase"}, {"points", {{50, 0}}}, {"width", 10}}}});
  ASSERT_FALSE(cut.contains("error")) << cut.dump();
  EXPECT_EQ(cut["info"]["erased"], true);
  EXPECT_EQ(cut["selection"], Json::array({"V"}));

  const Json gone = s.op({{"op", "vector"},
                          {"id", "V"},
                          {"action", {{"action", "erase"}, {"points", {{-10, 0}, {110, 0}}}}}});
  ASSERT_FALSE(gone.contains("error")) << gone.dump();
  EXPECT_EQ(gone["selection"], Json::array());
  EXPECT_FALSE(s.node("V"));
}

}  // namespace
}  // namespace width_ops_test
}  // namespace zefra_core::session
