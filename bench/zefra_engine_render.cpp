// The renderer's table work and frame loop: hit queries by table size, reconciliation after a
// few edits by table size, and an empty frame through the render thread on the software GPU.
#include <benchmark/benchmark.h>

#include <random>

#include "engine.hpp"
#include "zefra_engine/ce_render.h"

namespace {

using zefra_engine::Clock;

// A table of n pictures at a constant density, so the rows under a point stay few at any size.
std::vector<CeElement> board(size_t n, std::mt19937& rng, double& side) {
  side = std::sqrt(double(n)) * 300;
  std::uniform_real_distribution<double> pos(0, side), size(50, 400), turn(0, 1);
  std::vector<CeElement> rows(n);
  for (CeElement& e : rows) {
    e = CeElement{};
    e.x = pos(rng), e.y = pos(rng), e.w = size(rng), e.h = size(rng);
    e.angle = turn(rng) < 0.2 ? turn(rng) : 0;
    e.opacity = 1;
  }
  return rows;
}

CeEngine* table_engine(size_t n, std::mt19937& rng, double& side) {
  CeEngine* e = zefra_engine::create_headless(1024, 768, 2);
  auto rows = board(n, rng, side);
  ce_set_elements(e, rows.data(), n);
  std::vector<uint8_t> kinds(n, 0);
  std::string ids(n - 1, '\n');
  ce_set_ids(e, 0, nullptr, n, ids.c_str(), kinds.data());
  return e;
}

void BM_PictureAt(benchmark::State& state) {
  std::mt19937 rng(1);
  double side = 0;
  CeEngine* e = table_engine(size_t(state.range(0)), rng, side);
  std::uniform_real_distribution<double> pos(0, side);
  double uv[2];
  int64_t hits = 0;
  for (auto _ : state) {
    hits += ce_picture_at(e, size_t(-1), pos(rng), pos(rng), uv) >= 0;
  }
  state.counters["hit rate"] = double(hits) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
  ce_destroy(e);
}
BENCHMARK(BM_PictureAt)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Ten rows inserted at random places and then removed again, by splice (new records only) and by
// reconcile (the whole new table); one iteration is the two structural changes.
void BM_TenEdits(benchmark::State& state, bool splice) {
  std::mt19937 rng(2);
  double side = 0;
  size_t n = size_t(state.range(0));
  CeEngine* e = table_engine(n, rng, side);
  std::vector<CeElement> fresh = board(10, rng, side);
  std::vector<int64_t> grow, shrink;
  std::vector<size_t> at(10);
  for (size_t& a : at) a = rng() % n;
  std::sort(at.begin(), at.end());
  for (size_t o = 0, k = 0; o < n; ++o) {
    while (k < at.size() && at[k] == o) {
      grow.push_back(-1);
      ++k;
    }
    grow.push_back(int64_t(o));
  }
  for (size_t i = 0; i < grow.size(); ++i)
    if (grow[i] >= 0) shrink.push_back(int64_t(i));
  std::vector<CeElement> grown(grow.size()), kept(n);
  for (auto _ : state) {
    if (splice) {
      ce_splice(e, grow.data(), grow.size(), fresh.data(), fresh.size());
      ce_splice(e, shrink.data(), shrink.size(), nullptr, 0);
    } else {
      state.PauseTiming();
      ce_copy_elements(e, kept.data(), n);
      for (size_t i = 0, k = 0; i < grow.size(); ++i)
        grown[i] = grow[i] < 0 ? fresh[k++] : kept[size_t(grow[i])];
      state.ResumeTiming();
      ce_reconcile(e, grow.data(), grown.data(), grown.size());
      ce_reconcile(e, shrink.data(), kept.data(), kept.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
  ce_destroy(e);
}
BENCHMARK_CAPTURE(BM_TenEdits, splice, true)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TenEdits, reconcile, false)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// One empty frame: a wake, the loop's preparation, a clear and a present, measured until the
// render thread reports the drawn turn.
void BM_EmptyFrame(benchmark::State& state) {
  CeEngine* e = ce_create(nullptr, 1280, 800, 2, 60);
  if (!e) {
    state.SkipWithError("no GPU context");
    return;
  }
  // The first frame also makes the pool textures; it is not what is measured.
  std::vector<uint8_t> px(size_t(1280) * 800 * 4);
  ce_snapshot(e, px.data(), px.size(), nullptr, nullptr);
  zefra_engine::Shared& sh = *e->shared;
  uint32_t colour = 0xFF000000u;
  for (auto _ : state) {
    uint64_t seen;
    {
      std::lock_guard lock(sh.turn_lock);
      seen = sh.turns;
    }
    ce_set_background(e, ++colour);
    std::unique_lock lock(sh.turn_lock);
    sh.turn_cv.wait(lock, [&] { return sh.turns != seen && sh.last_drew; });
  }
  state.SetItemsProcessed(state.iterations());
  ce_destroy(e);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
