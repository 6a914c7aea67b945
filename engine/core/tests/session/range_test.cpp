#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace range_test {
namespace {

using fixtures::open_board;

// "f" is a frame holding "c" far out, close to the stored limit of 1e37.
constexpr const char* kBoard = R"({"elements":[
  {"id":"a","kind":"rectangle","x":10,"y":20,"width":30,"height":40},
  {"id":"f","kind":"frame","x":0,"y":0,"width":100,"height":100},
  {"id":"c","kind":"rectangle","x":9e36,"y":5,"width":10,"height":10,"frameId":"f"}]})";

TEST(StoredRange, RefusesMovesAndValuesBeyondItAndLeavesTheBoardAsItWas) {
  const char* refused[] = {
      // A name without a handler moves by "offset" in the fallback.
      R"({"op":"nope","moved":["a"],"offset":[1e39,18446744073709551615]})",
      R"({"op":"nope","moved":["a"],"offset":[0,-2e37]})",
      R"({"op":"set","changes":[{"id":"a","x":1e39}]})",
      R"({"op":"set","changes":[{"id":"a","width":-2e37}]})",
      R"({"op":"set","changes":[{"id":"a","y":1e300,"name":"far"}]})",
      // The frame stays in range; the child it carries would not.
      R"({"op":"nope","moved":["f"],"offset":[5e36,0]})",
  };
  for (const char* request : refused) {
    SCOPED_TRACE(request);
    Session s = open_board(kBoard);
    const std::string before = s.document().dump();
    const Json answer = s.op(Json::parse(request));
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_FALSE(answer.contains("step"));
    EXPECT_EQ(s.document().dump(), before);
    EXPECT_TRUE(s.undo_steps().empty());
    EXPECT_EQ(s.tree_problem(), std::nullopt);
    // The session goes on working after the refusal.
    const Json next = s.op(Json::parse(R"({"op":"nope","moved":["a"],"offset":[1,0]})"));
    EXPECT_FALSE(next.contains("error")) << next.dump();
    EXPECT_EQ(s.undo_steps().size(), 1u);
  }
}

TEST(StoredRange, MovesFarOutButWithinItAreKept) {
  Session s = open_board(kBoard);
  const Json answer = s.op(Json::parse(R"({"op":"nope","moved":["a"],"offset":[1e36,-1e36]})"));
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_TRUE(answer.contains("step"));
  const std::optional<Json> a = element_of(s, *s.node("a"));
  ASSERT_TRUE(a);
  EXPECT_NEAR((*a)["x"].get<double>(), 1e36, 1e30);
  EXPECT_NEAR((*a)["y"].get<double>(), -1e36, 1e30);
}

}  // namespace
}  // namespace range_test
}  // namespace zefra_core::session
