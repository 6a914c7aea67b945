// Vector networks to and from path commands, rounding corners on the way out, and the small
// utilities that work on path commands alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "quadrel_doc/vector.hpp"
#include "vector_internal.hpp"

namespace quadrel_doc::vector {

using detail::add;
using detail::cross;
using detail::dot;
using detail::length;
using detail::scale;
using detail::sub;

namespace {

struct Corner {
  Vec2 c1, c2, end;
};

Vec2 unit_or_zero(Vec2 v, float min_length) {
  const float len = length(v);
  if (len < min_length) return {};
  return {v.x / len, v.y / len};
}

// Derivative of a cubic at t.
Vec2 derivative(const Cubic& c, float t) {
  const float mt = 1.0f - t;
  const float w0 = 3.0f * mt * mt;
  const float w1 = 6.0f * mt * t;
  const float w2 = 3.0f * t * t;
  const Vec2 d0 = sub(c[1], c[0]), d1 = sub(c[2], c[1]), d2 = sub(c[3], c[2]);
  const float x0 = w0 * d0.x, x1 = w1 * d1.x, x2 = w2 * d2.x;
  const float y0 = w0 * d0.y, y1 = w1 * d1.y, y2 = w2 * d2.y;
  return {x0 + x1 + x2, y0 + y1 + y2};
}

// Parameter at arc distance d from one end, measured over 48 equal parameter steps.
float parameter_at_distance(const Cubic& c, float d, bool from_end) {
  constexpr int kSteps = 48;
  const auto at = [&](int k) {
    const float u = static_cast<float>(k) / kSteps;
    return detail::bezier(c, from_end ? 1.0f - u : u);
  };
  float sum = 0;
  Vec2 prev = at(0);
  for (int k = 1; k <= kSteps; ++k) {
    const Vec2 p = at(k);
    const float chord = length(sub(p, prev));
    if (sum + chord >= d) {
      const float frac = chord < 1e-9f ? 0.0f : (d - sum) / chord;
      return (static_cast<float>(k - 1) + frac) / kSteps;
    }
    sum += chord;
    prev = p;
  }
  return 1.0f;
}

// Control points within 0.001 of the chord line.
bool nearly_straight(const Cubic& c) {
  const Vec2 chord = sub(c[3], c[0]);
  const float len = length(chord);
  if (len < 1e-6f) {
    return length(sub(c[1], c[0])) <= 0.001f && length(sub(c[2], c[0])) <= 0.001f;
  }
  const Vec2 normal{-chord.y / len, chord.x / len};
  return std::fabs(dot(normal, sub(c[1], c[0]))) < 0.001f &&
         std::fabs(dot(normal, sub(c[2], c[0]))) < 0.001f;
}

// First of the differences longer than 0.0001, normalised.
std::optional<Vec2> leg_direction(Vec2 z, Vec2 p, Vec2 q, Vec2 r) {
  for (Vec2 x : {p, q, r}) {
    const Vec2 d = sub(x, z);
    const float len = length(d);
    if (len > 0.0001f) return Vec2{d.x / len, d.y / len};
  }
  return std::nullopt;
}

float min_ignoring_nan(float a, float b) {
  return std::fmin(a, b);
}

}  // namespace

void VectorNetwork::emit_chain(const Chain& chain, bool closed, std::vector<PathCmd>& out) const {
  const std::size_t n = chain.size();
  if (n == 0) return;
  std::vector<Cubic> curves(n);
  std::vector<std::size_t> vert(n);
  std::vector<float> t0(n, 0.0f), t1(n, 1.0f), arc(n);
  std::vector<std::optional<Corner>> corner(n);
  for (std::size_t i = 0; i < n; ++i) {
    curves[i] = oriented_cubic(*this, chain[i]);
    vert[i] = vertex_of(chain[i].segment, chain[i].end == End::B);
    arc[i] = vector_fit::cubic_length(curves[i]);
  }
  // The outer ends of an open chain are never rounded.
  const auto candidate = [&](std::size_t w) { return closed || w >= 1; };
  const auto radius = [&](std::size_t w) { return vertices[vert[w]].corner_radius; };

  for (std::size_t w = 0; w < n; ++w) {
    const float r = radius(w);
    if (!candidate(w) || !(r > 0.0001f)) continue;
    const std::size_t y = (w + n - 1) % n;
    const Cubic& in = curves[y];
    const Cubic& outc = curves[w];
    const Vec2 z = outc[0];
    const std::optional<Vec2> din = leg_direction(z, in[2], in[1], in[0]);
    const std::optional<Vec2> dout = leg_direction(z, outc[1], outc[2], outc[3]);
    if (!din || !dout) continue;
    const float theta = std::acos(std::clamp(dot(*din, *dout), -1.0f, 1.0f));
    if (!(theta >= 0.02f && theta <= 3.1215928f)) continue;
    float avail_in = arc[y];
    if (candidate(y) && radius(y) > 0.0001f) avail_in *= 0.5f;
    float avail_out = arc[w];
    const std::size_t next = (w + 1) % n;
    if ((closed || w + 1 < n) && radius(next) > 0.0001f) avail_out *= 0.5f;
    const float half_tan = std::tan(theta / 2.0f);
    const float d = min_ignoring_nan(min_ignoring_nan(r / half_tan, avail_in), avail_out);
    if (!(d > 0.0001f)) continue;
    const float t_in = 1.0f - parameter_at_distance(in, d, true);
    const float t_out = parameter_at_distance(outc, d, false);
    const Vec2 s = detail::bezier(in, t_in);
    const Vec2 e = detail::bezier(outc, t_out);
    const Vec2 tan_in = unit_or_zero(derivative(in, t_in), 1e-9f);
    const Vec2 tan_out = unit_or_zero(derivative(outc, t_out), 1e-9f);
    const float achieved = d * half_tan;
    const float k = (4.0f / 3.0f) * std::tan((std::numbers::pi_v<float> - theta) / 4.0f) * achieved;
    t1[y] = std::min(t1[y], t_in);
    t0[w] = std::max(t0[w], t_out);
    corner[w] = Corner{add(s, scale(tan_in, k)), sub(e, scale(tan_out, k)), e};
  }

  std::vector<Cubic> trimmed(n);
  for (std::size_t i = 0; i < n; ++i) {
    trimmed[i] = (t0[i] <= 0.0f && t1[i] >= 1.0f)
                     ? curves[i]
                     : vector_fit::cubic_sub(curves[i], t0[i], std::max(t0[i], t1[i]));
  }

  out.push_back(PathCmd::move_to(closed && corner[0] ? corner[0]->end : trimmed[0][0]));
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= 1 && corner[i])
      out.push_back(PathCmd::cubic_to(corner[i]->c1, corner[i]->c2, corner[i]->end));
    const Cubic& c = trimmed[i];
    if (nearly_straight(c)) {
      // The closing side is drawn by Close.
      if (closed && i == n - 1 && !corner[0]) continue;
      out.push_back(PathCmd::line_to(c[3]));
    } else {
      out.push_back(PathCmd::cubic_to(c[1], c[2], c[3]));
    }
  }
  if (closed) {
    if (corner[0]) out.push_back(PathCmd::cubic_to(corner[0]->c1, corner[0]->c2, corner[0]->end));
    out.push_back(PathCmd::close());
  }
}

SplitPaths VectorNetwork::to_paths_split() const {
  SplitPaths result;
  if (!is_valid()) return result;
  const std::size_t ns = segments.size();
  std::vector<bool> marked(ns, false);
  for (const Region& r : regions) {
    std::vector<PathCmd> cmds;
    for (const auto& loop : r.loops) {
      std::optional<Chain> chain = orient_loop(loop);
      if (!chain) continue;  // its segments are drawn as strokes instead
      for (const SegmentEnd& e : *chain) marked[e.segment] = true;
      emit_chain(*chain, true, cmds);
    }
    if (!cmds.empty()) result.fills.push_back(Path{std::move(cmds), r.rule});
  }

  // The open graph of unmarked segments, split into chains through vertices of two ends.
  std::vector<std::vector<SegmentEnd>> at(vertices.size());
  for (std::size_t s = 0; s < ns; ++s) {
    if (marked[s]) continue;
    at[segments[s].a].push_back({s, End::A});
    at[segments[s].b].push_back({s, End::B});
  }
  std::vector<bool> taken(ns, false);
  std::vector<std::pair<Chain, bool>> chains;
  const auto walk = [&](SegmentEnd e, bool detect_closed) {
    Chain chain;
    const std::size_t start = vertex_of(e.segment, e.end == End::B);
    bool closed = false;
    while (true) {
      taken[e.segment] = true;
      chain.push_back(e);
      const std::size_t far = vertex_of(e.segment, e.end == End::A);
      if (detect_closed && far == start) {
        closed = true;
        break;
      }
      const auto& list = at[far];
      if (list.size() != 2) break;
      const SegmentEnd other = list[0].segment == e.segment ? list[1] : list[0];
      if (other.segment == e.segment || taken[other.segment]) break;
      e = other;
    }
    chains.emplace_back(std::move(chain), closed);
  };
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    if (at[v].empty() || at[v].size() == 2) continue;
    for (const SegmentEnd& e : at[v]) {
      if (!taken[e.segment]) walk(e, false);
    }
  }
  for (std::size_t s = 0; s < ns; ++s) {
    if (!marked[s] && !taken[s]) walk({s, End::A}, true);
  }
  std::vector<PathCmd> stroke;
  for (const auto& [chain, closed] : chains) emit_chain(chain, closed, stroke);
  if (!stroke.empty()) result.stroke = Path{std::move(stroke), FillRule::NonZero};
  return result;
}

std::vector<Path> VectorNetwork::to_paths() const {
  SplitPaths split = to_paths_split();
  std::vector<Path> out = std::move(split.fills);
  if (split.stroke) out.push_back(std::move(*split.stroke));
  return out;
}

VectorNetwork VectorNetwork::from_paths(const std::vector<Path>& paths) {
  VectorNetwork net;
  const auto append_vertex = [&](Vec2 p) {
    Vertex v;
    v.pos = p;
    net.vertices.push_back(v);
    return net.vertices.size() - 1;
  };
  for (const Path& path : paths) {
    std::vector<std::vector<std::size_t>> loops;
    std::optional<std::size_t> current;
    std::size_t start = 0;
    std::vector<std::size_t> list;
    std::optional<Vec2> pending;
    // A drawing command from the current vertex.
    const auto draw = [&](const PathCmd& cmd) {
      const Vec2 p0 = net.vertices[*current].pos;
      Segment seg;
      seg.a = *current;
      switch (cmd.kind) {
        case PathCmd::Kind::LineTo:
          seg.b = append_vertex(cmd.p[0]);
          break;
        case PathCmd::Kind::QuadTo: {
          const Vec2 q = cmd.p[0], e = cmd.p[1];
          seg.b = append_vertex(e);
          const Vec2 qa = sub(q, p0), qb = sub(q, e);
          seg.ta = {qa.x * 2.0f / 3.0f, qa.y * 2.0f / 3.0f};
          seg.tb = {qb.x * 2.0f / 3.0f, qb.y * 2.0f / 3.0f};
          break;
        }
        case PathCmd::Kind::CubicTo:
          seg.b = append_vertex(cmd.p[2]);
          seg.ta = sub(cmd.p[0], p0);
          seg.tb = sub(cmd.p[1], cmd.p[2]);
          break;
        default:
          return;
      }
      net.segments.push_back(seg);
      list.push_back(net.segments.size() - 1);
      current = seg.b;
    };
    for (const PathCmd& cmd : path.cmds) {
      switch (cmd.kind) {
        case PathCmd::Kind::MoveTo:
          current = start = append_vertex(cmd.p[0]);
          list.clear();
          pending.reset();
          break;
        case PathCmd::Kind::LineTo:
        case PathCmd::Kind::QuadTo:
        case PathCmd::Kind::CubicTo:
          if (current) {
            draw(cmd);
          } else {
            const Vec2 end = cmd.p[cmd.point_count() - 1];
            current = start = append_vertex(pending ? *pending : end);
            pending.reset();
            const bool lands_on_start = cmd.kind == PathCmd::Kind::LineTo &&
                                        length(sub(end, net.vertices[start].pos)) <= 0.0001f;
            if (!lands_on_start) draw(cmd);
          }
          break;
        case PathCmd::Kind::Close:
          if (!current) break;
          if (!list.empty() && *current != start) {
            const Vec2 cp = net.vertices[*current].pos;
            const Vec2 sp = net.vertices[start].pos;
            if (length(sub(cp, sp)) >= 0.0001f) {
              net.segments.push_back(Segment{*current, start, {}, {}});
              list.push_back(net.segments.size() - 1);
            } else {
              // Ends on its start: weld instead of a zero-length closing side.
              for (Segment& s : net.segments) {
                if (s.a == *current) s.a = start;
                if (s.b == *current) s.b = start;
              }
              if (*current == net.vertices.size() - 1) net.vertices.pop_back();
            }
          }
          if (!list.empty()) loops.push_back(std::move(list));
          list.clear();
          current.reset();
          pending = net.vertices[start].pos;
          break;
      }
    }
    if (!loops.empty()) net.regions.push_back(Region{path.fill_rule, std::move(loops)});
  }
  net.compact();

  // Smooth points: two collinear, opposite handles.
  std::vector<std::vector<Vec2>> handles(net.vertices.size());
  for (const Segment& s : net.segments) {
    handles[s.a].push_back(s.ta);
    handles[s.b].push_back(s.tb);
  }
  for (std::size_t v = 0; v < net.vertices.size(); ++v) {
    if (handles[v].size() != 2) continue;
    const Vec2 h0 = handles[v][0], h1 = handles[v][1];
    const float l0 = length(h0), l1 = length(h1);
    if (l0 < 0.0001f || l1 < 0.0001f) continue;
    const Vec2 u0{h0.x / l0, h0.y / l0}, u1{h1.x / l1, h1.y / l1};
    if (std::fabs(cross(u0, u1)) < 0.001f && dot(u0, u1) < 0.0f) {
      net.vertices[v].mirror = std::fabs(l0 - l1) < 0.01f * std::max(l0, 1.0f)
                                   ? HandleMirror::AngleAndLength
                                   : HandleMirror::Angle;
    }
  }
  return net;
}

// ---- path command utilities -----------------------------------------------------------------

std::vector<SubpathCurves> path_curves(const std::vector<PathCmd>& cmds) {
  std::vector<SubpathCurves> out;
  Vec2 current{}, start{};
  bool has_point = false;
  std::vector<Cubic> curves;
  const auto close_off = [&](bool closed) {
    if (!curves.empty()) out.push_back(SubpathCurves{std::move(curves), closed});
    curves.clear();
  };
  const auto two_thirds = [](Vec2 from, Vec2 q) {
    const Vec2 d = sub(q, from);
    return add(from, Vec2{d.x * 2.0f / 3.0f, d.y * 2.0f / 3.0f});
  };
  for (const PathCmd& cmd : cmds) {
    switch (cmd.kind) {
      case PathCmd::Kind::MoveTo:
        close_off(false);
        current = start = cmd.p[0];
        has_point = true;
        break;
      case PathCmd::Kind::LineTo:
        if (has_point)
          curves.push_back({current, current, cmd.p[0], cmd.p[0]});
        else
          start = cmd.p[0];
        current = cmd.p[0];
        has_point = true;
        break;
      case PathCmd::Kind::QuadTo:
        curves.push_back(
            {current, two_thirds(current, cmd.p[0]), two_thirds(cmd.p[1], cmd.p[0]), cmd.p[1]});
        current = cmd.p[1];
        has_point = true;
        break;
      case PathCmd::Kind::CubicTo:
        curves.push_back({current, cmd.p[0], cmd.p[1], cmd.p[2]});
        current = cmd.p[2];
        has_point = true;
        break;
      case PathCmd::Kind::Close:
        if (length(sub(current, start)) > 0.0001f)
          curves.push_back({current, current, start, start});
        current = start;
        close_off(true);
        break;
    }
  }
  close_off(false);
  return out;
}

std::vector<Polyline> flatten_path(const std::vector<SubpathCurves>& subpaths, float tolerance) {
  std::vector<Polyline> out;
  out.reserve(subpaths.size());
  for (const SubpathCurves& sp : subpaths) {
    Polyline line;
    line.closed = sp.closed;
    if (!sp.curves.empty()) {
      line.points.push_back(sp.curves[0][0]);
      for (const Cubic& c : sp.curves) vector_fit::flatten_cubic(c, line.points, tolerance);
      if (sp.closed && line.points.size() > 1 &&
          length(sub(line.points.back(), line.points.front())) <= 0.0001f) {
        line.points.pop_back();
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

Rect paths_bounds(const std::vector<Path>& paths) {
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  const auto see = [&](Vec2 p) {
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  };
  const auto sample = [&](const Cubic& c, int steps) {
    for (int k = 0; k <= steps; ++k) see(detail::bezier(c, static_cast<float>(k) / steps));
  };
  for (const Path& path : paths) {
    Vec2 current{}, start{};
    for (const PathCmd& cmd : path.cmds) {
      switch (cmd.kind) {
        case PathCmd::Kind::MoveTo:
          see(cmd.p[0]);
          current = start = cmd.p[0];
          break;
        case PathCmd::Kind::LineTo:
          see(cmd.p[0]);
          current = cmd.p[0];
          break;
        case PathCmd::Kind::QuadTo: {
          const Vec2 q = cmd.p[0], e = cmd.p[1];
          const Vec2 qa = sub(q, current), qb = sub(q, e);
          const Vec2 c1 = add(current, Vec2{qa.x * 2.0f / 3.0f, qa.y * 2.0f / 3.0f});
          const Vec2 c2 = add(e, Vec2{qb.x * 2.0f / 3.0f, qb.y * 2.0f / 3.0f});
          sample({current, c1, c2, e}, 16);
          current = e;
          break;
        }
        case PathCmd::Kind::CubicTo:
          sample({current, cmd.p[0], cmd.p[1], cmd.p[2]}, 24);
          current = cmd.p[2];
          break;
        case PathCmd::Kind::Close:
          current = start;
          break;
      }
    }
  }
  if (!(min_x <= max_x)) return Rect{};
  return Rect{min_x, min_y, max_x - min_x, max_y - min_y};
}

Path anchors_to_path(const std::vector<Anchor>& anchors, bool closed, FillRule rule) {
  Path path;
  path.fill_rule = rule;
  if (anchors.empty()) return path;
  const auto join = [&](const Anchor& from, const Anchor& to, bool line_allowed) {
    if (from.out_handle || to.in_handle) {
      path.cmds.push_back(PathCmd::cubic_to(from.out_handle.value_or(from.point),
                                            to.in_handle.value_or(to.point), to.point));
    } else if (line_allowed) {
      path.cmds.push_back(PathCmd::line_to(to.point));
    }
  };
  path.cmds.push_back(PathCmd::move_to(anchors[0].point));
  for (std::size_t i = 0; i + 1 < anchors.size(); ++i) join(anchors[i], anchors[i + 1], true);
  if (closed && anchors.size() >= 2) {
    join(anchors.back(), anchors.front(), false);
    path.cmds.push_back(PathCmd::close());
  }
  return path;
}

Path fit_polygons(const std::vector<std::vector<Vec2>>& polygons, FillRule rule, float tolerance) {
  Path path;
  path.fill_rule = rule;
  for (const auto& polygon : polygons) {
    const std::vector<Anchor> anchors = vector_fit::fit_polyline(polygon, true, tolerance, 35.0f);
    if (anchors.size() < 2) continue;
    Path piece = anchors_to_path(anchors, true, rule);
    path.cmds.insert(path.cmds.end(), piece.cmds.begin(), piece.cmds.end());
  }
  return path;
}

}  // namespace quadrel_doc::vector
