// Vector networks of board elements: reading the stored network of a vector element, building
// the network of a shape or drawn element from its shape keys (rounded and smoothed corners,
// ellipse arcs, polygons, stars, polylines), storing an edited network and refitting the box,
// SVG path data, the vector actions of the vector editor and the hit test under the pointer.
// Used by the board session's vector operations, the SVG reader and writer, the renderer feeder
// and the C exports. Coordinates are element-local: origin at the top-left of the unrotated box.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/result.hpp"
#include "quadrel_doc/vector.hpp"

namespace zefra_core::vector {

using Json = nlohmann::json;
using quadrel_doc::geom::Path;
using quadrel_doc::geom::Vec2;
using quadrel_doc::vector::VectorNetwork;

// ---- readers of action and record values --------------------------------------------------

// The key's number, or `def` when `v` is not an object or the key is missing or not a number.
double f(const Json& v, std::string_view key, double def);
// [x, y, ...] with two leading numbers, or {"x": number, "y": number}.
std::optional<Vec2> v2(const Json& v);
// The key's value when it is a non-negative integer.
std::optional<std::size_t> idx(const Json& v, std::string_view key);
// The non-negative integers of the "vertices" array, in order.
std::vector<std::size_t> list(const Json& v);
// The same for any key.
std::vector<std::size_t> index_list(const Json& v, std::string_view key);

// ---- networks of elements -----------------------------------------------------------------

// The element's stored "vector", when it is a complete and valid network.
std::optional<VectorNetwork> network(const Json& element);
// The network of a shape or drawn element, built from its kind and shape keys.
std::optional<VectorNetwork> from_element(const Json& element);
// Sets "vector" (null when the network cannot be written); a non-object is left alone.
void put(Json& element, const VectorNetwork& network);
// Moves the network's bounds to the origin and the box onto them, keeping the drawing in place.
void fit(Json& element);

struct Svg {
  std::string fill;
  std::string stroke;
  bool even_odd = false;
};
Svg svg(const VectorNetwork& network);
// Absolute commands, numbers as the shortest text that reads back as the same float.
std::string path_svg(const std::vector<Path>& paths);
// One number as `path_svg` writes it.
std::string number_text(float v);

// ---- smoothed corners and ellipse arcs ----------------------------------------------------

// The measures of one rounded corner with corner smoothing; all 0 for a sharp corner.
struct SmoothCorner {
  float a = 0, b = 0, c = 0, d = 0;
  // Length of each edge the corner uses.
  float p = 0;
  float arc_len = 0;
  float arc_angle = 0;
  float r = 0;
  // Appends the corner from `start`, running along `edge` and turning towards `turn`.
  void emit(Vec2 start, Vec2 edge, Vec2 turn, Path& path) const;
};

// Radii top-left, top-right, bottom-right, bottom-left; none when w or h is not above 0.
std::optional<Path> smooth_rounded_rect(std::array<float, 4> radii, float w, float h,
                                        float smoothing);
// The corner measures `smooth_rounded_rect` uses, in corner order.
std::array<SmoothCorner, 4> smooth_corners(std::array<float, 4> radii, float w, float h,
                                           float smoothing);
// An ellipse arc, pie, ring or ring segment filling a w by h box.
VectorNetwork arc_network(float w, float h, float start, float sweep, float inner);

// ---- actions and hits ---------------------------------------------------------------------

// Applies one vector action to the element record and answers the action's info; on an error (a
// short message) the record is left as it was.
quadrel_doc::Result<Json> act(Json& element, const Json& action);

// What lies under (x, y): a shown handle, a vertex, a segment or an enclosed area, else null.
Json hit(const Json& element, float x, float y, const std::vector<std::size_t>& shown,
         float tolerance);
Json hit(const VectorNetwork& network, float x, float y, const std::vector<std::size_t>& shown,
         float tolerance);

}  // namespace zefra_core::vector
