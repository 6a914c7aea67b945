// Connector geometry: lines and arrows whose ends are bound to other elements. Reads a
// connector's keys, finds ports and outline points on bound elements, searches the route of the
// three route styles ("sharp", "round", "elbow"), re-routes a stored connector after its bound
// elements changed, turns a drag of its middle into a bend and remaps bindings of copies. Used by
// the session's connector following, copies that rebind connectors, the "flowNext" step and the
// engine's connector-route export. Pure functions of element JSON; nothing here touches a
// document or a session.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/geom.hpp"

namespace zefra_core::connectors {

using Json = nlohmann::json;
using geom::P;

// [x, y, width, height] of an unrotated element box.
using Box = std::array<double, 4>;

// Maps an element id to a copy of that element's JSON, or to nothing.
using Lookup = std::function<std::optional<Json>(const std::string& id)>;

// Sides in this order: 0 right, 1 bottom, 2 left, 3 top.
inline constexpr std::array<std::string_view, 4> kSideNames{"right", "bottom", "left", "top"};

// Ends stand this far off the element they are bound to.
inline constexpr double kPortGap = 6;

struct Port {
  P point;
  // Outward unit direction.
  P dir;
};

struct ConnectorSides {
  std::optional<P> start_dir;
  std::optional<P> end_dir;
  P start;
  P end;
  // The start element's box, then the end element's, each when given.
  std::vector<Box> obstacles;
};

// ---- keys and ends ---------------------------------------------------------------------------

// The key's number; 0 when missing, not a number, or `element` is not an object.
double num(const Json& element, std::string_view key);
// The centre of the element's unrotated box.
P center(const Json& element);
// The middle of a side pushed `gap` outside it, turned with the element's "angle".
Port port(const Json& element, int side, double gap);
// The side of the element that faces the point; ties go to right or left.
int facing(const Json& element, P point);
// The side that "startMagnet" or "endMagnet" pins, or none.
std::optional<int> magnet(const Json& connector, std::string_view key);
// Where the ray from the element's centre towards the point leaves its outline (ellipse,
// diamond or rectangle), pushed `gap` further out.
P outline(const Json& element, P point, double gap);
// The margin of a connector's box around its route: room for the stroke and an arrow head.
double padding(const Json& connector);
// Rewrites "x", "y", "width", "height" and "points" around absolute route points; non-finite
// numbers are written as null. Expects an object and at least one point.
void fit(Json& connector, const std::vector<P>& points);
// The readable items of "points" (relative, as stored): [x, y, ...] or {"x", "y"}.
std::vector<P> points(const Json& connector);
// "startBinding" then "endBinding", each when it is a string.
std::vector<std::string> bindings(const Json& element);
// Renames bound ids through `ids` after copying; a binding the map does not know is removed.
void remap(Json& element, const std::unordered_map<std::string, std::string>& ids);
// True for a line or arrow with a bound end or a route other than "sharp".
bool follows(const Json& element);
// Ports, directions and obstacles of both ends; a missing element leaves its end free.
ConnectorSides sides_of(const Json& connector, const Json* start_element,
                        const Json* end_element, P start, P end);

// ---- routes ------------------------------------------------------------------------------------

enum class Axis { None, X, Y };

// Sample-in-box tests one elbow search may make; past it the best route found so far (or the
// fallback route) is taken, so a crowded or hostile obstacle list cannot stall the caller.
inline constexpr std::size_t kMaxRouteTests = std::size_t{1} << 24;

// The route from `start` to `end`, both included: a straight segment ("sharp" and unknown
// styles), a sampled cubic ("round", 17 points) or an axis-parallel polyline that leaves and
// enters perpendicularly and avoids the obstacles ("elbow").
std::vector<P> path_dirs(std::string_view route, std::optional<P> start_dir,
                         std::optional<P> end_dir, const std::vector<Box>& obstacles, Axis axis,
                         P start, P end, double bend, double curve);

// The connector routed again from its bound elements; a binding whose element is gone is
// removed. None when nothing changes or the connector cannot be re-routed.
std::optional<Json> reroute(const Json& connector, const Lookup& lookup);

// A copy of the connector routed between two free points.
Json place_ends(const Json& connector, P start, P end);

// The connector with its "bend" (elbow) or "curve" (round) moved towards the pointer and
// re-routed; none for a sharp connector or one without two points.
std::optional<Json> bend_to(const Json& connector, const Lookup& lookup, double px, double py);

}  // namespace zefra_core::connectors
