// Hit testing of a network under the pointer: shown handles first, then vertices, segments and
// enclosed areas. On equal distance the earlier candidate wins.
#include <cmath>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::vector {

namespace qv = quadrel_doc::vector;

namespace {

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

Json hit(const VectorNetwork& n, float x, float y, const std::vector<std::size_t>& shown,
         float tolerance) {
  const Vec2 p{x, y};
  if (!n.segments.empty() && !shown.empty()) {
    const std::unordered_set<std::size_t> listed(shown.begin(), shown.end());
    std::optional<std::pair<std::size_t, bool>> best;
    float best_d = 0;
    for (std::size_t s = 0; s < n.segments.size(); ++s) {
      for (const bool end : {false, true}) {
        const std::size_t v = n.vertex_of(s, end);
        if (listed.count(v) == 0) continue;
        const Vec2 h = n.tangent(s, end);
        if (std::hypot(h.x, h.y) < 0.0001f) continue;
        const Vec2 pos = n.vertices[v].pos;
        const float d = distance({pos.x + h.x, pos.y + h.y}, p);
        if (d <= tolerance && (!best || d < best_d)) {
          best = {s, end};
          best_d = d;
        }
      }
    }
    if (best) {
      return Json{{"kind", "handle"},
                  {"segment", best->first},
                  {"end", best->second ? 1 : 0},
                  {"vertex", n.vertex_of(best->first, best->second)}};
    }
  }

  std::optional<std::size_t> vertex;
  float vertex_d = 0;
  for (std::size_t v = 0; v < n.vertices.size(); ++v) {
    const float d = distance(n.vertices[v].pos, p);
    if (d <= tolerance && (!vertex || d < vertex_d)) {
      vertex = v;
      vertex_d = d;
    }
  }
  if (vertex) return Json{{"kind", "vertex"}, {"vertex", *vertex}};

  std::optional<std::size_t> segment;
  qv::Nearest nearest;
  for (std::size_t s = 0; s < n.segments.size(); ++s) {
    const qv::Cubic c = n.cubic(s);
    // A segment whose hull lies farther than the tolerance cannot be hit.
    float lx = c[0].x, hx = c[0].x, ly = c[0].y, hy = c[0].y;
    for (const Vec2 q : c) {
      lx = std::min(lx, q.x);
      hx = std::max(hx, q.x);
      ly = std::min(ly, q.y);
      hy = std::max(hy, q.y);
    }
    if (x < lx - tolerance || x > hx + tolerance || y < ly - tolerance || y > hy + tolerance) {
      continue;
    }
    const qv::Nearest near = n.nearest_on(s, p);
    if (near.distance <= tolerance && (!segment || near.distance < nearest.distance)) {
      segment = s;
      nearest = near;
    }
  }
  if (segment) {
    return Json{{"kind", "segment"},
                {"segment", *segment},
                {"t", zefra::finite_or_null(static_cast<double>(nearest.t))}};
  }

  if (!n.segments.empty() && n.face_at(p)) return Json{{"kind", "area"}};
  return nullptr;
}

Json hit(const Json& element, float x, float y, const std::vector<std::size_t>& shown,
         float tolerance) {
  const std::optional<VectorNetwork> n = network(element);
  if (!n) return nullptr;
  return hit(*n, x, y, shown, tolerance);
}

}  // namespace zefra_core::vector
