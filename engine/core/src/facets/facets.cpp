#include "zefra_core/facets.hpp"

#include <algorithm>
#include <compare>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "layout/total_order.hpp"

namespace zefra_core::facets {

namespace {

constexpr std::size_t kRow = 13;

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

double le_double(const unsigned char* p) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + static_cast<std::size_t>(k)];
      // Padding only at the end of the last quad, at most two.
      if (c == '=' && last && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return std::nullopt;
      v[k] = sextet(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) |
                            (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out.push_back(static_cast<char>((n >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(n & 0xFF));
  }
  return out;
}

std::vector<std::optional<Facts>> rows(std::string_view text) {
  std::vector<std::optional<Facts>> out;
  const std::optional<std::string> bytes = unbase64(text);
  if (!bytes) return out;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
  const std::size_t count = bytes->size() / 8 / kRow;
  out.reserve(count);
  for (std::size_t r = 0; r < count; ++r) {
    double v[kRow];
    for (std::size_t k = 0; k < kRow; ++k) v[k] = le_double(p + (r * kRow + k) * 8);
    if (v[0] != 1.0) {
      out.emplace_back();
      continue;
    }
    Facts f;
    f.hue = v[1];
    f.chroma = v[2];
    f.lightness = v[3];
    f.contrast = v[4];
    f.saturation = v[5];
    f.busyness = v[6];
    if (!std::isnan(v[7])) f.text_coverage = v[7];
    if (!std::isnan(v[8])) f.faces = v[8];
    if (!std::isnan(v[9]) && !std::isnan(v[10]) && !std::isnan(v[11]) && !std::isnan(v[12])) {
      f.subject = std::array<double, 4>{v[9], v[10], v[11], v[12]};
    }
    out.emplace_back(f);
  }
  return out;
}

bool ruled(std::string_view facet) {
  return facet == "tone" || facet == "shape" || facet == "colour" || facet == "content" ||
         facet == "contrast" || facet == "saturation" || facet == "complexity" ||
         facet == "composition";
}

Cuts busy_cuts(std::vector<double> busyness) {
  if (busyness.size() < 3) return {};
  std::sort(busyness.begin(), busyness.end(), layout::before);
  const std::size_t n = busyness.size();
  return {busyness[n / 3], busyness[2 * n / 3]};
}

namespace {

std::optional<std::string> colour_word(const Facts& f) {
  if (f.chroma < 0.06) return "neutral";
  const double h = f.hue;
  if ((h >= 345 && h < 360) || (h >= 0 && h < 15)) return "red";
  if (h >= 15 && h < 45) return "orange";
  if (h >= 45 && h < 75) return "yellow";
  if (h >= 75 && h < 160) return "green";
  if (h >= 160 && h < 200) return "teal";
  if (h >= 200 && h < 255) return "blue";
  if (h >= 255 && h < 295) return "purple";
  if (h >= 295 && h < 345) return "pink";
  return std::nullopt;
}

std::optional<std::string> composition_word(const Facts& f) {
  if (!f.subject) return std::nullopt;
  const auto [x, y, w, h] = *f.subject;
  const double area = w * h;
  if (area > 0.6) return "full";
  if (area < 0.06) return "small";
  const double cx = x + w / 2;
  const double cy = y + h / 2;
  const double dx = std::fabs(cx - 0.5);
  const double dy = std::fabs(cy - 0.5);
  if (dx < 0.13 && dy < 0.13) return "centered";
  if (dx >= dy) return cx < 0.5 ? "left" : "right";
  return cy < 0.5 ? "top" : "bottom";
}

}  // namespace

std::optional<std::string> category(std::string_view facet, const Facts* facts, double width,
                                    double height, double low, double high) {
  if (facet == "shape") {
    const double r = width / std::max(height, 1.0);
    if (r > 1.9) return "wide";
    if (r > 1.15) return "landscape";
    if (r < 0.55) return "tall";
    if (r < 0.87) return "portrait";
    return "square";
  }
  if (!facts) return std::nullopt;
  const Facts& f = *facts;
  if (facet == "tone") {
    if (f.lightness < 0.35) return "dark";
    if (f.lightness > 0.65) return "light";
    return "mid";
  }
  if (facet == "contrast") {
    if (f.contrast < 0.12) return "soft";
    if (f.contrast > 0.26) return "punchy";
    return "normal";
  }
  if (facet == "saturation") {
    if (f.saturation < 0.08 && f.chroma < 0.06) return "mono";
    if (f.saturation < 0.3) return "muted";
    return "vivid";
  }
  if (facet == "complexity") {
    if (f.busyness < low) return "minimal";
    if (f.busyness > high) return "busy";
    return "balanced";
  }
  if (facet == "colour") return colour_word(f);
  if (facet == "content") {
    if (!f.text_coverage || !f.faces) return std::nullopt;
    if (*f.faces > 0) return "people";
    if (*f.text_coverage > 0.06) return "text";
    return "image";
  }
  if (facet == "composition") return composition_word(f);
  return std::nullopt;
}

Key key_of(const Facts* facts) {
  if (!facts) return {};
  if (facts->chroma >= 0.06) {
    return {0, std::trunc(std::fmod(facts->hue + 15, 360) / 30), -facts->lightness};
  }
  return {1, -facts->lightness, 0};
}

bool key_less(const Key& a, const Key& b) {
  // Total order, so facts that are not numbers still sort well defined.
  if (a.rank != b.rank) return a.rank < b.rank;
  if (const auto c = std::strong_order(a.first, b.first); c != 0) return c < 0;
  return layout::before(a.second, b.second);
}

}  // namespace zefra_core::facets
