#include "zefra_app/numexpr.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace zefra_app::numexpr {

namespace {

enum Kind : uint8_t { kNum, kPlus, kMinus, kMul, kDiv, kPow, kOpen, kClose };
enum Unit : uint8_t { kPlain, kIgnored, kPercent, kTimes };

struct Token {
  uint8_t kind = kNum;
  uint8_t unit = kPlain;
  double value = 0;
};

// Decodes UTF-8 into scalars; invalid bytes become U+FFFD, which the tokeniser refuses.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + size_t(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((d >> 6) != 2) { ok = false; break; }
      v = (v << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(v);
    i += size_t(len);
  }
  return out;
}

char32_t lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::u32string trim(std::u32string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && is_ws(s[a])) ++a;
  while (b > a && is_ws(s[b - 1])) --b;
  return std::u32string(s.substr(a, b - a));
}

std::string narrow(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) out.push_back(char(c));
    else if (c < 0x800) out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else
      out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
              char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  }
  return out;
}

// Case-insensitive prefix test of `rest` against an ASCII or "°" word.
bool starts(std::u32string_view rest, std::u32string_view word) {
  if (rest.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(rest[i]) != word[i]) return false;
  return true;
}

std::optional<std::vector<Token>> tokenize(std::u32string_view s, bool has_current,
                                           double current) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    char32_t c = s[i];
    if (is_ws(c)) { ++i; continue; }
    switch (c) {
      case '(': out.push_back({kOpen}); ++i; continue;
      case ')': out.push_back({kClose}); ++i; continue;
      case '*': out.push_back({kMul}); ++i; continue;
      case '+': out.push_back({kPlus}); ++i; continue;
      case '-': out.push_back({kMinus}); ++i; continue;
      case '/': out.push_back({kDiv}); ++i; continue;
      case '^': out.push_back({kPow}); ++i; continue;
      default: break;
    }
    if (starts(s.substr(i), U"mixed")) {
      if (!has_current) return std::nullopt;
      out.push_back({kNum, kPlain, current});
      i += 5;
      continue;
    }
    if (!is_digit(c) && c != '.' && c != ',') return std::nullopt;
    std::string num;
    bool sep = false, digits = false;
    while (i < s.size()) {
      char32_t d = s[i];
      if (is_digit(d)) { num.push_back(char(d)); digits = true; ++i; }
      else if ((d == '.' || d == ',') && !sep) { num.push_back('.'); sep = true; ++i; }
      else break;
    }
    if (!digits) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      size_t j = i + 1;
      if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
      if (j < s.size() && is_digit(s[j])) {
        num.push_back('e');
        for (size_t k = i + 1; k < j; ++k) num.push_back(char(s[k]));
        i = j;
        while (i < s.size() && is_digit(s[i])) num.push_back(char(s[i++]));
      }
    }
    char* end = nullptr;
    double v = std::strtod(num.c_str(), &end);
    if (end != num.c_str() + num.size()) return std::nullopt;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::u32string_view rest = s.substr(i);
    auto word_end = [&](size_t n) { return rest.size() == n || !is_letter(rest[n]); };
    Token t{kNum, kPlain, v};
    if (starts(rest, U"%")) t.unit = kPercent, i += 1;
    else if (starts(rest, U"\u00b0")) t.unit = kIgnored, i += 1;
    else if (starts(rest, U"deg") && word_end(3)) t.unit = kIgnored, i += 3;
    else if (starts(rest, U"px") && word_end(2)) t.unit = kIgnored, i += 2;
    else if (starts(rest, U"ms") && word_end(2)) t.unit = kIgnored, i += 2;
    else if (starts(rest, U"s") && word_end(1)) t.unit = kIgnored, i += 1;
    else if (starts(rest, U"x") && word_end(1)) t.unit = kTimes, i += 1;
    out.push_back(t);
  }
  return out;
}

struct Parser {
  const std::vector<Token>& t;
  size_t pos = 0;
  bool has_current, percent_literal;
  double current;

  bool next_is(uint8_t k) const { return pos < t.size() && t[pos].kind == k; }

  bool unary(int depth, bool relative, double left, double& out) {
    if (depth > kMaxDepth || pos >= t.size()) return false;
    const Token tok = t[pos];
    if (tok.kind == kPlus || tok.kind == kMinus) {
      ++pos;
      double v;
      if (!unary(depth + 1, relative, left, v)) return false;
      out = tok.kind == kMinus ? -v : v;
      return true;
    }
    double base;
    if (tok.kind == kOpen) {
      ++pos;
      if (!expr(depth + 1, base) || !next_is(kClose)) return false;
      ++pos;
    } else if (tok.kind == kNum) {
      ++pos;
      switch (tok.unit) {
        case kPercent:
          if (percent_literal) base = tok.value;
          else if (has_current) base = current * tok.value / 100;
          else if (relative) base = left * tok.value / 100;
          else return false;
          break;
        case kTimes:
          if (!has_current) return false;
          base = current * tok.value;
          break;
        default: base = tok.value;
      }
    } else {
      return false;
    }
    if (next_is(kPow)) {
      ++pos;
      double e;
      if (!unary(depth + 1, false, 0, e)) return false;
      base = std::pow(base, e);
    }
    out = base;
    return true;
  }

  bool products(int depth, double& acc) {
    while (next_is(kMul) || next_is(kDiv)) {
      bool div = t[pos++].kind == kDiv;
      double f;
      if (!unary(depth, false, 0, f)) return false;
      if (div) {
        if (f == 0) return false;
        acc /= f;
      } else {
        acc *= f;
      }
    }
    return true;
  }

  bool expr(int depth, double& out) {
    double sum;
    if (!unary(depth, false, 0, sum) || !products(depth, sum)) return false;
    while (next_is(kPlus) || next_is(kMinus)) {
      bool minus = t[pos++].kind == kMinus;
      double term;
      if (!unary(depth, true, sum, term) || !products(depth, term)) return false;
      sum = minus ? sum - term : sum + term;
    }
    out = sum;
    return true;
  }
};

}  // namespace

bool is_ws(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::optional<double> eval_at(std::string_view text, bool has_current, bool percent_literal,
                              int depth, double current) {
  if (depth > kMaxDepth) return std::nullopt;
  std::u32string s = trim(decode(text));
  if (s.empty()) return std::nullopt;

  char32_t op = 0;
  size_t skip = 0;
  if (s.size() >= 2 && s[1] == '=' && (s[0] == '+' || s[0] == '-' || s[0] == '*' || s[0] == '/'))
    op = s[0], skip = 2;
  else if (s[0] == '*' || s[0] == '/')
    op = s[0], skip = 1;
  if (op) {
    std::u32string rest = trim(std::u32string_view(s).substr(skip));
    if (rest.empty()) return std::nullopt;
    std::optional<double> operand;
    if (rest.back() == '%') {
      operand = eval_at(narrow(std::u32string_view(rest).substr(0, rest.size() - 1)), false, false,
                        depth + 1, current);
      if (!operand || !has_current) return std::nullopt;
      *operand /= 100;
    } else {
      operand = eval_at(narrow(rest), has_current, percent_literal, depth + 1, current);
      if (!operand || !has_current) return std::nullopt;
    }
    double r;
    switch (op) {
      case '+': r = current + *operand; break;
      case '-': r = current - *operand; break;
      case '*': r = current * *operand; break;
      default:
        if (*operand == 0) return std::nullopt;
        r = current / *operand;
    }
    if (!std::isfinite(r)) return std::nullopt;
    return r;
  }

  auto tokens = tokenize(s, has_current, current);
  if (!tokens || tokens->empty()) return std::nullopt;
  Parser p{*tokens, 0, has_current, percent_literal, current};
  double v;
  if (!p.expr(0, v) || p.pos != tokens->size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace zefra_app::numexpr
