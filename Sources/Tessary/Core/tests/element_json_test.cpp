#include "tessary_core/element_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;
using nlohmann::json;

// The element read from `text`, written back and parsed, for comparing key sets exactly.
json roundTrip(const std::string& text) {
  Result<CanvasElement> e = readElement(text);
  EXPECT_TRUE(e) << e.error();
  if (!e) return nullptr;
  Result<std::string> out = elementJson(*e);
  EXPECT_TRUE(out) << out.error();
  return json::parse(*out);
}

TEST(ElementJson, GoodElementsReadAndWriteBackExactly) {
  struct Case {
    const char* in;
    const char* out;  // the exact object written back
  };
  const Case cases[] = {
      {R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10})",
       R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10})"},
      // Unknown, numeric and missing kinds all read as image.
      {R"({"id":"a","kind":"sprite","x":1,"y":2,"width":3,"height":4})",
       R"({"id":"a","kind":"image","x":1,"y":2,"width":3,"height":4})"},
      {R"({"id":"a","kind":7,"x":1,"y":2,"width":3,"height":4})",
       R"({"id":"a","kind":"image","x":1,"y":2,"width":3,"height":4})"},
      {R"({"id":"a","x":1.5,"y":2,"width":3,"height":4})",
       R"({"id":"a","kind":"image","x":1.5,"y":2,"width":3,"height":4})"},
      // A picture's plain stroke keys are read but never written.
      {R"({"id":"p","kind":"image","x":0,"y":0,"width":1,"height":1,"strokeColor":"#FF0000FF"})",
       R"({"id":"p","kind":"image","x":0,"y":0,"width":1,"height":1})"},
      // Text writes its four font keys whatever their values; empty text writes none of them.
      {R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"text":"hi"})",
       R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"text":"hi","fontSize":20,
           "fontFamily":"sans","textAlign":"left"})"},
      {R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"fontSize":32})",
       R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1})"},
      // A note's usual weight is 500, every other kind's 400.
      {R"({"id":"n","kind":"note","x":0,"y":0,"width":1,"height":1})",
       R"({"id":"n","kind":"note","x":0,"y":0,"width":1,"height":1})"},
      {R"({"id":"n","kind":"note","x":0,"y":0,"width":1,"height":1,"fontWeight":400})",
       R"({"id":"n","kind":"note","x":0,"y":0,"width":1,"height":1,"fontWeight":400})"},
      {R"({"id":"r","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"fontWeight":500})",
       R"({"id":"r","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"fontWeight":500})"},
      // "muted" is written only as false.
      {R"({"id":"v","kind":"video","x":0,"y":0,"width":1,"height":1,"muted":true})",
       R"({"id":"v","kind":"video","x":0,"y":0,"width":1,"height":1})"},
      {R"({"id":"v","kind":"video","x":0,"y":0,"width":1,"height":1,"muted":false})",
       R"({"id":"v","kind":"video","x":0,"y":0,"width":1,"height":1,"muted":false})"},
      // An empty fill list is kept; empty effects, style links and exports are not written.
      {R"({"id":"r","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"fills":[],"effects":[],
           "styleRefs":{},"exports":[]})",
       R"({"id":"r","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"fills":[]})"},
      {R"({"id":"r","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"aspectLocked":false})",
       R"({"id":"r","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"aspectLocked":false})"},
      {R"({"id":"p","kind":"image","x":0,"y":0,"width":1,"height":1,"crop":[[0.1,0.2],[0.5,0.5]]})",
       R"({"id":"p","kind":"image","x":0,"y":0,"width":1,"height":1,"crop":[[0.1,0.2],[0.5,0.5]]})"},
      {R"({"id":"l","kind":"line","x":0,"y":0,"width":1,"height":1,"points":[[0,0],[100,50]]})",
       R"({"id":"l","kind":"line","x":0,"y":0,"width":1,"height":1,"points":[[0,0],[100,50]]})"},
      {R"({"id":"l","kind":"line","x":0,"y":0,"width":1,"height":1,"points":[]})",
       R"({"id":"l","kind":"line","x":0,"y":0,"width":1,"height":1})"},
      // "fixedWidth" only stands in for a missing "textResize", and is never written.
      {R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"fixedWidth":true})",
       R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"textResize":"height"})"},
      {R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"fixedWidth":true,
           "textResize":"fixed"})",
       R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"textResize":"fixed"})"},
      {R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1,"fixedWidth":false})",
       R"({"id":"t","kind":"text","x":0,"y":0,"width":1,"height":1})"},
      // The lenient keys: an unreadable value leaves the field absent.
      {R"({"id":"v","kind":"vector","x":0,"y":0,"width":1,"height":1,"vector":5,"exports":"png",
           "cropAngle":"x","booleanBox":{}})",
       R"({"id":"v","kind":"vector","x":0,"y":0,"width":1,"height":1})"},
      {R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":1,"height":1,"poster":null})",
       R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":1,"height":1})"},
      // Keys this version does not know are kept and written after the known ones.
      {R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":1,"height":1,
           "autoLayout":{"gap":4},"blurRadius":3})",
       R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":1,"height":1,
           "autoLayout":{"gap":4},"blurRadius":3})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(roundTrip(c.in), json::parse(c.out));
  }
}

TEST(ElementJson, BadElementsFailNamingTheKey) {
  struct Case {
    const char* in;
    const char* key;  // quoted in the message
  };
  const Case cases[] = {
      {R"({"id":"a","x":0,"y":0,"width":1})", "height"},
      {R"({"id":"a","x":"12","y":0,"width":1,"height":1})", "x"},
      {R"({"id":null,"x":0,"y":0,"width":1,"height":1})", "id"},
      {R"({"x":0,"y":0,"width":1,"height":1})", "id"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"strokeStyle":"wavy"})", "strokeStyle"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"route":"Sharp"})", "route"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"textCase":"caps"})", "textCase"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"textResize":"auto"})", "textResize"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"fills":5})", "fills"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"textRuns":{}})", "textRuns"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"locked":1})", "locked"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"rating":2.5})", "rating"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"fillColor":255})", "fillColor"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"fills":[{"color":"#FF0000"}]})", "fills"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"lineHeight":{"em":{"_0":1}}})", "lineHeight"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"crop":[0,0,1,1]})", "crop"},
      {R"({"id":"a","x":0,"y":0,"width":1,"height":1,"fixedWidth":"yes"})", "fixedWidth"},
      {R"([1,2])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Result<CanvasElement> e = readElement(std::string_view(c.in));
    ASSERT_FALSE(e);
    const std::string want = *c.key ? "\"" + std::string(c.key) + "\"" : "an element object";
    EXPECT_NE(e.error().find(want), std::string::npos) << e.error();
  }
}

TEST(ElementJson, ReadRestoresInitialValues) {
  Result<CanvasElement> e =
      readElement(R"({"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10})");
  ASSERT_TRUE(e);
  CanvasElement fresh("a", Kind::rectangle);
  fresh.set_width(10.0);
  fresh.set_height(10.0);
  EXPECT_EQ(*e, fresh);
  Result<CanvasElement> note = readElement(R"({"id":"n","kind":"note","x":0,"y":0,"width":1,"height":1})");
  EXPECT_EQ(note->fontWeight(), 500);
  EXPECT_TRUE(note->muted());
}

TEST(ElementJson, PictureLosesAPlainStrokeOnRoundTrip) {
  CanvasElement pic("p", Kind::image);
  pic.set_strokeColor(RGBA{255, 0, 0, 255});
  Result<CanvasElement> back = readElement(*elementJson(pic));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->strokeColor(), (RGBA{30, 30, 30, 255}));
  Result<CanvasElement> read = readElement(
      R"({"id":"p","kind":"image","x":0,"y":0,"width":1,"height":1,"strokeColor":"#FF0000FF"})");
  EXPECT_EQ(read->strokeColor(), (RGBA{255, 0, 0, 255}));
}

TEST(ElementJson, EveryFieldSurvivesARoundTrip) {
  CanvasElement::Fields f;
  f.id = "e1";
  f.kind = Kind::star;
  f.x = 1.25;
  f.y = -2;
  f.width = 30;
  f.height = 40;
  f.angle = 0.5;
  f.opacity = 0.75;
  f.file = "media/a.png";
  f.poster = "p.png";
  f.crop = Rect{0.1, 0.2, 0.3, 0.4};
  f.clipStart = 1;
  f.clipEnd = 2.5;
  f.speed = 2;
  f.muted = false;
  f.flipX = f.flipY = true;
  f.strokeColor = {1, 2, 3, 4};
  f.fillColor = {5, 6, 7, 8};
  f.strokeWidth = 3;
  f.strokeStyle = CanvasElement::StrokeStyle::dotted;
  f.cornerRadius = 4;
  f.points = {{0, 0}, {1, 2}};
  f.startArrowhead = CanvasElement::Arrowhead::dot;
  f.endArrowhead = CanvasElement::Arrowhead::bar;
  f.route = CanvasElement::Route::elbow;
  f.startBinding = "s";
  f.startMagnet = "top";
  f.endMagnet = "left";
  f.bend = 0.3;
  f.bendAxis = "x";
  f.curve = 0.2;
  f.endBinding = "t";
  f.text = "label";
  f.fontSize = 14;
  f.fontFamily = CanvasElement::FontFamily::mono;
  f.textAlign = CanvasElement::TextAlign::justified;
  f.verticalAlign = CanvasElement::VerticalAlign::bottom;
  f.fontName = "Inter";
  f.fontWeight = 700;
  f.italic = true;
  f.lineHeight = LineHeight::percent(120);
  f.letterSpacing = 0.5;
  f.paragraphSpacing = 6;
  f.textCase = TextCase::smallCaps;
  f.textDecoration = TextDecoration::strikethrough;
  f.fontFeatures = {{"liga", 0}};
  f.textResize = TextAutoResize::truncate;
  f.maxLines = 3;
  TextRun run;
  run.end = 5;
  run.style.family = "Inter";
  run.style.link = "https://example.org";
  f.textRuns = {run};
  f.textLists = {{0, 5, ListKind::numbered, 1}};
  f.paragraph = {8, 2, true};
  f.textStyleId = "ts";
  f.name = "Star";
  f.note = "a note";
  f.tags = {"x", "y"};
  f.rating = 4;
  f.autoNamed = f.clipsContent = true;
  f.aspectLocked = true;
  f.hidden = true;
  f.fills = std::vector<Paint>{Paint::gradient(Paint::Kind::radial, {1, 1, 1, 255}, {2, 2, 2, 255})};
  f.strokes = std::vector<Paint>{};
  f.strokeAlign = "outside";
  f.strokeDashes = std::vector<double>{4, 2};
  f.strokeSides = std::vector<double>{1, 2, 3, 4};
  f.cornerRadii = std::vector<double>{1, 2, 3, 4};
  f.cornerSmoothing = 0.6;
  LayerEffect shadow;
  shadow.blur = 3;
  f.effects = std::vector<LayerEffect>{shadow};
  f.blendMode = "multiply";
  f.strokeCap = "round";
  f.strokeJoin = "bevel";
  VectorNet net;
  net.vertices = {{{0, 0}, 0, std::nullopt, "round", VectorNet::Mirror::angle}, {{10, 0}, 0, std::nullopt, std::nullopt, VectorNet::Mirror::none}};
  net.segments = {{0, 1, {1, 1}, {0, 0}}};
  net.regions = {{"nonzero", {{0}}}};
  f.vector = net;
  f.cropAngle = 0.1;
  f.booleanOp = "union";
  f.widthPoints = std::vector<std::vector<double>>{{0, 1}, {1, 0.5}};
  f.widthProfile = "taper";
  f.booleanSources = JSONValue(JSONValue::Array{1, "a"});
  f.booleanBox = std::vector<double>{0, 0, 1, 1};
  f.booleanOf = JSONValue("g");
  f.pointCount = 5;
  f.innerRadius = 0.4;
  f.arc = std::vector<double>{0, 0.5, 0};
  f.styleRefs = std::map<std::string, std::string>{{"fill", "s1"}};
  ExportRow row;
  row.format = "png";
  row.scale = 2;
  f.exports = std::vector<ExportRow>{row};
  f.locked = f.isMask = true;
  f.maskType = "luminance";
  f.pixelRole = "mask";
  f.groupIds = {"g1"};
  f.frameId = "f";
  f.link = "https://a";
  f.importGroupId = "imp";
  f.source = "web";
  f.devMode = true;
  f.devTool = "guides";
  f.core = R"({"frame":{}})";
  f.grade = JSONValue(JSONValue::Object{{"contrast", 0.2}});
  f.develop = JSONValue(JSONValue::Object{{"v", 1}});
  f.moodboard = JSONValue(JSONValue::Object{{"layout", "grid"}});
  f.mood = JSONValue(JSONValue::Object{{"of", "x"}});
  f.palette = false;
  f.model = JSONValue(true);
  const CanvasElement e(f);
  Result<std::string> text = elementJson(e);
  ASSERT_TRUE(text) << text.error();
  Result<CanvasElement> back = readElement(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, e) << *text;
}

TEST(ElementJson, NonFiniteNumbersFailTheWrite) {
  CanvasElement e("a", Kind::rectangle);
  e.set_x(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(elementJson(e));
  e.set_x(0.0);
  e.set_clipStart(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(elementJson(e));
}

TEST(ElementJson, AListFailsWithItsFirstBadElement) {
  EXPECT_EQ(readElements(R"([{"id":"a","x":0,"y":0,"width":1,"height":1}])")->size(), 1u);
  Result<std::vector<CanvasElement>> bad =
      readElements(R"([{"id":"a","x":0,"y":0,"width":1,"height":1},{"id":"b"}])");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("[1]"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace tessary_core
