// The snapping geometry the input state machine hands its candidates to: a snapper for one move or
// resize gesture, distance measures, and the snap lines and bands of a frame's layout guides. The
// board library owns this geometry; the state machine reaches it through this small interface,
// filled by default with the board library's code (`board_provider`) and by tests with their own.
// Without a provider nothing snaps except the 24-point grid, and there are no measures or layout
// lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zefra_app::snap {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

// A guide line of the shell: vertical at x = pos, or horizontal at y = pos.
struct GuideLine {
  bool vertical = false;
  double pos = 0;
};

// A layout-guide snap line: a position, a vertical flag and four further numbers.
struct LayoutLine {
  double pos = 0;
  bool vertical = false;
  double extra[4] = {0, 0, 0, 0};
};

struct LayoutGuide {
  int64_t count = 0;
  double size = 0, gutter = 0, offset = 0;
  uint8_t kind = 0;   // 0 grid, 1 columns, 2 rows
  uint8_t align = 0;  // 0 stretch, 1 min, 2 center, 3 max
};

struct DragSnap {
  double dx = 0, dy = 0;
  std::vector<double> guides;
  std::vector<double> measures;  // five numbers per record
};

struct ResizeSnap {
  double sx = 1, sy = 1;
  std::vector<double> guides;
};

class Snapper {
 public:
  virtual ~Snapper() = default;
  // Snaps the selection box moved by (dx, dy); `lock_x`/`lock_y` keep an axis that Shift fixed.
  virtual DragSnap drag_measured(const Box& selection, double dx, double dy, bool lock_x,
                                 bool lock_y, double tolerance, double measure_distance) = 0;
  // Snaps the scales of a resize about `anchor` with the given spans and handle direction; a
  // snap that would bring a scale's magnitude below `min_scale` is not taken.
  virtual ResizeSnap resize(double ax, double ay, double span_x, double span_y, double sx,
                            double sy, double ux, double uy, bool keep_aspect, double min_scale,
                            double tolerance, double measure_distance) = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::unique_ptr<Snapper> make(std::vector<Box> boxes, std::vector<GuideLine> guides,
                                        std::vector<LayoutLine> layout_lines) = 0;
  // At most four records of five numbers.
  virtual std::vector<double> measures(const Box& selection, const std::optional<Box>& hover,
                                       const std::optional<Box>& parent) = 0;
  virtual std::vector<LayoutLine> guide_lines(const Box& frame,
                                              const std::vector<LayoutGuide>& guides) = 0;
  // (offset, size) bands of a guide over an extent, frame-local.
  virtual std::vector<std::pair<double, double>> bands(const LayoutGuide& guide,
                                                       double extent) = 0;
};

// The board library's snapping geometry.
std::shared_ptr<Provider> board_provider();

}  // namespace zefra_app::snap
