// Point snapping for the vector editor and the distance measures shown around the selection.
#include <cmath>

#include "snap/span.hpp"
#include "zefra_core/snap.hpp"

namespace zefra_core::snap {

namespace {

// Coordinates closer than this count as one line when a snapped point looks for its target.
constexpr double kSameLine = 0.000001;
// Edges closer than this are not measured.
constexpr double kMinMeasure = 0.01;

// The best correction on one axis: the first of the smallest magnitude within the threshold.
struct AxisBest {
  std::optional<double> correction;
  void offer(double c, double threshold) {
    if (!(std::abs(c) <= threshold)) return;
    if (correction && !(std::abs(c) < std::abs(*correction))) return;
    correction = c;
  }
};

// The target on the line through `p` (x when `vertical`, else y) nearest to it along the line.
const geom::P* target_on_line(const std::vector<geom::P>& targets, const geom::P& p, bool vertical) {
  const geom::P* best = nullptr;
  double best_d = 0;
  for (const geom::P& t : targets) {
    if (!(std::abs(vertical ? t.x - p.x : t.y - p.y) < kSameLine)) continue;
    const double d = std::abs(vertical ? t.y - p.y : t.x - p.x);
    if (best && !(d < best_d)) continue;
    best = &t;
    best_d = d;
  }
  return best;
}

Measure horizontal_measure(double from, double to, double y) {
  return {from, y, to, y, std::abs(to - from)};
}

Measure vertical_measure(double from, double to, double x) {
  return {x, from, x, to, std::abs(to - from)};
}

}  // namespace

PointSnapper::Step PointSnapper::step(double dx, double dy, bool no_x, bool no_y,
                                      double threshold) const {
  Step out{dx, dy, {}};
  if (targets.empty() || moving.empty() || (no_x && no_y)) return out;
  if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(threshold)) return out;
  AxisBest bx;
  AxisBest by;
  for (const geom::P& m : moving) {
    for (const geom::P& t : targets) {
      if (!no_x) bx.offer(t.x - (m.x + dx), threshold);
      if (!no_y) by.offer(t.y - (m.y + dy), threshold);
    }
  }
  if (bx.correction) out.dx += *bx.correction;
  if (by.correction) out.dy += *by.correction;
  for (const geom::P& m : moving) {
    const geom::P p{m.x + out.dx, m.y + out.dy};
    if (bx.correction) {
      if (const geom::P* t = target_on_line(targets, p, true)) out.segments.push_back({p.x, p.y, t->x, t->y});
    }
    if (by.correction) {
      if (const geom::P* t = target_on_line(targets, p, false)) out.segments.push_back({p.x, p.y, t->x, t->y});
    }
  }
  return out;
}

std::vector<Measure> measures(const R& selection, const std::optional<R>& hovered,
                              const std::optional<R>& container) {
  std::vector<Measure> out;
  const Span ax = along(selection, true);
  const Span ay = along(selection, false);
  const double cx = ax.centre();
  const double cy = ay.centre();
  if (hovered) {
    const Span bx = along(*hovered, true);
    const Span by = along(*hovered, false);
    const bool overlap = by.max > ay.min && ay.max > by.min && ax.max > bx.min && bx.max > ax.min;
    if (overlap) {
      const auto edges = [&](double a, double b, bool horizontal) {
        if (!(std::abs(a - b) > kMinMeasure)) return;
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        out.push_back(horizontal ? horizontal_measure(lo, hi, cy) : vertical_measure(lo, hi, cx));
      };
      edges(ax.min, bx.min, true);
      edges(ax.max, bx.max, true);
      edges(ay.min, by.min, false);
      edges(ay.max, by.max, false);
      return out;
    }
    const double oy_lo = std::max(ay.min, by.min);
    const double oy_hi = std::min(ay.max, by.max);
    const double y = oy_lo <= oy_hi ? (oy_lo + oy_hi) / 2 : cy;
    if (bx.min > ax.max) {
      out.push_back(horizontal_measure(ax.max, bx.min, y));
    } else if (ax.min > bx.max) {
      out.push_back(horizontal_measure(bx.max, ax.min, y));
    }
    const double ox_lo = std::max(ax.min, bx.min);
    const double ox_hi = std::min(ax.max, bx.max);
    const double x = ox_lo <= ox_hi ? (ox_lo + ox_hi) / 2 : cx;
    if (by.min > ay.max) {
      out.push_back(vertical_measure(ay.max, by.min, x));
    } else if (ay.min > by.max) {
      out.push_back(vertical_measure(by.max, ay.min, x));
    }
    return out;
  }
  if (container) {
    const Span kx = along(*container, true);
    const Span ky = along(*container, false);
    const auto inside = [](double v, const Span& s) { return s.min < v && v < s.max; };
    if (inside(ax.min, kx)) out.push_back(horizontal_measure(kx.min, ax.min, cy));
    if (inside(ax.max, kx)) out.push_back(horizontal_measure(ax.max, kx.max, cy));
    if (inside(ay.min, ky)) out.push_back(vertical_measure(ky.min, ay.min, cx));
    if (inside(ay.max, ky)) out.push_back(vertical_measure(ay.max, ky.max, cx));
  }
  return out;
}

}  // namespace zefra_core::snap
