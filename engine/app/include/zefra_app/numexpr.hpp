// Evaluation of the small arithmetic a person types into a numeric value on the canvas: numbers,
// + - * / ^, parentheses, percentages, "x" multiples of the current value, ignored unit suffixes,
// the word "mixed" for the current value and compound forms such as "+=10". Used by the typed
// spacing of the small canvas tools. Every failure gives an absent result.
#pragma once

#include <optional>
#include <string_view>

namespace zefra_app::numexpr {

// Nesting limit of parentheses, signs, exponents and compound forms.
inline constexpr int kMaxDepth = 64;

bool is_ws(char32_t c);

// `has_current` says whether `current` exists; `percent_literal` makes "%" a no-op.
std::optional<double> eval_at(std::string_view text, bool has_current, bool percent_literal,
                              int depth, double current);

}  // namespace zefra_app::numexpr
