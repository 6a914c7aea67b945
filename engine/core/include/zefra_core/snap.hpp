// Snapping geometry of the board: moved and resized boxes snap to other boxes, board guides, the
// lines of frames' layout guides and equal spacing between neighbours; groups of points snap to
// fixed points; and the distances between the selection and its neighbour or frame are measured.
// The canvas input builds one Snapper per move or resize gesture and asks it on every drag step;
// the vector editor does the same with a PointSnapper. Everything works in board coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zefra_core/geom.hpp"

namespace zefra_core::snap {

using geom::R;

// (x1, y1, x2, y2).
using Segment = std::array<double, 4>;
// (x1, y1, x2, y2, distance between the ends along the measured axis).
using Measure = std::array<double, 5>;

// One snap reference on one axis; `box` is stored as given (not normalised).
struct Ref {
  double pos = 0;
  R box;
  bool centre = false;
};

// Two boxes apart along one axis (`a` first) that overlap across it on [lo, hi].
struct GapPair {
  R a;
  R b;
  double lo = 0;
  double hi = 0;
};

// A snap line of a frame's layout guide: x = pos when vertical, else y = pos.
struct GuideLine {
  double pos = 0;
  bool vertical = false;
  R frame;
};

// A board guide spanning the whole board.
struct BoardGuide {
  bool vertical = false;
  double pos = 0;
};

// A frame's layout grid as the snapper sees it; for a Grid `section_size` is the cell size.
struct LayoutGuide {
  enum Kind : std::uint8_t { Grid = 0, Columns = 1, Rows = 2 };
  enum Alignment : std::uint8_t { Stretch = 0, Min = 1, Center = 2, Max = 3 };

  std::int64_t count = 0;
  double gutter = 0;
  double offset = 0;
  double section_size = 0;
  std::uint8_t kind = Grid;
  std::uint8_t alignment = Stretch;

  // The columns or rows over `length` as (start, size), starts relative to the frame's origin.
  // Nothing for a Grid, for a count below 1 and for a count above kMaxBands.
  std::vector<std::pair<double, double>> bands(double length) const;
};

// More bands than this cannot be told apart on any frame; such a guide gives none.
inline constexpr std::int64_t kMaxBands = 10000;

struct SnapHit {
  std::vector<Segment> lines;
  double correction = 0;
  std::vector<Measure> marks;
};

struct DragSnap {
  std::vector<Segment> lines;
  double dx = 0;
  double dy = 0;
  std::vector<Measure> marks;
};

struct ResizeSnap {
  double sx = 1;
  double sy = 1;
  std::vector<Segment> lines;
};

// Boxes beyond this many are ignored when a Snapper is built.
inline constexpr std::size_t kMaxBoxes = 20001;
// Pairs examined per axis when spacing pairs are collected.
inline constexpr std::size_t kMaxPairs = 99999;

class Snapper {
 public:
  // Boxes and lines with a coordinate that is not finite give no references.
  Snapper(const std::vector<R>& boxes, const std::vector<BoardGuide>& guides,
          const std::vector<GuideLine>& lines);

  // Snaps `box` along x (`horizontal`) or y: to the nearest reference within `threshold` of its
  // min, centre and max (or of each of `probes`, all edges) and, with `gaps`, to equal spacing.
  // `unit` sizes the drawn marks. None when nothing is near or an input is not finite.
  std::optional<SnapHit> snap_measured(const R& box, bool horizontal, bool gaps,
                                       const std::optional<std::vector<double>>& probes,
                                       double threshold, double unit) const;

  // One move step of the gesture's `start` box by (dx, dy): x first, then y. An axis whose delta
  // is exactly 0 is left alone when its skip flag is set.
  DragSnap drag_measured(const R& start, double dx, double dy, bool skip_still_x,
                         bool skip_still_y, double threshold, double unit) const;

  // One resize step about the fixed corner (ax, ay) of a box of the start size (w, h) at the
  // current scale (sx, sy); `dir_x`/`dir_y` non-zero for an axis being resized. At most one axis
  // snaps, x first; a snap that would bring the scale below `min_scale` gives the scale as is.
  ResizeSnap resize(double ax, double ay, double w, double h, double sx, double sy, double dir_x,
                    double dir_y, bool keep_ratio, double min_scale, double threshold,
                    double unit) const;

  // Sorted by pos.
  std::vector<Ref> x_refs;
  std::vector<Ref> y_refs;
  std::vector<GapPair> x_gaps;
  std::vector<GapPair> y_gaps;
};

// The five segments that draw one spacing from `from` to `to` along x (`horizontal`) or y, at
// `across` on the other axis: two end caps, the span and two middle ticks.
std::array<Segment, 5> gap_line(bool horizontal, double from, double to, double across,
                                double unit);

// The snap lines of a frame's layout guides, in guide order.
std::vector<GuideLine> guide_lines(const R& frame, const std::vector<LayoutGuide>& guides);

// Aligns moving points with fixed points, axis by axis.
struct PointSnapper {
  struct Step {
    double dx = 0;
    double dy = 0;
    std::vector<Segment> segments;
  };

  std::vector<geom::P> targets;
  std::vector<geom::P> moving;

  // The displacement (dx, dy) corrected by the nearest alignment within `threshold` per axis,
  // with a segment from each snapped point to the target it lines up with. A displacement or
  // threshold that is not finite snaps nothing.
  Step step(double dx, double dy, bool no_x, bool no_y, double threshold) const;
};

// The distances between the selection box and a hovered box or, without one, the container
// around it; at most four.
std::vector<Measure> measures(const R& selection, const std::optional<R>& hovered,
                              const std::optional<R>& container);

}  // namespace zefra_core::snap
