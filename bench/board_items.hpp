// Index rows for the input benchmarks: boxes scattered over a square whose area grows with the
// count, so density stays board-like.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "zefra_app/input.hpp"

namespace bench_items {

inline std::vector<zefra_app::board::Item> scatter(std::size_t n, zefra_app::board::Kind kind,
                                                    std::uint32_t seed = 1) {
  std::mt19937 rng(seed);
  const double side = std::sqrt(double(n)) * 300;
  std::uniform_real_distribution<double> pos(0, side);
  std::uniform_real_distribution<double> size(40, 400);
  std::vector<zefra_app::board::Item> rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    zefra_app::board::Item& it = rows[i];
    char id[24];
    std::snprintf(id, sizeof id, "e%zu", i);
    it.id = id;
    it.x = pos(rng), it.y = pos(rng), it.w = size(rng), it.h = size(rng);
    it.kind = kind;
  }
  return rows;
}

}  // namespace bench_items
