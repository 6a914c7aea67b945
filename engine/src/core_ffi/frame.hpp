// The call frame every C export of the engine runs in: reading request text (UTF-8, one JSON
// value), handing answers out as new C strings, and containing faults so that nothing unwinds
// into the caller. The board-session variant that also repairs the session lives in session.hpp;
// the shell's text callbacks and their adapters for the board library's layout are here too.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "zefra_engine/ce_base.h"

namespace quadrel_doc::node {
struct Node;
}

namespace zefra_engine {

// Writes "engine: <name> failed (a panic, caught): <message>" as one line to standard error.
void report_fault(std::string_view name, std::string_view message) noexcept;

// The renderer's element exports report each call here. The call trace is off for good, so this
// writes nothing; it keeps the one place where a trace would go.
void call_log(std::string_view name, std::uint64_t count) noexcept;

// Runs `body`; an exception from it (the board library's included) is reported with `name` and
// turns into `fallback`.
template <class R, class Body>
R guarded(std::string_view name, R fallback, Body&& body) noexcept {
  // The message is reported inside each handler, while the exception that holds it lives.
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    report_fault(name, e.what());
  } catch (const char* text) {
    report_fault(name, text ? text : "");
  } catch (const std::string& text) {
    report_fault(name, text);
  } catch (...) {
    report_fault(name, "");
  }
  return fallback;
}

// Runs `body` for an export without the frame: such an export must not fail on any input, and
// should anything inside still throw, it answers `fallback` without a message.
template <class R, class Body>
R contained(R fallback, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fallback;
  }
}

}  // namespace zefra_engine

namespace zefra_engine::core_ffi {

using Json = nlohmann::json;

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points beyond
// U+10FFFF).
bool valid_utf8(std::string_view bytes) noexcept;

// The text of a C string when the pointer is set and the bytes are UTF-8; read in place.
std::optional<std::string_view> text_input(const char* text) noexcept;

// The one JSON value of a C string (whitespace around it allowed), or none for a null pointer,
// bytes that are not UTF-8, a syntax error or anything after the value.
std::optional<Json> input(const char* text);

// A new C string holding the text, or null when the text holds a NUL byte.
char* output(std::string_view text);

// The compact text of a JSON value (keys in ascending order) as a new C string.
char* answer(const Json& value);

// A new array of the doubles for ce_doubles_free; null for none.
double* doubles_out(std::span<const double> items);

// ---- the shell's text callbacks ----

// The registered measure and baseline functions, or null before their registration.
CeTextMeasureFn text_measure() noexcept;
CeTextBaselineFn text_baseline() noexcept;

// Measures a text node with the shell's function: width and height, 0 and 0 without one.
// `limit` applies only when `limited`.
std::pair<float, float> measure_with_shell(const quadrel_doc::node::Node& node, bool limited,
                                           float limit);
// The first baseline of a text node in a box of that size from the shell's function; the box
// height without one.
float baseline_with_shell(const quadrel_doc::node::Node& node, float width, float height);

}  // namespace zefra_engine::core_ffi
