// Paste style, and the develop step of pictures.
#include <nlohmann/json.hpp>

#include "session/element_ops/develop.hpp"
#include "zefra_core/session/element_ops.hpp"
#include "zefra_core/session/text_runs.hpp"

namespace zefra_core::session::element_ops {

namespace {

bool is_picture(const std::string& k) { return k == "image" || k == "gif" || k == "video"; }

}  // namespace

void paste_style(Json& element, const Json& style) {
  if (!element.is_object() || !style.is_object()) return;
  if (const auto opacity = style.find("opacity"); opacity != style.end()) {
    element["opacity"] = *opacity;
  }
  if (is_picture(kind(element))) return;
  for (const char* key : {"strokeColor", "fillColor", "strokeWidth", "strokeStyle", "cornerRadius",
                          "fontSize", "fontFamily", "textAlign"}) {
    if (const auto it = style.find(key); it != style.end()) element[key] = *it;
  }
  const auto text_style = style.find("textStyle");
  if (text_style == style.end() || !text_style->is_object()) return;
  St s = St::of(*text_style);
  const auto text = element.find("text");
  const std::uint64_t length =
      text != element.end() && text->is_string() ? utf16_length(text->get<std::string>()) : 0;
  Json runs = Json::array();
  if (length > 0 && s.link) {
    runs.push_back(Json{{"start", 0}, {"end", length}, {"style", s.json()}});
    s.link.reset();
  }
  s.write_base(element);
  element["textRuns"] = std::move(runs);
}

void develop_step(Json& element, const Json& step) {
  if (!element.is_object() || !is_picture(kind(element)) || !step.is_object()) return;
  const auto merge = step.find("merge");
  if (merge == step.end()) return;
  const auto present = element.find("develop");
  Json settings = present != element.end() && present->is_object() ? *present : Json::object();
  if (merge->is_object()) {
    for (const auto& [key, value] : merge->items()) settings[key] = value;
  }
  element["develop"] = std::move(settings);
}

}  // namespace zefra_core::session::element_ops
