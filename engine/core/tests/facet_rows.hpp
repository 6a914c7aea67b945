// Facts rows as the shell sends them: standard base64 of little-endian doubles, 13 per picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zefra_core::facets::fixtures {

inline std::string encode_rows(const std::vector<double>& values) {
  static const char* const kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (const double v : values) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t chunk = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      chunk = (chunk << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out.push_back(k <= n ? kAlphabet[(chunk >> (18 - 6 * k)) & 63] : '=');
    }
  }
  return out;
}

// One present row with the given hue, chroma, lightness and busyness.
inline std::vector<double> facts_row(double hue, double chroma, double lightness,
                                     double busyness = 0.1) {
  return {1, hue, chroma, lightness, 0.2, 0.2, busyness, 0.0, 0.0, 0.1, 0.1, 0.8, 0.8};
}

// A row that says "no facts".
inline std::vector<double> absent_row() {
  std::vector<double> r = facts_row(0, 0, 0);
  r[0] = 0;
  return r;
}

}  // namespace zefra_core::facets::fixtures
