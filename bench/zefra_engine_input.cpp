// One move-drag step through ce_input with 1,000 elements selected on a board of 100,000, against
// the same step through App::input directly: what the export adds (locks, the renderer hand-over,
// the answer record and lists).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board_items.hpp"
#include "engine.hpp"
#include "zefra_engine/ce.h"

namespace {

constexpr size_t kRows = 100000;

// A press on the first selected element, with snapping to the grid.
CeEvent press_event(uint32_t row, size_t selected) {
  CeEvent e{};
  e.kind = CE_KIND_DOWN;
  e.stage = CE_STAGE_ELEMENT;
  e.clicks = 1;
  e.label = row;
  e.selected = selected;
  e.context = CE_CTX_SNAP | CE_CTX_GRID | CE_CTX_LIVE_LAYOUT;
  e.zoom = 1;
  e.size[0] = 1600, e.size[1] = 1000;
  return e;
}

struct Fixture {
  CeEngine* engine = zefra_engine::create_headless(1600, 1000, 1);
  std::vector<uint32_t> selected;

  explicit Fixture(uint32_t count) {
    const auto items = bench_items::scatter(kRows, zefra_app::board::kImage);
    std::vector<CeElement> rows(kRows);
    std::vector<CeAppItem> records(kRows);
    std::string ids;
    for (size_t i = 0; i < kRows; ++i) {
      const auto& it = items[i];
      rows[i].x = records[i].x = it.x;
      rows[i].y = records[i].y = it.y;
      rows[i].w = records[i].w = it.w;
      rows[i].h = records[i].h = it.h;
      rows[i].opacity = 1;
      records[i].kind = it.kind;
      ids += it.id;
      ids += '\n';
    }
    ce_set_elements(engine, rows.data(), rows.size());
    ce_app_items(engine, 0, nullptr, kRows, records.data(), ids.c_str(), nullptr, nullptr);
    for (uint32_t i = 0; i < count; ++i) selected.push_back(i * 7);
    ce_app_select(engine, selected.data(), selected.size());
  }
  ~Fixture() { ce_destroy(engine); }
};

void BM_CeInputMoveDrag(benchmark::State& state) {
  Fixture f(uint32_t(state.range(0)));
  CeEvent e = press_event(f.selected[0], f.selected.size());
  CeAnswer a;
  ce_input(f.engine, &e, nullptr, &a);
  e.kind = CE_KIND_DRAG;
  double x = 0;
  for (auto _ : state) {
    e.view[0] = x += 1;
    e.view[1] = 3;
    benchmark::DoNotOptimize(ce_input(f.engine, &e, nullptr, &a));
  }
  if (a.gesture != 1 || !(a.flags & CE_FLAG_DRAG)) state.SkipWithError("not a move");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CeInputMoveDrag)->Arg(1000);

void BM_AppInputMoveDrag(benchmark::State& state) {
  zefra_app::input::App app;
  app.board.set(bench_items::scatter(kRows, zefra_app::board::kImage));
  std::vector<uint32_t> sel;
  for (uint32_t i = 0; i < uint32_t(state.range(0)); ++i) sel.push_back(i * 7);
  app.board.select(sel, 1);
  zefra_app::input::InputEvent e =
      zefra_app::input::from_c(press_event(sel[0], sel.size()), nullptr);
  app.input(e);
  e.kind = CE_KIND_DRAG;
  double x = 0;
  for (auto _ : state) {
    e.view = {x += 1, 3};
    benchmark::DoNotOptimize(app.input(e));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppInputMoveDrag)->Arg(1000);

}  // namespace
