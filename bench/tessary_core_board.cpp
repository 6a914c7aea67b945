// Reading and writing the shell's board record at 10,000 and 100,000 elements, the copy-on-write
// copy of a large board, and nlohmann's bare parse of the same text for comparison.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tessary_core/board.hpp"

namespace {

using tessary_core::BoardDocument;
using tessary_core::CanvasElement;

// A board of mixed pictures, shapes, texts and notes, written by the shell itself.
const std::string& boardText(std::int64_t n) {
  static std::map<std::int64_t, std::string> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  BoardDocument b;
  b.elements.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    static constexpr CanvasElement::Kind kinds[] = {CanvasElement::Kind::image, CanvasElement::Kind::rectangle,
                                                    CanvasElement::Kind::text, CanvasElement::Kind::note};
    CanvasElement e("el-" + std::to_string(i), kinds[i % 4]);
    CanvasElement::Fields& f = e.edit();
    f.x = static_cast<double>(i % 1000) * 120.5;
    f.y = static_cast<double>(i / 1000) * 90.25;
    f.width = 100;
    f.height = 80;
    if (i % 4 == 0) f.file = "media/picture-" + std::to_string(i) + ".jpg";
    if (i % 4 == 1) f.fillColor = {200, 100, 50, 255};
    if (i % 4 >= 2) f.text = "Some text of element " + std::to_string(i);
    if (i % 7 == 0) f.tags = {"sky", "blue"};
    b.elements.push_back(std::move(e));
  }
  return cache[n] = *tessary_core::boardJson(b);
}

void BM_BareParse(benchmark::State& state) {
  const std::string& text = boardText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadBoard(benchmark::State& state) {
  const std::string& text = boardText(state.range(0));
  for (auto _ : state) {
    auto r = tessary_core::readBoard(text);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteBoard(benchmark::State& state) {
  const BoardDocument board = tessary_core::readBoard(boardText(state.range(0)))->board;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto text = tessary_core::boardJson(board);
    bytes += static_cast<std::int64_t>(text->size());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CopyBoard(benchmark::State& state) {
  const BoardDocument board = tessary_core::readBoard(boardText(state.range(0)))->board;
  for (auto _ : state) {
    BoardDocument copy = board;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_BareParse)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBoard)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBoard)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBoard)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
