// Grid layout solver: places the flow children of a Grid auto-layout frame into cells (explicitly
// or automatically), sizes the column and row tracks, positions each child inside its cell area
// and works out the frame's size when it hugs. layout_solver::compute hands Grid frames here;
// place_children is the cell placement on its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quadrel_doc/layout_solver.hpp"

namespace quadrel_doc::layout_solver_grid_placement {

// The cell area of one child: `row_span` rows from `row`, `col_span` columns from `col`.
struct Placed {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint32_t row_span = 1;
  std::uint32_t col_span = 1;
  friend bool operator==(const Placed&, const Placed&) = default;
};

// Columns are between 1 and 64 (other values are brought into that range). Explicit cells come
// first, then children with an explicit row or column, then the rest in the first free area.
std::vector<Placed> place_children(std::span<const layout_solver::ChildIn> children,
                                   std::uint32_t columns);

}  // namespace quadrel_doc::layout_solver_grid_placement

namespace quadrel_doc::layout_solver_grid {

// At most 64 columns; `grid_rows` counts only up to kMaxRows, the most rows explicit
// placements can reach, so a huge stored count cannot allocate or loop without bound.
inline constexpr std::uint32_t kMaxColumns = 64;
inline constexpr std::uint32_t kMaxRows = 65535 + 64;

// Never fails; same arguments and result as layout_solver::compute.
layout_solver::Solved compute_grid(const node::AutoLayout& layout,
                                   const layout_solver::FrameLimits& frame_limits,
                                   std::span<const layout_solver::ChildIn> children, float width,
                                   float height);

}  // namespace quadrel_doc::layout_solver_grid
