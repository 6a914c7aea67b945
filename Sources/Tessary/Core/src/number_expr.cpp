#include "tessary_core/number_expr.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tessary_core::NumberExpr {

namespace {

constexpr int kMaxDepth = 64;

enum class Suffix { none, unit, percent, multX };
enum class T { num, plus, minus, star, slash, caret, lParen, rParen };

struct Tok {
  T type;
  double value = 0;
  Suffix suffix = Suffix::none;
};

// Unicode scalars of UTF-8 text; an invalid byte stands for itself.
std::vector<char32_t> scalars(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (n == 1 || i + n > s.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t c = b & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

bool horizontalSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool anySpace(char32_t c) {
  return horizontalSpace(c) || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
         c == 0x2028 || c == 0x2029;
}

bool asciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool asciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

std::optional<std::vector<Tok>> tokenize(const std::vector<char32_t>& s, std::optional<double> current) {
  std::vector<Tok> toks;
  std::size_t i = 0;
  const auto startsWith = [&](std::size_t at, std::u32string_view word) {
    if (at + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (lower(s[at + k]) != word[k]) return false;
    }
    return true;
  };
  // A suffix made of letters counts only when no ASCII letter follows it.
  const auto wordAt = [&](std::size_t at, std::u32string_view word) {
    return startsWith(at, word) && (at + word.size() == s.size() || !asciiLetter(s[at + word.size()]));
  };
  while (i < s.size()) {
    const char32_t c = s[i];
    if (horizontalSpace(c)) {
      ++i;
      continue;
    }
    switch (c) {
      case '+': toks.push_back({T::plus}); ++i; continue;
      case '-': toks.push_back({T::minus}); ++i; continue;
      case '*': toks.push_back({T::star}); ++i; continue;
      case '/': toks.push_back({T::slash}); ++i; continue;
      case '^': toks.push_back({T::caret}); ++i; continue;
      case '(': toks.push_back({T::lParen}); ++i; continue;
      case ')': toks.push_back({T::rParen}); ++i; continue;
      default: break;
    }
    if (startsWith(i, U"mixed")) {
      if (!current) return std::nullopt;
      toks.push_back({T::num, *current, Suffix::none});
      i += 5;
      continue;
    }
    if (!asciiDigit(c) && c != '.' && c != ',') return std::nullopt;
    std::string text;
    while (i < s.size() && asciiDigit(s[i])) text += static_cast<char>(s[i++]);
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      text += '.';
      ++i;
      while (i < s.size() && asciiDigit(s[i])) text += static_cast<char>(s[i++]);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      std::size_t j = i + 1;
      std::string exp = "e";
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += static_cast<char>(s[j++]);
      if (j < s.size() && asciiDigit(s[j])) {
        while (j < s.size() && asciiDigit(s[j])) exp += static_cast<char>(s[j++]);
        text += exp;
        i = j;
      }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    std::size_t j = i;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
    Suffix suffix = Suffix::none;
    if (j < s.size() && s[j] == '%') {
      suffix = Suffix::percent, i = j + 1;
    } else if (j < s.size() && s[j] == 0xB0) {
      suffix = Suffix::unit, i = j + 1;
    } else if (wordAt(j, U"deg")) {
      suffix = Suffix::unit, i = j + 3;
    } else if (wordAt(j, U"px") || wordAt(j, U"ms")) {
      suffix = Suffix::unit, i = j + 2;
    } else if (wordAt(j, U"s")) {
      suffix = Suffix::unit, i = j + 1;
    } else if (wordAt(j, U"x")) {
      suffix = Suffix::multX, i = j + 1;
    }
    toks.push_back({T::num, value, suffix});
  }
  if (toks.empty()) return std::nullopt;
  return toks;
}

struct Invalid {};

class Parser {
 public:
  Parser(const std::vector<Tok>& toks, std::optional<double> current, bool percentField)
      : toks_(toks), current_(current), percentField_(percentField) {}

  double parse() {
    const double v = expr(0);
    if (pos_ != toks_.size()) throw Invalid{};
    return v;
  }

 private:
  bool at(T t) const { return pos_ < toks_.size() && toks_[pos_].type == t; }

  double expr(int depth) {
    double left = term(std::nullopt, depth);
    while (at(T::plus) || at(T::minus)) {
      const bool plus = toks_[pos_++].type == T::plus;
      const double right = term(left, depth);
      left = plus ? left + right : left - right;
    }
    return left;
  }

  // `base` is the value left of the sign that introduced the term, for a percent without a
  // current value.
  double term(std::optional<double> base, int depth) {
    double v = factor(base, depth);
    while (at(T::star) || at(T::slash)) {
      const bool times = toks_[pos_++].type == T::star;
      const double r = factor(std::nullopt, depth);
      if (!times && r == 0) throw Invalid{};
      v = times ? v * r : v / r;
    }
    return v;
  }

  double factor(std::optional<double> base, int depth) {
    if (depth > kMaxDepth || pos_ >= toks_.size()) throw Invalid{};
    const Tok& t = toks_[pos_++];
    double v = 0;
    switch (t.type) {
      case T::plus: return factor(base, depth + 1);
      case T::minus: return -factor(base, depth + 1);
      case T::lParen:
        v = expr(depth + 1);
        if (!at(T::rParen)) throw Invalid{};
        ++pos_;
        break;
      case T::num: v = value(t, base); break;
      default: throw Invalid{};
    }
    if (at(T::caret)) {
      ++pos_;
      v = std::pow(v, factor(std::nullopt, depth + 1));
    }
    return v;
  }

  double value(const Tok& t, std::optional<double> base) const {
    switch (t.suffix) {
      case Suffix::none:
      case Suffix::unit: return t.value;
      case Suffix::multX:
        if (!current_) throw Invalid{};
        return t.value * *current_;
      case Suffix::percent:
        if (percentField_) return t.value;
        if (current_) return t.value * *current_ / 100;
        if (base) return t.value * *base / 100;
        throw Invalid{};
    }
    throw Invalid{};
  }

  const std::vector<Tok>& toks_;
  std::optional<double> current_;
  bool percentField_;
  std::size_t pos_ = 0;
};

std::string_view trim(std::string_view s) {
  const std::vector<char32_t> cs = scalars(s);
  // Trim by scalars, then map back to bytes through their encoded lengths.
  std::size_t lead = 0, trail = 0, i = 0;
  std::vector<std::size_t> offsets;
  for (std::size_t b = 0; b < s.size();) {
    offsets.push_back(b);
    const auto c = static_cast<unsigned char>(s[b]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    b += (b + n <= s.size()) ? n : 1;
  }
  offsets.push_back(s.size());
  while (i < cs.size() && anySpace(cs[i])) ++i;
  lead = i;
  std::size_t j = cs.size();
  while (j > lead && anySpace(cs[j - 1])) --j;
  trail = j;
  return s.substr(offsets[lead], offsets[trail] - offsets[lead]);
}

std::optional<double> finite(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<double> eval(std::string_view text, std::optional<double> current, bool percentField,
                           int depth) {
  if (depth > kMaxDepth) return std::nullopt;
  const std::string_view t = trim(text);
  if (t.empty()) return std::nullopt;
  for (std::string_view prefix : {"+=", "-=", "*=", "/=", "*", "/"}) {
    if (!t.starts_with(prefix)) continue;
    if (!current) return std::nullopt;
    const std::string_view rest = trim(t.substr(prefix.size()));
    std::optional<double> operand;
    if (rest.ends_with('%')) {
      const std::optional<double> v = eval(rest.substr(0, rest.size() - 1), std::nullopt, false, depth + 1);
      if (v) operand = *v / 100;
    } else {
      operand = eval(rest, current, percentField, depth + 1);
    }
    if (!operand) return std::nullopt;
    const char op = prefix[0];
    if (op == '/' && *operand == 0) return std::nullopt;
    return finite(op == '+'   ? *current + *operand
                  : op == '-' ? *current - *operand
                  : op == '*' ? *current * *operand
                              : *current / *operand);
  }
  const std::optional<std::vector<Tok>> toks = tokenize(scalars(t), current);
  if (!toks) return std::nullopt;
  try {
    return finite(Parser(*toks, current, percentField).parse());
  } catch (const Invalid&) {
    return std::nullopt;
  }
}

std::string format(double value) {
  const double r = std::round(value * 100) / 100;
  if (std::trunc(r) == r && std::fabs(r) < 9.2e18) {
    return std::to_string(static_cast<std::int64_t>(r));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", r);
  std::string out = buf;
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

}  // namespace tessary_core::NumberExpr
