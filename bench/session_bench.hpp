// The timed loop of the board-operation benchmarks: run one request, then undo its step untimed,
// so every iteration starts from the same board.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"

namespace bench_session {

inline void op_and_undo(benchmark::State& state, zefra_core::session::Session& s,
                        const nlohmann::json& request) {
  for (auto _ : state) {
    const nlohmann::json answer = s.op(request);
    benchmark::DoNotOptimize(answer);
    state.PauseTiming();
    if (answer.contains("step")) (void)s.undo_step(answer["step"].get<std::uint64_t>(), false);
    state.ResumeTiming();
  }
}

}  // namespace bench_session
