// The Unicode services the workspace rules stand on, all through ICU: normalisation (NFC, NFD),
// extended grapheme clusters, lower-casing and the character properties the name rules test.
// Text is UTF-8 throughout; an ill-formed sequence reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zefra_core::workspace::unicode {

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

// The UTF-8 length of the canonical decomposition.
std::size_t nfd_length(std::string_view text);

// The extended grapheme clusters of the text, as views into it, in order.
std::vector<std::string_view> graphemes(std::string_view text);

// The full Unicode lower-case mapping (root locale).
std::string lower(std::string_view text);

// One decoded character and the bytes it took.
struct Char {
  char32_t c;
  std::size_t size;
};
// The character starting at byte i (i < text.size()).
Char char_at(std::string_view text, std::size_t i);
// The character ending at byte end (end > 0).
Char char_before(std::string_view text, std::size_t end);

bool is_alphabetic(char32_t c);
bool is_number(char32_t c);  // general categories Nd, Nl and No
bool is_white_space(char32_t c);
bool is_control(char32_t c);  // U+0000 to U+001F and U+007F to U+009F

// The text without the characters `drop` accepts at either end.
template <class Pred>
std::string_view trim(std::string_view text, Pred drop) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e) {
    Char ch = char_at(text, b);
    if (!drop(ch.c)) break;
    b += ch.size;
  }
  while (e > b) {
    Char ch = char_before(text, e);
    if (!drop(ch.c)) break;
    e -= ch.size;
  }
  return text.substr(b, e - b);
}

}  // namespace zefra_core::workspace::unicode
