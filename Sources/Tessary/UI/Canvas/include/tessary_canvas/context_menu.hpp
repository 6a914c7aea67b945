// The canvas's context menu and board commands: the menu built for one secondary click (the
// pick under the pointer, "Select Layer", the form for a selection or for empty board), the
// canvas colours, and the command selectors the canvas answers from menus. Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "tessary_core/rgba.hpp"

namespace tessary_canvas {

// The Qt property that carries a menu item's action selector ("copy:").
inline constexpr const char* kMenuActionProperty = "tessaryAction";

struct CanvasColor {
  const char* title;
  std::optional<tessary_core::RGBA> color;  // none: the theme's canvas colour
};
// Tags 0 to 5, in menu order.
const std::array<CanvasColor, 6>& canvasColors();

// The kind names of "Convert To", by tag.
inline constexpr std::array<const char*, 3> kConvertKinds = {"rectangle", "ellipse", "diamond"};

}  // namespace tessary_canvas
