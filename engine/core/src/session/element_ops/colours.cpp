// Colour taking, the colours an element shows, and colour replacement.
#include <nlohmann/json.hpp>

#include "zefra_core/session/text_runs.hpp"
#include "zefra_core/session/element_ops.hpp"

namespace zefra_core::session::element_ops {

namespace {

std::optional<std::string> colour_at(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

// The topmost visible solid paint takes the colour; without one the top paint becomes solid.
void take_on_paints(std::vector<Json>& paints, std::string_view colour) {
  for (auto it = paints.rbegin(); it != paints.rend(); ++it) {
    if (!it->is_object()) continue;
    const auto visible = it->find("visible");
    if (visible != it->end() && visible->is_boolean() && !visible->get<bool>()) continue;
    const auto type = colour_at(*it, "type");
    if (type && *type != "solid") continue;
    if (auto c = keep_alpha(colour, colour_at(*it, "color"))) (*it)["color"] = std::move(*c);
    return;
  }
  const auto c = keep_alpha(colour, std::nullopt);
  if (!c) return;
  Json fresh{{"type", "solid"}, {"color", *c}};
  Json& top = paints.back();
  if (top.is_object()) {
    if (const auto opacity = top.find("opacity"); opacity != top.end() && !opacity->is_null()) {
      fresh["opacity"] = *opacity;
    }
  }
  top = std::move(fresh);
}

void take_on_key(Json& element, const char* key, std::string_view colour) {
  if (auto c = keep_alpha(colour, colour_at(element, key))) element[key] = std::move(*c);
}

const Json* array_at(const Json& element, const char* key) {
  if (!element.is_object()) return nullptr;
  const auto it = element.find(key);
  return it != element.end() && it->is_array() ? &*it : nullptr;
}

void paint_colours(const Json& paint, std::vector<std::string>& out) {
  if (auto c = colour_at(paint, "color")) out.push_back(rgba(*c));
  const Json* stops = array_at(paint, "stops");
  if (!stops) return;
  for (const Json& stop : *stops) {
    if (auto c = colour_at(stop, "color")) out.push_back(rgba(*c));
  }
}

void replace_at(Json& obj, const char* key, const std::string& from, const std::string& to) {
  if (!obj.is_object()) return;
  const auto it = obj.find(key);
  if (it != obj.end() && it->is_string() && rgba(it->get<std::string>()) == from) *it = to;
}

void replace_in_paints(Json& element, const char* key, const std::string& from,
                       const std::string& to) {
  const auto list = element.find(key);
  if (list == element.end() || !list->is_array()) return;
  for (Json& paint : *list) {
    if (!paint.is_object()) continue;
    replace_at(paint, "color", from, to);
    const auto stops = paint.find("stops");
    if (stops == paint.end() || !stops->is_array()) continue;
    for (Json& stop : *stops) replace_at(stop, "color", from, to);
  }
}

}  // namespace

void take_colour(Json& element, std::string_view colour, std::string_view target) {
  if (!element.is_object()) return;
  const std::string k = kind(element);
  if (one_of(k, {"image", "gif", "video", "audio", "model", "web", "file"})) return;
  if (k == "text") {
    style_all_text(element, Json{{"colourKeepAlpha", std::string(colour)}});
    return;
  }
  if (target == "stroke" || one_of(k, {"line", "arrow", "freedraw"})) {
    const Json* strokes = array_at(element, "strokes");
    if (strokes && !strokes->empty()) {
      std::vector<Json> paints(strokes->begin(), strokes->end());
      take_on_paints(paints, colour);
      set_strokes(element, std::move(paints));
      return;
    }
    const auto c = keep_alpha(colour, colour_at(element, "strokeColor"));
    if (!c) return;
    element["strokeColor"] = *c;
    const auto width = element.find("strokeWidth");
    if (width != element.end() && width->is_number() && width->get<double>() <= 0) *width = 1.0;
    return;
  }
  if (k == "note") {
    take_on_key(element, "fillColor", colour);
    return;
  }
  const Json* fills = array_at(element, "fills");
  if (fills && !fills->empty()) {
    std::vector<Json> paints(fills->begin(), fills->end());
    take_on_paints(paints, colour);
    set_fills(element, std::move(paints));
    return;
  }
  take_on_key(element, "fillColor", colour);
}

std::vector<std::string> used_colours(const Json& element, bool dark) {
  std::vector<std::string> out;
  const std::string k = kind(element);
  if (one_of(k, {"rectangle", "ellipse", "diamond", "frame", "note"})) {
    for (const Json& paint : effective_fills(element)) {
      if (colour_at(paint, "type") == std::optional<std::string>("image")) continue;
      paint_colours(paint, out);
    }
  }
  if (!one_of(k, {"note", "image", "gif", "video"})) {
    if (const Json* strokes = array_at(element, "strokes")) {
      for (const Json& paint : *strokes) paint_colours(paint, out);
    } else {
      std::string c = rgba(colour_at(element, "strokeColor").value_or("#1E1E1EFF"));
      const bool on_board = !colour_at(element, "frameId");
      if (dark && on_board && c.rfind("#1E1E1E", 0) == 0) c = "#E3E3E8" + c.substr(7);
      if (alpha_of(c) != 0 && num(element, "strokeWidth", 1) > 0) out.push_back(std::move(c));
    }
  }
  if (const Json* effects = array_at(element, "effects")) {
    for (const Json& effect : *effects) {
      if (auto c = colour_at(effect, "color")) out.push_back(rgba(*c));
    }
  }
  if (const Json* runs = array_at(element, "textRuns")) {
    for (const Json& run : *runs) {
      const Json* style = run.is_object() && run.contains("style") ? &run["style"] : nullptr;
      out.push_back(rgba(style ? colour_at(*style, "color").value_or("#1E1E1EFF") : "#1E1E1EFF"));
    }
  }
  std::erase_if(out, [](const std::string& c) { return alpha_of(c) == 0; });
  return out;
}

void replace_colour(Json& element, std::string_view from, std::string_view to) {
  if (!element.is_object()) return;
  const std::string f = rgba(from);
  const std::string t = rgba(to);
  replace_at(element, "fillColor", f, t);
  replace_at(element, "strokeColor", f, t);
  replace_in_paints(element, "fills", f, t);
  replace_in_paints(element, "strokes", f, t);
  if (const auto effects = element.find("effects");
      effects != element.end() && effects->is_array()) {
    for (Json& effect : *effects) replace_at(effect, "color", f, t);
  }
  if (const auto runs = element.find("textRuns"); runs != element.end() && runs->is_array()) {
    for (Json& run : *runs) {
      if (!run.is_object()) continue;
      const auto style = run.find("style");
      if (style != run.end()) replace_at(*style, "color", f, t);
    }
  }
}

}  // namespace zefra_core::session::element_ops
