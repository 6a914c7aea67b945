// The usage-statistics recorder the ce_tel_* exports feed: the gesture count with its sampling
// and the queue of recorded events. One recorder per process, present only while usage
// statistics run; every access holds its mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zefra_engine::tel {

// Session modes, by index.
inline constexpr const char* kModeNames[5] = {"board", "grid", "map", "lens", "similar"};

// The smoothness of one sampled gesture: frames per second at the median and the slow end, each
// rounded (halves away from zero), or none when not finite.
struct Smooth {
  std::string kind;  // "zoom", "pan" or "drag"
  std::optional<double> fpsP50, fpsP5;
};

// The smoothness record of a gesture of the given kind, or none for a kind that is not measured.
std::optional<Smooth> smooth(std::string_view kind, std::uint64_t frames, double seconds,
                             double worstMs, double maxFps);

struct Event {
  std::string name;
  std::string properties;  // JSON object text
};

struct Recorder {
  std::mutex lock;
  std::uint32_t mode = 0;      // index into kModeNames
  std::uint64_t pics = 0;      // the latest picture count of the board
  double lastInput = 0;        // seconds since the process's monotonic start
  std::uint64_t gestureCount = 0;
  std::vector<Event> queued;

  // Counts one gesture and records every twentieth long enough to measure (the 1st, 21st ...).
  void gesture(std::string_view kind, std::uint64_t frames, double seconds, double worstMs,
               double maxFps, double now);
};

// The running recorder, or null while usage statistics are off.
std::shared_ptr<Recorder> current();
// Makes `recorder` the running one (null stops recording).
void install(std::shared_ptr<Recorder> recorder);
// Seconds since the process's monotonic start.
double now();

}  // namespace zefra_engine::tel
