#include "zefra_core/workspace/moves.hpp"

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zefra_core::workspace {
namespace {

const std::string kComposed = "/w/Caf\xC3\xA9.zefraboard";
const std::string kDecomposed = "/w/Cafe\xCC\x81.zefraboard";

TEST(BoardMoves, EmptyRecordAnswersThePathInNfc) {
  const Moves m;
  EXPECT_EQ(m.count(), 0u);
  EXPECT_EQ(m.target_since(kDecomposed, 0), kComposed);
}

TEST(BoardMoves, FollowsMovesAfterTheMark) {
  Moves m;
  m.note("A", "B");           // 1
  m.note("B", "C");           // 2
  m.note("D", "E");           // 3
  m.note("E", std::nullopt);  // 4
  m.note("F", "G");           // 5
  m.note("F", "H");           // 6
  const struct {
    const char* path;
    std::uint64_t since;
    std::optional<std::string> target;
  } cases[] = {
      {"A", 0, "C"},          {"A", 1, "A"}, {"B", 1, "C"}, {"D", 0, std::nullopt}, {"D", 4, "D"},
      {"E", 3, std::nullopt}, {"F", 0, "G"}, {"F", 5, "H"}, {"F", 6, "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " since " + std::to_string(c.since));
    EXPECT_EQ(m.target_since(c.path, c.since), c.target);
  }
  EXPECT_EQ(m.count(), 6u);
}

TEST(BoardMoves, BackAndForthEndsAtTheLastMove) {
  Moves m;
  m.note("A", "B");
  m.note("B", "A");
  m.note("A", "B");
  EXPECT_EQ(m.target_since("A", 0), "B");
  EXPECT_EQ(m.target_since("A", 2), "B");
  EXPECT_EQ(m.target_since("B", 0), "B");
}

// However many renames a board went through, the save goes to its last name.
TEST(BoardMoves, LongChainsReachTheFinalTarget) {
  Moves m;
  constexpr int kHops = 300;
  for (int i = 1; i <= kHops; ++i) m.note("A" + std::to_string(i), "A" + std::to_string(i + 1));
  EXPECT_EQ(m.target_since("A1", 0), "A" + std::to_string(kHops + 1));
  EXPECT_EQ(m.target_since("A1", 1), "A1");
  EXPECT_EQ(m.target_since("A150", 149), "A" + std::to_string(kHops + 1));
}

TEST(BoardMoves, ComposedAndDecomposedPathsAreOne) {
  Moves m;
  m.note(kDecomposed, "/w/Other.zefraboard");
  m.note("/w/Other.zefraboard", kDecomposed);
  EXPECT_EQ(m.target_since(kComposed, 0), kComposed);
  EXPECT_EQ(m.target_since(kComposed, 1), kComposed);
  EXPECT_EQ(m.target_since("/w/Other.zefraboard", 0), kComposed);
}

TEST(BoardMoves, ProcessRecordCountsFromItsMark) {
  const std::uint64_t mark = move_count();
  note_moved("/p/process-a", "/p/process-b");
  note_moved("/p/process-b", std::nullopt);
  EXPECT_EQ(move_count(), mark + 2);
  EXPECT_EQ(save_target_since("/p/process-a", mark), std::nullopt);
  EXPECT_EQ(save_target_since("/p/process-a", mark + 2), "/p/process-a");
  EXPECT_EQ(&moves(), &moves());
}

// Recording and asking from several threads at once: every chain a thread builds must answer its
// own last link, and the count must hold every move.
TEST(BoardMoves, ProcessRecordServesSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kSteps = 200;
  const std::uint64_t mark = move_count();
  std::latch go(kThreads + 1);
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> answers(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      const std::string base = "/threads/" + std::to_string(t) + "/";
      for (int i = 0; i < kSteps; ++i) {
        note_moved(base + std::to_string(i), base + std::to_string(i + 1));
        (void)save_target_since(base + "0", mark);
        (void)move_count();
      }
      answers[t] = save_target_since(base + "0", mark);
    });
  }
  go.arrive_and_wait();
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(move_count(), mark + kThreads * kSteps);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(answers[t], "/threads/" + std::to_string(t) + "/" + std::to_string(kSteps));
  }
}

}  // namespace
}  // namespace zefra_core::workspace
