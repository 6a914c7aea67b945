// Selection frame, selection transform and search hits: small values the canvas shares with the
// element model. A selection frame is the turned box drawn around a selection with four corner
// grips; an XForm scales along turned axes about an anchor, then rotates about a pivot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tessary_core/canvas_element.hpp"

namespace tessary_core {

struct SelectionFrame {
  Point centre;
  double halfWidth = 0;
  double halfHeight = 0;
  double angle = 0;

  // Corner signs in corner order: top-left, top-right, bottom-right, bottom-left.
  static const std::array<std::array<int, 2>, 4> signs;

  // None for no elements; one element's own turned box; several elements' axis-aligned union.
  static std::optional<SelectionFrame> of(std::span<const CanvasElement> elements);
  // A point given in the frame's axes from its centre, on the board.
  Point local(Point uv) const;
  // Corner 0 to 3.
  Point corner(int i) const;
};

struct XForm {
  double ax = 0, ay = 0;  // anchor of the scale
  double th = 0;          // angle of the scale axes
  double sx = 1, sy = 1;  // scale along those axes; negative mirrors
  double px = 0, py = 0;  // pivot of the rotation
  double phi = 0;         // rotation angle

  // A copy of the element moved, resized and turned by the transform.
  CanvasElement apply(const CanvasElement& e) const;
};

// The axis-aligned box of an element turned about its centre.
Rect turnedBounds(const CanvasElement& e);

namespace Search {

struct Hit {
  std::int64_t index = 0;
  std::string id;
  CanvasElement::Kind kind = CanvasElement::Kind::image;
  std::string label;
  friend bool operator==(const Hit&, const Hit&) = default;
};

}  // namespace Search

}  // namespace tessary_core
