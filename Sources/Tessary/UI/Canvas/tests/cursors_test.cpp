// The canvas's drawn cursors and the camera that frames rectangles on a mode switch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QCursor>
#include <QImage>
#include <QPixmap>

#include "canvas_fixtures.hpp"
#include "tessary_canvas/cursors.hpp"
#include "tessary_canvas/mode_switch.hpp"

namespace tessary_canvas {
namespace cursors_test {
namespace {

TEST(Cursors, PointerFallsBackToTheArrowAndDrawnOnesHaveTheirHotSpots) {
  canvas_fixtures::app();
  // No pointer picture ships beside the test program.
  EXPECT_EQ(cursors::pointer().shape(), Qt::ArrowCursor);
  std::vector<QCursor> drawn(cursors::resize().begin(), cursors::resize().end());
  drawn.push_back(cursors::rotate());
  for (const QCursor& c : drawn) {
    EXPECT_EQ(c.shape(), Qt::BitmapCursor);
    EXPECT_EQ(c.hotSpot(), QPoint(12, 12));
    EXPECT_EQ(c.pixmap().deviceIndependentSize(), QSizeF(24, 24));
  }
  // The horizontal arrow is drawn across the middle row, the vertical one down the middle.
  const QImage horizontal = cursors::resize()[2].pixmap().toImage();
  const QImage vertical = cursors::resize()[0].pixmap().toImage();
  EXPECT_GT(qAlpha(horizontal.pixel(24, 24)), 0);
  EXPECT_GT(qAlpha(horizontal.pixel(10, 24)), 0);
  EXPECT_EQ(qAlpha(horizontal.pixel(24, 6)), 0);
  EXPECT_GT(qAlpha(vertical.pixel(24, 10)), 0);
  EXPECT_EQ(qAlpha(vertical.pixel(6, 24)), 0);
  // Plus and minus differ only by the vertical bar.
  const QImage in = cursors::zoomIn().pixmap().toImage();
  const QImage out = cursors::zoomOut().pixmap().toImage();
  EXPECT_NE(in, out);
  EXPECT_EQ(in.pixel(13, 19), out.pixel(13, 19));
}

TEST(ModeSwitch, FramesTheFiniteRectanglesWithAMarginInsideTheZoomRange) {
  using mode_switch::Rect;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Bad {
    const char* name;
    std::vector<Rect> rects;
    double w, h;
  };
  const Bad bad[] = {
      {"no rectangles", {}, 800, 600},
      {"only non-finite", {{nan, 0, 10, 10}, {0, 0, INFINITY, 5}}, 800, 600},
      {"narrow view", {{0, 0, 10, 10}}, 96, 500},
      {"low view", {{0, 0, 10, 10}}, 500, 96},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_FALSE(mode_switch::frame(b.rects, b.w, b.h, 0.1, 4));
  }
  // Union (0, 0)-(200, 100), one rectangle given with negative sizes; 496 x 296 view.
  const auto c = mode_switch::frame({{200, 100, -100, -50}, {0, 0, 50, 50}, {nan, 1, 1, 1}}, 496,
                                    296, 0.1, 4);
  ASSERT_TRUE(c);
  EXPECT_DOUBLE_EQ(c->zoom, 2);
  EXPECT_DOUBLE_EQ(c->originX, 100 - 248 / 2.0);
  EXPECT_DOUBLE_EQ(c->originY, 50 - 148 / 2.0);
  EXPECT_DOUBLE_EQ(mode_switch::frame({{0, 0, 200, 100}}, 496, 296, 0.1, 1.5)->zoom, 1.5);
  EXPECT_DOUBLE_EQ(mode_switch::frame({{0, 0, 2, 1}}, 496, 296, 0.1, 4)->zoom, 4);
  EXPECT_DOUBLE_EQ(mode_switch::frame({{0, 0, 1e6, 1}}, 496, 296, 0.1, 4)->zoom, 0.1);
}

}  // namespace
}  // namespace cursors_test
}  // namespace tessary_canvas
