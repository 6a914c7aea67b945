// Vector geometry at size: the union of many shapes of 100 points each, the hit test on a
// network of many segments (a grid of short curved segments), the shape builder's arrangement,
// merge and region query over many overlapping shapes, and an eraser stroke across such a network
// (its band, then the cut).
#include <cmath>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "zefra_core/boolean.hpp"
#include "zefra_core/eraser.hpp"
#include "zefra_core/vector.hpp"

namespace {

namespace qv = quadrel_doc::vector;
using quadrel_doc::geom::Path;
using quadrel_doc::geom::PathCmd;

// A closed polygon of 100 points on a wobbly circle, placed on a loose grid so neighbours overlap.
Path blob(int i) {
  const float cx = static_cast<float>(i % 20) * 30;
  const float cy = static_cast<float>(i / 20) * 30;
  Path p;
  for (int k = 0; k < 100; ++k) {
    const float a = static_cast<float>(k) * 2 * std::numbers::pi_v<float> / 100;
    const float r = 20 + 3 * std::sin(7 * a + static_cast<float>(i));
    const quadrel_doc::geom::Vec2 q{cx + r * std::cos(a), cy + r * std::sin(a)};
    p.cmds.push_back(k == 0 ? PathCmd::move_to(q) : PathCmd::line_to(q));
  }
  p.cmds.push_back(PathCmd::close());
  return p;
}

void BM_UnionOfShapes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::vector<Path>> operands;
  for (int i = 0; i < n; ++i) operands.push_back({blob(i)});
  for (auto _ : state) {
    benchmark::DoNotOptimize(zefra_core::boolean::combine("union", operands));
  }
  state.counters["points"] = benchmark::Counter(static_cast<double>(n) * 100 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UnionOfShapes)->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);

// Rows of vertices joined into chains of slightly curved segments: about `segments` in all.
qv::VectorNetwork grid_network(int segments) {
  qv::VectorNetwork n;
  const int per_row = 100;
  const int rows = segments / per_row;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c <= per_row; ++c) {
      n.add_vertex(static_cast<float>(c) * 10, static_cast<float>(r) * 10);
      if (c > 0) {
        const std::size_t b = n.vertices.size() - 1;
        n.segments.push_back({b - 1, b, {3, 2}, {-3, 2}});
      }
    }
  }
  return n;
}

void BM_HitTest(benchmark::State& state) {
  const qv::VectorNetwork n = grid_network(static_cast<int>(state.range(0)));
  float x = 0;
  for (auto _ : state) {
    // A point between rows hits nothing but must look at everything.
    benchmark::DoNotOptimize(zefra_core::vector::hit(n, x, 5.0f, {}, 0.5f));
    x = x > 990 ? 0 : x + 7.3f;
  }
  state.counters["segments"] = static_cast<double>(n.segments.size());
}
BENCHMARK(BM_HitTest)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::vector<zefra_core::boolean::ShapeSet> blob_sets(int n) {
  std::vector<zefra_core::boolean::ShapeSet> sets;
  for (int i = 0; i < n; ++i) sets.push_back(zefra_core::boolean::shapes({blob(i)}, 0.05f));
  return sets;
}

// The shape builder's arrangement of overlapping blobs: every region with its covering sources.
void BM_ShapeArrangement(benchmark::State& state) {
  const std::vector<zefra_core::boolean::ShapeSet> sets = blob_sets(static_cast<int>(state.range(0)));
  std::size_t cells = 0;
  for (auto _ : state) {
    const std::vector<zefra_core::boolean::Cell> arranged = zefra_core::boolean::arrange(sets);
    cells = arranged.size();
    benchmark::DoNotOptimize(arranged.data());
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_ShapeArrangement)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// A merge of every region into one shape, each source cut down to nothing.
void BM_ShapeBuilderMerge(benchmark::State& state) {
  const std::vector<zefra_core::boolean::ShapeSet> sets = blob_sets(static_cast<int>(state.range(0)));
  const std::vector<zefra_core::boolean::Cell> cells = zefra_core::boolean::arrange(sets);
  std::vector<std::size_t> picked(cells.size());
  for (std::size_t i = 0; i < picked.size(); ++i) picked[i] = i;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zefra_core::boolean::resolve(sets, cells, picked, false));
  }
  state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_ShapeBuilderMerge)->Arg(2)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// The region under the pointer in the arrangement of many blobs.
void BM_ShapeBuilderHit(benchmark::State& state) {
  const std::vector<zefra_core::boolean::Cell> cells =
      zefra_core::boolean::arrange(blob_sets(static_cast<int>(state.range(0))));
  double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zefra_core::boolean::cell_at(cells, {x, 95}));
    x = x > 590 ? 0 : x + 3.7;
  }
  state.counters["cells"] = static_cast<double>(cells.size());
}
BENCHMARK(BM_ShapeBuilderHit)->Arg(2)->Arg(200)->Unit(benchmark::kMicrosecond);

// A wavy eraser stroke of `points` points corner to corner across a box of the given size.
std::vector<quadrel_doc::geom::Vec2> eraser_stroke(int points, float w, float h) {
  std::vector<quadrel_doc::geom::Vec2> out;
  for (int i = 0; i < points; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(points - 1);
    out.push_back({t * w + 15 * std::sin(t * 40), t * h});
  }
  return out;
}

void BM_EraserBand(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  const auto stroke = eraser_stroke(points, 1000, 1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zefra_core::eraser::band(stroke, 8, false));
  }
  state.counters["points"] =
      benchmark::Counter(static_cast<double>(points) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EraserBand)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A stroke of 500 points across the whole network: every row is cut many times.
void BM_EraserStroke(benchmark::State& state) {
  const qv::VectorNetwork n = grid_network(static_cast<int>(state.range(0)));
  const float height = static_cast<float>(n.segments.size() / 100) * 10;
  const auto stroke = eraser_stroke(500, 1000, height);
  std::size_t left = 0;
  for (auto _ : state) {
    const zefra_core::eraser::Band band = zefra_core::eraser::band(stroke, 8, false);
    const std::optional<qv::VectorNetwork> out = zefra_core::eraser::erase(n, band);
    left = out ? out->segments.size() : n.segments.size();
    benchmark::DoNotOptimize(left);
  }
  state.counters["segments"] = static_cast<double>(n.segments.size());
  state.counters["after"] = static_cast<double>(left);
}
BENCHMARK(BM_EraserStroke)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
