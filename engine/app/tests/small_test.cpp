#include "zefra_app/small.hpp"

#include <gtest/gtest.h>

#include "app_fixtures.hpp"
#include "zefra_app/input.hpp"

namespace zefra_app::small {
namespace {

using test::row;

TEST(SmallTools, TypedSpacingEntry) {
  input::App app;
  auto run = [&](const char* op, std::vector<double> n, const char* text = "") {
    return step(app, op, n, text, {});
  };
  EXPECT_EQ(run("spacingBegin", {24.9, 7}).text, "24");
  Answer a = run("spacingKey", {20, 0}, "3");
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.text, "3") << "the first key replaces the initial value";
  EXPECT_EQ(run("spacingKey", {19, 0}, "2").text, "32");
  EXPECT_EQ(run("spacingKey", {0, 0}, "a").code, 4);
  EXPECT_EQ(run("spacingKey", {19, 0x100000}, "2").code, 4);
  EXPECT_EQ(run("spacingKey", {51, 0}).text, "3");
  a = run("spacingCommit", {24});
  EXPECT_EQ(a.numbers, (std::vector<double>{3, 7}));
  EXPECT_EQ(run("spacingCommit", {24}).code, 0) << "no entry any more";

  run("spacingBegin", {-3.5, 1});
  EXPECT_EQ(app.small.spacing_text, "-3");
  EXPECT_EQ(run("spacingKey", {51, 0}).text, "") << "delete on a fresh entry empties it";
  run("spacingKey", {0, 0}, "10 + 10%");
  EXPECT_EQ(run("spacingCommit", {40}).numbers, (std::vector<double>{14, 1}));
  run("spacingBegin", {5, 1});
  EXPECT_EQ(run("spacingKey", {53, 0}).code, 3);
  EXPECT_EQ(run("nonsense", {}).code, -2);
}

TEST(SmallTools, DwellFiresAfterItsTimeOnTheGivenClock) {
  input::App app;
  double now = 10;
  app.clock = [&] { return now; };
  const std::vector<double> target = {1, 5, 5, 10, 10};
  struct S {
    double at;
    std::vector<double> n;
    int64_t code;
  };
  const S steps[] = {{10.0, target, 2}, {10.2, target, 0}, {10.4, target, 1},
                     {10.5, {1, 6, 5, 10, 10}, 2}, {10.6, {0}, 4}};
  for (const S& s : steps) {
    SCOPED_TRACE(s.at);
    now = s.at;
    Answer a = step(app, "dwell", s.n, "", {});
    EXPECT_EQ(a.code, s.code);
    EXPECT_EQ(a.numbers, (std::vector<double>{0.35}));
  }
}

TEST(SmallTools, EyedropperFollowsThenPicks) {
  input::App app;
  step(app, "eyedropStart", {1}, "", {});
  Answer a = step(app, "eyedrop", {2, 950, 50, 0, 0, 0, 1000}, "", {});
  EXPECT_EQ(a.numbers, (std::vector<double>{950, 50, 950 - 117, 50 + 18, 9, 5}));
  a = step(app, "eyedrop", {2, 100, 500, 0, 0, 0, 1000}, "", {});
  EXPECT_EQ(a.numbers[2], 118);
  EXPECT_EQ(a.numbers[3], 500 - 117);
  a = step(app, "eyedrop", {1, 0, 0, 36, 0, 1, 1000}, "", {});
  EXPECT_EQ(a.code, 2);
  EXPECT_EQ(a.numbers, (std::vector<double>{100, 500, 2, 1}));
  EXPECT_EQ(step(app, "eyedrop", {0, 1, 1}, "", {}).code, 0) << "finished";
  EXPECT_EQ(step(app, "eyedropEnd", {}, "", {}).code, 0);
}

TEST(SmallTools, MenuPickSelectsWhatAClickWould) {
  input::App app;
  app.board.set({row("a", 0, 0, 10, 10), row("b", 20, 0, 10, 10)});
  Answer a = step(app, "menu", {5, 5, 1, 0, 1}, "", {});
  EXPECT_EQ(a.code, 1);
  EXPECT_EQ(a.numbers, (std::vector<double>{-1, 0}));
  EXPECT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{0}));
  a = step(app, "menu", {500, 500, 1, 0, 1}, "", {});
  EXPECT_EQ(a.code, 0) << "empty space clears the selection with a mode";
  EXPECT_TRUE(app.board.selected_indices().empty());
}

}  // namespace
}  // namespace zefra_app::small
