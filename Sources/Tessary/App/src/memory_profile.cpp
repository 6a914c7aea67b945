#include "tessary_app/memory_profile.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tessary_app/launch.hpp"

namespace tessary_app::memory_profile {

namespace {
std::string& chosen() {
  static std::string p = "normal";
  return p;
}
}  // namespace

std::string choose(const Machine& m, const std::optional<std::string>& override) {
  if (override) return *override;
  if (m.ramGB <= 8.5) return "low";
  if (m.gpu && m.gpu->find("Intel") != std::string::npos) return "low";
  if (m.gpu && !m.unified && m.workingSetGB < 2.5) return "low";
  if (m.ramGB >= 31) return "high";
  return "normal";
}

std::map<std::string, std::string> variables(const std::string& profile) {
  if (profile == "low") {
    return {{"CE_POOL256", "4"},    {"CE_POOL1024", "4"},  {"CE_POOL2048", "2"},
            {"CE_MAX_PLAYING", "8"}, {"CE_MAX_PROXY", "40"}, {"CE_MAX_SPRITE", "192"}};
  }
  if (profile == "high") return {{"CE_POOL256", "8"}, {"CE_POOL1024", "12"}, {"CE_POOL2048", "6"}};
  return {};
}

std::string line(const std::string& profile, const Machine& m) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "memory profile: %s (RAM %.0f GB, GPU %s, working set %.1f GB)",
                profile.c_str(), m.ramGB, m.gpu ? m.gpu->c_str() : "?", m.workingSetGB);
  return buf;
}

Machine thisMachine() {
  Machine m;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && size > 0) m.ramGB = double(pages) * double(size) / double(1ull << 30);
  return m;
}

std::string apply() {
  const Machine m = thisMachine();
  const std::string p = choose(m, Launch::env("CE_PROFILE"));
  for (const auto& [name, value] : variables(p)) setenv(name.c_str(), value.c_str(), 0);
  chosen() = p;
  std::printf("%s\n", line(p, m).c_str());
  return p;
}

const std::string& profile() { return chosen(); }

}  // namespace tessary_app::memory_profile
