// Smart spacing and tidying on plain boxes: how a selection is arranged (a row, a column or a
// grid with even gaps), laying rows out again with their gaps, tidying a messy selection, grouping
// the board into clusters of nearby items and laying clusters out in rows, and the nearest free
// place for a new box. Pure functions; the board operations collect the boxes and turn the new
// positions into moves.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zefra_core::smart {

// One box: top-left corner, width and height, in board units.
struct B {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  friend bool operator==(const B&, const B&) = default;
};

// Rows from top to bottom, each a list of box numbers from left to right.
using Rows = std::vector<std::vector<std::size_t>>;
using Point = std::pair<double, double>;

struct Arrangement {
  // Even gap between neighbours of a row, rounded; none for a column.
  std::optional<double> gap_x;
  // Even gap between rows, rounded; none for a single row.
  std::optional<double> gap_y;
  Rows rows;
  friend bool operator==(const Arrangement&, const Arrangement&) = default;
};

// Most tidying stops at this many boxes.
inline constexpr std::size_t kMaxTidy = 99;

Rows rows(std::span<const B> boxes);
// The gaps between neighbours of every row, in one list.
std::vector<double> row_gaps(const Rows& rows, std::span<const B> boxes);
// The gap between each pair of neighbouring rows.
std::vector<double> between_rows(const Rows& rows, std::span<const B> boxes);
// The most frequent value rounded half away from zero, the smallest among equally frequent ones;
// values that are not numbers are left out.
std::optional<double> mode(std::span<const double> values);
std::optional<Arrangement> arrangement(std::span<const B> boxes);
// New top-left corners for the boxes of `rows` laid out with the arrangement's gaps (replaced by
// `gap_x` and `gap_y` when forced); every other box keeps its own.
std::vector<Point> relay(std::span<const B> boxes, const Rows& rows, bool force_x, bool force_y,
                         const Arrangement& had, double gap_x, double gap_y);
// New top-left corners lining 2 to 99 boxes up in a row, a column or a grid; none otherwise.
std::optional<std::vector<Point>> tidy(std::span<const B> boxes);
// Groups of nearby boxes; a fixed box is a group of its own.
Rows clusters(std::span<const B> boxes, const std::vector<bool>& fixed);
// One offset per box laying the boxes out in lines of `per_row` in reading order.
std::vector<Point> lay_clusters(std::span<const B> boxes, std::size_t per_row);
// The nearest box of `want`'s size that keeps `gap` from every other box; `want` itself when
// nothing is free.
B nearest_free(const B& want, std::span<const B> others, double gap);

}  // namespace zefra_core::smart
