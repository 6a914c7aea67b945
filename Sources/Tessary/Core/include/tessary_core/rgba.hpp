// RGBA: the shell's colour value, four straight (not premultiplied) 8-bit components. Held by the
// element record's plain colours, paints, gradient stops, effects and moodboard palettes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessary_core {

struct RGBA {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  // From 0xRRGGBB (bits 24-31 ignored) and an alpha.
  static RGBA hex(std::uint32_t rgb, std::uint8_t alpha);

  // "transparent" when alpha is 0, else "#RRGGBB" in upper case; alpha is not shown.
  std::string hexString() const;

  // A colour text: "#" stripped from both ends, then exactly 6 or 8 hexadecimal digits.
  static std::optional<RGBA> parse(std::string_view text);

  // The JSON string form: always "#RRGGBBAA".
  std::string jsonString() const;
  // Reading the JSON string form never fails: text that does not parse gives black (fewer than 8
  // characters, read as 0xRRGGBB) or transparent black (the long form, 0xRRGGBBAA).
  static RGBA fromJsonString(std::string_view text);

  friend bool operator==(const RGBA&, const RGBA&) = default;
};

}  // namespace tessary_core

template <>
struct std::hash<tessary_core::RGBA> {
  std::size_t operator()(const tessary_core::RGBA& c) const noexcept {
    return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(c.r) << 24 |
                                      static_cast<std::uint32_t>(c.g) << 16 |
                                      static_cast<std::uint32_t>(c.b) << 8 | c.a);
  }
};
