// Older workspace packages (".zefra") on disk: which of the paths the shell gathered are worth
// offering for import and which are skipped and why, and the rewriting of a stored path that
// names another account's home folder into the current one. Pure functions, reached through the
// "oldWorkspacePaths" and "rehome" requests of `names`.
//
// User folders are "/home/<user>/" here and "/Users/<user>/" in paths stored on a Mac; both are
// rehomed. The skip rules know the Trash, backup, temporary, application and cache folders of
// both systems (XDG locations by their defaults under the home folder).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::workspace {

// The reasons an entry is excluded, as answered.
inline constexpr std::string_view kInTrash = "in the Trash";
inline constexpr std::string_view kInBackup = "a Time Machine backup";
inline constexpr std::string_view kInTemporary = "a temporary folder";
inline constexpr std::string_view kInApp = "inside an app";
inline constexpr std::string_view kInDeveloperFolder = "a developer or cache folder";

// {"known": [paths], "found": [paths], "home": text, "user": text} ->
// {"candidates": [{"path", "from"}], "excluded": [{"path", "why"}]}.
nlohmann::json old_workspace_paths(const nlohmann::json& request);

// The path moved into `home` when it lies in another user's folder; none when it is not in a
// user folder, lies in `user`'s own, `home` is empty, or a ".." component could make it leave
// the home folder. Works on the bytes given; normalises nothing.
std::optional<std::string> rehome(std::string_view path, std::string_view home,
                                  std::string_view user);

}  // namespace zefra_core::workspace
