#include "tessary_core/canvas_element.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;

TEST(CanvasElement, CopiesShareUntilOneIsWritten) {
  CanvasElement a("a", Kind::rectangle);
  a.set_x(5.0);
  CanvasElement b = a;
  EXPECT_TRUE(a.sharesStorage(b));
  b.set_x(7.0);
  EXPECT_FALSE(a.sharesStorage(b));
  EXPECT_EQ(a.x(), 5);
  EXPECT_NE(a, b);
  b.set_x(5.0);
  EXPECT_EQ(a, b);
  // A second write to the now unshared copy writes in place.
  const CanvasElement::Fields* storage = &b.fields();
  b.set_y(3.0);
  EXPECT_EQ(&b.fields(), storage);
}

TEST(CanvasElement, EqualityTakesInEveryField) {
  const CanvasElement base("a", Kind::rectangle);
  using Edit = void (*)(CanvasElement::Fields&);
  const std::pair<const char*, Edit> edits[] = {
      {"core", [](CanvasElement::Fields& f) { f.core = "{}"; }},
      {"model", [](CanvasElement::Fields& f) { f.model = JSONValue(1); }},
      {"grade", [](CanvasElement::Fields& f) { f.grade = JSONValue(JSONValue::Object{}); }},
      {"palette", [](CanvasElement::Fields& f) { f.palette = false; }},
      {"crop", [](CanvasElement::Fields& f) { f.crop = Rect{0, 0, 1, 1}; }},
      {"fills", [](CanvasElement::Fields& f) { f.fills = std::vector<Paint>{}; }},
      {"lineHeight", [](CanvasElement::Fields& f) { f.lineHeight = LineHeight::points(0); }},
      {"unknownKeys", [](CanvasElement::Fields& f) { f.unknownKeys["future"] = "1"; }},
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    CanvasElement other("a", Kind::rectangle);
    EXPECT_EQ(other, base);
    edit(other.edit());
    EXPECT_NE(other, base);
  }
}

TEST(CanvasElement, NanEqualsOnlyItsSharedCopies) {
  CanvasElement a("a", Kind::rectangle);
  a.set_x(std::numeric_limits<double>::quiet_NaN());
  const CanvasElement copy = a;
  EXPECT_EQ(a, copy);
  EXPECT_NE(a, CanvasElement(a.fields()));
}

TEST(CanvasElement, CopiesWrittenOnOtherThreadsStayApart) {
  CanvasElement a("a", Kind::rectangle);
  std::vector<std::thread> threads;
  std::vector<CanvasElement> results(4, a);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&results, i] {
      for (int n = 0; n < 1000; ++n) results[i].set_x(static_cast<double>(i * 1000 + n));
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(a.x(), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i].x(), i * 1000 + 999);
}

TEST(CanvasElement, KindsConvertOnlyFromTheirExactNames) {
  EXPECT_EQ(kindNamed("image"), Kind::image);
  EXPECT_FALSE(kindNamed("Image"));
  EXPECT_FALSE(kindNamed("sprite"));
  for (Kind k : CanvasElement::allKinds) EXPECT_EQ(kindNamed(nameOf(k)), k);
  EXPECT_EQ(static_cast<int>(Kind::model), 18);
}

TEST(CanvasElement, DerivedProperties) {
  struct Case {
    const char* what;
    Kind kind;
    void (*edit)(CanvasElement::Fields&);
    bool media, shape, keepsAspect, parametric, label;
  };
  const auto none = [](CanvasElement::Fields&) {};
  const Case cases[] = {
      {"gif", Kind::gif, none, true, false, true, false, false},
      {"audio", Kind::audio, none, false, false, true, false, false},
      {"rectangle", Kind::rectangle, none, false, true, false, false, false},
      {"locked rectangle", Kind::rectangle,
       [](CanvasElement::Fields& f) { f.aspectLocked = true; }, false, true, true, false, false},
      {"unlocked picture", Kind::image,
       [](CanvasElement::Fields& f) { f.aspectLocked = false; }, true, false, false, false, false},
      {"smooth rectangle with one radius", Kind::rectangle,
       [](CanvasElement::Fields& f) {
         f.cornerSmoothing = 0.6;
         f.cornerRadii = std::vector<double>{0, 0, 12, 0};
       },
       false, true, false, true, false},
      {"unsmoothed rounded rectangle", Kind::rectangle,
       [](CanvasElement::Fields& f) {
         f.cornerSmoothing = 0;
         f.cornerRadius = 12;
       },
       false, true, false, false, false},
      {"smooth frame without radius", Kind::frame,
       [](CanvasElement::Fields& f) { f.cornerSmoothing = 0.6; }, false, false, false, false,
       false},
      {"ellipse with empty arc", Kind::ellipse,
       [](CanvasElement::Fields& f) { f.arc = std::vector<double>{}; }, false, true, false, true,
       false},
      {"ellipse", Kind::ellipse, none, false, true, false, false, false},
      {"diamond", Kind::diamond, none, false, true, false, false, false},
      {"note with text", Kind::note, [](CanvasElement::Fields& f) { f.text = "x"; }, false, false,
       false, false, false},
      {"star with text", Kind::star, [](CanvasElement::Fields& f) { f.text = "x"; }, false, true,
       false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasElement e("e", c.kind);
    c.edit(e.edit());
    EXPECT_EQ(e.isMedia(), c.media);
    EXPECT_EQ(e.isShape(), c.shape);
    EXPECT_EQ(e.keepsAspect(), c.keepsAspect);
    EXPECT_EQ(e.isParametricPath(), c.parametric);
    EXPECT_EQ(e.hasLabel(), c.label);
  }
  CanvasElement turned("t", Kind::rectangle);
  turned.edit() = [] {
    CanvasElement::Fields f;
    f.x = 10, f.y = 20, f.width = 30, f.height = 40, f.angle = 1;
    return f;
  }();
  EXPECT_EQ(turned.frame(), (Rect{10, 20, 30, 40}));
}

}  // namespace
}  // namespace tessary_core
