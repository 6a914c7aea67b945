// The asset keeper: moves the files of the open board's assets folder that nothing on the board
// names any more to the Trash a short while after the last edit, and brings them back when the
// board names them again (after an undo, say). Files are never deleted, never moved during a
// gesture, and only on the board library's answer about which files the board uses.
//
// What it has trashed is kept on disk per package (in the data root's "Asset Keeper" folder), so
// a file trashed before a restart or before another board was opened still comes back.
//
// The application drives it from the main thread: `opened` when a package opens, `edited` after
// every edit, `sweep` when the timer that `arm` set fires. File moves run on its own serial queue.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct CeSession;

namespace tessary_core {

class AssetKeeper {
 public:
  using Path = std::filesystem::path;

  // The board library's answer about the board: its element count and which of the asked file
  // names (NFC) the board names.
  struct Used {
    long elements = 0;
    std::set<std::string> names;
  };

  // The names among `names` that the board JSON names anywhere (element files and posters, image
  // paints of fills and strokes, style paints, or any other value): a string "assets/<name>" or
  // "<folder>/assets/<name>", compared in NFC; a name below a sub-folder keeps the sub-folder.
  static std::optional<Used> usedIn(std::string_view boardJson,
                                    const std::vector<std::string>& names, const Path& folder);
  // The same for the open board of the board library (its board JSON); none without a session.
  static std::optional<Used> usedBy(CeSession* session, const std::vector<std::string>& names,
                                    const Path& folder);

  // ---- what the application provides ----
  // The board's answer for these names, none when the library cannot answer (core mode off).
  std::function<std::optional<Used>(const std::vector<std::string>& names, const Path& folder)>
      used;
  // A gesture is live or a mouse button is down.
  std::function<bool()> busy;
  // Arms the one-shot sweep timer (replacing a pending one) for this many seconds.
  std::function<void(double)> arm;
  // Runs work on the main thread (default: kept until the next `drain`).
  std::function<void(std::function<void()>)> toMain;
  // False in a scripted run without ZEFRA_ASSET_SWEEP.
  bool enabled = true;

  AssetKeeper();
  ~AssetKeeper();
  AssetKeeper(const AssetKeeper&) = delete;
  AssetKeeper& operator=(const AssetKeeper&) = delete;

  // A board package opened (none: a board without package); loads what was trashed for it.
  void opened(const std::optional<Path>& folder);
  void edited();
  void schedule(double seconds);
  void sweep();
  // Brings back the trashed files the board names again.
  void restore();
  // Waits until the file moves queued so far are done, then runs their main-thread work when
  // there is no `toMain`.
  void drain();

  const std::optional<Path>& folder() const { return folder_; }
  // File name in the assets folder to its location in the Trash.
  const std::map<std::string, Path>& trashed() const { return trashed_; }
  // The last delay given to `schedule` that armed the timer; none when nothing is pending.
  std::optional<double> pending() const { return pending_; }

 private:
  struct Queue;
  void record();
  std::optional<Path> assetsFolder() const;

  std::optional<Path> folder_;
  std::map<std::string, Path> trashed_;
  std::optional<double> pending_;
  std::unique_ptr<Queue> io_;
  std::shared_ptr<bool> alive_;
};

}  // namespace tessary_core
