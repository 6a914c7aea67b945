// The workspace: the folder of board and note packages and the tree of folders the sidebar files
// them in. The tree lives in the board library behind a workspace handle; `Workspace` sends it one
// JSON request per change, stores the index it answers as workspace.json, publishes the state it
// answers, lists the folder and does the file work (copy, move, Trash) itself.
//
// The naming requests (`Workspace::names` and the helpers after it) need no handle: every new
// package, duplicate, rename and asset file takes its name from the library's rules.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/result.hpp"

struct CeWorkspace;

namespace tessary_core {

class Workspace {
 public:
  using Path = std::filesystem::path;

  struct Board {
    Path url;
    double modified = 0;  // seconds since 1970; the distant past when unknown
    friend bool operator==(const Board&, const Board&) = default;
  };
  struct Folder {
    std::string id;
    std::string name;
    std::optional<std::string> parent;
    bool collapsed = false;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct Row {
    std::variant<Folder, Board> item;
    int depth = 0;
    friend bool operator==(const Row&, const Row&) = default;
  };

  // The date of a board whose modification time is unknown.
  static constexpr double kDistantPast = -62135596800.0;

  // Opens the workspace of `dir` (made when missing) from its workspace.json, scans the folder
  // and tidies the Eagle home.
  explicit Workspace(Path dir);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const Path& dir() const { return dir_; }
  const std::vector<Board>& boards() const { return boards_; }
  const std::vector<Folder>& folders() const { return folders_; }
  const std::map<std::string, std::string>& placement() const { return placement_; }
  const std::map<std::string, std::string>& icons() const { return icons_; }
  const std::map<std::string, std::string>& eagleBoards() const { return eagleBoards_; }

  // Called after every publish (at least once per published state).
  std::function<void()> changed;
  // How a package leaves the disk; the default moves it to the Trash and sets `lastTrashedTo`.
  std::function<Result<void>(const Path&)> remove;
  // Where the default `remove` last put a package; none when the Trash said nothing.
  static std::optional<Path> lastTrashedTo;

  void scan();
  std::vector<Row> tree();
  std::string newFolder(const std::string& name, const std::optional<std::string>& parent = {});
  void place(const std::vector<Path>& boards, const std::optional<std::string>& folder);
  void moveBoards(const std::vector<Path>& boards, const std::optional<std::string>& folder,
                  const std::optional<Path>& before = {});
  Result<Path> duplicate(const Path& package);
  Result<Path> rename(const Path& package, const std::string& name);
  void note(const Path& package);
  Result<void> trash(const Path& package);
  void deleteFolder(const std::string& id);
  void setCollapsed(const std::string& id, bool collapsed);
  void renameFolder(const std::string& id, const std::string& name);
  void moveFolder(const std::string& id, const std::optional<std::string>& parent,
                  const std::optional<std::string>& before = {});
  std::vector<Board> filtered(const std::string& query);
  void setIcon(const Path& board, const std::optional<std::string>& icon);
  void linkEagle(const std::string& folder, const Path& board);

  std::optional<std::string> eagleFolder(const Path& board) const;
  std::optional<Path> eagleBoard(const std::string& folder) const;
  bool isEagleBoard(const Path& board) const;

  // The key of a package: its path with symbolic links resolved.
  static std::string key(const Path& url);

  // ---- naming requests ----

  // The library's answer to a naming request (compact JSON text of an object); {} on failure.
  static std::string names(std::string_view requestJson);
  // The first free "name.ext" / "name n.ext" in `folder` (gives up, taken or not, at n = 10001).
  static Path free(const std::string& name, const std::string& ext, const Path& folder);
  // The file name under which a file is stored in an assets folder; "file" on failure.
  static std::string assetName(const std::string& name);
  // The cleaned new name of a package, none when it keeps its name.
  static std::optional<std::string> renameTarget(const std::string& name,
                                                 const std::string& current);
  static std::optional<std::string> rehome(const std::string& path, const std::string& home,
                                           const std::string& user);
  struct OldWorkspaces {
    std::vector<std::string> candidates;
    std::vector<std::pair<std::string, std::string>> excluded;  // path, reason
  };
  static OldWorkspaces oldWorkspacePaths(const std::vector<std::string>& known,
                                         const std::vector<std::string>& found,
                                         const std::string& home, const std::string& user);

 private:
  // Sends one request; writes the index and publishes the state it answers.
  nlohmann::json call(const nlohmann::json& request);
  void publish(const nlohmann::json& state);

  Path dir_;
  std::vector<Board> boards_;
  std::vector<Folder> folders_;
  std::map<std::string, std::string> placement_;
  std::map<std::string, std::string> icons_;
  std::map<std::string, std::string> eagleBoards_;
  CeWorkspace* core_ = nullptr;
  std::mutex lock_;
};

}  // namespace tessary_core
