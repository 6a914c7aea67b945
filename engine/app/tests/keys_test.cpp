#include "zefra_app/keys.hpp"

#include <gtest/gtest.h>

#include "app_fixtures.hpp"

namespace zefra_app::input {
namespace keys_test {
namespace {

using test::key;
using test::row;

constexpr uint64_t kShift = CE_MOD_SHIFT, kOption = CE_MOD_OPTION, kCommand = CE_MOD_COMMAND,
                   kControl = CE_MOD_CONTROL, kArrowBits = CE_MOD_NUMPAD | CE_MOD_FUNCTION;

// Board rows by kind: 0 image, 1 locked image, 2 rectangle, 3 video, 4 frame, 5 grouped text.
App make_app() {
  App app;
  board::Item grouped = row("t", 0, 0, 10, 10, board::kText);
  grouped.groups = {app.board.group_id("g")};
  app.board.set({row("img", 0, 0, 10, 10, board::kImage),
                 row("lockedimg", 0, 0, 10, 10, board::kImage, board::kLocked),
                 row("rect", 0, 0, 10, 10), row("vid", 0, 0, 10, 10, board::kVideo),
                 row("frame", 0, 0, 10, 10, board::kFrame), grouped});
  return app;
}

struct K {
  const char* name;
  InputEvent e;
  std::vector<uint32_t> selection;
  const char* command;  // nullptr: the key is passed on (unless `tool` is set)
  std::vector<double> numbers = {};
  int tool = -1;
};

InputEvent tooled(InputEvent e, uint8_t tool) {
  e.tool = tool;
  return e;
}

TEST(Shortcuts, TheTable) {
  const K cases[] = {
      {"ungroup", key(51, "", kCommand, 1), {4}, "ungroup"},
      {"delete", key(51, "", 0, 1), {2}, "delete"},
      {"palette", key(44, "/", kCommand), {}, "palette"},
      {"flatten", key(14, "e", kCommand, 1), {2}, "flatten"},
      {"send backward", key(125, "", kCommand | kOption | kArrowBits, 1), {2}, "sendBackward"},
      {"cmd option right passes", key(124, "", kCommand | kOption | kArrowBits, 1), {2}, nullptr},
      {"resize by shift", key(124, "", kCommand | kShift | kArrowBits, 1), {2}, "resizeBy", {10, 0}},
      {"shortcuts", key(44, "?", kShift), {}, "shortcuts"},
      {"zen", key(6, "z", kOption), {}, "zen"},
      {"view only", key(15, "r", kOption | kShift), {}, "viewOnly"},
      {"stats", key(44, "/", kOption), {}, "stats"},
      {"zoom to fit", key(18, "!", kShift), {}, "zoomToFit"},
      {"toggle grid", key(39, "\"", kShift), {}, "toggleGrid"},
      {"step frame back", key(45, "N", kShift), {}, "stepFrame", {0, 1}},
      {"select sibling back", key(48, "", kShift), {}, "selectSibling", {0, 0}},
      {"rate", key(21, "4", kControl, 1), {0}, "rate", {4, 0}},
      {"rate needs media", key(21, "4", kControl, 1), {2}, nullptr},
      {"align left", key(0, "a", kOption), {}, "alignLeft"},
      {"zoom in", key(24, "=", 0), {}, "zoomIn"},
      {"eyedropper", key(34, "i", 0), {}, "eyedropper"},
      {"white balance", key(13, "w", 0, 1), {3}, "whiteBalance"},
      {"split needs an image", key(16, "y", 0, 1), {3}, nullptr},
      {"split", key(16, "y", 0, 1), {0}, "split"},
      {"home", key(115, "", kArrowBits), {}, "stepFrame", {0, 0}},
      {"clip frame", key(124, "", kArrowBits, 1), {3}, "clipFrame", {1, 0}},
      {"nudge", key(123, "", kArrowBits | kShift, 1), {2}, "nudge", {-10, 0}},
      {"crop image", key(36, "\r", 0, 1), {0}, "crop"},
      {"locked image selects children", key(36, "\r", 0, 1), {1}, "selectChildren"},
      {"edit rectangle text", key(36, "\r", 0, 1), {2}, "editText"},
      {"escape deselects", key(53, "", 0), {}, "deselect"},
      {"escape in a crop", key(53, "", 0, 0, CE_CTX_CROP), {}, "cancelCrop"},
      {"return commits a crop", key(36, "\r", 0, 0, CE_CTX_CROP), {}, "commitCrop"},
      {"remove point", key(51, "", 0, 0, CE_CTX_POINT_EDIT | CE_CTX_POINT_SELECTED), {}, "removePoint"},
      {"tab", key(48, "\t", 0), {}, "selectSibling", {1, 0}},
      {"black and white", key(9, "v", 0, 1), {0, 3}, "blackWhite"},
      {"arrow route", tooled(key(37, "L", kShift), kArrowTool), {}, "cycleArrowRoute"},
      {"rectangle tool", key(15, "r", 0), {}, nullptr, {}, kRectangleTool},
      {"note tool with shift", key(17, "T", kShift), {}, nullptr, {}, kNoteTool},
      {"escape leaves a tool", tooled(key(53, "", 0), kPen), {}, nullptr, {}, kSelect},
      {"caps lock letter passes", key(15, "r", CE_MOD_CAPS), {}, nullptr},
      {"unknown passes", key(7, "x", kControl), {}, nullptr},
  };
  for (const K& c : cases) {
    SCOPED_TRACE(c.name);
    App app = make_app();
    app.board.select(c.selection, 1);
    Answer a = app.input(c.e);
    if (c.command) {
      EXPECT_EQ(a.action.kind, Action::Kind::Command);
      EXPECT_EQ(a.action.name, c.command);
      EXPECT_EQ(a.action.numbers, c.numbers);
      EXPECT_TRUE(a.handled);
    } else if (c.tool >= 0) {
      EXPECT_EQ(a.tool_switch, c.tool);
    } else {
      EXPECT_EQ(a.action.kind, Action::Kind::KeyPassed) << a.action.name;
    }
  }
}

TEST(Shortcuts, TypedOpacityUsesTheGivenClock) {
  App app = make_app();
  app.board.select({0}, 1);
  double now = 100;
  app.clock = [&] { return now; };
  auto type = [&](const char* digit, double at) {
    now = at;
    Answer a = app.input(key(0, digit, 0, 1));
    EXPECT_EQ(a.action.name, "opacity");
    return a.action.numbers.at(0);
  };
  EXPECT_DOUBLE_EQ(type("5", 100), 0.5);
  EXPECT_DOUBLE_EQ(type("0", 100.3), 0.5) << "50 %";
  EXPECT_DOUBLE_EQ(type("0", 101), 1);
  EXPECT_DOUBLE_EQ(type("5", 101.1), 0.05);
  EXPECT_DOUBLE_EQ(type("0", 102), 1);
  EXPECT_DOUBLE_EQ(type("0", 102.2), 0);
  EXPECT_DOUBLE_EQ(type("7", 103), 0.7);
  EXPECT_DOUBLE_EQ(type("2", 103.5), 0.2) << "too late: starts over";
}

TEST(Shortcuts, SpaceAndZHoldsAndTheirRelease) {
  App app = make_app();
  Answer a = app.input(key(49, " ", 0));
  EXPECT_EQ(a.space_pan, true);
  EXPECT_EQ(a.cursor, 3);
  EXPECT_TRUE(app.space_held());
  // Tapping space with one selected video plays it; after panning, nothing is sent.
  app.board.select({3}, 2);
  InputEvent up = key(49, " ", 0, 1);
  up.kind = CE_KIND_KEY_UP;
  a = app.input(up);
  EXPECT_EQ(a.action.name, "playPause");
  EXPECT_EQ(a.space_pan, false);
  app.input(key(49, " ", 0));
  InputEvent pan = test::ev(CE_KIND_DOWN, 0, 0, 1, CE_STAGE_NAVIGATE);
  app.input(pan);
  a = app.input(up);
  EXPECT_EQ(a.action.kind, Action::Kind::None);

  InputEvent z = key(6, "z", 0);
  z.context = CE_CTX_KEY_REPEAT;
  app.input(z);
  EXPECT_FALSE(app.zoom_key_held()) << "a repeat does not turn the hold on";
  z.context = 0;
  a = app.input(z);
  EXPECT_TRUE(app.zoom_key_held());
  EXPECT_EQ(a.cursor, 13);
  InputEvent zu = key(6, "z", 0);
  zu.kind = CE_KIND_KEY_UP;
  EXPECT_TRUE(app.input(zu).handled);
  EXPECT_FALSE(app.zoom_key_held());
}

TEST(Shortcuts, ArrowsPanTheCameraOnlyWithTheSelectTool) {
  App app = make_app();
  InputEvent e = key(124, "", kArrowBits | kShift);
  e.zoom = 2;
  Answer a = app.input(e);
  ASSERT_TRUE(a.camera);
  EXPECT_DOUBLE_EQ(a.camera->x, 10 * 40 / 2.0);
  e.tool = kRectangleTool;
  EXPECT_EQ(app.input(e).action.kind, Action::Kind::KeyPassed);
}

}  // namespace
}  // namespace keys_test
}  // namespace zefra_app::input
