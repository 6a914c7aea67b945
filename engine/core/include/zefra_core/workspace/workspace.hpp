// The workspace of the sidebar: the board and note packages of the workspace folder, arranged in
// user-made folders, in an order the user controls, with optional icons per board and links from
// folders to Eagle boards. One `Workspace` lives behind each workspace handle of the C interface;
// the shell sends it requests through `call` and stores the index text it answers as
// workspace.json. Nothing here touches files: packages found on disk arrive as the "scan" request.
//
// Boards are listed by path; folders, icons and Eagle links hang on board keys (the package path
// with symbolic links resolved), so a board reached through another path keeps them.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::workspace {

struct Folder {
  std::string id;  // made by the shell; not checked for uniqueness
  std::string name;
  std::optional<std::string> parent;  // none at the top level
  bool collapsed = false;             // hides the subfolders and boards in the tree
};

struct Board {
  std::string path;
  // Modification time of the content file in seconds since 1970; minus infinity when unknown.
  double modified = -std::numeric_limits<double>::infinity();
};

// One sidebar line: a folder (index into `folders`) or a board (index into `boards`).
struct Row {
  enum class Kind { Folder, Board };
  Kind kind;
  std::size_t index;
};

struct TreeRow {
  Row row;
  std::size_t depth;  // 0 at the top level
};

// A board as a request names it: its path and its key.
struct BoardRef {
  std::string path;
  std::string key;
};

struct Workspace {
  std::vector<std::string> order;  // package paths in sidebar order; new arrivals at the front
  std::vector<Folder> folders;     // the order among siblings is the display order
  std::vector<Board> boards;       // the packages of the last scan, in `order` order; not stored
  std::unordered_map<std::string, std::string> keys;  // path to key; from scans; not stored
  std::map<std::string, std::string> placement;       // board key to folder id
  std::map<std::string, std::string> icons;           // board key to icon
  std::map<std::string, std::string> eagle;           // folder id to Eagle board key

  // ---- model and index ----------------------------------------------------------------------

  // The workspace an index text describes; no text, or text that does not read, gives the empty
  // workspace. A cycle of folder parents is broken so that no folder goes missing.
  static Workspace from_index(std::optional<std::string_view> text);
  // The index text, byte for byte as `from_index` reads it back.
  std::string index() const;
  // {"boards", "folders", "placement", "icons", "eagle"}.
  nlohmann::json state() const;
  // The sidebar rows: each folder followed at once by its subfolders, then its boards.
  std::vector<TreeRow> tree() const;
  void walk(const std::optional<std::string>& parent, std::size_t depth, std::vector<TreeRow>& rows,
            std::size_t level) const;
  // Indexes into `boards` of the boards whose file stem contains the trimmed query.
  std::vector<std::size_t> filtered(std::string_view query) const;

  // The key of a path: its `keys` entry, else the path itself.
  const std::string& key(const std::string& path) const;

  // Sets (folder given) or removes one placement.
  void put(const std::string& board_key, const std::optional<std::string>& folder);
  void place(const std::vector<std::string>& board_keys, const std::optional<std::string>& folder);
  // Puts a new package at the front of `order`; false when it (or its key) is listed already.
  bool note(const std::string& path, const std::optional<std::string>& board_key);

  // Gives the first folder of each cycle of parent links no parent; true when one was cut.
  bool break_cycles();

  // ---- scan ---------------------------------------------------------------------------------

  // Reconciles the workspace with the packages the shell found: `listed` in the workspace folder,
  // `exists` among the remembered paths, their modification times and resolved keys.
  void scan(const std::vector<std::string>& listed, const std::vector<std::string>& exists,
            const std::unordered_map<std::string, double>& modified,
            const std::unordered_map<std::string, std::string>& found_keys);

  // ---- operations ---------------------------------------------------------------------------

  // The one entry of the shell: dispatches on "op"; changes answer {"state", "index"}, no change
  // answers {}, queries their own object, anything else {"error": "unknown op <op>"}.
  nlohmann::json call(const nlohmann::json& request);

  void move_boards(const std::vector<BoardRef>& refs, const std::optional<std::string>& folder,
                   const std::optional<BoardRef>& before);
  void trashed(const std::string& path);
  void duplicated(const std::string& from, const std::string& to,
                  const std::optional<std::pair<std::string, std::string>>& key_pair);
  void renamed(const std::string& from, const std::string& to,
               const std::optional<std::pair<std::string, std::string>>& key_pair);
  bool set_icon(const std::string& board_key, const std::optional<std::string>& icon);
  void new_folder(const std::string& id, const std::string& name,
                  const std::optional<std::string>& parent);
  bool rename_folder(const std::string& id, std::string_view name);
  bool move_folder(const std::string& id, const std::optional<std::string>& parent,
                   const std::optional<std::string>& before);
  bool delete_folder(const std::string& id);
  bool link_eagle(const std::optional<std::string>& folder,
                  const std::optional<std::string>& board_key);
  bool tidy_eagle_home();
};

// {"id", "name", "parent" (when there is one), "collapsed"}.
nlohmann::json folder_json(const Folder& folder);

}  // namespace zefra_core::workspace
