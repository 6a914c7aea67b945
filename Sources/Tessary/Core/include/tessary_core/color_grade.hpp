// ColorGrade: a picture's colour grade as the shell reads it from an element's `grade` value, for
// the colour section of the inspector and grade sync; and the moodboard values of frames and of
// the elements a moodboard placed. The board library owns both values; the shell only reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/json_value.hpp"
#include "tessary_core/result.hpp"
#include "tessary_core/rgba.hpp"

namespace tessary_core {

struct ColorGrade {
  // Red, Orange, Yellow, Green, Blue, Purple, Pink; each [hue shift, saturation, lightness].
  static constexpr std::size_t kBands = 7;

  std::optional<double> exposure, contrast, highlights, shadows, temperature, tint, hue,
      saturation, vibrance;
  std::optional<std::vector<std::vector<double>>> bands;
  std::optional<std::string> mode;
  std::optional<double> strength;
  std::optional<bool> keepSkin;

  friend bool operator==(const ColorGrade&, const ColorGrade&) = default;

  // The grade of an element's `grade` value; a value that does not read gives the empty grade.
  // Equal values are answered from a process-wide cache; safe from any thread.
  static ColorGrade of(const JSONValue& grade);

  // Without zero adjustments, all-zero bands and a false keepSkin; none when nothing is left.
  std::optional<ColorGrade> cleaned() const;
  bool hasAdjustments() const;
  // The band at `index`, or [0, 0, 0] when there is none of three values.
  std::vector<double> band(std::size_t index) const;
  // Sets value `value` (0 hue, 1 saturation, 2 lightness) of band `index`, completing the list
  // to seven bands first. Indexes outside the list or outside 0 to 2 change nothing.
  void setBand(std::size_t index, std::size_t value, double amount);

  // "balance", "tint", "duotone", "tritone", "original"; "harmonize" first when it is current.
  static std::vector<std::string> modes(const std::optional<std::string>& current = std::nullopt);
  static std::string modeTitle(std::string_view mode);
};

Result<ColorGrade> readColorGrade(const nlohmann::json& v);
Result<std::string> colorGradeJson(const ColorGrade& g);

// ColorGrade::of of the element's `grade`, else the empty grade.
ColorGrade gradeValue(const CanvasElement& e);

struct MoodPalette {
  std::string kind;
  std::vector<RGBA> colours;
  friend bool operator==(const MoodPalette&, const MoodPalette&) = default;
};

// A frame with a `moodboard` value.
bool isMoodboard(const CanvasElement& e);
// The moodboard's "layout", "grid" when it has none.
std::string moodLayout(const CanvasElement& e);
std::int64_t moodPaletteIndex(const CanvasElement& e);
std::vector<MoodPalette> moodPalettes(const CanvasElement& e);
// "of", "role" and "slot" of an element placed by a moodboard.
std::optional<std::string> moodSource(const CanvasElement& e);
std::optional<std::string> moodRole(const CanvasElement& e);
std::int64_t moodSlot(const CanvasElement& e);

// The fill colours of a moodboard's swatches in slot order; the first swatch in `in` wins a slot.
std::vector<RGBA> swatchColours(const std::string& moodboardId, std::span<const CanvasElement> in);

}  // namespace tessary_core
