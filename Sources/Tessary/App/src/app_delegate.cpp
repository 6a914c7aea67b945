#include "tessary_app/app_delegate.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include "tessary_app/board_window.hpp"
#include "tessary_app/launch.hpp"
#include "tessary_app/memory_profile.hpp"
#include "tessary_app/menus.hpp"
#include "tessary_app/modal.hpp"
#include "tessary_app/quit_always.hpp"
#include "tessary_app/settings.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/board_io.hpp"
#include "tessary_core/files.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/workspace.hpp"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_core.h"
#include "zefra_engine/ce_render.h"
#include "zefra_engine/ce_workspace.h"

namespace tessary_app {

namespace fs = std::filesystem;
using tessary_core::BoardDocument;
using tessary_core::MainPump;

namespace {

// How long the quit waits on each queue before it gives up on it.
constexpr auto kQuitWait = std::chrono::seconds(20);
// The delay from the last edit to its save.
constexpr int kAutosaveMs = 450;

std::string standardised(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

bool under(const fs::path& path, const fs::path& folder) {
  const std::string p = standardised(path), f = standardised(folder);
  return p.size() > f.size() && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

std::string nameOf(const fs::path& url) { return url.stem().string(); }

}  // namespace

std::optional<std::string> AppDelegate::startCrashed;

tessary_core::CoreQueue& AppDelegate::saveQueue() {
  static tessary_core::CoreQueue queue;  // "board.save"
  return queue;
}

AppDelegate::Path AppDelegate::openingFile() { return roots().root / "opening-board.txt"; }

AppDelegate::AppDelegate()
    : workspace(std::make_unique<tessary_core::Workspace>(roots().boardsDir)),
      args(Launch::arguments()),
      autosaveTimer_(std::make_unique<QTimer>()) {
  autosaveTimer_->setSingleShot(true);
  std::weak_ptr<int> alive = alive_;
  QObject::connect(autosaveTimer_.get(), &QTimer::timeout, [this, alive] {
    if (!alive.expired()) saveNow();
  });
}

AppDelegate::~AppDelegate() {
  alive_.reset();
  QuitAlways::shared().willTerminate = nullptr;
  scene.onEdit = nullptr;
  delete window;  // owns the canvas
}

// ---- start-up ------------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
  QuitAlways::shared().install();
  QuitAlways::shared().willTerminate = [this] { return applicationWillTerminate(); };
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  memory_profile::apply();

  // Core mode is on unless the run asks for the shell's own edits.
  if (!hasArg(args, "--nocore")) {
    scene.setCoreMode({true, hasArg(args, "--verifycore")});
  }

  window = new BoardWindow();
  Menus::MenuTarget target;
  std::weak_ptr<int> alive = alive_;
  // The canvas answers the board commands the application does not.
  target.answers = [this, alive](std::string_view action) {
    return !alive.expired() &&
           (answersMenu(action) || (canvas && canvas->answersCommand(action)));
  };
  target.perform = [this, alive](std::string_view action, int tag) {
    if (alive.expired()) return;
    if (!performMenu(action, tag) && canvas) canvas->performCommand(action, tag);
  };
  target.validate = [this, alive](std::string_view action, QAction& item) {
    if (alive.expired()) return;
    if (canvas) canvas->validateCommand(action, item);
    if (action == "undo:") {
      item.setText(QString::fromStdString(scene.undo().undoMenuItemTitle()));
      item.setEnabled(!editor.viewOnly && scene.undo().canUndo());
    } else if (action == "redo:") {
      const std::string name = scene.undo().redoActionName();
      item.setText(QString::fromStdString(name.empty() ? "Redo" : "Redo " + name));
      item.setEnabled(scene.undo().canRedo());
    }
  };
  Menus::buildMainMenu(*window->menuBar(), target);

  canvas = new tessary_canvas::CanvasView(scene, scripted());
  canvas->contextMenu = [target](bool selection) { return Menus::context(selection, target); };
  window->resize(1440, 900);
  window->setCentralWidget(canvas);
  window->setMinimumSize(480, 320);
  window->setWindowTitle(QStringLiteral("[*]Tessary"));
  canvas->setFocus();
  Modal::setBoardWindow(window);
  wireBoards();
  scene.onEdit = [this, alive] {
    if (!alive.expired()) documentEdited();
  };
  window->shouldClose = [this, alive] { return alive.expired() || windowShouldClose(); };
  window->occlusionChanged = [this, alive](bool hidden) {
    if (alive.expired()) return;
    if (canvas) canvas->setOccluded(hidden);
    if (!hidden && inBackground) leaveBackground();
  };
  window->becameKey = [this, alive] {
    if (!alive.expired() && inBackground) leaveBackground();
  };

  if (!scripted()) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      window->setGeometry(screen->availableGeometry());
    }
    holdForTour = false;  // no walkthrough: the window comes up at once
    window->show();
    window->raise();
    window->activateWindow();
  } else {
    holdForTour = false;
    window->show();
  }
  canvas->attachRenderer();

  // The start board.
  if (std::optional<std::string> board = arg(args, "--board")) {
    const Path folder(*board);
    if (!fs::exists(folder / "board.json")) {
      std::error_code ec;
      fs::create_directories(folder, ec);
      (void)tessary_core::board_io::save(BoardDocument{}, folder);
    }
    openBoard(folder);
  } else {
    openStartBoard();
  }

  // The renderer's statistics once a second, for diagnosis.
  if (Launch::env("CE_DEBUG")) {
    auto* stats = new QTimer(window);
    QObject::connect(stats, &QTimer::timeout, [this, alive] {
      if (!alive.expired()) printStats();
    });
    stats->start(1000);
  }
}

void AppDelegate::printStats() const {
  CeStats s{};
  if (canvas && canvas->engine()) ce_stats(canvas->engine(), &s);
  double ramMB = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    long pages = 0, resident = 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2) {
      ramMB = double(resident) * double(sysconf(_SC_PAGE_SIZE)) / 1048576.0;
    }
    std::fclose(f);
  }
  std::printf("[stats] inflight %u demand %u warm_left %u blank %u drawn %u pools %u/%u/%u/%u/%u RAM %.0f\n",
              s.inflight, s.demand, s.warm_left, s.blank, s.drawn, s.pool_used[0], s.pool_used[1],
              s.pool_used[2], s.pool_used[3], s.pool_used[4], ramMB);
}

// ---- termination ---------------------------------------------------------------------------

bool AppDelegate::waitForSaves(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  // A save from the board library's document is queued for writing by the core queue: wait for
  // that queue first, or the write may not be queued yet.
  if (tessary_core::CoreShadow* shadow = scene.coreShadow()) {
    auto done = std::make_shared<tessary_core::PumpSignal>();
    shadow->afterQueued([done] { done->finish(); });
    if (!done->waitFor(left())) return false;
  }
  auto done = std::make_shared<tessary_core::PumpSignal>();
  saveQueue().async([done] { done->finish(); });
  return done->waitFor(left());
}

int AppDelegate::applicationWillTerminate() {
  if (terminated_) return exitCode_;
  terminated_ = true;
  saveNow();
  // Every edit made before the quit has reached the board library and its write has landed,
  // unless a queue is stuck: then the quit ends after the bound and says so.
  const bool landed = waitForSaves(kQuitWait);
  if (!landed) {
    std::printf("quit: the board was still being saved after %lld s; the last edits may be lost\n",
                static_cast<long long>(kQuitWait.count()));
  } else if (lastSaveFailed_->load()) {
    std::printf("quit: the last save failed\n");
  }
  exitCode_ = !landed || lastSaveFailed_->load() ? 1 : 0;
  std::fflush(stdout);
  return exitCode_;
}

// ---- window events -------------------------------------------------------------------------

bool AppDelegate::windowShouldClose() {
  if (scripted()) return true;
  // The hidden window can only come back through a menu-bar item or a second launch; this
  // program has neither yet, so closing the window quits (and saves) instead of hiding it.
  QuitAlways::shared().quit();
  return false;
}

void AppDelegate::goToBackground() {
  if (inBackground) return;
  saveNow();
  inBackground = true;
  if (window) window->hide();
}

void AppDelegate::leaveBackground() {
  if (!inBackground) return;
  inBackground = false;
}

bool AppDelegate::reopen() {
  if (!inBackground || !window) return true;
  window->show();
  window->raise();
  window->activateWindow();
  leaveBackground();
  return false;
}

// ---- the current board ---------------------------------------------------------------------

void AppDelegate::showError(const std::string& text) {
  QMessageBox alert(QMessageBox::Warning, QStringLiteral("Tessary"), QString::fromStdString(text));
  Modal::run(alert);
}

void AppDelegate::openBoard(const Path& url) {
  if (editor.mapMode) saveNow();
  auto opened = tessary_core::board_io::open(url);
  if (!opened) {
    showError(opened.error());
    return;
  }
  canvas->boardFolder = url;
  canvas->title = nameOf(url);
  window->setWindowTitle(QString::fromStdString(canvas->title) + QStringLiteral("[*]"));
  canvas->withoutFrames([&] {
    CeSession* session = opened->session.release();
    scene.load(std::move(opened->board), session);
    // Without a session of its own the mirror would still hold the previous board: make it
    // again from the board just read.
    if (!session && scene.coreShadow()) scene.setCoreMode(scene.coreMode());
    // What was just read is what is on disk: nothing to write until the board changes.
    cleanRevision_ = scene.revision;
    cleanCamera_ = scene.doc.camera;
    window->setWindowModified(false);
    autosaveTimer_->stop();
  });
  boardReady();
  ++editor.viewsVersion;
  editor.tool = 0;
  if (!scripted()) defaults().setValue(QStringLiteral("lastBoard"), QString::fromStdString(url.string()));
  editor.currentBoard = url;
  workspace->note(url);
}

void AppDelegate::boardReady() {
  if (!scene.coreShadow()) return;
  if (canvas) canvas->sync();
}

void AppDelegate::openStartBoard() {
  if (scripted()) {
    // The demonstration board of scripted runs is not built; a new board in the sandbox instead.
    newDocument();
    return;
  }
  const Path guard = openingFile();
  std::optional<std::string> crashed;
  if (auto text = tessary_core::files::read(guard); text && !text->empty()) {
    crashed = standardised(Path(*text));
  }
  std::error_code ec;
  fs::remove(guard, ec);
  if (crashed) {
    std::printf("start: %s stopped the app while opening last time: not opened by itself\n",
                crashed->c_str());
  }
  std::optional<Path> last;
  const QString lastBoard = defaults().value(QStringLiteral("lastBoard")).toString();
  if (!lastBoard.isEmpty()) {
    const Path p(lastBoard.toStdString());
    if (fs::exists(p / "board.json") && (!crashed || standardised(p) != *crashed)) last = p;
  }
  startCrashed = crashed;
  if (last) {
    openStartBoardGuarded(*last);
  } else {
    openSomeBoard();
  }
}

void AppDelegate::openStartBoardGuarded(const Path& url) {
  const Path guard = openingFile();
  std::error_code ec;
  fs::create_directories(guard.parent_path(), ec);
  (void)tessary_core::files::writeAtomic(guard, standardised(url));
  openBoard(url);
  QTimer::singleShot(5000, [guard] {
    std::error_code e;
    fs::remove(guard, e);
  });
}

void AppDelegate::openSomeBoard() {
  for (const auto& b : workspace->boards()) {
    if (b.url.extension() != ".zefraboard" || !fs::exists(b.url / "board.json")) continue;
    if (startCrashed && standardised(b.url) == *startCrashed) continue;
    openStartBoardGuarded(b.url);
    canvas->zoomToFit();
    return;
  }
  newDocument();
}

void AppDelegate::newDocument() {
  saveNow();
  const Path url = tessary_core::Workspace::free("Untitled", "zefraboard", workspace->dir());
  BoardDocument board;
  if (auto saved = tessary_core::board_io::save(board, url); !saved) {
    showError(saved.error());
    return;
  }
  workspace->scan();
  openBoard(url);
}

void AppDelegate::documentEdited() {
  if (!canvas || !canvas->boardFolder) return;
  if (window) window->setWindowModified(true);
  autosaveTimer_->start(kAutosaveMs);
}

bool AppDelegate::changedSinceSave() const {
  return !cleanRevision_ || *cleanRevision_ != scene.revision || cleanCamera_ != scene.doc.camera;
}

void AppDelegate::saveNow() {
  autosaveTimer_->stop();
  if (!canvas || !canvas->boardFolder) return;
  const Path folder = *canvas->boardFolder;
  // Scripted runs write only into their own data folder or the board they were given.
  if (scripted() && !hasArg(args, "--board") && !under(folder, roots().root)) return;
  if (window) window->setWindowModified(false);
  // Opening a board does not rewrite it: only a changed board (or one whose last save failed)
  // is written.
  if (!changedSinceSave()) return;
  const BoardDocument copy = scene.doc;
  const std::uint64_t since = ce_board_move_count();
  cleanRevision_ = scene.revision;
  cleanCamera_ = scene.doc.camera;

  std::weak_ptr<int> alive = alive_;
  // Reports a write's outcome on the main thread; a failed save is written again next time.
  auto report = [this, alive, failed = lastSaveFailed_](std::optional<std::string> message) {
    failed->store(message.has_value());
    MainPump::post([this, alive, message] {
      if (alive.expired()) return;
      if (message) cleanRevision_.reset();
      editor.setSaveError(message);
    });
  };
  auto write = [folder, since, copy, report](std::optional<std::string> document) {
    saveQueue().async([folder, since, copy, report, document = std::move(document)] {
      const std::optional<Path> target = saveTarget(folder, since);
      if (!target) return;  // the board went away for good since the save was asked
      tessary_core::Result<void> r;
      if (document) {
        BoardDocument rest = copy;
        rest.elements.clear();
        r = tessary_core::board_io::saveCore(rest, *document, *target);
      } else {
        r = tessary_core::board_io::save(copy, *target);
      }
      if (!r) {
        std::printf("save failed: %s\n", r.error().c_str());
        report(r.error());
      } else {
        report(std::nullopt);
      }
    });
  };

  tessary_core::CoreShadow* shadow = scene.coreShadow();
  const bool fromCore = tessary_core::board_io::coreFiles() &&
                        !tessary_core::board_io::unconverted(folder) &&
                        !tessary_core::board_io::newerFormat(folder) && shadow &&
                        scene.coreInStep();
  if (!fromCore) {
    write(std::nullopt);
    return;
  }
  shadow->later([write](CeSession* s) {
    char* text = ce_core_document(s);
    std::optional<std::string> document;
    if (text) document = std::string(text);
    ce_core_string_free(text);
    write(std::move(document));
  });
}

std::optional<AppDelegate::Path> AppDelegate::saveTarget(const Path& url, std::uint64_t since) {
  char* text = ce_board_save_target_since(url.c_str(), since);
  if (!text) return std::nullopt;
  const std::string path(text);
  ce_core_string_free(text);
  if (path == url.string()) return url;
  return Path(path);
}

// ---- document commands ---------------------------------------------------------------------

void AppDelegate::wireBoards() {
  std::weak_ptr<int> alive = alive_;
  editor.openBoard = [this, alive](const Path& url) {
    if (alive.expired()) return;
    if (canvas->boardFolder && standardised(*canvas->boardFolder) == standardised(url)) return;
    saveNow();
    openBoard(url);
  };
  editor.newBoard = [this, alive] {
    if (!alive.expired()) newDocument();
  };
  editor.retrySave = [this, alive] {
    if (!alive.expired()) {
      cleanRevision_.reset();
      saveNow();
    }
  };
  editor.newBoardIn = [this, alive](const std::optional<std::string>& folder) {
    if (alive.expired()) return;
    newDocument();
    if (editor.currentBoard) workspace->place({*editor.currentBoard}, folder);
  };
  editor.duplicateBoard = [this, alive](const Path& url) {
    if (!alive.expired()) duplicateBoard(url);
  };
}

void AppDelegate::openDocument() {
  QFileDialog panel(nullptr, QStringLiteral("Open"),
                    QString::fromStdString(workspace->dir().string()));
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly, true);
  panel.setLabelText(QFileDialog::LookIn,
                     QStringLiteral("Choose a board (.zefraboard) or an old Zefra workspace "
                                    "(.zefra, opened read-only)."));
  if (Modal::run(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const Path url(panel.selectedFiles().first().toStdString());
  saveNow();
  if (url.extension() == ".zefra") {
    showError("Importing an older workspace is not available yet.");
    return;
  }
  openBoard(url);
}

void AppDelegate::saveDocumentAs() {
  if (!canvas->boardFolder) return;
  const Path current = *canvas->boardFolder;
  QFileDialog panel(nullptr, QStringLiteral("Save As"),
                    QString::fromStdString((current.parent_path() / (nameOf(current) + ".zefraboard")).string()));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  if (Modal::run(panel) != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  Path dest(panel.selectedFiles().first().toStdString());
  if (dest.extension() != ".zefraboard") dest += ".zefraboard";
  saveNow();
  if (!waitForSaves(kQuitWait)) {
    showError("The board is still being saved; try again in a moment.");
    return;
  }
  std::error_code ec;
  if (fs::exists(dest, ec)) {
    if (auto trashed = tessary_core::files::moveToTrash(dest); !trashed) {
      showError(trashed.error());
      return;
    }
  }
  fs::copy(current, dest, fs::copy_options::recursive, ec);
  if (ec) {
    showError("Could not copy the board to " + dest.string() + ": " + ec.message());
    return;
  }
  openBoard(dest);
}

void AppDelegate::revealBoard() {
  if (!canvas->boardFolder) return;
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(QString::fromStdString(canvas->boardFolder->parent_path().string())));
}

void AppDelegate::duplicateBoard(const Path& url) {
  if (canvas->boardFolder && standardised(*canvas->boardFolder) == standardised(url)) saveNow();
  if (!waitForSaves(kQuitWait)) {
    showError("The board is still being saved; try again in a moment.");
    return;
  }
  if (auto copy = workspace->duplicate(url); !copy) showError(copy.error());
}

// ---- menu routing --------------------------------------------------------------------------

bool AppDelegate::answersMenu(std::string_view a) const {
  static constexpr std::string_view kAnswered[] = {
      "quit:",         "hide:",          "newDocument:", "openDocument:", "saveDocument:",
      "saveDocumentAs:", "revealBoard:", "undo:",        "redo:",         "selectAll:",
      "zoomToFitAll:"};
  for (std::string_view s : kAnswered) {
    if (s == a) return !(editor.viewOnly && (a == "undo:" || a == "redo:"));
  }
  return false;
}

bool AppDelegate::performMenu(std::string_view a, int) {
  if (!answersMenu(a)) return false;
  if (a == "quit:") {
    QuitAlways::shared().quit();
  } else if (a == "hide:") {
    window->showMinimized();
  } else if (a == "newDocument:") {
    newDocument();
  } else if (a == "openDocument:") {
    openDocument();
  } else if (a == "saveDocument:") {
    saveNow();
  } else if (a == "saveDocumentAs:") {
    saveDocumentAs();
  } else if (a == "revealBoard:") {
    revealBoard();
  } else if (a == "undo:") {
    scene.undo().undo();
  } else if (a == "redo:") {
    scene.undo().redo();
  } else if (a == "selectAll:") {
    tessary_core::IdSet all;
    for (const auto& e : scene.doc.elements) all.insert(e.id());
    scene.setSelection(std::move(all));
    canvas->sync();
  } else if (a == "zoomToFitAll:") {
    canvas->zoomToFit();
  }
  return true;
}

}  // namespace tessary_app
