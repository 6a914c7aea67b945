// The canvas turns input answers into named board operations with one undo step each, moves the
// camera, and turns the toolkit's pointer, wheel and key events into input records. A scripted
// input road stands in for the input state machine where a test fixes the answers itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <nlohmann/json.hpp>

#include "canvas_fixtures.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {
namespace canvas_input_test {
namespace {

using tessary_core::CanvasElement;
using tessary_core::Camera;
using tessary_core::Point;
using Json = nlohmann::json;


CanvasElement rect(const std::string& id, double x, double y) {
  CanvasElement e(id, CanvasElement::Kind::rectangle);
  e.set_x(x), e.set_y(y), e.set_width(40), e.set_height(30);
  return e;
}

// r0, r1, r2 in a row, 100 points apart.
tessary_core::BoardDocument rowBoard() {
  tessary_core::BoardDocument b;
  for (int i = 0; i < 3; ++i) b.elements.push_back(rect("r" + std::to_string(i), i * 100.0, 20));
  return b;
}

CeAnswer answer() {
  CeAnswer a;
  std::memset(&a, 0, sizeof a);
  a.cursor = -1;
  a.action_code = ~0u;
  return a;
}

// A handled answer asking for an operation (numbers in nums), a canvas action (numbers in pair)
// or a move end (numbers in box).
CeAnswer action(std::uint32_t kind, const char* name, std::initializer_list<double> numbers = {}) {
  CeAnswer a = answer();
  a.handled = 1;
  a.action = kind;
  std::strncpy(a.name, name, sizeof a.name - 1);
  double* to = kind == CE_ACTION_PERFORM ? a.pair : kind == CE_ACTION_MOVE_ENDED ? a.box : a.nums;
  int i = 0;
  for (double n : numbers) to[i++] = n;
  return a;
}

// Answers records from a queue (an empty answer when it runs dry) and keeps what was sent.
struct ScriptedRoad {
  std::deque<CeAnswer> answers;
  std::vector<CeEvent> events;
  std::vector<std::string> texts;
  CanvasView::InputRoad road() {
    return [this](const CeEvent& e, const char* text, CeAnswer& out) {
      events.push_back(e);
      texts.emplace_back(text ? text : "");
      if (answers.empty()) return true;
      out = answers.front();
      answers.pop_front();
      return true;
    };
  }
};

// A shown view over a board the board library is in charge of.
struct CoreCanvas {
  QApplication& app = canvas_fixtures::app();
  tessary_core::SceneStore scene;
  CanvasView view{scene, true};
  ScriptedRoad script;
  explicit CoreCanvas(bool core = true) {
    scene.load(rowBoard());
    if (core) scene.setCoreMode({true, false});
    view.resize(400, 300);
    view.show();
    view.inputRoad = script.road();
    view.gestureLogPath = std::filesystem::temp_directory_path() / "tessary_canvas_gesture.log";
  }
  ~CoreCanvas() { tessary_core::MainPump::flush(); }
  Point at(const std::string& id) {
    for (const CanvasElement& e : scene.doc.elements) {
      if (e.id() == id) return {e.x(), e.y()};
    }
    return {-1, -1};
  }
};

TEST(CanvasInput, AnswerCommandsRunAsNamedOperationsWithOneUndoStepEach) {
  struct Case {
    const char* command;
    double x, y;
    const char* label;
    Point r0After;
  };
  // r0 and r1 selected; r0 at (0, 20), r1 at (100, 20).
  const Case cases[] = {
      {"nudge", 5, -3, "Move", {5, 17}},
      {"alignRight", 0, 0, "Align", {100, 20}},
      {"flipH", 0, 0, "Flip Horizontal", {100, 20}},
      {"alignCenterX", 0, 0, "Align", {50, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CoreCanvas s;
    s.scene.setSelection({"r0", "r1"});
    s.script.answers.push_back(action(CE_ACTION_PERFORM, c.command, {c.x, c.y}));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &key);
    EXPECT_EQ(s.scene.undo().undoCount(), 1u);
    EXPECT_EQ(s.scene.undo().undoActionName(), c.label);
    EXPECT_DOUBLE_EQ(s.at("r0").x, c.r0After.x);
    EXPECT_DOUBLE_EQ(s.at("r0").y, c.r0After.y);
    EXPECT_EQ(s.view.sentRevision() == s.scene.revision || !s.view.engine(), true);
    s.scene.undo().undo();
    EXPECT_DOUBLE_EQ(s.at("r0").x, 0);
    EXPECT_DOUBLE_EQ(s.at("r0").y, 20);
    s.scene.undo().redo();
    EXPECT_DOUBLE_EQ(s.at("r0").x, c.r0After.x);
    EXPECT_DOUBLE_EQ(s.at("r0").y, c.r0After.y);
  }
}

TEST(CanvasInput, NudgeWithoutTheBoardLibraryMovesInTheSceneStore) {
  CoreCanvas s(false);
  s.scene.setSelection({"r2"});
  s.view.perform("nudge", 0, 10);
  EXPECT_DOUBLE_EQ(s.at("r2").y, 30);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Move");
  // Other operations need the board library and change nothing without it.
  s.view.perform("alignLeft", 0, 0);
  s.view.runOp(action(CE_ACTION_OPERATION, "tidyUp"));
  EXPECT_EQ(s.scene.undo().undoCount(), 1u);
  EXPECT_DOUBLE_EQ(s.at("r2").x, 200);
}

TEST(CanvasInput, CoreOpReplacesTheCallersOpAndUnknownNamesDoNothing) {
  CoreCanvas s;
  s.scene.setSelection({"r1"});
  s.view.coreOp("Move", "moveBy", Json{{"op", "delete"}, {"dx", 7}, {"dy", 0}});
  EXPECT_DOUBLE_EQ(s.at("r1").x, 107);
  EXPECT_EQ(s.scene.doc.elements.size(), 3u);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Move");
  s.view.perform("noSuchAction", 1, 1);
  s.view.runOp(action(CE_ACTION_OPERATION, "noSuchOp"));
  s.view.runOp(action(CE_ACTION_PERFORM, "tidyUp"));  // not an operation answer
  EXPECT_EQ(s.scene.undo().undoCount(), 1u);
}

TEST(CanvasInput, DevelopOnlyStyleEditsRunInTheBackground) {
  struct Case {
    const char* name;
    Json edits;
    bool shifted;
    bool background;
  };
  const Json develop{{"do", "develop"}, {"kinds", {"image"}}, {"set", {{"exposure", 0.5}}}};
  const Case cases[] = {
      {"develop only", Json::array({develop, develop}), false, true},
      {"with shifted ids", Json::array({develop}), true, false},
      {"one other step", Json::array({develop, {{"do", "radius"}, {"value", 4}}}), false, false},
      {"no steps", Json::array(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreCanvas s;
    s.scene.setSelection({"r0"});
    const auto shifted = c.shifted ? std::optional<std::set<std::string>>({"r0"}) : std::nullopt;
    s.view.coreOp("Exposure", "style", Json{{"edits", c.edits}}, shifted);
    EXPECT_EQ(s.scene.pending != nullptr, c.background);
    s.scene.drainCore();
    EXPECT_EQ(s.scene.pending, nullptr);
  }
}

TEST(CanvasInput, ADraggedMoveLandsAsOneMoveStepThatUndoRestores) {
  for (const bool core : {true, false}) {
    SCOPED_TRACE(core ? "board library" : "scene store");
    CoreCanvas s(core);
    s.scene.setSelection({"r1"});
    CeAnswer down = answer();
    down.handled = 1;
    down.gesture = 1;
    // Press questions before the general one answer nothing; the general one starts the move.
    for (int i = 0; i < 6; ++i) s.script.answers.push_back(answer());
    s.script.answers.push_back(down);
    CeAnswer drag = down;
    drag.flags |= CE_FLAG_DRAG;
    drag.drag[0] = 30;
    drag.drag[1] = 15;
    s.script.answers.push_back(drag);
    CeAnswer up = action(CE_ACTION_MOVE_ENDED, "", {150, 50, 30, 15});
    if (core) up.flags |= CE_FLAG_MOVE_CORE;
    s.script.answers.push_back(up);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(120, 35), QPointF(120, 35),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &press);
    EXPECT_EQ(s.view.drag(), CanvasView::Drag::move);
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 50), QPointF(150, 50), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &move);
    EXPECT_DOUBLE_EQ(s.view.dragOffset().x, 30);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(150, 50), QPointF(150, 50),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &release);

    std::vector<int> stages;
    for (const CeEvent& e : s.script.events) {
      if (e.kind == CE_KIND_DOWN) stages.push_back(e.stage);
    }
    EXPECT_EQ(stages, (std::vector<int>{5, 13, 0, 11, 12, 7, 4}));
    ASSERT_GE(s.script.events.size(), 2u);
    EXPECT_EQ(s.script.events[s.script.events.size() - 2].kind, CE_KIND_UP);
    // The gesture's end asks for the cursor where the pointer was released.
    EXPECT_EQ(s.script.events.back().kind, CE_KIND_CURSOR);
    EXPECT_DOUBLE_EQ(s.script.events.back().view[0], 150);
    EXPECT_EQ(s.view.drag(), CanvasView::Drag::none);
    EXPECT_DOUBLE_EQ(s.view.dragOffset().x, 0);
    EXPECT_DOUBLE_EQ(s.at("r1").x, 130);
    EXPECT_DOUBLE_EQ(s.at("r1").y, 35);
    EXPECT_EQ(s.scene.undo().undoCount(), 1u);
    EXPECT_EQ(s.scene.undo().undoActionName(), "Move");
    s.scene.undo().undo();
    EXPECT_DOUBLE_EQ(s.at("r1").x, 100);
    EXPECT_DOUBLE_EQ(s.at("r1").y, 20);
    s.scene.undo().redo();
    EXPECT_DOUBLE_EQ(s.at("r1").x, 130);
  }
}

TEST(CanvasInput, TransformCommitsSendTheRightOperationOrNothing) {
  struct Case {
    const char* name;
    std::array<double, 8> xf;  // ax, ay, th, sx, sy, px, py, phi
    bool scaleTool;
    int end;  // transformEnd #1: 0 resize, 1 rotate
    const char* label;
  };
  const Case cases[] = {
      {"nearly identity", {0, 20, 0, 1 + 1e-10, 1, 0, 0, 0}, false, 0, ""},
      {"resize", {0, 20, 0, 2, 1.5, 0, 0, 0}, false, 0, "Resize"},
      {"scale tool", {0, 20, 0, 1.5, -2, 0, 0, 0}, true, 0, "Scale"},
      {"scale tool rotated", {0, 0, 0, 1, 1, 20, 35, 0.5}, true, 1, "Rotate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CoreCanvas s;
    s.scene.setSelection({"r0"});
    s.view.editor.scaleTool = c.scaleTool;
    CeAnswer live = answer();
    live.xform_state = CE_XFORM_SET;
    std::copy(c.xf.begin(), c.xf.end(), live.xform);
    s.script.answers.push_back(live);
    s.view.send(s.view.inputArgs(InputKind::drag, InputStage::general, {0, 0}));
    ASSERT_TRUE(s.view.xform());
    s.view.runOp(action(CE_ACTION_OPERATION, "transformEnd", {double(c.end), 0}));
    EXPECT_FALSE(s.view.xform());
    EXPECT_EQ(s.scene.undo().undoActionName(), c.label);
    EXPECT_EQ(s.scene.undo().undoCount(), std::strlen(c.label) ? 1u : 0u);
  }
  CoreCanvas s;
  s.scene.setSelection({"r0"});
  s.view.editor.scaleTool = true;
  CeAnswer live = answer();
  live.xform_state = CE_XFORM_SET;
  const double xf[8] = {0, 20, 0, 1.5, -2, 0, 0, 0};
  std::copy(xf, xf + 8, live.xform);
  s.script.answers.push_back(live);
  s.view.send(s.view.inputArgs(InputKind::drag, InputStage::general, {0, 0}));
  s.view.commitXForm("Resize", false);
  // The scale tool scales by the larger absolute factor about the anchor.
  EXPECT_DOUBLE_EQ(s.scene.doc.elements[0].width(), 80);
  EXPECT_DOUBLE_EQ(s.scene.doc.elements[0].height(), 60);
}

TEST(CanvasInput, ZoomKeepsTheBoardPointUnderThePointerWithinItsRange) {
  CoreCanvas s;
  s.scene.setCamera({10, 20, 1});
  const Point v{100, 50};
  const Point before = s.scene.camera().toCanvas(v);
  s.view.zoom(2, v);
  EXPECT_DOUBLE_EQ(s.scene.camera().zoom, 2);
  EXPECT_NEAR(s.scene.camera().toCanvas(v).x, before.x, 1e-9);
  EXPECT_NEAR(s.scene.camera().toCanvas(v).y, before.y, 1e-9);
  s.view.zoom(1000, v);
  EXPECT_DOUBLE_EQ(s.scene.camera().zoom, 40);
  s.view.zoom(1e-9, v);
  EXPECT_DOUBLE_EQ(s.scene.camera().zoom, 0.002);
  EXPECT_NEAR(s.scene.camera().toCanvas(v).x, before.x, 1e-6);

  s.scene.setCamera({0, 0, 0.5});
  s.view.perform("zoomIn", 0, 0);
  s.view.perform("zoomOut", 0, 0);
  EXPECT_NEAR(s.scene.camera().zoom, 0.5, 1e-12);
  s.view.perform("zoomToActual", 0, 0);
  EXPECT_DOUBLE_EQ(s.scene.camera().zoom, 1);
  EXPECT_EQ(s.scene.undo().undoCount(), 0u);
}

TEST(CanvasInput, ZoomToElementAndToFit) {
  CoreCanvas s;
  s.view.zoomTo(s.scene.doc.elements[1]);  // 40 x 30 at (100, 20) in a 400 x 300 view
  EXPECT_DOUBLE_EQ(s.scene.camera().zoom, 8);
  EXPECT_DOUBLE_EQ(s.scene.camera().originX, 120 - 200.0 / 8);
  EXPECT_DOUBLE_EQ(s.scene.camera().originY, 35 - 150.0 / 8);
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  CanvasView::testReduceMotion = true;
  s.view.zoomToFit(true, 0.7);  // content 240 x 30
  CanvasView::testReduceMotion.reset();
  EXPECT_DOUBLE_EQ(s.scene.camera().zoom, 400.0 / 240 * 0.92);
  EXPECT_DOUBLE_EQ(s.scene.camera().originX, 120 - 200 / s.scene.camera().zoom);
  double cam[3] = {};
  EXPECT_FALSE(ce_camera_now(s.view.engine(), cam));  // reduced motion jumps
  EXPECT_DOUBLE_EQ(cam[2], s.scene.camera().zoom);

  tessary_core::SceneStore empty;
  CanvasView view(empty, true);
  view.resize(200, 100);
  view.show();
  view.zoomToFit(false, 0);
  EXPECT_EQ(empty.camera(), Camera{});
}

TEST(CanvasInput, WheelRecordsSayWhetherTheyComeFromAWheel) {
  CoreCanvas s;
  s.view.editor.wheelZooms = false;
  s.view.editor.rightDragPans = true;
  QWheelEvent wheel(QPointF(50, 60), QPointF(50, 60), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(&s.view, &wheel);
  QWheelEvent pad(QPointF(50, 60), QPointF(50, 60), QPoint(3, -7), QPoint(3, -7), Qt::NoButton,
                  Qt::ShiftModifier, Qt::ScrollUpdate, false);
  QCoreApplication::sendEvent(&s.view, &pad);
  ASSERT_EQ(s.script.events.size(), 2u);
  const CeEvent& w = s.script.events[0];
  EXPECT_EQ(w.kind, CE_KIND_SCROLL);
  EXPECT_TRUE(w.context & CE_CTX_MOUSE_WHEEL);
  EXPECT_TRUE(w.context & CE_CTX_WHEEL_PANS);
  EXPECT_TRUE(w.context & CE_CTX_SECONDARY_PANS);
  EXPECT_TRUE(w.context & CE_CTX_LIVE_LAYOUT);
  EXPECT_DOUBLE_EQ(w.delta[1], 2);
  EXPECT_DOUBLE_EQ(w.view[0], 50);
  const CeEvent& p = s.script.events[1];
  EXPECT_FALSE(p.context & CE_CTX_MOUSE_WHEEL);
  EXPECT_DOUBLE_EQ(p.delta[0], 3);
  EXPECT_DOUBLE_EQ(p.delta[1], -7);
  EXPECT_EQ(p.mods, CE_MOD_SHIFT);
  EXPECT_EQ(p.clicks, 1);
}

TEST(CanvasInput, KeysBecomeRecordsWithTheBoardsKeyCodes) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int code;
    const char* text;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {Qt::Key_V, Qt::NoModifier, 9, "v", 0},
      {Qt::Key_R, Qt::ShiftModifier, 15, "R", CE_MOD_SHIFT},
      {Qt::Key_G, Qt::ControlModifier, 5, "g", CE_MOD_COMMAND},
      {Qt::Key_1, Qt::AltModifier, 18, "1", CE_MOD_OPTION},
      // Keys without text carry the platform's characters; arrows and navigation keys add the
      // numeric-pad and function bits of their own.
      {Qt::Key_Escape, Qt::NoModifier, 53, "\x1b", 0},
      {Qt::Key_Backspace, Qt::NoModifier, 51, "\x7f", 0},
      {Qt::Key_Delete, Qt::NoModifier, 117, "\xef\x9c\xa8", CE_MOD_FUNCTION},
      {Qt::Key_Left, Qt::MetaModifier, 123, "\xef\x9c\x82",
       CE_MOD_CONTROL | CE_MOD_NUMPAD | CE_MOD_FUNCTION},
      {Qt::Key_Return, Qt::NoModifier, 36, "\r", 0},
      {Qt::Key_Space, Qt::NoModifier, 49, " ", 0},
      {Qt::Key_Slash, Qt::NoModifier, 44, "/", 0},
  };
  CoreCanvas s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    s.script.events.clear();
    s.script.texts.clear();
    QKeyEvent key(QEvent::KeyPress, c.key, c.mods);
    QCoreApplication::sendEvent(&s.view, &key);
    ASSERT_EQ(s.script.events.size(), 1u);
    EXPECT_EQ(s.script.events[0].kind, CE_KIND_KEY);
    EXPECT_EQ(s.script.events[0].key, c.code);
    EXPECT_EQ(s.script.events[0].mods, c.bits);
    EXPECT_EQ(s.script.events[0].stage, CE_STAGE_SELECT);
    EXPECT_EQ(s.script.texts[0], c.text);
  }
  // An auto-repeat says so; releases reach the state machine only for Z and Space.
  s.script.events.clear();
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
  QCoreApplication::sendEvent(&s.view, &repeat);
  EXPECT_TRUE(s.script.events.back().context & CE_CTX_KEY_REPEAT);
  s.script.events.clear();
  for (Qt::Key k : {Qt::Key_A, Qt::Key_Z, Qt::Key_Space, Qt::Key_Up}) {
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &up);
  }
  ASSERT_EQ(s.script.events.size(), 2u);
  EXPECT_EQ(s.script.events[0].key, 6);
  EXPECT_EQ(s.script.events[0].kind, CE_KIND_KEY_UP);
  EXPECT_EQ(s.script.events[1].key, 49);
}

TEST(CanvasInput, ModifierChangesCarryTheLastPointerOrSayThereIsNone) {
  CoreCanvas s;
  QKeyEvent option(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  QCoreApplication::sendEvent(&s.view, &option);
  ASSERT_EQ(s.script.events.size(), 1u);
  EXPECT_EQ(s.script.events[0].kind, CE_KIND_FLAGS);
  EXPECT_TRUE(s.script.events[0].context & CE_CTX_NO_POINTER);
  EXPECT_EQ(s.script.events[0].has_at, 0);

  s.scene.setCamera({10, 0, 2});
  QMouseEvent hover(QEvent::MouseMove, QPointF(40, 60), QPointF(40, 60), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&s.view, &hover);
  EXPECT_EQ(s.script.events.back().kind, CE_KIND_MOVE);
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QCoreApplication::sendEvent(&s.view, &shift);
  const CeEvent& f = s.script.events.back();
  EXPECT_EQ(f.kind, CE_KIND_FLAGS);
  EXPECT_FALSE(f.context & CE_CTX_NO_POINTER);
  EXPECT_EQ(f.has_at, 1);
  EXPECT_DOUBLE_EQ(f.at[0], 30);
  EXPECT_DOUBLE_EQ(f.at[1], 30);
  EXPECT_DOUBLE_EQ(f.view[0], 40);
}

TEST(CanvasInput, AnswersSetTheCameraAndEditorSwitches) {
  CoreCanvas s;
  CeAnswer a = answer();
  a.flags = CE_FLAG_CAMERA | CE_FLAG_SET_SCALE_TOOL | CE_FLAG_SCALE_TOOL | CE_FLAG_TOOL;
  a.camera[0] = 5, a.camera[1] = 6, a.camera[2] = 3;
  a.tool = 8;
  s.script.answers.push_back(a);
  s.view.send(s.view.inputArgs(InputKind::keyDown, InputStage::general, {0, 0}));
  EXPECT_EQ(s.scene.camera(), (Camera{5, 6, 3}));
  EXPECT_TRUE(s.view.editor.scaleTool);
  EXPECT_EQ(s.view.editor.tool, 8);
  for (const char* toggle : {"zen", "shortcuts", "stats", "rulers", "viewOnly"}) {
    SCOPED_TRACE(toggle);
    const bool* flag = std::string(toggle) == "zen"         ? &s.view.editor.zen
                       : std::string(toggle) == "shortcuts" ? &s.view.editor.showShortcuts
                       : std::string(toggle) == "stats"     ? &s.view.editor.showStats
                       : std::string(toggle) == "rulers"    ? &s.view.editor.showRulers
                                                            : &s.view.editor.viewOnly;
    s.view.perform(toggle, 0, 0);
    EXPECT_TRUE(*flag);
    s.view.perform(toggle, 0, 0);
    EXPECT_FALSE(*flag);
  }

  s.scene.setSelection({"r1"});
  s.view.perform("deselect", 0, 0);
  EXPECT_TRUE(s.scene.selection().empty());
}

TEST(CanvasInput, LiveFrameResizeFoldsIntoOneResizeStep) {
  CoreCanvas s;
  s.scene.setSelection({"r0"});
  s.view.runOp(action(CE_ACTION_OPERATION, "transformBegin", {0, 2}));
  for (int w = 50; w <= 80; w += 10) {
    s.view.runOp(action(CE_ACTION_OPERATION, "liveFrame", {0, 20, double(w), 30, 0}));
  }
  EXPECT_DOUBLE_EQ(s.scene.doc.elements[0].width(), 80);
  s.view.runOp(action(CE_ACTION_OPERATION, "transformEnd", {3, 0}));
  EXPECT_EQ(s.scene.undo().undoCount(), 1u);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Resize");
  s.scene.undo().undo();
  EXPECT_DOUBLE_EQ(s.scene.doc.elements[0].width(), 40);
  // An end without a begin commits nothing.
  s.view.runOp(action(CE_ACTION_OPERATION, "transformEnd", {3, 0}));
  s.view.runOp(action(CE_ACTION_OPERATION, "transformEnd", {2, 0}));
  EXPECT_EQ(s.scene.undo().undoCount(), 0u);
}

TEST(CanvasInput, GesturesAreLoggedOneLineEachAndTicksEndByThemselves) {
  CoreCanvas s;
  if (!s.view.engine()) GTEST_SKIP() << "gestures are timed by the renderer's counters";
  std::filesystem::remove(s.view.gestureLogPath);
  s.view.gestureBegin("resize");
  s.view.gestureEvent(1.0);
  s.view.gestureEvent(1.008);
  s.view.gestureEnd();
  s.view.gestureEnd();  // nothing runs any more
  s.view.gestureTick("scroll", false);
  EXPECT_EQ(s.view.gestureName(), "scroll");
  QElapsedTimer waited;
  waited.start();
  while (s.view.gestureName() && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_FALSE(s.view.gestureName());

  std::ifstream log(s.view.gestureLogPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" resize "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("zoom 1.0000 \u00B7 frames "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("input gap median 8.0 ms max 8.0 ms"), std::string::npos) << lines[0];
  // An unmoved scroll reports its finger and momentum distances.
  EXPECT_NE(lines[1].find(" scroll "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("fingers 0 pt + momentum 0 pt \u2192 view 0 pt (0.00\u00D7)"),
            std::string::npos)
      << lines[1];
  std::filesystem::remove(s.view.gestureLogPath);
}

}  // namespace
}  // namespace canvas_input_test
}  // namespace tessary_canvas
