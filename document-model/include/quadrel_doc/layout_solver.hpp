// Auto-layout solver: sizes and places the flow children of one auto-layout frame in a row or a
// column (with wrapping, grow shares, size limits, baseline alignment and spacing) and works out
// the frame's own size when it hugs. Grid frames are handed on to layout_solver_grid. The board
// layout pass gathers one ChildIn per flow child, calls compute and writes the result back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_layout.hpp"

namespace quadrel_doc::layout_solver {

using geom::Rect;

// The frame's own size limits (from its LayoutChild).
struct FrameLimits {
  std::optional<float> min_w;
  std::optional<float> max_w;
  std::optional<float> min_h;
  std::optional<float> max_h;
};

// One flow child as the solvers see it. `margin` runs top, right, bottom, left. In a grid
// `fill_main` fills the cell width and `fill_cross` its height; `grid_align_h` and
// `grid_align_v` hold a node::GridChildAlign value.
struct ChildIn {
  std::optional<float> min_w;
  std::optional<float> max_w;
  std::optional<float> min_h;
  std::optional<float> max_h;
  // Distance from the top edge to the first text baseline.
  std::optional<float> baseline;
  float w = 0;
  float h = 0;
  float grow = 0;
  std::array<float, 4> margin = {0, 0, 0, 0};
  std::optional<std::uint16_t> grid_column;
  std::optional<std::uint16_t> grid_row;
  std::uint16_t col_span = 1;
  std::uint16_t row_span = 1;
  std::uint8_t grid_align_h = 0;
  std::uint8_t grid_align_v = 0;
  bool fill_main = false;
  bool fill_cross = false;
  node::AlignSelf align_self = node::AlignSelf::Auto;
};

// One rectangle per input child, in input order, relative to the frame's top-left corner; `size`
// is the frame's full outer width (x) and height (y).
struct Solved {
  std::vector<Rect> rects;
  geom::Vec2 size;
};

// Never fails; the result depends on the arguments alone. A Grid frame goes to the grid solver.
Solved compute(const node::AutoLayout& layout, const FrameLimits& frame_limits,
               std::span<const ChildIn> children, float width, float height);

// max(v, min) then min(·, max), each limit only when set; so the maximum wins over a larger
// minimum, and a NaN operand yields the other one.
float clamp_limits(float v, std::optional<float> min, std::optional<float> max);

}  // namespace quadrel_doc::layout_solver
