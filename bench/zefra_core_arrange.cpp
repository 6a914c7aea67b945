// Arranging a whole selection into a near-square grid on boards of 1,000 and 10,000 elements,
// every element selected. The step is undone outside the timing, so every round starts from the
// same scattered board. Goal: within 2x per element between the sizes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "session_bench.hpp"
#include "zefra_core/session.hpp"

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

Json make_arrange_board(int n) {
  Json elements = Json::array();
  for (int i = 0; i < n; ++i) {
    // Scattered, of a few sizes, so the reading order has real work to do.
    elements.push_back(Json{{"id", "E" + std::to_string(i)},
                            {"kind", i % 2 == 0 ? "rectangle" : "ellipse"},
                            {"x", (i * 7919 % 5000) * 3.5},
                            {"y", (i * 104729 % 4000) * 2.25},
                            {"width", 20 + i % 7 * 4},
                            {"height", 16 + i % 5 * 6}});
  }
  return Json{{"elements", std::move(elements)}};
}

void BM_ArrangeGrid(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto opened = Session::open(make_arrange_board(n));
  if (!opened.ok()) {
    state.SkipWithError("open failed");
    return;
  }
  auto s = std::make_unique<Session>(std::move(opened).value());
  Json selection = Json::array();
  for (int i = 0; i < n; ++i) selection.push_back("E" + std::to_string(i));
  const Json request = {{"op", "arrangeGrid"}, {"selection", selection}, {"gap", 8}};
  bench_session::op_and_undo(state, *s, request);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ArrangeGrid)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
