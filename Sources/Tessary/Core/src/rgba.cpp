#include "tessary_core/rgba.hpp"

#include <charconv>

namespace tessary_core {

namespace {

std::string_view stripHashes(std::string_view s) {
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  while (!s.empty() && s.back() == '#') s.remove_suffix(1);
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendHex(std::string& out, std::uint8_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += kHex[v >> 4];
  out += kHex[v & 15];
}

}  // namespace

RGBA RGBA::hex(std::uint32_t rgb, std::uint8_t alpha) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb), alpha};
}

std::string RGBA::hexString() const {
  if (a == 0) return "transparent";
  std::string out = "#";
  appendHex(out, r);
  appendHex(out, g);
  appendHex(out, b);
  return out;
}

std::optional<RGBA> RGBA::parse(std::string_view text) {
  const std::string_view s = stripHashes(text);
  if (s.size() != 6 && s.size() != 8) return std::nullopt;
  std::uint8_t parts[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = hexDigit(s[i]);
    const int lo = hexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    parts[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return RGBA{parts[0], parts[1], parts[2], parts[3]};
}

std::string RGBA::jsonString() const {
  std::string out = "#";
  appendHex(out, r);
  appendHex(out, g);
  appendHex(out, b);
  appendHex(out, a);
  return out;
}

RGBA RGBA::fromJsonString(std::string_view text) {
  std::string_view s = stripHashes(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, 16);
  // Nothing left, another character or a value beyond 64 bits: the number is 0.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) n = 0;
  if (text.size() < 8) return hex(static_cast<std::uint32_t>(n), 255);
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
          static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

}  // namespace tessary_core
