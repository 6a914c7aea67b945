// The current board in a running application (offscreen): opening, autosave and save, failed
// saves, the quit's exit code and the start guard.
#include <gtest/gtest.h>

#include <QSettings>

#include "app_fixtures.hpp"
#include "tessary_app/app_delegate.hpp"
#include "tessary_app/editor_state.hpp"
#include "tessary_app/launch.hpp"
#include "tessary_app/settings.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/board_io.hpp"
#include "tessary_core/main_pump.hpp"
#include "zefra_engine/ce_workspace.h"

namespace tessary_app {
namespace {

using app_test::TempDir;
namespace fs = std::filesystem;

fs::file_time_type stamp(const fs::path& p) { return fs::last_write_time(p); }

void settle(AppDelegate& app) {
  ASSERT_TRUE(app.waitForSaves(std::chrono::seconds(20)));
  tessary_core::MainPump::flush();
  QCoreApplication::processEvents();
}

tessary_core::CanvasElement square(const std::string& id) {
  tessary_core::CanvasElement e(id, tessary_core::CanvasElement::Kind::rectangle);
  e.set_x(10), e.set_y(20), e.set_width(30), e.set_height(40);
  return e;
}

TEST(CurrentBoard, OpeningAndSavingAnUnchangedBoardDoesNotRewriteIt) {
  TempDir tmp;
  const fs::path board = app_test::redBoard(tmp.path / "Red.zefraboard");
  auto app = app_test::launchOn(tmp, board);
  ASSERT_EQ(app->canvas->boardFolder, board);
  ASSERT_EQ(app->scene.doc.elements.size(), 1u);
  settle(*app);
  const std::string bytes = app_test::slurp(board / "board.json");
  const auto when = stamp(board / "board.json");
  app->saveNow();
  settle(*app);
  EXPECT_EQ(app_test::slurp(board / "board.json"), bytes);
  EXPECT_EQ(stamp(board / "board.json"), when);
  EXPECT_EQ(app->applicationWillTerminate(), 0);
  EXPECT_EQ(stamp(board / "board.json"), when);
}

TEST(CurrentBoard, AnEditReachesThePackageThroughTheAutosave) {
  TempDir tmp;
  const fs::path board = app_test::redBoard(tmp.path / "Red.zefraboard");
  auto app = app_test::launchOn(tmp, board);
  settle(*app);
  const auto before = stamp(board / "board.json");
  app->scene.add("Add", {square("S1")});
  // The autosave fires 0.45 s after the edit; wait on the file, bounded.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (stamp(board / "board.json") == before && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  settle(*app);
  auto reread = tessary_core::board_io::open(board);
  ASSERT_TRUE(reread) << reread.error();
  ASSERT_EQ(reread->board.elements.size(), 2u);
  EXPECT_EQ(reread->board.elements[1].id(), "S1");
  EXPECT_EQ(app->editor.saveError(), std::nullopt);
}

TEST(CurrentBoard, AFailedSaveIsShownAndEndsTheQuitWithAFailureCode) {
  TempDir tmp;
  const fs::path board = app_test::redBoard(tmp.path / "Red.zefraboard");
  auto app = app_test::launchOn(tmp, board);
  settle(*app);
  // A folder where the board file goes makes every write of it fail.
  fs::remove(board / "board.json");
  fs::create_directories(board / "board.json" / "blocked");
  app->scene.add("Add", {square("S1")});
  app->saveNow();
  settle(*app);
  ASSERT_TRUE(app->editor.saveError().has_value());
  EXPECT_TRUE(app->lastSaveFailed());
  EXPECT_EQ(app->applicationWillTerminate(), 1);

  // Once the file can be written again, the retry writes the board and clears the message.
  fs::remove_all(board / "board.json");
  app->editor.retrySave();
  settle(*app);
  EXPECT_EQ(app->editor.saveError(), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(board / "board.json"));
}

TEST(CurrentBoard, AQueuedSaveFollowsARenameAndIsDroppedForARemovedBoard) {
  TempDir tmp;
  const fs::path board = app_test::redBoard(tmp.path / "Red.zefraboard");
  auto app = app_test::launchOn(tmp, board);
  settle(*app);
  // Holds the save queue so that the board moves between the request and the write.
  auto hold = [] {
    auto gate = std::make_shared<tessary_core::PumpSignal>();
    AppDelegate::saveQueue().async([gate] { gate->wait(); });
    return gate;
  };
  auto gate = hold();
  app->scene.add("Add", {square("S1")});
  app->saveNow();
  const fs::path moved = tmp.path / "Elsewhere.zefraboard";
  fs::rename(board, moved);
  ce_board_moved(board.c_str(), moved.c_str());
  gate->finish();
  settle(*app);
  EXPECT_FALSE(fs::exists(board));
  auto reread = tessary_core::board_io::open(moved);
  ASSERT_TRUE(reread) << reread.error();
  EXPECT_EQ(reread->board.elements.size(), 2u);

  // A board that went away for good is not written again, and no error is shown.
  settle(*app);
  const std::string bytes = app_test::slurp(moved / "board.json");
  gate = hold();
  app->scene.add("Add", {square("S2")});
  app->saveNow();
  ce_board_moved(board.c_str(), nullptr);
  ce_board_moved(moved.c_str(), nullptr);
  gate->finish();
  settle(*app);
  EXPECT_EQ(app_test::slurp(moved / "board.json"), bytes);
  EXPECT_FALSE(fs::exists(board));
  EXPECT_EQ(app->editor.saveError(), std::nullopt);
}

TEST(CurrentBoard, TheStartGuardKeepsABoardThatStoppedTheLaunchFromReopening) {
  TempDir tmp;
  app_test::qtApp();
  setenv("XDG_DATA_HOME", (tmp.path / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (tmp.path / "cache").c_str(), 1);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString((tmp.path / "config").string()));
  Launch::replace({"tessary"}, {});
  startSettings();
  const fs::path boards = roots().boardsDir;
  ASSERT_EQ(boards, tmp.path / "data" / "Tessary" / "Boards");
  const fs::path crashed = app_test::redBoard(boards / "A.zefraboard");
  const fs::path other = app_test::redBoard(boards / "B.zefraboard");
  defaults().setValue("lastBoard", QString::fromStdString(crashed.string()));
  app_test::spit(roots().root / "opening-board.txt", crashed.string());

  auto app = std::make_unique<AppDelegate>();
  app->applicationDidFinishLaunching();
  EXPECT_EQ(AppDelegate::startCrashed, crashed.string());
  ASSERT_TRUE(app->canvas->boardFolder.has_value());
  EXPECT_EQ(*app->canvas->boardFolder, other);
  // The guard now names the board being opened; the last board is the one opened.
  EXPECT_EQ(app_test::slurp(roots().root / "opening-board.txt"), other.string());
  EXPECT_EQ(defaults().value("lastBoard").toString().toStdString(), other.string());
  settle(*app);
  app.reset();
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  Launch::replace({"tessary"}, {});
}

}  // namespace
}  // namespace tessary_app
