// Uniform spatial hash of the element rows' axis-aligned bounds, in cells of 2048 board points.
// The element table keeps it in step with its rows; the frame build, the marquee and the hit
// queries ask it for the rows near a rectangle. Queries hand back a candidate set in paint order;
// callers make the exact test.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "zefra_engine/ce_render.h"

namespace zefra_engine {

// min x, min y, max x, max y in board points.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const Box&) const = default;
};

// The row's axis-aligned bounds, its rotation about the box centre taken into account.
Box bounds_of(const CeElement& row);

inline constexpr uint32_t kNoRow = 0xFFFFFFFFu;

class Grid {
 public:
  static constexpr double kCell = 2048.0;
  // A query rectangle over this many cells or more reports every row without visiting the map.
  static constexpr uint64_t kQueryAll = 400001;
  // A box over more cells than this is kept in one list instead of in its cells, so a huge
  // element costs one entry; queries test such rows against their cell range directly.
  static constexpr uint64_t kWideCells = 4096;

  static Grid build(std::span<const CeElement> rows);

  void insert(uint32_t row, const Box& box);
  // `box` must be the one the row was inserted with.
  void remove(uint32_t row, const Box& box);
  // Every row whose bounds share a cell with `rect`, once each, ascending.
  void query(const Box& rect, std::vector<uint32_t>& out);

  // Renumbers every held row through `to_new` (kNoRow drops it), keeping the order of the rest.
  template <class F>
  void renumber(F to_new) {
    auto apply = [&](std::vector<uint32_t>& list) {
      size_t kept = 0;
      for (uint32_t r : list) {
        uint32_t n = to_new(r);
        if (n != kNoRow) list[kept++] = n;
      }
      list.resize(kept);
    };
    for (auto& [key, list] : cells_) apply(list);
    size_t kept = 0;
    for (const Wide& w : wide_) {
      uint32_t n = to_new(w.row);
      if (n != kNoRow) wide_[kept++] = Wide{n, w.cells};
    }
    wide_.resize(kept);
  }

  std::vector<uint32_t> stamps;  // one per row
  uint32_t stamp = 0;
  Box bounds{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};

  size_t cell_count() const { return cells_.size(); }

 private:
  struct CellHash {
    size_t operator()(uint64_t k) const {
      k ^= k >> 33;
      k *= 0xff51afd7ed558ccdULL;
      k ^= k >> 33;
      return static_cast<size_t>(k);
    }
  };
  std::unordered_map<uint64_t, std::vector<uint32_t>, CellHash> cells_;
  struct Cells {
    int32_t x0, y0, x1, y1;  // inclusive
    uint64_t count() const;
    bool meets(const Cells& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
  };
  struct Wide {
    uint32_t row;
    Cells cells;
  };
  static Cells cells_of(const Box& box);
  template <class F>
  void each_cell(const Cells& c, F f);

  std::vector<Wide> wide_;  // rows over more than kWideCells cells
};

}  // namespace zefra_engine
