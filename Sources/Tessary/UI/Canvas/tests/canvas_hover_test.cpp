// The canvas's small questions to the input state machine (hits, layers, picks, grips, carrying),
// its chrome queries with their decoders, the passive cursor, hover and measure records, frame
// labels and the add-frame target, against the real state machine where it answers.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include <QApplication>
#include <QMouseEvent>

#include <nlohmann/json.hpp>

#include "canvas_fixtures.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/cursors.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {
namespace canvas_hover_test {
namespace {

using tessary_core::CanvasElement;
using tessary_core::Point;
using Kind = CanvasElement::Kind;

CanvasElement element(const std::string& id, Kind kind, double x, double y, double w = 40,
                      double h = 30) {
  CanvasElement e(id, kind);
  e.set_x(x), e.set_y(y), e.set_width(w), e.set_height(h);
  e.set_fillColor(tessary_core::RGBA{200, 20, 20, 255});  // an unfilled box is hit on its edge only
  return e;
}

// r0, r1, r2: 40 x 30 boxes in a row 100 points apart; f: a 200 x 100 frame far below.
tessary_core::BoardDocument hoverBoard() {
  tessary_core::BoardDocument b;
  for (int i = 0; i < 3; ++i) {
    b.elements.push_back(element("r" + std::to_string(i), Kind::rectangle, i * 100.0, 20));
  }
  b.elements.push_back(element("f", Kind::frame, 0, 400, 200, 100));
  return b;
}

struct Shown {
  QApplication& application = canvas_fixtures::app();
  tessary_core::SceneStore scene;
  CanvasView view{scene, true};
  explicit Shown(tessary_core::BoardDocument board = hoverBoard(), bool core = false) {
    scene.load(std::move(board));
    if (core) scene.setCoreMode({true, false});
    view.resize(400, 300);
    view.show();
    view.sync();
  }
  ~Shown() { tessary_core::MainPump::flush(); }
};

// Keeps the records sent and answers them from a queue (all zeros when it runs dry).
struct Recorded {
  std::vector<CeEvent> events;
  std::deque<CeAnswer> answers;
  CanvasView::InputRoad road() {
    return [this](const CeEvent& e, const char*, CeAnswer& out) {
      events.push_back(e);
      std::memset(&out, 0, sizeof out);
      out.cursor = -1;
      if (!answers.empty()) {
        out = answers.front();
        answers.pop_front();
      }
      return true;
    };
  }
};

TEST(CanvasHover, DecodersKeepWholeGroupsAndRefuseWrongCounts) {
  EXPECT_FALSE(chrome::cornerDots(std::vector<double>(7, 1)));
  EXPECT_FALSE(chrome::cornerDots(std::vector<double>(9, 1)));
  const auto dots = chrome::cornerDots(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(dots);
  EXPECT_EQ((*dots)[3], (Point{7, 8}));
  EXPECT_FALSE(chrome::tidyRect(std::vector<double>{1, 2, 3}));
  EXPECT_EQ(*chrome::tidyRect(std::vector<double>{1, 2, 3, 4}), (std::array<double, 4>{1, 2, 3, 4}));

  const auto handles = chrome::spacingHandles(std::vector<double>{0, 2, 10, 20, 1, 1, 3, 30, 40, 0, 9});
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0], (SpacingHandle{{SpacingKind::Case::padding, 2}, {10, 20}, true}));
  EXPECT_EQ(handles[1], (SpacingHandle{{SpacingKind::Case::gap, 3}, {30, 40}, false}));

  const auto boxes = chrome::guideBoxes(std::vector<double>{1, 2, 3, 4, 0.5, 1, 0.1, 0.2, 0.3, 0.4, 7});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], (GuideBox{{1, 2}, 3, 4, 0.5, {0.1, 0.2, 0.3, 0.4}, true}));

  EXPECT_FALSE(chrome::hoverShape({}, true));
  EXPECT_EQ(chrome::hoverShape(std::vector<double>{1, 2, 3, 4, 5}, true),
            (HoverShape{{{1, 2}, {3, 4}}, true}));
  EXPECT_EQ(chrome::measures(std::vector<double>{0, 0, 10, 0, 10, 1}),
            (std::vector<Measure>{{{0, 0}, {10, 0}, 10}}));

  // Code 8 is the rotation grip whatever else is reported; 9 and negative codes are none.
  EXPECT_EQ(chrome::grip(2), (Grip{Grip::Kind::corner, 2}));
  EXPECT_EQ(chrome::grip(5), (Grip{Grip::Kind::edge, 1}));
  EXPECT_EQ(chrome::grip(8), (Grip{Grip::Kind::rotate, 0}));
  EXPECT_FALSE(chrome::grip(9));
  EXPECT_FALSE(chrome::grip(-1));
}

TEST(CanvasHover, HitsLayersPicksAndCarryingComeFromTheBoardIndex) {
  // 70 boxes stacked at one spot, then r0-r2 and the frame.
  tessary_core::BoardDocument board;
  for (int i = 0; i < 70; ++i) board.elements.push_back(element("s" + std::to_string(i), Kind::rectangle, 600, 600));
  for (CanvasElement& e : hoverBoard().elements) board.elements.push_back(e);
  CanvasElement child = element("c", Kind::rectangle, 20, 420);
  child.set_frameId(std::string("f"));
  board.elements.push_back(child);
  Shown s(std::move(board));
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";

  EXPECT_EQ(s.view.hit({115, 30}), std::optional<std::size_t>(71));
  EXPECT_FALSE(s.view.hit({170, 30}));
  EXPECT_EQ(s.view.layersUnder({610, 610}).size(), 70u);  // more than the first buffer holds
  EXPECT_EQ(s.view.layersUnder({610, 610}).front(), 69u);  // top-most first
  EXPECT_TRUE(s.view.layersUnder({170, 30}).empty());

  EXPECT_EQ(s.view.pickMembers(71, false, false, false), (std::set<std::string>{"r1"}));
  EXPECT_FALSE(s.view.pickMembers(5000, false, false, false));

  // A selected frame carries its children; each call carries the same set.
  s.scene.setSelection({"f"});
  EXPECT_EQ(s.view.carryNow(), (std::set<std::string>{"c"}));
  EXPECT_EQ(s.view.carryNow(), (std::set<std::string>{"c"}));
  s.scene.setSelection({"r1"});
  EXPECT_TRUE(s.view.carryNow().empty());

  // r1's top-left corner grip, at zoom 2 from the board origin.
  s.scene.setCamera({0, 0, 2});
  const std::optional<GripHit> g = s.view.gripHit({200, 40});
  ASSERT_TRUE(g);
  EXPECT_EQ(g->grip.kind, Grip::Kind::corner);
  EXPECT_DOUBLE_EQ(g->frame.centre.x, 120);
  EXPECT_DOUBLE_EQ(g->frame.centre.y, 35);
  EXPECT_DOUBLE_EQ(g->frame.halfWidth, 20);
  EXPECT_FALSE(s.view.gripHit({390, 290}));

  // Without a tidy-up handle or selected shape's dots the queries answer none.
  EXPECT_FALSE(s.view.tidyPillRect());
  EXPECT_FALSE(s.view.layoutGuidesFollowZoom());
  EXPECT_TRUE(s.view.layoutGuideBoxes().empty());
}

TEST(CanvasHover, HoverOutlineFollowsThePointerAndClearsWithoutOne) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  int changes = 0;
  s.view.onViewChange = [&] { ++changes; };
  s.view.updateHoverOutline(Point{115, 30});
  ASSERT_TRUE(s.view.hoverShape());
  EXPECT_GE(s.view.hoverShape()->points.size(), 4u);
  EXPECT_TRUE(s.view.hoverShape()->closed);
  EXPECT_GT(changes, 0);
  s.view.updateHoverOutline(std::nullopt);
  EXPECT_FALSE(s.view.hoverShape());
}

TEST(CanvasHover, PassiveRecordsCarryThePointTheLabelAndTheOptionFlag) {
  Shown s;
  Recorded r;
  s.view.inputRoad = r.road();
  s.scene.setCamera({100, 0, 2});
  s.view.updateMeasures(Point{150, 10}, true);
  s.view.updateMeasures(std::nullopt, false);
  s.view.updateHoverOutline(Point{150, 10});
  s.view.updateHoverOutline(std::nullopt);
  s.view.updateCursor({30, 40});
  if (!s.view.engine()) {
    EXPECT_TRUE(r.events.empty());  // nothing is sent without a state machine
    return;
  }
  ASSERT_EQ(r.events.size(), 5u);
  const CeEvent& m = r.events[0];
  EXPECT_EQ(m.kind, CE_KIND_MEASURE);
  EXPECT_EQ(m.mods, CE_MOD_OPTION);
  EXPECT_EQ(m.label, -1);
  EXPECT_EQ(m.has_at, 1);
  EXPECT_DOUBLE_EQ(m.view[0], 100);  // zoom x (board - origin)
  EXPECT_DOUBLE_EQ(m.view[1], 20);
  EXPECT_EQ(r.events[1].mods, 0u);
  EXPECT_EQ(r.events[1].has_at, 0);
  EXPECT_TRUE(r.events[1].context & CE_CTX_NO_POINTER);
  EXPECT_EQ(r.events[2].kind, CE_KIND_HOVER);
  EXPECT_FALSE(r.events[2].context & CE_CTX_NO_POINTER);
  EXPECT_TRUE(r.events[3].context & CE_CTX_NO_POINTER);
  EXPECT_EQ(r.events[4].kind, CE_KIND_CURSOR);
  EXPECT_EQ(r.events[4].stage, CE_STAGE_SELECT);
  EXPECT_DOUBLE_EQ(r.events[4].view[0], 30);
}

TEST(CanvasHover, AnswersSetTheCursorUnlessInputIsLocked) {
  Shown s;
  struct Case {
    int code;
    Qt::CursorShape shape;
    int kept;
  };
  const Case cases[] = {{1, Qt::CrossCursor, 1},      {2, Qt::IBeamCursor, 2},
                        {6, Qt::SizeHorCursor, 6},    {7, Qt::SizeVerCursor, 7},
                        {8, Qt::BitmapCursor, 8},     {12, Qt::BitmapCursor, 12},
                        {14, Qt::BitmapCursor, 14},   {99, cursors::pointer().shape(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    s.view.setCursorCode(c.code);
    EXPECT_EQ(s.view.cursorCode(), c.kept);
    EXPECT_EQ(s.view.cursor().shape(), c.shape);
  }
  // A browsing mode owns the canvas: answers leave the cursor alone, updates show the locked one.
  s.view.inputLocked = true;
  s.view.lockedCursor = QCursor(Qt::WaitCursor);
  s.view.setCursorCode(3);
  EXPECT_EQ(s.view.cursorCode(), 0);
  s.view.updateCursor({10, 10});
  EXPECT_EQ(s.view.cursor().shape(), Qt::WaitCursor);
  s.view.lockedCursor.reset();
  s.view.updateCursor({10, 10});
  EXPECT_EQ(s.view.cursor().shape(), cursors::pointer().shape());
}

TEST(CanvasHover, FrameLabelsHighlightOnlyForTheSelectTool) {
  Shown s;
  int changes = 0;
  s.view.onViewChange = [&] { ++changes; };
  std::optional<std::int64_t> under = 3;
  s.view.frameLabelHit = [&](Point) { return under; };

  EXPECT_EQ(s.view.hoverLabelAt(Point{5, 5}), std::optional<std::size_t>(3));
  EXPECT_EQ(s.view.hoverLabel(), std::optional<std::string>("f"));
  EXPECT_EQ(changes, 1);
  s.view.hoverLabelAt(Point{6, 5});
  EXPECT_EQ(changes, 1);  // the same label announces nothing

  s.view.editor.tool = int(Tool::text);
  EXPECT_FALSE(s.view.hoverLabelAt(Point{5, 5}));
  EXPECT_FALSE(s.view.hoverLabel());
  EXPECT_EQ(changes, 2);

  s.view.editor.tool = int(Tool::select);
  under = 17;  // a row the renderer has not been sent
  EXPECT_FALSE(s.view.hoverLabelAt(Point{5, 5}));
  EXPECT_FALSE(s.view.hoverLabelAt(std::nullopt));
}

TEST(CanvasHover, AddFrameTargetIsTheSelectedFrameAndAddedFramesAreNumbered) {
  Shown s(hoverBoard(), true);
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  EXPECT_FALSE(s.view.frameAddTarget());
  s.scene.setSelection({"f"});
  ASSERT_TRUE(s.view.frameAddTarget());
  EXPECT_EQ(s.view.frameAddTarget()->id(), "f");
  s.scene.setSelection({"r0"});
  EXPECT_FALSE(s.view.frameAddTarget());
  s.scene.setSelection({"f"});
  s.view.editor.tool = int(Tool::rectangle);
  EXPECT_FALSE(s.view.frameAddTarget());
  s.view.editor.tool = int(Tool::select);

  s.view.addFrameBeside(240, 400, 200, 100);
  s.view.addFrameBeside(480, 400, 200, 100);
  ASSERT_EQ(s.scene.doc.elements.size(), 6u);
  std::vector<std::string> names;
  for (const CanvasElement& e : s.scene.doc.elements) {
    if (e.kind() == Kind::frame && e.id() != "f") names.push_back(e.name().value_or(""));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Frame 1", "Frame 2"}));
  EXPECT_EQ(s.scene.undo().undoActionName(), "Add frame");
  EXPECT_EQ(s.scene.undo().undoCount(), 2u);
  s.scene.undo().undo();
  EXPECT_EQ(s.scene.doc.elements.size(), 5u);

  // A press on the control 20 points right of the frame's middle adds one beside it.
  s.scene.setSelection({"f"});
  s.scene.setCamera({0, 300, 1});
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(220, 150), QPointF(220, 150), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&s.view, &press);
  ASSERT_EQ(s.scene.doc.elements.size(), 6u);
  const CanvasElement& added = s.scene.doc.elements.back();
  EXPECT_EQ(added.kind(), Kind::frame);
  EXPECT_DOUBLE_EQ(added.x(), 300);
  EXPECT_DOUBLE_EQ(added.y(), 400);
  EXPECT_DOUBLE_EQ(added.width(), 200);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Add frame");
}

TEST(CanvasHover, DoubleClickOnATextBoxCornerHugsItsWidth) {
  tessary_core::BoardDocument board;
  CanvasElement text = element("t", Kind::text, 100, 100, 200, 40);
  text.set_text(std::string("Hello"));
  board.elements.push_back(text);
  board.elements.push_back(element("r", Kind::rectangle, 100, 300));
  Shown s(std::move(board), true);
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  auto doubleClick = [&](QPointF at) {
    QMouseEvent e(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &e);
  };
  // A rectangle without an auto layout is not sized by its grips.
  s.scene.setSelection({"r"});
  doubleClick(QPointF(100, 300));
  EXPECT_EQ(s.scene.undo().undoCount(), 0u);

  s.scene.setSelection({"t"});
  doubleClick(QPointF(100, 100));  // the top-left corner grip
  EXPECT_EQ(s.scene.undo().undoActionName(), "Auto Width");
}

}  // namespace
}  // namespace canvas_hover_test
}  // namespace tessary_canvas
