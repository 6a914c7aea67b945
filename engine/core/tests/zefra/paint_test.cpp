#include "zefra_core/zefra/paint.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace qp = quadrel_doc::paint;
using nlohmann::json;
using zefra_core::zefra::blend_of;
using zefra_core::zefra::effect_json;
using zefra_core::zefra::effect_of;
using zefra_core::zefra::fill_hex;
using zefra_core::zefra::paint_json;
using zefra_core::zefra::paint_of;
using zefra_core::zefra::read_paints;
using zefra_core::zefra::solid_fill;
using zefra_core::zefra::stroke;
using zefra_core::zefra::write_paints;
using zefra_core::zefra::write_stroke;

constexpr qp::Color kRed{1, 0, 0, 1};
constexpr qp::Color kBlack{0, 0, 0, 1};

qp::Paint solid(qp::Color c, float opacity = 1) {
  qp::Paint p{qp::Solid{c}};
  p.opacity = opacity;
  return p;
}

qp::Paint linear() {
  qp::LinearGradient g;
  g.handles = {{{0, 0.25F}, {1, 0.75F}, {0.5F, 0}}};
  g.stops = {{0, kRed}, {0.5F, {0, 0, 1, 0.5F}}};
  return qp::Paint{g};
}

qp::Paint image() {
  qp::Image im;
  im.image_ref = "zefra:pics/a.png";
  im.scale_mode = qp::ImageScaleMode::Crop;
  im.rotation = 3;
  im.filters->exposure = 0.5F;
  im.filters->shadows = -0.25F;
  im.crop = std::array<float, 4>{0.125F, 0.25F, 0.5F, 0.5F};
  return qp::Paint{im};
}

TEST(PaintRecord, WritesEachKindWithItsKeys) {
  qp::Paint hidden_radial{qp::RadialGradient{}};
  std::get<qp::RadialGradient>(hidden_radial.kind).handles = {{{0.5F, 0.5F}, {1, 0.5F}, {0.5F, 1}}};
  hidden_radial.visible = false;
  hidden_radial.blend = qp::BlendMode::Multiply;
  qp::Image shared;
  shared.image_ref = "shared.png";
  qp::Paint plain_image{shared};
  plain_image.blend = qp::BlendMode::Luminosity;
  const struct {
    const char* name;
    qp::Paint paint;
    const char* want;
  } cases[] = {
      {"solid keeps its own alpha; opacity is its own key", solid({1, 0, 0, 1}, 0.5F),
       R"({"type":"solid","color":"#FF0000FF","opacity":0.5})"},
      {"components are clamped", solid({1.2F, -0.1F, 0.5F, 1}),
       R"({"type":"solid","color":"#FF0080FF"})"},
      {"linear gradient", linear(),
       R"({"type":"linear","handles":[[0,0.25],[1,0.75],[0.5,0]],
           "stops":[{"pos":0,"color":"#FF0000FF"},{"pos":0.5,"color":"#0000FF80"}]})"},
      {"hidden radial with a blend", hidden_radial,
       R"({"type":"radial","handles":[[0.5,0.5],[1,0.5],[0.5,1]],"stops":[],
           "visible":false,"blend":"multiply"})"},
      {"image with crop, turns and filters", image(),
       R"({"type":"image","file":"pics/a.png","scale":"crop","rotation":3,
           "filters":{"exposure":0.5,"shadows":-0.25},"crop":[0.125,0.25,0.5,0.5]})"},
      {"image reference without the prefix stays whole", plain_image,
       R"({"type":"image","file":"shared.png","scale":"fill","blend":"luminosity"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paint_json(c.paint), json::parse(c.want));
  }
}

TEST(PaintRecord, ReadsEachKindWithDefaults) {
  qp::Image turned;
  turned.image_ref = "zefra:x.png";
  qp::Image unturned = turned;
  qp::Image three_turns = turned;
  turned.rotation = 1;
  three_turns.rotation = 3;
  qp::Image filtered;
  filtered.image_ref = "zefra:";
  filtered.scale_mode = qp::ImageScaleMode::Tile;
  filtered.filters->exposure = 1;
  filtered.filters->tint = -1;
  filtered.filters->contrast = 0.5F;
  qp::LinearGradient defaults;
  defaults.handles = {{{0.5F, 0}, {0.5F, 1}, {0, 0}}};
  defaults.stops = {{0, kBlack}, {0.25F, kRed}};
  qp::Paint faded = solid(kRed, 1.5F);
  faded.visible = false;
  const struct {
    const char* name;
    const char* record;
    std::optional<qp::Paint> want;
  } cases[] = {
      {"no type reads as solid", R"({"color":"#FF0000FF"})", solid(kRed)},
      {"not an object reads as opaque black", "42", solid(kBlack)},
      {"repeated hash marks are stripped", R"({"type":"solid","color":"##ff0000"})", solid(kRed)},
      {"a colour that does not parse is opaque black", R"({"type":"solid","color":"nope"})",
       solid(kBlack)},
      {"opacity is not clamped", R"({"color":"red","opacity":1.5,"visible":false})", faded},
      {"unknown type is dropped", R"({"type":"pattern"})", std::nullopt},
      {"two handles give the default handles",
       R"({"type":"linear","handles":[[0,0],[1,1]],"stops":[{},{"pos":0.25,"color":"#f00"}]})",
       qp::Paint{defaults}},
      {"rotation is taken modulo 4", R"({"type":"image","file":"x.png","rotation":5})",
       qp::Paint{turned}},
      {"a fractional rotation is ignored", R"({"type":"image","file":"x.png","rotation":1.5})",
       qp::Paint{unturned}},
      {"a negative rotation wraps", R"({"type":"image","file":"x.png","rotation":-1})",
       qp::Paint{three_turns}},
      {"filters are clamped; a crop without width is none",
       R"({"type":"image","scale":"tile","filters":{"exposure":3,"tint":-2,"contrast":0.5},
           "crop":[0,0,0,1]})",
       qp::Paint{filtered}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paint_of(json::parse(c.record)), c.want);
  }
}

TEST(PaintRecord, WrittenPaintsReadBackToTheSameRecord) {
  qp::Paint blended = linear();
  blended.blend = qp::BlendMode::ColorDodge;
  blended.opacity = 0.25F;
  for (const qp::Paint& p : {solid(kRed, 0.5F), linear(), blended, image()}) {
    SCOPED_TRACE(paint_json(p).dump());
    // Colours pass through 8-bit text, so the record, not the paint, is what survives exactly.
    const auto back = paint_of(paint_json(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(paint_json(*back), paint_json(p));
  }
  EXPECT_EQ(paint_of(paint_json(image())), image());
}

TEST(BlendName, IsCaseSensitiveAndDefaultsToNormal) {
  EXPECT_EQ(blend_of("multiply"), qp::BlendMode::Multiply);
  EXPECT_EQ(blend_of("Multiply"), qp::BlendMode::Normal);
  EXPECT_EQ(blend_of("luminosity"), qp::BlendMode::Luminosity);
  EXPECT_EQ(blend_of(std::nullopt), qp::BlendMode::Normal);
}

TEST(FillShorthand, ReadsAndWritesTheFirstSolid) {
  const struct {
    const char* record;
    std::vector<qp::Paint> fills;
  } reads[] = {
      {R"({"fillColor":"#FF0000FF"})", {solid(kRed)}},
      {R"({"fillColor":"#00000000"})", {}},
      {R"({"fillColor":"##ff0000"})", {solid(kRed)}},
      {R"({"fillColor":"zzz"})", {solid(kBlack)}},
      {R"({"fillColor":5})", {}},
      {"{}", {}},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(solid_fill(json::parse(c.record)), c.fills);
  }
  qp::Paint hidden = solid({0, 1, 0, 1});
  hidden.visible = false;
  const struct {
    std::vector<qp::Paint> fills;
    const char* hex;
  } writes[] = {
      {{solid(kRed, 0.5F)}, "#FF000080"},
      {{}, "#00000000"},
      {{linear()}, "#00000000"},
      // Visibility is not looked at: a hidden first solid still names the colour.
      {{linear(), hidden, solid(kRed)}, "#00FF00FF"},
  };
  for (const auto& c : writes) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(fill_hex(c.fills), c.hex);
  }
}

TEST(StrokeShorthand, ReadsColourWidthAndStyle) {
  const struct {
    const char* record;
    std::vector<qp::Paint> paints;
    float weight;
    std::vector<float> dashes;
  } cases[] = {
      {"{}", {solid({30.0F / 255, 30.0F / 255, 30.0F / 255, 1})}, 2, {}},
      {R"({"strokeColor":"#FF0000FF","strokeStyle":"dashed"})", {solid(kRed)}, 2, {8, 6}},
      {R"({"strokeColor":"red","strokeWidth":3,"strokeStyle":"dotted"})", {solid(kRed)}, 3, {3, 6}},
      {R"({"strokeColor":"#00000000","strokeWidth":1,"strokeStyle":"solid"})", {}, 1, {}},
      {R"({"strokeColor":"??","strokeWidth":"4"})", {solid(kBlack)}, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const qp::Stroke s = stroke(json::parse(c.record));
    EXPECT_EQ(s.paints, c.paints);
    EXPECT_EQ(s.weight, c.weight);
    EXPECT_EQ(s.dashes, c.dashes);
    EXPECT_EQ(s.align, qp::StrokeAlign::Inside);
    EXPECT_EQ(s.miter_limit, 4);
    EXPECT_FALSE(s.side_weights);
  }
}

TEST(StrokeShorthand, WritesColourOfASolidFirstPaint) {
  qp::Stroke s;
  s.weight = 1.23456F;
  s.paints = {solid(kRed, 0.5F)};
  json record = json::object();
  write_stroke(record, s);
  // The paint's opacity stays out of the short key; "strokes" carries it.
  EXPECT_EQ(record, json::parse(R"({"strokeColor":"#FF0000FF","strokeWidth":1.2346})"));
  s.paints = {linear()};
  write_stroke(record, s);
  EXPECT_EQ(record["strokeColor"], "#00000000");
}

quadrel_doc::node::Node node_from(const json& record) {
  auto node = quadrel_doc::node::Node::make(quadrel_doc::NodeId(1),
                                            quadrel_doc::node::NodeKind::Rectangle{});
  node.fills = solid_fill(record);
  node.stroke = stroke(record);
  read_paints(record, node);
  return node;
}

TEST(FullPaintKeys, WriteOnlyWhatTheShortKeysCannotSay) {
  const struct {
    const char* name;
    const char* record;
    const char* want;
  } cases[] = {
      {"plain fill and default stroke add nothing", R"({"fillColor":"#FF0000FF"})",
       R"({"fillColor":"#FF0000FF","strokeColor":"#1E1E1EFF","strokeWidth":2})"},
      {"a translucent fill is written in full",
       R"({"fills":[{"type":"solid","color":"#FF0000FF","opacity":0.5}]})",
       R"({"fillColor":"#FF000080","strokeColor":"#1E1E1EFF","strokeWidth":2,
           "fills":[{"type":"solid","color":"#FF0000FF","opacity":0.5}]})"},
      {"dashes the style implies stay out", R"({"strokeStyle":"dashed"})",
       R"({"strokeStyle":"dashed","fillColor":"#00000000","strokeColor":"#1E1E1EFF",
           "strokeWidth":2})"},
      {"every stroke key",
       R"({"strokeColor":"#00000000","strokes":[{"type":"linear"}],"strokeAlign":"outside",
           "strokeDashes":[1,"x",2],"strokeCap":"round","strokeJoin":"bevel",
           "strokeSides":[1,2,"3",4],"cornerRadii":[1,2,3,4],"cornerSmoothing":0.6})",
       R"({"fillColor":"#00000000","strokeColor":"#00000000","strokeWidth":2,
           "strokes":[{"type":"linear","handles":[[0.5,0],[0.5,1],[0,0]],"stops":[]}],
           "strokeAlign":"outside","strokeDashes":[1,2],"strokeCap":"round",
           "strokeJoin":"bevel","strokeSides":[1,2,0,4],"cornerRadii":[1,2,3,4],
           "cornerSmoothing":0.6})"},
      {"keys of the wrong type keep the shorthand",
       R"({"fillColor":"red","fills":"x","strokeAlign":3,"cornerRadii":[1,2,3],
           "cornerSmoothing":"0.5"})",
       R"({"fillColor":"#FF0000FF","strokeColor":"#1E1E1EFF","strokeWidth":2})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json record = json::parse(c.record);
    const auto node = node_from(record);
    json out = json::object();
    if (record.contains("strokeStyle")) out["strokeStyle"] = record["strokeStyle"];
    out["fillColor"] = fill_hex(node.fills);
    write_stroke(out, node.stroke);
    write_paints(out, node);
    EXPECT_EQ(out, json::parse(c.want));
    EXPECT_EQ(node_from(out).fills, node.fills);
    EXPECT_EQ(node_from(out).stroke, node.stroke);
  }
}

TEST(FullPaintKeys, DashesNoLongerImpliedAfterAWidthChangeAreWritten) {
  auto node = node_from(json::parse(R"({"strokeStyle":"dashed"})"));
  node.stroke.weight = 3;
  json out = {{"strokeStyle", "dashed"}, {"strokeDashes", {1}}, {"fills", {1}}};
  write_paints(out, node);
  EXPECT_EQ(out, json::parse(R"({"strokeStyle":"dashed","strokeDashes":[8,6]})"));
}

TEST(EffectRecord, WritesAndReadsTheFourKinds) {
  const qp::Color shade{0, 0, 0, 64.0F / 255.0F};
  const struct {
    const char* name;
    qp::Effect effect;
    const char* record;
  } cases[] = {
      {"drop shadow", qp::DropShadow{shade, {1, 2}, 3, 4, true, true},
       R"({"type":"dropShadow","color":"#00000040","x":1,"y":2,"blur":3,"spread":4,
           "visible":true,"behind":true})"},
      {"inner shadow", qp::InnerShadow{kRed, {-1, 0.5F}, 2, 0, false},
       R"({"type":"innerShadow","color":"#FF0000FF","x":-1,"y":0.5,"blur":2,"spread":0,
           "visible":false})"},
      {"layer blur", qp::LayerBlur{6, true}, R"({"type":"layerBlur","blur":6,"visible":true})"},
      {"background blur", qp::BackgroundBlur{2.5F, false},
       R"({"type":"backgroundBlur","blur":2.5,"visible":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(effect_json(c.effect), json::parse(c.record));
    EXPECT_EQ(effect_of(json::parse(c.record)), c.effect);
  }
}

TEST(EffectRecord, ReadsDefaultsAndDropsWhatItCannotCarry) {
  EXPECT_EQ(effect_of(json::parse(R"({"type":"dropShadow"})")),
            qp::Effect(qp::DropShadow{{0, 0, 0, 64.0F / 255.0F}, {0, 4}, 4, 0, true, false}));
  EXPECT_EQ(effect_of(json::parse(R"({"type":"innerShadow","color":"nope"})")),
            qp::Effect(qp::InnerShadow{kBlack, {0, 4}, 4, 0, true}));
  for (const char* dropped : {R"({"type":"noise"})", R"({"type":"DropShadow"})", "{}",
                              R"(["dropShadow"])", R"("layerBlur")"}) {
    SCOPED_TRACE(dropped);
    EXPECT_EQ(effect_of(json::parse(dropped)), std::nullopt);
  }
  EXPECT_EQ(effect_json(qp::NoiseEffect{}), std::nullopt);
  EXPECT_EQ(effect_json(qp::GlassEffect{}), std::nullopt);
}

}  // namespace
