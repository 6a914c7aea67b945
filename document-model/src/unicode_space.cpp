#include "quadrel_doc/unicode_space.hpp"

#include <cstddef>

namespace quadrel_doc {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence of `len` bytes at `p`; U+FFFF (no space) when it is malformed, so
// an overlong form of a space is not taken for one.
char32_t decode_utf8(const unsigned char* p, std::size_t len) {
  constexpr char32_t kMalformed = 0xFFFF;
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (len == 1) return p[0] < 0x80 ? p[0] : kMalformed;
  char32_t c = p[0] & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return kMalformed;
    c = (c << 6) | (p[i] & 0x3F);
  }
  return c < kSmallest[len] ? kMalformed : c;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  auto bytes = [&](std::size_t i) { return reinterpret_cast<const unsigned char*>(s.data()) + i; };
  while (!s.empty()) {
    const std::size_t len = utf8_length(*bytes(0));
    if (len > s.size() || !is_unicode_space(decode_utf8(bytes(0), len))) break;
    s.remove_prefix(len);
  }
  while (!s.empty()) {
    // Step back over at most three continuation bytes to the lead byte of the last character.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (*bytes(start) & 0xC0) == 0x80) --start;
    const std::size_t len = s.size() - start;
    if (utf8_length(*bytes(start)) != len || !is_unicode_space(decode_utf8(bytes(start), len))) {
      break;
    }
    s.remove_suffix(len);
  }
  return s;
}

}  // namespace quadrel_doc
