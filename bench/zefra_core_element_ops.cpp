// Element edits over many targets: one fill change by "style" on the calling thread and on the
// workers, and "rename" with a numbered template.
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/element_ops.hpp"

namespace {

using zefra_core::session::Json;
using zefra_core::session::NodeId;
using zefra_core::session::Session;
namespace ops = zefra_core::session::ops;

Session board_of(std::int64_t n) {
  Json elements = Json::array();
  for (std::int64_t i = 0; i < n; ++i) {
    elements.push_back(Json{{"id", "e" + std::to_string(i)},
                            {"kind", i % 2 ? "rectangle" : "ellipse"},
                            {"x", static_cast<double>(i % 100) * 20},
                            {"y", static_cast<double>(i / 100) * 20},
                            {"width", 10},
                            {"height", 10},
                            {"fillColor", "#336699FF"}});
  }
  return std::move(Session::open(Json{{"elements", std::move(elements)}})).value();
}

// range(0): targets; range(1): 1 for the parallel path, 0 for the calling thread alone.
void BM_StyleFill(benchmark::State& state) {
  Session s = board_of(state.range(0));
  Json ids = Json::array();
  std::vector<NodeId> nodes;
  for (const auto& [node, id] : s.element_nodes()) {
    ids.push_back(id);
    nodes.push_back(node);
  }
  ops::EachOptions options;
  options.refit = true;
  options.drop_vector = true;
  options.min_parallel = state.range(1) ? 128 : static_cast<std::size_t>(-1);
  const char* const colours[] = {"#FF0000", "#0000FF"};
  std::size_t round = 0;
  for (auto _ : state) {
    const Json edits = Json::array(
        {Json{{"do", "fills"},
              {"paints", Json::array({Json{{"type", "solid"}, {"color", colours[round++ % 2]}}})}}});
    const Json request{{"op", "style"}, {"ids", ids}, {"edits", edits}};
    ops::Request r{request, {}, {}, s.doc.dirty.revision, "style", {}};
    Json answer = ops::edit_targets_each(
        s, r, nodes,
        [&edits](Json& record) {
          for (const Json& e : edits) zefra_core::session::element_ops::style_step(record, e);
        },
        options);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StyleFill)
    ->ArgsProduct({{100, 10000}, {0, 1}})
    ->ArgNames({"targets", "parallel"})
    ->Unit(benchmark::kMillisecond);

void BM_RenameTemplate(benchmark::State& state) {
  Session s = board_of(state.range(0));
  Json ids = Json::array();
  for (const auto& [node, id] : s.element_nodes()) ids.push_back(id);
  std::size_t round = 0;
  for (auto _ : state) {
    const Json request{{"op", "rename"},
                       {"ids", ids},
                       {"template", round++ % 2 ? "Shot $n of $N" : "$& $n"}};
    Json answer = s.op(request);
    benchmark::DoNotOptimize(answer);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenameTemplate)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
