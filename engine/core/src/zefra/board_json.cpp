#include "zefra_core/zefra/board_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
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

namespace {

// The keys of element records that readers look up, in slot order; `key_hash` takes each to a
// distinct cell of `kKeyCells`.
constexpr std::string_view kFieldKeys[] = {
    "id",          "kind",          "x",
    "y",           "width",         "height",
    "angle",       "opacity",       "name",
    "locked",      "hidden",        "frameId",
    "groupIds",    "link",          "autoLayoutGroupId",
    "core",        "effects",       "blendMode",
    "styleRefs",   "exports",       "fillColor",
    "strokeColor", "strokeWidth",   "cornerRadius",
    "fills",       "strokes",       "strokeAlign",
    "strokeDashes", "strokeCap",    "strokeJoin",
    "strokeSides", "cornerRadii",   "cornerSmoothing",
    "pointCount",  "innerRadius",   "arc",
    "text",        "fontFamily",    "fontName",
    "fontWeight",  "italic",        "fontSize",
    "lineHeight",  "letterSpacing", "paragraphSpacing",
    "textAlign",   "verticalAlign", "textCase",
    "textDecoration", "fontFeatures", "textRuns",
    "textLists",   "textResize",    "maxLines",
    "paragraph",   "textStyleId",   "vector",
    "isMask",      "strokeStyle",   "file",
    "poster",      "layoutFrameOf", "rating",
    "points"};
static_assert(std::size(kFieldKeys) <= Fields::kKeys);

constexpr std::size_t kKeyCells = 256;

constexpr std::size_t key_hash(std::string_view key) {
  const std::size_t n = key.size();
  if (n == 0) return 0;
  const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(key[i])); };
  return (n + 10 * c(0) + 18 * c(n - 1) + c(n / 2)) % kKeyCells;
}

struct KeyCells {
  std::array<std::int8_t, kKeyCells> slot{};
  bool distinct = true;
};

constexpr KeyCells make_key_cells() {
  KeyCells cells;
  for (auto& s : cells.slot) s = -1;
  for (std::size_t i = 0; i < std::size(kFieldKeys); ++i) {
    auto& cell = cells.slot[key_hash(kFieldKeys[i])];
    if (cell >= 0) cells.distinct = false;
    cell = static_cast<std::int8_t>(i);
  }
  return cells;
}

constexpr KeyCells kCells = make_key_cells();
static_assert(kCells.distinct, "two element record keys share a cell: change key_hash");

std::optional<double> number_in(const Json* v) {
  return v ? number_of(*v) : std::nullopt;
}

float f32_in(const Json* v, float def) {
  return v ? f32_of(*v).value_or(def) : def;
}

bool bool_in(const Json* v, bool def) {
  return v && v->is_boolean() ? v->get<bool>() : def;
}

std::optional<std::string> text_in(const Json* v) {
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string text_or_in(const Json* v, std::string_view def) {
  std::optional<std::string> t = text_in(v);
  return t ? std::move(*t) : std::string(def);
}

std::vector<std::string> id_list_in(const Json* v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const Json& item : *v) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

int Fields::key_index(std::string_view key) {
  const int slot = kCells.slot[key_hash(key)];
  return slot >= 0 && kFieldKeys[static_cast<std::size_t>(slot)] == key ? slot : -1;
}

Fields::Fields(const Json& record) : record_(&record), is_object_(record.is_object()) {
  if (!is_object_) return;
  for (auto it = record.begin(); it != record.end(); ++it) {
    if (const int slot = key_index(it.key()); slot >= 0) slots_[static_cast<std::size_t>(slot)] = &*it;
  }
}

const Json* Fields::find(std::string_view key) const {
  if (!is_object_) return nullptr;
  if (const int slot = key_index(key); slot >= 0) return slots_[static_cast<std::size_t>(slot)];
  return member(*record_, key);
}

const Json* member(const Fields& obj, std::string_view key) {
  return obj.find(key);
}

std::optional<double> number_of(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return v.get<double>();
}

std::optional<double> number(const Json& obj, std::string_view key) {
  return number_in(member(obj, key));
}
std::optional<double> number(const Fields& obj, std::string_view key) {
  return number_in(obj.find(key));
}

double number_or(const Json& obj, std::string_view key, double def) {
  return number(obj, key).value_or(def);
}
double number_or(const Fields& obj, std::string_view key, double def) {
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
  return f32_in(member(obj, key), def);
}
float f32_or(const Fields& obj, std::string_view key, float def) {
  return f32_in(obj.find(key), def);
}

bool flag(const Json& obj, std::string_view key) {
  return bool_in(member(obj, key), false);
}
bool flag(const Fields& obj, std::string_view key) {
  return bool_in(obj.find(key), false);
}

bool bool_or(const Json& obj, std::string_view key, bool def) {
  return bool_in(member(obj, key), def);
}
bool bool_or(const Fields& obj, std::string_view key, bool def) {
  return bool_in(obj.find(key), def);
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
std::optional<std::uint64_t> count(const Fields& obj, std::string_view key) {
  const Json* v = obj.find(key);
  return v ? count_of(*v) : std::nullopt;
}

std::optional<std::string> text(const Json& obj, std::string_view key) {
  return text_in(member(obj, key));
}
std::optional<std::string> text(const Fields& obj, std::string_view key) {
  return text_in(obj.find(key));
}

std::string text_or(const Json& obj, std::string_view key, std::string_view def) {
  return text_or_in(member(obj, key), def);
}
std::string text_or(const Fields& obj, std::string_view key, std::string_view def) {
  return text_or_in(obj.find(key), def);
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
  return id_list_in(member(obj, key));
}
std::vector<std::string> id_list(const Fields& obj, std::string_view key) {
  return id_list_in(obj.find(key));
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
quadrel_doc::paint::Color color_or(const Fields& obj, std::string_view key, std::string_view def,
                                   quadrel_doc::paint::Color unreadable) {
  const Json* v = obj.find(key);
  const std::string_view t = v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : def;
  return parse_color(t).value_or(unreadable);
}

}  // namespace zefra_core::zefra
