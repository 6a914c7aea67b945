// QuitAlways: the quit that works in every state. Ctrl+Q anywhere (also inside dialogs), the
// Quit command and SIGTERM/SIGINT end every open sheet and modal dialog with the abort answer,
// then ask the application to terminate; a modal loop that will not end costs at most 21 passes,
// after which the will-terminate work runs directly and the process exits. Main thread only.
#pragma once

#include <functional>

#include <QObject>

namespace tessary_app {

class QuitAlways : public QObject {
 public:
  static QuitAlways& shared();

  // A quit has begun; never reset. Dialogs read it (Modal).
  bool quitting = false;
  // The final step of a quit; by default ends the application's event loops.
  std::function<void()> terminate;
  // The forced path: the will-terminate work, answering the exit code.
  std::function<int()> willTerminate;

  // Installs the key filter and the signal handlers once.
  void install();
  // The Quit command: sets `quitting` and starts the unwind.
  void quit();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QuitAlways();
  void unwind(int attempt);
  void installSignals();

  bool installed_ = false;
};

}  // namespace tessary_app
