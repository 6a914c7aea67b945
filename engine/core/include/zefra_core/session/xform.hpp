// The transform of a whole gesture on the board (a scale about an anchor along rotated axes, then
// a rotation about a pivot) and its mapping of one element record. Each step of a drag maps the
// records as they were when the gesture began, so numeric errors never add up; the results are
// written back with a patch by the transform operations.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session {

struct XForm {
  double ax = 0;   // anchor of the scale
  double ay = 0;
  double th = 0;   // angle of the scale axes, radians
  double sx = 1;   // scale along the first axis; negative mirrors
  double sy = 1;   // scale along the second axis
  double px = 0;   // pivot of the rotation
  double py = 0;
  double phi = 0;  // rotation about the pivot, radians

  // Reads "ax", "ay", "th", "sx", "sy", "px", "py", "phi"; a missing or non-number key keeps its
  // default, and a value that is not an object is the identity.
  static XForm from(const nlohmann::json& value);

  // The transformed copy of an element record (an object). An element stays a box with an
  // angle: a non-uniform scale of an element not aligned with the scale axes becomes uniform.
  // Points of lines are mapped and their box rebuilt, vector networks follow their box, pictures
  // record mirroring as flips, texts change their resize mode or font size, frames keep
  // whole-unit boxes. Non-finite numbers are written as null.
  nlohmann::json apply(const nlohmann::json& record) const;
};

}  // namespace zefra_core::session
