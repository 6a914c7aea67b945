#include "tessary_core/paint.hpp"

#include <gtest/gtest.h>

#include "tessary_core/records_json.hpp"

namespace tessary_core {
namespace {

TEST(PaintJson, WritesOnlyPresentFields) {
  Paint p;
  EXPECT_EQ(*paintJson(p), R"({"type":"solid"})");
  p.visible = false;
  EXPECT_EQ(*paintJson(p), R"({"type":"solid","visible":false})");
  Paint g = Paint::gradient(Paint::Kind::linear, {255, 0, 0, 255}, {0, 0, 255, 128});
  EXPECT_EQ(*paintJson(g),
            R"({"type":"linear","stops":[{"pos":0,"color":"#FF0000FF"},{"pos":1,"color":"#0000FF80"}],)"
            R"("handles":[[0.5,0],[0.5,1],[0,0]]})");
  Paint image;
  image.type = Paint::Kind::image;
  image.file = "a.png";
  image.rotation = -1;
  image.filters = ImageFilters{};
  image.filters->tint = 0.25;
  image.crop = std::vector<double>{0, 0, 1};
  Result<Paint> back = readPaint(*paintJson(image));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, image);
}

TEST(PaintJson, ReadTable) {
  struct Case {
    const char* in;
    bool ok;
  };
  const Case cases[] = {
      {R"({"type":"solid","color":null,"opacity":null})", true},
      {R"({"type":"solid","color":"nonsense","future":1})", true},
      {R"({"type":"conic"})", false},
      {R"({"color":"#FF0000"})", false},
      {R"({"type":"solid","opacity":"1"})", false},
      {R"({"type":"image","rotation":1.5})", false},
      {R"({"type":"solid","color":255})", false},
      {R"({"type":"linear","stops":[{"pos":0}]})", false},
      {R"({"type":"linear","stops":[{"color":"#000"}]})", false},
      {R"({"type":"image","filters":{"exposure":"up"}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(readPaint(c.in).ok(), c.ok) << readPaint(c.in).error();
  }
  Result<Paint> p = readPaint(R"({"type":"solid","color":null,"opacity":null})");
  EXPECT_FALSE(p->color);
  EXPECT_FALSE(p->opacity);
}

TEST(Paint, BlendIndexIsExact) {
  EXPECT_EQ(Paint::blendIndex(std::nullopt), 0);
  EXPECT_EQ(Paint::blendIndex("normal"), 0);
  EXPECT_EQ(Paint::blendIndex("Multiply"), 0);
  EXPECT_EQ(Paint::blendIndex("glow"), 0);
  EXPECT_EQ(Paint::blendIndex("multiply"), 3);
  EXPECT_EQ(Paint::blendIndex("luminosity"), 18);
}

TEST(Paint, GradientHandlesByKind) {
  const RGBA a{1, 2, 3, 4}, b{5, 6, 7, 8};
  for (Paint::Kind k : Paint::allKinds) {
    SCOPED_TRACE(std::string(Paint::nameOf(k)));
    const Paint p = Paint::gradient(k, a, b);
    EXPECT_EQ(p.stops, (std::vector<Paint::Stop>{{0, a}, {1, b}}));
    const std::vector<std::vector<double>> want =
        k == Paint::Kind::linear ? std::vector<std::vector<double>>{{0.5, 0}, {0.5, 1}, {0, 0}}
                                 : std::vector<std::vector<double>>{{0.5, 0.5}, {1, 0.5}, {0.5, 1}};
    EXPECT_EQ(p.handles, want);
    EXPECT_FALSE(p.color || p.opacity || p.blend || p.file || p.scale || p.rotation ||
                 p.filters || p.crop);
  }
}

TEST(LayerEffect, ReadsWithEveryOptionalAbsent) {
  Result<LayerEffect> e = readLayerEffect(R"({"type":"dropShadow"})");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, LayerEffect{});
  EXPECT_EQ(*layerEffectJson(*e), R"({"type":"dropShadow"})");
  EXPECT_FALSE(readLayerEffect(R"({"type":"glow"})"));
  EXPECT_FALSE(readLayerEffect(R"({"type":"layerBlur","blur":"4"})"));
}

}  // namespace
}  // namespace tessary_core
