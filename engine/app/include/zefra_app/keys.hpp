// Keyboard shortcuts of the canvas. The input state machine runs App::key_down (keys.cpp) for every
// key press that no crop or plug-in tool consumed; these helpers are its public pieces.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zefra_app/input.hpp"

namespace zefra_app::keys {

// The tool a one-character text switches to, with or without Shift.
std::optional<uint8_t> tool_for_key(std::string_view chars, bool shift);

// Sets the action to Command with the name (and two numbers) and marks the answer handled.
void cmd(input::Answer& a, const char* name);
void cmd2(input::Answer& a, const char* name, double x, double y);

}  // namespace zefra_app::keys
