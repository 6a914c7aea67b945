// Curve fitting of long freehand-like polylines; sizes are the point counts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "quadrel_doc/vector_fit.hpp"

namespace {

using quadrel_doc::geom::Vec2;

// A wobbly spiral with a sharp kink every 250 points, one unit between points.
std::vector<Vec2> stroke(int count) {
  std::vector<Vec2> pts;
  pts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) * 0.02f;
    const float r = 50.0f + t * 5.0f + 3.0f * std::sin(t * 7.0f);
    const float kink = (i / 250) % 2 == 0 ? 0.0f : 8.0f;
    pts.push_back({r * std::cos(t) + kink, r * std::sin(t)});
  }
  return pts;
}

void FitPolyline(benchmark::State& state) {
  const auto pts = stroke(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto anchors = quadrel_doc::vector_fit::fit_polyline(pts, false, 0.75f, 35.0f);
    benchmark::DoNotOptimize(anchors);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FitPolyline)->Arg(1000)->Arg(10000);

void FitClosedPolyline(benchmark::State& state) {
  const auto pts = stroke(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto anchors = quadrel_doc::vector_fit::fit_polyline(pts, true, 0.25f, 35.0f);
    benchmark::DoNotOptimize(anchors);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FitClosedPolyline)->Arg(1000)->Arg(10000);

}  // namespace
