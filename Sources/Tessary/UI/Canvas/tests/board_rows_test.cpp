// Renderer rows read back as board elements: ids, elements, boxes and rectangles of rows, with
// rows beyond the sent elements, negative rows and a view without a renderer; and the per-canvas
// selection caches.
#include <gtest/gtest.h>

#include <QApplication>

#include "canvas_fixtures.hpp"
#include "tessary_canvas/canvas_caches.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {
namespace board_rows_test {
namespace {

using tessary_core::CanvasElement;
using tessary_core::Rect;
using Kind = CanvasElement::Kind;
using Ids = std::vector<std::optional<std::string>>;

CanvasElement element(const std::string& id, Kind kind, double x, double y) {
  CanvasElement e(id, kind);
  e.set_x(x), e.set_y(y), e.set_width(50), e.set_height(40);
  e.set_fillColor(tessary_core::RGBA{30, 90, 200, 255});
  return e;
}

// r0 r1 r2 and a frame f, sent to the renderer through the core.
struct Shown {
  QApplication& application = canvas_fixtures::app();
  tessary_core::SceneStore scene;
  CanvasView view{scene, true};
  Shown() {
    tessary_core::BoardDocument b;
    for (int i = 0; i < 3; ++i) b.elements.push_back(element("r" + std::to_string(i), Kind::rectangle, i * 100.0, 20));
    b.elements.push_back(element("f", Kind::frame, 0, 400));
    scene.load(std::move(b));
    scene.setCoreMode({true, false});
    view.resize(400, 300);
    view.show();
    view.sync();
  }
  ~Shown() { tessary_core::MainPump::flush(); }
};

TEST(BoardRows, IdsOfRowsInRangeOnly) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  EXPECT_EQ(s.view.boardId(0), "r0");
  EXPECT_EQ(s.view.boardId(3), "f");
  EXPECT_EQ(s.view.boardId(4), std::nullopt);
  EXPECT_EQ(s.view.boardId(-1), std::nullopt);
  const std::vector<std::int64_t> rows{5, 2, -1, 0, 2};
  EXPECT_EQ(s.view.boardIdsAligned(rows), (Ids{std::nullopt, "r2", std::nullopt, "r0", "r2"}));
}

TEST(BoardRows, RowsBeyondTheSentElementsAreIgnored) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  // Two renderer rows with ids that the canvas never sent.
  CeElement extra[2] = {};
  extra[0].w = extra[0].h = extra[1].w = extra[1].h = 5;
  ce_append_elements(s.view.engine(), extra, 2);
  const std::uint8_t kinds[2] = {};
  ce_set_ids(s.view.engine(), 4, nullptr, 2, "x\ny", kinds);
  ASSERT_EQ(ce_copy_elements(s.view.engine(), nullptr, 0), 6u);

  EXPECT_EQ(s.view.boardId(4), std::nullopt);
  const std::vector<std::int64_t> rows{4, 5, 1};
  EXPECT_EQ(s.view.boardIdsAligned(rows), (Ids{std::nullopt, std::nullopt, "r1"}));
  EXPECT_EQ(s.view.boardRect(5), std::nullopt);

  std::vector<CanvasView::RowBox> boxes = s.view.boardBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  const char* ids[] = {"r0", "r1", "r2", "f"};
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(boxes[i].id, ids[i]);
    EXPECT_EQ(boxes[i].frame, i == 3);
  }
  EXPECT_EQ(boxes[1].rect, (Rect{100, 20, 50, 40}));
  EXPECT_EQ(boxes[3].rect, (Rect{0, 400, 50, 40}));
}

TEST(BoardRows, ElementsAndRectanglesOfRows) {
  Shown s;
  if (!s.view.engine()) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  const std::vector<std::int64_t> rows{2, 9, 0, 2, -3};
  std::vector<std::optional<CanvasElement>> got = s.view.boardElements(rows);
  ASSERT_EQ(got.size(), rows.size());
  const std::optional<std::string> want[] = {"r2", std::nullopt, "r0", "r2", std::nullopt};
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i] ? std::optional(got[i]->id()) : std::nullopt, want[i]);
  }
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0]->x(), 200);

  std::optional<CanvasElement> one = s.view.boardElement(3);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->id(), "f");
  EXPECT_EQ(one->kind(), Kind::frame);
  EXPECT_EQ(s.view.boardElement(4), std::nullopt);

  // The rows follow an edit once the canvas has synced.
  s.scene.move({"r1"}, 5, 7);
  s.view.sync();
  std::optional<CanvasView::RowRect> rect = s.view.boardRect(1);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->rect, (Rect{105, 27, 50, 40}));
  EXPECT_EQ(rect->angle, 0);
  EXPECT_EQ(s.view.boardElement(1)->x(), 105);
  EXPECT_EQ(s.view.boardRect(-1), std::nullopt);
}

TEST(BoardRows, AViewWithoutARendererAnswersNothing) {
  QApplication& application = canvas_fixtures::app();
  (void)application;
  tessary_core::SceneStore scene;
  tessary_core::BoardDocument b;
  b.elements.push_back(element("r0", Kind::rectangle, 0, 0));
  scene.load(std::move(b));
  CanvasView view{scene, true};  // never shown: no renderer
  ASSERT_EQ(view.engine(), nullptr);
  const std::vector<std::int64_t> rows{0, 1};
  EXPECT_EQ(view.boardId(0), std::nullopt);
  EXPECT_EQ(view.boardIdsAligned(rows), (Ids{std::nullopt, std::nullopt}));
  EXPECT_EQ(view.boardElements(rows), (std::vector<std::optional<CanvasElement>>(2)));
  EXPECT_EQ(view.boardElement(0), std::nullopt);
  EXPECT_EQ(view.boardRect(0), std::nullopt);
  EXPECT_TRUE(view.boardBoxes().empty());
}

TEST(CanvasCaches, OneEntryPerCanvasRemadeWhenTheKeyDiffers) {
  const auto* a = reinterpret_cast<const CanvasView*>(0x10);
  const auto* b = reinterpret_cast<const CanvasView*>(0x20);
  int made = 0;
  auto make = [&made](const char* id) {
    return [&made, id] {
      ++made;
      return std::vector<CanvasElement>{CanvasElement(id, Kind::rectangle)};
    };
  };
  EXPECT_EQ(SelectedElementsCache::of(a, {1, 2, 3}, make("one"))[0].id(), "one");
  EXPECT_EQ(SelectedElementsCache::of(a, {1, 2, 3}, make("two"))[0].id(), "one");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(SelectedElementsCache::of(b, {1, 2, 3}, make("three"))[0].id(), "three");
  EXPECT_EQ(SelectedElementsCache::of(a, {1, 2, 4}, make("four"))[0].id(), "four");
  EXPECT_EQ(made, 3);
  EXPECT_EQ(SelectedElementsCache::byCanvas.size(), 2u);
  // The three caches are separate maps.
  EXPECT_EQ(ExportRowsCache::byCanvas.count(a), 0u);
  auto offer = ExportOfferCache::of(a, {1, 2, 3}, [] {
    tessary_core::ExportRow row;
    row.format = "png", row.scale = 2.0;
    return std::pair{std::vector<std::string>{"png"}, row};
  });
  EXPECT_EQ(offer.second.scale, 2.0);

  tessary_core::SceneStore scene;
  std::vector<std::int64_t> key = selectionCacheKey(scene);
  scene.setSelection({"r0"});
  EXPECT_NE(selectionCacheKey(scene), key);
}

}  // namespace
}  // namespace board_rows_test
}  // namespace tessary_canvas
