// Input library speed: point hit tests and picks against index size, marquee layers, splicing
// rows into a large index, and one move-drag event with many selected elements.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "board_items.hpp"
#include "zefra_app/input.hpp"

namespace {

using namespace zefra_app;

std::vector<board::Item> scatter(size_t n, uint32_t seed = 1) {
  return bench_items::scatter(n, board::kImage, seed);
}

void BM_HitAndPick(benchmark::State& state) {
  board::Board b;
  b.set(scatter(size_t(state.range(0))));
  std::mt19937 rng(2);
  const double side = std::sqrt(double(state.range(0))) * 300;
  std::uniform_real_distribution<double> pos(0, side);
  for (auto _ : state) {
    double x = pos(rng), y = pos(rng);
    auto r = b.hit(x, y, 1);
    if (r) benchmark::DoNotOptimize(b.pick_target(*r, false, false));
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HitAndPick)->Arg(1000)->Arg(100000);

void BM_MarqueeLayers(benchmark::State& state) {
  board::Board b;
  b.set(scatter(size_t(state.range(0))));
  std::vector<uint32_t> rows(b.size());
  for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
  const board::Rect all{-1e6, -1e6, 2e6, 2e6};
  for (auto _ : state) benchmark::DoNotOptimize(b.marquee_layers(rows, std::nullopt, false, true, all));
  state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}
BENCHMARK(BM_MarqueeLayers)->Arg(10000);

void BM_SpliceHundredInto(benchmark::State& state) {
  const auto rows = scatter(size_t(state.range(0)));
  std::vector<int64_t> order;
  for (int64_t i = 0; i < int64_t(rows.size()); ++i) {
    order.push_back(i);
    if (i % 1000 == 0) order.push_back(-1);
  }
  for (auto _ : state) {
    state.PauseTiming();
    board::Board b;
    b.set(rows);
    state.ResumeTiming();
    b.splice(order, {});
    benchmark::DoNotOptimize(b.items.data());
  }
}
BENCHMARK(BM_SpliceHundredInto)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MoveDragWithSelection(benchmark::State& state) {
  input::App app;
  app.board.set(scatter(100000));
  std::vector<uint32_t> sel;
  for (uint32_t i = 0; i < uint32_t(state.range(0)); ++i) sel.push_back(i * 7);
  app.board.select(sel, 1);
  input::InputEvent press;
  press.kind = CE_KIND_DOWN;
  press.stage = CE_STAGE_ELEMENT;
  press.label = sel[0];
  press.selected = sel.size();
  press.context = CE_CTX_SNAP | CE_CTX_GRID;
  press.width = 1600, press.height = 1000;
  app.input(press);
  input::InputEvent drag = press;
  drag.kind = CE_KIND_DRAG;
  double x = 0;
  for (auto _ : state) {
    drag.view = {x += 1, 3};
    benchmark::DoNotOptimize(app.input(drag));
  }
}
BENCHMARK(BM_MoveDragWithSelection)->Arg(1000);

}  // namespace
