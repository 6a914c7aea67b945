// The call frame: request reading, answer writing, fault lines, the free exports and the shell's
// text callbacks with their adapters.
#include "core_ffi/frame.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/node.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_engine {

void report_fault(std::string_view name, std::string_view message) noexcept {
  static constexpr std::string_view kLead = "engine: ";
  static constexpr std::string_view kMiddle = " failed (a panic, caught): ";
  try {
    std::string line;
    line.reserve(kLead.size() + name.size() + kMiddle.size() + message.size() + 1);
    line.append(kLead).append(name).append(kMiddle).append(message).push_back('\n');
    // One write, so that lines of faults on other threads never interleave with this one.
    std::fwrite(line.data(), 1, line.size(), stderr);
  } catch (...) {
    std::fputs("engine: a fault was caught\n", stderr);
  }
  std::fflush(stderr);
}

void call_log(std::string_view, std::uint64_t) noexcept {}

}  // namespace zefra_engine

namespace zefra_engine::core_ffi {

namespace {

std::atomic<CeTextMeasureFn> TEXT_MEASURE{nullptr};
std::atomic<CeTextBaselineFn> TEXT_BASELINE{nullptr};

// The compact measuring record of a text node; none when it would hold a NUL byte.
std::optional<std::string> measuring_record(const quadrel_doc::node::TextProps& props) {
  std::string record =
      zefra_core::zefra::text_element(props).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (record.find('\0') != std::string::npos) return std::nullopt;
  return record;
}

const quadrel_doc::node::TextProps& props_of(const quadrel_doc::node::Node& node) {
  static const quadrel_doc::node::TextProps kNone;
  const auto* text = node.kind.get_if<quadrel_doc::node::NodeKind::Text>();
  return text ? text->props : kNone;
}

std::pair<float, float> measure_props(const quadrel_doc::node::TextProps& props, bool limited,
                                      float limit) {
  const CeTextMeasureFn measure = TEXT_MEASURE.load(std::memory_order_acquire);
  if (!measure) return {0, 0};
  const std::optional<std::string> record = measuring_record(props);
  if (!record) return {0, 0};
  double width = 0;
  double height = 0;
  measure(record->c_str(), limited ? static_cast<double>(limit) : -1.0, &width, &height);
  return {static_cast<float>(width), static_cast<float>(height)};
}

float baseline_props(const quadrel_doc::node::TextProps& props, float width, float height) {
  const CeTextBaselineFn baseline_fn = TEXT_BASELINE.load(std::memory_order_acquire);
  if (!baseline_fn) return height;
  const std::optional<std::string> record = measuring_record(props);
  if (!record) return height;
  double baseline = height;
  baseline_fn(record->c_str(), width, height, &baseline);
  return static_cast<float>(baseline);
}

// The board layout's hooks: the shell's callbacks behind the library's own signatures. A fault
// inside measures nothing rather than unwinding into the layout.
quadrel_doc::geom::Vec2 layout_measure(const quadrel_doc::node::TextProps& props,
                                       std::optional<float> max_width) {
  try {
    const auto [w, h] = measure_props(props, max_width.has_value(), max_width.value_or(0));
    return {w, h};
  } catch (...) {
    return {0, 0};
  }
}

float layout_baseline(const quadrel_doc::node::TextProps& props, quadrel_doc::geom::Vec2 size) {
  try {
    return baseline_props(props, size.x, size.y);
  } catch (...) {
    return size.y;
  }
}

// Fills a set-once slot; false when it was filled before.
template <class Fn>
bool fill_once(std::atomic<Fn>& slot, Fn fn) noexcept {
  if (!fn) return false;
  Fn empty = nullptr;
  return slot.compare_exchange_strong(empty, fn, std::memory_order_acq_rel,
                                      std::memory_order_acquire);
}

}  // namespace

bool valid_utf8(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (std::size_t i = 2; i <= n; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += n + 1;
  }
  return true;
}

std::optional<std::string_view> text_input(const char* text) noexcept {
  if (!text) return std::nullopt;
  const std::string_view bytes(text);
  if (!valid_utf8(bytes)) return std::nullopt;
  return bytes;
}

std::optional<Json> input(const char* text) {
  const std::optional<std::string_view> bytes = text_input(text);
  if (!bytes) return std::nullopt;
  quadrel_doc::Result<Json> parsed = quadrel_doc::json_io::parse(*bytes);
  if (!parsed) return std::nullopt;
  return std::move(parsed).value();
}

char* output(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return nullptr;
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) throw std::bad_alloc();
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* answer(const Json& value) {
  return output(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

double* doubles_out(std::span<const double> items) {
  if (items.empty()) return nullptr;
  auto* out = static_cast<double*>(std::malloc(items.size_bytes()));
  if (!out) throw std::bad_alloc();
  std::memcpy(out, items.data(), items.size_bytes());
  return out;
}

CeTextMeasureFn text_measure() noexcept {
  return TEXT_MEASURE.load(std::memory_order_acquire);
}

CeTextBaselineFn text_baseline() noexcept {
  return TEXT_BASELINE.load(std::memory_order_acquire);
}

std::pair<float, float> measure_with_shell(const quadrel_doc::node::Node& node, bool limited,
                                           float limit) {
  return measure_props(props_of(node), limited, limit);
}

float baseline_with_shell(const quadrel_doc::node::Node& node, float width, float height) {
  return baseline_props(props_of(node), width, height);
}

}  // namespace zefra_engine::core_ffi

namespace ffi = zefra_engine::core_ffi;

extern "C" {

CE_API void ce_core_string_free(char* text) {
  std::free(text);
}

CE_API void ce_gm_free(char* text) {
  std::free(text);
}

CE_API void ce_doubles_free(double* items, uint64_t count) {
  if (!items || count == 0) return;
  std::free(items);
}

CE_API void ce_core_set_text_measure(CeTextMeasureFn measure) {
  if (ffi::fill_once(ffi::TEXT_MEASURE, measure)) zefra_core::hooks::MEASURE.set(&ffi::layout_measure);
}

CE_API void ce_core_set_text_baseline(CeTextBaselineFn baseline) {
  if (ffi::fill_once(ffi::TEXT_BASELINE, baseline)) {
    zefra_core::hooks::BASELINE.set(&ffi::layout_baseline);
  }
}

}  // extern "C"
