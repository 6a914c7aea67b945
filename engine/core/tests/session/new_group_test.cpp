#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace new_group_test {
namespace {

using fixtures::open_elements;
using fixtures::record;
using fixtures::rect;

TEST(NewGroup, GathersTheNewElementsIntoANamedWallBesideTheNearBox) {
  Session s = open_elements(Json::array({rect("old", -1000, -1000)}));
  const Json answer = s.op(Json{{"op", "newGroup"},
                                {"elements", {rect("n1", 0, 0, 40, 30), rect("n2", 60, 0, 40, 30)}},
                                {"name", "  Mood  "},
                                {"near", {100, 50, 200, 80}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  ASSERT_EQ(answer["selection"].size(), 1u) << answer.dump();
  const std::string wall = answer["selection"][0].get<std::string>();
  const Json frame = record(s, wall);
  EXPECT_EQ(frame["kind"], "frame");
  EXPECT_EQ(frame["name"], "Mood");
  // Beside the near box at the default gap of 96, where nothing else lies.
  EXPECT_EQ(frame["x"], 396);
  EXPECT_EQ(frame["y"], 50);
  for (const char* id : {"n1", "n2"}) EXPECT_EQ(record(s, id)["frameId"], wall) << id;
  EXPECT_EQ(s.undo_steps().size(), 1u);
}

TEST(NewGroup, NothingToInsertAnswersAnEmptySelectionAndChangesNothing) {
  Session s = open_elements(Json::array({rect("old", 0, 0)}));
  const std::string before = s.document().dump();
  for (const Json& request : {Json{{"op", "newGroup"}}, Json{{"op", "newGroup"}, {"elements", 7}},
                              Json{{"op", "newGroup"}, {"elements", Json::array()}}}) {
    SCOPED_TRACE(request.dump());
    const Json answer = s.op(request);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["selection"], Json::array());
    EXPECT_EQ(s.document().dump(), before);
  }
}

}  // namespace
}  // namespace new_group_test
}  // namespace zefra_core::session
