// The board index feed: whole index rows (records, text lines, points, layout guides) against the
// box-only plan of a move, on boards of growing size. A move of plain elements should cost the
// index a few numbers per element, far below a whole row.
#include <string>

#include <benchmark/benchmark.h>

#include "tessary_engine/feeder.hpp"

namespace {

using tessary::engine::Feeder;
using tessary_core::CanvasElement;

std::vector<CanvasElement> itemsBenchBoard(std::int64_t n) {
  std::vector<CanvasElement> out;
  out.reserve(size_t(n));
  for (std::int64_t i = 0; i < n; ++i) {
    auto kind = i % 5 == 0 ? CanvasElement::Kind::arrow : CanvasElement::Kind::rectangle;
    CanvasElement e("e" + std::to_string(i), kind);
    auto& f = e.edit();
    f.x = double(i % 1000) * 50, f.y = double(i / 1000) * 50, f.width = 40, f.height = 30;
    f.frameId = i % 3 == 0 ? std::optional<std::string>("frame") : std::nullopt;
    f.groupIds = {"g" + std::to_string(i % 7)};
    if (kind == CanvasElement::Kind::arrow) f.points = {{0, 0}, {40, 30}};
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<size_t> itemsBenchRows(size_t n) {
  std::vector<size_t> rows(n);
  for (size_t i = 0; i < n; ++i) rows[i] = i;
  return rows;
}

void BM_ItemsWholeRows(benchmark::State& state) {
  auto els = itemsBenchBoard(state.range(0));
  auto rows = itemsBenchRows(els.size());
  for (auto _ : state) benchmark::DoNotOptimize(Feeder::item_batch(els, rows));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ItemsMovePlan(benchmark::State& state) {
  auto before = itemsBenchBoard(state.range(0));
  auto after = before;
  for (CanvasElement& e : after) e.set_x(e.x() + 10);
  auto rows = itemsBenchRows(after.size());
  for (auto _ : state) benchmark::DoNotOptimize(Feeder::item_plan(after, rows, &before));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ItemsWholeRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsMovePlan)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
