// Real toolkit input on the running application's canvas, through the engine's input state
// machine and the board library: a drag moves the element as one "Move" step, undo and redo
// follow it, the wheel zooms, an arrow key nudges, and the board reaches its package.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app_fixtures.hpp"
#include "tessary_app/app_delegate.hpp"
#include "tessary_app/launch.hpp"
#include "tessary_app/settings.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/board_io.hpp"
#include "tessary_core/main_pump.hpp"

namespace tessary_app {
namespace board_input_test {
namespace {

using app_test::TempDir;
namespace fs = std::filesystem;

void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void key(QWidget* w, QEvent::Type type, Qt::Key k) {
  QKeyEvent e(type, k, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

tessary_core::Point r1(const tessary_core::SceneStore& scene) {
  for (const tessary_core::CanvasElement& e : scene.doc.elements) {
    if (e.id() == "R1") return {e.x(), e.y()};
  }
  return {-1, -1};
}

TEST(BoardInput, DragWheelAndKeysEditTheBoardWithNamedUndoStepsAndItIsSaved) {
  TempDir tmp;
  const fs::path board = app_test::redBoard(tmp.path / "Red.zefraboard");  // R1 at (100, 100)
  auto app = app_test::launchOn(tmp, board);
  tessary_canvas::CanvasView* canvas = app->canvas;
  if (!canvas->engine()) GTEST_SKIP() << "no renderer, so no input state machine";
  ASSERT_TRUE(app->scene.coreShadow());
  canvas->resize(800, 600);
  app->scene.setCamera({0, 0, 1});
  QCoreApplication::processEvents();
  const std::size_t steps = app->scene.undo().undoCount();


  // Press inside R1, drag by (40, 20) in steps, release.
  mouse(canvas, QEvent::MouseButtonPress, {300, 250}, Qt::LeftButton);
  EXPECT_EQ(app->scene.selection(), std::set<std::string>{"R1"});
  for (int i = 1; i <= 4; ++i) {
    mouse(canvas, QEvent::MouseMove, {300 + 10.0 * i, 250 + 5.0 * i}, Qt::LeftButton);
  }
  EXPECT_EQ(canvas->drag(), tessary_canvas::CanvasView::Drag::move);
  mouse(canvas, QEvent::MouseButtonRelease, {340, 270}, Qt::NoButton);
  EXPECT_EQ(canvas->drag(), tessary_canvas::CanvasView::Drag::none);
  EXPECT_DOUBLE_EQ(r1(app->scene).x, 140);
  EXPECT_DOUBLE_EQ(r1(app->scene).y, 120);
  EXPECT_EQ(app->scene.undo().undoCount(), steps + 1);
  EXPECT_EQ(app->scene.undo().undoActionName(), "Move");
  app->scene.undo().undo();
  EXPECT_DOUBLE_EQ(r1(app->scene).x, 100);
  EXPECT_DOUBLE_EQ(r1(app->scene).y, 100);
  app->scene.undo().redo();
  EXPECT_DOUBLE_EQ(r1(app->scene).x, 140);

  // One wheel notch zooms in about the pointer.
  const tessary_core::Point under = app->scene.camera().toCanvas({200, 200});
  QWheelEvent wheel(QPointF(200, 200), canvas->mapToGlobal(QPointF(200, 200)), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(canvas, &wheel);
  EXPECT_GT(app->scene.camera().zoom, 1);
  EXPECT_NEAR(app->scene.camera().toCanvas({200, 200}).x, under.x, 1e-6);

  // The right arrow nudges the selection one point, as another "Move" step.
  key(canvas, QEvent::KeyPress, Qt::Key_Right);
  key(canvas, QEvent::KeyRelease, Qt::Key_Right);
  EXPECT_DOUBLE_EQ(r1(app->scene).x, 141);
  EXPECT_EQ(app->scene.undo().undoCount(), steps + 2);
  EXPECT_EQ(app->scene.undo().undoActionName(), "Move");

  app->saveNow();
  ASSERT_TRUE(app->waitForSaves(std::chrono::seconds(20)));
  tessary_core::MainPump::flush();
  auto reread = tessary_core::board_io::open(board);
  ASSERT_TRUE(reread) << reread.error();
  ASSERT_EQ(reread->board.elements.size(), 1u);
  EXPECT_DOUBLE_EQ(reread->board.elements[0].x(), 141);
  EXPECT_DOUBLE_EQ(reread->board.elements[0].y(), 120);
  EXPECT_EQ(app->applicationWillTerminate(), 0);
}

}  // namespace
}  // namespace board_input_test
}  // namespace tessary_app
