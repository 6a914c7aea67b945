// Grid mode's geometry: the orders of its items (reading order, by frame, by colour, likes and
// measured facts) with a group heading per item, the masonry walls it lays them out in (grouped
// under headings or not), the arrow-key step between items and the targets of opening one item
// large. Pure functions over lists indexed by item position.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zefra_core/layout/smart.hpp"

namespace zefra_core::grid {

using Box = smart::B;

// Measured picture facts; hue in degrees.
struct Facts {
  double light = 0;
  double saturation = 0;
  double contrast = 0;
  double edges = 0;
  double hue = 0;
  double chroma = 0;
};

// Item positions in reading order: rows of the upper-median height, left to right.
std::vector<std::size_t> board_order(std::span<const Box> boxes);
// Items grouped by frame, frames in reading order, items outside every frame last.
std::vector<std::size_t> frame_order(std::span<const Box> boxes,
                                     std::span<const std::optional<std::size_t>> frame_of,
                                     std::span<const Box> frames);
// The order for a key ("board", "colour", "liked", "light", "dark", "vivid", "contrast", "busy").
std::vector<std::size_t> order(std::string_view key, std::span<const Box> boxes,
                               std::span<const std::optional<Facts>> facts,
                               std::span<const double> likes,
                               std::span<const std::optional<double>> affinity);
// One heading per item for the key.
std::vector<std::string> group_labels(std::string_view key,
                                      std::span<const std::optional<std::size_t>> frame_of,
                                      std::span<const std::string> frame_names,
                                      std::span<const std::optional<Facts>> facts,
                                      std::span<const double> likes);
// The lower-case colour name of a hue and chroma ("neutral" below 0.06).
std::string colour_name(double hue, double chroma);

struct Item {
  // Hue in degrees and chroma; none before the picture was analysed.
  std::optional<std::pair<double, double>> colour;
  std::string kind;
  double width = 0;
  double height = 0;
};

struct Wall {
  std::vector<std::optional<Box>> rects;
  double height = 0;
};

struct Heading {
  std::string label;
  Box box;
  friend bool operator==(const Heading&, const Heading&) = default;
};

// The items that pass the filters in columns of equal width, each into the shortest.
Wall wall(std::span<const Item> items, const std::optional<std::string>& kind,
          const std::optional<std::string>& colour, std::size_t columns, double width);
// The same in groups by key, each under a heading.
std::pair<Wall, std::vector<Heading>> wall_groups(std::span<const Item> items,
                                                  std::span<const std::string> keys,
                                                  const std::optional<std::string>& kind,
                                                  const std::optional<std::string>& colour,
                                                  double width, std::size_t columns);
// The position the arrow keys move to from `current`; none without items.
std::optional<std::size_t> step(std::span<const std::optional<Box>> rects, bool known,
                                std::size_t current, long delta, bool vertical, bool list_order);

struct Target {
  Box box;
  double opacity = 1;
  friend bool operator==(const Target&, const Target&) = default;
};

// Where item `k` and its neighbours go when it opens large in the view.
std::vector<std::optional<Target>> open_clear(std::span<const std::optional<Box>> rects,
                                              std::size_t k, const Box& view, double top_inset,
                                              double bottom_inset);

}  // namespace zefra_core::grid
