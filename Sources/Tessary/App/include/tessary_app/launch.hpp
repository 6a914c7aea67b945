// The process entry's gate to its launch arguments and environment, and the data roots every other
// part of the program derives its paths from. A scripted run (one started with a flag naming a
// scripted check, benchmark or screenshot run) keeps all its data, settings and caches in a
// throw-away folder under the temporary folder; a normal run uses the XDG data and cache folders.
// Qt-free; the settings store that follows the same split is in settings.hpp.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary_app {

using Path = std::filesystem::path;

// The launch arguments and environment, fixed by `start` before anything reads them. A build
// without TESSARY_LAUNCH_ARGS keeps only the program path and an empty environment.
struct Launch {
  static void start(int argc, const char* const* argv, const char* const* envp);
  static const std::vector<std::string>& arguments();
  static const std::map<std::string, std::string>& environment();
  static std::optional<std::string> env(const std::string& name);
  // Tests: replaces both values (and forgets the roots computed from them).
  static void replace(std::vector<std::string> arguments, std::map<std::string, std::string> env);
};

// The exact flags that make a run scripted.
bool isScriptedFlag(std::string_view flag);
// True when some launch argument is a scripted flag; computed from the current `Launch`.
bool scripted();
// The argument after the first occurrence of `flag`; none when absent or last.
std::optional<std::string> arg(const std::vector<std::string>& args, std::string_view flag);
// Whether `flag` occurs in the arguments.
bool hasArg(const std::vector<std::string>& args, std::string_view flag);

// The data and cache roots of a run.
struct Roots {
  Path root;       // the data root (`AppData.root`, `dataDir`)
  Path caches;     // the caches root
  Path sandbox;    // the scripted run's throw-away folder (empty in a normal run)
  Path boardsDir;  // root / "Boards"
  Path cacheDir;   // caches / "ZefraNativeSpike": per-board caches
  Path cachesDir;  // ZEFRA_CACHES_DIR, else caches / "ZefraNativeMetal"
};
// The roots for a run of the given kind with the given environment.
Roots rootsFor(bool scripted, const std::map<std::string, std::string>& env);
// The roots of this run.
const Roots& roots();

}  // namespace tessary_app
