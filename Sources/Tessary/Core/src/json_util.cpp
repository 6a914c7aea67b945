#include "json_util.hpp"

namespace tessary_core::detail {

double num(const Json& v) { return json_io::read_f64(v); }

std::int64_t integer(const Json& v) {
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 2^63 is the first double beyond the signed range.
    if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
      return static_cast<std::int64_t>(d);
    }
    json_io::invalid_type_of(v, "an integer");
  }
  return json_io::read_i64(v, "i64", INT64_MIN, INT64_MAX);
}

bool boolean(const Json& v) { return json_io::read_bool(v); }

const std::string& str(const Json& v) { return json_io::read_string(v); }

RGBA color(const Json& v) {
  if (!v.is_string()) json_io::invalid_type_of(v, "a colour string");
  return RGBA::fromJsonString(v.get_ref<const std::string&>());
}

Json parseText(std::string_view text) {
  quadrel_doc::Result<Json> v = json_io::parse(text);
  if (!v) throw ReadError(v.error());
  return std::move(*v);
}

void number(TextWriter& w, double d) {
  if (!std::isfinite(d)) throw WriteError("a number that is not finite cannot be written");
  if (std::trunc(d) == d && std::fabs(d) < 9e15) {
    w.i64(static_cast<std::int64_t>(d));
  } else {
    w.raw(json_io::format_f64(d));
  }
}

void writeColor(TextWriter& w, const RGBA& c) {
  char buf[10];
  static constexpr char kHex[] = "0123456789ABCDEF";
  buf[0] = '#';
  const std::uint8_t parts[4] = {c.r, c.g, c.b, c.a};
  for (int i = 0; i < 4; ++i) {
    buf[1 + 2 * i] = kHex[parts[i] >> 4];
    buf[2 + 2 * i] = kHex[parts[i] & 15];
  }
  w.string(std::string_view(buf, 9));
}

void writeNumbers(TextWriter& w, const std::vector<double>& v) {
  w.begin_array();
  for (double d : v) number(w, d);
  w.end_array();
}

void writeStrings(TextWriter& w, const std::vector<std::string>& v) {
  w.begin_array();
  for (const std::string& s : v) w.string(s);
  w.end_array();
}

}  // namespace tessary_core::detail
