// TextLayout: the shell's measure of an element's text, laid out with the installed fonts
// (fontconfig picks the face, FreeType gives advances, kerning and line metrics). Paragraphs break
// at line feeds and wrap at spaces, a word wider than the wrap width breaks between characters.
// Safe to call from any thread.
#pragma once

#include <optional>

#include "tessary_core/canvas_element.hpp"

namespace tessary_core {

struct TextLayout {
  struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };
  // The size of the element's text laid out unwrapped (no width) or wrapped at `wrap`.
  static Size measure(const CanvasElement& e, std::optional<double> wrap);
  // The distance from the top of a box of this size to the first baseline of the element's text
  // laid out in it (wrapped at the box width, placed by the vertical alignment).
  static double firstBaseline(const CanvasElement& e, double width, double height);
};

}  // namespace tessary_core
