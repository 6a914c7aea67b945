// Connector routing: one elbow route searched among 10 and 1,000 obstacles, and moving a shape
// that 0 or 100 connectors are bound to through a board operation (the move, the following of
// every bound connector and the answer). Moves go back and forth, so every round does the same.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zefra_core/connectors.hpp"
#include "zefra_core/session.hpp"

namespace {

namespace cn = zefra_core::connectors;
using zefra_core::session::Json;
using zefra_core::session::Session;

// Small boxes scattered over the area between the two ends, the ends' own boxes first.
std::vector<cn::Box> scattered(int n) {
  std::vector<cn::Box> out{{0, 0, 100, 100}, {2900, 1900, 100, 100}};
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(150, 2800), y(-200, 2200);
  while (static_cast<int>(out.size()) < n) out.push_back({x(rng), y(rng), 40, 30});
  return out;
}

void BM_RouteAmongObstacles(benchmark::State& state) {
  const std::vector<cn::Box> boxes = scattered(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(cn::path_dirs("elbow", cn::P{1, 0}, cn::P{-1, 0}, boxes,
                                           cn::Axis::None, {106, 50}, {2894, 1950}, 0, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RouteAmongObstacles)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A hub shape with `bound` elbow arrows from it to shapes in a ring, and 1,000 other shapes.
std::unique_ptr<Session> hub_board(int bound) {
  Json elements = Json::array();
  elements.push_back(Json{{"id", "hub"}, {"kind", "rectangle"}, {"x", 0}, {"y", 0},
                          {"width", 100}, {"height", 100}});
  for (int i = 0; i < 1000; ++i) {
    elements.push_back(Json{{"id", "s" + std::to_string(i)}, {"kind", "rectangle"},
                            {"x", 400 + (i % 40) * 150}, {"y", -3000 + (i / 40) * 250},
                            {"width", 100}, {"height", 80}});
  }
  for (int i = 0; i < bound; ++i) {
    elements.push_back(Json{{"id", "c" + std::to_string(i)}, {"kind", "arrow"},
                            {"route", "elbow"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1},
                            {"points", {{0, 0}, {1, 1}}}, {"startBinding", "hub"},
                            {"endBinding", "s" + std::to_string(i * 7 % 1000)}});
  }
  auto opened = Session::open(Json{{"elements", std::move(elements)}});
  if (!opened.ok()) return nullptr;
  auto s = std::make_unique<Session>(std::move(opened).value());
  (void)s->follow_connectors(0);
  return s;
}

void BM_MoveBoundShape(benchmark::State& state) {
  const std::unique_ptr<Session> s = hub_board(static_cast<int>(state.range(0)));
  if (!s) {
    state.SkipWithError("board did not open");
    return;
  }
  double dy = 37;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        s->op(Json{{"op", "move"}, {"moved", {"hub"}}, {"offset", {0, dy}}}));
    dy = -dy;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveBoundShape)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
