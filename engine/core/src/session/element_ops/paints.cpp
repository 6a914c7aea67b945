// Paint forms of element records: one colour text, or a paint array with a colour text beside
// it that follows the array.
#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/vector.hpp"
#include "zefra_core/session/element_ops.hpp"

namespace zefra_core::session::element_ops {

namespace {

constexpr std::string_view kClear = "#00000000";
constexpr std::string_view kInk = "#1E1E1EFF";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> string_at(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A paint's "type" counts as "solid" when missing or not a string.
bool is_solid(const Json& paint) {
  const auto type = string_at(paint, "type");
  return !type || *type == "solid";
}

bool visible(const Json& paint) {
  if (!paint.is_object()) return true;
  const auto it = paint.find("visible");
  return it == paint.end() || !(it->is_boolean() && !it->get<bool>());
}

std::vector<Json> array_copy(const Json& value) {
  return std::vector<Json>(value.begin(), value.end());
}

}  // namespace

double num(const Json& element, std::string_view key, double def) {
  if (!element.is_object()) return def;
  const auto it = element.find(key);
  if (it == element.end() || !it->is_number()) return def;
  return it->get<double>();
}

void put(Json& element, std::string_view key, Json value) {
  if (!element.is_object()) return;
  if (value.is_null()) {
    element.erase(std::string(key));
  } else {
    element[std::string(key)] = std::move(value);
  }
}

std::string kind(const Json& element) {
  return string_at(element, "kind").value_or("");
}

std::string rgba(std::string_view colour) {
  while (!colour.empty() && colour.front() == '#') colour.remove_prefix(1);
  std::string out = "#";
  for (const char c : colour) {
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  if (colour.size() == 6) out += "FF";
  return out;
}

int alpha_of(std::string_view colour) {
  const std::string n = rgba(colour);
  if (n.size() < 9) return 255;
  const int hi = hex_digit(n[7]);
  const int lo = hex_digit(n[8]);
  if (hi < 0 || lo < 0) return 255;
  return hi * 16 + lo;
}

std::optional<std::string> keep_alpha(std::string_view colour,
                                      const std::optional<std::string>& old) {
  const std::string n = rgba(colour);
  // "#RGB" and named colours have no place for the alpha.
  if (n.size() < 7) return std::nullopt;
  int a = old ? alpha_of(*old) : 255;
  if (a == 0) a = 255;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = n.substr(0, 7);
  out.push_back(kHex[a / 16]);
  out.push_back(kHex[a % 16]);
  return out;
}

std::vector<Json> effective_fills(const Json& element) {
  if (const Json* fills = element.is_object() && element.contains("fills") ? &element["fills"]
                                                                           : nullptr;
      fills && fills->is_array()) {
    return array_copy(*fills);
  }
  const std::string c = string_at(element, "fillColor").value_or(std::string(kClear));
  if (alpha_of(c) == 0) return {};
  return {Json{{"type", "solid"}, {"color", rgba(c)}}};
}

std::vector<Json> effective_strokes(const Json& element) {
  if (const Json* strokes =
          element.is_object() && element.contains("strokes") ? &element["strokes"] : nullptr;
      strokes && strokes->is_array()) {
    return array_copy(*strokes);
  }
  const std::string c = string_at(element, "strokeColor").value_or(std::string(kInk));
  if (alpha_of(c) == 0 || num(element, "strokeWidth", 1) <= 0) return {};
  return {Json{{"type", "solid"}, {"color", rgba(c)}}};
}

std::optional<std::string> plain_solid(const std::vector<Json>& paints) {
  if (paints.size() != 1 || !paints[0].is_object()) return std::nullopt;
  const Json& p = paints[0];
  if (!is_solid(p) || !visible(p)) return std::nullopt;
  if (const auto it = p.find("opacity"); it != p.end() && it->is_number() &&
                                         it->get<double>() != 1.0) {
    return std::nullopt;
  }
  if (const auto blend = string_at(p, "blend"); blend && *blend != "normal") return std::nullopt;
  const auto colour = string_at(p, "color");
  if (!colour) return std::nullopt;
  return rgba(*colour);
}

std::optional<std::string> paint_swatch(const Json& paint) {
  if (!paint.is_object()) return std::nullopt;
  if (auto colour = string_at(paint, "color")) return colour;
  const auto stops = paint.find("stops");
  if (stops == paint.end() || !stops->is_array() || stops->empty()) return std::nullopt;
  return string_at(stops->front(), "color");
}

namespace {

void set_paints(Json& element, std::vector<Json> paints, const char* list_key,
                const char* colour_key) {
  if (!element.is_object()) return;
  if (paints.empty()) {
    element.erase(list_key);
    element[colour_key] = kClear;
    return;
  }
  if (auto plain = plain_solid(paints)) {
    element.erase(list_key);
    element[colour_key] = std::move(*plain);
    return;
  }
  element[list_key] = Json(std::move(paints));
  sync_plain(element);
}

}  // namespace

void set_fills(Json& element, std::vector<Json> paints) {
  set_paints(element, std::move(paints), "fills", "fillColor");
}

void set_strokes(Json& element, std::vector<Json> paints) {
  const bool keeps = !paints.empty();
  set_paints(element, std::move(paints), "strokes", "strokeColor");
  if (keeps && element.is_object()) {
    const auto width = element.find("strokeWidth");
    if (width != element.end() && width->is_number() && width->get<double>() <= 0) {
      *width = 1.0;
    }
  }
}

void sync_plain(Json& element) {
  if (!element.is_object()) return;
  if (const auto fills = element.find("fills"); fills != element.end() && fills->is_array()) {
    std::string colour;
    if (fills->empty()) {
      colour = kClear;
    } else {
      const auto first = std::find_if(fills->begin(), fills->end(), [](const Json& p) {
        return visible(p) && is_solid(p);
      });
      const auto solid = first == fills->end() ? std::nullopt : string_at(*first, "color");
      if (solid) {
        colour = rgba(*solid);
      } else {
        const auto swatch = paint_swatch(fills->front());
        colour = swatch ? rgba(*swatch) : std::string(kClear);
      }
    }
    element["fillColor"] = std::move(colour);
  }
  if (const auto strokes = element.find("strokes");
      strokes != element.end() && strokes->is_array()) {
    const auto first = std::find_if(strokes->begin(), strokes->end(), visible);
    const auto swatch = first == strokes->end() ? std::nullopt : paint_swatch(*first);
    if (swatch) {
      element["strokeColor"] = rgba(*swatch);
    } else if (strokes->empty()) {
      element["strokeColor"] = kClear;
    }
  }
}

namespace detail {

std::vector<Json> paints_for(const Json& element, bool stroke) {
  return stroke ? effective_strokes(element) : effective_fills(element);
}

void store_paints(Json& element, bool stroke, std::vector<Json> paints) {
  if (stroke) {
    set_strokes(element, std::move(paints));
  } else {
    set_fills(element, std::move(paints));
  }
}

bool is_object(const Json& value) { return value.is_object(); }

}  // namespace detail

void round_points(Json& element) {
  if (!element.is_object()) return;
  const auto stored = element.find("vector");
  if (stored == element.end()) return;
  double r = num(element, "cornerRadius", 0);
  if (!(r >= 0)) r = 0;
  auto network = quadrel_doc::json_io::read<quadrel_doc::vector::VectorNetwork>(*stored);
  if (!network) return;
  quadrel_doc::vector::VectorNetwork n = std::move(*network);
  for (auto& vertex : n.vertices) vertex.corner_radius = static_cast<float>(r);
  *stored = quadrel_doc::vector::to_tree(n);
}

std::optional<std::string> host_of(std::string_view link) {
  if (const auto scheme = link.find("://"); scheme != std::string_view::npos) {
    link.remove_prefix(scheme + 3);
  }
  link = link.substr(0, link.find_first_of("/?#"));
  if (const auto at = link.rfind('@'); at != std::string_view::npos) link.remove_prefix(at + 1);
  link = link.substr(0, link.find(':'));
  if (link.empty()) return std::nullopt;
  return std::string(link);
}

}  // namespace zefra_core::session::element_ops
