// Small canvas interactions the shell drives one request at a time: typing a spacing value while a
// spacing handle is active, the hover dwell timer, the eyedropper's pointer flow, the reset of the
// typed-opacity state and the pick behind the context menu. `step` is the one entry point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zefra_app::input {
class App;
}

namespace zefra_app::small {

struct Small {
  bool opacity_pending = false;
  uint32_t opacity_digit = 0;
  double opacity_time = 0;
  bool dwell_armed = false;
  double dwell_target[4] = {0, 0, 0, 0};
  double dwell_start = 0;
  bool dwell_fired = false;
  int eyedrop_state = 2;  // 0 started, 1 following the pointer, 2 finished or idle
  double eyedrop_x = 0, eyedrop_y = 0;
  uint8_t eyedrop_mode = 0;
  std::optional<std::string> spacing_text;
  uint64_t spacing_target = 0;
  bool spacing_fresh = false;

  std::string spacing_begin(uint64_t target, double value);
  // 0 no entry, 1 edited, 2 commit, 3 cancelled, 4 not handled.
  int spacing_key(uint32_t key, std::string_view text, uint64_t mods);
};

struct Answer {
  std::vector<double> numbers;
  int64_t code = 0;
  std::string text;
};

// Runs one named operation; an unknown name answers code -2.
Answer step(input::App& app, std::string_view op, const std::vector<double>& numbers,
            std::string_view text, const std::vector<uint32_t>& rows);

}  // namespace zefra_app::small
