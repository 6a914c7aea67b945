#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace draft_paste_test {
namespace {

using fixtures::open_elements;
using fixtures::record;
using fixtures::rect;

Session board() {
  return open_elements(Json::array({rect("a", 0, 0), rect("b", 50, 0),
                                    Json{{"id", "f"},
                                         {"kind", "frame"},
                                         {"x", 1000},
                                         {"y", 0},
                                         {"width", 500},
                                         {"height", 400}}}));
}

struct DraftCase {
  const char* name;
  std::vector<const char*> drafts;
  const char* commit;
  // The committed answer's keys, or the literal answer for nothing or a fallback.
  const char* want;
};

TEST(SessionDraft, CommitsAsOneOperationOrFallsBack) {
  const DraftCase cases[] = {
      {"add then set inserts the latest record",
       {R"({"op":"draft","add":[{"id":"n","kind":"rectangle","x":1}]})",
        R"({"op":"draft","set":[{"el":{"id":"n","kind":"rectangle","x":7}}]})"},
       R"({"op":"commitDraft"})", "insert n x=7"},
      {"add then remove is nothing",
       {R"({"op":"draft","add":[{"id":"n"}]})", R"({"op":"draft","remove":["n"]})"},
       R"({"op":"commitDraft"})", R"({"changed":[],"removed":[]})"},
      {"a moved element becomes a set of x and y",
       {R"({"op":"draft","set":[{"el":{"id":"a","kind":"rectangle","x":5,"y":6,"width":10,"height":10},
            "base":{"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10}}]})"},
       R"({"op":"commitDraft"})", "set a x=5"},
      {"a changed group falls back",
       {R"({"op":"draft","set":[{"el":{"id":"a","groupIds":["g"]},"base":{"id":"a"}}]})"},
       R"({"op":"commitDraft"})", R"({"changed":[],"removed":[],"fallback":true})"},
      {"removals delete",
       {R"({"op":"draft","remove":[{"id":"b","base":{"id":"b"}}]})"}, R"({"op":"commitDraft"})",
       "delete b"},
      {"place with an edit as well is not one operation",
       {R"({"op":"draft","add":[{"id":"n","kind":"rectangle"}]})",
        R"({"op":"draft","remove":["b"]})"},
       R"({"op":"commitDraft","place":true})",
       R"({"changed":[],"removed":[],"fallback":true})"},
      {"place with only added elements inserts them placed",
       {R"({"op":"draft","add":[{"id":"n","kind":"rectangle","x":1010,"y":10,"width":5,"height":5}]})"},
       R"({"op":"commitDraft","place":true})", "insert n x=1010"},
      {"no draft", {}, R"({"op":"commitDraft"})", R"({"changed":[],"removed":[]})"},
  };
  for (const DraftCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = board();
    const std::string before = s.document().dump();
    for (const char* d : c.drafts) {
      const Json answer = s.op(Json::parse(d));
      EXPECT_FALSE(answer.contains("step"));
      EXPECT_TRUE(answer.contains("draft"));
    }
    EXPECT_EQ(s.document().dump(), before);
    const Json answer = s.op(Json::parse(c.commit));
    const std::string want = c.want;
    if (want.front() == '{') {
      EXPECT_EQ(answer, Json::parse(want));
      EXPECT_EQ(s.document().dump(), before);
      continue;
    }
    EXPECT_TRUE(answer.contains("step")) << answer.dump();
    EXPECT_FALSE(s.draft());
    if (want.rfind("insert n", 0) == 0) {
      EXPECT_EQ(record(s, "n")["x"], std::stod(want.substr(want.find('=') + 1)));
      if (want == "insert n x=1010") {
        EXPECT_EQ(record(s, "n")["frameId"], "f");
      }
    } else if (want == "set a x=5") {
      EXPECT_EQ(record(s, "a")["x"], 5);
      EXPECT_EQ(record(s, "a")["y"], 6);
    } else if (want == "delete b") {
      EXPECT_FALSE(s.node("b"));
    }
  }
}

TEST(SessionDraft, DropAnswersWhatToPutBackAndStaleDraftsFallBack) {
  Session s = board();
  (void)s.op(Json::parse(R"({"op":"draft","add":[{"id":"n"}],
      "set":[{"el":{"id":"a","x":3},"base":{"id":"a","x":0}}]})"));
  (void)s.op(Json::parse(R"({"op":"draft","remove":["a",{"id":"b","base":{"id":"b","x":50}}]})"));
  EXPECT_EQ(s.op(Json::parse(R"({"op":"dropDraft"})")),
            Json::parse(R"({"back":[{"id":"a","x":0},{"id":"b","x":50}],"gone":["n"]})"));

  (void)s.op(Json::parse(R"({"op":"draft","set":[{"el":{"id":"a","x":3},"base":{"id":"a","x":0}}]})"));
  (void)s.op(Json::parse(R"({"op":"set","changes":[{"id":"b","x":70}]})"));
  EXPECT_EQ(s.op(Json::parse(R"({"op":"commitDraft"})")),
            Json::parse(R"({"changed":[],"removed":[],"fallback":true})"));
}

TEST(SessionDraft, EditLimits) {
  for (const std::size_t n : {500u, 501u}) {
    Json elements = Json::array();
    Json sets = Json::array();
    for (std::size_t i = 0; i < n; ++i) {
      const std::string id = "e" + std::to_string(i);
      elements.push_back(rect(id, static_cast<double>(i), 0));
      sets.push_back(Json{{"el", Json{{"id", id}, {"x", 1}}}, {"base", Json{{"id", id}, {"x", 0}}}});
    }
    Session s = open_elements(elements);
    (void)s.op(Json{{"op", "draft"}, {"set", sets}});
    const Json answer = s.op(Json::parse(R"({"op":"commitDraft"})"));
    EXPECT_EQ(answer.contains("fallback"), n > 500) << n;
  }
}

std::vector<std::string> strings(const Json& list) {
  std::vector<std::string> out;
  for (const Json& v : list) out.push_back(v.get<std::string>());
  return out;
}

TEST(SessionPaste, PlacesBySelectionViewAndMode) {
  const Json a = rect("a", 0, 0);
  {
    // The copied layer still selected: the copy lands on it, directly above it.
    Session s = board();
    const Json answer = s.op(Json{{"op", "paste"},
                                  {"elements", Json::array({a})},
                                  {"selection", Json::array({"a"})}});
    ASSERT_EQ(answer["selection"].size(), 1u);
    const std::string copy = answer["selection"][0];
    EXPECT_EQ(record(s, copy)["x"], 0);
    EXPECT_EQ(s.element_ids_under(s.doc.get(s.root)->children)[1], copy);
    EXPECT_TRUE(answer.contains("step"));
  }
  {
    // A selected frame with a source offset that fits, and one that does not.
    for (const auto& [sx, want] : {std::pair{950.0, 1050.0}, std::pair{550.0, 1200.0}}) {
      Session s = board();
      const Json answer = s.op(Json{{"op", "paste"},
                                    {"elements", Json::array({rect("p", 1000, 0, 100, 10)})},
                                    {"source", Json::array({sx, 0})},
                                    {"selection", Json::array({"f"})}});
      const Json r = record(s, answer["selection"][0]);
      EXPECT_EQ(r["x"], want);
      EXPECT_EQ(r["frameId"], "f");
    }
  }
  {
    // Far from the view with nothing selected: centred in the view on the page.
    Session s = board();
    const Json answer = s.op(Json{{"op", "paste"},
                                  {"elements", Json::array({a})},
                                  {"view", Json::array({5000, 5000, 200, 100})}});
    const Json r = record(s, answer["selection"][0]);
    EXPECT_EQ(r["x"], 5095);
    EXPECT_EQ(r["y"], 5045);
  }
  {
    // A pasted frame carries its children; two records share one fresh group per placement.
    Session s = board();
    const Json answer = s.op(Json::parse(R"({"op":"paste","elements":[
        {"id":"F","kind":"frame","x":0,"y":500,"width":100,"height":100},
        {"id":"c","kind":"rectangle","x":10,"y":510,"width":10,"height":10,"frameId":"F"},
        {"id":"g1","kind":"rectangle","x":300,"y":500,"width":10,"height":10,"groupIds":["G"]},
        {"id":"g2","kind":"rectangle","x":320,"y":500,"width":10,"height":10,"groupIds":["G"]}]})"));
    const std::vector<std::string> sel = strings(answer["selection"]);
    ASSERT_EQ(sel.size(), 3u);
    EXPECT_EQ(s.doc.get(*s.node(sel[0]))->children.size(), 1u);
    EXPECT_EQ(record(s, sel[1])["groupIds"], record(s, sel[2])["groupIds"]);
    EXPECT_NE(record(s, sel[1])["groupIds"][0], "G");
  }
}

TEST(SessionPaste, ReplaceDeletesOnlyLayersSomethingWasPastedOver) {
  Session s = board();
  Json answer = s.op(Json{{"op", "paste"},
                          {"mode", "replace"},
                          {"elements", Json::array({rect("p", 0, 0, 5, 5)})},
                          {"selection", Json::array({"a", "b"})}});
  EXPECT_EQ(answer["selection"].size(), 2u);
  EXPECT_FALSE(s.node("a") && s.doc.get(*s.node("a")));
  EXPECT_EQ(record(s, answer["selection"][1])["x"], 50);
  EXPECT_EQ(answer["removed"], Json::parse(R"(["a","b"])"));

  // Records without a usable id insert nothing: the selected layer stays.
  const std::string before = s.document().dump();
  answer = s.op(Json{{"op", "paste"},
                     {"mode", "replace"},
                     {"elements", Json::array({Json{{"kind", "rectangle"}}})},
                     {"selection", Json::array({"f"})}});
  EXPECT_EQ(answer["selection"], Json::array());
  EXPECT_FALSE(answer.contains("step"));
  EXPECT_EQ(s.document().dump(), before);
}

}  // namespace
}  // namespace draft_paste_test
}  // namespace zefra_core::session
