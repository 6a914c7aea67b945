#include "tessary_core/edit_ops.hpp"

#include "records_io.hpp"
#include "tessary_core/selection.hpp"

namespace tessary_core::EditOps {

namespace {

// The typeface a generic family stands for when no font is named.
std::string_view typefaceOf(CanvasElement::FontFamily f) {
  switch (f) {
    case CanvasElement::FontFamily::serif: return "New York";
    case CanvasElement::FontFamily::mono: return "SF Mono";
    case CanvasElement::FontFamily::rounded: return "SF Pro Rounded";
    case CanvasElement::FontFamily::sans: break;
  }
  return "SF Pro";
}

template <class T>
T enumOf(const detail::Json& v, std::optional<T> (*lookup)(std::string_view)) {
  std::optional<T> e = lookup(detail::str(v));
  if (!e) detail::json_io::invalid_value_of(v, "a known name");
  return *e;
}

}  // namespace

Style Style::of(const CanvasElement& e) {
  Style s;
  s.strokeColor = e.strokeColor();
  s.fillColor = e.fillColor();
  s.strokeWidth = e.strokeWidth();
  s.strokeStyle = e.strokeStyle();
  s.cornerRadius = e.cornerRadius();
  s.opacity = e.opacity();
  s.fontSize = e.fontSize();
  s.fontFamily = e.fontFamily();
  s.textAlign = e.textAlign();
  TextStyle t;
  t.family = e.fontName().value_or(std::string(typefaceOf(e.fontFamily())));
  t.weight = e.fontWeight();
  t.italic = e.italic();
  t.size = e.fontSize();
  t.lineHeight = e.lineHeight();
  t.letterSpacing = e.letterSpacing();
  t.color = e.strokeColor();
  t.textCase = e.textCase();
  t.decoration = e.textDecoration();
  t.features = e.fontFeatures();
  t.link = e.link();
  s.textStyle = t;
  return s;
}

Result<Style> readStyle(std::string_view text) {
  using namespace detail;
  return readText(text, [](const Json& v) {
    expectObject(v, "struct Style");
    Style s;
    s.strokeColor = need(v, "strokeColor", color);
    s.fillColor = need(v, "fillColor", color);
    s.strokeWidth = need(v, "strokeWidth", num);
    s.strokeStyle = need(v, "strokeStyle", [](const Json& e) { return enumOf(e, &strokeStyleNamed); });
    s.cornerRadius = need(v, "cornerRadius", num);
    s.opacity = need(v, "opacity", num);
    s.fontSize = need(v, "fontSize", num);
    s.fontFamily = need(v, "fontFamily", [](const Json& e) { return enumOf(e, &fontFamilyNamed); });
    s.textAlign = need(v, "textAlign", [](const Json& e) { return enumOf(e, &textAlignNamed); });
    opt(v, "textStyle", s.textStyle, detail::readTextStyle);
    return s;
  });
}

Result<std::string> styleJson(const Style& s) {
  using namespace detail;
  return writeText([&](TextWriter& w) {
    w.begin_object();
    w.key("strokeColor");
    writeColor(w, s.strokeColor);
    w.key("fillColor");
    writeColor(w, s.fillColor);
    w.key("strokeWidth");
    number(w, s.strokeWidth);
    w.key("strokeStyle");
    w.string(nameOf(s.strokeStyle));
    w.key("cornerRadius");
    number(w, s.cornerRadius);
    w.key("opacity");
    number(w, s.opacity);
    w.key("fontSize");
    number(w, s.fontSize);
    w.key("fontFamily");
    w.string(nameOf(s.fontFamily));
    w.key("textAlign");
    w.string(nameOf(s.textAlign));
    writeIf(w, "textStyle", s.textStyle, [&](const TextStyle& t) { write(w, t); });
    w.end_object();
  });
}

Result<nlohmann::json> pasteStyleParams(const Style& s) {
  Result<std::string> text = styleJson(s);
  if (!text) return Error{text.error()};
  Result<nlohmann::json> style = detail::json_io::parse(*text);
  if (!style) return Error{style.error()};
  return nlohmann::json{{"style", std::move(*style)}};
}

std::optional<Rect> bounds(std::span<const CanvasElement> elements) {
  std::optional<Rect> out;
  for (const CanvasElement& e : elements) {
    const Rect r = turnedBounds(e);
    out = out ? unite(*out, r) : r;
  }
  return out;
}

}  // namespace tessary_core::EditOps
