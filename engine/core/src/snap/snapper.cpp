// The box snapper: references and spacing pairs built once per gesture, then alignment and equal
// spacing per axis on every drag or resize step.
#include <algorithm>
#include <cmath>

#include "snap/span.hpp"
#include "zefra_core/snap.hpp"

namespace zefra_core::snap {

namespace {

// Board guides span the whole board across their axis.
constexpr double kGuideReach = 1000000;

bool finite_snap_box(const R& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
         std::isfinite(r.height);
}

void add_box_refs(std::vector<Ref>& refs, const R& box, const Span& s) {
  refs.push_back({s.min, box, false});
  refs.push_back({s.centre(), box, true});
  refs.push_back({s.max, box, false});
}

// Pairs of boxes separated along `horizontal`'s axis that overlap (touching counts) across it.
std::vector<GapPair> spacing_pairs(std::vector<R> boxes, bool horizontal) {
  std::stable_sort(boxes.begin(), boxes.end(), [&](const R& a, const R& b) {
    return along(a, horizontal).min < along(b, horizontal).min;
  });
  std::vector<GapPair> out;
  std::size_t examined = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Span ia = along(boxes[i], horizontal);
    const Span ic = along(boxes[i], !horizontal);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      if (++examined > kMaxPairs) return out;
      const Span ja = along(boxes[j], horizontal);
      const Span jc = along(boxes[j], !horizontal);
      if (ia.max < ja.min && ic.min <= jc.max && jc.min <= ic.max) {
        out.push_back({boxes[i], boxes[j], std::max(ic.min, jc.min), std::min(ic.max, jc.max)});
      }
    }
  }
  return out;
}

Measure spacing_mark(bool horizontal, double from, double to, double across) {
  const double length = std::abs(to - from);
  if (horizontal) return {from, across, to, across, length};
  return {across, from, across, to, length};
}

// Two spans drawn and labelled as one spacing answer.
SnapHit spacing_hit(bool horizontal, double correction, std::array<double, 2> first,
                    std::array<double, 2> second, double at, double unit) {
  SnapHit hit;
  hit.correction = correction;
  for (const auto& [from, to] : {first, second}) {
    const std::array<Segment, 5> lines = gap_line(horizontal, from, to, at, unit);
    hit.lines.insert(hit.lines.end(), lines.begin(), lines.end());
    hit.marks.push_back(spacing_mark(horizontal, from, to, at));
  }
  return hit;
}

void add_snap_cross(std::vector<Segment>& out, double cx, double cy, double unit) {
  out.push_back({cx - unit, cy - unit, cx + unit, cy + unit});
  out.push_back({cx - unit, cy + unit, cx + unit, cy - unit});
}

}  // namespace

Snapper::Snapper(const std::vector<R>& boxes, const std::vector<BoardGuide>& guides,
                 const std::vector<GuideLine>& lines) {
  for (const GuideLine& l : lines) {
    if (!std::isfinite(l.pos)) continue;
    (l.vertical ? x_refs : y_refs).push_back({l.pos, l.frame, false});
  }
  for (const BoardGuide& g : guides) {
    if (!std::isfinite(g.pos)) continue;
    if (g.vertical) {
      x_refs.push_back({g.pos, R{g.pos, -kGuideReach, 0, 2 * kGuideReach}, false});
    } else {
      y_refs.push_back({g.pos, R{-kGuideReach, g.pos, 2 * kGuideReach, 0}, false});
    }
  }
  std::vector<R> used;
  used.reserve(std::min(boxes.size(), kMaxBoxes));
  for (std::size_t i = 0; i < boxes.size() && i < kMaxBoxes; ++i) {
    if (finite_snap_box(boxes[i])) used.push_back(boxes[i]);
  }
  for (const R& b : used) add_box_refs(x_refs, b, along(b, true));
  for (const R& b : used) add_box_refs(y_refs, b, along(b, false));
  const auto by_pos = [](const Ref& a, const Ref& b) { return a.pos < b.pos; };
  std::stable_sort(x_refs.begin(), x_refs.end(), by_pos);
  std::stable_sort(y_refs.begin(), y_refs.end(), by_pos);
  x_gaps = spacing_pairs(used, true);
  y_gaps = spacing_pairs(std::move(used), false);
}

std::optional<SnapHit> Snapper::snap_measured(const R& box, bool horizontal, bool gaps,
                                              const std::optional<std::vector<double>>& probes,
                                              double threshold, double unit) const {
  if (!finite_snap_box(box) || !std::isfinite(threshold) || !std::isfinite(unit)) return std::nullopt;
  const Span on = along(box, horizontal);
  const Span across = along(box, !horizontal);
  const std::vector<Ref>& refs = horizontal ? x_refs : y_refs;

  struct Probe {
    double pos;
    bool centre;
  };
  std::vector<Probe> tried;
  if (probes) {
    for (const double p : *probes) tried.push_back({p, false});
  } else {
    tried = {{on.min, false}, {on.centre(), true}, {on.max, false}};
  }

  // Alignment: the nearest reference on either side of each probe; ties keep the earlier one.
  const Ref* aligned = nullptr;
  bool probe_centre = false;
  double align_correction = 0;
  for (const Probe& p : tried) {
    if (!std::isfinite(p.pos)) continue;
    const auto at = std::lower_bound(refs.begin(), refs.end(), p.pos,
                                     [](const Ref& r, double v) { return r.pos < v; });
    const Ref* candidates[2] = {at != refs.begin() ? &*(at - 1) : nullptr,
                                at != refs.end() ? &*at : nullptr};
    for (const Ref* r : candidates) {
      if (!r) continue;
      const double correction = r->pos - p.pos;
      if (std::abs(correction) > threshold) continue;
      if (aligned && !(std::abs(correction) < std::abs(align_correction))) continue;
      aligned = r;
      probe_centre = p.centre;
      align_correction = correction;
    }
  }

  // Equal spacing: between a pair, after its second box or before its first. Only the kept
  // candidate's lines and marks are drawn.
  struct Spaced {
    double correction;
    std::array<double, 2> first, second;
    double at;
  };
  std::optional<Spaced> spaced;
  const std::vector<GapPair>& pairs = horizontal ? x_gaps : y_gaps;
  if (gaps) {
    const auto offer = [&](double c, std::array<double, 2> first, std::array<double, 2> second,
                           double at) {
      if (!(std::abs(c) <= threshold)) return;
      if (spaced && !(std::abs(c) < std::abs(spaced->correction))) return;
      spaced = Spaced{c, first, second, at};
    };
    for (const GapPair& g : pairs) {
      if (!(g.lo <= across.max && across.min <= g.hi)) continue;
      const Span a = along(g.a, horizontal);
      const Span b = along(g.b, horizontal);
      const double gap = b.min - a.max;
      const double at = (std::max(across.min, g.lo) + std::min(across.max, g.hi)) / 2;
      if (gap > on.size) {
        const double c = a.max + gap / 2 - on.centre();
        offer(c, {a.max, on.min + c}, {on.max + c, b.min}, at);
      }
      const double after = b.max + gap - on.min;
      offer(after, {a.max, b.min}, {b.max, on.min + after}, at);
      const double before = a.min - gap - on.max;
      offer(before, {a.max, b.min}, {on.max + before, a.min}, at);
    }
  }

  if (spaced && (!aligned || std::abs(spaced->correction) < std::abs(align_correction))) {
    return spacing_hit(horizontal, spaced->correction, spaced->first, spaced->second, spaced->at,
                       unit);
  }
  if (!aligned) return std::nullopt;

  SnapHit hit;
  hit.correction = align_correction;
  const double target = aligned->pos;
  std::vector<double> coords;
  if (probe_centre) {
    coords.push_back(across.centre());
  } else {
    coords.push_back(across.min);
    coords.push_back(across.max);
  }
  const Span other = along(aligned->box, !horizontal);
  if (aligned->centre) {
    coords.push_back(other.centre());
  } else {
    coords.push_back(other.min);
    coords.push_back(other.max);
  }
  const auto [lo, hi] = std::minmax_element(coords.begin(), coords.end());
  if (horizontal) {
    hit.lines.push_back({target, *lo, target, *hi});
  } else {
    hit.lines.push_back({*lo, target, *hi, target});
  }
  for (const double c : coords) {
    if (horizontal) {
      add_snap_cross(hit.lines, target, c, unit);
    } else {
      add_snap_cross(hit.lines, c, target, unit);
    }
  }
  return hit;
}

DragSnap Snapper::drag_measured(const R& start, double dx, double dy, bool skip_still_x,
                                bool skip_still_y, double threshold, double unit) const {
  DragSnap out;
  out.dx = dx;
  out.dy = dy;
  if (!(skip_still_x && dx == 0)) {
    const R moved{start.x + dx, start.y + dy, start.width, start.height};
    if (std::optional<SnapHit> hit = snap_measured(moved, true, true, std::nullopt, threshold, unit)) {
      out.dx += hit->correction;
      out.lines = std::move(hit->lines);
      out.marks = std::move(hit->marks);
    }
  }
  if (!(skip_still_y && dy == 0)) {
    const R moved{start.x + out.dx, start.y + dy, start.width, start.height};
    if (std::optional<SnapHit> hit =
            snap_measured(moved, false, true, std::nullopt, threshold, unit)) {
      out.dy += hit->correction;
      for (Measure& m : out.marks) {
        m[1] += hit->correction;
        m[3] += hit->correction;
      }
      out.lines.insert(out.lines.end(), hit->lines.begin(), hit->lines.end());
      out.marks.insert(out.marks.end(), hit->marks.begin(), hit->marks.end());
    }
  }
  return out;
}

ResizeSnap Snapper::resize(double ax, double ay, double w, double h, double sx, double sy,
                           double dir_x, double dir_y, bool keep_ratio, double min_scale,
                           double threshold, double unit) const {
  const ResizeSnap unchanged{sx, sy, {}};
  const R box{ax, ay, w * sx, h * sy};
  // The scale an axis snaps to, none when it finds nothing, and the unchanged answer when the
  // snapped scale is too small or not a number.
  const auto try_axis = [&](bool horizontal) -> std::optional<ResizeSnap> {
    const double anchor = horizontal ? ax : ay;
    const double size = horizontal ? w : h;
    const double scale = horizontal ? sx : sy;
    const double edge = anchor + size * scale;
    std::optional<SnapHit> hit =
        snap_measured(box, horizontal, false, std::vector<double>{edge}, threshold, unit);
    if (!hit) return std::nullopt;
    const double snapped = (edge + hit->correction - anchor) / size;
    const double ratio = snapped / scale;
    if (!(std::abs(snapped) >= min_scale) || !std::isfinite(snapped) ||
        (keep_ratio && !std::isfinite(ratio))) {
      return unchanged;
    }
    ResizeSnap out = unchanged;
    (horizontal ? out.sx : out.sy) = snapped;
    if (keep_ratio) (horizontal ? out.sy : out.sx) *= ratio;
    out.lines = std::move(hit->lines);
    return out;
  };
  if (dir_x != 0) {
    if (std::optional<ResizeSnap> r = try_axis(true)) return *r;
  }
  if (dir_y != 0) {
    if (std::optional<ResizeSnap> r = try_axis(false)) return *r;
  }
  return unchanged;
}

std::array<Segment, 5> gap_line(bool horizontal, double from, double to, double across,
                                double unit) {
  const double mid = (from + to) / 2;
  std::array<Segment, 5> s = {{
      {from, across - 4 * unit, from, across + 4 * unit},
      {to, across - 4 * unit, to, across + 4 * unit},
      {from, across, to, across},
      {mid - unit, across - 2 * unit, mid - unit, across + 2 * unit},
      {mid + unit, across - 2 * unit, mid + unit, across + 2 * unit},
  }};
  if (!horizontal) {
    for (Segment& seg : s) seg = {seg[1], seg[0], seg[3], seg[2]};
  }
  return s;
}

}  // namespace zefra_core::snap
