// Connectors: lines and arrows bound to other elements. The board library routes them; the shell
// only reads a connector's ends, builds the route, bend and fit requests, adopts the element the
// library answers whole, and rewrites bindings when elements are copied under new ids.
//
// The library is reached through `Export`, which takes a request's compact JSON text and answers
// the library's element JSON text, or none (the canvas passes the engine's one-shot exports).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary_core/canvas_element.hpp"

namespace tessary_core::connectors {

using Lookup = std::function<std::optional<CanvasElement>(const std::string& id)>;
using Export = std::function<std::optional<std::string>(const std::string& request)>;

// Start and end in board coordinates; none with fewer than two points.
std::optional<std::pair<Point, Point>> ends(const CanvasElement& connector);

// The request texts; none when the connector (or element) cannot be encoded. A target that the
// lookup does not find or that cannot be encoded is left out.
std::optional<std::string> routeRequest(const CanvasElement& connector,
                                        const std::optional<std::pair<Point, Point>>& ends,
                                        const Lookup& lookup);
std::optional<std::string> bendRequest(const CanvasElement& connector, Point to, const Lookup& lookup);
std::optional<std::string> fitRequest(const CanvasElement& element, const std::vector<Point>& points);

// The routed or bent connector the library answers; none on any failure.
std::optional<CanvasElement> route(const CanvasElement& connector,
                                   const std::optional<std::pair<Point, Point>>& ends,
                                   const Lookup& lookup, const Export& routeExport);
std::optional<CanvasElement> bend(const CanvasElement& connector, Point to, const Lookup& lookup,
                                  const Export& routeExport);
// Replaces the element with the library's one enclosing `points`; any failure, or no points,
// leaves it unchanged.
void boxAround(CanvasElement& element, const std::vector<Point>& points, const Export& boxExport);

// After a copy under new ids: each binding of a line or arrow takes its new id, or is cleared when
// its target was not copied. Other kinds are left as they are.
void remapBindings(std::vector<CanvasElement>& elements, const std::map<std::string, std::string>& idMap);

}  // namespace tessary_core::connectors
