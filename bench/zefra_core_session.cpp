// The board session on boards of 1,000 and 100,000 elements: opening (beside nlohmann's bare parse
// of the same board text, which it should stay within 1.5x of), a "set" of one element (light and
// settling), undo and redo of that step, and the delta after a one-element change. The
// one-element operations should cost about the same on both board sizes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "zefra_core/session.hpp"

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

Json make_board(int n) {
  return bench_board::board(n, bench_board::Kinds::kRectanglesAndEllipses);
}

const Json& board(int n) {
  static std::map<int, Json> boards;
  auto it = boards.find(n);
  if (it == boards.end()) it = boards.emplace(n, make_board(n)).first;
  return it->second;
}

std::unique_ptr<Session> open_session(int n) {
  auto opened = Session::open(board(n));
  if (!opened.ok()) return nullptr;
  return std::make_unique<Session>(std::move(opened).value());
}

Json set_x(double x) {
  return Json{{"op", "set"},
              {"changes", Json::array({Json{{"id", "E7"}, {"x", x}}})},
              {"selection", Json::array({"E7"})}};
}

void BM_Open(benchmark::State& state) {
  const Json& b = board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto opened = Session::open(b);
    benchmark::DoNotOptimize(opened);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// nlohmann's bare parse of the same board's text: the yardstick for opening.
void BM_ParseBoardText(benchmark::State& state) {
  const std::string text = board(static_cast<int>(state.range(0))).dump();
  for (auto _ : state) {
    Json parsed = Json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_SetName(benchmark::State& state) {
  auto s = open_session(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    Json answer =
        s->op(Json{{"op", "set"},
                   {"changes", Json::array({Json{{"id", "E7"}, {"name", std::to_string(++i)}}})}});
    benchmark::DoNotOptimize(answer);
  }
}

void BM_SetX(benchmark::State& state) {
  auto s = open_session(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    Json answer = s->op(set_x(++i % 2 == 0 ? 10.0 : 20.0));
    benchmark::DoNotOptimize(answer);
  }
}

void BM_UndoRedo(benchmark::State& state) {
  auto s = open_session(static_cast<int>(state.range(0)));
  const std::uint64_t step = s->op(set_x(99))["step"].get<std::uint64_t>();
  for (auto _ : state) {
    auto undone = s->undo_step(step, false);
    auto redone = s->undo_step(step, true);
    benchmark::DoNotOptimize(undone);
    benchmark::DoNotOptimize(redone);
  }
}

void BM_DeltaAfterOneChange(benchmark::State& state) {
  auto s = open_session(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::uint64_t since = s->doc.dirty.revision;
    s->op(set_x(++i % 2 == 0 ? 10.0 : 20.0));
    state.ResumeTiming();
    Json delta = s->delta(since, {}, false);
    benchmark::DoNotOptimize(delta);
  }
}

BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBoardText)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetName)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetX)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoRedo)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeltaAfterOneChange)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
