// The develop settings of pictures as the style step changes them.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session::element_ops {

// Applies one develop step to a picture, animated picture or video record; other records stay.
// The step {"merge": settings} merges the settings into the record's "develop" object; other
// step forms belong to the develop presets and change nothing here.
void develop_step(nlohmann::json& element, const nlohmann::json& step);

}  // namespace zefra_core::session::element_ops
