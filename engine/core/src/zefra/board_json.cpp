#include "zefra_core/zefra/board_json.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"

namespace zefra_core::zefra {

double round_to(double v, int places) {
  if (!std::isfinite(v)) return v;
  const double scale = std::pow(10.0, places);
  const double scaled = v * scale;
  // Beyond 2^52 every double is already an integer at this scale, and the product could
  // overflow to an infinity that the value itself is not.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return v;
  const double r = std::round(scaled) / scale;
  return r == 0 ? 0.0 : r;  // no negative zero in board JSON
}

Json rounded(double v, int places) {
  return finite_or_null(round_to(v, places));
}

Json num4(float v) {
  return rounded(static_cast<double>(v), 4);
}

Json num6(float v) {
  return rounded(static_cast<double>(v), 6);
}

Json finite_or_null(double v) {
  if (!std::isfinite(v)) return Json(nullptr);
  return Json(v);
}

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<double> number_of(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<double> number(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v ? number_of(*v) : std::nullopt;
}

double number_or(const Json& obj, std::string_view key, double def) {
  return number(obj, key).value_or(def);
}

double in_f32_range(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  return std::isnan(v) ? v : std::clamp(v, -kMax, kMax);
}

float to_f32(double v) {
  return static_cast<float>(in_f32_range(v));
}

std::optional<float> f32_of(const Json& v) {
  const std::optional<double> n = number_of(v);
  return n ? std::optional<float>(to_f32(*n)) : std::nullopt;
}

float f32_or(const Json& obj, std::string_view key, float def) {
  const Json* v = member(obj, key);
  return v ? f32_of(*v).value_or(def) : def;
}

bool flag(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v && v->is_boolean() && v->get<bool>();
}

bool bool_or(const Json& obj, std::string_view key, bool def) {
  const Json* v = member(obj, key);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

std::optional<std::uint64_t> count_of(const Json& v) {
  // nlohmann parses every non-negative integer as unsigned; a signed value here was built in
  // code, and counts only when it is not negative.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::uint64_t> count(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v ? count_of(*v) : std::nullopt;
}

std::optional<std::string> text(const Json& obj, std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string text_or(const Json& obj, std::string_view key, std::string_view def) {
  std::optional<std::string> t = text(obj, key);
  return t ? std::move(*t) : std::string(def);
}

std::optional<Json> stored_json(const std::string* text) {
  if (!text) return std::nullopt;
  quadrel_doc::Result<Json> v = quadrel_doc::json_io::parse(*text);
  if (!v) return std::nullopt;
  return std::move(v).value();
}

std::string compact_text(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> id_list(const Json& obj, std::string_view key) {
  std::vector<std::string> out;
  const Json* v = member(obj, key);
  if (!v || !v->is_array()) return out;
  for (const Json& item : *v) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

namespace {

unsigned component_byte(float c) {
  double d = std::isnan(c) ? 0.0 : std::clamp(static_cast<double>(c), 0.0, 1.0);
  return std::min(255u, static_cast<unsigned>(std::round(d * 255.0)));
}

}  // namespace

std::string color_hex(const quadrel_doc::paint::Color& c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (float comp : {c.r, c.g, c.b, c.a}) {
    const unsigned byte = component_byte(comp);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

std::optional<quadrel_doc::paint::Color> parse_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return quadrel_doc::paint::Color::from_hex(text);
}

quadrel_doc::paint::Color color_or(const Json& obj, std::string_view key, std::string_view def,
                                   quadrel_doc::paint::Color unreadable) {
  const std::optional<std::string> t = text(obj, key);
  return parse_color(t ? std::string_view(*t) : def).value_or(unreadable);
}

}  // namespace zefra_core::zefra
