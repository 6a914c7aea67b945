// The renderer's memory profile: once per launch, before the renderer is made, the machine is
// sorted into "low", "normal" or "high" from its memory and graphics device, and the profile's
// texture-pool and playback limits are exported as CE_* environment variables (never replacing a
// value already set).
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tessary_app::memory_profile {

struct Machine {
  double ramGB = 0;
  // The graphics device, when one is known: its name, unified memory, working set in GB.
  std::optional<std::string> gpu;
  bool unified = true;
  double workingSetGB = 0;
};

// The profile for the machine; `override` (CE_PROFILE) names it directly.
std::string choose(const Machine& m, const std::optional<std::string>& override);
// The variables a profile sets (none for "normal" or an unknown name).
std::map<std::string, std::string> variables(const std::string& profile);
// The log line "memory profile: ...".
std::string line(const std::string& profile, const Machine& m);

// This machine (physical memory from the system; no graphics device is known before the
// renderer exists).
Machine thisMachine();
// Chooses, exports without overwriting, prints the line; answers the profile.
std::string apply();
// The profile chosen by `apply` ("normal" before).
const std::string& profile();

}  // namespace tessary_app::memory_profile
