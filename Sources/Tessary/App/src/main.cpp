// The process entry: fixes the launch values, the data roots and the settings store, then runs
// the application with its one delegate. The exit code reports a failed last save.
#include <signal.h>

#include <QApplication>

#include "tessary_app/app_delegate.hpp"
#include "tessary_app/launch.hpp"
#include "tessary_app/settings.hpp"

extern char** environ;

int main(int argc, char** argv) {
  tessary_app::Launch::start(argc, argv, environ);
  tessary_app::startSettings();
  // A write to a closed pipe or socket returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // The toolkit sees only the program path: launch arguments never act as its options.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("Tessary"));
  QApplication::setQuitOnLastWindowClosed(false);

  auto* delegate = new tessary_app::AppDelegate();
  delegate->applicationDidFinishLaunching();
  QObject::connect(&app, &QApplication::lastWindowClosed, [delegate] {
    if (!delegate->inBackground && !delegate->holdForTour) QCoreApplication::exit(0);
  });
  const int loop = app.exec();
  const int code = delegate->applicationWillTerminate();
  delete delegate;
  return loop != 0 ? loop : code;
}
