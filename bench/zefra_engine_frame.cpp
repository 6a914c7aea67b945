// The CPU frame build: a view holding a fixed number of pictures and shapes while the stored
// table grows around it, so the cost of the rows out of view shows against the same work in view.
#include <benchmark/benchmark.h>

#include <random>

#include "engine.hpp"
#include "frame.hpp"
#include "zefra_engine/ce_render.h"

namespace {

// `visible` rows on a square grid inside a 2048 x 1536 device-pixel view at scale 2, the rest far
// outside it at the same density.
std::vector<CeElement> frame_board(size_t stored, size_t visible) {
  std::vector<CeElement> rows(stored);
  size_t side = size_t(std::ceil(std::sqrt(double(visible))));
  double cell = 1024.0 / double(side);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (size_t i = 0; i < stored; ++i) {
    CeElement& e = rows[i];
    e = CeElement{};
    size_t k = i < visible ? i : i - visible;
    double ox = i < visible ? 0 : 200000 + double(k / 100000) * 50000;
    e.x = ox + double(k % side) * cell;
    e.y = double((k / side) % 100000) * cell * 0.74;
    e.w = e.h = cell * 0.9;
    e.opacity = 1;
    e.angle = unit(rng) < 0.1 ? 0.3 : 0;
    e.shape = unit(rng) < 0.3 ? 1 : 0;
    e.fill = 0xFF8080FFu;
  }
  return rows;
}

void BM_FrameBuild(benchmark::State& state) {
  size_t stored = size_t(state.range(0)), visible = size_t(state.range(1));
  CeEngine* e = zefra_engine::create_headless(2048, 1536, 2);
  auto rows = frame_board(stored, visible);
  ce_set_elements(e, rows.data(), rows.size());
  zefra_engine::FrameLists lists;
  zefra_engine::State& s = e->shared->state;
  for (auto _ : state) {
    ++s.frame_no;
    zefra_engine::build_frame(s, lists, zefra_engine::Clock::now());
    benchmark::DoNotOptimize(lists.instances.data());
  }
  state.counters["drawn"] = double(s.vis.size());
  state.counters["instances"] = double(lists.instances.size());
  state.SetItemsProcessed(int64_t(state.iterations() * s.vis.size()));
  ce_destroy(e);
}
BENCHMARK(BM_FrameBuild)
    ->Args({100000, 10000})
    ->Args({10000, 10000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
