// Boolean groups: board elements as filled geometry in board coordinates, the union, subtract,
// intersect and exclude of that geometry, and the way back to a vector element that keeps copies
// of its sources so that it can be rebuilt after it was moved, scaled or rotated. Used by the
// "boolean", "flatten" and "booleanOp" operations and by the shape builder. Polygons are combined
// on an integer grid by the Clipper library; results return to curves by curve fitting.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"

namespace zefra_core::boolean {

using Json = nlohmann::json;
using quadrel_doc::geom::Path;

// A closed polygon; the closing edge is implied.
using Contour = std::vector<std::array<double, 2>>;
// The outer boundary first, then its holes.
using Shape = std::vector<Contour>;
using ShapeSet = std::vector<Shape>;

enum class Rule { NonZero, EvenOdd };
enum class Op { Union, Intersect, Difference, Xor };

// One region of a shape-builder arrangement: the piece of the plane covered by the same sources.
struct Cell {
  // One outer contour with its holes.
  ShapeSet shape;
  // The covering sources, as ascending indices into the arrangement's source list.
  std::vector<unsigned> members;
  double area = 0;
};

// Every maximal piece of the plane covered by the same sources, one cell per connected piece,
// in source order; pieces of 0.001 square units or less are dropped.
std::vector<Cell> arrange(const std::vector<ShapeSet>& sources);
// The index of the smallest cell containing the point (even-odd over all its contours); an
// equal area keeps the earlier cell. None when no cell contains it.
std::optional<std::size_t> cell_at(const std::vector<Cell>& cells, std::array<double, 2> point);

// What merging or removing picked cells does to the sources.
struct Resolved {
  // The union of the picked cells with the index of its topmost source; none when removing or
  // when nothing of area was picked.
  std::optional<std::pair<ShapeSet, unsigned>> merged;
  // Per source: none when no picked cell covers it, else what is left of it (maybe empty).
  std::vector<std::optional<ShapeSet>> left;
};
// Picked indices outside the cells are skipped.
Resolved resolve(const std::vector<ShapeSet>& sources, const std::vector<Cell>& cells,
                 const std::vector<std::size_t>& picked, bool remove);

// The element's outline paths in board coordinates; none for elements without an outline.
std::vector<Path> world_paths(const Json& element);
// The filled area covered by the paths; open subpaths add nothing.
ShapeSet shapes(const std::vector<Path>& paths, float tolerance);
ShapeSet area_shapes(const Json& element);
// The element's stroke as filled paths in board coordinates (aligned, joined, capped, dashed or
// of variable width as the element says); empty without a stroke.
std::vector<Path> outline(const Json& element);
// `a` op `b` under one fill rule; a union with an empty `b` normalises `a`.
ShapeSet overlay(const ShapeSet& a, const ShapeSet& b, Op op, Rule rule);
// The union of every set at once.
ShapeSet union_all(const std::vector<ShapeSet>& sets);
// Outer area less the holes.
double area(const Shape& shape);
// The sum of the shapes' areas.
double area(const ShapeSet& set);
// The shape fitted with curves, even-odd; none when nothing fits.
std::optional<Path> paths_of(const Shape& shape);
// Operands bottom first, each the paths of one element; one path per resulting shape.
std::vector<Path> combine(std::string_view op, const std::vector<std::vector<Path>>& operands);
// "Union", "Subtract", "Intersect" or "Exclude".
std::string title(std::string_view op);
bool is_title(std::string_view name);
// A new vector element of the paths with the style of `style`; none when the paths give no point.
std::optional<Json> vector_from(const std::string& id, const std::vector<Path>& paths,
                                const Json& style, const std::string& name);
// Writes "booleanOp", "booleanSources" and "booleanBox" into the group.
void keep_sources(Json& group, std::string_view op, const std::vector<Json>& sources);
// The stored sources placed in the group's current box.
std::vector<Json> sources_now(const Json& group);
// The group rebuilt from its sources with the operation; none with fewer than two sources or an
// empty result.
std::optional<Json> recompute(const Json& group, std::string_view op);

}  // namespace zefra_core::boolean
