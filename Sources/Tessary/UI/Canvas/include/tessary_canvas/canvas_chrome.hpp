// Values of the chrome the canvas keeps under the pointer and asks the input state machine for:
// the hover outline, distance measures, spacing handles, layout-guide boxes and selection grips,
// with the decoders of the state machine's number lists. Board points unless said otherwise.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "tessary_core/board.hpp"
#include "tessary_core/selection.hpp"

namespace tessary_canvas {

// The outline of the element under the pointer.
struct HoverShape {
  std::vector<tessary_core::Point> points;
  bool closed = false;
  friend bool operator==(const HoverShape&, const HoverShape&) = default;
};

// One distance measure from a to b.
struct Measure {
  tessary_core::Point a, b;
  double value = 0;
  friend bool operator==(const Measure&, const Measure&) = default;
};

// Which spacing a handle edits: a gap by its index, or a padding by its side.
struct SpacingKind {
  enum class Case { gap, padding } kind = Case::gap;
  int number = 0;
  friend bool operator==(const SpacingKind&, const SpacingKind&) = default;
};

// One spacing handle (pill) of the selected auto-layout frame.
struct SpacingHandle {
  SpacingKind kind;
  tessary_core::Point center;
  bool vertical = false;
  friend bool operator==(const SpacingHandle&, const SpacingHandle&) = default;
};

// One layout-guide box: centre, half size, rotation, colour, whether it follows the zoom.
struct GuideBox {
  tessary_core::Point at;
  double halfWidth = 0, halfHeight = 0;
  double angle = 0;
  std::array<double, 4> rgba{};
  bool follows = false;
  friend bool operator==(const GuideBox&, const GuideBox&) = default;
};

// A grip of the selection frame: corners and edges 0-3, or the rotation grip.
struct Grip {
  enum class Kind { corner, edge, rotate } kind = Kind::corner;
  int index = 0;
  friend bool operator==(const Grip&, const Grip&) = default;
};

struct GripHit {
  Grip grip;
  tessary_core::SelectionFrame frame;
};

namespace chrome {

// Points taken two numbers at a time (a trailing odd number ignored); none for an empty list.
std::optional<HoverShape> hoverShape(std::span<const double> list, bool closed);
// Five numbers per measure; a trailing partial group is ignored.
std::vector<Measure> measures(std::span<const double> list);
// Exactly eight numbers: four points; none otherwise.
std::optional<std::array<tessary_core::Point, 4>> cornerDots(std::span<const double> list);
// Five numbers per handle: kind (0 padding, else gap), number, centre x, y, vertical.
std::vector<SpacingHandle> spacingHandles(std::span<const double> list);
// Exactly four numbers: x, y, width, height; none otherwise.
std::optional<std::array<double, 4>> tidyRect(std::span<const double> list);
// Ten numbers per box: centre x, y, half width, half height, angle, follows, red, green, blue,
// alpha.
std::vector<GuideBox> guideBoxes(std::span<const double> list);
// A grip code of the state machine: 0-3 corners, 4-7 edges, 8 rotation; none otherwise.
std::optional<Grip> grip(std::int64_t code);

}  // namespace chrome
}  // namespace tessary_canvas
