// Small JSON readers and writers of the insertion and placement services that other operations
// share: a point read from a two-number array, a box written as an array, and the comparable
// values of an item of an outside picture library.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session {

// The first two numbers of an array as 32-bit floats; none when the value is not an array, has
// fewer than two items, or either of the first two is not a number.
std::optional<std::pair<float, float>> point2(const nlohmann::json& value);

namespace placement {
// The four numbers in order, each non-finite one as null.
nlohmann::json arr(const std::array<double, 4>& box);
}  // namespace placement

namespace assets {
// {"tags": tags when an array, else [], "rating": rating when an integer that fits a signed
// 64-bit number, else 0, "note": note when a string, else ""}.
nlohmann::json eagle_values(const nlohmann::json& tags, const nlohmann::json& rating,
                            const nlohmann::json& note);
}  // namespace assets

}  // namespace zefra_core::session
