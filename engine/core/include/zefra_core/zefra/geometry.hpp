// Conversions between an element's box (x, y, width, height, angle about the box centre) and a
// node's single-precision affine, the exact geometry that lets a record keep the numbers it was
// given, and small field readers. Used by the board conversions, the element record and the
// session's placement and box queries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/zefra/board_json.hpp"
#include "quadrel_doc/geom.hpp"

namespace zefra_core::zefra {

// x, y, width, height, angle, opacity in this order.
using ExactGeometry = std::array<double, 6>;

// An OpenType feature map of a text style: (tag, value) pairs.
using FeatureList = std::vector<std::pair<std::string, std::uint32_t>>;

// The position part of a node's box: top-left before rotation and the angle in radians.
struct BoxPlace {
  double x = 0;
  double y = 0;
  double angle = 0;
  friend bool operator==(const BoxPlace&, const BoxPlace&) = default;
};

// The affine of the box (x, y, width, height) rotated by `angle` about its centre.
quadrel_doc::geom::Affine world_affine(double x, double y, double width, double height,
                                       double angle);

// The inverse of `world_affine` for a node of size width × height: x, y rounded to 4 places,
// the angle to 6. Width and height come from the node's size.
BoxPlace zefra_geometry(const quadrel_doc::geom::Affine& t, float width, float height);

// Value by value, the stored number when the given one lies within |s|·0.000002 + 0.001 of it,
// else the given one. `stored` counts only as a JSON array of exactly six entries (an entry that
// is not a number counts as 0); any other value gives the given numbers.
ExactGeometry exact_geometry(const nlohmann::json& stored, double x, double y, double width,
                             double height, double angle, double opacity);

// The six numbers of a "zefra.geometry" text: the first six of its ","-separated fields, each a
// decimal number without surrounding white space; none when fewer than six read.
std::optional<ExactGeometry> parse_geometry(std::string_view text);

// The "zefra.geometry" text of six numbers: each in plain decimal notation with the fewest
// digits that read back to the same double, joined by ",".
std::string geometry_text(const ExactGeometry& g);

// The largest magnitude of a box number (x, y, width, height) read from a record: far beyond any
// board, and small enough that the box's centre and corners, and the boxes of groups fitted
// around it, stay finite in single precision.
inline constexpr double kBoxLimit = 1e37;

// Finite and within ±kBoxLimit: a box number the document stores and a board reads back as is.
bool in_stored_range(double v);

// The key's number clamped to ±kBoxLimit, else `def`.
double box_number(const nlohmann::json& v, std::string_view key, double def);
double box_number(const Fields& v, std::string_view key, double def);

// A record's "width" and "height" as a node size (box numbers, 0 when missing).
quadrel_doc::geom::Vec2 box_size(const Fields& record);

// A record's x, y, width, height (box numbers, 0 when missing), "angle" (0 when missing) and
// "opacity" (1 when missing, clamped to the single-precision range), as the record gave them.
ExactGeometry given_geometry(const Fields& record);

// The key's number when `v` is an object and the key holds a JSON number, else `def`.
double f(const nlohmann::json& v, std::string_view key, double def);
double f(const Fields& v, std::string_view key, double def);
// The key's text when `v` is an object and the key holds a JSON string, else none.
std::optional<std::string> s(const nlohmann::json& v, std::string_view key);
std::optional<std::string> s(const Fields& v, std::string_view key);

// One pair per entry of the object in key order; the value is the low 32 bits of a non-negative
// integer and 0 for anything else.
FeatureList features(const nlohmann::json& obj);
// An object from tag to integer; a tag that occurs twice keeps the later value.
nlohmann::json features_json(const FeatureList& list);

}  // namespace zefra_core::zefra
