// A board of mixed elements (shapes, frames with members, groups, text, pictures, vectors)
// converted to the stored document and back, next to nlohmann's bare parse and dump of the same
// board JSON. The element count is the argument, so growth shows in one run.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board.hpp"

namespace {

using nlohmann::json;

json make_board(int n) {
  json elements = json::array();
  for (int i = 0; i < n; ++i) {
    const std::string id = "E" + std::to_string(i);
    json e = {{"id", id},      {"x", (i % 100) * 30.5}, {"y", (i / 100) * 20.25},
              {"width", 24.5}, {"height", 16},          {"angle", (i % 7) * 0.1}};
    switch (i % 8) {
      case 0:
        e["kind"] = "frame";
        e["fillColor"] = "#FFFFFFFF";
        break;
      case 1:
        e["kind"] = "rectangle";
        e["fillColor"] = "#3366CCFF";
        e["frameId"] = "E" + std::to_string(i - 1);
        break;
      case 2:
        e["kind"] = "ellipse";
        e["groupIds"] = {"g" + std::to_string(i / 16)};
        break;
      case 3:
        e["kind"] = "text";
        e["text"] = "Label " + std::to_string(i) + " \xF0\x9F\x91\x8B";
        e["textRuns"] = {{{"start", 0}, {"end", 5}, {"style", {{"weight", 700}}}}};
        break;
      case 4:
        e["kind"] = "image";
        e["file"] = "pictures/" + id + ".jpg";
        e["rating"] = i % 5;
        break;
      case 5:
        e["kind"] = "note";
        e["text"] = "note";
        e["fillColor"] = "#FFE08AFF";
        break;
      case 6:
        e["kind"] = "star";
        e["pointCount"] = 6;
        e["groupIds"] = {"g" + std::to_string(i / 16)};
        break;
      default:
        e["kind"] = "line";
        e["points"] = {{0, 0}, {24.5, 16}};
        break;
    }
    elements.push_back(std::move(e));
  }
  return {{"version", 1},
          {"camera", {{"x", 0}, {"y", 0}, {"zoom", 1}}},
          {"guides", json::array()},
          {"elements", std::move(elements)}};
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
