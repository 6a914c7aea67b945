// Handle editors the input state machine routes presses and drags to while a picture is cropped,
// while a shape's image fill is positioned and while a gradient fill is edited, and the float shape
// list in which their chrome (and other canvas chrome) is handed to the renderer.
//
// Geometry is in board units; hit distances and handle sizes in view points (view = (board -
// camera) * zoom). Angles are radians. The local frame of an element is its board frame with the
// element's rotation about its pivot removed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zefra_app/board.hpp"

namespace zefra_app::crop {

using board::Point;
using board::Rect;
using Colour = std::array<float, 4>;

// Chrome shapes for the renderer, 21 floats per shape.
struct Style {
  double width = 0;
  double param[2] = {0, 0};
  std::optional<Colour> stroke, fill;
  bool crisp = false;
};

struct Shapes {
  std::vector<float> v;
  void put(int kind, const Style& s, double cx, double cy, double hw, double hh, double angle);
  void dot(std::optional<Colour> fill, std::optional<Colour> stroke, double x, double y,
           double diameter, double width);
  void line(Colour colour, double x0, double y0, double x1, double y1, double width);
  void rect(const Rect& r, const Style& s);
};

// Colours the shell sets: crop handle stroke and fill, and the fill-crop chrome colour.
struct CropStyle {
  Colour stroke = {0, 0, 0, 0}, fill = {0, 0, 0, 0}, fill_crop = {0, 0, 0, 0};
};

// Resizes a crop window by handle h (0-3 corners from top-left clockwise, 4 top, 5 right,
// 6 bottom, 7 left), keeping it at least 8 units and within `bounds`.
Rect crop_resize(int handle, const Rect& window, const Rect& bounds, bool keep_ratio,
                 bool from_centre, double dx, double dy);

// The crop window in board units (unrotated box about the rotated centre) and its total angle.
struct Placed {
  double x = 0, y = 0, w = 0, h = 0, angle = 0;
  bool operator==(const Placed&) const = default;
};

// What applying a crop writes back to the element.
struct Applied {
  Rect box;
  double angle = 0;
  bool cropped = false;
  Rect crop;  // fractions of the picture
  bool has_crop_angle = false;
  double crop_angle = 0;
};

// Crop window, picture pan and picture rotation of one picture element.
struct Session {
  enum class Grab : uint8_t { None, Handle, Pan, Rotate };
  struct Hit {
    Grab grab = Grab::None;
    int handle = 0;
    double angle = 0;  // rotate: the pointer's angle about the window centre
  };

  Hit held;  // the grab of the press in progress
  Point press;
  Rect press_window, press_picture;
  double press_crop_angle = 0;
  uint32_t row = 0;
  Point pivot;
  double element_angle = 0;
  Rect picture, window;  // local frame
  double crop_angle = 0;

  // `source` is the crop as fractions of the picture (default the whole picture).
  static Session begin(uint32_t row, const Rect& box, std::optional<Rect> source,
                       bool has_crop_angle, double element_angle, double crop_angle);
  Hit grab(double x, double y, double zoom) const;
  // Follows the pointer from the held grab; true when the picture (not the window) changed.
  bool drag_to(bool control, bool option, bool shift, double x, double y);
  void set_ratio(double ratio);
  void cover_window();
  bool covers(const Rect& window, const Rect& picture) const;
  Applied applied() const;
  Placed placed() const;
  Shapes chrome(const CropStyle& style) const;

  Point to_board(Point local) const;
  Point to_local(Point board) const;
};

// The image fill of one shape while it is positioned.
struct Fill {
  enum class Grab : uint8_t { None, Pan, Scale, Corner };
  Grab held = Grab::None;
  Point anchor, grabbed;
  std::array<double, 8> snapshot{};  // offset x, y, scale x, y, shape x, y, w, h at the press
  Rect shape{0, 0, 0, 0};
  double offset[2] = {0, 0}, scale[2] = {1, 1};
  bool corners = false;  // the shape's corners may be moved

  // The image rectangle: size = shape size / scale, origin = shape origin - offset * size.
  Rect image() const;
  Grab press(double x, double y, double zoom);
  // The drag numbers at board point p: two pairs.
  std::array<double, 4> drag_numbers(Point p) const;
  Shapes chrome(const Colour& c) const;
};

struct Stop {
  double position = 0;
  uint32_t colour = 0;
  bool operator==(const Stop&) const = default;
};

// Gradient handles in unit box coordinates (0.5 the centre) and colour stops.
struct Gradient {
  std::vector<Stop> stops;
  Rect box{0, 0, 0, 0};
  double angle = 0;
  Point start{0, 0.5}, end{1, 0.5}, width{0.5, 0};
  int selected = 0;
  int type = 0;  // 0 linear, 2 angular, others radial-like (with a width handle)

  struct Step {
    std::vector<Stop> stops;
    Point start, end, width;
    int selected = 0;
  };

  Point at(Point unit) const;
  Point unit(Point board) const;
  // Board points of start, end and width, then of every stop.
  std::vector<Point> geometry() const;
  // 0 start, 1 end, 2 width, 10 + i stop i.
  std::optional<int> hit(double cam_x, double cam_y, double zoom, double vx, double vy) const;
  std::optional<Step> dragged(int code, double x, double y) const;
};

}  // namespace zefra_app::crop
