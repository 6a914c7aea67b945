// Shape outlines that need real geometry: rectangles with rounded, smoothed corners and ellipse
// arcs, pies, rings and ring segments.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "zefra_core/vector.hpp"

namespace zefra_core::vector {

namespace qv = quadrel_doc::vector;
using quadrel_doc::geom::FillRule;
using quadrel_doc::geom::PathCmd;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A point of a corner's frame: u along the edge, v along the turn.
Vec2 in_frame(Vec2 start, Vec2 edge, Vec2 turn, float u, float v) {
  return {start.x + u * edge.x + v * turn.x, start.y + u * edge.y + v * turn.y};
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

void SmoothCorner::emit(Vec2 start, Vec2 edge, Vec2 turn, Path& path) const {
  if (!(p > 0)) return;
  const auto at = [&](float u, float v) { return in_frame(start, edge, turn, u, v); };
  path.cmds.push_back(PathCmd::cubic_to(at(a, 0), at(a + b, 0), at(a + b + c, d)));
  if (arc_angle > 0.0001f) {
    const float phi0 = -kPi / 4 - arc_angle / 2;
    const float cu = a + b + c - r * std::cos(phi0);
    const float cv = d - r * std::sin(phi0);
    const int pieces = std::max(1, static_cast<int>(std::ceil(arc_angle / (kPi / 2))));
    const float step = arc_angle / static_cast<float>(pieces);
    const float k = 4.0f / 3.0f * std::tan(step / 4) * r;
    for (int i = 0; i < pieces; ++i) {
      const float t0 = phi0 + static_cast<float>(i) * step;
      const float t1 = t0 + step;
      const float c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
      path.cmds.push_back(PathCmd::cubic_to(at(cu + r * c0 - k * s0, cv + r * s0 + k * c0),
                                            at(cu + r * c1 + k * s1, cv + r * s1 - k * c1),
                                            at(cu + r * c1, cv + r * s1)));
    }
  }
  path.cmds.push_back(PathCmd::cubic_to(at(p, d + arc_len + c), at(p, d + arc_len + c + b),
                                        at(p, p)));
}

std::array<SmoothCorner, 4> smooth_corners(std::array<float, 4> radii, float w, float h,
                                           float smoothing) {
  const float limit = std::max(0.0f, std::min(w, h) / 2);
  for (float& r : radii) r = std::clamp(finite_or_zero(r), 0.0f, limit);
  const float s = std::clamp(finite_or_zero(smoothing), 0.0f, 1.0f);

  // Each corner's two edges: (neighbour, edge length).
  const std::array<std::array<std::pair<int, float>, 2>, 4> edges{{
      {{{1, w}, {3, h}}},
      {{{0, w}, {2, h}}},
      {{{1, h}, {3, w}}},
      {{{2, w}, {0, h}}},
  }};
  std::array<int, 4> order{0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](int l, int r) { return radii[l] > radii[r]; });

  std::array<SmoothCorner, 4> out{};
  std::array<bool, 4> done{};
  for (const int i : order) {
    const float r = radii[i];
    done[i] = true;
    if (!(r > 0)) continue;
    float budget = std::numeric_limits<float>::max();
    for (const auto& [nb, len] : edges[i]) {
      const float rn = radii[nb];
      float edge_budget;
      if (rn == 0) {
        edge_budget = len;
      } else if (std::fabs(r - rn) < 0.000001f) {
        edge_budget = len / 2;
      } else if (done[nb]) {
        edge_budget = len - out[nb].p;
      } else {
        edge_budget = len * r / (r + rn);
      }
      budget = std::min(budget, edge_budget);
    }
    SmoothCorner& c = out[i];
    const float eff = std::min(s, std::max(budget / r - 1, 0.0f));
    c.r = r;
    c.p = std::min(r * (1 + eff), budget);
    c.arc_angle = (1 - eff) * kPi / 2;
    c.arc_len = std::sin(c.arc_angle / 2) * r * std::numbers::sqrt2_v<float>;
    c.c = r * std::tan((kPi / 2 - c.arc_angle) / 4) * std::cos(eff * kPi / 4);
    c.d = c.c * std::tan(eff * kPi / 4);
    c.b = (c.p - c.arc_len - c.c - c.d) / 3;
    c.a = 2 * c.b;
  }
  return out;
}

std::optional<Path> smooth_rounded_rect(std::array<float, 4> radii, float w, float h,
                                        float smoothing) {
  if (!(w > 0) || !(h > 0)) return std::nullopt;
  const std::array<SmoothCorner, 4> c = smooth_corners(radii, w, h, smoothing);
  Path path;
  path.cmds.push_back(PathCmd::move_to({w - c[1].p, 0}));
  c[1].emit({w - c[1].p, 0}, {1, 0}, {0, 1}, path);
  path.cmds.push_back(PathCmd::line_to({w, h - c[2].p}));
  c[2].emit({w, h - c[2].p}, {0, 1}, {-1, 0}, path);
  path.cmds.push_back(PathCmd::line_to({c[3].p, h}));
  c[3].emit({c[3].p, h}, {-1, 0}, {0, -1}, path);
  path.cmds.push_back(PathCmd::line_to({0, c[0].p}));
  c[0].emit({0, c[0].p}, {0, -1}, {1, 0}, path);
  path.cmds.push_back(PathCmd::close());
  return path;
}

namespace {

// Appends one arc's vertices and segments; returns the indices of its segments.
std::vector<std::size_t> add_arc(VectorNetwork& n, float w, float h, float k, float start,
                                 float sweep, bool closed) {
  const float cx = w / 2, cy = h / 2, rx = w / 2 * k, ry = h / 2 * k;
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2))));
  const float step = sweep / static_cast<float>(pieces);
  const float q = 4.0f / 3.0f * std::tan(step / 4);
  const std::size_t first = n.vertices.size();
  const int count = closed ? pieces : pieces + 1;
  for (int i = 0; i < count; ++i) {
    const float angle = start + static_cast<float>(i) * step;
    n.vertices.push_back({{cx + rx * std::cos(angle), cy + ry * std::sin(angle)},
                          0,
                          {},
                          {},
                          qv::HandleMirror::AngleAndLength});
  }
  std::vector<std::size_t> segs;
  for (int j = 0; j < pieces; ++j) {
    const float t0 = start + static_cast<float>(j) * step;
    const float t1 = t0 + step;
    const std::size_t a = first + static_cast<std::size_t>(j);
    const std::size_t b = closed && j + 1 == pieces ? first : a + 1;
    segs.push_back(n.segments.size());
    n.segments.push_back({a,
                          b,
                          {q * -rx * std::sin(t0), q * ry * std::cos(t0)},
                          {q * rx * std::sin(t1), q * -ry * std::cos(t1)}});
  }
  return segs;
}

}  // namespace

VectorNetwork arc_network(float w, float h, float start, float sweep, float inner) {
  // A sweep that is not a number would give no piece count; it draws nothing instead.
  if (!std::isfinite(sweep)) sweep = 0;
  sweep = std::clamp(sweep, -2 * kPi, 2 * kPi);
  VectorNetwork n;
  if (sweep >= 6.2830853f) {
    qv::Region region{FillRule::EvenOdd, {}};
    region.loops.push_back(add_arc(n, w, h, 1, start, 2 * kPi, true));
    if (inner > 0) region.loops.push_back(add_arc(n, w, h, inner, start, -2 * kPi, true));
    n.regions.push_back(std::move(region));
    return n;
  }
  std::vector<std::size_t> loop = add_arc(n, w, h, 1, start, sweep, false);
  const std::size_t outer_first = 0;
  const std::size_t outer_last = n.vertices.size() - 1;
  if (!(inner > 0)) {
    const std::size_t centre = n.vertices.size();
    n.vertices.push_back({{w / 2, h / 2}, 0, {}, {}, qv::HandleMirror::None});
    loop.push_back(n.segments.size());
    n.segments.push_back({outer_last, centre, {}, {}});
    loop.push_back(n.segments.size());
    n.segments.push_back({centre, outer_first, {}, {}});
  } else {
    const std::size_t connector = n.segments.size();
    n.segments.push_back({outer_last, outer_last + 1, {}, {}});
    loop.push_back(connector);
    const std::vector<std::size_t> back = add_arc(n, w, h, inner, start + sweep, -sweep, false);
    n.segments[connector].b = outer_last + 1;
    loop.insert(loop.end(), back.begin(), back.end());
    loop.push_back(n.segments.size());
    n.segments.push_back({n.vertices.size() - 1, outer_first, {}, {}});
  }
  n.regions.push_back({FillRule::NonZero, {std::move(loop)}});
  return n;
}

}  // namespace zefra_core::vector
