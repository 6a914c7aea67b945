// Draw gestures of the creation tools: the gesture record the input state machine keeps from a
// press to its release, the outputs it reports to the shell, the line-angle snap and the encoding
// of an output into the numbers of the answer record.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "zefra_app/board.hpp"
#include "zefra_app/ce_input.h"

namespace zefra_app::draw {

using board::Point;

// A draw output: its code and the numbers in the answer record's slots (absent indexes are -1).
struct Out {
  int32_t code = 0;
  double first = -1, second = -1;
  double box[4] = {0, 0, 0, 0};
  double angle = 0;
  std::vector<double> list;
  bool operator==(const Out&) const = default;
};

// The draw gesture in progress.
struct Drag {
  enum class Role : uint8_t { Shape, Stroke, TextBox, Erasing, EndDrag, Bend, Connector, Flow,
                              Builder, Laser };
  Role role = Role::Shape;
  uint8_t tool = 0;
  Point start;
  std::optional<std::string> frame_id;  // shape: the frame being drawn
  bool freehand = false;                // stroke
  std::vector<Point> points;            // stroke
  std::set<uint32_t> erased;            // erasing
  std::optional<Point> last_sample;     // erasing
  uint32_t row = 0;                     // end drag, bend, connector start, flow source
  bool first_end = false;               // end drag: the first point
  bool attached = false;                // connector
  std::optional<int> side;              // connector start side
  int direction = 0;                    // flow: 0 right, 1 bottom, 2 left, 3 top
  Point anchor;                         // flow
  Point press_view;                     // flow
  bool moving = false;                  // flow
};

// Packed draw style: colours with red in the lowest byte.
struct Style {
  uint32_t stroke = 0xff000000u;
  uint32_t outline = 0xffff8800u;
  uint32_t connector = 0xffff8800u;
  float width = 2;
};

// With Shift the line's angle is rounded to a multiple of 15 degrees, keeping its length.
Point line_end(Point start, bool shift, double x, double y);

struct TimedPoint {
  double x = 0, y = 0, time = 0;
};

// Fading laser strokes: the points of the last second cut into overlapping runs, each run's alpha
// falling with the age of its last point; width 4 view points.
std::vector<board::ChromePath> laser_strokes(const std::vector<TimedPoint>& points, double clock,
                                             double zoom);

// Writes an output's head into the answer record: code into action_code, first and second into
// pair, box, and angle into value. The list stays with the output.
void encode(const Out& out, CeAnswer& answer);

}  // namespace zefra_app::draw
