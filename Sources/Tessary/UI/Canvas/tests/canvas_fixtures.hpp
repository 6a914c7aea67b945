// The one offscreen application every canvas test program shares.
#pragma once

#include <cstdlib>

#include <QApplication>

namespace tessary_canvas::canvas_fixtures {

inline QApplication& app() {
  static QApplication* made = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "tessary_canvas_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *made;
}

}  // namespace tessary_canvas::canvas_fixtures
