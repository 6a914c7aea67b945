#include "grid.hpp"

#include <algorithm>
#include <limits>

namespace zefra_engine {

Box bounds_of(const CeElement& r) {
  if (r.angle == 0) return {r.x, r.y, r.x + r.w, r.y + r.h};
  double c = std::fabs(std::cos(r.angle));
  double s = std::fabs(std::sin(r.angle));
  double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  double hw = (c * r.w + s * r.h) / 2, hh = (s * r.w + c * r.h) / 2;
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

namespace {

// floor(c / 2048) saturated to 32 bits; NaN falls in cell 0.
int32_t cell_of(double c) {
  double f = std::floor(c / Grid::kCell);
  if (!(f == f)) return 0;
  if (f <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (f >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

uint64_t key_of(int32_t x, int32_t y) {
  return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

double widen_min(double have, double v) { return v < have ? v : have; }
double widen_max(double have, double v) { return v > have ? v : have; }

}  // namespace

uint64_t Grid::Cells::count() const {
  return uint64_t(int64_t(x1) - x0 + 1) * uint64_t(int64_t(y1) - y0 + 1);
}

Grid::Cells Grid::cells_of(const Box& b) {
  Cells c{cell_of(b.x0), cell_of(b.y0), cell_of(b.x1), cell_of(b.y1)};
  // A box with a NaN or reversed side still covers the cell of its other corner.
  if (c.x1 < c.x0) c.x1 = c.x0;
  if (c.y1 < c.y0) c.y1 = c.y0;
  return c;
}

template <class F>
void Grid::each_cell(const Cells& c, F f) {
  // Loops stop at the largest cell number instead of wrapping.
  for (int64_t x = c.x0; x <= c.x1; ++x)
    for (int64_t y = c.y0; y <= c.y1; ++y) f(int32_t(x), int32_t(y));
}

Grid Grid::build(std::span<const CeElement> rows) {
  Grid g;
  g.stamps.assign(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) g.insert(uint32_t(i), bounds_of(rows[i]));
  return g;
}

void Grid::insert(uint32_t row, const Box& box) {
  bounds.x0 = widen_min(bounds.x0, box.x0);
  bounds.y0 = widen_min(bounds.y0, box.y0);
  bounds.x1 = widen_max(bounds.x1, box.x1);
  bounds.y1 = widen_max(bounds.y1, box.y1);
  Cells c = cells_of(box);
  if (c.count() > kWideCells) {
    wide_.push_back({row, c});
    return;
  }
  each_cell(c, [&](int32_t x, int32_t y) { cells_[key_of(x, y)].push_back(row); });
}

void Grid::remove(uint32_t row, const Box& box) {
  if (cells_.empty() && wide_.empty()) return;
  Cells c = cells_of(box);
  if (c.count() > kWideCells) {
    auto it = std::find_if(wide_.begin(), wide_.end(), [&](const Wide& w) { return w.row == row; });
    if (it != wide_.end()) wide_.erase(it);
    return;
  }
  each_cell(c, [&](int32_t x, int32_t y) {
    auto cell = cells_.find(key_of(x, y));
    if (cell == cells_.end()) return;
    auto& list = cell->second;
    auto it = std::find(list.begin(), list.end(), row);
    if (it == list.end()) return;
    *it = list.back();
    list.pop_back();
  });
}

void Grid::query(const Box& rect, std::vector<uint32_t>& out) {
  out.clear();
  Cells c = cells_of(rect);
  if (c.count() >= kQueryAll) {
    for (uint32_t r = 0; r < stamps.size(); ++r) out.push_back(r);
    return;
  }
  if (stamp == 0xFFFFFFFFu) {
    std::fill(stamps.begin(), stamps.end(), 0);
    stamp = 1;
  } else {
    ++stamp;
  }
  auto visit = [&](uint32_t r) {
    if (stamps[r] != stamp) {
      stamps[r] = stamp;
      out.push_back(r);
    }
  };
  each_cell(c, [&](int32_t x, int32_t y) {
    auto cell = cells_.find(key_of(x, y));
    if (cell == cells_.end()) return;
    for (uint32_t r : cell->second) visit(r);
  });
  for (const Wide& w : wide_)
    if (w.cells.meets(c)) visit(w.row);
  std::sort(out.begin(), out.end());
}

}  // namespace zefra_engine
