#include "tessary_app/quit_always.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "tessary_app/modal.hpp"

namespace tessary_app {

namespace {

int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
  const char byte = 1;
  // Only async-signal-safe work here: wake the main thread.
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

int sheetDepth(const QWidget* w) {
  int depth = 0;
  while (Modal::isSheet(w)) {
    ++depth;
    w = w->parentWidget()->window();
  }
  return depth;
}

}  // namespace

QuitAlways::QuitAlways() {
  terminate = [] { QCoreApplication::exit(0); };
}

QuitAlways& QuitAlways::shared() {
  static QuitAlways* q = new QuitAlways();  // lives until exit
  return *q;
}

void QuitAlways::install() {
  if (installed_) return;
  installed_ = true;
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  installSignals();
}

void QuitAlways::installSignals() {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
  QObject::connect(notifier, &QSocketNotifier::activated, [this] {
    char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    quit();
  });
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

bool QuitAlways::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods =
      key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods != Qt::ControlModifier || key->key() != Qt::Key_Q) {
    return QObject::eventFilter(watched, event);
  }
  quit();
  return true;  // the key reaches no window or menu
}

void QuitAlways::quit() {
  quitting = true;
  unwind(0);
}

void QuitAlways::unwind(int attempt) {
  // Sheets, innermost first.
  std::vector<QPointer<QDialog>> sheets;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && Modal::isSheet(top)) sheets.emplace_back(qobject_cast<QDialog*>(top));
  }
  std::stable_sort(sheets.begin(), sheets.end(), [](const QPointer<QDialog>& a, const QPointer<QDialog>& b) {
    return sheetDepth(a) > sheetDepth(b);
  });
  for (const QPointer<QDialog>& s : sheets) {
    if (s) s->done(Modal::kAbort);
  }
  // A modal session.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(Modal::kAbort);
    } else {
      modal->close();
    }
  }
  QTimer::singleShot(0, this, [this, attempt] {
    if (!QApplication::activeModalWidget()) {
      if (terminate) terminate();
      return;
    }
    if (attempt <= 19) {
      unwind(attempt + 1);
      return;
    }
    const int code = willTerminate ? willTerminate() : 0;
    std::exit(code);
  });
}

}  // namespace tessary_app
