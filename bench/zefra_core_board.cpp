// A board of mixed elements (shapes, frames with members, groups, text, pictures, vectors)
// converted to the stored document and back, next to nlohmann's bare parse and dump of the same
// board JSON. The element count is the argument, so growth shows in one run.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "zefra_core/zefra/board.hpp"

namespace {

using nlohmann::json;

json make_board(int n) {
  json board = bench_board::board(n, bench_board::Kinds::kMixed);
  board["version"] = 1;
  board["camera"] = {{"x", 0}, {"y", 0}, {"zoom", 1}};
  board["guides"] = json::array();
  return board;
}

void BM_BoardToDocumentAndBack(benchmark::State& state) {
  const json board = make_board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto d = zefra_core::zefra::board_to_document(board);
    if (!d.ok()) state.SkipWithError(d.error().c_str());
    json back = zefra_core::zefra::document_to_board(d->document, d->page);
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoardToDocumentAndBack)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BoardToDocument(benchmark::State& state) {
  const json board = make_board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto d = zefra_core::zefra::board_to_document(board);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoardToDocument)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseAndDump(benchmark::State& state) {
  const std::string text = make_board(static_cast<int>(state.range(0))).dump();
  for (auto _ : state) {
    json parsed = json::parse(text);
    std::string again = parsed.dump();
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NlohmannParseAndDump)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
