#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace style_ops_test {
namespace {

using fixtures::open_elements;
using fixtures::record;
namespace qd = quadrel_doc;

Json J(const char* text) { return Json::parse(text); }

Session board() {
  return open_elements(J(R"([
      {"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10,
       "fillColor":"#FF0000FF","strokeColor":"#00FF00FF","strokeWidth":2},
      {"id":"b","kind":"rectangle","x":20,"y":0,"width":10,"height":10,
       "fillColor":"#0000FFFF","strokeColor":"#112233FF","strokeWidth":0},
      {"id":"p","kind":"image","x":40,"y":0,"width":10,"height":10},
      {"id":"t","kind":"text","x":0,"y":40,"width":50,"height":20,"text":"hello",
       "fontName":"Avenir","fontWeight":700,"fontSize":12,"strokeColor":"#FF0000FF"}])"));
}

std::vector<std::string> style_ids(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& s : answer["styles"]) out.push_back(s["id"]);
  return out;
}

std::string ref(const Session& s, const std::string& id, const std::string& word) {
  const auto* n = s.doc.get(*s.node(id));
  const auto it = n->style_refs.find(word);
  return it == n->style_refs.end() ? "" : it->second;
}

TEST(StylesOp, CreateApplyDetachAndList) {
  Session s = board();
  EXPECT_EQ(s.op(J(R"({"op":"styles"})"))["styles"], Json::array());

  Json made = s.op(J(R"({"op":"styles","action":"create","prop":"stroke","selection":["a","b"],"name":"   "})"));
  EXPECT_EQ(made["made"], "S00001");
  EXPECT_EQ(made["selection"], J(R"(["a","b"])"));
  ASSERT_EQ(made["styles"].size(), 1u);
  EXPECT_EQ(made["styles"][0]["name"], "Color 1");
  EXPECT_EQ(made["styles"][0]["property"], "stroke");
  EXPECT_EQ(ref(s, "a", "stroke"), "S00001");
  EXPECT_EQ(ref(s, "b", "stroke"), "");

  made = s.op(J(R"({"op":"styles","action":"create","paints":[{"type":"solid","color":"#123456FF"}]})"));
  EXPECT_EQ(made["made"], "S00002");
  EXPECT_EQ(made["styles"][1]["name"], "Color 2");

  // A fill style on a picture links nothing; an effect style does.
  s.op(J(R"({"op":"styles","action":"apply","id":"S00002","selection":["p"]})"));
  EXPECT_EQ(ref(s, "p", "fill"), "");
  s.op(J(R"({"op":"styles","action":"create","prop":"effect","effects":[]})"));
  s.op(J(R"({"op":"styles","action":"apply","id":"S00003","selection":["p"]})"));
  EXPECT_EQ(ref(s, "p", "effect"), "S00003");

  // Linking a stroke style lifts a zero stroke weight to 1.
  s.op(J(R"({"op":"styles","action":"apply","id":"S00002","prop":"stroke","selection":["b"]})"));
  EXPECT_EQ(ref(s, "b", "stroke"), "S00002");
  EXPECT_EQ(record(s, "b")["strokeWidth"], 1.0);
  EXPECT_EQ(record(s, "b")["strokeColor"], "#123456FF");

  s.op(J(R"({"op":"styles","action":"detach","prop":"stroke","selection":["b"]})"));
  EXPECT_EQ(ref(s, "b", "stroke"), "");

  EXPECT_EQ(s.op(J(R"({"op":"styles","action":"apply","id":"S9"})"))["error"], "no style S9");
  EXPECT_EQ(s.op(J(R"({"op":"styles","action":"zap"})"))["error"], "unknown styles action zap");
  EXPECT_EQ(s.op(J(R"({"op":"styles","action":"create","prop":"grid","selection":["a"]})"))["error"],
            "nothing to make a style of");
  const Json deleted = s.op(J(R"({"op":"styles","action":"delete","id":"nope"})"));
  EXPECT_FALSE(deleted.contains("error"));
}

// Creating, setting and deleting styles are journalled: undo brings the maps back, and a "set"
// with an empty list is no loss beyond undo.
TEST(StylesOp, MapChangesAreUndoable) {
  Session s = board();
  s.op(J(R"({"op":"textStyle","action":"create","style":{"size":30},"name":"Big"})"));
  const std::string with_text = s.document().dump();
  const Json made = s.op(J(R"({"op":"styles","action":"create","prop":"fill","selection":["a"]})"));
  ASSERT_TRUE(made.contains("step"));
  EXPECT_EQ(ref(s, "a", "fill"), "S00001");
  const std::string created = s.document().dump();

  const Json wiped = s.op(J(R"({"op":"styles","action":"set","styles":[]})"));
  ASSERT_TRUE(wiped.contains("step"));
  EXPECT_EQ(s.doc.styles.size(), 1u);  // the text style stays
  ASSERT_TRUE(s.undo_step(wiped["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(s.document().dump(), created);

  const Json gone = s.op(J(R"({"op":"styles","action":"delete","id":"S00001"})"));
  EXPECT_EQ(ref(s, "a", "fill"), "");
  EXPECT_EQ(style_ids(gone), std::vector<std::string>{});
  ASSERT_TRUE(s.undo_step(gone["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(s.document().dump(), created);
  ASSERT_TRUE(s.undo_step(made["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(s.document().dump(), with_text);

  // The next id after a delete is the freed one.
  s.op(J(R"({"op":"styles","action":"create","paints":[]})"));
  EXPECT_EQ(s.op(J(R"({"op":"styles","action":"create","paints":[]})"))["made"], "S00002");
}

TEST(StylesOp, UpdateRewritesLinkedNodes) {
  Session s = board();
  s.op(J(R"({"op":"styles","action":"create","prop":"fill","selection":["a"],"name":"Red"})"));
  const Json updated = s.op(J(R"({"op":"styles","action":"update","id":"S00001","name":"Blue",
      "paints":[{"type":"solid","color":"#0000FFFF"}]})"));
  EXPECT_EQ(updated["styles"][0]["name"], "Blue");
  EXPECT_EQ(record(s, "a")["fillColor"], "#0000FFFF");
  EXPECT_EQ(ref(s, "a", "fill"), "S00001");
}

TEST(TextStyleOp, CreateApplyUpdateRenameDelete) {
  Session s = board();
  EXPECT_EQ(s.op(J(R"({"op":"textStyle"})")), J(R"({"error":"unknown text style action"})"));
  EXPECT_EQ(s.op(J(R"({"op":"textStyle","action":"apply"})")), J(R"({"error":"no key"})"));
  EXPECT_EQ(s.op(J(R"({"op":"textStyle","action":"create"})")),
            J(R"({"error":"no text layer selected and no values given"})"));

  const Json made = s.op(J(R"({"op":"textStyle","action":"create","selection":["t","a"]})"));
  const std::string key = made["key"];
  EXPECT_EQ(key.rfind("text:", 0), 0u);
  ASSERT_EQ(made["textStyles"].size(), 1u);
  EXPECT_EQ(made["textStyles"][0]["name"], "Text style 1");
  EXPECT_EQ(ref(s, "t", "text"), key);

  // Restyling keeps the text's colour and relinks it.
  const Json updated = s.op(Json{{"op", "textStyle"}, {"action", "update"}, {"key", key},
                                 {"style", J(R"({"size":30,"color":"#00FF00FF"})")}});
  EXPECT_FALSE(updated.contains("error"));
  const Json t = record(s, "t");
  EXPECT_EQ(t["fontSize"], 30.0);
  EXPECT_EQ(t["strokeColor"], "#FF0000FF");
  EXPECT_EQ(ref(s, "t", "text"), key);

  EXPECT_EQ(s.op(Json{{"op", "textStyle"}, {"action", "rename"}, {"key", key}, {"name", " "}}),
            J(R"({"error":"no name or no such style"})"));
  const Json renamed =
      s.op(Json{{"op", "textStyle"}, {"action", "rename"}, {"key", key}, {"name", "Title"}});
  EXPECT_EQ(renamed["textStyles"][0]["name"], "Title");

  const Json second = s.op(J(R"({"op":"textStyle","action":"create","style":{}})"));
  EXPECT_EQ(second["textStyles"].size(), 2u);

  const Json deleted = s.op(Json{{"op", "textStyle"}, {"action", "delete"}, {"key", key}});
  EXPECT_FALSE(deleted.contains("key"));
  EXPECT_EQ(ref(s, "t", "text"), "");
  ASSERT_TRUE(s.undo_step(deleted["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(ref(s, "t", "text"), key);
}

TEST(TextStyles, StyledKeepsColourAndHoldsIgnoresIt) {
  qd::paint::TextStyle text;
  text.fills = {qd::paint::Paint{}};
  text.align_h = qd::paint::TextAlignH::Right;
  text.font_size = 10;
  qd::paint::TextStyle shared;
  shared.font_size = 20;
  shared.font_family = "Serif";
  const qd::paint::TextStyle out = text_styles::styled(text, shared);
  EXPECT_EQ(out.fills, text.fills);
  EXPECT_EQ(out.align_h, qd::paint::TextAlignH::Right);
  EXPECT_EQ(out.font_size, 20.0f);
  EXPECT_TRUE(text_styles::holds(out, shared));
  qd::paint::TextStyle bigger = shared;
  bigger.font_size += 0.002f;
  EXPECT_FALSE(text_styles::holds(out, bigger));
}

TEST(ReplaceFonts, RewritesMatchingFacesAndCountsRealChanges) {
  Session s = open_elements(J(R"([
      {"id":"a","kind":"text","x":0,"y":0,"width":10,"height":10,"text":"a","fontName":"A","fontWeight":700},
      {"id":"b","kind":"text","x":0,"y":30,"width":10,"height":10,"text":"b","fontName":"A","fontWeight":400},
      {"id":"c","kind":"text","x":0,"y":60,"width":10,"height":10,"text":"c","fontFamily":"serif"},
      {"id":"d","kind":"text","x":0,"y":90,"width":10,"height":10,"text":"dd","fontName":"Q",
       "textRuns":[{"start":0,"end":1,"style":{"family":"A","weight":700}}]}])"));
  EXPECT_FALSE(s.op(J(R"({"op":"replaceFonts","selection":["x"]})")).contains("replaced"));

  const Json answer = s.op(J(R"({"op":"replaceFonts","replacements":[
      {"family":"A","weight":700,"to":{"family":"B","weight":400}},
      {"family":"New York","to":{"family":"SF Mono"}},
      {"family":"A","weight":700.0,"to":{"family":"Z"}}]})"));
  EXPECT_EQ(answer["replaced"], 4);
  EXPECT_EQ(record(s, "a")["fontName"], "B");
  EXPECT_EQ(record(s, "a")["fontWeight"], 400);
  // A weight written 700.0 is no integer: it counts as 400.
  EXPECT_EQ(record(s, "b")["fontName"], "Z");
  EXPECT_EQ(record(s, "c")["fontFamily"], "mono");
  EXPECT_FALSE(record(s, "c").contains("fontName"));
  EXPECT_EQ(record(s, "d")["textRuns"][0]["style"]["family"], "B");

  // A replacement that gives a face its own values changes nothing and counts nothing.
  const Json same = s.op(J(R"({"op":"replaceFonts","replacements":[
      {"family":"Z","weight":400,"to":{"family":"Z","weight":400}}]})"));
  EXPECT_EQ(same["replaced"], 0);
}

}  // namespace
}  // namespace style_ops_test
}  // namespace zefra_core::session
