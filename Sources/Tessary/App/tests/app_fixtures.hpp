// Shared pieces of the application tests: an offscreen Qt application, temporary folders, and a
// board package written in code.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include <QApplication>

#include "tessary_app/app_delegate.hpp"
#include "tessary_app/launch.hpp"
#include "tessary_app/settings.hpp"

namespace app_test {

namespace fs = std::filesystem;

inline QApplication& qtApp() {
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tessary_app_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *app;
}

// A fresh folder under the system's temporary folder, removed with the object.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() /
           ("tessary-app-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A board package holding one red rectangle at (100, 100), 400 by 300, camera at the origin.
inline fs::path redBoard(const fs::path& folder) {
  spit(folder / "board.json",
       R"({"version":1,"elements":[{"id":"R1","kind":"rectangle","x":100,"y":100,"width":400,)"
       R"("height":300,"fillColor":"#E01010FF","strokeWidth":0}],)"
       R"("camera":{"originX":0,"originY":0,"zoom":1}})");
  return folder;
}

// A scripted run (private data root and settings under `tmp`) that opens `board`.
inline std::unique_ptr<tessary_app::AppDelegate> launchOn(const TempDir& tmp,
                                                        const fs::path& board) {
  qtApp();
  tessary_app::Launch::replace(
      {"tessary", "--shots", (tmp.path / "shots").string(), "--board", board.string()},
      {{"TMPDIR", tmp.path.string()}});
  tessary_app::startSettings();
  auto app = std::make_unique<tessary_app::AppDelegate>();
  app->applicationDidFinishLaunching();
  return app;
}

}  // namespace app_test
