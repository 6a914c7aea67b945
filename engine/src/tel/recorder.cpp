#include "tel/recorder.hpp"

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core_ffi/frame.hpp"
#include "zefra_app/input.hpp"
#include "zefra_engine/ce_tel.h"

namespace zefra_engine::tel {

namespace {

constexpr double kShortest = 0.2;  // seconds: shorter gestures are not measured
constexpr std::uint64_t kSampleEvery = 20;
constexpr double kRateCap = 240;   // frames per second without a known screen rate

std::mutex& installLock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Recorder>& installed() {
  static std::shared_ptr<Recorder> r;
  return r;
}

std::optional<double> rounded(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  return std::round(v);  // halves away from zero
}

}  // namespace

std::optional<Smooth> smooth(std::string_view kind, std::uint64_t frames, double seconds,
                             double worstMs, double maxFps) {
  std::string mapped;
  if (kind == "pinch" || kind == "magnify" || kind == "zoom") mapped = "zoom";
  else if (kind == "scroll" || kind == "pan") mapped = "pan";
  else if (kind == "drag" || kind == "move") mapped = "drag";
  else return std::nullopt;
  const double limit = maxFps > 0 ? maxFps : kRateCap;
  const double median = std::min(double(frames) / seconds, limit);
  const double slow = worstMs > 0 ? std::min(1000 / worstMs, median) : median;
  return Smooth{mapped, rounded(median), rounded(slow)};
}

void Recorder::gesture(std::string_view kind, std::uint64_t frames, double seconds,
                       double worstMs, double maxFps, double t) {
  lastInput = t;
  ++gestureCount;
  // The count includes the gestures too short to measure.
  if (!(seconds >= kShortest) || gestureCount % kSampleEvery != 1) return;
  const std::optional<Smooth> s = smooth(kind, frames, seconds, worstMs, maxFps);
  if (!s) return;
  const nlohmann::json properties{
      {"mode", kModeNames[mode < 5 ? mode : 0]},
      {"kind", s->kind},
      {"fps_p50", s->fpsP50 ? nlohmann::json(*s->fpsP50) : nlohmann::json()},
      {"fps_p5", s->fpsP5 ? nlohmann::json(*s->fpsP5) : nlohmann::json()},
      {"pics", pics}};
  queued.push_back({"smooth", properties.dump()});
}

std::shared_ptr<Recorder> current() {
  std::lock_guard lock(installLock());
  return installed();
}

void install(std::shared_ptr<Recorder> recorder) {
  std::lock_guard lock(installLock());
  installed() = std::move(recorder);
}

double now() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace zefra_engine::tel

void ce_tel_gesture(const char* kind, uint64_t frames, double seconds, double worst_ms,
                    double max_fps) {
  namespace tel = zefra_engine::tel;
  zefra_engine::guarded("ce_tel_gesture", 0, [&] {
    const double t = tel::now();
    const std::shared_ptr<tel::Recorder> r = tel::current();
    if (!r) return 0;
    // The same lossy UTF-8 reading as the key text of an event.
    const std::string name = kind ? zefra_app::input::from_c(CeEvent{}, kind).chars : std::string();
    std::lock_guard lock(r->lock);
    r->gesture(name, frames, seconds, worst_ms, max_fps, t);
    return 0;
  });
}
