#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "quadrel_doc/layout_solver_grid.hpp"

namespace quadrel_doc::layout_solver_grid_placement {

namespace {

using layout_solver::ChildIn;

constexpr std::uint32_t kCells = 64;

// Rows of 64 one-byte cells, appended empty as placements reach below the last row.
class Occupancy {
 public:
  explicit Occupancy(std::uint32_t columns) : columns_(columns) {}

  bool is_free(std::size_t row, std::uint32_t col, std::uint32_t row_span,
               std::uint32_t col_span) const {
    for (std::size_t r = row; r < row + row_span && r < rows_.size(); ++r) {
      for (std::uint32_t c = col; c < col + col_span; ++c) {
        if (rows_[r][c]) return false;
      }
    }
    return true;
  }

  void mark(std::size_t row, std::uint32_t col, std::uint32_t row_span, std::uint32_t col_span) {
    if (rows_.size() < row + row_span) rows_.resize(row + row_span, Row{});
    for (std::size_t r = row; r < row + row_span; ++r) {
      for (std::uint32_t c = col; c < col + col_span; ++c) rows_[r][c] = 1;
    }
  }

  // Rows above this one are full, so no area can start there: searches from the top may skip
  // them without changing what they find.
  std::size_t first_open_row() {
    while (first_open_ < rows_.size() && is_full(first_open_)) ++first_open_;
    return first_open_;
  }

  // First free area at `from_row` or below, columns left to right; rows past the table are empty,
  // so the search always ends.
  Placed search(std::size_t from_row, std::uint32_t first_col, std::uint32_t last_col,
                std::uint32_t row_span, std::uint32_t col_span) const {
    for (std::size_t r = from_row;; ++r) {
      for (std::uint32_t c = first_col; c <= last_col; ++c) {
        if (is_free(r, c, row_span, col_span)) {
          return {static_cast<std::uint32_t>(r), c, row_span, col_span};
        }
      }
    }
  }

 private:
  using Row = std::array<unsigned char, kCells>;

  bool is_full(std::size_t row) const {
    for (std::uint32_t c = 0; c < columns_; ++c) {
      if (!rows_[row][c]) return false;
    }
    return true;
  }

  std::uint32_t columns_;
  std::vector<Row> rows_;
  std::size_t first_open_ = 0;
};

struct Request {
  std::uint32_t row_span, col_span;
  std::optional<std::uint32_t> row, col;
};

}  // namespace

std::vector<Placed> place_children(std::span<const ChildIn> children, std::uint32_t columns) {
  columns = std::clamp<std::uint32_t>(columns, 1, kCells);
  std::vector<Request> requests;
  requests.reserve(children.size());
  for (const ChildIn& c : children) {
    Request q;
    q.col_span = std::min<std::uint32_t>(std::max<std::uint32_t>(c.col_span, 1), columns);
    q.row_span = std::min<std::uint32_t>(std::max<std::uint32_t>(c.row_span, 1), kCells);
    // A column outside the grid is ignored; one inside moves left until the span fits.
    if (c.grid_column && *c.grid_column < columns) {
      q.col = std::min<std::uint32_t>(*c.grid_column, columns - q.col_span);
    }
    if (c.grid_row) q.row = *c.grid_row;
    requests.push_back(q);
  }

  std::vector<Placed> placed(children.size());
  Occupancy grid(columns);
  // Explicit cells may overlap one another.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Request& q = requests[i];
    if (!q.row || !q.col) continue;
    placed[i] = {*q.row, *q.col, q.row_span, q.col_span};
    grid.mark(*q.row, *q.col, q.row_span, q.col_span);
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Request& q = requests[i];
    if (q.row.has_value() == q.col.has_value()) continue;
    placed[i] = q.row ? grid.search(std::max<std::size_t>(*q.row, grid.first_open_row()), 0,
                                    columns - q.col_span, q.row_span, q.col_span)
                      : grid.search(grid.first_open_row(), *q.col, *q.col, q.row_span, q.col_span);
    grid.mark(placed[i].row, placed[i].col, q.row_span, q.col_span);
  }
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Request& q = requests[i];
    if (q.row || q.col) continue;
    placed[i] = grid.search(grid.first_open_row(), 0, columns - q.col_span, q.row_span, q.col_span);
    grid.mark(placed[i].row, placed[i].col, q.row_span, q.col_span);
  }
  return placed;
}

}  // namespace quadrel_doc::layout_solver_grid_placement
