// The arrangement facts of a selection: whether its elements may be spaced together, and when
// they sit evenly in a row, a column or a grid, the gaps, rows, centres and spacing handles the
// canvas draws. Only reads the session.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session {

class Session;

// {} when the elements are not smart; {"tidy": fewer than 100} when they are but not evenly
// arranged; else {"gapX", "gapY", "gaps", "items", "kind", "rows"}.
nlohmann::json smart_info(const Session& s, const std::vector<std::string>& ids);

}  // namespace zefra_core::session
