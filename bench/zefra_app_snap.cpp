// Snapping one moving box on boards of growing size: the candidates come from the board's spatial
// index around the view, so a gesture's start and each drag step cost about the same among 100
// and among 100,000 elements.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "board_items.hpp"
#include "zefra_app/input.hpp"

namespace {

using namespace zefra_app;

// Rows scattered over the board, the moving box in the middle with neighbours all round it.
std::vector<board::Item> scatter(size_t n) {
  std::vector<board::Item> rows = bench_items::scatter(n, board::kRectangle);
  const double side = std::sqrt(double(n)) * 300;
  rows[0].x = side / 2, rows[0].y = side / 2;
  return rows;
}

// A press on row 0 with the camera on it, as the shell sends it.
input::InputEvent press_on_first(const board::Item& it) {
  input::InputEvent e;
  e.kind = CE_KIND_DOWN;
  e.stage = CE_STAGE_ELEMENT;
  e.label = 0;
  e.selected = 1;
  e.context = CE_CTX_SNAP;
  e.zoom = 1;
  e.width = 1600, e.height = 1000;
  e.cam_x = it.x + it.w / 2, e.cam_y = it.y + it.h / 2;
  e.view = {800, 500};
  return e;
}

// One whole gesture: press, the first drag (which builds the snapper from the index) and release.
void BM_SnapGesture(benchmark::State& state) {
  input::App app;
  app.board.set(scatter(size_t(state.range(0))));
  app.board.select({0}, 1);
  const input::InputEvent press = press_on_first(app.board.items[0]);
  input::InputEvent drag = press;
  drag.kind = CE_KIND_DRAG;
  drag.view = {837, 513};
  input::InputEvent up = drag;
  up.kind = CE_KIND_UP;
  for (auto _ : state) {
    app.input(press);
    benchmark::DoNotOptimize(app.input(drag));
    app.input(up);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapGesture)->Arg(100)->Arg(100000);

// The drag steps of one gesture, each snapping x and y.
void BM_SnapDragStep(benchmark::State& state) {
  input::App app;
  app.board.set(scatter(size_t(state.range(0))));
  app.board.select({0}, 1);
  const input::InputEvent press = press_on_first(app.board.items[0]);
  app.input(press);
  input::InputEvent drag = press;
  drag.kind = CE_KIND_DRAG;
  double x = 0;
  for (auto _ : state) {
    x = x > 400 ? 0 : x + 1.7;
    drag.view = {800 + x, 500 + x / 2};
    benchmark::DoNotOptimize(app.input(drag));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapDragStep)->Arg(100)->Arg(100000);

}  // namespace
