// The vector eraser: the area an eraser stroke covers (its band) and the cut of a vector network
// by that area. Filled regions lose the covered area and are rebuilt from what remains; free
// (stroke-only) segments are split where they enter and leave the band. Used by the vector
// action "erase" of the vector editor.
#pragma once

#include <optional>
#include <vector>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/vector.hpp"
#include "zefra_core/boolean.hpp"

namespace zefra_core::eraser {

using quadrel_doc::geom::Vec2;
using quadrel_doc::vector::VectorNetwork;

// Shapes of outer contours with their holes; a point is inside when it is inside any shape.
using Band = boolean::ShapeSet;

// The area covered by a stroke through the points (round, or square with mitre joins and square
// caps); empty when the width is not above 0 or there are no points. A single point erases a dot.
Band band(const std::vector<Vec2>& points, double width, bool square);

// The network with the band cut away; none when the band is empty or nothing changed.
std::optional<VectorNetwork> erase(const VectorNetwork& network, const Band& band);

}  // namespace zefra_core::eraser
