#include "tessary_app/launch.hpp"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "tessary_core/files.hpp"

namespace tessary_app {

namespace {

struct LaunchState {
  std::mutex lock;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;
  std::optional<Roots> roots;
};

LaunchState& launchState() {
  static LaunchState state;
  return state;
}

// The scripted checks, benchmarks and screenshot runs that a launch argument can start.
constexpr std::string_view kScriptedFlags[] = {
    "--idletest", "--typefaceaudit", "--aibench", "--styleaudit", "--prefetchtest",
    "--droptest", "--maptypetest", "--suggesttest", "--similarmaptest", "--similarv2test",
    "--similarloadtest", "--similarlayouttest", "--pinvisualtest", "--assettest",
    "--assetlinktest", "--abouttest", "--copytest", "--introtest", "--intro",
    "--onboardingshot", "--shortcutsshot", "--trashundotest", "--modaltest",
    "--shelfrulestest", "--shelfbendfilm", "--shelfshot", "--replay", "--updatetest",
    "--telemetrytest", "--bugreporttest", "--colourbench", "--cliptest", "--groupshot",
    "--uishot", "--textaudit", "--studioaudit", "--pickershot", "--opentime", "--zoombench",
    "--modebench", "--factsbench", "--dragbench", "--soak", "--shots", "--videoshot",
    "--videobench", "--makepreviews", "--xfbench", "--opsbench", "--selallbench", "--albench",
    "--dropaudit", "--zefraimport", "--migratetest", "--zefracoverage", "--zefrahostiletest",
    "--zefraownedtest", "--migratecrash", "--migratepathstest", "--webaudit", "--clipaudit",
    "--eagleaudit", "--boardaudit", "--noteaudit", "--shellshots", "--textfilm", "--wallaudit",
    "--videotest", "--draftbench", "--figmashots"};

}  // namespace

void Launch::start(int argc, const char* const* argv, const char* const* envp) {
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  if (argc > 0 && argv[0]) args.emplace_back(argv[0]);
#ifdef TESSARY_LAUNCH_ARGS
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  for (const char* const* e = envp; e && *e; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
#else
  (void)envp;
#endif
  replace(std::move(args), std::move(env));
}

void Launch::replace(std::vector<std::string> arguments, std::map<std::string, std::string> env) {
  LaunchState& s = launchState();
  std::lock_guard<std::mutex> g(s.lock);
  s.arguments = std::move(arguments);
  s.environment = std::move(env);
  s.roots.reset();
}

const std::vector<std::string>& Launch::arguments() { return launchState().arguments; }
const std::map<std::string, std::string>& Launch::environment() {
  return launchState().environment;
}

std::optional<std::string> Launch::env(const std::string& name) {
  const auto& e = environment();
  auto it = e.find(name);
  if (it == e.end()) return std::nullopt;
  return it->second;
}

bool isScriptedFlag(std::string_view flag) {
  return std::find(std::begin(kScriptedFlags), std::end(kScriptedFlags), flag) != std::end(kScriptedFlags);
}

bool scripted() {
  const auto& args = Launch::arguments();
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return isScriptedFlag(a); });
}

std::optional<std::string> arg(const std::vector<std::string>& args, std::string_view flag) {
  auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

bool hasArg(const std::vector<std::string>& args, std::string_view flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

Roots rootsFor(bool isScripted, const std::map<std::string, std::string>& env) {
  Roots r;
  if (isScripted) {
    auto tmp = env.find("TMPDIR");
    Path base = tmp != env.end() && !tmp->second.empty() ? Path(tmp->second)
                                                         : std::filesystem::temp_directory_path();
    r.sandbox = base / "ZefraNativeScripted";
    r.root = r.sandbox;
    r.caches = r.sandbox / "Caches";
  } else {
    r.root = tessary_core::files::dataRoot();
    r.caches = tessary_core::files::cachesRoot();
  }
  r.boardsDir = r.root / "Boards";
  r.cacheDir = r.caches / "ZefraNativeSpike";
  auto caches = env.find("ZEFRA_CACHES_DIR");
  r.cachesDir = caches != env.end() ? Path(caches->second) : r.caches / "ZefraNativeMetal";
  return r;
}

const Roots& roots() {
  LaunchState& s = launchState();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.roots) {
    const bool isScripted = std::any_of(s.arguments.begin(), s.arguments.end(),
                                        [](const std::string& a) { return isScriptedFlag(a); });
    s.roots = rootsFor(isScripted, s.environment);
  }
  return *s.roots;
}

}  // namespace tessary_app
