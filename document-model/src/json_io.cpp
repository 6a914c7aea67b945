#include "quadrel_doc/json_io.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

namespace quadrel_doc::json_io {

namespace {

// Rust-style debug quoting of a text inside a message.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Digits and decimal exponent of the shortest round-trip form: value = digits * 10^k.
struct Shortest {
  char digits[32];
  int n;
  int k;
};

template <class F>
Shortest shortest(F value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  Shortest s{};
  const char* p = buf;
  if (*p == '-') ++p;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') s.digits[s.n++] = *p;
  }
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp);
  s.k = exp - (s.n - 1);
  return s;
}

// The layout of the shortest digits: plain decimal while the point is near, an exponent otherwise.
template <class F>
std::string format_shortest(F value, int max_plain) {
  std::string out;
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += "0.0";
    return out;
  }
  const Shortest s = shortest(value);
  const int kk = s.n + s.k;
  const std::string_view d(s.digits, static_cast<std::size_t>(s.n));
  if (s.k >= 0 && kk <= max_plain) {
    out += d;
    out.append(static_cast<std::size_t>(s.k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_plain) {
    out += d.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += d.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += d;
  } else {
    out += d[0];
    if (s.n > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

template <class I>
void append_integer(std::string& out, I n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

// Appends `s` to `out`, replacing every invalid UTF-8 sequence by U+FFFD. Calls `emit` for each
// valid run so callers can escape as they copy.
template <class Emit>
void for_each_valid_utf8(std::string_view s, Emit&& emit) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  std::size_t run = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  while (i < n) {
    unsigned char c = b[i];
    std::size_t len = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) len = 3;
    else if (c >= 0xF0 && c <= 0xF4) len = 4;
    bool ok = len != 0 && i + len <= n;
    if (ok) {
      for (std::size_t j = 1; j < len; ++j) ok = ok && (b[i + j] & 0xC0) == 0x80;
    }
    if (ok && len == 3) {
      if (c == 0xE0 && b[i + 1] < 0xA0) ok = false;  // overlong
      if (c == 0xED && b[i + 1] > 0x9F) ok = false;  // surrogate
    }
    if (ok && len == 4) {
      if (c == 0xF0 && b[i + 1] < 0x90) ok = false;  // overlong
      if (c == 0xF4 && b[i + 1] > 0x8F) ok = false;  // beyond U+10FFFF
    }
    if (ok) {
      i += len;
      continue;
    }
    emit(s.substr(run, i - run));
    emit(kReplacement);
    ++i;
    // Skip the continuation bytes of the broken sequence.
    while (i < n && (b[i] & 0xC0) == 0x80) ++i;
    run = i;
  }
  emit(s.substr(run));
}

}  // namespace

// ---- messages -------------------------------------------------------------------------------

void read_into(const Value& v, StringMap& out) {
  if (!v.is_object()) invalid_type_of(v, "a map");
  out.clear();
  out.reserve(v.size());
  for (auto it = v.begin(); it != v.end(); ++it) out.try_emplace(it.key(), read_string(it.value()));
}

void write_text(TextWriter& w, const StringMap& map) {
  w.begin_object();
  for (const auto& [k, e] : map) {
    w.key(k);
    w.string(e);
  }
  w.end_object();
}

Value to_tree(const StringMap& map) {
  Value o = Value::object();
  for (const auto& [k, e] : map) o[k] = tree_string(e);
  return o;
}

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Value::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Value::value_t::number_float: {
      double d = v.get<double>();
      if (std::isnan(d)) return "floating point `NaN`";
      if (std::isinf(d)) return d > 0 ? "floating point `inf`" : "floating point `-inf`";
      return "floating point `" + format_f64(d) + "`";
    }
    case Value::value_t::string: return "string " + quote(v.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    default: return "unknown";
  }
}

void fail(std::string message) { throw ReadError(message); }

void invalid_type(std::string_view found, std::string_view expected) {
  fail("invalid type: " + std::string(found) + ", expected " + std::string(expected));
}
void invalid_type_of(const Value& found, std::string_view expected) {
  invalid_type(describe(found), expected);
}
void invalid_value(std::string_view found, std::string_view expected) {
  fail("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}
void invalid_value_of(const Value& found, std::string_view expected) {
  invalid_value(describe(found), expected);
}
void invalid_length(std::size_t n, std::string_view expected) {
  fail("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}
void missing_field(std::string_view key) { fail("missing field `" + std::string(key) + "`"); }

void unknown_variant(std::string_view name, Names names) {
  std::string msg = "unknown variant `" + std::string(name) + "`, ";
  if (names.empty()) {
    msg += "there are no variants";
  } else if (names.size() == 1) {
    msg += "expected `" + std::string(names[0]) + "`";
  } else if (names.size() == 2) {
    msg += "expected `" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
  } else {
    msg += "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) msg += ", ";
      msg += "`" + std::string(names[i]) + "`";
    }
  }
  fail(std::move(msg));
}

std::string format_f32(float f) { return format_shortest(f, 13); }
std::string format_f64(double d) { return format_shortest(d, 16); }

// ---- scalars --------------------------------------------------------------------------------

float narrow_to_f32(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest f32 and the next power of two: from here on IEEE rounding
  // overflows to infinity.
  constexpr double kOverflow = kMax + 0x1p103;
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  if (d > kMax) return std::numeric_limits<float>::max();
  if (d < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

float read_f32(const Value& v) {
  switch (v.type()) {
    case Value::value_t::number_float: return narrow_to_f32(v.get<double>());
    case Value::value_t::number_integer: return static_cast<float>(v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return static_cast<float>(v.get<std::uint64_t>());
    default: invalid_type_of(v, "f32");
  }
}

double read_f64(const Value& v) {
  switch (v.type()) {
    case Value::value_t::number_float: return v.get<double>();
    case Value::value_t::number_integer: return static_cast<double>(v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
    default: invalid_type_of(v, "f64");
  }
}

bool read_bool(const Value& v) {
  if (!v.is_boolean()) invalid_type_of(v, "a boolean");
  return v.get<bool>();
}

const std::string& read_string(const Value& v) {
  if (!v.is_string()) invalid_type_of(v, "a string");
  return v.get_ref<const std::string&>();
}

std::uint64_t read_u64(const Value& v, std::string_view type_name, std::uint64_t max) {
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > max) invalid_value_of(v, type_name);
    return n;
  }
  if (v.is_number_integer()) invalid_value_of(v, type_name);  // negative
  invalid_type_of(v, type_name);
}

std::int64_t read_i64(const Value& v, std::string_view type_name, std::int64_t min,
                      std::int64_t max) {
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(max)) invalid_value_of(v, type_name);
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) {
    std::int64_t n = v.get<std::int64_t>();
    if (n < min || n > max) invalid_value_of(v, type_name);
    return n;
  }
  invalid_type_of(v, type_name);
}

// ---- enumerations ---------------------------------------------------------------------------

std::size_t variant_index(std::string_view name, Names names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  unknown_variant(name, names);
}

Variant read_variant(const Value& v, Names names) {
  if (v.is_string()) return {variant_index(v.get_ref<const std::string&>(), names), nullptr};
  if (v.is_object()) {
    if (v.size() != 1) invalid_value("map", "map with a single key");
    auto it = v.begin();
    return {variant_index(it.key(), names), &it.value()};
  }
  invalid_type_of(v, "string or map");
}

std::size_t read_unit_enum(const Value& v, Names names) {
  Variant var = read_variant(v, names);
  expect_unit(var);
  return var.index;
}

void expect_unit(const Variant& var) {
  if (var.data != nullptr && !var.data->is_null()) invalid_type_of(*var.data, "unit");
}

const Value& expect_newtype(const Variant& var) {
  if (var.data == nullptr) invalid_type("unit variant", "newtype variant");
  return *var.data;
}

const Value& expect_struct(const Variant& var) {
  if (var.data == nullptr) invalid_type("unit variant", "struct variant");
  if (!var.data->is_object()) invalid_type_of(*var.data, "struct variant");
  return *var.data;
}

// ---- text writer ----------------------------------------------------------------------------

void TextWriter::f32(float f) {
  sep();
  if (std::isnan(f)) out_ += "0.0";
  else if (std::isinf(f)) out_ += f > 0 ? "1e39" : "-1e39";
  else out_ += format_f32(f);
  comma_ = true;
}

void TextWriter::f64(double d) {
  sep();
  if (std::isnan(d)) out_ += "0.0";
  else if (std::isinf(d)) out_ += d > 0 ? "1.7976931348623157e308" : "-1.7976931348623157e308";
  else out_ += format_f64(d);
  comma_ = true;
}

void TextWriter::u64(std::uint64_t n) {
  sep();
  append_integer(out_, n);
  comma_ = true;
}

void TextWriter::i64(std::int64_t n) {
  sep();
  append_integer(out_, n);
  comma_ = true;
}

void TextWriter::write_escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out_ += '"';
  for_each_valid_utf8(s, [this](std::string_view run) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(run[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out_.append(run.data() + start, i - start);
      start = i + 1;
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 0xF];
      }
    }
    out_.append(run.data() + start, run.size() - start);
  });
  out_ += '"';
}

// ---- value-tree writer ----------------------------------------------------------------------

Value tree_f32(float f) {
  if (std::isnan(f)) return Value(0.0);
  if (std::isinf(f)) return Value(f > 0 ? 1e39 : -1e39);
  return Value(static_cast<double>(f));
}

Value tree_f64(double d) {
  if (std::isnan(d)) return Value(0.0);
  if (std::isinf(d)) {
    return Value(d > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max());
  }
  return Value(d);
}

Value tree_string(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for_each_valid_utf8(s, [&out](std::string_view run) { out += run; });
  return Value(std::move(out));
}

// ---- entry points ---------------------------------------------------------------------------

namespace {

// The library's message without its "[json.exception.parse_error.101] " prefix.
std::string library_message(const nlohmann::json::exception& e) {
  std::string_view msg = e.what();
  if (auto p = msg.find("] "); p != std::string_view::npos) msg.remove_prefix(p + 2);
  return std::string(msg);
}

// The syntax error of a text known not to parse.
std::string parse_error_of(const std::string& text) {
  try {
    const Value parsed = Value::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return library_message(e);
  }
  return "syntax error";
}

// Deeper nesting than this is refused, so that no reader or destructor recurses without bound.
constexpr std::size_t kMaxDepth = 128;

// Builds the tree from the parser's events with the depth limit and, when asked, the check for
// repeated keys; the first problem met in the text stops the parse. nlohmann's own callback parser
// rescans the parent container at every object end, which is quadratic in a long list of objects.
class TreeBuilder {
 public:
  struct Stop {
    std::string message;
  };

  explicit TreeBuilder(const RejectDuplicates* reject) : reject_(reject) {}

  Value take() { return std::move(root_); }

  bool null() { return put(nullptr); }
  bool boolean(bool b) { return put(b); }
  bool number_integer(Value::number_integer_t n) { return put(n); }
  bool number_unsigned(Value::number_unsigned_t n) { return put(n); }
  bool number_float(Value::number_float_t d, const Value::string_t&) { return put(d); }
  bool string(Value::string_t& s) { return put(std::move(s)); }
  bool binary(Value::binary_t& b) { return put(Value::binary(std::move(b))); }

  bool start_object(std::size_t) { return open(Value::value_t::object); }
  bool start_array(std::size_t) { return open(Value::value_t::array); }
  bool end_object() {
    if (reject_) keys_.pop_back();
    stack_.pop_back();
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }

  bool key(Value::string_t& key) {
    if (checksKeys()) {
      const auto& keys = reject_->keys;
      if ((keys.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) &&
          !keys_.back().insert(key).second) {
        throw Stop{"duplicate field `" + key + "`"};
      }
    }
    // A repeated key that is allowed keeps its last value, as nlohmann's own parser does.
    slot_ = &stack_.back()->get_ref<Value::object_t&>()[std::move(key)];
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

 private:
  bool checksKeys() const {
    return reject_ && (reject_->depth == 0 || static_cast<int>(stack_.size()) == reject_->depth);
  }

  bool open(Value::value_t type) {
    if (stack_.size() + 1 >= kMaxDepth) throw Stop{"recursion limit exceeded"};
    put(type);
    stack_.push_back(last_);
    if (reject_ && type == Value::value_t::object) keys_.emplace_back();
    return true;
  }

  template <class V>
  bool put(V&& v) {
    if (stack_.empty()) {
      root_ = Value(std::forward<V>(v));
      last_ = &root_;
    } else if (stack_.back()->is_array()) {
      auto& items = stack_.back()->get_ref<Value::array_t&>();
      items.emplace_back(std::forward<V>(v));
      last_ = &items.back();
    } else {
      *slot_ = Value(std::forward<V>(v));
      last_ = slot_;
    }
    return true;
  }

  const RejectDuplicates* reject_;
  Value root_;
  std::vector<Value*> stack_;  // the open containers, innermost last
  Value* slot_ = nullptr;      // the member named by the last key
  Value* last_ = nullptr;      // the value put last
  // Keys seen in each open object; only objects at the checked depth collect any.
  std::vector<std::unordered_set<std::string>> keys_;
};

Result<Value> parse_checked(std::string_view text, const RejectDuplicates* reject) {
  TreeBuilder builder(reject);
  try {
    Value::sax_parse(text, &builder);
    // The library's reader takes a NUL byte for the end of the text, so a value followed by one
    // would pass. It refuses a NUL inside a string, so a NUL in a text that parsed follows the
    // value: with a control character in its place, the parse fails with the usual "expected end
    // of input" error at the same place.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      std::string copy(text);
      copy[nul] = '\x01';
      std::string message = parse_error_of(copy);
      if (auto p = message.rfind("<U+0001>"); p != std::string::npos) {
        message.replace(p, 8, "<U+0000>");
      }
      return Error{std::move(message)};
    }
    return builder.take();
  } catch (const TreeBuilder::Stop& stop) {
    return Error{stop.message};
  } catch (const nlohmann::json::exception& e) {  // syntax errors and numbers out of range
    // Drop the library's "[json.exception.parse_error.101] " prefix.
    return Error{library_message(e)};
  }
}

}  // namespace

Result<Value> parse(std::string_view text) { return parse_checked(text, nullptr); }

Result<Value> parse(std::string_view text, const RejectDuplicates& reject) {
  return parse_checked(text, &reject);
}

}  // namespace quadrel_doc::json_io
