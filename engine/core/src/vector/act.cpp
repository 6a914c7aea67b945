// Vector actions: one named edit of an element's network, applied to a copy of its record.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/eraser.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::vector {

namespace zf = zefra_core::zefra;
namespace qv = quadrel_doc::vector;
using quadrel_doc::Error;
using quadrel_doc::Result;
using quadrel_doc::paint::StrokeCap;

namespace {

float hypot2(Vec2 v) { return std::hypot(v.x, v.y); }

// What one action needs: the working network, the counts as read, the action and the answer.
struct Work {
  VectorNetwork& n;
  const Json& action;
  std::size_t vertex_count;
  std::size_t segment_count;
  Json& info;
};

using Outcome = std::optional<std::string>;  // an error message, or none on success

Outcome no_vertex(std::size_t i) { return "no vertex " + std::to_string(i); }
Outcome no_segment(std::size_t i) { return "no segment " + std::to_string(i); }

// A required segment index: "segment?" when missing, "no segment {i}" when out of range.
std::optional<std::size_t> segment_key(const Work& w, Outcome& error) {
  const std::optional<std::size_t> s = idx(w.action, "segment");
  if (!s) {
    error = "segment?";
  } else if (*s >= w.segment_count) {
    error = no_segment(*s);
    return std::nullopt;
  }
  return s;
}

std::optional<std::size_t> vertex_key(const Work& w, std::string_view key, Outcome& error) {
  const std::optional<std::size_t> v = idx(w.action, key);
  if (!v) {
    error = std::string(key) + "?";
  } else if (*v >= w.vertex_count) {
    error = no_vertex(*v);
    return std::nullopt;
  }
  return v;
}

// The side of a handle: the integer 1 or the text "end" mean the segment's end.
bool end_side(const Json& v) {
  if (const std::optional<std::uint64_t> n = zf::count_of(v)) return *n == 1;
  return v.is_string() && v.get<std::string>() == "end";
}

Outcome move(Work& w) {
  const Vec2 d{zf::to_f32(f(w.action, "dx", 0)), zf::to_f32(f(w.action, "dy", 0))};
  std::set<std::size_t> moved;
  for (const std::size_t v : list(w.action)) {
    if (v < w.vertex_count) moved.insert(v);
  }
  for (const std::size_t s : index_list(w.action, "segments")) {
    if (s >= w.segment_count) continue;
    moved.insert(w.n.segments[s].a);
    moved.insert(w.n.segments[s].b);
  }
  for (const std::size_t v : moved) {
    Vec2& p = w.n.vertices[v].pos;
    p = {p.x + d.x, p.y + d.y};
  }
  const bool free = zf::flag(w.action, "free");
  const Json* handles = zf::member(w.action, "handles");
  if (!handles || !handles->is_array()) return std::nullopt;
  for (const Json& h : *handles) {
    if (!h.is_array() || h.size() < 2) continue;
    const std::optional<std::uint64_t> s = zf::count_of(h[0]);
    if (!s || *s >= w.segment_count) continue;
    const bool end = end_side(h[1]);
    if (moved.count(w.n.vertex_of(*s, end)) != 0) continue;
    const Vec2 old = w.n.tangent(*s, end);
    w.n.set_tangent(*s, end, {old.x + d.x, old.y + d.y});
    if (!free) w.n.enforce_mirror(*s, end);
  }
  return std::nullopt;
}

Outcome transform(Work& w) {
  std::vector<float> m;
  if (const Json* matrix = zf::member(w.action, "matrix"); matrix && matrix->is_array()) {
    for (const Json& item : *matrix) {
      if (item.is_number()) m.push_back(zf::to_f32(item.get<double>()));
    }
  }
  if (m.size() != 6) return "matrix?";
  std::set<std::size_t> listed;
  for (const std::size_t v : list(w.action)) {
    if (v < w.vertex_count) listed.insert(v);
  }
  for (const std::size_t v : listed) {
    Vec2& p = w.n.vertices[v].pos;
    p = {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
  }
  for (qv::Segment& s : w.n.segments) {
    for (const bool end : {false, true}) {
      if (listed.count(end ? s.b : s.a) == 0) continue;
      Vec2& h = end ? s.tb : s.ta;
      h = {m[0] * h.x + m[2] * h.y, m[1] * h.x + m[3] * h.y};
    }
  }
  return std::nullopt;
}

Outcome remove(Work& w) {
  std::set<std::size_t> vertices;
  for (const std::size_t v : list(w.action)) {
    if (v < w.vertex_count) vertices.insert(v);
  }
  w.info["selection"] = Json::array();
  if (zf::flag(w.action, "heal")) {
    w.n.delete_vertices(vertices);
    return std::nullopt;
  }
  std::set<std::size_t> segments;
  for (const std::size_t s : index_list(w.action, "segments")) {
    if (s < w.segment_count) segments.insert(s);
  }
  for (std::size_t s = 0; s < w.segment_count; ++s) {
    if (vertices.count(w.n.segments[s].a) != 0 || vertices.count(w.n.segments[s].b) != 0) {
      segments.insert(s);
    }
  }
  w.n.remove_segments_keep_vertices(segments);
  std::vector<bool> used(w.n.vertices.size(), false);
  for (const qv::Segment& s : w.n.segments) used[s.a] = used[s.b] = true;
  std::size_t unused_listed = 0;
  for (const std::size_t v : vertices) unused_listed += used[v] ? 0 : 1;
  // Deleting a segment drops the points it leaves alone; otherwise stray points go only while
  // the network keeps two or more.
  const bool drop_others =
      !segments.empty() || w.n.vertices.size() - unused_listed >= 2;
  for (std::size_t v = w.n.vertices.size(); v-- > 0;) {
    if (used[v]) continue;
    if (vertices.count(v) != 0 || drop_others) w.n.remove_vertex_slot(v);
  }
  return std::nullopt;
}

Outcome insert(Work& w) {
  Outcome error;
  const std::optional<std::size_t> s = segment_key(w, error);
  if (error) return error;
  const float t = zf::to_f32(f(w.action, "t", 0.5));
  const std::size_t v = w.n.split_segment(*s, t);
  w.info["vertex"] = v;
  w.info["selection"] = Json::array({v});
  return std::nullopt;
}

Outcome add(Work& w) {
  const qv::KeySet before = w.n.face_keys();
  std::size_t end = 0;
  const std::optional<std::size_t> to = idx(w.action, "to");
  if (to) {
    if (*to >= w.vertex_count) return no_vertex(*to);
    end = *to;
  } else {
    const Json* at = zf::member(w.action, "at");
    const std::optional<Vec2> p = at ? v2(*at) : std::nullopt;
    if (!p) return "at?";
    end = w.n.add_vertex(p->x, p->y);
  }
  if (const std::optional<std::size_t> from = idx(w.action, "from")) {
    if (*from >= w.vertex_count) return no_vertex(*from);
    if (const std::optional<std::size_t> s = w.n.connect(*from, end)) {
      for (const bool side : {false, true}) {
        const Json* h = zf::member(w.action, side ? "tb" : "ta");
        if (const std::optional<Vec2> p = h ? v2(*h) : std::nullopt) w.n.set_tangent(*s, side, *p);
      }
      w.info["segment"] = *s;
      const Json* fill = zf::member(w.action, "fill");
      if (to && !(fill && fill->is_boolean() && !fill->get<bool>())) w.n.fill_new_faces(before);
    }
  }
  w.info["vertex"] = end;
  w.info["selection"] = Json::array({end});
  return std::nullopt;
}

Outcome join(Work& w) {
  Outcome error;
  const std::optional<std::size_t> a = vertex_key(w, "a", error);
  if (error) return error;
  const std::optional<std::size_t> b = vertex_key(w, "b", error);
  if (error) return error;
  const std::optional<std::size_t> merged = w.n.join_vertices(*a, *b);
  if (!merged) return "cannot join";
  w.info["selection"] = Json::array({*merged});
  return std::nullopt;
}

Outcome cut(Work& w) {
  std::size_t v = 0;
  if (const std::optional<std::size_t> given = idx(w.action, "vertex")) {
    if (*given >= w.vertex_count) return no_vertex(*given);
    v = *given;
  } else if (const std::optional<std::size_t> s = idx(w.action, "segment")) {
    if (*s >= w.segment_count) return no_segment(*s);
    v = w.n.split_segment(*s, zf::to_f32(f(w.action, "t", 0.5)));
  } else {
    return "segment?";
  }
  const std::optional<std::size_t> copy = w.n.split_vertex(v);
  if (!copy) return "nothing to cut";
  w.info["selection"] = Json::array({v, *copy});
  return std::nullopt;
}

Outcome handle(Work& w) {
  Outcome error;
  const std::optional<std::size_t> s = segment_key(w, error);
  if (error) return error;
  const Json* end_key = zf::member(w.action, "end");
  const bool end = end_key && end_side(*end_key);
  const Json* to_key = zf::member(w.action, "to");
  const std::optional<Vec2> to = to_key ? v2(*to_key) : std::nullopt;
  if (!to) return "to?";
  const std::size_t v = w.n.vertex_of(*s, end);
  const Vec2 pos = w.n.vertices[v].pos;
  w.n.set_tangent(*s, end, {to->x - pos.x, to->y - pos.y});
  if (zf::flag(w.action, "free")) {
    w.n.vertices[v].mirror = qv::HandleMirror::None;
  } else {
    w.n.enforce_mirror(*s, end);
  }
  return std::nullopt;
}

Outcome tangents(Work& w) {
  Outcome error;
  const std::optional<std::size_t> s = segment_key(w, error);
  if (error) return error;
  for (const bool side : {false, true}) {
    const Json* h = zf::member(w.action, side ? "tb" : "ta");
    if (const std::optional<Vec2> p = h ? v2(*h) : std::nullopt) w.n.set_tangent(*s, side, *p);
  }
  return std::nullopt;
}

Outcome bend(Work& w) {
  Outcome error;
  const std::optional<std::size_t> s = segment_key(w, error);
  if (error) return error;
  const double t = std::clamp(f(w.action, "t", 0.5), 0.02, 0.98);
  const double dx = f(w.action, "dx", 0);
  const double dy = f(w.action, "dy", 0);
  const double w1 = 3 * (1 - t) * (1 - t) * t;
  const double w2 = 3 * (1 - t) * t * t;
  const double norm = std::max(w1 * w1 + w2 * w2, 0.000001);
  const qv::Cubic c = w.n.cubic(*s);
  const Vec2 p1{zf::to_f32(c[1].x + dx * w1 / norm), zf::to_f32(c[1].y + dy * w1 / norm)};
  const Vec2 p2{zf::to_f32(c[2].x + dx * w2 / norm), zf::to_f32(c[2].y + dy * w2 / norm)};
  w.n.set_tangent(*s, false, {p1.x - c[0].x, p1.y - c[0].y});
  w.n.set_tangent(*s, true, {p2.x - c[3].x, p2.y - c[3].y});
  for (const bool end : {false, true}) {
    if (w.n.vertices[w.n.vertex_of(*s, end)].mirror != qv::HandleMirror::None) {
      w.n.enforce_mirror(*s, end);
    }
  }
  return std::nullopt;
}

Outcome toggle_smooth(Work& w) {
  Outcome error;
  const std::optional<std::size_t> v = vertex_key(w, "vertex", error);
  if (error) return error;
  const std::vector<qv::SegmentEnd> ends = w.n.ends_at(*v);
  const bool has_handle = std::any_of(ends.begin(), ends.end(), [&](const qv::SegmentEnd& e) {
    return hypot2(w.n.tangent(e.segment, e.end == qv::End::B)) > 0.0001f;
  });
  if (has_handle) {
    w.n.straighten(*v);
    w.n.vertices[*v].mirror = qv::HandleMirror::None;
    return std::nullopt;
  }
  if (ends.size() != 2) return std::nullopt;
  const auto far = [&](const qv::SegmentEnd& e) {
    return w.n.vertices[w.n.vertex_of(e.segment, e.end == qv::End::A)].pos;
  };
  const Vec2 p = far(ends[0]);
  const Vec2 q = far(ends[1]);
  const Vec2 pos = w.n.vertices[*v].pos;
  const float len = std::max(hypot2({q.x - p.x, q.y - p.y}), 0.000001f);
  const Vec2 dir{(q.x - p.x) / len, (q.y - p.y) / len};
  const float l = std::max(std::min(hypot2({p.x - pos.x, p.y - pos.y}),
                                    hypot2({q.x - pos.x, q.y - pos.y})) / 3,
                           0.001f);
  w.n.set_tangent(ends[0].segment, ends[0].end == qv::End::B, {-l * dir.x, -l * dir.y});
  w.n.set_tangent(ends[1].segment, ends[1].end == qv::End::B, {l * dir.x, l * dir.y});
  w.n.vertices[*v].mirror = qv::HandleMirror::AngleAndLength;
  return std::nullopt;
}

Outcome mirror(Work& w) {
  const std::string mode = zf::text_or(w.action, "mode", "");
  const qv::HandleMirror m = mode == "angleAndLength" ? qv::HandleMirror::AngleAndLength
                             : mode == "angle"        ? qv::HandleMirror::Angle
                                                      : qv::HandleMirror::None;
  for (const std::size_t v : list(w.action)) {
    if (v < w.vertex_count) w.n.set_mirror(v, m);
  }
  return std::nullopt;
}

Outcome corner_radius(Work& w) {
  const float r = std::max(zf::to_f32(f(w.action, "radius", 0)), 0.0f);
  for (const std::size_t v : list(w.action)) {
    if (v < w.vertex_count) w.n.vertices[v].corner_radius = r;
  }
  return std::nullopt;
}

Outcome cap(Work& w) {
  const std::string name = zf::text_or(w.action, "cap", "");
  std::optional<StrokeCap> c;
  if (name == "none") c = StrokeCap::None;
  if (name == "round") c = StrokeCap::Round;
  if (name == "square") c = StrokeCap::Square;
  for (const std::size_t v : list(w.action)) {
    if (v < w.vertex_count) w.n.vertices[v].cap = c;
  }
  return std::nullopt;
}

Outcome paint(Work& w) {
  const Json* at = zf::member(w.action, "at");
  const std::optional<Vec2> p = at ? v2(*at) : std::nullopt;
  if (!p) return "at?";
  const std::optional<qv::Face> face = w.n.face_at(*p);
  if (!face) return "no area there";
  w.info["filled"] = w.n.toggle_face(face->loops);
  return std::nullopt;
}

Outcome simplify(Work& w) {
  float tolerance = 0;
  if (const std::optional<double> t = zf::number(w.action, "tolerance")) {
    tolerance = zf::to_f32(*t);
  } else {
    const double a = std::clamp(f(w.action, "amount", 0.5), 0.0, 1.0);
    tolerance = zf::to_f32(0.05 * std::pow(2.0, 8 * a));
  }
  // NaN cannot come from JSON, but a tolerance too small to matter is raised.
  tolerance = std::max(tolerance, 0.01f);
  w.info["removed"] = w.n.simplify(tolerance);
  w.info["selection"] = Json::array();
  return std::nullopt;
}

Outcome erase(Work& w) {
  std::vector<Vec2> points;
  if (const Json* given = zf::member(w.action, "points"); given && given->is_array()) {
    for (const Json& p : *given) {
      if (const std::optional<Vec2> v = v2(p)) points.push_back(*v);
    }
  }
  const bool square = zf::text_or(w.action, "shape", "") == "square";
  const eraser::Band band = eraser::band(points, f(w.action, "width", 10), square);
  std::optional<VectorNetwork> erased = eraser::erase(w.n, band);
  w.info["erased"] = erased.has_value();
  if (erased) w.n = std::move(*erased);
  w.info["selection"] = Json::array();
  return std::nullopt;
}

Outcome set(Work& w, Json& element) {
  const Json* given = zf::member(w.action, "vector");
  if (!given) return "vector?";
  Result<VectorNetwork> read = quadrel_doc::json_io::read<VectorNetwork>(*given);
  if (!read) return read.error();
  // Indices that point nowhere would make every later edit and drawing of the element fail.
  if (!read->is_valid()) return "vector?";
  w.n = std::move(*read);
  const Json* box = zf::member(w.action, "box");
  if (box && box->is_array() && box->size() == 4 &&
      std::all_of(box->begin(), box->end(),
                  [](const Json& v) { return v.is_number() && std::isfinite(v.get<double>()); })) {
    element["x"] = (*box)[0];
    element["y"] = (*box)[1];
    element["width"] = (*box)[2];
    element["height"] = (*box)[3];
  }
  return std::nullopt;
}

Outcome run(const std::string& name, Work& w, Json& element) {
  if (name == "move") return move(w);
  if (name == "transform") return transform(w);
  if (name == "delete") return remove(w);
  if (name == "insert") return insert(w);
  if (name == "add") return add(w);
  if (name == "join") return join(w);
  if (name == "cut") return cut(w);
  if (name == "handle") return handle(w);
  if (name == "tangents") return tangents(w);
  if (name == "bend") return bend(w);
  if (name == "toggleSmooth") return toggle_smooth(w);
  if (name == "mirror") return mirror(w);
  if (name == "cornerRadius") return corner_radius(w);
  if (name == "cap") return cap(w);
  if (name == "paint") return paint(w);
  if (name == "erase") return erase(w);
  if (name == "simplify") return simplify(w);
  if (name == "set") return set(w, element);
  return "unknown vector action " + name;
}

}  // namespace

Result<Json> act(Json& record, const Json& action) {
  Json element = record;
  std::optional<VectorNetwork> n = network(element);
  if (!n) return Error{"not a vector"};
  const std::string name = zf::text_or(action, "action", "");
  Json info = Json::object();
  Work w{*n, action, n->vertices.size(), n->segments.size(), info};
  try {
    if (Outcome error = run(name, w, element)) return Error{std::move(*error)};
  } catch (const std::exception& e) {
    // The network's own checks refuse what the steps above let through (a NaN parameter);
    // the record stays as it was.
    return Error{e.what()};
  }
  put(element, *n);
  const Json* fit_key = zf::member(action, "fit");
  if (!(fit_key && fit_key->is_boolean() && !fit_key->get<bool>())) {
    const std::optional<Vec2> before =
        n->vertices.empty() ? std::nullopt : std::optional<Vec2>(n->vertices[0].pos);
    fit(element);
    const std::optional<VectorNetwork> after = network(element);
    if (before && after && !after->vertices.empty()) {
      const Vec2 now = after->vertices[0].pos;
      info["shift"] = Json::array({zf::finite_or_null(static_cast<double>(now.x) - before->x),
                                   zf::finite_or_null(static_cast<double>(now.y) - before->y)});
    }
  }
  record = std::move(element);
  return info;
}

}  // namespace zefra_core::vector
