// Plane geometry of the document model: points and sizes (Vec2), 2D affine transforms (Affine),
// outlines of drawing commands (Path, PathCmd, FillRule). Every other record builds on these.
// All arithmetic is single precision with each product rounded before it is added.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::geom {

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine identity() { return {}; }
  static Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }

  Vec2 apply(Vec2 p) const;
  // Maps a direction by the linear part alone.
  Vec2 apply_vector(Vec2 v) const;
  // No transform when |a·d − b·c| < 1e-12.
  std::optional<Affine> invert() const;

  friend bool operator==(const Affine&, const Affine&) = default;
};

// L * R maps a point by R first, then by L.
Affine operator*(const Affine& l, const Affine& r);

enum class FillRule { NonZero, EvenOdd };

struct PathCmd {
  enum class Kind { MoveTo, LineTo, QuadTo, CubicTo, Close };
  Kind kind = Kind::Close;
  Vec2 p[3] = {};

  static PathCmd move_to(Vec2 a) { return {Kind::MoveTo, {a, {}, {}}}; }
  static PathCmd line_to(Vec2 a) { return {Kind::LineTo, {a, {}, {}}}; }
  static PathCmd quad_to(Vec2 c, Vec2 a) { return {Kind::QuadTo, {c, a, {}}}; }
  static PathCmd cubic_to(Vec2 c1, Vec2 c2, Vec2 a) { return {Kind::CubicTo, {c1, c2, a}}; }
  static PathCmd close() { return {Kind::Close, {}}; }

  // Number of points the variant carries (0 to 3).
  int point_count() const;
  // Equal when the variants agree and the points they carry are equal.
  friend bool operator==(const PathCmd& l, const PathCmd& r);
};

// Axis-aligned rectangle: minimum corner and extent.
struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Path {
  std::vector<PathCmd> cmds;
  FillRule fill_rule = FillRule::NonZero;
  friend bool operator==(const Path&, const Path&) = default;
};

// JSON (conventions in json_io.hpp).
void read_into(const nlohmann::json& v, Vec2& out);
void read_into(const nlohmann::json& v, Affine& out);
void read_into(const nlohmann::json& v, FillRule& out);
void read_into(const nlohmann::json& v, PathCmd& out);
void read_into(const nlohmann::json& v, Path& out);
void write_text(json_io::TextWriter& w, const Vec2& v);
void write_text(json_io::TextWriter& w, const Affine& v);
void write_text(json_io::TextWriter& w, FillRule v);
void write_text(json_io::TextWriter& w, const PathCmd& v);
void write_text(json_io::TextWriter& w, const Path& v);
nlohmann::json to_tree(const Vec2& v);
nlohmann::json to_tree(const Affine& v);
nlohmann::json to_tree(FillRule v);
nlohmann::json to_tree(const PathCmd& v);
nlohmann::json to_tree(const Path& v);

}  // namespace quadrel_doc::geom
