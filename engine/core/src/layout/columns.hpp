// Shortest-column placement shared by masonry frames and grid walls.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zefra_core::layout {

// Shortest-column placement with pins. A tournament tree keeps the shortest column, the lower
// number on ties, so each choice costs log(columns).
template <class T>
class Columns {
 public:
  Columns(std::size_t count, T top) : count_(count) {
    while (leaves_ < count) leaves_ *= 2;
    heights_.assign(leaves_, std::numeric_limits<T>::infinity());
    std::fill(heights_.begin(), heights_.begin() + static_cast<std::ptrdiff_t>(count), top);
    best_.assign(2 * leaves_, 0);
    for (std::size_t k = 0; k < leaves_; ++k) best_[leaves_ + k] = k;
    for (std::size_t i = leaves_; i-- > 1;) best_[i] = pick(best_[2 * i], best_[2 * i + 1]);
  }

  std::size_t choose(std::size_t item, std::span<const std::optional<std::uint16_t>> pinned) const {
    if (item < pinned.size() && pinned[item] && *pinned[item] < count_) return *pinned[item];
    return best_[1];
  }
  T height(std::size_t c) const { return heights_[c]; }
  void grow(std::size_t c, T by) {
    heights_[c] = heights_[c] + by;
    for (std::size_t i = (leaves_ + c) / 2; i >= 1; i /= 2) {
      best_[i] = pick(best_[2 * i], best_[2 * i + 1]);
    }
  }
  T tallest(T top) const {
    T h = top;
    for (std::size_t k = 0; k < count_; ++k) h = std::max(h, heights_[k]);
    return h;
  }

 private:
  // The left column unless the right one is strictly shorter.
  std::size_t pick(std::size_t l, std::size_t r) const { return heights_[l] > heights_[r] ? r : l; }

  std::size_t count_;
  std::size_t leaves_ = 1;
  std::vector<T> heights_;
  std::vector<std::size_t> best_;
};

}  // namespace zefra_core::layout
