// The canvas view keeps an offscreen renderer in step with the scene store through every kind
// of board change, sends the selection's rows and the camera, and holds frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>

#include "canvas_fixtures.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary_canvas {
namespace {

using tessary_core::CanvasElement;
using Kind = CanvasElement::Kind;

using canvas_fixtures::app;

CanvasElement box(const std::string& id, double x, double y) {
  CanvasElement e(id, id[0] == 'E' ? Kind::ellipse : Kind::rectangle);
  e.set_x(x), e.set_y(y), e.set_width(50), e.set_height(40);
  e.set_fillColor(tessary_core::RGBA{200, 20, 20, 255});
  return e;
}

tessary_core::BoardDocument board(int n) {
  tessary_core::BoardDocument b;
  for (int i = 0; i < n; ++i) b.elements.push_back(box((i % 2 ? "E" : "R") + std::to_string(i), i * 60.0, i * 10.0));
  return b;
}

struct Shown {
  QApplication& application = app();
  tessary_core::SceneStore scene;
  CanvasView view{scene, true};
  Shown() {
    view.resize(320, 240);
    view.show();
  }
};

TEST(CanvasView, RowsFollowEveryKindOfBoardChange) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  s.scene.load(board(12));
  ASSERT_EQ(s.view.sentRevision(), s.scene.revision);

  struct Step {
    const char* name;
    std::function<void(tessary_core::SceneStore&)> change;
  };
  const Step steps[] = {
      {"move", [](auto& sc) { sc.move({"R0", "E3"}, 15, -5); }},
      {"edit in place", [](auto& sc) { sc.edit("Colour", {"R2"}, [](CanvasElement& e) { e.set_width(90); }); }},
      {"append", [](auto& sc) { sc.add("Add", {box("R20", 5, 5), box("E21", 9, 9)}); }},
      {"remove from the end", [](auto& sc) { sc.remove("Delete", {"E21"}); }},
      {"remove from the middle", [](auto& sc) { sc.remove("Delete", {"E5", "R6"}); }},
      {"reorder", [](auto& sc) {
         auto els = sc.doc.elements;
         std::reverse(els.begin(), els.end());
         sc.replaceAll("Reorder", els);
       }},
      {"undo", [](auto& sc) { sc.undo().undo(); }},
      {"new board", [](auto& sc) { sc.load(board(3)); }},
      {"empty board", [](auto& sc) { sc.load(tessary_core::BoardDocument{}); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(s.scene);
    s.view.sync();
    EXPECT_EQ(s.view.sentRevision(), s.scene.revision);
    EXPECT_EQ(s.view.sent(), s.scene.doc.elements);
    EXPECT_EQ(s.view.feeder()->record_problem(s.scene.doc.elements), std::nullopt);
    EXPECT_EQ(ce_copy_elements(s.view.engine(), nullptr, 0), s.scene.doc.elements.size());
    for (std::size_t i = 0; i < s.scene.doc.elements.size(); ++i) {
      EXPECT_EQ(s.view.indexOf().at(s.scene.doc.elements[i].id()), std::int64_t(i));
    }
  }
}

TEST(CanvasView, SendsTheSelectedRowsAndTheCamera) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  s.scene.load(board(6));
  s.scene.setSelection({"E1", "R4", "gone"});
  s.view.sync();
  uint32_t rows[8] = {};
  ASSERT_EQ(ce_selection(s.view.engine(), rows, 8), 2u);
  EXPECT_EQ(rows[0], 1u);
  EXPECT_EQ(rows[1], 4u);

  s.scene.setCamera({12, 34, 2});
  double cam[3] = {0, 0, 1};
  ce_camera_now(s.view.engine(), cam);
  EXPECT_DOUBLE_EQ(cam[0], 12);
  EXPECT_DOUBLE_EQ(cam[1], 34);
  EXPECT_DOUBLE_EQ(cam[2], 2);
}

TEST(CanvasView, ZoomToFitShowsTheWholeBoardAndLeavesAnEmptyOneAlone) {
  Shown s;
  s.view.zoomToFit();
  EXPECT_EQ(s.scene.camera(), tessary_core::Camera{});
  s.scene.load(board(10));  // 0..590 wide, 0..130 high
  s.view.zoomToFit();
  const tessary_core::Camera c = s.scene.camera();
  EXPECT_LT(c.zoom, 1.0);
  const auto toView = [&](double x, double y) { return c.toView({x, y}); };
  EXPECT_GE(toView(0, 0).x, 0);
  EXPECT_LE(toView(590, 130).x, s.view.width());
  EXPECT_GE(toView(0, 0).y, 0);
  EXPECT_LE(toView(590, 130).y, s.view.height());
}

TEST(CanvasView, HeldSyncSendsOnlyTheCameraUntilReleased) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  s.scene.load(board(4));
  s.view.setHoldSync(true);
  s.scene.add("Add", {box("R9", 1, 1)});
  EXPECT_EQ(s.view.sent().size(), 4u);
  s.view.setHoldSync(false);
  EXPECT_EQ(s.view.sent().size(), 5u);
  EXPECT_EQ(s.view.feeder()->record_problem(s.scene.doc.elements), std::nullopt);
}

}  // namespace
}  // namespace tessary_canvas
