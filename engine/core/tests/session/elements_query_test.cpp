#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace {

using fixtures::open_board;

// Frame F holds a, and group g with t and e; img, n and r lie on the page.
constexpr const char* kQueryBoard = R"({"elements":[
  {"id":"F","kind":"frame","x":0,"y":0,"width":200,"height":200,"name":"Frame",
   "exports":[{"format":"png","scale":2}]},
  {"id":"a","kind":"rectangle","x":10,"y":10,"width":10,"height":10,"frameId":"F","name":"A",
   "exports":[{"format":"png","scale":2}]},
  {"id":"t","kind":"text","x":20,"y":20,"width":50,"height":20,"frameId":"F","text":"hello",
   "groupIds":["g"]},
  {"id":"e","kind":"ellipse","x":30,"y":30,"width":10,"height":10,"frameId":"F","groupIds":["g"]},
  {"id":"img","kind":"image","x":300,"y":0,"width":40,"height":30,"file":"p.png",
   "exports":[{"format":"jpg","scale":1}]},
  {"id":"n","kind":"note","x":400,"y":0,"width":100,"height":100,"text":"memo"},
  {"id":"r","kind":"rectangle","x":500,"y":0,"width":10,"height":10,"name":"R"}]})";

TEST(ElementsQuery, AnswersEachModeAndItsEdgeCases) {
  Session s = open_board(kQueryBoard);
  struct Case {
    const char* request;
    const char* expected;
  };
  const Case cases[] = {
      {R"({})", R"({"elements":[]})"},
      {R"([])", R"({"elements":[]})"},
      {R"({"ids":["r","a","r"],"fields":[]})", R"({"elements":[{"id":"a"},{"id":"r"}]})"},
      {R"({"ids":["r","a"],"fields":["name"]})",
       R"({"elements":[{"id":"a","name":"A"},{"id":"r","name":"R"}]})"},
      {R"({"ids":["r","a"],"fields":["name","x"]})",
       R"({"elements":[{"id":"a","name":"A","x":10},{"id":"r","name":"R","x":500}]})"},
      // Items that are not strings are skipped, in "ids" and in "fields".
      {R"({"ids":["a",5,"nope"],"fields":["locked",3]})",
       R"({"elements":[{"id":"a","locked":false}]})"},
      {R"({"ids":["a"],"fields":[3]})", R"({"elements":[{"id":"a"}]})"},
      // A group is no element, not even by its own id.
      {R"({"ids":["g"],"fields":[]})", R"({"elements":[]})"},
      // Only JSON true counts as a flag.
      {R"({"ids":["a"],"all":1,"fields":[]})", R"({"elements":[{"id":"a"}]})"},
      {R"({"all":true,"fields":[]})",
       R"({"elements":[{"id":"F"},{"id":"a"},{"id":"t"},{"id":"e"},{"id":"img"},{"id":"n"},
                       {"id":"r"}]})"},
      {R"({"all":true,"kinds":[],"fields":[]})", R"({"elements":[]})"},
      {R"({"ids":["r","img"],"notKinds":[],"fields":[]})",
       R"({"elements":[{"id":"img"},{"id":"r"}]})"},
      {R"({"ids":["r","a"],"kinds":"rectangle","fields":[]})",
       R"({"elements":[{"id":"a"},{"id":"r"}]})"},
      {R"({"all":true,"kinds":["rectangle","note"],"fields":[]})",
       R"({"elements":[{"id":"a"},{"id":"n"},{"id":"r"}]})"},
      {R"({"all":true,"notKinds":["rectangle","frame"],"fields":["kind"]})",
       R"({"elements":[{"id":"t","kind":"text"},{"id":"e","kind":"ellipse"},
                       {"id":"img","kind":"image"},{"id":"n","kind":"note"}]})"},
      {R"({"all":true,"withText":true,"fields":[]})", R"({"elements":[{"id":"t"},{"id":"n"}]})"},
      {R"({"ids":["F"],"withChildren":true,"fields":["frameId"]})",
       R"({"elements":[{"id":"F"},{"id":"a","frameId":"F"},{"id":"t","frameId":"F"},
                       {"id":"e","frameId":"F"}]})"},
      {R"({"ids":["F","r"],"childrenOf":true,"all":true,"fields":[]})", R"({"ids":["a","t","e"]})"},
      {R"({"ids":["a","g","nope"],"childrenOf":true})", R"({"ids":[]})"},
      {R"({"ids":["img","n"],"countByFrame":true})", R"({"counts":{}})"},
      {R"({"all":true,"countByFrame":true,"fields":[]})", R"({"counts":{"F":3}})"},
      {R"({"ids":["F","a"],"exportsSummary":true})",
       R"({"count":2,"first":[{"format":"png","scale":2}],"other":null})"},
      {R"({"ids":["F","a","n","img"],"exportsSummary":true})",
       R"({"count":4,"first":[{"format":"png","scale":2}],"other":[{"format":"jpg","scale":1}]})"},
      // The first target's missing exports count as null; a later target without them agrees.
      {R"({"ids":["r","e","img"],"exportsSummary":true})",
       R"({"count":3,"first":null,"other":[{"format":"jpg","scale":1}]})"},
      {R"({"exportsSummary":true})", R"({"count":0,"first":null,"other":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(ops::elements(s, Json::parse(c.request)), Json::parse(c.expected));
  }
}

TEST(ElementsQuery, WithoutFieldsAnswersWholeRecords) {
  Session s = open_board(kQueryBoard);
  for (const char* request : {R"({"ids":["n","t"]})", R"({"ids":["n","t"],"fields":"name"})"}) {
    SCOPED_TRACE(request);
    const Json answer = ops::elements(s, Json::parse(request));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer["elements"], Json::parse(R"([
      {"angle":0.0,"fontFamily":"sans","fontFeatures":{},"fontSize":20.0,"fontWeight":400,
       "frameId":"F","groupIds":["g"],"height":20.0,"id":"t","italic":false,"kind":"text",
       "letterSpacing":0.0,"lineHeight":{"auto":{}},"locked":false,"opacity":1.0,
       "paragraph":{"hangingList":false,"indent":0.0,"listSpacing":0.0},"paragraphSpacing":0.0,
       "strokeColor":"#1E1E1EFF","text":"hello","textAlign":"left","textCase":"original",
       "textDecoration":"none","textLists":[],"textResize":"widthAndHeight","textRuns":[],
       "verticalAlign":"top","width":50.0,"x":20.0,"y":20.0},
      {"angle":0.0,"fillColor":"#00000000","fontFamily":"sans","fontFeatures":{},"fontSize":20.0,
       "fontWeight":500,"height":100.0,"id":"n","italic":false,"kind":"note",
       "letterSpacing":0.0,"lineHeight":{"auto":{}},"locked":false,"opacity":1.0,
       "paragraph":{"hangingList":false,"indent":0.0,"listSpacing":0.0},"paragraphSpacing":0.0,
       "strokeColor":"#1E1E1EFF","text":"memo","textAlign":"left","textCase":"original",
       "textDecoration":"none","textLists":[],"textRuns":[],"verticalAlign":"top",
       "width":100.0,"x":400.0,"y":0.0}])"));
  }
}

TEST(ElementsQuery, ChildrenOfAFrameListEveryLevelInDocumentOrder) {
  Session s = open_board(R"({"elements":[
    {"id":"O","kind":"frame","width":300,"height":300},
    {"id":"I","kind":"frame","x":10,"y":10,"width":100,"height":100,"frameId":"O"},
    {"id":"c","kind":"rectangle","x":20,"y":20,"width":5,"height":5,"frameId":"I"},
    {"id":"d","kind":"rectangle","x":200,"y":20,"width":5,"height":5,"frameId":"O"},
    {"id":"out","kind":"rectangle","x":500,"width":5,"height":5}]})");
  EXPECT_EQ(ops::elements(s, Json::parse(R"({"childrenOf":true,"ids":["I","O"]})")),
            Json::parse(R"({"ids":["I","c","d"]})"));
  EXPECT_EQ(ops::elements(s, Json::parse(R"({"childrenOf":true,"ids":["I"]})")),
            Json::parse(R"({"ids":["c"]})"));
}

// A board with every element kind, names, locks, exports, media files and frames.
constexpr const char* kEveryKind = R"({"groups":{"g":{"name":"Wall","direction":"grid"}},
 "elements":[
  {"id":"F","kind":"frame","width":400,"height":400,"name":"Frame","locked":true,
   "exports":[{"format":"pdf","scale":1},{"format":"png","width":64,"suffix":"@s"}]},
  {"id":"r","kind":"rectangle","x":1,"y":1,"width":10,"height":10,"frameId":"F"},
  {"id":"el","kind":"ellipse","x":2,"y":2,"width":10,"height":10,"name":"Round","frameId":"F"},
  {"id":"dm","kind":"diamond","x":3,"y":3,"width":10,"height":10,"groupIds":["k"],"frameId":"F"},
  {"id":"pg","kind":"polygon","x":4,"y":4,"width":10,"height":10,"pointCount":5},
  {"id":"st","kind":"star","x":5,"y":5,"width":10,"height":10,"locked":true},
  {"id":"ln","kind":"line","width":50,"points":[[0,0],[50,0]]},
  {"id":"ar","kind":"arrow","width":50,"points":[[0,0],[50,0]]},
  {"id":"fd","kind":"freedraw","width":50,"height":5,"points":[[0,0],[50,5]]},
  {"id":"vc","kind":"vector","width":10,"height":10},
  {"id":"tx","kind":"text","width":80,"height":20,"text":"Title","name":"Heading"},
  {"id":"nt","kind":"note","width":100,"height":100,"text":"memo","frameId":"F"},
  {"id":"im","kind":"image","width":40,"height":30,"file":"p.png",
   "exports":[{"format":"jpg","scale":2}]},
  {"id":"gf","kind":"gif","width":40,"height":30,"file":"a.gif","poster":null},
  {"id":"vd","kind":"video","width":160,"height":90,"file":"clip.mp4","poster":"clip.jpg"},
  {"id":"wg","kind":"widget","width":2,"height":2,"name":"Thing"},
  {"id":"m1","kind":"rectangle","x":500,"y":10,"width":10,"height":10,"autoLayoutGroupId":"g"},
  {"id":"wall","kind":"rectangle","layoutFrameOf":"g","x":490,"width":60,"height":30}]})";

TEST(ElementsQuery, QuickFactsAgreeWithWholeRecordsForEveryKind) {
  Session s = open_board(kEveryKind);
  const Json quick =
      Json::array({"kind", "name", "file", "locked", "poster", "frameId", "exports"});
  const Json facts = ops::elements(s, {{"all", true}, {"fields", quick}})["elements"];
  const Json records = ops::elements(s, {{"all", true}})["elements"];
  ASSERT_EQ(facts.size(), records.size());
  ASSERT_EQ(records.size(), 18u);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Json& rec = records[i];
    SCOPED_TRACE(rec.dump());
    EXPECT_EQ(facts[i]["id"], rec["id"]);
    for (const Json& f : quick) {
      const std::string field = f.get<std::string>();
      SCOPED_TRACE(field);
      EXPECT_EQ(facts[i].contains(field), rec.contains(field));
      if (rec.contains(field)) {
        EXPECT_EQ(facts[i][field], rec[field]);
      }
    }
  }
}

TEST(ElementsQuery, LayoutGroupsAnswerUnderTheirFrameElementId) {
  Session s = open_board(kEveryKind);
  // The index knows the layout group by its group id "g"; the element it carries is "wall".
  struct Case {
    const char* request;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"ids":["g"],"withChildren":true,"fields":[]})",
       R"({"elements":[{"id":"wall"},{"id":"m1"}]})"},
      {R"({"ids":["m1","wall"],"fields":["kind"]})",
       R"({"elements":[{"id":"wall","kind":"rectangle"},{"id":"m1","kind":"rectangle"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(ops::elements(s, Json::parse(c.request)), Json::parse(c.expected));
  }
}

TEST(ElementsQuery, ManyTargetsAnswerAsTheirTwoHalves) {
  // 600 elements: frames of nine children, groups inside them, and every few a text.
  Json elements = Json::array();
  const char* kinds[] = {"rectangle", "ellipse", "text", "image", "note", "star"};
  for (int i = 0; i < 600; ++i) {
    Json e = {{"id", "e" + std::to_string(i)}, {"x", i}, {"y", i % 7}, {"width", 5}, {"height", 5}};
    if (i % 10 == 0) {
      e["kind"] = "frame";
      e["width"] = 100;
    } else {
      e["kind"] = kinds[i % 6];
      e["frameId"] = "e" + std::to_string(i - i % 10);
      if (i % 3 == 0) e["groupIds"] = Json::array({"g" + std::to_string(i / 10)});
    }
    if (i % 4 == 0) e["name"] = "name " + std::to_string(i);
    if (e["kind"] == "text" || e["kind"] == "note") e["text"] = i % 8 == 0 ? "" : "words";
    if (e["kind"] == "image") e["file"] = "f" + std::to_string(i % 5) + ".png";
    if (i % 9 == 0) e["exports"] = Json::array({{{"format", "png"}, {"scale", i % 2 + 1}}});
    elements.push_back(std::move(e));
  }
  auto opened = Session::open(Json{{"elements", elements}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  Session& s = *opened;

  // The ids in reverse: the answer must still follow the board.
  Json all_ids = Json::array();
  for (int i = 599; i >= 0; --i) all_ids.push_back("e" + std::to_string(i));
  const Json first_half(all_ids.begin() + 300, all_ids.end());
  const Json second_half(all_ids.begin(), all_ids.begin() + 300);

  const Json variants[] = {
      Json::object(),
      {{"fields", Json::array()}},
      {{"fields", Json::array({"kind", "name", "frameId", "exports", "file"})}},
      {{"fields", Json::array({"name", "x"})}},
      {{"kinds", Json::array({"text", "note", "frame"})}, {"fields", Json::array({"kind"})}},
      {{"notKinds", Json::array({"rectangle"})}, {"withText", true}},
  };
  for (const Json& variant : variants) {
    SCOPED_TRACE(variant.dump());
    Json whole = variant;
    whole["ids"] = all_ids;
    Json head = variant;
    head["ids"] = first_half;
    Json tail = variant;
    tail["ids"] = second_half;
    const Json answer = ops::elements(s, whole)["elements"];
    Json joined = ops::elements(s, head)["elements"];
    const Json rest = ops::elements(s, tail);
    for (const Json& e : rest["elements"]) joined.push_back(e);
    EXPECT_EQ(answer, joined);
    EXPECT_FALSE(answer.empty());
    if (variant.empty()) {
      Json walked = Json::array();
      for (const auto& [node, id] : s.element_nodes()) walked.push_back(id);
      ASSERT_EQ(answer.size(), 600u);
      for (std::size_t i = 0; i < answer.size(); ++i) EXPECT_EQ(answer[i]["id"], walked[i]);
    }
  }
}

}  // namespace
}  // namespace zefra_core::session
