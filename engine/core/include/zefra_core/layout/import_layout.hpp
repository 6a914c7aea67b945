// Where imported pictures and files land: a compact block of columns centred on a point, the
// first free cell of a search grid near a box, a free place along the import cursor's rows, the
// nearest free place built from the obstacles' edges, and the cursor's rebase after the last
// placement was moved. Pure functions on rectangles; the callers collect the obstacles.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/result.hpp"
#include "zefra_core/geom.hpp"

namespace zefra_core::import_layout {

using geom::R;

// The row layout of one import, carried from one placement to the next.
struct Cursor {
  double origin_x = 0;
  std::uint64_t slot = 0;
  double row_top = 0;
  double row_bottom = 0;
  double next_x = 0;
  std::vector<std::string> last_ids;
  std::vector<R> last_boxes;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// One box per size: fitted into columns of at least 360, centred on the anchor, and moved to the
// first free cell unless dropped.
std::vector<R> plan(std::span<const std::pair<double, double>> sizes, bool drop,
                    std::span<const R> obstacles, std::pair<double, double> anchor,
                    double view_width);
// The box moved to the first cell of a 16 by 10 grid that is 24 clear of every obstacle, else
// unchanged.
R free_slot(const R& box, std::span<const R> obstacles);
// The box when it is 24 clear, else the first free place along the cursor's rows.
R cursor_slot(const R& box, const std::optional<Cursor>& cursor, std::span<const R> obstacles);
// The nearest place `gap` clear of every obstacle built from the obstacles' edges, else
// `free_slot`.
R nearest_free(const R& box, std::span<const R> obstacles, double gap);
// The cursor rebased on the current boxes of its last placement when that was moved as a whole.
Cursor cursor_rebase(const Cursor& cursor, std::span<const std::optional<R>> current);

// JSON: an object with the keys "origin_x", "slot", "row_top", "row_bottom", "next_x", "last_ids"
// and "last_boxes", or an array of the seven values; the five numbers are required.
quadrel_doc::Result<Cursor> read_cursor(const nlohmann::json& v);
nlohmann::json to_tree(const Cursor& c);

}  // namespace zefra_core::import_layout
