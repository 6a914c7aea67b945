// Shared pieces of the scene store tests: the offscreen application every main-thread wait
// needs, and small boards.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "tessary_core/board.hpp"

namespace tessary_core::scene_fixtures {

inline QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "tessary_scene_tests";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* made = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QGuiApplication(argc, argv);
  }();
  return *made;
}

inline CanvasElement rect(const std::string& id, double x, double y = 0) {
  CanvasElement e(id, CanvasElement::Kind::rectangle);
  auto& f = e.edit();
  f.x = x;
  f.y = y;
  f.width = 40;
  f.height = 30;
  return e;
}

// n rectangles e0, e1, ... in a row.
inline BoardDocument rowBoard(int n) {
  BoardDocument b;
  for (int i = 0; i < n; ++i) b.elements.push_back(rect("e" + std::to_string(i), i * 50.0));
  return b;
}

inline std::vector<std::string> idsOf(const std::vector<CanvasElement>& list) {
  std::vector<std::string> out;
  for (const CanvasElement& e : list) out.push_back(e.id());
  return out;
}

}  // namespace tessary_core::scene_fixtures
