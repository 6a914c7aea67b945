// Faces of a vector network, found by walking half-edges around each vertex in angle order.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "quadrel_doc/vector.hpp"
#include "vector_internal.hpp"

namespace quadrel_doc::vector {

using detail::length;
using detail::polygon_contains;
using detail::sub;

namespace {

constexpr float kFaceTolerance = 0.25f;

// A boundary found by the walk: its segments in walk order, flattened outline and signed area.
struct Cycle {
  std::vector<std::size_t> segments;
  std::vector<Vec2> polygon;
  float area = 0;
};

SegmentEnd half_edge_end(std::size_t h) {
  return {h / 2, (h & 1) ? End::B : End::A};
}

// Orders floats as IEEE totalOrder does: -0 before +0, every NaN at an end.
std::uint32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

float signed_area(const std::vector<Vec2>& p) {
  float sum = 0;
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = p[i];
    const Vec2 b = p[(i + 1) % n];
    const float xy = a.x * b.y;
    const float yx = b.x * a.y;
    sum += xy - yx;
  }
  return sum * 0.5f;
}

// Appends the flattened outline of one oriented segment, without its end point (the next
// segment's start).
void append_outline(const Cubic& c, float tolerance, std::vector<Vec2>& out,
                    std::vector<Vec2>& scratch) {
  out.push_back(c[0]);
  scratch.clear();
  vector_fit::flatten_cubic(c, scratch, tolerance);
  if (!scratch.empty()) scratch.pop_back();
  out.insert(out.end(), scratch.begin(), scratch.end());
}

bool segments_in_range(const VectorNetwork& n, const Chain& chain) {
  for (const SegmentEnd& e : chain) {
    const Segment& s = n.segments[e.segment];
    if (s.a >= n.vertices.size() || s.b >= n.vertices.size()) return false;
  }
  return true;
}

}  // namespace

bool detail::polygon_contains(const std::vector<Vec2>& poly, Vec2 p) {
  const std::size_t n = poly.size();
  if (n <= 2) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 pi = poly[i];
    const Vec2 pj = poly[j];
    if ((p.y < pj.y) != (p.y < pi.y)) {
      const float dy = p.y - pi.y;
      const float dx = pj.x - pi.x;
      const float num = dy * dx;
      const float x = pi.x + num / (pj.y - pi.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

std::optional<Chain> VectorNetwork::orient_loop(const std::vector<std::size_t>& loop) const {
  if (loop.empty()) return std::nullopt;
  for (std::size_t s : loop) {
    if (s >= segments.size()) return std::nullopt;
  }
  const Segment& s0 = segments[loop[0]];
  if (loop.size() == 1) {
    if (s0.a == s0.b) return Chain{{loop[0], End::A}};
    return std::nullopt;
  }
  const Segment& s1 = segments[loop[1]];
  const auto touches = [](const Segment& s, std::size_t v) { return s.a == v || s.b == v; };
  if (!touches(s1, s0.a) && !touches(s1, s0.b)) return std::nullopt;
  Chain chain;
  chain.reserve(loop.size());
  std::size_t start = 0;
  std::size_t current = 0;
  if (touches(s1, s0.b)) {
    chain.push_back({loop[0], End::A});
    start = s0.a;
    current = s0.b;
  } else {
    chain.push_back({loop[0], End::B});
    start = s0.b;
    current = s0.a;
  }
  for (std::size_t i = 1; i < loop.size(); ++i) {
    const Segment& s = segments[loop[i]];
    if (s.a == current) {
      chain.push_back({loop[i], End::A});
      current = s.b;
    } else if (s.b == current) {
      chain.push_back({loop[i], End::B});
      current = s.a;
    } else {
      return std::nullopt;
    }
  }
  if (current != start) return std::nullopt;
  return chain;
}

std::optional<std::vector<Vec2>> VectorNetwork::loop_polygon(const std::vector<std::size_t>& loop,
                                                             float tolerance) const {
  std::optional<Chain> chain = orient_loop(loop);
  if (!chain || !segments_in_range(*this, *chain)) return std::nullopt;
  std::vector<Vec2> poly;
  std::vector<Vec2> scratch;
  for (const SegmentEnd& e : *chain)
    append_outline(oriented_cubic(*this, e), tolerance, poly, scratch);
  return poly;
}

namespace {

// The bounds of a polygon, used to skip crossing tests that cannot count any edge.
struct Box {
  float min_x, min_y, max_x, max_y;
  // False when a coordinate lies outside the range the margin below is proven for.
  bool usable;
};

Box box_of(const std::vector<Vec2>& polygon) {
  Box b{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y, true};
  for (Vec2 p : polygon) {
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
    for (float v : {p.x, p.y}) {
      const float a = std::fabs(v);
      if (!(a <= 1e18f) || (a != 0 && a < 1e-18f)) b.usable = false;
    }
  }
  return b;
}

// True only when the crossing test finds `p` outside the polygon of box `b` for certain.
// An edge counts only when p.y lies between its ends' y, so outside [min_y, max_y] none does.
// Within that range the exact crossing x lies between the ends' x; the five rounded operations
// that compute it move it by at most 9 * 2^-24 * (|x_i| + |x_j|), under 2^-19 * (|min_x| +
// |max_x|), while no step overflows or rounds a subnormal number, which the coordinate range of a
// usable box rules out (a subnormal product's error over a difference of distinct coordinates
// stays under 1e-20). Past max_x plus the margin, no edge counts.
bool rules_out(const Box& b, Vec2 p) {
  if (!b.usable) return false;
  if (p.y < b.min_y || p.y > b.max_y) return true;
  const float margin = (std::fabs(b.min_x) + std::fabs(b.max_x)) * 4e-6f + 1e-20f;
  return p.x > b.max_x + margin;
}

// The plain form of `split_walk`, for walks that repeat a half-edge (faces never makes one).
void split_walk_copying(const std::vector<std::size_t>& walk,
                        std::vector<std::vector<std::size_t>>& out) {
  // The inner part is pushed last so that it, with everything split from it, comes out first.
  std::vector<std::vector<std::size_t>> pending{walk};
  std::unordered_map<std::size_t, std::size_t> position;
  while (!pending.empty()) {
    std::vector<std::size_t> w = std::move(pending.back());
    pending.pop_back();
    position.clear();
    for (std::size_t i = 0; i < w.size(); ++i) position.emplace(w[i], i);
    std::optional<std::pair<std::size_t, std::size_t>> pair;
    for (std::size_t r = 0; r < w.size() && !pair; ++r) {
      auto it = position.find(w[r] ^ 1u);
      if (it != position.end()) pair = {r, it->second};
    }
    if (!pair) {
      out.push_back(std::move(w));
      continue;
    }
    const auto lo = static_cast<std::ptrdiff_t>(std::min(pair->first, pair->second));
    const auto hi = static_cast<std::ptrdiff_t>(std::max(pair->first, pair->second));
    std::vector<std::size_t> inner(w.begin() + lo + 1, w.begin() + hi);
    std::vector<std::size_t> outer(w.begin(), w.begin() + lo);
    outer.insert(outer.end(), w.begin() + hi + 1, w.end());
    pending.push_back(std::move(outer));
    pending.push_back(std::move(inner));
  }
}

}  // namespace

void split_walk(const std::vector<std::size_t>& walk, std::vector<std::vector<std::size_t>>& out) {
  // Cutting parts out by copying costs time quadratic in the walk when out-and-back runs nest
  // (a long dangling path). Instead the parts are linked lists over walk positions, each with a
  // label; a cut relabels only the smaller of its two parts, and positions found without a
  // partner in their part are never scanned again (they can only lose partners).
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const std::size_t n = walk.size();
  std::vector<std::size_t> partner(n, kNone);
  {
    std::unordered_map<std::size_t, std::size_t> position;
    position.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!position.emplace(walk[i], i).second) return split_walk_copying(walk, out);
    }
    for (std::size_t i = 0; i < n; ++i) {
      auto it = position.find(walk[i] ^ 1u);
      if (it != position.end()) partner[i] = it->second;
    }
  }
  std::vector<std::size_t> next(n), prev(n), label(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    next[i] = i + 1 < n ? i + 1 : kNone;
    prev[i] = i > 0 ? i - 1 : kNone;
  }
  struct Part {
    std::size_t head, tail, size, cursor;
  };
  std::vector<Part> parts{{n ? 0 : kNone, n ? n - 1 : kNone, n, n ? 0 : kNone}};
  std::vector<std::size_t> pending{0};
  while (!pending.empty()) {
    const std::size_t id = pending.back();
    pending.pop_back();
    Part part = parts[id];
    std::size_t r = part.cursor;
    while (r != kNone && !(partner[r] != kNone && label[partner[r]] == id)) r = next[r];
    if (r == kNone) {
      std::vector<std::size_t> cycle;
      cycle.reserve(part.size);
      for (std::size_t p = part.head; p != kNone; p = next[p]) cycle.push_back(walk[p]);
      out.push_back(std::move(cycle));
      continue;
    }
    // Positions keep their walk order in every part, so the partner comes after r.
    const std::size_t r2 = partner[r];
    label[r] = label[r2] = kNone;
    Part inner{next[r] == r2 ? kNone : next[r], next[r] == r2 ? kNone : prev[r2], 0, kNone};
    inner.cursor = inner.head;
    const std::size_t before = prev[r], after = next[r2];
    Part outer{before == kNone ? after : part.head, after == kNone ? before : part.tail, 0, after};
    if (before != kNone) next[before] = after;
    if (after != kNone) prev[after] = before;
    if (inner.head != kNone) {
      prev[inner.head] = kNone;
      next[inner.tail] = kNone;
    }
    const std::size_t rest = part.size - 2;
    std::size_t counted = 0;
    bool inner_smaller = true;
    for (std::size_t p = inner.head; p != kNone; p = next[p]) {
      if (++counted > rest / 2) {
        inner_smaller = false;
        break;
      }
    }
    if (inner_smaller) {
      inner.size = counted;
      outer.size = rest - counted;
    } else {
      outer.size = 0;
      for (std::size_t p = outer.head; p != kNone; p = next[p]) ++outer.size;
      inner.size = rest - outer.size;
    }
    Part& relabelled = inner_smaller ? inner : outer;
    const std::size_t fresh = parts.size();
    for (std::size_t p = relabelled.head; p != kNone; p = next[p]) label[p] = fresh;
    const std::size_t inner_id = inner_smaller ? fresh : id;
    const std::size_t outer_id = inner_smaller ? id : fresh;
    parts.push_back(inner_smaller ? inner : outer);
    parts[id] = inner_smaller ? outer : inner;
    // The inner part is pushed last so that it, with everything split from it, comes out first.
    pending.push_back(outer_id);
    pending.push_back(inner_id);
  }
}

std::vector<Face> VectorNetwork::faces() const {
  if (segments.empty() || !is_valid()) return {};
  const std::size_t ns = segments.size();
  const std::size_t nh = 2 * ns;
  const auto origin = [&](std::size_t h) {
    return (h & 1) ? segments[h / 2].b : segments[h / 2].a;
  };
  const auto destination = [&](std::size_t h) {
    return (h & 1) ? segments[h / 2].a : segments[h / 2].b;
  };

  // Fans: outgoing half-edges of each vertex in angle order, ties in half-edge order.
  std::vector<std::uint32_t> angle_key(nh);
  for (std::size_t h = 0; h < nh; ++h) {
    const Cubic q = oriented_cubic(*this, half_edge_end(h));
    Vec2 dir{};
    for (int k = 1; k <= 3; ++k) {
      const Vec2 d = sub(q[k], q[0]);
      const float len = length(d);
      if (len > 0.0001f) {
        dir = {d.x / len, d.y / len};
        break;
      }
    }
    angle_key[h] = total_order_key(std::atan2(dir.y, dir.x));
  }
  std::vector<std::vector<std::size_t>> fan(vertices.size());
  for (std::size_t h = 0; h < nh; ++h) fan[origin(h)].push_back(h);
  std::vector<std::size_t> fan_position(nh, 0);
  for (auto& f : fan) {
    std::stable_sort(f.begin(), f.end(),
                     [&](std::size_t l, std::size_t r) { return angle_key[l] < angle_key[r]; });
    for (std::size_t k = 0; k < f.size(); ++k) fan_position[f[k]] = k;
  }

  // Walks: leave each vertex by the half-edge just before the way back in angle order.
  std::vector<bool> visited(nh, false);
  std::vector<std::vector<std::size_t>> cycles;
  const std::size_t max_steps = 2 * ns + 2;
  for (std::size_t first = 0; first < nh; ++first) {
    if (visited[first]) continue;
    std::vector<std::size_t> walk;
    std::size_t h = first;
    for (std::size_t step = 0; !visited[h] && step < max_steps; ++step) {
      visited[h] = true;
      walk.push_back(h);
      const std::vector<std::size_t>& f = fan[destination(h)];
      const std::size_t k = fan_position[h ^ 1u];
      h = f[(k + f.size() - 1) % f.size()];
    }
    split_walk(walk, cycles);
  }

  std::vector<Cycle> built;
  std::vector<Vec2> scratch;
  for (const auto& c : cycles) {
    if (c.empty()) continue;
    Cycle cycle;
    for (std::size_t h : c) {
      cycle.segments.push_back(h / 2);
      append_outline(oriented_cubic(*this, half_edge_end(h)), kFaceTolerance, cycle.polygon,
                     scratch);
    }
    cycle.area = signed_area(cycle.polygon);
    built.push_back(std::move(cycle));
  }

  std::vector<Face> out;
  std::vector<const std::vector<Vec2>*> outer;
  std::vector<Box> boxes;
  // The faces whose loops use each segment, so that finding the faces a cycle touches costs the
  // cycle's length, not a scan of every face's loops.
  std::vector<std::vector<std::size_t>> faces_using(ns);
  for (const Cycle& c : built) {
    if (c.area > 0.001f) {
      for (std::size_t s : c.segments) faces_using[s].push_back(out.size());
      out.push_back(Face{{c.segments}, c.area});
      outer.push_back(&c.polygon);
      boxes.push_back(box_of(c.polygon));
    }
  }
  // Outer walks of connected pieces become holes of the smallest face around them.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> touched_by(out.size(), kNone);
  for (std::size_t ci = 0; ci < built.size(); ++ci) {
    const Cycle& c = built[ci];
    if (!(c.area < -0.001f)) continue;
    const Vec2 sample = c.polygon.size() >= 2 ? Vec2{(c.polygon[0].x + c.polygon[1].x) * 0.5f,
                                                     (c.polygon[0].y + c.polygon[1].y) * 0.5f}
                                              : c.polygon[0];
    for (std::size_t s : c.segments) {
      for (std::size_t f : faces_using[s]) touched_by[f] = ci;
    }
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (touched_by[i] == ci || rules_out(boxes[i], sample)) continue;
      if (!polygon_contains(*outer[i], sample)) continue;
      if (!best || out[i].area < out[*best].area) best = i;
    }
    if (best) {
      out[*best].loops.push_back(c.segments);
      for (std::size_t s : c.segments) faces_using[s].push_back(*best);
    }
  }
  return out;
}

std::optional<Face> VectorNetwork::face_at(Vec2 p) const {
  std::vector<Face> all = faces();
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::size_t inside = 0;
    for (const auto& loop : all[i].loops) {
      std::optional<std::vector<Vec2>> poly = loop_polygon(loop, kFaceTolerance);
      if (poly && poly->size() > 2 && polygon_contains(*poly, p)) ++inside;
    }
    if (inside % 2 == 1 && (!best || all[i].area < all[*best].area)) best = i;
  }
  if (!best) return std::nullopt;
  return std::move(all[*best]);
}

}  // namespace quadrel_doc::vector
