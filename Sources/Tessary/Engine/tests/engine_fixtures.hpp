// The feeder tests' shared pieces: the Qt application whose main thread runs the delayed steps,
// a live feeder on an offscreen renderer (llvmpipe), elements, and waiting on the event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>

#include "tessary_engine/feeder.hpp"

namespace tessary::engine::test {

inline QCoreApplication& qt_app() {
  static int argc = 1;
  static char name[] = "tessary_engine_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

inline std::unique_ptr<Feeder> live_feeder() {
  qt_app();
  return Feeder::create(nullptr, 64, 64, 1, 60);
}

// Runs the main thread's event loop until `done` holds or `ms` pass; answers `done`.
inline bool run_until(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return done();
}

inline CanvasElement element(const std::string& id, CanvasElement::Kind kind, double x, double y,
                             double w, double h) {
  CanvasElement e(id, kind);
  e.set_x(x), e.set_y(y), e.set_width(w), e.set_height(h);
  e.set_fillColor(tessary_core::RGBA{200, 10, 10, 255});
  return e;
}

}  // namespace tessary::engine::test
