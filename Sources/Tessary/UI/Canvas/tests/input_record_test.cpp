// Input records of the canvas: the toolkit's values become the record's fields (Ctrl as
// Command), the record's own rules (clicks, key, text, context, label, board point), and one
// round trip through the engine's input export with the answer's selection list.
#include <gtest/gtest.h>

#include <cstring>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>

#include "tessary_canvas/input_record.hpp"

namespace tessary_canvas {
namespace input_record_test {
namespace {

TEST(InputRecord, ModifiersMapCtrlToCommand) {
  struct Case {
    Qt::KeyboardModifiers qt;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {Qt::NoModifier, 0},
      {Qt::ShiftModifier, CE_MOD_SHIFT},
      {Qt::ControlModifier, CE_MOD_COMMAND},
      {Qt::AltModifier, CE_MOD_OPTION},
      {Qt::MetaModifier, CE_MOD_CONTROL},
      {Qt::KeypadModifier, CE_MOD_NUMPAD},
      {Qt::ControlModifier | Qt::ShiftModifier, CE_MOD_COMMAND | CE_MOD_SHIFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.bits);
    EXPECT_EQ(modifierBits(c.qt), c.bits);
  }
}

TEST(InputRecord, KeysGetTheStateMachinesCodesAndCharacters) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<std::uint16_t> code;
    std::string chars;
  };
  const Case cases[] = {
      {Qt::Key_A, Qt::NoModifier, 0, "a"},
      {Qt::Key_Z, Qt::ControlModifier, 6, "z"},
      {Qt::Key_Z, Qt::ShiftModifier, 6, "Z"},
      {Qt::Key_G, Qt::NoModifier, 5, "g"},
      {Qt::Key_1, Qt::NoModifier, 18, "1"},
      {Qt::Key_5, Qt::NoModifier, 23, "5"},
      {Qt::Key_0, Qt::NoModifier, 29, "0"},
      {Qt::Key_Exclam, Qt::ShiftModifier, 18, "!"},
      {Qt::Key_Apostrophe, Qt::NoModifier, 39, "'"},
      {Qt::Key_Slash, Qt::AltModifier, 44, "/"},
      {Qt::Key_Space, Qt::NoModifier, 49, " "},
      {Qt::Key_Return, Qt::NoModifier, 36, "\r"},
      {Qt::Key_Enter, Qt::KeypadModifier, 76, "\x03"},
      {Qt::Key_Tab, Qt::NoModifier, 48, "\t"},
      {Qt::Key_Escape, Qt::NoModifier, 53, "\x1b"},
      {Qt::Key_Backspace, Qt::NoModifier, 51, "\x7f"},
      {Qt::Key_Delete, Qt::NoModifier, 117, "\xEF\x9C\xA8"},
      {Qt::Key_Home, Qt::NoModifier, 115, "\xEF\x9C\xA9"},
      {Qt::Key_End, Qt::NoModifier, 119, "\xEF\x9C\xAB"},
      {Qt::Key_Left, Qt::NoModifier, 123, "\xEF\x9C\x82"},
      {Qt::Key_Right, Qt::NoModifier, 124, "\xEF\x9C\x83"},
      {Qt::Key_Down, Qt::NoModifier, 125, "\xEF\x9C\x81"},
      {Qt::Key_Up, Qt::NoModifier, 126, "\xEF\x9C\x80"},
      {Qt::Key_1, Qt::KeypadModifier, 83, "1"},
      {Qt::Key_Shift, Qt::ShiftModifier, 56, ""},
      {Qt::Key_Control, Qt::ControlModifier, 55, ""},
      {Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << std::hex << c.key);
    EXPECT_EQ(keyCode(c.key, c.mods), c.code);
    EXPECT_EQ(keyCharacters(c.key, c.mods, ""), c.chars);
  }
  // Outside ASCII the toolkit's text stands; a control character does not.
  EXPECT_EQ(keyCharacters(Qt::Key_Eacute, Qt::NoModifier, "\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(keyCharacters(Qt::Key_unknown, Qt::NoModifier, "\x01"), "");
  EXPECT_EQ(keyModifierBits(Qt::Key_Left), CE_MOD_NUMPAD | CE_MOD_FUNCTION);
  EXPECT_EQ(keyModifierBits(Qt::Key_F5), CE_MOD_FUNCTION);
  EXPECT_EQ(keyModifierBits(Qt::Key_A), 0u);
}

TEST(InputRecord, ButtonsWheelAndClicks) {
  EXPECT_EQ(buttonCode(Qt::LeftButton), 0u);
  EXPECT_EQ(buttonCode(Qt::RightButton), 1u);
  EXPECT_EQ(buttonCode(Qt::MiddleButton), 2u);
  EXPECT_EQ(buttonCode(Qt::BackButton), 2u);

  WheelDelta pad = wheelDelta(QPointF(3, -7.5), QPoint(24, -60));
  EXPECT_FALSE(pad.wheel);
  EXPECT_EQ(pad.delta, QPointF(3, -7.5));
  WheelDelta notch = wheelDelta(QPointF(), QPoint(0, -240));
  EXPECT_TRUE(notch.wheel);
  EXPECT_EQ(notch.delta, QPointF(0, -2));

  ClickCounter clicks(400, 4);
  EXPECT_EQ(clicks.press(Qt::LeftButton, {10, 10}, 1000), 1);
  EXPECT_EQ(clicks.press(Qt::LeftButton, {12, 11}, 1300), 2);
  EXPECT_EQ(clicks.press(Qt::LeftButton, {12, 11}, 1600), 3);
  EXPECT_EQ(clicks.press(Qt::LeftButton, {12, 11}, 2100), 1);    // too late
  EXPECT_EQ(clicks.press(Qt::LeftButton, {40, 11}, 2200), 1);    // too far
  EXPECT_EQ(clicks.press(Qt::RightButton, {40, 11}, 2300), 1);   // another button
}

TEST(InputRecord, ContextBitsInOrder) {
  ContextState s;
  EXPECT_EQ(inputContext(s), 0u);
  s.wheelZooms = false;
  EXPECT_EQ(inputContext(s), 0x8u);
  s = {};
  s.coreMirror = true;
  s.moved = true;
  s.gradientHandles = true;
  s.viewOnly = true;
  EXPECT_EQ(inputContext(s), 0x1u | 0x8000u | 0x400000u | 0x4000000u);
  s = {};
  s.toolDrag = true;
  s.xform = true;
  s.textSession = true;
  EXPECT_EQ(inputContext(s), 0x20000u | 0x800000u | 0x4000u);
}

TEST(InputRecord, RecordRules) {
  // A key record without an event: key 0, empty text, the keyboard's modifiers.
  InputArgs a;
  a.kind = InputKind::keyDown;
  a.keyboardMods = CE_MOD_COMMAND | 0x1234;  // device-dependent low bits are masked off
  a.eventKeyCode = 6;
  a.eventText = "z";
  a.autoRepeat = true;
  BuiltRecord r = buildRecord(a);
  EXPECT_EQ(r.event.key, 0);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.event.mods, CE_MOD_COMMAND);
  EXPECT_EQ(r.event.clicks, 1);
  EXPECT_EQ(r.event.context & CE_CTX_KEY_REPEAT, 0u);

  // With its event: the key code, its characters, its modifiers and the repeat bit.
  a.hasEvent = true;
  a.eventMods = CE_MOD_SHIFT;
  r = buildRecord(a);
  EXPECT_EQ(r.event.key, 6);
  EXPECT_EQ(r.text, "z");
  EXPECT_EQ(r.event.mods, CE_MOD_SHIFT);
  EXPECT_TRUE(r.event.context & CE_CTX_KEY_REPEAT);
  // The mods argument wins over the event's.
  a.mods = CE_MOD_OPTION;
  EXPECT_EQ(buildRecord(a).event.mods, CE_MOD_OPTION);

  // A new tool goes in the key field; a press keeps the event's click count (negative as 0).
  InputArgs p;
  p.kind = InputKind::press;
  p.stage = InputStage::opening;
  p.hasEvent = true;
  p.clickCount = -3;
  p.newTool = Tool::rectangle;
  p.tool = Tool::hand;
  p.view = {10, 20};
  p.cameraX = 100, p.cameraY = 50, p.zoom = 2;
  p.viewSize = {800, 600};
  p.context = 0x8000;
  p.noPointer = true;
  p.wheel = true;
  p.selectionCount = 3;
  r = buildRecord(p);
  EXPECT_EQ(r.event.kind, 0);
  EXPECT_EQ(r.event.stage, 5);
  EXPECT_EQ(r.event.clicks, 0);
  EXPECT_EQ(r.event.key, 8);
  EXPECT_EQ(r.event.tool, 1);
  EXPECT_EQ(r.event.view[1], 20);
  EXPECT_EQ(r.event.camera[0], 100);
  EXPECT_EQ(r.event.zoom, 2);
  EXPECT_EQ(r.event.size[0], 800);
  EXPECT_EQ(r.event.context, 0x8000u | CE_CTX_NO_POINTER | CE_CTX_MOUSE_WHEEL);
  EXPECT_EQ(r.event.selected, 3u);
  EXPECT_EQ(r.event.label, -1);
  EXPECT_EQ(r.event.has_at, 0);
  p.label = 0;
  p.at = QPointF(7, 8);
  p.hasEvent = false;
  r = buildRecord(p);
  EXPECT_EQ(r.event.label, 0);
  EXPECT_EQ(r.event.has_at, 1);
  EXPECT_EQ(r.event.at[1], 8);
  EXPECT_EQ(r.event.clicks, 1);  // no event
  // Scrolls, magnifies, key and modifier records count one click.
  p.kind = InputKind::scroll;
  p.hasEvent = true;
  p.clickCount = 2;
  EXPECT_EQ(buildRecord(p).event.clicks, 1);
  // Without an editor the tool is select.
  p.tool.reset();
  EXPECT_EQ(buildRecord(p).event.tool, 0);
  // A query's flag in the key field; a tool switch's code wins over it.
  p.key = 1;
  EXPECT_EQ(buildRecord(p).event.key, 8);
  p.newTool.reset();
  EXPECT_EQ(buildRecord(p).event.key, 1);

  // A chrome query is neutral: cursor kind, general stage, no point, label -1.
  InputArgs q = queryArgs(p);
  r = buildRecord(q);
  EXPECT_EQ(r.event.kind, 10);
  EXPECT_EQ(r.event.stage, 4);
  EXPECT_EQ(r.event.label, -1);
  EXPECT_EQ(r.event.key, 0);
  EXPECT_EQ(r.event.camera[0], 100);
}

TEST(InputRecord, ToolkitEventsFillTheirFields) {
  // Devices of the test's own: the toolkit's default ones would outlive the test.
  QInputDevice keyboard("test keyboard", 2, QInputDevice::DeviceType::Keyboard);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier, 0, 0, 0, QString(), true, 1,
                &keyboard);
  InputArgs a;
  a.kind = InputKind::keyDown;
  takeKeyEvent(a, key);
  BuiltRecord r = buildRecord(a);
  EXPECT_EQ(r.event.key, 123);
  EXPECT_EQ(r.event.mods, CE_MOD_COMMAND | CE_MOD_NUMPAD | CE_MOD_FUNCTION);
  EXPECT_EQ(r.text, "\xEF\x9C\x82");
  EXPECT_TRUE(r.event.context & CE_CTX_KEY_REPEAT);

  QPointingDevice mouse("test mouse", 1, QInputDevice::DeviceType::Mouse,
                        QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position,
                        1, 3);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12.5, 30), QPointF(12.5, 30),
                    Qt::RightButton, Qt::RightButton, Qt::AltModifier | Qt::MetaModifier, &mouse);
  InputArgs p;
  p.kind = InputKind::press;
  takeMouseEvent(p, press, 2);
  r = buildRecord(p);
  EXPECT_EQ(r.event.button, 1u);
  EXPECT_EQ(r.event.clicks, 2);
  EXPECT_EQ(r.event.mods, CE_MOD_OPTION | CE_MOD_CONTROL);
  EXPECT_EQ(r.event.view[0], 12.5);
  EXPECT_EQ(r.text, "");
}

TEST(InputRecord, NoEngineGivesZerosAndSendsNothing) {
  InputArgs a;
  a.kind = InputKind::press;
  InputAnswer ans = sendRecord(nullptr, buildRecord(a));
  CeAnswer zero{};
  EXPECT_EQ(std::memcmp(&ans.raw, &zero, sizeof zero), 0);
  EXPECT_TRUE(fetchList(nullptr, 0).empty());
  std::optional<SelectionKey> sent;
  EXPECT_FALSE(pushSelection(nullptr, {1, 2, 3}, sent, nullptr));
  EXPECT_FALSE(sent);
  EXPECT_EQ(rowsOf({0, 2, 5, -1}), (std::vector<std::uint32_t>{0, 2, 5}));
}

TEST(InputRecord, RoundTripThroughTheEngine) {
  CeEngine* engine = ce_create(nullptr, 64, 64, 1, 60);
  if (!engine) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  CeElement rows[2]{};
  CeAppItem items[2]{};
  for (int i = 0; i < 2; ++i) {
    rows[i].x = items[i].x = 200.0 * i;
    rows[i].w = rows[i].h = items[i].w = items[i].h = 100;
    items[i].kind = 3;
  }
  ce_set_elements(engine, rows, 2);
  ce_app_items(engine, 0, nullptr, 2, items, "A\nB", nullptr, nullptr);

  // The push is sent once per key.
  std::optional<SelectionKey> sent;
  int asked = 0;
  auto selection = [&] {
    ++asked;
    return std::vector<std::uint32_t>{0};
  };
  EXPECT_TRUE(pushSelection(engine, {1, 1, 1}, sent, selection));
  EXPECT_FALSE(pushSelection(engine, {1, 1, 1}, sent, selection));
  EXPECT_EQ(asked, 1);

  // A Shift-press on row 1 adds it to the selection.
  InputArgs a;
  a.kind = InputKind::press;
  a.hasEvent = true;
  a.eventMods = modifierBits(Qt::ShiftModifier);
  a.view = {250, 50};
  a.viewSize = {800, 600};
  a.selectionCount = 1;
  InputAnswer ans = sendRecord(engine, buildRecord(a));
  EXPECT_TRUE(ans.raw.handled);
  ASSERT_TRUE(ans.has(CE_FLAG_SELECTION));
  EXPECT_EQ(ans.selectionMode(), 1u);
  EXPECT_EQ(rowsOf(fetchList(engine, CE_LIST_SELECTION)), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(ans.nums().size(), 8u);
  ce_destroy(engine);
}

}  // namespace
}  // namespace input_record_test
}  // namespace tessary_canvas
