// Reader of the older workspace packages (".zefra" folders holding the SQLite database
// "Workspace/workspace.sqlite" and asset files under "assets/canvases/"). The database is copied
// (with its write-ahead log) into a private temporary folder and only the copy is opened, so the
// package is never changed. Used by start-up migration, the launch argument that opens an older
// package, its import into the workspace and the collector's migration of old notes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/result.hpp"

struct sqlite3;

namespace tessary_core {

class ZefraPackage {
 public:
  using Path = std::filesystem::path;

  struct CanvasInfo {
    std::string id;
    std::string name;
    std::int64_t elementCount = 0;  // length of the stored body text
    friend bool operator==(const CanvasInfo&, const CanvasInfo&) = default;
  };
  struct Node {
    std::string id;
    std::string kind;
    std::optional<std::string> parent;
    std::string name;
    friend bool operator==(const Node&, const Node&) = default;
  };

  // An asset reference of a canvas body to its file, none when it has no safe file.
  using AssetResolver = std::function<std::optional<Path>(const std::string& reference)>;
  struct Imported {
    BoardDocument doc;
    std::map<std::string, int> skipped;
  };
  // The importer of the earlier whiteboard format: (body, resolver, canvas folder, essentials,
  // outside).
  using Importer = std::function<Imported(const nlohmann::json& body, const AssetResolver& resolve,
                                          const Path& folder, bool essentials, bool outside)>;

  // Copies the database and opens the copy; "Could not read <path>" when there is none.
  static Result<std::unique_ptr<ZefraPackage>> open(const Path& package);
  ~ZefraPackage();
  ZefraPackage(const ZefraPackage&) = delete;
  ZefraPackage& operator=(const ZefraPackage&) = delete;

  const Path& url() const { return url_; }
  std::optional<std::string> lastOpenedCanvasID() const;
  // Most recently opened first; canvases without a stored body are left out.
  std::vector<CanvasInfo> canvases() const;
  std::vector<Node> nodes() const;
  // The JSON objects of a note body that is an array.
  Result<std::vector<nlohmann::json>> noteBlocks(const std::string& nodeId) const;
  // SHA-256 (64 lower-case hex digits) of the canvases' and notes' ids, kinds and update times.
  std::string fingerprint() const;
  // The canvas converted by the importer, its references resolved inside the package only.
  Imported loadCanvas(const std::string& canvasId, bool essentials, bool outside,
                      const Importer& importer) const;

  // Rows of a query with text arguments; a failing statement gives no rows.
  std::vector<std::vector<std::optional<std::string>>> rows(
      const std::string& sql, const std::vector<std::string>& args = {}) const;
  // The parsed body of a node; "The canvas is empty" when it has none.
  Result<nlohmann::json> body(const std::string& nodeId) const;

  // The private copy's folder (deleted with the reader).
  const Path& copyFolder() const { return copy_; }

 private:
  ZefraPackage() = default;
  Path url_;
  Path copy_;
  sqlite3* db_ = nullptr;
};

}  // namespace tessary_core
