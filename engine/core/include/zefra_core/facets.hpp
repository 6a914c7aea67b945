// Picture facets: the measured facts of pictures as the shell sends them (base64 rows of 13
// doubles), the fixed rules that turn facts and boxes into a value word per facet, and the order
// of pictures inside a value group. The group-by operation and the lens views read them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zefra_core::facets {

// One picture's measured facts.
struct Facts {
  double hue = 0;  // degrees
  double chroma = 0;
  double lightness = 0;
  double contrast = 0;
  double saturation = 0;
  double busyness = 0;
  std::optional<double> text_coverage;
  std::optional<double> faces;
  // x, y, width and height as fractions of the picture.
  std::optional<std::array<double, 4>> subject;
};

// Standard padded base64; none for a length that is not a multiple of 4 or a byte outside the
// alphabet.
std::optional<std::string> unbase64(std::string_view text);

// One entry per full row of 13 little-endian doubles; none for a row whose first number is not 1.
// Text that does not decode gives no rows.
std::vector<std::optional<Facts>> rows(std::string_view text);

// Whether the facet's values follow from facts and boxes by fixed rules.
bool ruled(std::string_view facet);

struct Cuts {
  double low = 0.08;
  double high = 0.2;
};

// The busyness cut points of a set of pictures.
Cuts busy_cuts(std::vector<double> busyness);

// The value word of one picture for a ruled facet; none when the facts it needs are missing.
std::optional<std::string> category(std::string_view facet, const Facts* facts, double width,
                                    double height, double low, double high);

// The order of a picture inside its value group: by rank, then first, then second, ascending.
struct Key {
  int rank = 2;
  double first = 0;
  double second = 0;
};

// Hued pictures by hue bucket, lighter first; then neutrals, lighter first; then no facts.
Key key_of(const Facts* facts);

// Whether `a` sorts before `b`.
bool key_less(const Key& a, const Key& b);

}  // namespace zefra_core::facets
