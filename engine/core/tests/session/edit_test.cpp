#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace edit_test {
namespace {

using fixtures::open_board;
using fixtures::record;

Session edit_board() {
  return open_board(R"({"elements":[
      {"id":"F","kind":"frame","x":0,"y":0,"width":300,"height":300},
      {"id":"k","kind":"rectangle","x":10,"y":10,"width":10,"height":10,"frameId":"F"},
      {"id":"r","kind":"rectangle","x":500,"y":0,"width":10,"height":10}]})");
}

struct EditCase {
  const char* name;
  const char* request;
  std::optional<Structural> want;
};

TEST(SessionEdit, AppliesOrLeavesTheDocumentAsItWas) {
  using K = Structural::Kind;
  const EditCase cases[] = {
      {"group and element placed", R"({"placed":[{"group":"G","parentFrame":"F"},
          [{"id":"n","kind":"rectangle","x":20,"y":20,"width":5,"height":5,"groupIds":["G"]}]]})",
       std::nullopt},
      {"a layout element is refused before anything changes",
       R"({"placed":[{"group":"G"},[{"id":"x","autoLayoutGroupId":"L"}]]})",
       Structural{K::Moved, "x"}},
      // The group and the first element are placed before the second fails: all go back.
      {"a failure midway", R"({"placed":[{"group":"G"},
          [{"id":"n","kind":"rectangle","groupIds":["G"]}],
          [{"id":"m","kind":"rectangle","frameId":"r"}]],"removed":["r"]})",
       Structural{K::Unknown, "r"}},
      {"an element into itself", R"({"placed":[[{"id":"F","kind":"frame","frameId":"F"}]]})",
       Structural{K::Moved, "F"}},
      {"a changed record that names nothing, after an order",
       R"({"orders":{"c:F":["k"]},"changed":[{"id":"zz"}],"removed":["k"]})",
       Structural{K::Unknown, "zz"}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = edit_board();
    const std::string before = s.document().dump();
    s.doc.begin_journal();
    Json answer;
    EXPECT_EQ(s.edit(Json::parse(c.request), answer), c.want);
    EXPECT_FALSE(s.tree_problem());
    if (c.want) {
      EXPECT_EQ(s.document().dump(), before);
      EXPECT_FALSE(s.node("n"));
      continue;
    }
    EXPECT_EQ(record(s, "n")["groupIds"], Json::array({"G"}));
    EXPECT_EQ(record(s, "n")["frameId"], "F");
    EXPECT_EQ(record(s, "n")["x"], 20);
    // The journal around the call holds the edit, so undoing it restores the board.
    (void)s.doc.restore(std::move(*s.doc.journal));
    s.doc.journal.reset();
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(SessionEdit, RemovedFrameHandsOnItsOtherChildren) {
  Session s = open_board(R"({"elements":[
      {"id":"F","kind":"frame","x":0,"y":0,"width":300,"height":300},
      {"id":"a","kind":"rectangle","x":10,"y":10,"width":10,"height":10,"frameId":"F"},
      {"id":"b","kind":"rectangle","x":30,"y":10,"width":10,"height":10,"frameId":"F"},
      {"id":"z","kind":"rectangle","x":500,"y":0,"width":10,"height":10}]})");
  Json answer;
  ASSERT_EQ(s.edit(Json::parse(R"({"removed":["F","a"]})"), answer), std::nullopt);
  EXPECT_FALSE(s.node("a"));
  EXPECT_EQ(record(s, "b")["x"], 30);
  EXPECT_FALSE(record(s, "b").contains("frameId"));
  EXPECT_FALSE(s.tree_problem());
}

}  // namespace
}  // namespace edit_test
}  // namespace zefra_core::session
