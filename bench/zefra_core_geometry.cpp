// Alignment, distribution, board search and frame stepping on boards of growing size.
// Align and distribute move 1,000 selected elements on boards of 1,000 and 100,000 elements and
// are undone outside the timing; the work should follow the selection, within 2x between the
// sizes. Search reads every element: linear in the board, run on the worker pool (the one-thread
// run beside it shows the gain). Frame stepping walks boards of 1,000 and 10,000 frames.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include <tbb/global_control.h>

#include "session_bench.hpp"
#include "zefra_core/session.hpp"

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

Json make_geometry_board(int n, bool frames) {
  Json elements = Json::array();
  for (int i = 0; i < n; ++i) {
    Json e{{"id", "E" + std::to_string(i)},
           {"kind", frames ? "frame" : (i % 2 == 0 ? "rectangle" : "text")},
           {"x", (i % 300) * 30.5},
           {"y", (i / 300) * 20.25},
           {"width", 24.5},
           {"height", 16},
           {"name", "item " + std::to_string(i)}};
    if (!frames && i % 2 == 1) e["text"] = i % 97 == 0 ? "Blue whale" : "plain words here";
    elements.push_back(std::move(e));
  }
  return Json{{"elements", std::move(elements)}};
}

std::unique_ptr<Session> open_geometry_session(int n, bool frames) {
  static std::map<std::pair<int, bool>, Json> boards;
  auto it = boards.find({n, frames});
  if (it == boards.end()) it = boards.emplace(std::make_pair(n, frames), make_geometry_board(n, frames)).first;
  auto opened = Session::open(it->second);
  if (!opened.ok()) return nullptr;
  return std::make_unique<Session>(std::move(opened).value());
}

Json first_ids(int count) {
  Json ids = Json::array();
  for (int i = 0; i < count; ++i) ids.push_back("E" + std::to_string(i));
  return ids;
}

// Runs the request, then undoes its step untimed.
void run_and_undo(benchmark::State& state, const Json& request) {
  auto s = open_geometry_session(static_cast<int>(state.range(0)), false);
  if (!s) {
    state.SkipWithError("open failed");
    return;
  }
  bench_session::op_and_undo(state, *s, request);
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_AlignThousand(benchmark::State& state) {
  run_and_undo(state, Json{{"op", "align"}, {"to", "top"}, {"selection", first_ids(1000)}});
}
BENCHMARK(BM_AlignThousand)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DistributeThousand(benchmark::State& state) {
  run_and_undo(state, Json{{"op", "distribute"}, {"selection", first_ids(1000)}});
}
BENCHMARK(BM_DistributeThousand)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void search_board(benchmark::State& state, int threads) {
  std::unique_ptr<tbb::global_control> limit;
  if (threads > 0) {
    limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                  threads);
  }
  auto s = open_geometry_session(static_cast<int>(state.range(0)), false);
  if (!s) {
    state.SkipWithError("open failed");
    return;
  }
  const Json request{{"op", "search"}, {"query", "blue WHALE"}};
  for (auto _ : state) {
    const Json answer = s->op(request);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Search(benchmark::State& state) { search_board(state, 0); }
BENCHMARK(BM_Search)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchOneThread(benchmark::State& state) { search_board(state, 1); }
BENCHMARK(BM_SearchOneThread)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepFrame(benchmark::State& state) {
  auto s = open_geometry_session(static_cast<int>(state.range(0)), true);
  if (!s) {
    state.SkipWithError("open failed");
    return;
  }
  const Json request{{"op", "stepFrame"}, {"ids", {"E500"}}, {"forward", true}};
  for (auto _ : state) {
    const Json answer = s->op(request);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StepFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
