#include "quadrel_doc/geom.hpp"

#include <cmath>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::geom {

using json_io::Value;

Vec2 Affine::apply(Vec2 p) const {
  const float x = a * p.x;
  const float cy = c * p.y;
  const float bx = b * p.x;
  const float dy = d * p.y;
  return {x + cy + tx, bx + dy + ty};
}

Vec2 Affine::apply_vector(Vec2 v) const {
  const float ax = a * v.x;
  const float cy = c * v.y;
  const float bx = b * v.x;
  const float dy = d * v.y;
  return {ax + cy, bx + dy};
}

Affine operator*(const Affine& l, const Affine& r) {
  // Named products keep each one rounded to f32 before the sum.
  const float aa = l.a * r.a, cb = l.c * r.b;
  const float ba = l.b * r.a, db = l.d * r.b;
  const float ac = l.a * r.c, cd = l.c * r.d;
  const float bc = l.b * r.c, dd = l.d * r.d;
  const float atx = l.a * r.tx, cty = l.c * r.ty;
  const float btx = l.b * r.tx, dty = l.d * r.ty;
  return {aa + cb, ba + db, ac + cd, bc + dd, l.tx + (atx + cty), l.ty + (btx + dty)};
}

std::optional<Affine> Affine::invert() const {
  const float p = a * d;
  const float q = b * c;
  if (std::fabs(p - q) < 1e-12f) return std::nullopt;  // a NaN difference goes on
  const float r = 1.0f / (p - q);
  const float cty = c * ty, dtx = d * tx, btx = b * tx, aty = a * ty;
  return Affine{d * r, (-b) * r, (-c) * r, a * r, (cty - dtx) * r, (btx - aty) * r};
}

int PathCmd::point_count() const {
  switch (kind) {
    case Kind::MoveTo:
    case Kind::LineTo: return 1;
    case Kind::QuadTo: return 2;
    case Kind::CubicTo: return 3;
    case Kind::Close: return 0;
  }
  return 0;
}

bool operator==(const PathCmd& l, const PathCmd& r) {
  if (l.kind != r.kind) return false;
  for (int i = 0, n = l.point_count(); i < n; ++i) {
    if (!(l.p[i] == r.p[i])) return false;
  }
  return true;
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {
constexpr std::string_view kFillRuleNames[] = {"NonZero", "EvenOdd"};
constexpr std::string_view kPathCmdNames[] = {"MoveTo", "LineTo", "QuadTo", "CubicTo", "Close"};

constexpr json_io::Field<Vec2> kVec2Fields[] = {
    json_io::field<&Vec2::x>("x"),
    json_io::field<&Vec2::y>("y"),
};
constexpr json_io::Field<Affine> kAffineFields[] = {
    json_io::field<&Affine::a>("a"),   json_io::field<&Affine::b>("b"),
    json_io::field<&Affine::c>("c"),   json_io::field<&Affine::d>("d"),
    json_io::field<&Affine::tx>("tx"), json_io::field<&Affine::ty>("ty"),
};
constexpr json_io::Field<Path> kPathFields[] = {
    json_io::field<&Path::cmds>("cmds"),
    json_io::field<&Path::fill_rule>("fill_rule"),
};
}  // namespace

void read_into(const Value& v, Vec2& out) { json_io::read_struct(v, "Vec2", kVec2Fields, out); }
void read_into(const Value& v, Affine& out) {
  json_io::read_struct(v, "Affine", kAffineFields, out);
}
void read_into(const Value& v, FillRule& out) {
  out = json_io::read_enum<FillRule>(v, kFillRuleNames);
}

void read_into(const Value& v, PathCmd& out) {
  const json_io::Variant var = json_io::read_variant(v, kPathCmdNames);
  out = PathCmd{};
  out.kind = static_cast<PathCmd::Kind>(var.index);
  switch (out.kind) {
    case PathCmd::Kind::MoveTo:
    case PathCmd::Kind::LineTo: read_into(json_io::expect_newtype(var), out.p[0]); break;
    case PathCmd::Kind::QuadTo:
      json_io::read_tuple_variant(var, "PathCmd::QuadTo", 2,
                                  [&](std::size_t i, const Value& e) { read_into(e, out.p[i]); });
      break;
    case PathCmd::Kind::CubicTo:
      json_io::read_tuple_variant(var, "PathCmd::CubicTo", 3,
                                  [&](std::size_t i, const Value& e) { read_into(e, out.p[i]); });
      break;
    case PathCmd::Kind::Close: json_io::expect_unit(var); break;
  }
}

void read_into(const Value& v, Path& out) { json_io::read_struct(v, "Path", kPathFields, out); }

void write_text(json_io::TextWriter& w, const Vec2& v) {
  w.begin_object();
  json_io::write_member(w, "x", v.x);
  json_io::write_member(w, "y", v.y);
  w.end_object();
}

void write_text(json_io::TextWriter& w, const Affine& v) {
  w.begin_object();
  json_io::write_member(w, "a", v.a);
  json_io::write_member(w, "b", v.b);
  json_io::write_member(w, "c", v.c);
  json_io::write_member(w, "d", v.d);
  json_io::write_member(w, "tx", v.tx);
  json_io::write_member(w, "ty", v.ty);
  w.end_object();
}

void write_text(json_io::TextWriter& w, FillRule v) {
  w.string(kFillRuleNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, const PathCmd& v) {
  const std::string_view name = kPathCmdNames[static_cast<int>(v.kind)];
  const int n = v.point_count();
  if (n == 0) {
    w.string(name);
    return;
  }
  json_io::write_variant(w, name, [&] {
    if (n == 1) {
      write_text(w, v.p[0]);
      return;
    }
    w.begin_array();
    for (int i = 0; i < n; ++i) write_text(w, v.p[i]);
    w.end_array();
  });
}

void write_text(json_io::TextWriter& w, const Path& v) {
  w.begin_object();
  json_io::write_member(w, "cmds", v.cmds);
  json_io::write_member(w, "fill_rule", v.fill_rule);
  w.end_object();
}

Value to_tree(const Vec2& v) {
  return Value::object({{"x", json_io::tree_f32(v.x)}, {"y", json_io::tree_f32(v.y)}});
}

Value to_tree(const Affine& v) {
  return Value::object({{"a", json_io::tree_f32(v.a)},
                        {"b", json_io::tree_f32(v.b)},
                        {"c", json_io::tree_f32(v.c)},
                        {"d", json_io::tree_f32(v.d)},
                        {"tx", json_io::tree_f32(v.tx)},
                        {"ty", json_io::tree_f32(v.ty)}});
}

Value to_tree(FillRule v) { return Value(kFillRuleNames[static_cast<int>(v)]); }

Value to_tree(const PathCmd& v) {
  const std::string_view name = kPathCmdNames[static_cast<int>(v.kind)];
  const int n = v.point_count();
  if (n == 0) return Value(name);
  if (n == 1) return json_io::tree_variant(name, to_tree(v.p[0]));
  Value points = Value::array();
  for (int i = 0; i < n; ++i) points.push_back(to_tree(v.p[i]));
  return json_io::tree_variant(name, std::move(points));
}

Value to_tree(const Path& v) {
  Value o = Value::object();
  o["cmds"] = json_io::to_tree(v.cmds);
  o["fill_rule"] = to_tree(v.fill_rule);
  return o;
}

}  // namespace quadrel_doc::geom
