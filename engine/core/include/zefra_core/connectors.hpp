// Connector geometry of line and arrow element records: the margin a connector's box keeps around
// its route, and the box refitted around route points. Used by the engine's path-box export.
#pragma once

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/geom.hpp"

namespace zefra_core::connectors {

// Twice the stroke width (2 when absent), plus room for the head of an arrow; 4 for a value that
// is not an object.
double padding(const nlohmann::json& connector);

// Rewrites "x", "y", "width", "height" and "points" of the record from absolute route points:
// their bounding box grown by `padding`, the points relative to its corner. Numbers that are not
// finite are written as null. Does nothing without points.
void fit(nlohmann::json& connector, const std::vector<geom::P>& points);

}  // namespace zefra_core::connectors
