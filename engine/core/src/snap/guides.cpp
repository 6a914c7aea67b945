// Layout guides of frames: their column and row bands, and the snap lines they offer.
#include <cmath>

#include "zefra_core/snap.hpp"

namespace zefra_core::snap {

namespace {

// A Grid guide offers no lines once its cells along both axes reach this many.
constexpr double kMaxGridCells = 2000;

}  // namespace

std::vector<std::pair<double, double>> LayoutGuide::bands(double length) const {
  std::vector<std::pair<double, double>> out;
  const std::int64_t n = count;
  if (kind == Grid || n < 1 || n > kMaxBands) return out;
  const double nd = static_cast<double>(n);
  double first = 0;
  double size = section_size;
  switch (alignment) {
    case Min:
      first = offset;
      break;
    case Center:
      first = (length - (section_size * nd + (nd - 1) * gutter)) / 2;
      break;
    case Max:
      first = length - offset - section_size * nd - (nd - 1) * gutter;
      break;
    default:
      size = (length - 2 * offset - (nd - 1) * gutter) / nd;
      if (!(size > 0)) return out;
      first = offset;
      break;
  }
  out.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    out.emplace_back(first + static_cast<double>(i) * (size + gutter), size);
  }
  return out;
}

std::vector<GuideLine> guide_lines(const R& frame, const std::vector<LayoutGuide>& guides) {
  std::vector<GuideLine> out;
  for (const LayoutGuide& g : guides) {
    if (g.kind == LayoutGuide::Columns || g.kind == LayoutGuide::Rows) {
      const bool vertical = g.kind == LayoutGuide::Columns;
      const double origin = vertical ? frame.x : frame.y;
      for (const auto& [start, size] : g.bands(vertical ? frame.width : frame.height)) {
        out.push_back({origin + start, vertical, frame});
        out.push_back({origin + start + size, vertical, frame});
      }
    } else if (g.kind == LayoutGuide::Grid) {
      const double cell = g.section_size;
      if (!(cell >= 1) || !(frame.width / cell + frame.height / cell < kMaxGridCells)) continue;
      for (double k = 0; k * cell <= frame.width; ++k) out.push_back({frame.x + k * cell, true, frame});
      for (double k = 0; k * cell <= frame.height; ++k) {
        out.push_back({frame.y + k * cell, false, frame});
      }
    }
  }
  return out;
}

}  // namespace zefra_core::snap
