// Helpers of the arrangement code's sorts: IEEE totalOrder on doubles, so that sorts stay well
// defined with values that are not numbers, and the index lists they sort.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <numeric>
#include <vector>

namespace zefra_core::layout {

inline bool before(double l, double r) {
  return std::strong_order(l, r) < 0;
}

// 0, 1, ..., n − 1.
inline std::vector<std::size_t> iota(std::size_t n) {
  std::vector<std::size_t> out(n);
  std::iota(out.begin(), out.end(), std::size_t{0});
  return out;
}

// The value at index count / 2 after a stable sort in total order; the list must not be empty.
inline double upper_median(std::vector<double> values) {
  std::stable_sort(values.begin(), values.end(), before);
  return values[values.size() / 2];
}

}  // namespace zefra_core::layout
