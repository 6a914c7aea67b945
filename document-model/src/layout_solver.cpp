#include "quadrel_doc/layout_solver.hpp"

#include <cmath>
#include <cstddef>

#include "quadrel_doc/layout_solver_grid.hpp"

namespace quadrel_doc::layout_solver {

using node::AlignSelf;
using node::CounterAlignContent;
using node::LayoutAlign;
using node::LayoutDirection;
using node::Sizing;

float clamp_limits(float v, std::optional<float> min, std::optional<float> max) {
  if (min) v = std::fmax(v, *min);
  if (max) v = std::fmin(v, *max);
  return v;
}

namespace {

constexpr float kEps = 0.0001f;

// A child's lengths along the main and the cross axis of the frame.
struct AxisView {
  float main_size, cross_size;
  std::optional<float> main_min, main_max, cross_min, cross_max;
  float main_start_margin, main_end_margin, cross_start_margin, cross_end_margin;

  AxisView(const ChildIn& c, bool horizontal) {
    const float top = c.margin[0], right = c.margin[1], bottom = c.margin[2], left = c.margin[3];
    if (horizontal) {
      main_size = c.w, cross_size = c.h;
      main_min = c.min_w, main_max = c.max_w, cross_min = c.min_h, cross_max = c.max_h;
      main_start_margin = left, main_end_margin = right;
      cross_start_margin = top, cross_end_margin = bottom;
    } else {
      main_size = c.h, cross_size = c.w;
      main_min = c.min_h, main_max = c.max_h, cross_min = c.min_w, cross_max = c.max_w;
      main_start_margin = top, main_end_margin = bottom;
      cross_start_margin = left, cross_end_margin = right;
    }
  }

  float clamp_main(float v) const { return clamp_limits(v, main_min, main_max); }
  float clamp_cross(float v) const { return clamp_limits(v, cross_min, cross_max); }
  float main_margins() const { return main_start_margin + main_end_margin; }
  float cross_margins() const { return cross_start_margin + cross_end_margin; }
};

struct Line {
  std::vector<std::size_t> members;  // child indexes in input order
  float baseline = 0;
  float cross = 0;
};

bool stretches(const ChildIn& c) {
  return c.fill_cross || c.align_self == AlignSelf::Stretch;
}

// The largest of the values seen, or a fallback when none was.
struct Largest {
  bool any = false;
  float value = 0;
  void add(float v) {
    value = any ? std::fmax(value, v) : v;
    any = true;
  }
  float or_else(float fallback) const { return any ? value : fallback; }
};

// Shares free main-axis space among the fill children of one line, freezing those whose limits
// bind so that the rest share what remains.
void distribute(const std::vector<std::size_t>& line, std::span<const ChildIn> children,
                std::span<const AxisView> axes, float available, float spacing,
                std::vector<float>& size) {
  const std::size_t count = line.size();
  std::vector<char> frozen(count);
  std::vector<float> weight(count);
  float frozen_sum = 0.0f, margins = 0.0f;
  for (std::size_t k = 0; k < count; ++k) {
    const ChildIn& c = children[line[k]];
    frozen[k] = !c.fill_main;
    weight[k] = c.grow > 0.0f ? c.grow : 1.0f;
    if (frozen[k]) frozen_sum += size[line[k]];
  }
  for (std::size_t k = 0; k < count; ++k) margins += axes[line[k]].main_margins();
  float free =
      std::fmax(available - spacing * static_cast<float>(count - 1) - frozen_sum - margins, 0.0f);

  auto assign_all = [&](float total_weight) {
    for (std::size_t k = 0; k < count; ++k) {
      if (!frozen[k]) size[line[k]] = axes[line[k]].clamp_main(free * weight[k] / total_weight);
    }
  };

  // Every round freezes at least one child or finishes.
  for (std::size_t round = 0; round <= count; ++round) {
    float total_weight = 0.0f;
    for (std::size_t k = 0; k < count; ++k) {
      if (!frozen[k]) total_weight += weight[k];
    }
    if (!(total_weight > 0.0f)) break;

    float violation = 0.0f;
    bool violated = false;
    for (std::size_t k = 0; k < count; ++k) {
      if (frozen[k]) continue;
      const float target = free * weight[k] / total_weight;
      const float diff = axes[line[k]].clamp_main(target) - target;
      if (std::fabs(diff) > kEps) {
        violation += diff;
        violated = true;
      }
    }
    if (!violated) {
      assign_all(total_weight);
      break;
    }

    bool froze = false;
    for (std::size_t k = 0; k < count; ++k) {
      if (frozen[k]) continue;
      const float target = free * weight[k] / total_weight;
      const float clamped = axes[line[k]].clamp_main(target);
      const float diff = clamped - target;
      const bool freeze = (violation > kEps && diff > kEps) ||
                          (violation < -kEps && diff < -kEps) ||
                          (std::fabs(violation) <= kEps && std::fabs(diff) > kEps);
      if (freeze) {
        frozen[k] = 1;
        froze = true;
        size[line[k]] = clamped;
        free = std::fmax(free - clamped, 0.0f);
      }
    }
    if (!froze) {
      assign_all(total_weight);
      break;
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (children[line[k]].fill_main) size[line[k]] = std::fmax(size[line[k]], 1.0f);
  }
}

}  // namespace

Solved compute(const node::AutoLayout& layout, const FrameLimits& frame_limits,
               std::span<const ChildIn> children, float width, float height) {
  if (layout.direction == LayoutDirection::Grid) {
    return layout_solver_grid::compute_grid(layout, frame_limits, children, width, height);
  }
  const bool horizontal = layout.direction == LayoutDirection::Horizontal;
  const float pad_top = layout.padding[0], pad_right = layout.padding[1];
  const float pad_bottom = layout.padding[2], pad_left = layout.padding[3];
  const float main_pad = horizontal ? pad_left + pad_right : pad_top + pad_bottom;
  const float cross_pad = horizontal ? pad_top + pad_bottom : pad_left + pad_right;
  const float main_start_pad = horizontal ? pad_left : pad_top;
  const float cross_start_pad = horizontal ? pad_top : pad_left;
  const auto main_min = horizontal ? frame_limits.min_w : frame_limits.min_h;
  const auto main_max = horizontal ? frame_limits.max_w : frame_limits.max_h;
  const auto cross_min = horizontal ? frame_limits.min_h : frame_limits.min_w;
  const auto cross_max = horizontal ? frame_limits.max_h : frame_limits.max_w;
  auto clamp_frame_main = [&](float v) { return clamp_limits(v, main_min, main_max); };
  auto clamp_frame_cross = [&](float v) { return clamp_limits(v, cross_min, cross_max); };
  auto to_size = [&](float main, float cross) {
    return horizontal ? geom::Vec2{main, cross} : geom::Vec2{cross, main};
  };

  const float spacing = layout.item_spacing;
  const float counter_spacing = layout.counter_spacing;
  const bool wrap = layout.wrap;
  // A wrapping frame wraps against the width it has, so it cannot hug its main axis.
  const bool hug_main = layout.primary_sizing == Sizing::Hug && !wrap;
  const bool hug_cross = layout.counter_sizing == Sizing::Hug;

  float main_size = clamp_frame_main(horizontal ? width : height);
  float cross_size = clamp_frame_cross(horizontal ? height : width);

  Solved out;
  const std::size_t n = children.size();
  if (n == 0) {
    if (hug_main) main_size = clamp_frame_main(main_pad);
    if (hug_cross) cross_size = clamp_frame_cross(cross_pad);
    out.size = to_size(std::fmax(main_size, main_pad), std::fmax(cross_size, cross_pad));
    return out;
  }

  std::vector<AxisView> axes;
  axes.reserve(n);
  for (const ChildIn& c : children) axes.emplace_back(c, horizontal);

  // Lines.
  std::vector<Line> lines;
  if (!wrap) {
    lines.emplace_back();
    lines.back().members.reserve(n);
    for (std::size_t i = 0; i < n; ++i) lines.back().members.push_back(i);
  } else {
    const float available = std::fmax(main_size - main_pad, 0.0f);
    float line_length = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const float outer = axes[i].clamp_main(axes[i].main_size) + axes[i].main_margins();
      if (lines.empty() || line_length + spacing + outer > available + 0.001f) {
        lines.emplace_back();
        line_length = outer;
      } else {
        line_length += spacing + outer;
      }
      lines.back().members.push_back(i);
    }
  }

  if (hug_main) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      sum += axes[i].clamp_main(axes[i].main_size) + axes[i].main_margins();
    }
    main_size = clamp_frame_main(main_pad + sum + spacing * static_cast<float>(n - 1));
  }

  // Baselines: only rows align on them, and a child filling its line across follows
  // counter_align instead.
  auto baseline_aligned = [&](const ChildIn& c) {
    if (!horizontal || c.fill_cross) return false;
    return c.align_self == AlignSelf::Baseline ||
           (c.align_self == AlignSelf::Auto && layout.counter_align == LayoutAlign::Baseline);
  };
  auto clamped_h = [](const ChildIn& c) { return clamp_limits(c.h, c.min_h, c.max_h); };
  // A child without a text baseline aligns its bottom edge.
  auto baseline_of = [&](const ChildIn& c) { return c.baseline ? *c.baseline : clamped_h(c); };

  for (Line& line : lines) {
    float baseline = 0.0f;
    for (std::size_t i : line.members) {
      const ChildIn& c = children[i];
      if (baseline_aligned(c)) baseline = std::fmax(baseline, c.margin[0] + baseline_of(c));
    }
    line.baseline = baseline;

    Largest extent, natural, floor;
    for (std::size_t i : line.members) {
      const ChildIn& c = children[i];
      const AxisView& a = axes[i];
      if (!stretches(c)) {
        if (baseline_aligned(c)) {
          extent.add(line.baseline - baseline_of(c) + clamped_h(c) + c.margin[2]);
        } else {
          extent.add(a.clamp_cross(a.cross_size) + a.cross_margins());
        }
      } else {
        floor.add(a.cross_margins() + a.clamp_cross(0.0f));
        // A stretching child with margins would otherwise keep its line from shrinking back.
        if (a.cross_margins() <= 0.0f) natural.add(a.clamp_cross(a.cross_size) + a.cross_margins());
      }
    }
    const float content = extent.any ? extent.value : natural.or_else(0.0f);
    line.cross = std::fmax(content, floor.or_else(0.0f));
  }

  // Frame cross size and where lines start.
  cross_size = std::fmax(cross_size, cross_pad);
  float line_start = cross_start_pad;
  float line_gap = counter_spacing;
  if (wrap) {
    float line_sum = 0.0f;
    for (const Line& line : lines) line_sum += line.cross;
    const float total = line_sum + counter_spacing * static_cast<float>(lines.size() - 1);
    bool room = true;
    if (hug_cross) {
      cross_size = std::fmax(clamp_frame_cross(cross_pad + total), cross_pad);
      room = cross_size - cross_pad > total + 0.001f;
    }
    if (room) {
      if (layout.counter_align_content == CounterAlignContent::SpaceBetween && lines.size() >= 2) {
        line_gap =
            std::fmax((cross_size - cross_pad - line_sum) / static_cast<float>(lines.size() - 1),
                      counter_spacing);
      } else {
        const float free = cross_size - cross_pad - total;
        float factor = 0.0f;
        if (layout.counter_align == LayoutAlign::End) factor = 1.0f;
        if (layout.counter_align == LayoutAlign::Center) factor = 0.5f;
        line_start = cross_start_pad + free * factor;
      }
    }
  } else {
    Line& line = lines.front();
    if (hug_cross) {
      cross_size = std::fmax(clamp_frame_cross(cross_pad + line.cross), cross_pad);
      if (cross_size - cross_pad > line.cross + 0.001f) {
        line.cross = std::fmax(cross_size - cross_pad, 0.0f);
      }
    } else {
      line.cross = std::fmax(cross_size - cross_pad, 0.0f);
    }
  }

  const float final_main = std::fmax(main_size, main_pad);
  const float available_main = std::fmax(final_main - main_pad, 0.0f);

  std::vector<float> main_len(n);
  for (std::size_t i = 0; i < n; ++i) main_len[i] = axes[i].clamp_main(axes[i].main_size);

  out.rects.resize(n);
  for (const Line& line : lines) {
    const std::size_t count = line.members.size();
    if (!wrap && !hug_main) {
      distribute(line.members, children, axes, available_main, spacing, main_len);
    }

    float used = 0.0f;
    for (std::size_t i : line.members) {
      used += axes[i].main_start_margin + main_len[i] + axes[i].main_end_margin;
    }
    const float remainder = available_main - used;
    const float gaps = static_cast<float>(count - 1);
    float offset = 0.0f;
    float gap = spacing;
    switch (layout.primary_align) {
      case LayoutAlign::Start:
      case LayoutAlign::Baseline:
        break;
      case LayoutAlign::Center:
        offset = (remainder - spacing * gaps) * 0.5f;
        break;
      case LayoutAlign::End:
        offset = remainder - spacing * gaps;
        break;
      case LayoutAlign::SpaceBetween:
        if (count >= 2) gap = std::fmax(remainder / gaps, std::fmin(spacing, 0.0f));
        break;
      case LayoutAlign::SpaceAround:
        gap = remainder > 0.0f ? remainder / static_cast<float>(count) : 0.0f;
        offset = remainder > 0.0f ? gap * 0.5f : 0.0f;
        break;
      case LayoutAlign::SpaceEvenly:
        gap = remainder > 0.0f ? remainder / static_cast<float>(count + 1) : 0.0f;
        offset = remainder > 0.0f ? gap : 0.0f;
        break;
    }

    float cursor = main_start_pad + offset;
    for (std::size_t i : line.members) {
      const ChildIn& c = children[i];
      const AxisView& a = axes[i];
      const float main_pos = cursor + a.main_start_margin;
      cursor += a.main_start_margin + main_len[i] + a.main_end_margin + gap;

      float cross_len;
      if (stretches(c)) {
        cross_len = a.clamp_cross(std::fmax(line.cross - a.cross_margins(), 0.0f));
      } else {
        cross_len = a.clamp_cross(a.cross_size);
      }
      const float outer = cross_len + a.cross_margins();
      auto follow_counter_align = [&] {
        if (layout.counter_align == LayoutAlign::End) return line.cross - outer;
        if (layout.counter_align == LayoutAlign::Center) return (line.cross - outer) * 0.5f;
        return 0.0f;
      };
      float cross_offset = 0.0f;
      switch (c.align_self) {
        case AlignSelf::Start:
        case AlignSelf::Stretch:
          break;
        case AlignSelf::Center:
          cross_offset = (line.cross - outer) * 0.5f;
          break;
        case AlignSelf::End:
          cross_offset = line.cross - outer;
          break;
        case AlignSelf::Auto:
        case AlignSelf::Baseline:
          cross_offset = baseline_aligned(c) ? line.baseline - (c.margin[0] + baseline_of(c))
                                             : follow_counter_align();
          break;
      }
      const float cross_pos = line_start + a.cross_start_margin + cross_offset;
      out.rects[i] = horizontal ? Rect{main_pos, cross_pos, main_len[i], cross_len}
                                : Rect{cross_pos, main_pos, cross_len, main_len[i]};
    }
    line_start += line.cross + line_gap;
  }

  out.size = to_size(final_main, cross_size);
  return out;
}

}  // namespace quadrel_doc::layout_solver
