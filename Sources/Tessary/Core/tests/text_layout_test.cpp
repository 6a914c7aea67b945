#include <gtest/gtest.h>

#include "tessary_core/text_layout.hpp"

namespace tessary_core {
namespace text_layout_test {
namespace {

CanvasElement textOf(const std::string& text, double size = 20) {
  CanvasElement e("t", CanvasElement::Kind::text);
  e.set_text(text);
  e.set_fontSize(size);
  return e;
}

TEST(TextLayout, WrapsAtSpacesAndBreaksLongWordsOnlyWhenAsked) {
  const CanvasElement e = textOf("one two three");
  const TextLayout::Size line = TextLayout::measure(e, std::nullopt);
  EXPECT_GT(line.width, 0);
  EXPECT_GT(line.height, 0);
  // Wide enough: one line, as unwrapped.
  EXPECT_EQ(TextLayout::measure(e, line.width + 1), line);
  // Narrower: the words go to lines of their own, none wider than the limit.
  const TextLayout::Size wrapped = TextLayout::measure(e, line.width * 0.6);
  EXPECT_LE(wrapped.width, line.width * 0.6);
  EXPECT_NEAR(wrapped.height, 2 * line.height, 1e-9);
  // A width of zero is a width: every character on a line of its own.
  const TextLayout::Size zero = TextLayout::measure(textOf("abc"), 0);
  EXPECT_NEAR(zero.height, 3 * line.height, 1e-9);
  // Line feeds start paragraphs; an empty text is one empty line.
  EXPECT_NEAR(TextLayout::measure(textOf("a\nb"), std::nullopt).height, 2 * line.height, 1e-9);
  EXPECT_EQ(TextLayout::measure(textOf(""), std::nullopt), (TextLayout::Size{0, line.height}));
}

TEST(TextLayout, SizeLineHeightAndSpacingScaleTheBox) {
  const TextLayout::Size small = TextLayout::measure(textOf("Hello"), std::nullopt);
  const TextLayout::Size big = TextLayout::measure(textOf("Hello", 40), std::nullopt);
  EXPECT_NEAR(big.width, 2 * small.width, 1e-6);
  CanvasElement fixed = textOf("a\nb");
  fixed.set_lineHeight(LineHeight::points(30));
  fixed.set_paragraphSpacing(5.0);
  EXPECT_NEAR(TextLayout::measure(fixed, std::nullopt).height, 65, 1e-9);
  CanvasElement spaced = textOf("Hello");
  spaced.set_letterSpacing(2.0);
  EXPECT_NEAR(TextLayout::measure(spaced, std::nullopt).width, small.width + 10, 1e-6);
}

TEST(TextLayout, FirstBaselineFollowsTheVerticalAlignment) {
  CanvasElement e = textOf("Hello");
  const TextLayout::Size size = TextLayout::measure(e, std::nullopt);
  const double top = TextLayout::firstBaseline(e, 500, 100);
  EXPECT_GT(top, 0);
  EXPECT_LT(top, size.height);
  e.set_verticalAlign(CanvasElement::VerticalAlign::middle);
  EXPECT_NEAR(TextLayout::firstBaseline(e, 500, 100), top + (100 - size.height) / 2, 1e-9);
  e.set_verticalAlign(CanvasElement::VerticalAlign::bottom);
  EXPECT_NEAR(TextLayout::firstBaseline(e, 500, 100), top + 100 - size.height, 1e-9);
}

}  // namespace
}  // namespace text_layout_test
}  // namespace tessary_core
