// The box snapper at its bounds: building from the most boxes it takes (20,001, with the spacing
// walk cut at 99,999 pairs per axis) and one query among them.
#include <benchmark/benchmark.h>

#include <random>

#include "zefra_core/snap.hpp"

namespace {

namespace snap = zefra_core::snap;

std::vector<snap::R> row_of_boxes(std::size_t n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> jitter(0, 30);
  std::vector<snap::R> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({60.0 * double(i), jitter(rng), 40, 40});
  return out;
}

void BM_SnapperBuild(benchmark::State& state) {
  const std::vector<snap::R> boxes = row_of_boxes(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(snap::Snapper(boxes, {}, {}));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SnapperBuild)->Arg(100)->Arg(20001)->Unit(benchmark::kMicrosecond);

void BM_SnapperDragStep(benchmark::State& state) {
  const snap::Snapper s(row_of_boxes(std::size_t(state.range(0))), {}, {});
  double dx = 0;
  for (auto _ : state) {
    dx = dx > 1000 ? 0 : dx + 1.3;
    benchmark::DoNotOptimize(s.drag_measured({500, 0, 40, 40}, dx, dx / 3, false, false, 8, 2));
  }
}
BENCHMARK(BM_SnapperDragStep)->Arg(100)->Arg(20001);

}  // namespace
