// Structural edits of a vector network. Removals renumber every index in segments and loops;
// regions are kept on the faces they stand for, or dropped when their face is opened.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "quadrel_doc/vector.hpp"
#include "vector_internal.hpp"

namespace quadrel_doc::vector {

using detail::add;
using detail::length;
using detail::scale;
using detail::sub;

namespace {

bool is_straight(const Segment& s) {
  return length(s.ta) < 0.0001f && length(s.tb) < 0.0001f;
}

Vec2& handle_at(Segment& s, End e) {
  return e == End::A ? s.ta : s.tb;
}
std::size_t& vertex_at(Segment& s, End e) {
  return e == End::A ? s.a : s.b;
}

// Unchecked forms of the renumbering primitives, for use inside operations that checked first.
void remove_segments(VectorNetwork& n, const std::vector<bool>& removed) {
  std::vector<std::size_t> remap(n.segments.size(), 0);
  std::vector<Segment> kept;
  for (std::size_t s = 0; s < n.segments.size(); ++s) {
    if (removed[s]) continue;
    remap[s] = kept.size();
    kept.push_back(n.segments[s]);
  }
  n.segments = std::move(kept);
  for (Region& r : n.regions) {
    std::erase_if(r.loops, [&](const std::vector<std::size_t>& loop) {
      return std::any_of(loop.begin(), loop.end(), [&](std::size_t s) { return removed[s]; });
    });
    for (auto& loop : r.loops) {
      for (std::size_t& s : loop) s = remap[s];
    }
  }
  std::erase_if(n.regions, [](const Region& r) { return r.loops.empty(); });
}

void remove_segment_set(VectorNetwork& n, const std::set<std::size_t>& set) {
  if (set.empty()) return;
  std::vector<bool> removed(n.segments.size(), false);
  for (std::size_t s : set) removed[s] = true;
  remove_segments(n, removed);
}

void remove_vertex(VectorNetwork& n, std::size_t v) {
  std::vector<bool> removed(n.segments.size(), false);
  bool any = false;
  for (std::size_t s = 0; s < n.segments.size(); ++s) {
    if (n.segments[s].a == v || n.segments[s].b == v) removed[s] = any = true;
  }
  if (any) remove_segments(n, removed);
  n.vertices.erase(n.vertices.begin() + static_cast<std::ptrdiff_t>(v));
  for (Segment& s : n.segments) {
    if (s.a > v) --s.a;
    if (s.b > v) --s.b;
  }
}

void delete_one_vertex(VectorNetwork& n, std::size_t v) {
  const std::vector<SegmentEnd> ends = n.ends_at(v);
  if (ends.size() == 2 && ends[0].segment != ends[1].segment) {
    // v is an interior point of a chain: join its two segments into the first, keeping the
    // outer handles; the curve is not refitted.
    const auto [s0, e0] = ends[0];
    const auto [s1, e1] = ends[1];
    const End f0 = e0 == End::A ? End::B : End::A;
    const End f1 = e1 == End::A ? End::B : End::A;
    Segment healed;
    healed.a = vertex_at(n.segments[s0], f0);
    healed.b = vertex_at(n.segments[s1], f1);
    healed.ta = handle_at(n.segments[s0], f0);
    healed.tb = handle_at(n.segments[s1], f1);
    n.segments[s0] = healed;
    for (Region& r : n.regions) {
      for (auto& loop : r.loops) std::erase(loop, s1);
      std::erase_if(r.loops, [](const auto& loop) { return loop.empty(); });
    }
    // A loop of one or two straight segments encloses nothing. A single curved segment (the
    // self-loop left by healing a two-segment loop) does, so its region stays.
    std::erase_if(n.regions, [&](const Region& r) {
      if (r.loops.empty()) return true;
      return std::any_of(r.loops.begin(), r.loops.end(), [&](const auto& loop) {
        return (loop.size() == 1 || loop.size() == 2) &&
               std::all_of(loop.begin(), loop.end(),
                           [&](std::size_t s) { return is_straight(n.segments[s]); });
      });
    });
    remove_segment_set(n, {s1});
  }
  remove_vertex(n, v);
}

}  // namespace

void VectorNetwork::remove_segments_keep_vertices(const std::set<std::size_t>& set) {
  if (set.empty()) return;
  detail::check_valid(*this);
  detail::check_segment(*this, *set.rbegin());
  remove_segment_set(*this, set);
}

void VectorNetwork::remove_vertex_slot(std::size_t v) {
  detail::check_valid(*this);
  detail::check_vertex(*this, v);
  remove_vertex(*this, v);
}

void VectorNetwork::delete_segment(std::size_t s) {
  detail::check_valid(*this);
  detail::check_segment(*this, s);
  remove_segment_set(*this, {s});
  compact();
}

void VectorNetwork::delete_vertex(std::size_t v) {
  detail::check_valid(*this);
  detail::check_vertex(*this, v);
  delete_one_vertex(*this, v);
}

void VectorNetwork::delete_vertices(const std::set<std::size_t>& set) {
  detail::check_valid(*this);
  // From the largest down, so that removals do not shift the indexes still to come.
  for (auto it = set.rbegin(); it != set.rend(); ++it) {
    if (*it < vertices.size()) delete_one_vertex(*this, *it);
  }
  compact();
}

std::optional<std::size_t> VectorNetwork::split_vertex(std::size_t v) {
  detail::check_valid(*this);
  detail::check_vertex(*this, v);
  const std::vector<SegmentEnd> ends = ends_at(v);
  if (ends.size() < 2) return std::nullopt;
  Vertex copy;
  copy.pos = vertices[v].pos;
  copy.corner_radius = vertices[v].corner_radius;
  copy.cap = vertices[v].cap;
  copy.join = vertices[v].join;
  vertices[v].mirror = HandleMirror::None;
  vertices.push_back(copy);
  const std::size_t fresh = vertices.size() - 1;
  std::vector<bool> touched(segments.size(), false);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    touched[ends[i].segment] = true;
    if (i > 0) vertex_at(segments[ends[i].segment], ends[i].end) = fresh;
  }
  // The faces around v are open now.
  std::erase_if(regions, [&](const Region& r) {
    return std::any_of(r.loops.begin(), r.loops.end(), [&](const auto& loop) {
      return std::any_of(loop.begin(), loop.end(), [&](std::size_t s) { return touched[s]; });
    });
  });
  return fresh;
}

std::optional<std::size_t> VectorNetwork::join_vertices(std::size_t keep, std::size_t other) {
  if (keep == other || keep >= vertices.size() || other >= vertices.size()) return std::nullopt;
  detail::check_valid(*this);
  const KeySet before = face_keys();
  for (Segment& s : segments) {
    if (s.a == other) s.a = keep;
    if (s.b == other) s.b = keep;
  }
  const Vec2 p = vertices[keep].pos;
  const Vec2 q = vertices[other].pos;
  vertices[keep].pos = {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f};
  if (!vertices[keep].cap) vertices[keep].cap = vertices[other].cap;
  std::set<std::size_t> degenerate;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (segments[s].a == segments[s].b && is_straight(segments[s])) degenerate.insert(s);
  }
  remove_segment_set(*this, degenerate);
  remove_vertex(*this, other);
  fill_new_faces(before);
  return other < keep ? keep - 1 : keep;
}

std::size_t VectorNetwork::split_segment(std::size_t s, float t) {
  detail::check_valid(*this);
  detail::check_segment(*this, s);
  // Clamping lets a NaN through, and a vertex at NaN would make the network invalid.
  if (std::isnan(t)) throw std::invalid_argument("split parameter is NaN");
  t = std::clamp(t, 0.001f, 0.999f);
  const Segment old = segments[s];
  const bool straight = is_straight(old);
  const Cubic c = cubic(s);
  const auto lerp = [t](Vec2 a, Vec2 b) { return add(a, scale(sub(b, a), t)); };
  const Vec2 q1 = lerp(c[0], c[1]);
  const Vec2 r2 = lerp(c[2], c[3]);
  const Vec2 m = lerp(c[1], c[2]);
  const Vec2 q2 = lerp(q1, m);
  const Vec2 r1 = lerp(m, r2);
  const Vec2 at = lerp(q2, r1);

  Vertex mid;
  mid.pos = at;
  mid.mirror = straight ? HandleMirror::None : HandleMirror::Angle;
  vertices.push_back(mid);
  const std::size_t n = vertices.size() - 1;

  Segment second{n, old.b, sub(r1, at), sub(r2, c[3])};
  segments[s].b = n;
  segments[s].ta = sub(q1, c[0]);
  segments[s].tb = sub(q2, at);
  if (straight) {
    segments[s].ta = segments[s].tb = {};
    second.ta = second.tb = {};
  }
  segments.push_back(second);
  const std::size_t added = segments.size() - 1;

  const auto touches = [&](std::size_t seg, std::size_t v) {
    return segments[seg].a == v || segments[seg].b == v;
  };
  for (Region& r : regions) {
    for (auto& loop : r.loops) {
      auto it = std::find(loop.begin(), loop.end(), s);
      if (it == loop.end()) continue;
      const std::size_t i = static_cast<std::size_t>(it - loop.begin());
      const std::size_t len = loop.size();
      bool before = false;
      if (len > 1) {
        const std::size_t next = loop[(i + 1) % len];
        const std::size_t prev = loop[(i + len - 1) % len];
        const bool backwards = touches(next, old.a) && touches(prev, old.b);
        const bool forwards = touches(prev, old.a) && touches(next, old.b);
        before = backwards && !forwards;
      }
      loop.insert(before ? it : it + 1, added);
    }
  }
  return n;
}

void VectorNetwork::set_mirror(std::size_t v, HandleMirror mode) {
  detail::check_valid(*this);
  detail::check_vertex(*this, v);
  vertices[v].mirror = mode;
  if (mode == HandleMirror::None) return;
  const std::vector<SegmentEnd> ends = ends_at(v);
  if (ends.size() != 2) return;
  const float l0 = length(handle_at(segments[ends[0].segment], ends[0].end));
  const float l1 = length(handle_at(segments[ends[1].segment], ends[1].end));
  const SegmentEnd lead = l1 > l0 ? ends[1] : ends[0];
  if (std::max(l0, l1) >= 0.0001f) enforce_mirror(lead.segment, lead.end == End::B);
}

void VectorNetwork::enforce_mirror(std::size_t s, bool end) {
  detail::check_valid(*this);
  detail::check_segment(*this, s);
  const SegmentEnd from{s, end ? End::B : End::A};
  const std::size_t w = vertex_of(s, end);
  if (vertices[w].mirror == HandleMirror::None) return;
  const std::vector<SegmentEnd> ends = ends_at(w);
  if (ends.size() != 2) return;
  const SegmentEnd to = ends[0] == from ? ends[1] : ends[0];
  const Vec2 h = handle_at(segments[s], from.end);
  Vec2& o = handle_at(segments[to.segment], to.end);
  if (vertices[w].mirror == HandleMirror::AngleAndLength) {
    o = {-h.x, -h.y};
  } else {
    const float olen = length(o);
    if (olen < 0.0001f) {
      o = {};
    } else {
      const float hlen = length(h);
      const Vec2 unit = hlen < 1e-9f ? Vec2{} : Vec2{h.x / hlen, h.y / hlen};
      o = scale(unit, -olen);
    }
  }
  if (length(o) < 0.0001f) o = {};
}

void VectorNetwork::straighten(std::size_t v) {
  detail::check_valid(*this);
  detail::check_vertex(*this, v);
  for (const SegmentEnd& e : ends_at(v)) handle_at(segments[e.segment], e.end) = {};
}

std::optional<std::size_t> VectorNetwork::region_of_face(
    const std::vector<std::vector<std::size_t>>& loops) const {
  const Key key = loops_key(loops);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (loops_key(regions[i].loops) == key) return i;
  }
  return std::nullopt;
}

bool VectorNetwork::toggle_face(const std::vector<std::vector<std::size_t>>& loops) {
  if (std::optional<std::size_t> r = region_of_face(loops)) {
    regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(*r));
    return false;
  }
  // Loops naming segments that do not exist would leave the network invalid.
  for (const auto& loop : loops) {
    for (std::size_t s : loop) detail::check_segment(*this, s);
  }
  regions.push_back(Region{FillRule::EvenOdd, loops});
  return true;
}

KeySet VectorNetwork::face_keys() const {
  KeySet keys;
  for (const Face& f : faces()) keys.insert(f.key());
  return keys;
}

void VectorNetwork::fill_new_faces(const KeySet& before) {
  KeySet filled;
  for (const Region& r : regions) filled.insert(loops_key(r.loops));
  for (Face& f : faces()) {
    Key key = f.key();
    if (before.contains(key) || filled.contains(key)) continue;
    regions.push_back(Region{FillRule::EvenOdd, std::move(f.loops)});
    filled.insert(std::move(key));
  }
}

}  // namespace quadrel_doc::vector
