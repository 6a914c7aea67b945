#include "zefra_core/zefra/geometry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::zefra {

using quadrel_doc::geom::Affine;

Affine world_affine(double x, double y, double width, double height, double angle) {
  const float cos_t = static_cast<float>(std::cos(angle));
  const float sin_t = static_cast<float>(std::sin(angle));
  const float hw = static_cast<float>(width / 2);
  const float hh = static_cast<float>(height / 2);
  Affine t;
  t.a = cos_t;
  t.b = sin_t;
  t.c = -sin_t;
  t.d = cos_t;
  // Single-precision on purpose: these are the numbers the stored transform has always held.
  t.tx = static_cast<float>(x + width / 2) - (hw * cos_t - hh * sin_t);
  t.ty = static_cast<float>(y + height / 2) - (hw * sin_t + hh * cos_t);
  return t;
}

BoxPlace zefra_geometry(const Affine& t, float width, float height) {
  const float cx = t.a * width / 2 + t.c * height / 2 + t.tx;
  const float cy = t.b * width / 2 + t.d * height / 2 + t.ty;
  BoxPlace p;
  p.x = round_to(static_cast<double>(cx) - static_cast<double>(width) / 2, 4);
  p.y = round_to(static_cast<double>(cy) - static_cast<double>(height) / 2, 4);
  p.angle = round_to(std::atan2(static_cast<double>(t.b), static_cast<double>(t.a)), 6);
  return p;
}

ExactGeometry exact_geometry(const Json& stored, double x, double y, double width, double height,
                             double angle, double opacity) {
  const ExactGeometry given{x, y, width, height, angle, opacity};
  if (!stored.is_array() || stored.size() != 6) return given;
  ExactGeometry out{};
  for (std::size_t i = 0; i < 6; ++i) {
    const double s = number_of(stored[i]).value_or(0.0);
    const double v = given[i];
    out[i] = std::fabs(v - s) <= std::fabs(s) * 0.000002 + 0.001 ? s : v;
  }
  return out;
}

std::optional<ExactGeometry> parse_geometry(std::string_view text) {
  ExactGeometry out{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    if (start > text.size()) return std::nullopt;
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, out[i]);
    if (ec != std::errc() || ptr != last || first == last) return std::nullopt;
    start = end + 1;
  }
  return out;
}

std::string geometry_text(const ExactGeometry& g) {
  std::string out;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (i > 0) out += ',';
    // Fixed notation of a huge or tiny double runs to a few hundred digits at most.
    char buf[400];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, g[i], std::chars_format::fixed);
    out.append(buf, ec == std::errc() ? ptr : buf);
  }
  return out;
}

bool in_stored_range(double v) { return std::isfinite(v) && std::fabs(v) <= kBoxLimit; }

namespace {

double in_box(double n, double def) {
  return std::isnan(n) ? def : std::clamp(n, -kBoxLimit, kBoxLimit);
}

}  // namespace

double box_number(const Json& v, std::string_view key, double def) {
  return in_box(number_or(v, key, def), def);
}
double box_number(const Fields& v, std::string_view key, double def) {
  return in_box(number_or(v, key, def), def);
}

quadrel_doc::geom::Vec2 box_size(const Fields& record) {
  return {static_cast<float>(box_number(record, "width", 0)),
          static_cast<float>(box_number(record, "height", 0))};
}

ExactGeometry given_geometry(const Fields& record) {
  return {box_number(record, "x", 0),      box_number(record, "y", 0),
          box_number(record, "width", 0),  box_number(record, "height", 0),
          number_or(record, "angle", 0),   in_f32_range(number_or(record, "opacity", 1))};
}

double f(const Json& v, std::string_view key, double def) {
  return number_or(v, key, def);
}
double f(const Fields& v, std::string_view key, double def) {
  return number_or(v, key, def);
}

std::optional<std::string> s(const Json& v, std::string_view key) {
  return text(v, key);
}
std::optional<std::string> s(const Fields& v, std::string_view key) {
  return text(v, key);
}

FeatureList features(const Json& obj) {
  FeatureList out;
  if (!obj.is_object()) return out;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::optional<std::uint64_t> n = count_of(it.value());
    out.emplace_back(it.key(), n ? static_cast<std::uint32_t>(*n & 0xFFFFFFFFu) : 0u);
  }
  return out;
}

Json features_json(const FeatureList& list) {
  Json out = Json::object();
  for (const auto& [tag, value] : list) out[tag] = value;
  return out;
}

}  // namespace zefra_core::zefra
