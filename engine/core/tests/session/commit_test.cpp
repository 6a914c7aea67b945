#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/colour.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {
namespace commit_test {
namespace {

using fixtures::open_elements;
using fixtures::record;

Json J(const char* text) { return Json::parse(text); }

Session commit_board() {
  return open_elements(J(R"([
      {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 200, "height": 200},
      {"id": "A", "kind": "rectangle", "x": 10, "y": 10, "width": 10, "height": 10, "frameId": "F"},
      {"id": "B", "kind": "image", "x": 30, "y": 10, "width": 10, "height": 10, "frameId": "F"},
      {"id": "T", "kind": "text", "text": "Hi", "fontSize": 20, "x": 300, "y": 0, "width": 5,
       "height": 5, "textResize": "widthAndHeight"}])"));
}

TEST(CollectUnder, ListsElementsOnceDepthFirst) {
  Session s = commit_board();
  const NodeId f = *s.node("F");
  const NodeId a = *s.node("A");
  const NodeId b = *s.node("B");
  std::vector<NodeId> out{a};
  s.collect_under(f, out);
  EXPECT_EQ(out, (std::vector<NodeId>{a, f, b}));
  s.collect_under(f, out);
  EXPECT_EQ(out.size(), 3u);
}

TEST(CommitEdited, TextsAreMeasuredBeforeTheComparison) {
  Session s = commit_board();
  // Written at a size that is not its measured one; the commit brings it there.
  const Json before = record(s, "T");
  const auto size = hooks::measure_text(zefra::text_props(before), std::nullopt);
  const Json answer = s.commit_edited_with(s.doc.dirty.revision, {"T"}, {before}, {before}, true,
                                           {}, {});
  EXPECT_EQ(answer["selection"], Json::array({"T"}));
  const Json after = record(s, "T");
  EXPECT_NEAR(after["width"].get<double>(), size.x, 0.001);
  EXPECT_NEAR(after["height"].get<double>(), size.y, 0.001);
  ASSERT_EQ(answer["changed"].size(), 1u);

  // Without the fit flag an unchanged pair is dropped before anything is touched.
  const std::string board = s.document().dump();
  const Json again = record(s, "T");
  (void)s.commit_edited(s.doc.dirty.revision, {}, {again}, {again});
  EXPECT_EQ(s.document().dump(), board);
}

TEST(CommitElements, EditsThatChangeNoSizeAnswerFromTheRecordsAtHand) {
  Session s = commit_board();
  quadrel_doc::node::frame_props(*s.doc.get_mut(*s.node("F")))->auto_layout.emplace();
  s.settle({*s.node("F")}, {});
  const double b_x = record(s, "B")["x"].get<double>();

  // A paint change answers the written record itself, unrounded, and settles nothing.
  Json a = record(s, "A");
  a["opacity"] = 0.123456789;
  Json answer = s.commit_elements(s.doc.dirty.revision, {"A"}, {a}, {"opacity"});
  EXPECT_EQ(answer, (Json{{"changed", {a}}, {"removed", Json::array()}, {"selection", {"A"}}}));

  // Another size-free key answers the element's record as it now stands.
  Json named = record(s, "A");
  named["name"] = "Alpha";
  answer = s.commit_elements(s.doc.dirty.revision, {"A"}, {named}, {"name"});
  EXPECT_EQ(answer["changed"], Json::array({record(s, "A")}));

  // A size change settles: the auto layout moves the sibling, which the answer brings along.
  Json wide = record(s, "A");
  wide["width"] = 50;
  answer = s.commit_elements(s.doc.dirty.revision, {"A"}, {wide}, {"width"});
  EXPECT_NE(record(s, "B")["x"].get<double>(), b_x);
  std::vector<std::string> ids;
  for (const Json& r : answer["changed"]) ids.push_back(r["id"].get<std::string>());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "B"), ids.end()) << answer.dump();
}

// A moodboard frame with two swatches: "S1" with a label inside it, "S2" with one below it.
Session swatch_board() {
  return open_elements(J(R"([
      {"id": "M", "kind": "frame", "x": 0, "y": 0, "width": 600, "height": 400},
      {"id": "S1", "kind": "rectangle", "x": 10, "y": 10, "width": 200, "height": 200,
       "fillColor": "#FF0000FF", "frameId": "M", "mood": {"role": "swatch", "slot": 0}},
      {"id": "L1", "kind": "text", "text": "Red\n#FF0000", "x": 24, "y": 160, "width": 172,
       "height": 36, "strokeColor": "#1E1E1EB3", "frameId": "M",
       "mood": {"role": "swatchLabel", "slot": 0}},
      {"id": "S2", "kind": "rectangle", "x": 300, "y": 10, "width": 100, "height": 100,
       "fillColor": "#0000FFFF", "frameId": "M", "mood": {"role": "swatch", "slot": 1}},
      {"id": "L2", "kind": "text", "text": "Blue\n#0000FF", "x": 280, "y": 118, "width": 140,
       "height": 36, "strokeColor": "#1E1E1E99", "frameId": "M",
       "textRuns": [{"start": 0, "end": 4, "style": {"weight": 700}}],
       "mood": {"role": "swatchLabel", "slot": 1}},
      {"id": "P", "kind": "rectangle", "x": 450, "y": 10, "width": 50, "height": 50,
       "fillColor": "#00FF00FF", "frameId": "M"}])"));
}

Json recoloured(const Session& s, const std::string& id, const char* fill) {
  Json r = record(s, id);
  r["fillColor"] = fill;
  return r;
}

TEST(CommitElements, RecolouredSwatchesRelabelTheirSlot) {
  Session s = swatch_board();
  // Blue is taken by the other label: the inside label gets the next name and the light ink.
  Json answer = s.commit_elements(s.doc.dirty.revision, {"S1"},
                                  {recoloured(s, "S1", "#0000FFFF")}, {"fillColor"});
  const std::string second = colour::name_of({0, 0, 255}, {"Blue"});
  EXPECT_NE(second, "Blue");
  Json l1 = record(s, "L1");
  EXPECT_EQ(l1["text"], second + "\n#0000FF");
  EXPECT_EQ(l1["strokeColor"], "#FFFFFFD9");
  std::vector<std::string> ids;
  for (const Json& r : answer["changed"]) ids.push_back(r["id"].get<std::string>());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "L1"), ids.end()) << answer.dump();
  EXPECT_EQ(record(s, "L2")["text"], "Blue\n#0000FF");

  // The rich label below its swatch keeps its ink and loses its runs with its old text.
  ASSERT_FALSE(record(s, "L2")["textRuns"].empty());
  (void)s.commit_elements(s.doc.dirty.revision, {"S2"}, {recoloured(s, "S2", "#FFFFFFFF")},
                          {"fillColor"});
  const Json l2 = record(s, "L2");
  EXPECT_EQ(l2["text"], "White\n#FFFFFF");
  EXPECT_EQ(l2["strokeColor"], "#1E1E1E99");
  EXPECT_EQ(l2.value("textRuns", Json::array()), Json::array()) << l2.dump();

  // The same colour again, or a recoloured element that is no swatch, rewrites no label.
  for (const char* id : {"S2", "P"}) {
    SCOPED_TRACE(id);
    answer = s.op(Json{{"op", "set"}, {"changes", {{{"id", id}, {"fillColor", "#FFFFFFFF"}}}}});
    ASSERT_EQ(answer["changed"].size(), 1u) << answer.dump();
    EXPECT_EQ(answer["changed"][0]["id"], id);
  }
  EXPECT_EQ(record(s, "L2")["text"], "White\n#FFFFFF");

  // Through "set" a recolour relabels too, and the label joins the answer.
  answer = s.op(J(R"({"op":"set","changes":[{"id":"S1","fillColor":"#FFFFFFFF"}]})"));
  EXPECT_EQ(record(s, "L1")["text"], colour::name_of({255, 255, 255}, {"White"}) + "\n#FFFFFF");
  EXPECT_EQ(record(s, "L1")["strokeColor"], "#1E1E1EB3");
  ids.clear();
  for (const Json& r : answer["changed"]) ids.push_back(r["id"].get<std::string>());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "L1"), ids.end()) << answer.dump();
}

}  // namespace
}  // namespace commit_test
}  // namespace zefra_core::session
