// Structural commands on boards of 1,000 and 100,000 elements: insert one element, duplicate,
// group and delete ten, paste ten. Each operation is undone outside the timing, so every round
// starts from the same board. The work should follow the change: within 2x between the sizes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "session_bench.hpp"
#include "zefra_core/session.hpp"

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

Json make_structure_board(int n) {
  return bench_board::board(n, bench_board::Kinds::kRectanglesAndEllipses);
}

std::unique_ptr<Session> open_structure_session(int n) {
  static std::map<int, Json> boards;
  auto it = boards.find(n);
  if (it == boards.end()) it = boards.emplace(n, make_structure_board(n)).first;
  auto opened = Session::open(it->second);
  if (!opened.ok()) return nullptr;
  return std::make_unique<Session>(std::move(opened).value());
}

Json ten_ids() {
  Json ids = Json::array();
  for (int i = 100; i < 110; ++i) ids.push_back("E" + std::to_string(i));
  return ids;
}

// Runs the request, then undoes its step untimed.
void run_and_undo(benchmark::State& state, const Json& request) {
  auto s = open_structure_session(static_cast<int>(state.range(0)));
  if (!s) {
    state.SkipWithError("open failed");
    return;
  }
  bench_session::op_and_undo(state, *s, request);
}

void BM_InsertOne(benchmark::State& state) {
  run_and_undo(state, Json{{"op", "insert"},
                           {"elements", Json::array({Json{{"id", "NEW"},
                                                          {"kind", "rectangle"},
                                                          {"x", 5},
                                                          {"y", 5},
                                                          {"width", 10},
                                                          {"height", 10}}})}});
}

void BM_DuplicateTen(benchmark::State& state) {
  run_and_undo(state, Json{{"op", "duplicate"}, {"selection", ten_ids()}, {"offset", {10, 10}}});
}

void BM_GroupTen(benchmark::State& state) {
  run_and_undo(state, Json{{"op", "group"}, {"selection", ten_ids()}});
}

void BM_DeleteTen(benchmark::State& state) {
  run_and_undo(state, Json{{"op", "delete"}, {"selection", ten_ids()}});
}

void BM_PasteTen(benchmark::State& state) {
  Json elements = Json::array();
  for (int i = 0; i < 10; ++i) {
    elements.push_back(Json{{"id", "C" + std::to_string(i)},
                            {"kind", "rectangle"},
                            {"x", i * 20},
                            {"y", 0},
                            {"width", 10},
                            {"height", 10}});
  }
  run_and_undo(state, Json{{"op", "paste"}, {"elements", std::move(elements)}});
}

BENCHMARK(BM_InsertOne)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DuplicateTen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupTen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteTen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteTen)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
