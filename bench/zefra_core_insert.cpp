// Inserting one placed element ("insertPlaced") into boards of 1,000 and 100,000 elements: plain,
// dropped where it lands ("place"), and with compact answers as the shell runs them. Each insert
// is undone outside the timing, so every round starts from the same board. The work should follow
// the change, not the board: within 2x between the sizes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "session_bench.hpp"
#include "zefra_core/session.hpp"

namespace {

using zefra_core::session::Json;
using zefra_core::session::Session;

const Json& insert_board(int n) {
  static std::map<int, Json> boards;
  auto it = boards.find(n);
  if (it != boards.end()) return it->second;
  Json elements = Json::array();
  for (int i = 0; i < n; ++i) {
    elements.push_back(Json{{"id", "E" + std::to_string(i)},
                            {"kind", i % 2 == 0 ? "rectangle" : "image"},
                            {"x", (i % 300) * 30.5},
                            {"y", (i / 300) * 20.25},
                            {"width", 24.5},
                            {"height", 16}});
  }
  return boards.emplace(n, Json{{"elements", std::move(elements)}}).first->second;
}

void run_insert(benchmark::State& state, bool place, bool compact) {
  auto opened = Session::open(insert_board(static_cast<int>(state.range(0))));
  if (!opened.ok()) {
    state.SkipWithError("open failed");
    return;
  }
  auto s = std::make_unique<Session>(std::move(opened).value());
  if (compact) {
    s->set_compact();
    benchmark::DoNotOptimize(s->compact_full());
  }
  const Json request{{"op", "insertPlaced"},
                     {"place", place},
                     {"centre", Json::array({100.0, 100.0})},
                     {"elements", Json::array({Json{{"id", "NEW"},
                                                    {"kind", "rectangle"},
                                                    {"width", 10},
                                                    {"height", 10}}})}};
  // One round untimed, so caches the answer keeps are warm as in use.
  if (const Json first = s->op(request); first.contains("step")) {
    (void)s->undo_step(first["step"].get<std::uint64_t>(), false);
  }
  bench_session::op_and_undo(state, *s, request);
}

void BM_InsertPlaced(benchmark::State& state) { run_insert(state, false, false); }
void BM_InsertPlacedDropped(benchmark::State& state) { run_insert(state, true, false); }
void BM_InsertPlacedCompact(benchmark::State& state) { run_insert(state, false, true); }

BENCHMARK(BM_InsertPlaced)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertPlacedDropped)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertPlacedCompact)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
