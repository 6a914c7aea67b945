#include <gtest/gtest.h>

#include "tessary_core/canvas_element.hpp"

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;

const RGBA kRed{255, 0, 0, 255};
const RGBA kBlue{0, 0, 255, 255};
const RGBA kGreen{0, 255, 0, 255};

Paint solid(RGBA c) {
  Paint p;
  p.color = c;
  return p;
}

Paint hidden(Paint p) {
  p.visible = false;
  return p;
}

// Sets the dark appearance for one scope.
struct Dark {
  explicit Dark(bool on) { Ink::dark = on; }
  ~Dark() { Ink::dark = false; }
};

TEST(Fills, EffectiveFillsFollowThePlainColourUnlessAListIsPresent) {
  CanvasElement e("e", Kind::rectangle);
  e.set_fillColor(RGBA{255, 0, 0, 0});
  EXPECT_TRUE(e.effectiveFills().empty());
  e.set_fillColor(RGBA{255, 0, 0, 128});
  ASSERT_EQ(e.effectiveFills().size(), 1u);
  EXPECT_EQ(e.effectiveFills()[0], solid(RGBA{255, 0, 0, 128}));
  e.set_fills(std::vector<Paint>{});
  EXPECT_TRUE(e.effectiveFills().empty());
  EXPECT_TRUE(e.hasFigmaPaints());
}

TEST(Fills, TheInitialStrokeTurnsLightOnlyForLooseElementsInTheDark) {
  struct Case {
    const char* what;
    Kind kind;
    bool inFrame, dark;
    RGBA stroke, want;
  };
  const RGBA grey{30, 30, 30, 255};
  const Case cases[] = {
      {"dark loose rectangle", Kind::rectangle, false, true, grey, {227, 227, 232, 255}},
      {"dark framed rectangle", Kind::rectangle, true, true, grey, grey},
      {"dark note", Kind::note, false, true, grey, grey},
      {"light rectangle", Kind::rectangle, false, false, grey, grey},
      {"near grey", Kind::rectangle, false, true, {30, 30, 31, 255}, {30, 30, 31, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dark dark(c.dark);
    CanvasElement e("e", c.kind);
    e.set_strokeColor(c.stroke);
    if (c.inFrame) e.set_frameId(std::string("f"));
    const std::vector<Paint> strokes = e.effectiveStrokes();
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].color, c.want);
    EXPECT_EQ(e.strokeColor(), c.stroke);
  }
  CanvasElement thin("e", Kind::rectangle);
  thin.set_strokeWidth(0.0);
  EXPECT_TRUE(thin.effectiveStrokes().empty());
}

TEST(Fills, SetFillsKeepsOnlyWhatThePlainColourCannotSay) {
  Paint halfRed = solid(kRed);
  halfRed.opacity = 0.5;
  Paint passRed = solid(kRed);
  passRed.blend = "passThrough";
  const RGBA a{1, 2, 3, 255}, b{4, 5, 6, 255};
  struct Case {
    const char* what;
    std::vector<Paint> paints;
    bool listKept;
    RGBA fill;
  };
  const Case cases[] = {
      {"plain red", {solid(kRed)}, false, kRed},
      {"half red", {halfRed}, true, kRed},
      {"pass-through red", {passRed}, true, kRed},
      {"gradient", {Paint::gradient(Paint::Kind::linear, a, b)}, true, a},
      {"hidden red then blue", {hidden(solid(kRed)), solid(kBlue)}, true, kBlue},
      {"hidden red then gradient",
       {hidden(solid(kRed)), Paint::gradient(Paint::Kind::linear, a, b)}, true, kRed},
      {"nothing", {}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasElement e("e", Kind::rectangle);
    e.set_fillColor(kGreen);
    e.setFills(c.paints);
    EXPECT_EQ(e.fills().has_value(), c.listKept);
    if (c.listKept) {
      EXPECT_EQ(*e.fills(), c.paints);
    }
    EXPECT_EQ(e.fillColor(), c.fill);
  }
}

TEST(Fills, SetStrokesRaisesAZeroWidthExceptWhenClearing) {
  CanvasElement e("e", Kind::rectangle);
  e.set_strokeWidth(0.0);
  e.setStrokes({solid(kGreen)});
  EXPECT_FALSE(e.strokes());
  EXPECT_EQ(e.strokeColor(), kGreen);
  EXPECT_EQ(e.strokeWidth(), 1);

  e.set_strokeWidth(0.0);
  e.setStrokes({});
  EXPECT_EQ(e.strokeWidth(), 0);
  EXPECT_EQ(e.strokeColor(), RGBA{});

  e.set_strokeColor(kBlue);
  e.setStrokes({hidden(solid(kRed))});
  ASSERT_TRUE(e.strokes());
  EXPECT_EQ(e.strokeColor(), kBlue);  // every paint hidden: the plain colour stays
  EXPECT_EQ(e.strokeWidth(), 1);
}

TEST(Fills, SettingOneSideReDerivesTheOther) {
  CanvasElement e("e", Kind::rectangle);
  e.edit().fills = std::vector<Paint>{solid(kBlue)};
  e.setStrokes({Paint::gradient(Paint::Kind::radial, kRed, kGreen)});
  EXPECT_EQ(e.fillColor(), kBlue);
  EXPECT_EQ(e.strokeColor(), kRed);
}

TEST(Fills, SettersNeverChangeASharedCopy) {
  CanvasElement a("e", Kind::rectangle);
  const CanvasElement before = a;
  a.setFills({Paint::gradient(Paint::Kind::linear, kRed, kBlue)});
  EXPECT_FALSE(before.fills());
  EXPECT_EQ(before.fillColor(), RGBA{});
}

TEST(Fills, ImageFillIsTheTopmostVisiblePictureWithAFile) {
  Paint f1;
  f1.type = Paint::Kind::image;
  f1.file = "F1";
  Paint f2 = hidden(f1);
  f2.file = "F2";
  CanvasElement e("e", Kind::rectangle);
  e.set_fills(std::vector<Paint>{f1, f2, solid(kRed)});
  EXPECT_EQ(e.imageFill(), f1);
  Paint noFile;
  noFile.type = Paint::Kind::image;
  e.set_fills(std::vector<Paint>{noFile});
  EXPECT_FALSE(e.imageFill());
}

TEST(Fills, RadiiAndDesignPaintTest) {
  CanvasElement e("e", Kind::rectangle);
  e.set_cornerRadius(6.0);
  EXPECT_EQ(e.effectiveRadii(), (std::vector<double>{6, 6, 6, 6}));
  e.set_cornerRadii(std::vector<double>{4, 8});
  EXPECT_EQ(e.effectiveRadii(), (std::vector<double>{4, 8}));

  struct Case {
    const char* what;
    void (*edit)(CanvasElement::Fields&);
    bool want;
  };
  const Case cases[] = {
      {"pass-through", [](CanvasElement::Fields& f) { f.blendMode = "passThrough"; }, false},
      {"Multiply", [](CanvasElement::Fields& f) { f.blendMode = "Multiply"; }, false},
      {"multiply", [](CanvasElement::Fields& f) { f.blendMode = "multiply"; }, true},
      {"inside", [](CanvasElement::Fields& f) { f.strokeAlign = "inside"; }, false},
      {"center", [](CanvasElement::Fields& f) { f.strokeAlign = "center"; }, true},
      {"no effects", [](CanvasElement::Fields& f) { f.effects = std::vector<LayerEffect>{}; }, false},
      {"dashes", [](CanvasElement::Fields& f) { f.strokeDashes = std::vector<double>{}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasElement d("d", Kind::rectangle);
    c.edit(d.edit());
    EXPECT_EQ(d.hasFigmaPaints(), c.want);
  }
}

}  // namespace
}  // namespace tessary_core
