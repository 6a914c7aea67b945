// The editor state the application and the window share: the open document, the tool, the save
// error the editor shows with its retry, and the board-list closures the sidebar calls. Only the
// fields the application's own work reads or writes are here. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessary_app {

struct EditorState {
  using Path = std::filesystem::path;

  int tool = 0;  // 0: the select tool
  std::optional<Path> currentBoard;
  std::int64_t viewsVersion = 0;
  bool viewOnly = false;
  bool mapMode = false;
  bool windowButtons = true;

  // The last save's failure, shown with a retry; none after a good save.
  const std::optional<std::string>& saveError() const { return saveError_; }
  // Sets it when it differs, then tells `saveErrorChanged`.
  void setSaveError(std::optional<std::string> message) {
    if (message == saveError_) return;
    saveError_ = std::move(message);
    if (saveErrorChanged) saveErrorChanged();
  }
  std::function<void()> saveErrorChanged;

  // Board-list closures, installed at start-up.
  std::function<void(const Path&)> openBoard;
  std::function<void()> newBoard;
  std::function<void()> retrySave;
  std::function<void(const std::optional<std::string>&)> newBoardIn;
  std::function<void(const std::vector<Path>&)> trashBoards;
  std::function<void(const Path&, const std::string&)> renameBoard;
  std::function<void(const Path&)> duplicateBoard;
  std::function<void(const Path&)> trashBoard;

 private:
  std::optional<std::string> saveError_;
};

}  // namespace tessary_app
