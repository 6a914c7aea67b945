// The always-working quit ends open sheets and modal dialogs with the abort answer, innermost
// first, then terminates; once a quit began no dialog is shown.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "app_fixtures.hpp"
#include "tessary_app/modal.hpp"
#include "tessary_app/quit_always.hpp"

namespace tessary_app {
namespace {

// Runs the quit with a recording terminate; puts the shared object back afterwards.
struct QuitProbe {
  QuitAlways& quit = QuitAlways::shared();
  int terminated = 0;
  std::function<void()> saved = quit.terminate;
  QuitProbe() {
    app_test::qtApp();
    quit.install();
    quit.terminate = [this] { ++terminated; };
  }
  ~QuitProbe() {
    quit.terminate = saved;
    quit.quitting = false;
  }
};

TEST(QuitAlways, EndsStackedSheetsWithAbortInnermostFirstThenTerminates) {
  QuitProbe probe;
  QMainWindow window;
  window.resize(400, 300);
  window.show();
  Modal::setBoardWindow(&window);
  std::vector<std::string> ended;
  int outer = 0, inner = 0;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(0, [&] {
      // A Ctrl+Q key press while the inner sheet runs.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q"));
      QCoreApplication::sendEvent(QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &window, &press);
    });
    QMessageBox second(QMessageBox::Information, "Tessary", "second");
    inner = Modal::run(second);
    ended.push_back("inner");
  });
  QMessageBox first(QMessageBox::Information, "Tessary", "first");
  outer = Modal::run(first);
  ended.push_back("outer");
  EXPECT_EQ(inner, Modal::kAbort);
  EXPECT_EQ(outer, Modal::kAbort);
  EXPECT_EQ(ended, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_TRUE(probe.quit.quitting);
  // The terminate step runs on the next turn.
  for (int i = 0; i < 20 && probe.terminated == 0; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(probe.terminated, 1);

  // Once quitting, dialogs answer abort at once and show nothing.
  QMessageBox late(QMessageBox::Information, "Tessary", "late");
  EXPECT_EQ(Modal::run(late), Modal::kAbort);
  EXPECT_FALSE(late.isVisible());
  Modal::setBoardWindow(nullptr);
}

TEST(QuitAlways, OnlyCtrlQAloneIsTaken) {
  QuitProbe probe;
  QMainWindow window;
  struct Case {
    Qt::KeyboardModifiers mods;
    bool taken;
  };
  const Case cases[] = {
      {Qt::ControlModifier | Qt::ShiftModifier, false},
      {Qt::ControlModifier | Qt::AltModifier, false},
      {Qt::ControlModifier | Qt::MetaModifier, false},
      {Qt::NoModifier, false},
      {Qt::ControlModifier | Qt::KeypadModifier, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mods));
    probe.quit.quitting = false;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, c.mods);
    EXPECT_EQ(probe.quit.eventFilter(&window, &press), c.taken);
    EXPECT_EQ(probe.quit.quitting, c.taken);
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace
}  // namespace tessary_app
