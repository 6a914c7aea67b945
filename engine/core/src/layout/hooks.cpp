#include "zefra_core/layout/hooks.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zefra_core::hooks {

namespace qd = quadrel_doc;

Slot<MeasureFn> MEASURE;
Slot<BaselineFn> BASELINE;

namespace {

// The font size, at least 1; a size that is not a number counts as 1.
double font_of(const qd::node::TextProps& text) {
  return std::fmax(static_cast<double>(text.style.font_size), 1.0);
}

// Unicode scalar values of UTF-8 text: every byte that does not continue a sequence.
std::size_t scalars(std::string_view line) {
  return static_cast<std::size_t>(std::count_if(line.begin(), line.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
  }));
}

}  // namespace

qd::geom::Vec2 estimate_text(const qd::node::TextProps& text, std::optional<float> max_width) {
  const double f = font_of(text);
  const bool wraps = max_width && *max_width > 0;
  const double limit = max_width ? static_cast<double>(*max_width) : 0.0;
  double lines = 0;
  double widest = 0;
  std::string_view rest = text.content;
  for (;;) {
    const std::size_t cut = rest.find('\n');
    const std::string_view line = rest.substr(0, cut);
    double w = static_cast<double>(scalars(line)) * f * 0.6;
    if (wraps) {
      lines += std::max(std::ceil(w / limit), 1.0);
      w = std::min(w, limit);
    } else {
      lines += 1;
    }
    widest = std::max(widest, w);
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 1);
  }
  const double h = std::max(lines * 1.2 * f, 1.2 * f);
  const double w = max_width ? limit : widest;
  return {static_cast<float>(std::fmax(w, 1.0)), static_cast<float>(std::fmax(h, 1.0))};
}

qd::geom::Vec2 measure_text(const qd::node::TextProps& text, std::optional<float> max_width) {
  if (const MeasureFn fn = MEASURE.get()) return fn(text, max_width);
  return estimate_text(text, max_width);
}

float first_baseline(const qd::node::TextProps& text, qd::geom::Vec2 size) {
  if (const BaselineFn fn = BASELINE.get()) return fn(text, size);
  return static_cast<float>(0.9 * font_of(text));
}

}  // namespace zefra_core::hooks
