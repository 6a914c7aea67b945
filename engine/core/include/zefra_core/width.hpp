// Variable-width strokes: the width profile of a vector, star or polygon element ("widthPoints",
// "widthProfile"), its presets, names, interpolation and edits; the centre line a profile runs
// along; and the stroke geometry built as small overlapping polygons meant for non-zero filling:
// the outline of a variable-width stroke, the frames and nearest point the vector editor's width
// handles use, and the outline of a uniform stroke with joins, caps and dashes (used by the
// eraser's band and by outlined strokes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/result.hpp"
#include "quadrel_doc/vector.hpp"
#include "zefra_core/geom.hpp"

namespace zefra_core::width {

using Json = nlohmann::json;
using quadrel_doc::vector::VectorNetwork;

// A position along the centre line (0 at its start, 1 at its end) and a factor of the stroke
// width there.
struct WidthPoint {
  double position = 0;
  double width = 0;
  friend bool operator==(const WidthPoint&, const WidthPoint&) = default;
};

// Ascending positions; empty behaves as uniform width.
using Profile = std::vector<WidthPoint>;

// Move, line, quadratic, cubic and close commands in the network's coordinates.
using CentreLine = std::vector<quadrel_doc::geom::PathCmd>;

// ---- profiles -------------------------------------------------------------------------------

// "uniform", "wedge", "taper", "quarterTaper", "eye" or "mirroredTaper"; none for another name.
std::optional<Profile> preset(std::string_view name);
// The preset a profile of two or three points matches within 0.000001, "uniform" when empty,
// else "custom".
std::string name_of(const Profile& points);
// The element's stored profile: usable entries of "widthPoints", clamped and sorted by position.
std::optional<Profile> points_of(const Json& element);
// [[position, width], ...] with every number rounded to 6 decimal places.
Json points_json(const Profile& points);
// The width factor at a position: monotone cubic interpolation of the points, never negative.
double profile(const Profile& points, double position);

// The element's network when it may carry a profile, else why not.
quadrel_doc::Result<VectorNetwork> allowed(const Json& element);
// The closed region paths followed by the open chains; none for a branching network.
std::optional<CentreLine> centre_line(const VectorNetwork& network);

// Applies one profile edit ("preset", "add", "move", "width", "delete" or "flip") to the element
// record and answers {"profile": name} (with "index" after "add"); on a failure the record is
// left as it was.
quadrel_doc::Result<Json> edit(Json& element, const Json& request);

// ---- geometry -------------------------------------------------------------------------------

struct Polyline {
  // At least two points; a closed one repeats its first point at its end.
  std::vector<geom::P> points;
  bool closed = false;
};

struct Flat {
  std::vector<Polyline> lines;
  // The sum of all point-to-point distances.
  double length = 0;
};

// The path flattened within the tolerance. Points that are not finite are left out.
Flat polylines(const CentreLine& path, double tolerance);
// Appends the pie slice of a circle (split in two convex halves when it is over half a turn).
void fan(geom::Path& out, geom::P centre, double radius, double start, double sweep,
         double tolerance);
// Appends one closed polygon with a positive shoelace sum; degenerate polygons are dropped.
void push_poly(geom::Path& out, const std::vector<geom::P>& points);

enum class Cap { None, Square, Round };
// 0 none, 1 square, anything else round.
Cap cap_of(int cap);

// The filled shape of the stroke as overlapping polygons (non-zero); empty for a centre line
// shorter than 1e-9.
geom::Path outline(const CentreLine& centre, const Profile& points, Cap cap, double stroke_width,
                   double tolerance);

struct Frame {
  double x = 0, y = 0;
  double nx = 0, ny = 0;
  double half = 0;
};

struct Hit {
  double x = 0, y = 0;
  double position = 0;
  double distance = 0;
};

struct Frames {
  // One per width point; none when the centre line has no length.
  std::vector<Frame> frames;
  std::optional<Hit> hit;
};

Frames frames(const CentreLine& centre, const Profile& points, std::optional<geom::P> pointer,
              double stroke_width);

// The answer for the editor's width handles: {"allowed", "points", "hit", "profile"} or
// {"allowed": false, "why": message}.
Json info(const Json& element, std::optional<geom::P> pointer);

// ---- uniform strokes ------------------------------------------------------------------------

enum class Join { Miter, Round, Bevel };

struct Stroke {
  double width = 1;
  Join join = Join::Miter;
  Cap cap = Cap::None;
  double miter_limit = 4;
  // On and off lengths; none (or no positive length) draws the stroke whole.
  std::vector<double> dashes;
  double tolerance = 0.01;
};

// The stroke of the polylines as overlapping polygons (non-zero).
geom::Path stroke(const std::vector<Polyline>& lines, const Stroke& style);

}  // namespace zefra_core::width
