// The crop of a picture paint: which part of the picture an element filled (or stroked) with it
// shows, stretched to the element's box. `act` starts a crop, moves or scales the picture under
// the element, drags the element box as a window over a fixed picture, or removes the crop, on
// one element record. Used by the board operation "imageCrop".
#pragma once

#include <array>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/result.hpp"

namespace zefra_core::image_crop {

using Json = nlohmann::json;

// The request's "factor" when it is a number of any JSON form.
std::optional<double> f(const Json& request);

// A JSON value as exactly two (four) numbers; none unless it is an array of that length whose
// items are all numbers.
std::optional<std::array<double, 2>> arr2(const Json& v);
std::optional<std::array<double, 4>> arr4(const Json& v);

// Applies the request's "action" to the paint it names in `record` (changed in place) and answers
// {"picture": [x, y, width, height]}, the whole picture's rectangle on the board afterwards (null
// after "reset"), or the refusal; a refused record is left as it was.
quadrel_doc::Result<Json> act(Json& record, const Json& request);

}  // namespace zefra_core::image_crop
