// The look of one element captured for copy and paste of styles, and the common bounding box of
// a list of turned elements.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/result.hpp"

namespace tessary_core::EditOps {

struct Style {
  RGBA strokeColor;
  RGBA fillColor;
  double strokeWidth = 0;
  CanvasElement::StrokeStyle strokeStyle = CanvasElement::StrokeStyle::solid;
  double cornerRadius = 0;
  double opacity = 1;
  double fontSize = 20;
  CanvasElement::FontFamily fontFamily = CanvasElement::FontFamily::sans;
  CanvasElement::TextAlign textAlign = CanvasElement::TextAlign::left;
  std::optional<TextStyle> textStyle;

  // The element's nine plain fields and the character style of its text properties.
  static Style of(const CanvasElement& e);
  friend bool operator==(const Style&, const Style&) = default;
};

// The first nine keys are required; "textStyle" is optional.
Result<Style> readStyle(std::string_view text);
Result<std::string> styleJson(const Style& s);
// The parameters of the "pasteStyle" operation: {"style": the style's object}.
Result<nlohmann::json> pasteStyleParams(const Style& s);

// The union of each element's turned box; none (the null rectangle) for no elements.
std::optional<Rect> bounds(std::span<const CanvasElement> elements);

}  // namespace tessary_core::EditOps
