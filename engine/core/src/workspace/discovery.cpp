#include "zefra_core/workspace/discovery.hpp"

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "workspace/unicode.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;
using zefra::id_list;
using zefra::text_or;

// The roots of user folders: the system's own and the one of paths stored on a Mac.
constexpr std::string_view kUserRoots[] = {"/home/", "/Users/"};

// Markers are tested on the lower-cased path. Each list holds the Mac folders and their
// counterparts here: the XDG trash ($XDG_DATA_HOME/Trash, .Trash-<uid> on other volumes), the
// XDG cache ($XDG_CACHE_HOME) and the runtime and temporary folders.
constexpr std::string_view kTrash[] = {"/.trash/", "/.trashes/", "/.local/share/trash/",
                                       "/.trash-"};
constexpr std::string_view kBackup[] = {".backupdb/", "/.timemachine/", "/.mobilebackups/",
                                        ".previous.backup"};
constexpr std::string_view kTemporaryPrefixes[] = {
    "/private/tmp/", "/tmp/",     "/private/var/folders/", "/var/folders/", "/var/tmp/",
    "/dev/shm/",     "/run/user/"};
constexpr std::string_view kApp = ".app/contents/";
constexpr std::string_view kDeveloper[] = {"/node_modules/", "/.git/", "/library/caches/",
                                           "/.build/", "/.cache/"};

bool contains_any(std::string_view s, std::span<const std::string_view> markers) {
  for (std::string_view m : markers) {
    if (s.find(m) != std::string_view::npos) return true;
  }
  return false;
}

bool starts_with_any(std::string_view s, std::span<const std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (s.starts_with(p)) return true;
  }
  return false;
}

bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string_view without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// Inside the home folder (or its /private twin) a path is no temporary folder, even when the
// home itself lies under one.
bool inside_home(std::string_view p, std::string_view home) {
  if (home.size() < 2) return false;
  const std::string own = std::string(home) + "/";
  const std::string twin = "/private" + own;
  return p.starts_with(own) || p.starts_with(twin);
}

std::optional<std::string_view> exclusion(std::string_view p, std::string_view home, bool found) {
  const std::string lower = unicode::lower(p);
  if (contains_any(lower, kTrash)) return kInTrash;
  if (contains_any(lower, kBackup)) return kInBackup;
  if (!found) return std::nullopt;
  if (!inside_home(p, home) && starts_with_any(lower, kTemporaryPrefixes)) return kInTemporary;
  if (lower.find(kApp) != std::string::npos) return kInApp;
  if (contains_any(lower, kDeveloper)) return kInDeveloperFolder;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> rehome(std::string_view path, std::string_view home,
                                  std::string_view user) {
  for (std::string_view root : kUserRoots) {
    if (!path.starts_with(root)) continue;
    const std::size_t slash = path.find('/', root.size());
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view old_user = path.substr(root.size(), slash - root.size());
    if (home.empty() || old_user == user) return std::nullopt;
    // A ".." anywhere (the old user's name included) could lead out of the new home folder.
    if (has_parent_component(path)) return std::nullopt;
    return std::string(without_trailing_slashes(home)) + std::string(path.substr(slash));
  }
  return std::nullopt;
}

Json old_workspace_paths(const Json& request) {
  const std::string home =
      std::string(without_trailing_slashes(unicode::nfc(text_or(request, "home", ""))));
  const std::string user = text_or(request, "user", "");
  Json candidates = Json::array();
  Json excluded = Json::array();
  std::unordered_set<std::string> listed;
  auto add = [&](const std::string& path, const char* from) {
    if (listed.insert(path).second) candidates.push_back({{"path", path}, {"from", from}});
  };
  for (const char* from : {"known", "found"}) {
    const bool found = std::string_view(from) == "found";
    for (const std::string& entry : id_list(request, from)) {
      std::string p = unicode::nfc(unicode::trim(entry, unicode::is_white_space));
      if (p.empty()) continue;
      if (p == "~") {
        p = home;
      } else if (p.starts_with("~/")) {
        p = home + p.substr(1);
      }
      if (!p.starts_with("/")) continue;
      const std::string_view bare = without_trailing_slashes(p);
      p = bare.empty() ? "/" : std::string(bare);
      if (const std::optional<std::string_view> why = exclusion(p, home, found)) {
        excluded.push_back({{"path", p}, {"why", *why}});
        continue;
      }
      add(p, from);
      if (const std::optional<std::string> moved = rehome(p, home, user)) add(*moved, from);
    }
  }
  return {{"candidates", std::move(candidates)}, {"excluded", std::move(excluded)}};
}

}  // namespace zefra_core::workspace
