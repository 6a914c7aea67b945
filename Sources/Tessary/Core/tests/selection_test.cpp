#include "tessary_core/selection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tessary_core/edit_ops.hpp"

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;

CanvasElement box(Kind kind, double x, double y, double w, double h, double angle = 0) {
  CanvasElement e("e", kind);
  CanvasElement::Fields& f = e.edit();
  f.x = x, f.y = y, f.width = w, f.height = h, f.angle = angle;
  return e;
}

void expectNear(Point a, Point b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(SelectionFrame, OneElementTurnsWithIt) {
  EXPECT_FALSE(SelectionFrame::of({}));
  const CanvasElement e = box(Kind::rectangle, 10, 20, 30, 40, 0.3);
  const SelectionFrame f = *SelectionFrame::of(std::span(&e, 1));
  EXPECT_EQ(f.angle, 0.3);
  const double c = std::cos(0.3), s = std::sin(0.3);
  expectNear(f.corner(2), {25 + c * 15 - s * 20, 40 + s * 15 + c * 20});
}

TEST(SelectionFrame, SeveralElementsUniteTheirTurnedBoxes) {
  const std::vector<CanvasElement> list = {box(Kind::rectangle, 0, 0, 10, 10),
                                           box(Kind::rectangle, 20, 0, 40, 10, std::numbers::pi / 2)};
  const SelectionFrame f = *SelectionFrame::of(list);
  // The turned one spans x 35..45 and y -15..25.
  EXPECT_NEAR(f.centre.x, 22.5, 1e-9);
  EXPECT_NEAR(f.centre.y, 5, 1e-9);
  EXPECT_NEAR(f.halfWidth, 22.5, 1e-9);
  EXPECT_NEAR(f.halfHeight, 20, 1e-9);
  EXPECT_EQ(f.angle, 0);
}

TEST(XForm, ScalesAlignedElementsPerAxisAndOthersByTheMean) {
  const CanvasElement r = box(Kind::rectangle, 0, 0, 10, 20);
  EXPECT_EQ(XForm{}.apply(r), r);
  struct Case {
    const char* what;
    double angle;
    double th;
    double w, h;
  };
  const double rt2 = std::sqrt(2.0);
  const Case cases[] = {
      {"aligned", 0.4, 0.4, 20, 20},
      {"turned a half turn", 0.4 + std::numbers::pi, 0.4, 20, 20},
      {"turned back a half turn", 0.4 - std::numbers::pi, 0.4, 20, 20},
      {"diagonal", std::numbers::pi / 4, 0, 10 * rt2, 20 * rt2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XForm x;
    x.th = c.th;
    x.sx = 2;
    const CanvasElement out = x.apply(box(Kind::rectangle, 0, 0, 10, 20, c.angle));
    EXPECT_NEAR(out.width(), c.w, 1e-9);
    EXPECT_NEAR(out.height(), c.h, 1e-9);
  }
}

TEST(XForm, MirroringFlipsOnlyAlignedMedia) {
  XForm mirror;
  mirror.sx = -1;
  mirror.ax = 100;
  const CanvasElement pic = mirror.apply(box(Kind::image, 0, 0, 10, 20));
  EXPECT_TRUE(pic.flipX());
  EXPECT_EQ(pic.width(), 10);
  EXPECT_EQ(pic.x(), 190);
  const CanvasElement rect = mirror.apply(box(Kind::rectangle, 0, 0, 10, 20));
  EXPECT_FALSE(rect.flipX());
  EXPECT_EQ(rect.x(), 190);
  XForm turn;
  turn.phi = 1;
  turn.px = 5;
  turn.py = 10;
  const CanvasElement turned = turn.apply(box(Kind::rectangle, 0, 0, 10, 20, 0.5));
  EXPECT_NEAR(turned.angle(), 1.5, 1e-12);
  EXPECT_NEAR(turned.x(), 0, 1e-9);
}

TEST(EditOps, BoundsOfTurnedElements) {
  EXPECT_FALSE(EditOps::bounds({}));
  const CanvasElement quarter = box(Kind::rectangle, 0, 0, 100, 40, std::numbers::pi / 2);
  const Rect r = *EditOps::bounds(std::span(&quarter, 1));
  EXPECT_NEAR(r.x, 30, 1e-9);
  EXPECT_NEAR(r.y, -30, 1e-9);
  EXPECT_NEAR(r.width, 40, 1e-9);
  EXPECT_NEAR(r.height, 100, 1e-9);
  const std::vector<CanvasElement> two = {box(Kind::rectangle, 0, 0, 10, 10),
                                          box(Kind::rectangle, 20, 5, 10, 10)};
  EXPECT_EQ(*EditOps::bounds(two), (Rect{0, 0, 30, 15}));
  const CanvasElement dot = box(Kind::rectangle, 3, 4, 0, 0);
  EXPECT_EQ(*EditOps::bounds(std::span(&dot, 1)), (Rect{3, 4, 0, 0}));
}

TEST(EditOps, StyleJsonNeedsItsNinePlainKeys) {
  CanvasElement e("e", Kind::text);
  e.set_fontName(std::string("Inter"));
  const EditOps::Style s = EditOps::Style::of(e);
  ASSERT_TRUE(s.textStyle);
  EXPECT_EQ(s.textStyle->family, "Inter");
  Result<EditOps::Style> back = EditOps::readStyle(*EditOps::styleJson(s));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  EditOps::Style plain = s;
  plain.textStyle.reset();
  Result<std::string> text = EditOps::styleJson(plain);
  EXPECT_EQ(text->find("textStyle"), std::string::npos);
  EXPECT_TRUE(EditOps::readStyle(*text));
  std::string noOpacity = *text;
  noOpacity.replace(noOpacity.find("\"opacity\""), 10, "\"opacityX\"");
  EXPECT_FALSE(EditOps::readStyle(noOpacity));
}

TEST(SearchHit, EqualOnlyWhenEveryFieldIs) {
  const Search::Hit a{1, "x", Kind::note, "Hello"};
  Search::Hit b = a;
  EXPECT_EQ(a, b);
  b.label = "Other";
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tessary_core
