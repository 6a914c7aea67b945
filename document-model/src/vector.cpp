// The vector network record: accessors, compaction, transforms and JSON.
#include "quadrel_doc/vector.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "quadrel_doc/json_io.hpp"
#include "vector_internal.hpp"

namespace quadrel_doc::vector {

using json_io::Value;

namespace detail {

float length(Vec2 v) {
  const float xx = v.x * v.x;
  const float yy = v.y * v.y;
  return std::sqrt(xx + yy);
}

Vec2 bezier(const Cubic& c, float t) {
  const float mt = 1.0f - t;
  const float w0 = mt * mt * mt;
  const float w1 = 3.0f * mt * mt * t;
  const float w2 = 3.0f * mt * t * t;
  const float w3 = t * t * t;
  const float x0 = w0 * c[0].x, x1 = w1 * c[1].x, x2 = w2 * c[2].x, x3 = w3 * c[3].x;
  const float y0 = w0 * c[0].y, y1 = w1 * c[1].y, y2 = w2 * c[2].y, y3 = w3 * c[3].y;
  return {x0 + x1 + x2 + x3, y0 + y1 + y2 + y3};
}

void check_segment(const VectorNetwork& n, std::size_t s) {
  if (s >= n.segments.size()) {
    throw std::out_of_range("segment index " + std::to_string(s) + " out of range");
  }
}

void check_vertex(const VectorNetwork& n, std::size_t v) {
  if (v >= n.vertices.size()) {
    throw std::out_of_range("vertex index " + std::to_string(v) + " out of range");
  }
}

void check_valid(const VectorNetwork& n) {
  if (!n.is_valid()) throw std::invalid_argument("vector network is not valid");
}

}  // namespace detail

using detail::add;
using detail::length;
using detail::scale;
using detail::sub;

Key loops_key(const std::vector<std::vector<std::size_t>>& loops) {
  Key key;
  for (const auto& loop : loops) key.insert(key.end(), loop.begin(), loop.end());
  std::sort(key.begin(), key.end());
  key.erase(std::unique(key.begin(), key.end()), key.end());
  return key;
}

Cubic VectorNetwork::cubic(std::size_t s) const {
  detail::check_segment(*this, s);
  const Segment& seg = segments[s];
  detail::check_vertex(*this, seg.a);
  detail::check_vertex(*this, seg.b);
  const Vec2 p0 = vertices[seg.a].pos;
  const Vec2 p3 = vertices[seg.b].pos;
  return {p0, add(p0, seg.ta), add(p3, seg.tb), p3};
}

Vec2 VectorNetwork::tangent(std::size_t s, bool end) const {
  detail::check_segment(*this, s);
  return end ? segments[s].tb : segments[s].ta;
}

void VectorNetwork::set_tangent(std::size_t s, bool end, Vec2 h) {
  detail::check_segment(*this, s);
  if (length(h) < 0.0001f) h = {};
  (end ? segments[s].tb : segments[s].ta) = h;
}

std::size_t VectorNetwork::vertex_of(std::size_t s, bool end) const {
  detail::check_segment(*this, s);
  return end ? segments[s].b : segments[s].a;
}

Vec2 VectorNetwork::point_on(std::size_t s, float t) const {
  return detail::bezier(cubic(s), t);
}

Nearest VectorNetwork::nearest_on(std::size_t s, Vec2 p) const {
  return vector_fit::cubic_nearest(cubic(s), p);
}

std::vector<SegmentEnd> VectorNetwork::ends_at(std::size_t v) const {
  std::vector<SegmentEnd> out;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (segments[s].a == v) out.push_back({s, End::A});
    if (segments[s].b == v) out.push_back({s, End::B});
  }
  return out;
}

std::size_t VectorNetwork::add_vertex(float x, float y) {
  Vertex v;
  v.pos = {x, y};
  vertices.push_back(v);
  return vertices.size() - 1;
}

std::optional<std::size_t> VectorNetwork::connect(std::size_t from, std::size_t to) {
  // A segment to a vertex that does not exist would leave the network invalid.
  if (from == to || from >= vertices.size() || to >= vertices.size()) return std::nullopt;
  for (const Segment& s : segments) {
    if ((s.a == from && s.b == to) || (s.a == to && s.b == from)) return std::nullopt;
  }
  segments.push_back(Segment{from, to, {}, {}});
  return segments.size() - 1;
}

bool VectorNetwork::is_valid() const {
  const auto finite = [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  for (const Vertex& v : vertices) {
    if (!finite(v.pos) || !std::isfinite(v.corner_radius)) return false;
  }
  for (const Segment& s : segments) {
    if (s.a >= vertices.size() || s.b >= vertices.size()) return false;
    if (!finite(s.ta) || !finite(s.tb)) return false;
  }
  for (const Region& r : regions) {
    for (const auto& loop : r.loops) {
      for (std::size_t s : loop) {
        if (s >= segments.size()) return false;
      }
    }
  }
  return true;
}

void VectorNetwork::compact() {
  std::vector<bool> used(vertices.size(), false);
  for (const Segment& s : segments) {
    if (s.a < used.size()) used[s.a] = true;
    if (s.b < used.size()) used[s.b] = true;
  }
  if (std::all_of(used.begin(), used.end(), [](bool u) { return u; })) return;
  std::vector<std::size_t> remap(vertices.size(), 0);
  std::vector<Vertex> kept;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (!used[i]) continue;
    remap[i] = kept.size();
    kept.push_back(vertices[i]);
  }
  vertices = std::move(kept);
  for (Segment& s : segments) {
    if (s.a < remap.size()) s.a = remap[s.a];
    if (s.b < remap.size()) s.b = remap[s.b];
  }
}

VectorNetwork VectorNetwork::transformed(const Affine& m) const {
  VectorNetwork out = *this;
  for (Vertex& v : out.vertices) v.pos = m.apply(v.pos);
  for (Segment& s : out.segments) {
    s.ta = m.apply_vector(s.ta);
    s.tb = m.apply_vector(s.tb);
  }
  return out;
}

Cubic oriented_cubic(const VectorNetwork& n, SegmentEnd e) {
  Cubic c = n.cubic(e.segment);
  if (e.end == End::B) {
    std::swap(c[0], c[3]);
    std::swap(c[1], c[2]);
  }
  return c;
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {

constexpr std::string_view kMirrorNames[] = {"None", "Angle", "AngleAndLength"};

std::size_t read_index(const Value& v) {
  return static_cast<std::size_t>(
      json_io::read_u64(v, "usize", std::numeric_limits<std::size_t>::max()));
}

template <class E, std::size_t N>
void read_optional_enum(const Value& v, std::optional<E>& out, const std::string_view (&names)[N]) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  out = json_io::read_enum<E>(v, names);
}

constexpr json_io::Field<Vertex> kVertexFields[] = {
    json_io::field<&Vertex::pos>("pos"),
    json_io::field<&Vertex::corner_radius>("corner_radius", json_io::Optional),
    {"cap", json_io::Optional,
     [](const Value& v, Vertex& o) { read_optional_enum(v, o.cap, paint::kStrokeCapNames); }},
    {"join", json_io::Optional,
     [](const Value& v, Vertex& o) { read_optional_enum(v, o.join, paint::kStrokeJoinNames); }},
    json_io::field<&Vertex::mirror>("mirror", json_io::Optional),
};

constexpr json_io::Field<Segment> kSegmentFields[] = {
    {"a", json_io::Required, [](const Value& v, Segment& o) { o.a = read_index(v); }},
    {"b", json_io::Required, [](const Value& v, Segment& o) { o.b = read_index(v); }},
    json_io::field<&Segment::ta>("ta", json_io::Optional),
    json_io::field<&Segment::tb>("tb", json_io::Optional),
};

void read_loops(const Value& v, std::vector<std::vector<std::size_t>>& out) {
  if (!v.is_array()) json_io::invalid_type_of(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const Value& loop : v) {
    if (!loop.is_array()) json_io::invalid_type_of(loop, "a sequence");
    std::vector<std::size_t> indexes;
    indexes.reserve(loop.size());
    for (const Value& i : loop) indexes.push_back(read_index(i));
    out.push_back(std::move(indexes));
  }
}

constexpr json_io::Field<Region> kRegionFields[] = {
    json_io::field<&Region::rule>("rule"),
    {"loops", json_io::Required, [](const Value& v, Region& o) { read_loops(v, o.loops); }},
};

constexpr json_io::Field<VectorNetwork> kNetworkFields[] = {
    json_io::field<&VectorNetwork::vertices>("vertices"),
    json_io::field<&VectorNetwork::segments>("segments"),
    json_io::field<&VectorNetwork::regions>("regions"),
};

}  // namespace

void read_into(const Value& v, HandleMirror& out) {
  out = json_io::read_enum<HandleMirror>(v, kMirrorNames);
}
void read_into(const Value& v, Vertex& out) {
  json_io::read_struct(v, "Vertex", kVertexFields, out);
}
void read_into(const Value& v, Segment& out) {
  json_io::read_struct(v, "Segment", kSegmentFields, out);
}
void read_into(const Value& v, Region& out) {
  json_io::read_struct(v, "Region", kRegionFields, out);
}
void read_into(const Value& v, VectorNetwork& out) {
  json_io::read_struct(v, "VectorNetwork", kNetworkFields, out);
}

void write_text(json_io::TextWriter& w, HandleMirror v) {
  w.string(kMirrorNames[static_cast<std::size_t>(v)]);
}

void write_text(json_io::TextWriter& w, const Vertex& v) {
  w.begin_object();
  json_io::write_member(w, "pos", v.pos);
  json_io::write_member(w, "corner_radius", v.corner_radius);
  json_io::write_member(w, "cap", v.cap);
  json_io::write_member(w, "join", v.join);
  json_io::write_member(w, "mirror", v.mirror);
  w.end_object();
}

void write_text(json_io::TextWriter& w, const Segment& v) {
  w.begin_object();
  w.key("a");
  w.u64(v.a);
  w.key("b");
  w.u64(v.b);
  json_io::write_member(w, "ta", v.ta);
  json_io::write_member(w, "tb", v.tb);
  w.end_object();
}

void write_text(json_io::TextWriter& w, const Region& v) {
  w.begin_object();
  json_io::write_member(w, "rule", v.rule);
  w.key("loops");
  w.begin_array();
  for (const auto& loop : v.loops) {
    w.begin_array();
    for (std::size_t s : loop) w.u64(s);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

void write_text(json_io::TextWriter& w, const VectorNetwork& v) {
  w.begin_object();
  json_io::write_member(w, "vertices", v.vertices);
  json_io::write_member(w, "segments", v.segments);
  json_io::write_member(w, "regions", v.regions);
  w.end_object();
}

Value to_tree(HandleMirror v) {
  return Value(kMirrorNames[static_cast<std::size_t>(v)]);
}

Value to_tree(const Vertex& v) {
  Value o = Value::object();
  o["pos"] = to_tree(v.pos);
  o["corner_radius"] = json_io::tree_f32(v.corner_radius);
  o["cap"] = json_io::to_tree(v.cap);
  o["join"] = json_io::to_tree(v.join);
  o["mirror"] = to_tree(v.mirror);
  return o;
}

Value to_tree(const Segment& v) {
  Value o = Value::object();
  o["a"] = Value(static_cast<std::uint64_t>(v.a));
  o["b"] = Value(static_cast<std::uint64_t>(v.b));
  o["ta"] = to_tree(v.ta);
  o["tb"] = to_tree(v.tb);
  return o;
}

Value to_tree(const Region& v) {
  Value loops = Value::array();
  for (const auto& loop : v.loops) {
    Value l = Value::array();
    for (std::size_t s : loop) l.push_back(static_cast<std::uint64_t>(s));
    loops.push_back(std::move(l));
  }
  Value o = Value::object();
  o["rule"] = to_tree(v.rule);
  o["loops"] = std::move(loops);
  return o;
}

Value to_tree(const VectorNetwork& v) {
  Value o = Value::object();
  o["vertices"] = json_io::to_tree(v.vertices);
  o["segments"] = json_io::to_tree(v.segments);
  o["regions"] = json_io::to_tree(v.regions);
  return o;
}

Result<VectorNetwork> read_network_text(std::string_view text) {
  // Every object of a network is one of its records, so a repeat at any depth is a field given twice.
  Result<Value> v = json_io::parse(text, json_io::RejectDuplicates{});
  if (!v) return Error{v.error()};
  return json_io::read<VectorNetwork>(*v);
}

}  // namespace quadrel_doc::vector
