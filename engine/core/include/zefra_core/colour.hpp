// Colour primitives the board library shares: 8-bit sRGB to Oklab, relative luminance, the hex
// text of a colour and its reading, and human colour names from a fixed table. Moodboard labels
// name and ink their swatches with these. Every function is pure and safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zefra_core::colour {

// Red, green, blue bytes, gamma-encoded sRGB.
using Rgb = std::array<std::uint8_t, 3>;
// Oklab lightness and opponent axes.
using Lab = std::array<double, 3>;

Lab oklab_of_rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// "#" and six upper-case hexadecimal digits.
std::string hex(const Rgb& rgb);

// Six hexadecimal digits after surrounding white space and leading "#"s; what follows them (an
// alpha) is ignored. None for anything else, the three-digit form included.
std::optional<Rgb> parse_hex(std::string_view text);

// Relative luminance (BT.709 weights of linear light), 0 to 1.
double luminance(const Rgb& rgb);

// The name of the nearest table colour (Oklab distance, table order on ties) that `taken` does
// not hold; the nearest of all when every name is taken.
std::string name_of(const Rgb& rgb, const std::vector<std::string>& taken);

}  // namespace zefra_core::colour
