// Flex and grid layout of one frame with many children; sizes are the child counts.
#include <benchmark/benchmark.h>

#include <vector>

#include "quadrel_doc/layout_solver.hpp"
#include "quadrel_doc/layout_solver_grid.hpp"

namespace {

using quadrel_doc::layout_solver::ChildIn;
using quadrel_doc::node::AutoLayout;
using quadrel_doc::node::LayoutDirection;

std::vector<ChildIn> children(int count) {
  std::vector<ChildIn> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ChildIn& c = out[static_cast<std::size_t>(i)];
    c.w = 20.0f + static_cast<float>(i % 13);
    c.h = 10.0f + static_cast<float>(i % 7);
    // Every third child fills, some with limits, so the freezing rounds run too.
    c.fill_main = i % 3 == 0;
    if (i % 9 == 0) c.min_w = 30.0f;
    if (i % 11 == 0) c.max_w = 22.0f;
    c.fill_cross = i % 5 == 0;
  }
  return out;
}

void FlexRow(benchmark::State& state) {
  const auto kids = children(static_cast<int>(state.range(0)));
  AutoLayout layout;
  layout.item_spacing = 4;
  layout.padding = {8, 8, 8, 8};
  for (auto _ : state) {
    auto solved = quadrel_doc::layout_solver::compute(layout, {}, kids, 40000.0f, 200.0f);
    benchmark::DoNotOptimize(solved);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FlexRow)->Arg(1000)->Arg(10000);

void FlexWrap(benchmark::State& state) {
  const auto kids = children(static_cast<int>(state.range(0)));
  AutoLayout layout;
  layout.wrap = true;
  layout.item_spacing = 4;
  layout.counter_spacing = 4;
  for (auto _ : state) {
    auto solved = quadrel_doc::layout_solver::compute(layout, {}, kids, 800.0f, 200.0f);
    benchmark::DoNotOptimize(solved);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FlexWrap)->Arg(1000)->Arg(10000);

void GridCells(benchmark::State& state) {
  auto kids = children(static_cast<int>(state.range(0)));
  // A few children span rows or columns so placement has holes to fill.
  for (std::size_t i = 0; i < kids.size(); i += 17) {
    kids[i].col_span = 2;
    kids[i].row_span = 2;
  }
  AutoLayout layout;
  layout.direction = LayoutDirection::Grid;
  layout.grid_columns = 8;
  layout.item_spacing = 4;
  layout.counter_sizing = quadrel_doc::node::Sizing::Hug;
  for (auto _ : state) {
    auto solved = quadrel_doc::layout_solver::compute(layout, {}, kids, 1200.0f, 0.0f);
    benchmark::DoNotOptimize(solved);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(GridCells)->Arg(1000)->Arg(10000);

}  // namespace
