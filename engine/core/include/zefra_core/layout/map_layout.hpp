// The style map: every group of look-alike pictures becomes a round cluster of cells on a
// hexagonal disk, clusters are packed as bubbles with similar ones side by side, and font cells
// join the clusters of their typeface groups. `plan` computes the whole layout in one pure call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quadrel_doc/result.hpp"

namespace zefra_core::map_layout {

using Point = std::pair<double, double>;

struct Group {
  std::string id;
  std::string name;
  std::size_t count = 0;
};

struct Input {
  std::vector<Group> groups;
  std::vector<std::pair<std::string, std::size_t>> fonts;
  std::vector<std::string> kinds;
  std::vector<std::size_t> picked;
  std::vector<double> sizes;    // 2 per item
  std::vector<double> rects;    // 4 per item
  std::vector<double> colours;  // 3 per item: hue, chroma, lightness
  std::vector<float> vectors;
  std::vector<std::uint32_t> lengths;
  std::array<double, 4> all{};
  std::array<double, 2> look{};
};

struct Cluster {
  std::string cat;
  std::string name;
  std::vector<std::string> fonts;
  std::size_t start = 0;
  std::size_t count = 0;
  double radius = 0;
  double outer = 0;
  double x = 0;
  double y = 0;
};

struct Plan {
  std::vector<Cluster> clusters;
  std::vector<std::size_t> order;
  std::vector<double> rects;
  std::vector<float> features;
  std::vector<double> font_cells;
  std::vector<double> font_rings;
  std::uint32_t d = 0;
  double cell_width = 80.64;
  std::array<double, 2> shift{};
  std::array<double, 4> bounds{};
};

quadrel_doc::Result<Plan> plan(const Input& input);
// `count` cell centres of a hexagonal lattice `spacing` apart, nearest the origin first.
std::vector<Point> hex_disk(std::size_t count, double spacing);
// Centres for circles of these radii, similar ones side by side, `gap` apart, centred on `centre`.
std::vector<Point> bubbles(const std::vector<double>& radii,
                           const std::vector<std::vector<double>>& similarity, Point centre,
                           double gap);
// Every white-space separated word with its first character upper-cased and the rest lower-cased.
std::string capitalized(const std::string& text);

}  // namespace zefra_core::map_layout
