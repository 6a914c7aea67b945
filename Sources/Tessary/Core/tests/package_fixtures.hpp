// Fixtures of the board package tests: a temporary folder that also holds the Trash and the data
// folders (XDG_DATA_HOME and XDG_CACHE_HOME point into it), and small boards built in code.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tessary_core/board.hpp"
#include "tessary_core/files.hpp"

namespace tessary_core::package_test {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
 public:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tessary-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root = tmpl;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

inline void putFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  ASSERT_TRUE(files::writeAtomic(p, bytes));
}

inline std::string fileText(const fs::path& p) {
  Result<std::string> r = files::read(p);
  return r ? *r : std::string("<missing>");
}

inline CanvasElement picture(const std::string& id, const std::string& file, double x = 0) {
  CanvasElement e(id, CanvasElement::Kind::image);
  e.set_x(x);
  e.set_width(100);
  e.set_height(80);
  e.set_file(file);
  return e;
}

inline CanvasElement box(const std::string& id, double x, double y) {
  CanvasElement e(id, CanvasElement::Kind::rectangle);
  e.set_x(x);
  e.set_y(y);
  e.set_width(50);
  e.set_height(40);
  return e;
}

// A board of `count` elements, every fifth a picture naming "assets/<n>.png".
inline BoardDocument board(int count, double shift = 0) {
  BoardDocument b;
  for (int i = 0; i < count; ++i) {
    const std::string id = "E" + std::to_string(i);
    if (i % 5 == 0) {
      b.elements.push_back(picture(id, "assets/" + std::to_string(i) + ".png", i * 10 + shift));
    } else {
      b.elements.push_back(box(id, i * 10 + shift, i));
    }
  }
  b.camera.zoom = 1.5;
  return b;
}

}  // namespace tessary_core::package_test
