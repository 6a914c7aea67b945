// What the C boundary adds to a board operation: a one-element "set" on boards of 1,000 and
// 100,000 elements through ce_core_op (request text in, answer text out) against Session::op
// called directly with a parsed request, and against the direct call that parses the same text
// and writes its answer as text itself. The boundary should add under 10% to the direct call.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "zefra_core/session.hpp"
#include "zefra_engine/ce.h"

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

std::string board_text(int n) {
  return bench_board::board(n, bench_board::Kinds::kRectanglesAndEllipses).dump();
}

const std::string& board(int n) {
  static std::map<int, std::string> boards;
  auto it = boards.find(n);
  if (it == boards.end()) it = boards.emplace(n, board_text(n)).first;
  return it->second;
}

// The two requests alternate, so every call changes the element.
const std::string kSet[2] = {
    R"({"op":"set","changes":[{"id":"E7","x":10}],"selection":["E7"]})",
    R"({"op":"set","changes":[{"id":"E7","x":20}],"selection":["E7"]})",
};

std::unique_ptr<Session> direct_session(int n) {
  auto opened = Session::open(Json::parse(board(n)));
  if (!opened.ok()) return nullptr;
  auto s = std::make_unique<Session>(std::move(opened).value());
  s->set_compact();
  return s;
}

void BM_SessionOpDirect(benchmark::State& state) {
  auto s = direct_session(static_cast<int>(state.range(0)));
  const Json requests[2] = {Json::parse(kSet[0]), Json::parse(kSet[1])};
  int i = 0;
  for (auto _ : state) {
    Json answer = s->op(requests[++i % 2]);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SessionOpDirectText(benchmark::State& state) {
  auto s = direct_session(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    std::string answer = s->op(Json::parse(kSet[++i % 2])).dump();
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CeCoreOp(benchmark::State& state) {
  CeSession* s = ce_core_open(board(static_cast<int>(state.range(0))).c_str());
  int i = 0;
  for (auto _ : state) {
    char* answer = ce_core_op(s, kSet[++i % 2].c_str());
    benchmark::DoNotOptimize(answer);
    ce_core_string_free(answer);
  }
  ce_core_close(s);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SessionOpDirect)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionOpDirectText)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CeCoreOp)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
