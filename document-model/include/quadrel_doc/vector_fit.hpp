// Curve fitting: turns a polyline (a freehand stroke, a face outline, a chain being simplified)
// into a few cubic Béziers within a tolerance, keeping sharp corners, and hands them back as
// anchors with handles. Also the small cubic measures the vector network code uses: length,
// nearest point, flattening and sub-curves. Pure functions in single precision.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quadrel_doc/geom.hpp"

namespace quadrel_doc::vector_fit {

using geom::Vec2;

// P0 start, P1 first control, P2 second control, P3 end.
using Cubic = std::array<Vec2, 4>;

// One vertex of a fitted path. Handles are absolute control-point positions; an anchor without
// handles joins straight segments.
struct Anchor {
  std::optional<Vec2> in_handle;
  std::optional<Vec2> out_handle;
  Vec2 point;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct MaxError {
  std::size_t index = 0;
  float distance = 0;
};

struct Nearest {
  float t = 0;
  float distance = 0;
};

// Fits a polyline within `tolerance`; points whose turn exceeds `corner_angle_deg` stay corners.
std::vector<Anchor> fit_polyline(std::span<const Vec2> points, bool closed, float tolerance,
                                 float corner_angle_deg);

// Least-squares fit with Newton re-parameterisation, split where the error is largest. `t1`
// points from the first point into the curve, `t2` from the last point back into it. Needs at
// least 2 points; appends the cubics in order.
void fit_cubic(std::span<const Vec2> points, Vec2 t1, Vec2 t2, float error,
               std::vector<Cubic>& out);

// Cubic through the end points with handles along the tangents fitted to the inner points.
Cubic generate(std::span<const Vec2> points, std::span<const float> params, Vec2 t1, Vec2 t2);

// Largest distance of an inner point from the curve at its parameter, and the last index where
// it occurs.
MaxError max_error(std::span<const Vec2> points, const Cubic& cubic, std::span<const float> params);

// One Newton step towards the parameter of the curve point nearest `p`.
float newton(const Cubic& cubic, Vec2 p, float t);

std::vector<Anchor> chain_to_anchors(std::span<const Cubic> cubics, bool closed, float tolerance);

// Length of the 24-chord polyline through the curve.
float cubic_length(const Cubic& cubic);

Nearest cubic_nearest(const Cubic& cubic, Vec2 p);

// Appends points along the curve after its start point (at most 128).
void flatten_cubic(const Cubic& cubic, std::vector<Vec2>& out, float tolerance);

// The part of the curve between parameters t0 and t1.
Cubic cubic_sub(const Cubic& cubic, float t0, float t1);

// The curve point at parameter t.
Vec2 cubic_point(const Cubic& cubic, float t);

}  // namespace quadrel_doc::vector_fit
