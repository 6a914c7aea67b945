#include "quadrel_doc/layout_solver_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace quadrel_doc::layout_solver_grid {

namespace {

using layout_solver::ChildIn;
using layout_solver::clamp_limits;
using layout_solver::FrameLimits;
using layout_solver::Rect;
using layout_solver::Solved;
using layout_solver_grid_placement::Placed;
using node::GridAutoTracks;
using node::GridTrack;
using node::LayoutAlign;
using node::Sizing;

// The content size of the children of one track, gathered child by child.
struct Content {
  bool has_plain = false;
  float plain = 0;  // largest non-filling contribution
  bool has_natural = false;
  float natural = 0;  // largest natural size of a filling child
  bool has_floor = false;
  float floor = 0;  // largest floor of a filling child

  void add(float size, bool fills, float margins, std::optional<float> min,
           std::optional<float> max) {
    if (!fills) {
      put(has_plain, plain, clamp_limits(size, min, max) + margins);
      return;
    }
    put(has_floor, floor, margins + clamp_limits(0.0f, min, max));
    if (margins <= 0.0f) put(has_natural, natural, clamp_limits(size, min, max) + margins);
  }

  float value() const {
    const float content = has_plain ? plain : (has_natural ? natural : 0.0f);
    return std::fmax(content, has_floor ? floor : 0.0f);
  }

 private:
  static void put(bool& has, float& v, float x) {
    v = has ? std::fmax(v, x) : x;
    has = true;
  }
};

struct RowSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // first row after the span
  std::uint32_t col = 0;
  float need = 0;
};

GridTrack track_at(const node::GridTracks& tracks, std::size_t i) {
  return i < tracks.tracks.size() ? tracks.tracks[i] : GridTrack::flex(1.0f);
}

// Orders floats totally: -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
std::int32_t total_order_key(float v) {
  auto bits = std::bit_cast<std::int32_t>(v);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// Grows the unfrozen rows to an equal share of `remaining`; rows already at least as tall as
// the share keep their height and leave the share to the others.
void share_equally(std::vector<float>& heights, std::vector<char>& frozen,
                   std::span<const std::uint32_t> rows, float remaining) {
  for (;;) {
    std::size_t count = 0;
    for (std::uint32_t r : rows) count += !frozen[r];
    if (count == 0 || remaining <= 0.0f) return;
    const float share = remaining / static_cast<float>(count);
    bool froze = false;
    for (std::uint32_t r : rows) {
      if (frozen[r] || !(heights[r] >= share)) continue;
      frozen[r] = 1;
      remaining -= heights[r];
      froze = true;
    }
    if (!froze) {
      for (std::uint32_t r : rows) {
        if (!frozen[r]) heights[r] = share;
      }
      return;
    }
  }
}

float align_factor(std::uint8_t align, LayoutAlign fallback) {
  switch (static_cast<node::GridChildAlign>(align)) {
    case node::GridChildAlign::Start:
      return 0.0f;
    case node::GridChildAlign::Center:
      return 0.5f;
    case node::GridChildAlign::End:
      return 1.0f;
    default:
      break;
  }
  if (fallback == LayoutAlign::Center) return 0.5f;
  if (fallback == LayoutAlign::End) return 1.0f;
  return 0.0f;
}

}  // namespace

Solved compute_grid(const node::AutoLayout& layout, const FrameLimits& frame_limits,
                    std::span<const ChildIn> children, float width, float height) {
  const float pad_top = layout.padding[0], pad_right = layout.padding[1];
  const float pad_bottom = layout.padding[2], pad_left = layout.padding[3];
  auto clamp_w = [&](float v) { return clamp_limits(v, frame_limits.min_w, frame_limits.max_w); };
  auto clamp_h = [&](float v) { return clamp_limits(v, frame_limits.min_h, frame_limits.max_h); };
  const bool hug_w = layout.primary_sizing == Sizing::Hug;
  const bool hug_h = layout.counter_sizing == Sizing::Hug;
  const float width0 = clamp_w(width);
  const float height0 = clamp_h(height);

  Solved out;
  if (children.empty()) {
    out.size = {hug_w ? clamp_w(pad_left + pad_right) : width0,
                hug_h ? clamp_h(pad_top + pad_bottom) : height0};
    return out;
  }

  const float col_gap = std::fmax(layout.item_spacing, 0.0f);
  const float row_gap = layout.counter_spacing > 0.0f ? layout.counter_spacing : col_gap;
  const std::uint32_t columns =
      layout.grid_columns == 0 ? 3 : std::min(layout.grid_columns, kMaxColumns);
  const std::uint32_t grid_rows = std::min(layout.grid_rows, kMaxRows);

  const std::vector<Placed> placed =
      layout_solver_grid_placement::place_children(children, columns);
  std::uint32_t rows = std::max<std::uint32_t>(grid_rows, 1);
  for (const Placed& p : placed) rows = std::max(rows, p.row + p.row_span);

  // Content of the single-track children of each column and row.
  std::vector<Content> col_content(columns), row_content(rows);
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ChildIn& c = children[i];
    const Placed& p = placed[i];
    if (p.col_span == 1) {
      col_content[p.col].add(c.w, c.fill_main, c.margin[3] + c.margin[1], c.min_w, c.max_w);
    }
    if (p.row_span == 1) {
      row_content[p.row].add(c.h, c.fill_cross, c.margin[0] + c.margin[2], c.min_h, c.max_h);
    }
  }

  // Columns.
  const float available_w =
      std::fmax(width0 - pad_left - pad_right - col_gap * static_cast<float>(columns - 1), 0.0f);
  std::vector<float> col_w(columns, 0.0f);
  float fixed_sum = 0.0f, weight_sum = 0.0f;
  bool any_flex = false;
  for (std::uint32_t c = 0; c < columns; ++c) {
    const GridTrack t = track_at(layout.grid_col_tracks, c);
    switch (t.kind) {
      case GridTrack::Kind::Fixed:
        col_w[c] = std::fmax(t.value, 1.0f);
        fixed_sum += col_w[c];
        break;
      case GridTrack::Kind::Hug:
        col_w[c] = std::fmax(col_content[c].value(), 1.0f);
        fixed_sum += col_w[c];
        break;
      case GridTrack::Kind::Flex:
        weight_sum += std::fmax(t.value, 0.1f);
        any_flex = true;
        break;
    }
  }
  const float free_w = std::fmax(available_w - fixed_sum, 0.0f);
  for (std::uint32_t c = 0; c < columns; ++c) {
    const GridTrack t = track_at(layout.grid_col_tracks, c);
    if (t.kind != GridTrack::Kind::Flex) continue;
    col_w[c] = hug_w ? std::fmax(col_content[c].value(), 40.0f)
                     : std::fmax(free_w * std::fmax(t.value, 0.1f) / weight_sum, 1.0f);
  }
  auto hugged_width = [&] {
    float sum = 0.0f;
    for (float w : col_w) sum += w;
    return sum + col_gap * static_cast<float>(columns - 1) + pad_left + pad_right;
  };
  if (hug_w && any_flex) {
    // A minimum width larger than the content widens the flex columns by their weights.
    const float total = hugged_width();
    const float limited = clamp_w(total);
    if (limited > total) {
      const float excess = limited - total;
      for (std::uint32_t c = 0; c < columns; ++c) {
        const GridTrack t = track_at(layout.grid_col_tracks, c);
        if (t.kind == GridTrack::Kind::Flex) {
          col_w[c] += excess * std::fmax(t.value, 0.1f) / weight_sum;
        }
      }
    }
  }

  // Rows.
  const GridAutoTracks& auto_tracks = layout.grid_auto_tracks;
  const bool auto_fixed = auto_tracks.kind == GridAutoTracks::Kind::Track &&
                          auto_tracks.track.kind == GridTrack::Kind::Fixed;
  std::vector<float> row_h(rows, 0.0f);
  std::vector<char> row_fixed(rows, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    const GridTrack t = track_at(layout.grid_row_tracks, r);
    const bool own_fixed = t.kind == GridTrack::Kind::Fixed;
    const bool follows_auto = grid_rows != 0 ? r >= grid_rows : !own_fixed;
    if (!follows_auto) {
      if (own_fixed) {
        row_h[r] = std::fmax(t.value, 0.0f);
        row_fixed[r] = 1;
      } else {
        row_h[r] = row_content[r].value();
      }
    } else if (auto_fixed) {
      row_h[r] = std::fmax(auto_tracks.track.value, 0.0f);
      row_fixed[r] = 1;
    } else {
      row_h[r] = row_content[r].value();
    }
  }

  // Children spanning several rows grow the rows they cross, shortest spans first.
  std::vector<RowSpan> spans;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ChildIn& c = children[i];
    const Placed& p = placed[i];
    if (p.row_span < 2) continue;
    const float margins = c.margin[0] + c.margin[2];
    const float h = c.fill_cross && margins > 0.0f ? 0.0f : c.h;
    spans.push_back(
        {p.row, p.row + p.row_span, p.col, margins + clamp_limits(h, c.min_h, c.max_h)});
  }
  std::stable_sort(spans.begin(), spans.end(), [](const RowSpan& a, const RowSpan& b) {
    const std::uint32_t la = a.end - a.start, lb = b.end - b.start;
    if (la != lb) return la < lb;
    const auto na = total_order_key(a.need), nb = total_order_key(b.need);
    if (na != nb) return na > nb;
    if (a.start != b.start) return a.start < b.start;
    return a.col < b.col;
  });
  std::vector<std::uint32_t> span_rows;
  std::vector<char> frozen(rows, 0);
  for (const RowSpan& s : spans) {
    span_rows.resize(s.end - s.start);
    std::iota(span_rows.begin(), span_rows.end(), s.start);
    float remaining = std::fmax(s.need - row_gap * static_cast<float>(span_rows.size() - 1), 0.0f);
    for (std::uint32_t r : span_rows) {
      frozen[r] = row_fixed[r];
      if (row_fixed[r]) remaining -= row_h[r];
    }
    share_equally(row_h, frozen, span_rows, remaining);
  }

  // A fixed-height frame with flexible automatic rows spreads its free height over them.
  if (layout.counter_sizing == Sizing::Fixed && auto_tracks.kind == GridAutoTracks::Kind::Track &&
      auto_tracks.track.kind == GridTrack::Kind::Flex && auto_tracks.track.value > 0.0f) {
    float remaining =
        std::fmax(height0 - pad_top - pad_bottom - row_gap * static_cast<float>(rows - 1), 0.0f);
    std::vector<std::uint32_t> shared;
    for (std::uint32_t r = 0; r < rows; ++r) {
      const bool excluded =
          grid_rows != 0 ? r < grid_rows
                         : track_at(layout.grid_row_tracks, r).kind == GridTrack::Kind::Fixed;
      frozen[r] = excluded;
      if (excluded) {
        remaining -= row_h[r];
      } else {
        shared.push_back(r);
      }
    }
    share_equally(row_h, frozen, shared, remaining);
  }

  // Track positions.
  std::vector<float> col_x(columns), row_y(rows);
  float x = pad_left;
  for (std::uint32_t c = 0; c < columns; ++c) {
    col_x[c] = x;
    x += col_w[c] + col_gap;
  }
  float y = pad_top;
  for (std::uint32_t r = 0; r < rows; ++r) {
    row_y[r] = y;
    y += row_h[r] + row_gap;
  }

  out.rects.resize(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ChildIn& c = children[i];
    const Placed& p = placed[i];
    float cell_w = 0.0f, cell_h = 0.0f;
    for (std::uint32_t k = 0; k < p.col_span; ++k) cell_w += col_w[p.col + k];
    for (std::uint32_t k = 0; k < p.row_span; ++k) cell_h += row_h[p.row + k];
    cell_w += col_gap * static_cast<float>(p.col_span - 1);
    cell_h += row_gap * static_cast<float>(p.row_span - 1);
    const float inner_w = cell_w - c.margin[3] - c.margin[1];
    const float inner_h = cell_h - c.margin[0] - c.margin[2];
    const float w = clamp_limits(c.fill_main ? std::fmax(inner_w, 0.0f) : c.w, c.min_w, c.max_w);
    const float h = clamp_limits(c.fill_cross ? std::fmax(inner_h, 0.0f) : c.h, c.min_h, c.max_h);
    const float dx = (inner_w - w) * align_factor(c.grid_align_h, layout.primary_align);
    const float dy = (inner_h - h) * align_factor(c.grid_align_v, layout.counter_align);
    out.rects[i] = {col_x[p.col] + c.margin[3] + dx, row_y[p.row] + c.margin[0] + dy, w, h};
  }

  float frame_w = width0;
  if (hug_w) frame_w = clamp_w(hugged_width());
  float frame_h = height0;
  if (hug_h) {
    float sum = 0.0f;
    for (float r : row_h) sum += r;
    frame_h = clamp_h(sum + row_gap * static_cast<float>(rows - 1) + pad_top + pad_bottom);
  }
  out.size = {frame_w, frame_h};
  return out;
}

}  // namespace quadrel_doc::layout_solver_grid
