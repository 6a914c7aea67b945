// One per-layer export setting of an element, as the export panel lists it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessary_core {

struct ExportRow {
  std::string format;
  std::optional<double> scale, width, height;
  std::optional<std::string> suffix;
  std::optional<std::int64_t> loops, fps;
  std::optional<bool> sound;
  friend bool operator==(const ExportRow&, const ExportRow&) = default;
};

}  // namespace tessary_core
