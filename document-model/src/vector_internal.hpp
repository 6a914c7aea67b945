// Small helpers shared by the vector network sources: f32 vector arithmetic and index checks.
#pragma once

#include <cstddef>
#include <vector>

#include "quadrel_doc/vector.hpp"

namespace quadrel_doc::vector::detail {

inline Vec2 add(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec2 sub(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec2 scale(Vec2 a, float k) {
  return {a.x * k, a.y * k};
}
inline float dot(Vec2 a, Vec2 b) {
  const float xx = a.x * b.x;
  const float yy = a.y * b.y;
  return xx + yy;
}
inline float cross(Vec2 a, Vec2 b) {
  const float xy = a.x * b.y;
  const float yx = a.y * b.x;
  return xy - yx;
}
float length(Vec2 v);
// The point of a cubic at t (not clamped).
Vec2 bezier(const Cubic& c, float t);

// Crossing test; a polygon of two points or fewer contains nothing.
bool polygon_contains(const std::vector<Vec2>& poly, Vec2 p);

void check_segment(const VectorNetwork& n, std::size_t s);
void check_vertex(const VectorNetwork& n, std::size_t v);
void check_valid(const VectorNetwork& n);

}  // namespace quadrel_doc::vector::detail
