// Board packages on disk: saving and opening a board of many elements with its assets (core form
// and flat form), and the asset keeper's sweep over that board.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "tessary_core/asset_keeper.hpp"
#include "tessary_core/board.hpp"
#include "tessary_core/board_io.hpp"
#include "tessary_core/files.hpp"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_core.h"

namespace {

namespace fs = std::filesystem;
using tessary_core::BoardDocument;
using tessary_core::CanvasElement;

// A package of `count` elements, every tenth a picture with its own asset file.
struct Package {
  fs::path root;
  fs::path folder;
  BoardDocument board;
  std::string flat;

  explicit Package(int count) {
    std::string tmpl = (fs::temp_directory_path() / "tessary-bench-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    folder = root / "Bench.zefraboard";
    fs::create_directories(folder / "assets");
    for (int i = 0; i < count; ++i) {
      const std::string id = "E" + std::to_string(i);
      CanvasElement e(id,
                      i % 10 == 0 ? CanvasElement::Kind::image : CanvasElement::Kind::rectangle);
      e.set_x(i % 100 * 120.0);
      e.set_y(i / 100 * 90.0);
      e.set_width(100);
      e.set_height(80);
      if (i % 10 == 0) {
        const std::string name = std::to_string(i) + ".png";
        (void)tessary_core::files::writeAtomic(folder / "assets" / name, "picture bytes");
        e.set_file("assets/" + name);
      }
      board.elements.push_back(std::move(e));
    }
    flat = *tessary_core::boardJson(board);
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_Save(benchmark::State& state) {
  const bool core = state.range(1) != 0;
  tessary_core::board_io::setCoreFileSetting(core ? std::optional<bool>() : false);
  Package p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!tessary_core::board_io::save(p.board, p.folder)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(core ? "core form" : "flat form");
  tessary_core::board_io::setCoreFileSetting(std::nullopt);
}
BENCHMARK(BM_Save)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  const bool core = state.range(1) != 0;
  tessary_core::board_io::setCoreFileSetting(core ? std::optional<bool>() : false);
  Package p(static_cast<int>(state.range(0)));
  (void)tessary_core::board_io::save(p.board, p.folder);
  for (auto _ : state) {
    auto opened = tessary_core::board_io::open(p.folder);
    if (!opened) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel(core ? "core form" : "flat form");
  tessary_core::board_io::setCoreFileSetting(std::nullopt);
}
BENCHMARK(BM_Open)
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

// The autosave path of an open board: the element-free rest plus the library's stored document.
void BM_SaveCore(benchmark::State& state) {
  Package p(static_cast<int>(state.range(0)));
  (void)tessary_core::board_io::save(p.board, p.folder);
  auto opened = tessary_core::board_io::open(p.folder);
  if (!opened || !opened->session) return state.SkipWithError("open failed");
  char* document = ce_core_document(opened->session.get());
  if (!document) return state.SkipWithError("no document");
  const std::string bytes(document);
  ce_core_string_free(document);
  BoardDocument rest = p.board;
  rest.elements.clear();
  for (auto _ : state) {
    if (!tessary_core::board_io::saveCore(rest, bytes, p.folder)) state.SkipWithError("failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SaveCore)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One sweep that finds every asset in use (the usual case): listing, the used-names answer from
// the board JSON, no moves.
void BM_KeeperSweep(benchmark::State& state) {
  Package p(static_cast<int>(state.range(0)));
  tessary_core::AssetKeeper keeper;
  keeper.used = [&](const std::vector<std::string>& names, const fs::path& folder) {
    return tessary_core::AssetKeeper::usedIn(p.flat, names, folder);
  };
  keeper.opened(p.folder);
  for (auto _ : state) {
    keeper.sweep();
    keeper.drain();
  }
  if (!keeper.trashed().empty()) state.SkipWithError("a used asset was trashed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KeeperSweep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
