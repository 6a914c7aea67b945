// Paints and layer effects: one layer of an element's fill or stroke (a solid colour, four kinds of
// gradient or a picture) and the shadows and blurs of a layer. Held by the element record, board
// styles and the inspector; lists of paints are in drawing order, the first at the bottom.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary_core/rgba.hpp"

namespace tessary_core {

struct ImageFilters {
  // Each from -1 to 1 (clamped when drawn); absent is 0, no change.
  std::optional<double> exposure, contrast, saturation, temperature, tint, highlights, shadows;

  struct Slider {
    std::optional<double> ImageFilters::*field;
    std::string_view label;
  };
  // The seven fields with their labels, in inspector order.
  static const std::array<Slider, 7> fields;

  friend bool operator==(const ImageFilters&, const ImageFilters&) = default;
};

struct Paint {
  // The position is the kind number the renderer receives.
  enum class Kind : std::uint8_t { solid, linear, radial, angular, diamond, image };
  static const std::array<Kind, 6> allKinds;
  static std::optional<Kind> kindNamed(std::string_view name);
  static std::string_view nameOf(Kind k);

  struct Stop {
    double pos = 0;
    RGBA color;
    friend bool operator==(const Stop&, const Stop&) = default;
  };

  Kind type = Kind::solid;
  std::optional<RGBA> color;
  std::optional<std::vector<Stop>> stops;
  std::optional<std::vector<std::vector<double>>> handles;
  std::optional<double> opacity;
  std::optional<bool> visible;
  std::optional<std::string> blend;
  std::optional<std::string> file;
  std::optional<std::string> scale;
  std::optional<std::int64_t> rotation;
  std::optional<ImageFilters> filters;
  std::optional<std::vector<double>> crop;

  // The 19 blend-mode names: the inspector's menu order and the index the renderer receives.
  static const std::array<std::string_view, 19> blends;
  // Position of the name in `blends`; an absent name or one not listed (exact match) gives 0.
  static int blendIndex(const std::optional<std::string>& name);
  // A two-stop gradient of the kind with its default handles, every other field absent.
  static Paint gradient(Kind kind, RGBA from, RGBA to);

  // Visible unless `visible` is false.
  bool shown() const { return visible.value_or(true); }

  friend bool operator==(const Paint&, const Paint&) = default;
};

struct LayerEffect {
  enum class Kind : std::uint8_t { dropShadow, innerShadow, layerBlur, backgroundBlur };
  static const std::array<Kind, 4> allKinds;
  static std::optional<Kind> kindNamed(std::string_view name);
  static std::string_view nameOf(Kind k);

  Kind type = Kind::dropShadow;
  std::optional<RGBA> color;  // absent: black with alpha 64
  std::optional<double> x, y, blur, spread;
  std::optional<bool> visible;
  std::optional<bool> behind;

  friend bool operator==(const LayerEffect&, const LayerEffect&) = default;
};

}  // namespace tessary_core
