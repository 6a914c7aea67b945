// The style step: one named action applied to one element record.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "session/element_ops/develop.hpp"
#include "zefra_core/session/text_runs.hpp"
#include "zefra_core/session/element_ops.hpp"

namespace zefra_core::session::element_ops {

namespace {

// ---- reading step values ----

double step_number(const Json& step, const char* key) {
  const auto it = step.find(key);
  return it != step.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::size_t step_index(const Json& step) {
  const auto it = step.find("index");
  return it != step.end() && it->is_number_unsigned() ? it->get<std::size_t>() : 0;
}

bool step_flag(const Json& step, const char* key) {
  const auto it = step.find(key);
  return it != step.end() && it->is_boolean() && it->get<bool>();
}

std::string step_text(const Json& step, const char* key, std::string_view def = "") {
  const auto it = step.find(key);
  return it != step.end() && it->is_string() ? it->get<std::string>() : std::string(def);
}

Json step_value(const Json& step, const char* key) {
  const auto it = step.find(key);
  return it != step.end() ? *it : Json();
}

// Numbers are written as floating point; a value that is not finite as null.
Json number_json(double v) { return std::isfinite(v) ? Json(v) : Json(); }

Json numbers_json(const std::vector<double>& values) {
  Json out = Json::array();
  for (const double v : values) out.push_back(number_json(v));
  return out;
}

// The element's array of exactly `n` entries as numbers (non-numbers as 0), else none.
std::optional<std::vector<double>> numbers_at(const Json& element, const char* key,
                                              std::size_t n) {
  const auto it = element.find(key);
  if (it == element.end() || !it->is_array() || it->size() != n) return std::nullopt;
  std::vector<double> out;
  for (const Json& v : *it) out.push_back(v.is_number() ? v.get<double>() : 0.0);
  return out;
}

bool matches(const Json& step, const char* filter, const Json& element, const char* key) {
  const auto list = step.find(filter);
  if (list == step.end() || !list->is_array()) return true;
  const auto own = element.find(key);
  const std::string value =
      own != element.end() && own->is_string() ? own->get<std::string>() : std::string();
  return std::any_of(list->begin(), list->end(), [&](const Json& entry) {
    return entry.is_string() && entry.get_ref<const std::string&>() == value;
  });
}

// ---- actions ----

using Action = void (*)(Json& element, const Json& step);

void set_fields(Json& element, const Json& step) {
  const auto fields = step.find("fields");
  if (fields == step.end() || !fields->is_object()) return;
  // A style never renames an element: its id is how the commit finds the node.
  if (fields->contains("id")) return;
  for (const auto& [key, value] : fields->items()) put(element, key, value);
}

// The key a generic action names; none for "id", which no style step may rewrite.
std::optional<std::string> generic_key(const Json& step) {
  std::string key = step_text(step, "key");
  if (key == "id") return std::nullopt;
  return key;
}

void toggle(Json& element, const Json& step) {
  const auto key = generic_key(step);
  if (!key) return;
  const auto it = element.find(*key);
  const bool now =
      it != element.end() && it->is_boolean() ? it->get<bool>() : step_flag(step, "default");
  element[*key] = !now;
}

void list_add(Json& element, const Json& step) {
  const auto key = generic_key(step);
  if (!key) return;
  const auto it = element.find(*key);
  Json list = it != element.end() && it->is_array() && !step_flag(step, "fresh") ? *it
                                                                                 : Json::array();
  list.push_back(step_value(step, "item"));
  element[*key] = std::move(list);
}

void list_set(Json& element, const Json& step) {
  const auto key = generic_key(step);
  if (!key) return;
  const auto it = element.find(*key);
  const std::size_t index = step_index(step);
  if (it == element.end() || !it->is_array() || index >= it->size()) return;
  (*it)[index] = step_value(step, "item");
}

void list_remove(Json& element, const Json& step) {
  const auto key = generic_key(step);
  if (!key) return;
  const auto it = element.find(*key);
  const std::size_t index = step_index(step);
  if (it != element.end() && it->is_array() && index < it->size()) it->erase(index);
  if (it != element.end() && it->is_array() && it->empty()) element.erase(it);
}

std::vector<Json> paints_of_step(const Json& step) {
  const auto it = step.find("paints");
  if (it == step.end() || !it->is_array()) return {};
  return std::vector<Json>(it->begin(), it->end());
}

void fills(Json& element, const Json& step) { set_fills(element, paints_of_step(step)); }

void strokes(Json& element, const Json& step) { set_strokes(element, paints_of_step(step)); }

void add_fill(Json& element, const Json& step) {
  std::vector<Json> paints = effective_fills(element);
  paints.push_back(step_value(step, "paint"));
  set_fills(element, std::move(paints));
}

void add_stroke(Json& element, const Json& step) {
  std::vector<Json> paints = effective_strokes(element);
  paints.push_back(step_value(step, "paint"));
  set_strokes(element, std::move(paints));
}

void gradient(Json& element, const Json& step) {
  paint_at(element, step_flag(step, "stroke"), step_index(step), [&](Json& paint) {
    paint["handles"] = step_value(step, "handles");
    paint["stops"] = step_value(step, "stops");
  });
}

void image_fill(Json& element, const Json& step) {
  paint_at(element, step_flag(step, "stroke"), step_index(step), [&](Json& paint) {
    paint["type"] = "image";
    paint["file"] = step_value(step, "file");
    paint.erase("color");
    paint.erase("stops");
    paint.erase("handles");
    const auto scale = paint.find("scale");
    if (scale == paint.end() || scale->is_null()) paint["scale"] = "fill";
  });
}

void effects(Json& element, const Json& step) {
  const auto list = step.find("list");
  if (list == step.end() || !list->is_array() || list->empty()) {
    element.erase("effects");
  } else {
    element["effects"] = *list;
  }
}

void add_effect(Json& element, const Json& step) {
  const auto it = element.find("effects");
  Json list = it != element.end() && it->is_array() ? *it : Json::array();
  list.push_back(step_value(step, "effect"));
  element["effects"] = std::move(list);
}

void radius(Json& element, const Json& step) {
  element["cornerRadius"] = number_json(step_number(step, "value"));
  element.erase("cornerRadii");
}

void corner(Json& element, const Json& step) {
  const double r = num(element, "cornerRadius", 0);
  std::vector<double> radii = numbers_at(element, "cornerRadii", 4).value_or(std::vector(4, r));
  radii[std::min<std::size_t>(step_index(step), 3)] = step_number(step, "value");
  const bool even = std::all_of(radii.begin(), radii.end(), [&](double v) { return v == radii[0]; });
  if (even) {
    element.erase("cornerRadii");
  } else {
    element["cornerRadii"] = numbers_json(radii);
  }
  element["cornerRadius"] = number_json(radii[0]);
}

void dash(Json& element, const Json& step) {
  const double v = step_number(step, "value");
  if (!(v > 0)) {
    element.erase("strokeDashes");
    return;
  }
  double gap = v;
  const auto it = element.find("strokeDashes");
  if (it != element.end() && it->is_array() && it->size() >= 2 && (*it)[1].is_number()) {
    gap = (*it)[1].get<double>();
  }
  element["strokeDashes"] = numbers_json({v, gap});
}

void dash_gap(Json& element, const Json& step) {
  const auto it = element.find("strokeDashes");
  if (it == element.end() || !it->is_array() || it->empty() || !(*it)[0].is_number()) return;
  const double d = (*it)[0].get<double>();
  *it = numbers_json({d, step_number(step, "value")});
}

void stroke_side(Json& element, const Json& step) {
  const double w = num(element, "strokeWidth", 2);
  std::vector<double> sides = numbers_at(element, "strokeSides", 4).value_or(std::vector(4, w));
  sides[std::min<std::size_t>(step_index(step), 3)] = step_number(step, "value");
  element["strokeSides"] = numbers_json(sides);
}

void stroke_sides(Json& element, const Json& step) {
  double w = num(element, "strokeWidth", 2);
  if (!(w > 0)) w = 1;
  const std::string mode = step_text(step, "mode", "all");
  static constexpr std::string_view kSides[] = {"top", "right", "bottom", "left"};
  if (mode == "all") {
    element.erase("strokeSides");
  } else if (const auto side = std::find(std::begin(kSides), std::end(kSides), mode);
             side != std::end(kSides)) {
    std::vector<double> sides(4, 0.0);
    sides[static_cast<std::size_t>(side - std::begin(kSides))] = w;
    element["strokeSides"] = numbers_json(sides);
  } else if (mode == "custom") {
    const auto it = element.find("strokeSides");
    if (it == element.end() || it->is_null()) element["strokeSides"] = numbers_json({w, w, w, w});
  }
}

void arc(Json& element, const Json& step) {
  std::vector<double> values = numbers_at(element, "arc", 3).value_or(std::vector{0.0, 1.0, 0.0});
  values[std::min<std::size_t>(step_index(step), 2)] = step_number(step, "value");
  if (values == std::vector{0.0, 1.0, 0.0}) {
    element.erase("arc");
  } else {
    element["arc"] = numbers_json(values);
  }
}

void picture_link(Json& element, const Json& step) {
  const auto source = element.find("source");
  const auto link = element.find("link");
  const bool no_source = source == element.end() || source->is_null();
  const bool has_link = link != element.end() && !link->is_null();
  const char* key = no_source && has_link ? "link" : "source";
  Json value = step_value(step, "value");
  if (value.is_string() && value.get_ref<const std::string&>().empty()) value = nullptr;
  put(element, key, std::move(value));
}

void take_colour_step(Json& element, const Json& step) {
  take_colour(element, step_text(step, "colour", "#000000"), step_text(step, "target", "fill"));
}

void replace_colour_step(Json& element, const Json& step) {
  replace_colour(element, step_text(step, "from"), step_text(step, "to"));
}

void develop(Json& element, const Json& step) {
  const auto each = step.find("each");
  if (each != step.end() && each->is_object()) {
    const auto id = element.find("id");
    const std::string own = id != element.end() && id->is_string() ? id->get<std::string>() : "";
    const auto found = each->find(own);
    if (found == each->end()) return;
    develop_step(element, Json{{"merge", *found}});
    return;
  }
  develop_step(element, step);
}

void text_action(Json& element, const Json& step) {
  if (has_text(element)) style_all_text(element, step);
}

void paragraph_action(Json& element, const Json& step) {
  if (has_text(element)) paragraph(element, step);
}

void grade_action(Json& element, const Json& step) { grade(element, step); }

const std::unordered_map<std::string_view, Action>& actions() {
  static const std::unordered_map<std::string_view, Action> table{
      {"set", set_fields},
      {"toggle", toggle},
      {"listAdd", list_add},
      {"listSet", list_set},
      {"listRemove", list_remove},
      {"fills", fills},
      {"addFill", add_fill},
      {"strokes", strokes},
      {"addStroke", add_stroke},
      {"gradient", gradient},
      {"imageFill", image_fill},
      {"effects", effects},
      {"addEffect", add_effect},
      {"radius", radius},
      {"corner", corner},
      {"dash", dash},
      {"dashGap", dash_gap},
      {"strokeSide", stroke_side},
      {"strokeSides", stroke_sides},
      {"arc", arc},
      {"pictureLink", picture_link},
      {"takeColour", take_colour_step},
      {"replaceColour", replace_colour_step},
      {"develop", develop},
      {"text", text_action},
      {"paragraph", paragraph_action},
      {"grade", grade_action},
  };
  return table;
}

}  // namespace

void style_step(Json& element, const Json& step) {
  if (!element.is_object() || !step.is_object()) return;
  if (!matches(step, "kinds", element, "kind") || !matches(step, "only", element, "id")) return;
  const auto name = step.find("do");
  if (name == step.end() || !name->is_string()) return;
  const auto& table = actions();
  const auto action = table.find(name->get_ref<const std::string&>());
  if (action != table.end()) action->second(element, step);
}

}  // namespace zefra_core::session::element_ops
