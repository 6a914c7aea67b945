// The auto-layout settings of a frame and the layout options of one child, decoded from the
// element's `core` text, which the board library writes. Read-only: changes go to the library as
// operations. Malformed input degrades to the defaults; decoding never fails part-way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary_core/rgba.hpp"

namespace tessary_core {

struct CoreAutoLayout {
  enum class Direction : std::uint8_t { horizontal, vertical, grid };
  enum class Align : std::uint8_t { start, center, end, spaceBetween, spaceAround, spaceEvenly, baseline };
  enum class Sizing : std::uint8_t { fixed, hug, fill };

  Direction direction = Direction::horizontal;
  bool wrap = false;
  double gap = 0;
  double counterGap = 0;
  std::vector<double> padding{0, 0, 0, 0};
  Align primaryAlign = Align::start;
  Align counterAlign = Align::start;
  bool spreadTracks = false;
  Sizing primarySizing = Sizing::hug;
  Sizing counterSizing = Sizing::hug;
  bool strokeIncluded = false;
  bool firstOnTop = false;
  bool masonry = false;
  bool keepsSizes = false;
  std::int64_t columns = 0;

  // None without an object "frame"."auto_layout" in the text.
  static std::optional<CoreAutoLayout> from(const std::optional<std::string>& core);

  Sizing widthSizing() const { return direction == Direction::vertical ? counterSizing : primarySizing; }
  Sizing heightSizing() const { return direction == Direction::vertical ? primarySizing : counterSizing; }
  // The alignments that distribute free space.
  static bool isAuto(Align a) {
    return a == Align::spaceBetween || a == Align::spaceAround || a == Align::spaceEvenly;
  }

  friend bool operator==(const CoreAutoLayout&, const CoreAutoLayout&) = default;
};

struct CoreLayoutChild {
  enum class Constraint : std::uint8_t { min, max, center, stretch, scale };
  using Sizing = CoreAutoLayout::Sizing;

  Sizing horizontal = Sizing::fixed;
  Sizing vertical = Sizing::fixed;
  std::optional<double> minW, maxW, minH, maxH;
  bool absolute = false;
  Constraint constraintH = Constraint::min;
  Constraint constraintV = Constraint::min;

  static CoreLayoutChild from(const std::optional<std::string>& core);

  friend bool operator==(const CoreLayoutChild&, const CoreLayoutChild&) = default;
};

// One layout guide of a frame: a square grid of cells, or a set of columns or rows.
struct CoreLayoutGuide {
  enum class Kind : std::uint8_t { grid, columns, rows };
  enum class Align : std::uint8_t { stretch, min, center, max };

  Kind kind = Kind::grid;
  std::int64_t count = 0;  // columns or rows; 0 for a grid
  double gutter = 0;
  double offset = 0;
  double size = 0;  // cell side of a grid, band size of columns and rows (0: not given)
  Align alignment = Align::stretch;
  RGBA color{0, 0, 0, 0};
  bool visible = true;

  // The guides of "frame"."grids" in order; entries that do not read are skipped.
  static std::vector<CoreLayoutGuide> list(const std::optional<std::string>& core);

  friend bool operator==(const CoreLayoutGuide&, const CoreLayoutGuide&) = default;
};

// The document model's value names, matched exactly.
std::string_view nameOf(CoreAutoLayout::Direction v);
std::string_view nameOf(CoreAutoLayout::Align v);
std::string_view nameOf(CoreAutoLayout::Sizing v);
std::string_view nameOf(CoreLayoutChild::Constraint v);
std::optional<CoreAutoLayout::Direction> directionNamed(std::string_view s);
std::optional<CoreAutoLayout::Align> alignNamed(std::string_view s);
std::optional<CoreAutoLayout::Sizing> sizingNamed(std::string_view s);
std::optional<CoreLayoutChild::Constraint> constraintNamed(std::string_view s);

}  // namespace tessary_core
