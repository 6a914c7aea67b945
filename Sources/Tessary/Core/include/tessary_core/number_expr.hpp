// The arithmetic every number field of the editor accepts in place of a plain number: sums,
// products, powers, changes relative to the current value ("+=2", "*50%"), percentages,
// multiples ("2x"), unit words and "mixed" for the current value. Pure functions; callers clamp
// and apply the result.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary_core::NumberExpr {

// The value of `text`, or none when it is not a valid expression or its value is not finite.
// `current` is the field's value (none when it shows several values); `percentField` says the
// field's own unit is a percentage, where 50% means 50. `depth` is 0 from callers.
std::optional<double> eval(std::string_view text, std::optional<double> current,
                           bool percentField = false, int depth = 0);

// The text shown for a value: rounded to two decimals, without trailing zeros.
std::string format(double value);

}  // namespace tessary_core::NumberExpr
