// Bytes an open board session holds per element, counted by this program's own operator new and
// delete (the allocator's usable size of every live block), on boards of plain rectangles and on
// a board of mixed elements; and the bytes one journal before-image of a rectangle takes.
// `bytes_per_element` is what the session keeps after opening, `peak_per_element` the most that
// was live at once while it opened, both less what was live before (the board JSON included).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "zefra_core/session.hpp"

namespace {

std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::int64_t now =
      live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
      static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void counted_free(void* p) {
  if (p == nullptr) return;
  live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

Json make_board(int n, bool mixed) {
  return bench_board::board(n, mixed ? bench_board::Kinds::kMixed : bench_board::Kinds::kRectangles);
}

void count_open(benchmark::State& state, bool mixed) {
  const int n = static_cast<int>(state.range(0));
  const Json board = make_board(n, mixed);
  std::int64_t kept = 0;
  std::int64_t peak = 0;
  for (auto _ : state) {
    const std::int64_t before = live_bytes.load();
    peak_bytes.store(before);
    auto opened = Session::open(board);
    if (!opened.ok()) {
      state.SkipWithError(opened.error().c_str());
      break;
    }
    kept = live_bytes.load() - before;
    peak = peak_bytes.load() - before;
    benchmark::DoNotOptimize(opened);
  }
  state.counters["bytes_per_element"] = static_cast<double>(kept) / n;
  state.counters["peak_per_element"] = static_cast<double>(peak) / n;
}

void BM_OpenBytesRectangles(benchmark::State& state) { count_open(state, false); }
void BM_OpenBytesMixed(benchmark::State& state) { count_open(state, true); }

// The journal of one step that moved one rectangle: its before-image and the bookkeeping.
void BM_BeforeImageBytes(benchmark::State& state) {
  auto opened = Session::open(make_board(1000, false));
  if (!opened.ok()) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  Session& s = *opened;
  const auto id = s.node("E7");
  std::int64_t journal = 0;
  std::int64_t image = 0;
  for (auto _ : state) {
    std::int64_t before = live_bytes.load();
    s.doc.begin_journal();
    s.doc.get_mut(*id);
    journal = live_bytes.load() - before;
    s.doc.journal.reset();
    before = live_bytes.load();
    auto copy = std::make_unique<std::optional<quadrel_doc::node::Node>>(*s.doc.get(*id));
    image = live_bytes.load() - before;
    benchmark::DoNotOptimize(copy);
  }
  state.counters["journal_bytes"] = static_cast<double>(journal);
  state.counters["before_image_bytes"] = static_cast<double>(image);
}

BENCHMARK(BM_OpenBytesRectangles)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBytesMixed)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforeImageBytes);

}  // namespace
