// Board layout and arrangement: relayout after one child of an auto-layout frame changes,
// masonry walls, smart tidy-up of a messy selection and the nearest free place on a crowded
// board. Sizes are arguments, so growth shows in one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/masonry.hpp"
#include "zefra_core/layout/smart.hpp"

namespace {

namespace qd = quadrel_doc;
using qd::NodeId;

void relayout_one_child(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  qd::Document doc = qd::Document::make_new("bench");
  const NodeId page = doc.add_page("P");
  qd::node::AutoLayout al;
  al.wrap = true;
  al.item_spacing = 4;
  al.counter_spacing = 4;
  al.counter_sizing = qd::node::Sizing::Hug;
  qd::node::NodeKind::Frame f;
  f.props.auto_layout = al;
  qd::node::Node frame = qd::node::Node::make(NodeId{2}, f);
  frame.size = {2000, 100};
  const NodeId fid = *doc.insert(page, std::move(frame));
  std::vector<NodeId> kids;
  for (std::size_t i = 0; i < n; ++i) {
    qd::node::Node r = qd::node::Node::make(NodeId{doc.next_id + 1}, qd::node::NodeKind::Rectangle{});
    r.size = {40, 30};
    kids.push_back(*doc.insert(fid, std::move(r)));
  }
  const zefra_core::edit::Edit edit;
  zefra_core::layout::layout_node(doc, edit, fid);
  const NodeId changed = kids[n / 2];
  float w = 40;
  for (auto _ : state) {
    w = w == 40 ? 80 : 40;
    doc.get_mut(changed)->size.x = w;
    zefra_core::layout::relayout_up(doc, edit, changed);
    benchmark::DoNotOptimize(doc.get(fid)->size);
  }
  state.counters["children/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(relayout_one_child)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void masonry(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<qd::layout_solver::ChildIn> items(n);
  for (std::size_t i = 0; i < n; ++i) {
    items[i].w = 100 + static_cast<float>(i * 37 % 300);
    items[i].h = 80 + static_cast<float>(i * 53 % 400);
  }
  qd::node::AutoLayout al;
  al.direction = qd::node::LayoutDirection::Grid;
  al.grid_columns = static_cast<std::uint32_t>(state.range(1));
  al.item_spacing = 8;
  al.counter_spacing = 8;
  al.counter_sizing = qd::node::Sizing::Hug;
  for (auto _ : state) {
    auto m = zefra_core::layout::compute_masonry(al, items, {}, false, 4000, 0);
    benchmark::DoNotOptimize(m.size);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(masonry)->Args({1000, 6})->Args({100000, 6})->Args({100000, 1000})
    ->Unit(benchmark::kMicrosecond);

void smart_tidy(benchmark::State& state) {
  std::vector<zefra_core::smart::B> boxes;
  for (int i = 0; i < 99; ++i) {
    const int row = i / 11;
    const int col = i % 11;
    boxes.push_back({col * 130.0 + (i * 7 % 9), row * 110.0 + (i * 5 % 7), 100.0 + i % 5, 80.0});
  }
  for (auto _ : state) {
    auto placed = zefra_core::smart::tidy(boxes);
    benchmark::DoNotOptimize(placed);
  }
}
BENCHMARK(smart_tidy)->Unit(benchmark::kMicrosecond);

void nearest_free_place(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(n)));
  std::vector<zefra_core::smart::B> others;
  for (std::size_t i = 0; i < n; ++i) {
    others.push_back({static_cast<double>(i % side) * 120.0, static_cast<double>(i / side) * 120.0,
                      100, 100});
  }
  // In the middle of the crowd: the nearest free place is beyond the crowd's edge.
  const double mid = static_cast<double>(side / 2) * 120.0;
  for (auto _ : state) {
    auto b = zefra_core::smart::nearest_free({mid, mid, 100, 100}, others, 40);
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(nearest_free_place)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
