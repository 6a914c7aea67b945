// Start to first frame: the application starts (delegate, menus, window, canvas and renderer),
// opens a board and presents the first frame that holds it, for an empty board and for boards
// of 1,000 and 10,000 rectangles. Runs on the display in DISPLAY, else on a private Xvfb; skips
// when neither can be had.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "bench_display.hpp"
#include "tessary_app/app_delegate.hpp"
#include "tessary_app/launch.hpp"
#include "tessary_app/settings.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/board_io.hpp"

namespace {

namespace fs = std::filesystem;

using bench_display::display;

QApplication& app() {
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "tessary_app_startup";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

// A board of n rectangles in a grid, already in the stored (core) form.
fs::path startupBoard(const fs::path& root, int n) {
  const fs::path folder = root / ("Board" + std::to_string(n) + ".zefraboard");
  fs::create_directories(folder);
  std::ofstream out(folder / "board.json");
  out << R"({"version":1,"camera":{"originX":0,"originY":0,"zoom":1},"elements":[)";
  for (int i = 0; i < n; ++i) {
    out << (i ? "," : "") << R"({"id":"E)" << i << R"(","kind":"rectangle","x":)" << (i % 100) * 14
        << R"(,"y":)" << (i / 100) * 9 << R"(,"width":12,"height":7,"fillColor":"#3070E0FF"})";
  }
  out << "]}";
  out.close();
  (void)tessary_core::board_io::open(folder);  // converts once, outside the timing
  return folder;
}

void StartToFirstFrame(benchmark::State& state) {
  if (!display().ok) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  app();
  const fs::path root = fs::temp_directory_path() / ("tessary-startup-" + std::to_string(::getpid()));
  const fs::path board = startupBoard(root, int(state.range(0)));
  tessary_app::Launch::replace({"tessary", "--shots", (root / "shots").string(), "--board", board.string()},
                               {{"TMPDIR", root.string()}});
  tessary_app::startSettings();
  // The first start of the process loads fonts and the GL driver: once, outside the timing.
  static bool warmed = false;
  if (!warmed) {
    warmed = true;
    auto delegate = std::make_unique<tessary_app::AppDelegate>();
    delegate->applicationDidFinishLaunching();
    QCoreApplication::processEvents();
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto delegate = std::make_unique<tessary_app::AppDelegate>();
    delegate->applicationDidFinishLaunching();
    CeEngine* engine = delegate->canvas->engine();
    if (!engine) {
      state.SkipWithError("no renderer");
      break;
    }
    // The first frame presented after the board reached the renderer.
    CeStats stats{};
    ce_stats(engine, &stats);
    const std::uint64_t before = stats.frames;
    const auto deadline = start + std::chrono::seconds(60);
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      ce_stats(engine, &stats);
    } while (stats.frames == before && std::chrono::steady_clock::now() < deadline);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    delegate.reset();
    state.ResumeTiming();
  }
  state.counters["elements"] = double(state.range(0));
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(StartToFirstFrame)->Arg(0)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
