#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/search.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace board_queries_test {
namespace {

using fixtures::record;

double num(const Json& rec, const char* key) { return rec.value(key, 0.0); }

Json op(Session& s, const std::string& request) { return s.op(Json::parse(request)); }

// ---- align and distribute ----

Session align_board() {
  return fixtures::open_elements(Json::parse(R"([
    {"id":"F","kind":"frame","x":0,"y":0,"width":400,"height":300},
    {"id":"in","kind":"rectangle","x":20,"y":30,"width":50,"height":40,"frameId":"F"},
    {"id":"ing","kind":"rectangle","x":20,"y":130,"width":50,"height":40,"frameId":"F",
     "groupIds":["G"]},
    {"id":"ing2","kind":"rectangle","x":90,"y":130,"width":50,"height":40,"frameId":"F",
     "groupIds":["G"]},
    {"id":"top","kind":"rectangle","x":600,"y":50,"width":10,"height":10},
    {"id":"rot","kind":"rectangle","x":700,"y":100,"width":10,"height":10,
     "angle":0.7853981633974483},
    {"id":"d0","kind":"rectangle","x":0,"y":500,"width":10,"height":10},
    {"id":"d1","kind":"rectangle","x":10,"y":500,"width":10,"height":10},
    {"id":"d2","kind":"rectangle","x":100,"y":500,"width":10,"height":10}
  ])"));
}

TEST(AlignOps, ASingleLayerAlignsToItsFramePastGroups) {
  Session s = align_board();
  op(s, R"({"op":"align","to":"right","selection":["in"]})");
  EXPECT_NEAR(num(record(s, "in"), "x"), 350, 1e-3);
  op(s, R"({"op":"align","to":"bottom","selection":["ing"]})");
  EXPECT_NEAR(num(record(s, "ing"), "y"), 260, 1e-3);
  op(s, R"({"op":"align","to":"centerX","selection":["ing"]})");
  EXPECT_NEAR(num(record(s, "ing"), "x"), 175, 1e-3);

  // At the board's top level there is nothing to align to.
  const std::string before = s.document().dump();
  op(s, R"({"op":"align","to":"left","selection":["top"]})");
  EXPECT_EQ(s.document().dump(), before);
}

TEST(AlignOps, SeveralLayersAlignToTheirUnionByWorldBoxes) {
  struct Case {
    const char* to;
    const char* id;
    const char* key;
    double want;
  };
  // The rotated square's world box is 14.14 wide around its centre (705, 105).
  const double half = 5 * std::numbers::sqrt2;
  const Case cases[] = {
      {"left", "rot", "x", 600 + half - 5},
      {"middle", "rot", "x", 600 + half - 5},
      {"top", "rot", "y", 50 + half - 5},
      {"bottom", "top", "y", 105 + half - 10},
      {"right", "top", "x", 705 + half - 10},
      {"centerY", "top", "y", (50 + 105 + half) / 2 - 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    Session s = align_board();
    op(s, std::string(R"({"op":"align","selection":["top","rot"],"to":")") + c.to + "\"}");
    EXPECT_NEAR(num(record(s, c.id), c.key), c.want, 1e-3);
  }
}

TEST(AlignOps, ANestedLayerAlignsWithATopLevelOneAsSeen) {
  Session s = align_board();
  op(s, R"({"op":"align","to":"top","selection":["in","top"]})");
  EXPECT_NEAR(num(record(s, "top"), "y"), 30, 1e-3);
  EXPECT_NEAR(num(record(s, "in"), "y"), 30, 1e-3);
}

TEST(AlignOps, DistributeSpreadsTheMiddleLayersEvenly) {
  Session s = align_board();
  op(s, R"({"op":"distribute","selection":["d2","d0","d1"]})");
  EXPECT_NEAR(num(record(s, "d0"), "x"), 0, 1e-3);
  EXPECT_NEAR(num(record(s, "d1"), "x"), 50, 1e-3);
  EXPECT_NEAR(num(record(s, "d2"), "x"), 100, 1e-3);

  const std::string before = s.document().dump();
  op(s, R"({"op":"distribute","selection":["d0","d1"]})");
  op(s, R"({"op":"distribute","axis":"vertical","selection":["d0","d1","d2"]})");
  EXPECT_EQ(s.document().dump(), before);
}

// ---- search ----

Session search_board() {
  return fixtures::open_elements(Json::parse(R"([
    {"id":"n1","kind":"rectangle","x":0,"y":0,"width":10,"height":10,"name":"red","note":"car"},
    {"id":"t1","kind":"text","x":0,"y":20,"width":10,"height":10,"text":"a red car"},
    {"id":"t2","kind":"text","x":0,"y":40,"width":10,"height":10,"text":"Le café"},
    {"id":"t3","kind":"text","x":0,"y":60,"width":10,"height":10,"text":"STRASSE fire"},
    {"id":"p1","kind":"image","x":0,"y":80,"width":10,"height":10,"file":"/u/Pictures/Beach.JPG"},
    {"id":"s1","kind":"note","x":0,"y":100,"width":10,"height":10,"file":"/u/Pictures/Beach.JPG"}
  ])"));
}

TEST(SearchOp, FindsFoldedWordsAndRanksTextFirst) {
  Session s = search_board();
  struct Case {
    const char* query;
    const char* hits;
  };
  const Case cases[] = {
      {"red car", R"([[1,"t1","text","a red car"],[0,"n1","rectangle","red"]])"},
      {"CAFÉ", R"([[2,"t2","text","Le café"]])"},
      {"straße", R"([[3,"t3","text","STRASSE fire"]])"},
      {"\xEF\xAC\x81re", R"([[3,"t3","text","STRASSE fire"]])"},
      {"beach", R"([[4,"p1","image","Beach.JPG"]])"},
      {"\xCC\x81", "[]"},
      {"   ", "[]"},
      {"", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(s.op(Json{{"op", "search"}, {"query", c.query}})["hits"], Json::parse(c.hits));
  }
  EXPECT_EQ(op(s, R"({"op":"search","x":1})"), Json::parse(R"({"hits":[]})"));
}

TEST(SearchOp, KeepsTheFiftyBestInBoardOrderWhateverTheSchedule) {
  Json elements = Json::array();
  for (int i = 0; i < 3000; ++i) {
    elements.push_back(Json{{"id", "e" + std::to_string(i)},
                            {"kind", "text"},
                            {"x", i},
                            {"y", 0},
                            {"width", 10},
                            {"height", 10},
                            {"text", i % 7 == 0 ? "needle here" : "hay"},
                            {"name", i % 5 == 0 ? "needle" : "x"}});
  }
  Session s = fixtures::open_elements(elements);
  const Json hits = op(s, R"({"op":"search","query":"needle"})")["hits"];
  ASSERT_EQ(hits.size(), 50u);
  for (std::size_t k = 0; k < hits.size(); ++k) {
    // Every text match (rank 0) comes before any name match.
    EXPECT_EQ(hits[k][0], 7 * k);
  }
}

TEST(SearchText, FoldsMatchesWholeClustersAndCutsSnippets) {
  EXPECT_FALSE(search::contains("Résumé", ""));
  EXPECT_TRUE(search::contains("Résumé", "resume"));
  EXPECT_TRUE(search::contains("e\xCC\x81t\xC3\xA9", "ete"));
  EXPECT_FALSE(search::contains("ea", "eb"));
  EXPECT_EQ(search::words(" a\tb  c\xE3\x80\x80" "d "), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_TRUE(search::folded("").clusters.empty());

  std::string text;
  for (int i = 0; i < 100; ++i) text += i == 50 ? 'W' : 'a';
  const std::string at50 = search::snippet(text, "wa");
  EXPECT_EQ(at50, "\u2026" + text.substr(30, 60) + "\u2026");
  EXPECT_EQ(search::snippet(text.substr(0, 60) + "line\nbreak", "zz").size(), 60u);
  std::string early(100, 'a');
  early[10] = 'W';
  EXPECT_EQ(search::snippet(early, "w"), early.substr(0, 60) + "\u2026");
}

TEST(SearchText, FinishSortsByRankThenPosition) {
  const std::vector<search::Hit> hits{
      {"b", "text", "s", 9, 0}, {"c", "", "s", 1, 1}, {"a", "text", "s", 4, 0}};
  EXPECT_EQ(search::finish(hits),
            Json::parse(R"([[4,"a","text","s"],[9,"b","text","s"],[1,"c","","s"]])"));
}

// ---- frame stepping ----

TEST(StepFrameOp, StepsThroughFramesLeftToRightAndWraps) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id":"f1000","kind":"frame","x":1000,"y":0,"width":100,"height":100},
    {"id":"f0","kind":"frame","x":0,"y":0,"width":100,"height":100},
    {"id":"f500","kind":"frame","x":500,"y":0,"width":100,"height":100},
    {"id":"f500b","kind":"frame","x":500,"y":-300,"width":100,"height":100},
    {"id":"pic","kind":"image","x":510,"y":10,"width":10,"height":10,"frameId":"f500"}
  ])"));
  struct Case {
    const char* request;
    const char* frame;
  };
  const Case cases[] = {
      {R"({"op":"stepFrame","forward":true})", "f0"},
      {R"({"op":"stepFrame","forward":false})", "f1000"},
      {R"({"op":"stepFrame","ids":["f500"]})", "f1000"},
      {R"({"op":"stepFrame","ids":["f1000"]})", "f0"},
      {R"({"op":"stepFrame","ids":["f0"],"forward":false})", "f1000"},
      {R"({"op":"stepFrame","ids":["pic"]})", "f1000"},
      // Two frames at one x go top to bottom.
      {R"({"op":"stepFrame","ids":["f500b"]})", "f500"},
      {R"({"op":"stepFrame","ids":["f0"]})", "f500b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const Json answer = op(s, c.request);
    ASSERT_TRUE(answer["frame"].is_array());
    EXPECT_EQ(answer["frame"][0], c.frame);
  }
  EXPECT_EQ(op(s, R"({"op":"stepFrame","ids":["f0"]})")["frame"],
            Json::parse(R"(["f500b",500,-300,100,100])"));
}

TEST(StepFrameOp, ABoardWithoutFramesAnswersNull) {
  Session s = search_board();
  EXPECT_EQ(op(s, R"({"op":"stepFrame"})"), Json::parse(R"({"frame":null})"));
}

// ---- asset use, ink and eyedropper ----

TEST(BoardQueries, AssetsAndFilesNotOnBoard) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id":"i1","kind":"image","x":0,"y":0,"width":10,"height":10,"file":"/lib/b/assets/a.png"},
    {"id":"i2","kind":"image","x":0,"y":0,"width":10,"height":10,"file":"assets/pack/1.png"},
    {"id":"i3","kind":"video","x":0,"y":0,"width":10,"height":10,"file":"/v.mp4",
     "poster":"assets/po\u0301ster.png"}
  ])"));
  const Json used = op(s, R"({"op":"assets","folder":"/lib/b//",
      "names":["a.png","b.png","pack","pack/1.png","p\u00F3ster.png","a.png"]})");
  EXPECT_EQ(used["info"], Json::parse(
      R"({"elements":3,"used":["a.png","pack","pack/1.png","p\u00F3ster.png","a.png"]})"));
  EXPECT_EQ(used["changed"], Json::array());

  EXPECT_EQ(op(s, R"({"op":"filesNotOnBoard","files":[]})")["info"]["files"], Json::array());
  EXPECT_EQ(op(s, R"({"op":"filesNotOnBoard","files":["/v.mp4","/w.mp4",3,"assets/pack/1.png"]})")
                ["info"]["files"],
            Json::parse(R"(["/w.mp4"])"));
}

TEST(BoardQueries, TextInkPicksAReadableColourOverTheFrame) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id":"W","kind":"frame","x":0,"y":0,"width":100,"height":100,"fillColor":"#FFFFFFFF"},
    {"id":"B","kind":"frame","x":200,"y":0,"width":100,"height":100,"fillColor":"#000000FF"},
    {"id":"T","kind":"frame","x":400,"y":0,"width":100,"height":100,"fillColor":"#FFFFFF66"},
    {"id":"inner","kind":"frame","x":210,"y":10,"width":50,"height":50,"fillColor":"#00000000",
     "frameId":"B"}
  ])"));
  struct Case {
    const char* request;
    const char* answer;
  };
  const Case cases[] = {
      {R"({"op":"textInk","point":[50,50]})", R"({"frameId":"W","ink":"#1E1E1E"})"},
      {R"({"op":"textInk","point":[250,80]})", R"({"frameId":"B","ink":"#FFFFFF"})"},
      {R"({"op":"textInk","point":[450,50]})", R"({"frameId":"T","ink":null})"},
      {R"({"op":"textInk","point":[220,20]})", R"({"frameId":"inner","ink":"#FFFFFF"})"},
      {R"({"op":"textInk","point":[50,50],"last":" ##ff0000zz"})",
       R"({"frameId":"W","ink":"#FF0000"})"},
      {R"({"op":"textInk","point":[50,50],"last":"#FFFF00"})", R"({"frameId":"W","ink":"#1E1E1E"})"},
      {R"({"op":"textInk","point":[900,900]})", R"({"frameId":null,"ink":null})"},
      {R"({"op":"textInk","last":"#000000"})", R"({"frameId":null,"ink":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(op(s, c.request), Json::parse(c.answer));
  }
}

TEST(BoardQueries, EyedropTargetIsStrokeOnlyWhenEveryElementSaysSo) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id":"ln","kind":"line","x":0,"y":0,"width":10,"height":4,"points":[[2,2],[8,2]]},
    {"id":"r","kind":"rectangle","x":0,"y":0,"width":10,"height":10,"fillColor":"#FF0000FF"},
    {"id":"o","kind":"rectangle","x":0,"y":0,"width":10,"height":10,"fillColor":"#FF000000",
     "strokeColor":"#00FF00FF","strokeWidth":2},
    {"id":"t","kind":"text","x":0,"y":0,"width":10,"height":10,"text":"x"}
  ])"));
  struct Case {
    const char* ids;
    const char* target;
  };
  const Case cases[] = {
      {"[]", "fill"},           {R"(["ln","r"])", "fill"}, {R"(["ln"])", "stroke"},
      {R"(["ln","o"])", "stroke"}, {R"(["t"])", "fill"},    {R"(["zz"])", "fill"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids);
    EXPECT_EQ(s.op(Json{{"op", "eyedropTarget"}, {"ids", Json::parse(c.ids)}})["target"], c.target);
  }
}

}  // namespace
}  // namespace board_queries_test
}  // namespace zefra_core::session
