// The element record's JSON form: one object per element in the board JSON, the board library's
// answers and whole-element requests. Written sparsely (a key only when its value differs from a
// fresh element's, with fixed exceptions) and read strictly: a value of the wrong type fails the
// element, except the kind (unknown reads as image) and six lenient keys.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/result.hpp"

namespace tessary_core {

// One element from a parsed object; the message names the failing key and why.
Result<CanvasElement> readElementValue(const nlohmann::json& v);
Result<CanvasElement> readElement(std::string_view text);
// A list of elements; one element that fails fails the list.
Result<std::vector<CanvasElement>> readElements(std::string_view text);

// Compact JSON text; fails only on a number JSON cannot hold (not finite).
Result<std::string> elementJson(const CanvasElement& e);
Result<std::string> elementsJson(std::span<const CanvasElement> list);
// The element as a parsed object, for requests that nest it.
Result<nlohmann::json> elementTree(const CanvasElement& e);

}  // namespace tessary_core
