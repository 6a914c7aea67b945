// AppDelegate: the owner of the long-lived objects of the one board window (scene store, editor
// state, workspace, canvas, window) and the application's side of start-up, window events,
// termination and the current board: opening, the start guard, autosave and saving on the serial
// save queue "board.save". Main thread only, except the save work on the save queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary_app/editor_state.hpp"
#include "tessary_core/board.hpp"
#include "tessary_core/scene_store.hpp"

class QTimer;

namespace tessary_core {
class CoreQueue;
class Workspace;
}
namespace tessary_canvas {
class CanvasView;
}

namespace tessary_app {

class BoardWindow;

class AppDelegate {
 public:
  using Path = std::filesystem::path;

  // Creates the scene store, editor state and workspace (over the run's boards folder).
  AppDelegate();
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // ---- start-up and termination ----
  // Builds menu, canvas and window, shows it and opens the start board.
  void applicationDidFinishLaunching();
  // The last chance to persist: saves and waits (with a bound) for the core and save queues.
  // Answers the exit code: 1 when the last save failed or did not finish, else 0. Runs once.
  int applicationWillTerminate();

  // ---- window events ----
  bool windowShouldClose();
  void goToBackground();
  void leaveBackground();
  // A request to show the application again (a second launch, the taskbar).
  bool reopen();

  // ---- the current board ----
  void openBoard(const Path& url);
  void openStartBoard();
  void openSomeBoard();
  void newDocument();
  void boardReady();
  void documentEdited();
  void saveNow();
  // Where a board that lay at `url` when the move count was `since` must be written now.
  static std::optional<Path> saveTarget(const Path& url, std::uint64_t since);

  // ---- document commands ----
  void openDocument();
  void saveDocumentAs();
  void revealBoard();
  void duplicateBoard(const Path& url);
  void wireBoards();

  // Waits until every write queued so far has landed, at most `bound`; false when it has not.
  bool waitForSaves(std::chrono::milliseconds bound);
  // Whether the last save that finished failed.
  bool lastSaveFailed() const { return lastSaveFailed_->load(); }

  // The serial queue of every board package write.
  static tessary_core::CoreQueue& saveQueue();
  // The board that stopped the previous launch while opening, standardised; none.
  static std::optional<std::string> startCrashed;
  // The start guard's file in the data folder.
  static Path openingFile();

  tessary_core::SceneStore scene;
  BoardWindow* window = nullptr;
  tessary_canvas::CanvasView* canvas = nullptr;
  EditorState editor;
  std::unique_ptr<tessary_core::Workspace> workspace;
  std::vector<std::string> args;
  bool inBackground = false;
  bool holdForTour = false;
  bool backgroundAfterFullScreen = false;

 private:
  void openStartBoardGuarded(const Path& url);
  void showError(const std::string& text);
  // One "[stats]" line of the renderer's statistics and the resident memory.
  void printStats() const;
  // The board changed since it was opened or last queued for saving.
  bool changedSinceSave() const;
  bool performMenu(std::string_view action, int tag);
  bool answersMenu(std::string_view action) const;

  std::unique_ptr<QTimer> autosaveTimer_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Shared with queued writes, which may finish after the delegate is gone.
  std::shared_ptr<std::atomic<bool>> lastSaveFailed_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<std::int64_t> cleanRevision_;
  tessary_core::Camera cleanCamera_;
  bool terminated_ = false;
  int exitCode_ = 0;
};

}  // namespace tessary_app
