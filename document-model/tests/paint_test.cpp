#include "quadrel_doc/paint.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::paint {
namespace {

using json_io::Value;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Value P(std::string_view text) {
  return Value::parse(text);
}

// Numbers narrowed to f32, so a tree (widened f32) compares with parsed text (shortest f32 form).
Value Narrowed(const Value& v) {
  if (v.is_number_float()) return Value(static_cast<double>(static_cast<float>(v.get<double>())));
  if (v.is_number()) return Value(v.get<double>());
  if (v.is_array()) {
    Value a = Value::array();
    for (const Value& e : v) a.push_back(Narrowed(e));
    return a;
  }
  if (v.is_object()) {
    Value o = Value::object();
    for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = Narrowed(it.value());
    return o;
  }
  return v;
}

// Both writers agree, and what they write reads back equal.
template <class T>
void ExpectRoundTrip(const T& v) {
  const std::string text = json_io::to_text(v);
  Result<T> from_text = json_io::read_text<T>(text);
  ASSERT_TRUE(from_text.ok()) << from_text.error() << " in " << text;
  EXPECT_TRUE(*from_text == v) << text;
  const Value tree = to_tree(v);
  Result<T> from_tree = json_io::read<T>(tree);
  ASSERT_TRUE(from_tree.ok()) << from_tree.error() << " in " << tree.dump();
  EXPECT_TRUE(*from_tree == v) << tree.dump();
  EXPECT_EQ(Narrowed(tree), Narrowed(P(text))) << text;
}

// Reading `json` and writing it again gives `text`, which reads back equal.
template <class T>
void ExpectCanonical(std::string_view json, std::string_view text) {
  Result<T> r = json_io::read_text<T>(json);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(json_io::to_text(*r), text);
  ExpectRoundTrip(*r);
}

template <class T>
std::string ReadError(std::string_view json) {
  Result<T> r = json_io::read<T>(P(json));
  return r ? std::string("<ok>") : r.error();
}

template <class T>
T ReadOk(std::string_view json) {
  Result<T> r = json_io::read_text<T>(json);
  EXPECT_TRUE(r.ok()) << r.error() << " in " << json;
  return r ? *r : T{};
}

constexpr const char* kRed = R"({"r":1.0,"g":0.0,"b":0.0,"a":1.0})";

// ---- colours --------------------------------------------------------------------------------

TEST(ColorFromHex, ParsesHexFormsAndNames) {
  const float c80 = 128.0f / 255.0f, c88 = 136.0f / 255.0f;
  struct Case {
    const char* text;
    std::optional<Color> color;
  } cases[] = {
      {"  #FF8000\t\n", Color{1, c80, 0, 1}},
      {"#ff8000", Color{1, c80, 0, 1}},
      {"#F80", Color{1, c88, 0, 1}},
      {"#12345678", Color{0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f}},
      {"#123456", Color{0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 1}},
      {"#8", Color{c88, c88, c88, 1}},
      {"#88", Color{c88, c88, c88, 1}},
      {"#FFF8", Color{1, 1, 1, c88}},
      {"#FFF80", Color{1, 1, 1, c80}},
      {"#FFFFFF8", Color{1, 1, 1, c88}},
      {"##ff0000", Color{1, 0, 0, 1}},
      {"ff0000", Color{1, 0, 0, 1}},
      {"Red", Color{1, 0, 0, 1}},
      {"red", Color{1, 0, 0, 1}},
      {" RED ", Color{1, 0, 0, 1}},
      {"transparent", Color{0, 0, 0, 0}},
      {"RebeccaPurple", Color{102 / 255.0f, 51 / 255.0f, 153 / 255.0f, 1}},
      {"yellowgreen", Color{154 / 255.0f, 205 / 255.0f, 50 / 255.0f, 1}},
      {"aliceblue", Color{240 / 255.0f, 248 / 255.0f, 1, 1}},
      // "beige" is a name, not the hex digits b, e, i...: names are looked up first.
      {"beige", Color{245 / 255.0f, 245 / 255.0f, 220 / 255.0f, 1}},
      {"\u00a0\u3000#0f0\u2029", Color{0, 1, 0, 1}},
      {"#+F0000", Color{15 / 255.0f, 0, 0, 1}},
      {"#red", std::nullopt},
      {"darkblue", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"#", std::nullopt},
      {"#123456789", std::nullopt},
      {"#12345G", std::nullopt},
      {"#-F0000", std::nullopt},
      {"#+F+F+F", Color{15 / 255.0f, 15 / 255.0f, 15 / 255.0f, 1}},
      {"#+FF", std::nullopt},  // a single digit takes no sign
      {"#\u00e9\u00e9\u00e9", std::nullopt},
      {"# fff", std::nullopt},
      {"\u200b#fff", std::nullopt},    // a zero-width space is not white space
      {"\xc0\xa0#fff", std::nullopt},  // an overlong space is malformed, not white space
      {"#fff\x85", std::nullopt},      // a lone byte 0x85 is not U+0085
      {"#fff\u0085", Color{1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Color::from_hex(c.text), c.color);
  }
}

TEST(ColorFromHex, ChannelValuesAreTheNearestFloatOfAByteOver255) {
  EXPECT_EQ(Color::from_hex("#808080")->r, 0.5019608f);
  EXPECT_EQ(Color::from_hex("#ffffff")->r, 1.0f);
  EXPECT_EQ(Color::from_hex("#F80")->g, 0.53333336f);
  EXPECT_EQ(Color::from_hex("#+F0000")->r, 0.05882353f);
}

TEST(ColorJson, ReadsObjectsAndArraysAndWritesAllFourKeys) {
  ExpectCanonical<Color>(R"({"a": 1, "b": 0.25, "g": 0, "r": 1, "x": "ignored"})",
                         R"({"r":1.0,"g":0.0,"b":0.25,"a":1.0})");
  ExpectCanonical<Color>("[0.1, 0.2, 0.3, 0.4]", R"({"r":0.1,"g":0.2,"b":0.3,"a":0.4})");
  EXPECT_EQ(to_tree(Color{0.1f, 0, 0, 1}).dump(),
            R"({"a":1.0,"b":0.0,"g":0.0,"r":0.10000000149011612})");
}

TEST(ColorJson, BadInputsFailWithTheirMessages) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"[1, 2, 3]", "invalid length 3, expected struct Color with 4 elements"},
      {"[1, 2, 3, 4, 5]", "invalid length 5, expected fewer elements in array"},
      {R"({"r": 1, "g": 1, "b": 1})", "missing field `a`"},
      {R"({"b": 1, "a": 1})", "missing field `r`"},
      {R"({"r": null, "g": 1, "b": 1, "a": 1})", "invalid type: null, expected f32"},
      {R"({"r": "1", "g": 1, "b": 1, "a": 1})", "invalid type: string \"1\", expected f32"},
      {R"("#ff0000")", "invalid type: string \"#ff0000\", expected struct Color"},
      {R"({"R": 1, "g": 1, "b": 1, "a": 1})", "missing field `r`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<Color>(c.json), c.error);
  }
}

TEST(BlendModeJson, EveryModeReadsBackByItsName) {
  const char* names[] = {"Normal",     "PassThrough", "Darken",    "Multiply",   "ColorBurn",
                         "LinearBurn", "Lighten",     "Screen",    "ColorDodge", "LinearDodge",
                         "Overlay",    "SoftLight",   "HardLight", "Difference", "Exclusion",
                         "Hue",        "Saturation",  "Color",     "Luminosity"};
  for (int i = 0; i < 19; ++i) {
    SCOPED_TRACE(names[i]);
    const auto mode = static_cast<BlendMode>(i);
    EXPECT_EQ(json_io::to_text(mode), std::string("\"") + names[i] + "\"");
    EXPECT_EQ(to_tree(mode), Value(names[i]));
    EXPECT_EQ(ReadOk<BlendMode>(json_io::to_text(mode)), mode);
    EXPECT_EQ(ReadOk<BlendMode>(std::string("{\"") + names[i] + "\": null}"), mode);
  }
}

TEST(BlendModeJson, BadNamesAndDataFail) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"("Add")",
       "unknown variant `Add`, expected one of `Normal`, `PassThrough`, `Darken`, `Multiply`, "
       "`ColorBurn`, `LinearBurn`, `Lighten`, `Screen`, `ColorDodge`, `LinearDodge`, `Overlay`, "
       "`SoftLight`, `HardLight`, `Difference`, `Exclusion`, `Hue`, `Saturation`, `Color`, "
       "`Luminosity`"},
      {R"("normal")",
       "unknown variant `normal`, expected one of `Normal`, `PassThrough`, `Darken`, `Multiply`, "
       "`ColorBurn`, `LinearBurn`, `Lighten`, `Screen`, `ColorDodge`, `LinearDodge`, `Overlay`, "
       "`SoftLight`, `HardLight`, `Difference`, `Exclusion`, `Hue`, `Saturation`, `Color`, "
       "`Luminosity`"},
      {R"({"Multiply": 5})", "invalid type: integer `5`, expected unit variant"},
      {R"({"Multiply": null, "Screen": null})",
       "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<BlendMode>(c.json), c.error);
  }
  EXPECT_EQ(ReadError<ImageScaleMode>(R"("Stretch")"),
            "unknown variant `Stretch`, expected one of `Fill`, `Fit`, `Crop`, `Tile`");
  EXPECT_EQ(ReadError<ImageScaleMode>(R"({"Fit": 5})"),
            "invalid type: integer `5`, expected unit variant");
}

// ---- paints ---------------------------------------------------------------------------------

Paint SamplePaint(PaintKind kind) {
  return Paint{std::move(kind), 0.5f, false, BlendMode::Multiply};
}

TEST(PaintJson, EveryKindRoundTrips) {
  const GradientHandles handles = {{{0, 0.5f}, {1, 0.5f}, {0, 1}}};
  const std::vector<GradientStop> stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.5f}}};
  Image full_image{"zefra:a.png", ImageScaleMode::Tile, 3,
                   ImageFilters{0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f},
                   std::array<float, 4>{1, 2, 30, 40}};
  const Paint paints[] = {
      SamplePaint(Solid{{1, 0.5f, 0, 1}}),
      SamplePaint(LinearGradient{handles, stops}),
      SamplePaint(RadialGradient{handles, stops}),
      SamplePaint(AngularGradient{handles, {}}),
      SamplePaint(DiamondGradient{handles, stops}),
      SamplePaint(full_image),
      SamplePaint(Image{"", ImageScaleMode::Fill, 0, {}, std::nullopt}),
      Paint{},
  };
  for (const Paint& p : paints) {
    SCOPED_TRACE(json_io::to_text(p));
    ExpectRoundTrip(p);
  }
}

TEST(PaintJson, WritesKeysInDeclarationOrderAndFillsImageDefaults) {
  struct Case {
    const char* json;
    std::string text;
  } cases[] = {
      {R"({"blend": "Normal", "visible": true, "opacity": 1,
           "kind": {"Solid": {"r": 1, "g": 0, "b": 0, "a": 1}}})",
       std::string(R"({"kind":{"Solid":)") + kRed +
           R"(},"opacity":1.0,"visible":true,"blend":"Normal"})"},
      // Rotation, filters and crop are optional; crop is written as null when absent.
      {R"({"kind": {"Image": {"image_ref": "zefra:a.png", "scale_mode": "Fill"}},
           "opacity": 1, "visible": true, "blend": "Normal"})",
       R"({"kind":{"Image":{"image_ref":"zefra:a.png","scale_mode":"Fill","rotation":0,)"
       R"("filters":{"exposure":0.0,"contrast":0.0,"saturation":0.0,"temperature":0.0,)"
       R"("tint":0.0,"highlights":0.0,"shadows":0.0},"crop":null}},"opacity":1.0,)"
       R"("visible":true,"blend":"Normal"})"},
      {R"({"kind": {"Image": {"image_ref": "i", "scale_mode": {"Crop": null}, "rotation": 2,
           "filters": [0.5, 0.25], "crop": [0, 0, 10, 20]}},
           "opacity": 0.5, "visible": false, "blend": "Hue"})",
       R"({"kind":{"Image":{"image_ref":"i","scale_mode":"Crop","rotation":2,)"
       R"("filters":{"exposure":0.5,"contrast":0.25,"saturation":0.0,"temperature":0.0,)"
       R"("tint":0.0,"highlights":0.0,"shadows":0.0},"crop":[0.0,0.0,10.0,20.0]}},)"
       R"("opacity":0.5,"visible":false,"blend":"Hue"})"},
      {R"([{"LinearGradient": {"stops": [], "handles": [[0, 0], [1, 0], {"x": 0, "y": 1}]}},
           1, true, "Normal"])",
       R"({"kind":{"LinearGradient":{"handles":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},)"
       R"({"x":0.0,"y":1.0}],"stops":[]}},"opacity":1.0,"visible":true,"blend":"Normal"})"},
      {R"({"kind": {"RadialGradient": {"handles": [[0, 0], [1, 0], [0, 1]],
           "stops": [[0.5, [1, 0, 0, 1]]]}}, "opacity": 1, "visible": true, "blend": "Normal"})",
       std::string(R"({"kind":{"RadialGradient":{"handles":[{"x":0.0,"y":0.0},{"x":1.0,"y":0.0},)"
                   R"({"x":0.0,"y":1.0}],"stops":[{"pos":0.5,"color":)") +
           kRed + R"(}]}},"opacity":1.0,"visible":true,"blend":"Normal"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ExpectCanonical<Paint>(c.json, c.text);
  }
}

TEST(PaintJson, BadInputsFailWithTheirMessages) {
  const std::string kinds =
      "expected one of `Solid`, `LinearGradient`, `RadialGradient`, `AngularGradient`, "
      "`DiamondGradient`, `Image`";
  auto paint = [](const std::string& kind) {
    return R"({"kind": )" + kind + R"(, "opacity": 1, "visible": true, "blend": "Normal"})";
  };
  const std::string handles = R"("handles": [[0, 0], [1, 0], [0, 1]])";
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {paint(R"("Solid")"), "invalid type: unit variant, expected newtype variant"},
      {paint(R"("LinearGradient")"), "invalid type: unit variant, expected struct variant"},
      {paint(R"("Image")"), "invalid type: unit variant, expected struct variant"},
      {paint(R"({"Image": 5})"), "invalid type: integer `5`, expected struct variant"},
      {paint(R"({"DiamondGradient": [[], []]})"),
       "invalid type: sequence, expected struct variant"},
      {paint("{}"), "invalid value: map, expected map with a single key"},
      {paint(R"({"Solid": [1, 0, 0, 1], "Image": {}})"),
       "invalid value: map, expected map with a single key"},
      {paint("5"), "invalid type: integer `5`, expected string or map"},
      {paint(R"({"Pattern": {}})"), "unknown variant `Pattern`, " + kinds},
      {paint(R"({"solid": [1, 0, 0, 1]})"), "unknown variant `solid`, " + kinds},
      {paint(R"({"Solid": [1, 0, 0]})"), "invalid length 3, expected struct Color with 4 elements"},
      {paint(R"({"Image": {"image_ref": 5, "scale_mode": "Fill"}})"),
       "invalid type: integer `5`, expected a string"},
      {paint(R"({"Image": {"image_ref": "i"}})"), "missing field `scale_mode`"},
      {paint(R"({"Image": {"scale_mode": "Fill"}})"), "missing field `image_ref`"},
      {paint(R"({"Image": {"image_ref": "i", "scale_mode": "Stretch"}})"),
       "unknown variant `Stretch`, expected one of `Fill`, `Fit`, `Crop`, `Tile`"},
      {paint(R"({"Image": {"image_ref": "i", "scale_mode": "Fill", "rotation": 1.5}})"),
       "invalid type: floating point `1.5`, expected u8"},
      {paint(R"({"Image": {"image_ref": "i", "scale_mode": "Fill", "rotation": 256}})"),
       "invalid value: integer `256`, expected u8"},
      {paint(R"({"Image": {"image_ref": "i", "scale_mode": "Fill", "crop": [1, 2, 3]}})"),
       "invalid length 3, expected an array of length 4"},
      {paint(
           R"({"Image": {"image_ref": "i", "scale_mode": "Fill", "filters": [0,0,0,0,0,0,0,0]}})"),
       "invalid length 8, expected fewer elements in array"},
      {paint(R"({"LinearGradient": {"handles": [[0, 0], [1, 0]], "stops": []}})"),
       "invalid length 2, expected an array of length 3"},
      {paint(R"({"LinearGradient": {"handles": [[0, 0], [1, 0], [0, 1], [1, 1]], "stops": []}})"),
       "invalid length 4, expected fewer elements in array"},
      {paint(R"({"AngularGradient": {"stops": []}})"), "missing field `handles`"},
      {paint(R"({"AngularGradient": {)" + handles + "}}"), "missing field `stops`"},
      {paint(R"({"RadialGradient": {)" + handles + R"(, "stops": [{"pos": 0}]}})"),
       "missing field `color`"},
      {paint(R"({"RadialGradient": {)" + handles + R"(, "stops": [[0]]}})"),
       "invalid length 1, expected struct GradientStop with 2 elements"},
      {R"({"opacity": 1, "visible": true})", "missing field `kind`"},
      {R"({"kind": {"Solid": [1, 0, 0, 1]}, "opacity": 1, "visible": 1, "blend": "Normal"})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"kind": {"Solid": [1, 0, 0, 1]}, "visible": true, "blend": "Normal"})",
       "missing field `opacity`"},
      {R"({"kind": {"Solid": [1, 0, 0, 1]}, "opacity": 1, "blend": "Normal"})",
       "missing field `visible`"},
      {R"({"kind": {"Solid": [1, 0, 0, 1]}, "opacity": 1, "visible": true})",
       "missing field `blend`"},
      {R"([{"Solid": [1, 0, 0, 1]}, 1, true])",
       "invalid length 3, expected struct Paint with 4 elements"},
      {R"([{"Solid": [1, 0, 0, 1]}, 1, true, "Normal", 0])",
       "invalid length 5, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct Paint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<Paint>(c.json), c.error);
  }
}

TEST(PaintEquality, ComparesVariantAndEveryFieldExactly) {
  const Paint red = Paint{Solid{{1, 0, 0, 1}}};
  Paint nan = red;
  std::get<Solid>(nan.kind).color.g = kNaN;
  Paint negative_zero = red;
  std::get<Solid>(negative_zero.kind).color.g = -0.0f;
  Image image;
  image.image_ref = "zefra:a";
  Image other_ref = image;
  other_ref.image_ref = "zefra:b";
  Image cropped = image;
  cropped.crop = std::array<float, 4>{0, 0, 1, 1};
  GradientHandles h{};
  struct Case {
    const char* name;
    Paint a, b;
    bool equal;
  } cases[] = {
      {"same solid", red, red, true},
      {"-0.0 equals 0.0", red, negative_zero, true},
      {"NaN component", red, nan, false},
      {"NaN against itself", nan, nan, false},
      {"opacity", red, Paint{Solid{{1, 0, 0, 1}}, 0.5f}, false},
      {"linear and radial with the same data", Paint{LinearGradient{h, {}}},
       Paint{RadialGradient{h, {}}}, false},
      {"stop order", Paint{LinearGradient{h, {{0, {}}, {1, {}}}}},
       Paint{LinearGradient{h, {{1, {}}, {0, {}}}}}, false},
      {"image reference", Paint{image}, Paint{other_ref}, false},
      {"crop absent and present", Paint{image}, Paint{cropped}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST(PaintCopy, IsDeep) {
  Paint original{LinearGradient{{}, {{0, {1, 0, 0, 1}}}}};
  Paint copy = original;
  std::get<LinearGradient>(copy.kind).stops.push_back({1, {}});
  std::get<LinearGradient>(copy.kind).stops[0].pos = 0.5f;
  EXPECT_EQ(std::get<LinearGradient>(original.kind).stops.size(), 1u);
  EXPECT_EQ(std::get<LinearGradient>(original.kind).stops[0].pos, 0.0f);
}

// ---- strokes --------------------------------------------------------------------------------

TEST(DefaultStroke, OnlyTheExactDefaultCounts) {
  auto with = [](auto change) {
    Stroke s;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    Stroke stroke;
    bool is_default;
  } cases[] = {
      {"fresh", Stroke{}, true},
      {"weight set to 1 again", with([](Stroke& s) { s.weight = 1.0f; }), true},
      {"one paint", with([](Stroke& s) { s.paints.push_back(Paint{}); }), false},
      {"weight 2", with([](Stroke& s) { s.weight = 2; }), false},
      {"side weights of 1", with([](Stroke& s) {
         s.side_weights = std::array<float, 4>{1, 1, 1, 1};
       }),
       false},
      {"align center", with([](Stroke& s) { s.align = StrokeAlign::Center; }), false},
      {"cap round", with([](Stroke& s) { s.cap = StrokeCap::Round; }), false},
      {"join bevel", with([](Stroke& s) { s.join = StrokeJoin::Bevel; }), false},
      {"miter limit 10", with([](Stroke& s) { s.miter_limit = 10; }), false},
      {"one zero dash", with([](Stroke& s) { s.dashes = {0.0f}; }), false},
      {"NaN weight", with([](Stroke& s) { s.weight = kNaN; }), false},
      {"NaN miter limit", with([](Stroke& s) { s.miter_limit = kNaN; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(node::is_default_node_stroke(c.stroke), c.is_default);
  }
}

TEST(StrokeJson, WritesEveryKeyAndReadsObjectsAndArrays) {
  const std::string def =
      R"({"paints":[],"weight":1.0,"side_weights":null,"align":"Inside","cap":"None",)"
      R"("join":"Miter","miter_limit":4.0,"dashes":[]})";
  EXPECT_EQ(json_io::to_text(Stroke{}), def);
  struct Case {
    const char* json;
    std::string text;
  } cases[] = {
      {R"({"paints": [], "weight": 3, "align": "Center", "cap": {"Round": null},
           "join": "Bevel", "miter_limit": 10, "dashes": [4, 2], "color": "ignored"})",
       R"({"paints":[],"weight":3.0,"side_weights":null,"align":"Center","cap":"Round",)"
       R"("join":"Bevel","miter_limit":10.0,"dashes":[4.0,2.0]})"},
      {R"({"paints": [], "weight": 1, "side_weights": null, "align": "Inside", "cap": "None",
           "join": "Miter", "miter_limit": 4, "dashes": []})",
       def},
      {R"({"paints": [], "weight": 1, "weight": 2, "side_weights": [1, 2, 3, 4],
           "align": "Outside", "cap": "Square", "join": "Round", "miter_limit": 4, "dashes": []})",
       R"({"paints":[],"weight":2.0,"side_weights":[1.0,2.0,3.0,4.0],"align":"Outside",)"
       R"("cap":"Square","join":"Round","miter_limit":4.0,"dashes":[]})"},
      {R"([[{"kind": {"Solid": [1, 0, 0, 1]}, "opacity": 1, "visible": true, "blend": "Normal"}],
           1, null, "Inside", "None", "Miter", 4, []])",
       std::string(R"({"paints":[{"kind":{"Solid":)") + kRed +
           R"(},"opacity":1.0,"visible":true,"blend":"Normal"}],"weight":1.0,)"
           R"("side_weights":null,"align":"Inside","cap":"None","join":"Miter",)"
           R"("miter_limit":4.0,"dashes":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<Value> v = json_io::parse(c.json);  // keeps the last of a repeated key
    ASSERT_TRUE(v.ok());
    Result<Stroke> s = json_io::read<Stroke>(*v);
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(json_io::to_text(*s), c.text);
    ExpectRoundTrip(*s);
  }
}

TEST(StrokeJson, BadInputsFailWithTheirMessages) {
  const std::string rest = R"("cap": "None", "join": "Miter", "miter_limit": 4, "dashes": [])";
  auto stroke = [&](const std::string& head) { return "{" + head + ", " + rest + "}"; };
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {stroke(R"("paints": [], "weight": 1, "align": "center")"),
       "unknown variant `center`, expected one of `Inside`, `Center`, `Outside`"},
      {stroke(R"("paints": [], "weight": 1, "align": "Inside", "side_weights": [1, 2, 3])"),
       "invalid length 3, expected an array of length 4"},
      {stroke(R"("paints": [], "weight": 1, "align": "Inside", "side_weights": [1, 2, 3, 4, 5])"),
       "invalid length 5, expected fewer elements in array"},
      {stroke(R"("paints": [], "weight": null, "align": "Inside")"),
       "invalid type: null, expected f32"},
      {stroke(R"("paints": [], "weight": "1", "align": "Inside")"),
       "invalid type: string \"1\", expected f32"},
      {stroke(R"("paints": [], "weight": 1, "align": {"Inside": 1})"),
       "invalid type: integer `1`, expected unit variant"},
      {stroke(R"("paints": [], "weight": 1, "align": {})"),
       "invalid value: map, expected map with a single key"},
      {stroke(R"("paints": [], "weight": 1, "align": 0)"),
       "invalid type: integer `0`, expected string or map"},
      {R"({"paints": [], "align": "Inside", "cap": "None", "join": "Miter", "miter_limit": 4})",
       "missing field `weight`"},
      {R"({"weight": 1, "align": "Inside", "cap": "None", "join": "Miter", "miter_limit": 4,
           "dashes": []})",
       "missing field `paints`"},
      {R"({"paints": [], "weight": 1, "align": "Inside", "cap": "Butt", "join": "Miter",
           "miter_limit": 4, "dashes": []})",
       "unknown variant `Butt`, expected one of `None`, `Round`, `Square`"},
      {R"({"paints": [], "weight": 1, "align": "Inside", "cap": "None", "join": "miter",
           "miter_limit": 4, "dashes": []})",
       "unknown variant `miter`, expected one of `Miter`, `Bevel`, `Round`"},
      {R"([[], 1, null, "Inside", "None", "Miter", 4])",
       "invalid length 7, expected struct Stroke with 8 elements"},
      {R"([[], 1, null, "Inside", "None", "Miter", 4, [], 0])",
       "invalid length 9, expected fewer elements in array"},
      {R"("Inside")", "invalid type: string \"Inside\", expected struct Stroke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<Stroke>(c.json), c.error);
  }
}

TEST(StrokeEquality, ComparesListsInOrderAndNumbersExactly) {
  Stroke nan;
  nan.weight = kNaN;
  Stroke ab, ba;
  ab.paints = {Paint{Solid{{1, 0, 0, 1}}}, Paint{Solid{{0, 0, 1, 1}}}};
  ba.paints = {ab.paints[1], ab.paints[0]};
  Stroke d12, d21, zero, negative_zero;
  d12.dashes = {1, 2};
  d21.dashes = {2, 1};
  zero.weight = 0.0f;
  negative_zero.weight = -0.0f;
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(ab == ba);
  EXPECT_FALSE(d12 == d21);
  EXPECT_TRUE(zero == negative_zero);
  EXPECT_TRUE(ab == Stroke(ab));
}

// ---- effects --------------------------------------------------------------------------------

TEST(EffectJson, EveryVariantRoundTrips) {
  const Color c{0, 0, 0, 0.25f};
  const Effect effects[] = {
      DropShadow{c, {2, 4}, 8, 1, true, true},
      InnerShadow{c, {-2, 0}, 3, 0, false},
      LayerBlur{8, true},
      BackgroundBlur{12.5f, false},
      NoiseEffect{Mono{c}, 1, 0.5f, 0.75f, BlendMode::Overlay, 42, true},
      NoiseEffect{Duo{c, {1, 1, 1, 1}}, 1, 0.5f, 0.75f, BlendMode::Normal, 4294967295u, false},
      NoiseEffect{Multi{}, 2, 1, 1, BlendMode::Screen, 0, true},
      TextureEffect{4, 2, true, 7, true},
      GlassEffect{45, 0.5f, 0.25f, 10, 0.1f, 3, true},
  };
  for (const Effect& e : effects) {
    SCOPED_TRACE(json_io::to_text(e));
    ExpectRoundTrip(e);
  }
}

TEST(EffectJson, ReadsTheForms) {
  const std::string red = kRed;
  struct Case {
    std::string json;
    std::string text;
  } cases[] = {
      {R"({"LayerBlur": {"radius": 8, "visible": true}})",
       R"({"LayerBlur":{"radius":8.0,"visible":true}})"},
      // show_behind belongs to drop shadows only: on an inner shadow it is ignored.
      {R"({"InnerShadow": {"color": [1, 0, 0, 1], "offset": [1, 2], "radius": 3, "spread": 0,
           "visible": true, "show_behind": true}})",
       R"({"InnerShadow":{"color":)" + red +
           R"(,"offset":{"x":1.0,"y":2.0},"radius":3.0,"spread":0.0,"visible":true}})"},
      {R"({"DropShadow": {"show_behind": false, "visible": true, "spread": 1, "radius": 2,
           "offset": {"x": 0, "y": 4}, "color": [1, 0, 0, 1]}})",
       R"({"DropShadow":{"color":)" + red +
           R"(,"offset":{"x":0.0,"y":4.0},"radius":2.0,"spread":1.0,"visible":true,)"
           R"("show_behind":false}})"},
      {R"({"Noise": ["Multi", 1, 0.5, 1, "Normal", 4294967295, true]})",
       R"({"Noise":{"mode":"Multi","size":1.0,"density":0.5,"opacity":1.0,"blend":"Normal",)"
       R"("seed":4294967295,"visible":true}})"},
      {R"({"Noise": {"mode": {"Duo": {"secondary": [0, 0, 1, 1], "color": [1, 0, 0, 1]}},
           "size": 1, "density": 0.5, "opacity": 1, "blend": "Normal", "seed": 1,
           "visible": false}})",
       R"({"Noise":{"mode":{"Duo":{"color":)" + red +
           R"(,"secondary":{"r":0.0,"g":0.0,"b":1.0,"a":1.0}}},"size":1.0,"density":0.5,)"
           R"("opacity":1.0,"blend":"Normal","seed":1,"visible":false}})"},
      {R"({"Noise": {"mode": {"Multi": null}, "size": 1, "density": 0.5, "opacity": 1,
           "blend": "Normal", "seed": 1, "visible": false}})",
       R"({"Noise":{"mode":"Multi","size":1.0,"density":0.5,"opacity":1.0,"blend":"Normal",)"
       R"("seed":1,"visible":false}})"},
      {R"({"Noise": {"mode": {"Mono": {"color": [1, 0, 0, 1], "x": 1}}, "size": 1,
           "density": 0.5, "opacity": 1, "blend": "Normal", "seed": 1, "visible": false}})",
       R"({"Noise":{"mode":{"Mono":{"color":)" + red +
           R"(}},"size":1.0,"density":0.5,"opacity":1.0,"blend":"Normal","seed":1,)"
           R"("visible":false}})"},
      {R"({"Texture": [4, 2, true, 7, false]})",
       R"({"Texture":{"size":4.0,"radius":2.0,"clip_to_shape":true,"seed":7,"visible":false}})"},
      {R"({"Glass": {"light_angle": 45, "light_intensity": 0.5, "refraction": 0.25, "depth": 10,
           "dispersion": 0, "frost": 3, "visible": true}})",
       R"({"Glass":{"light_angle":45.0,"light_intensity":0.5,"refraction":0.25,"depth":10.0,)"
       R"("dispersion":0.0,"frost":3.0,"visible":true}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ExpectCanonical<Effect>(c.json, c.text);
  }
}

TEST(EffectJson, BadInputsFailWithTheirMessages) {
  const std::string noise_rest =
      R"("size": 1, "density": 0.5, "opacity": 1, "blend": "Normal", "visible": true)";
  auto noise = [&](const std::string& mode, const std::string& seed) {
    return R"({"Noise": {"mode": )" + mode + ", " + noise_rest + R"(, "seed": )" + seed + "}}";
  };
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"DropShadow": {"color": [0, 0, 0, 1], "offset": [0, 0], "radius": 1, "spread": 0,
           "visible": true}})",
       "missing field `show_behind`"},
      {R"({"LayerBlur": [8, true]})", "invalid type: sequence, expected struct variant"},
      {R"({"BackgroundBlur": {"visible": true}})", "missing field `radius`"},
      {R"("DropShadow")", "invalid type: unit variant, expected struct variant"},
      {R"("LayerBlur")", "invalid type: unit variant, expected struct variant"},
      {R"("Noise")", "invalid type: unit variant, expected newtype variant"},
      {R"("Glass")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Blur": {}})",
       "unknown variant `Blur`, expected one of `DropShadow`, `InnerShadow`, `LayerBlur`, "
       "`BackgroundBlur`, `Noise`, `Texture`, `Glass`"},
      {R"({"LayerBlur": {"radius": 1, "visible": true}, "Glass": {}})",
       "invalid value: map, expected map with a single key"},
      {R"([])", "invalid type: sequence, expected string or map"},
      {R"({"LayerBlur": {"radius": 1, "visible": 1}})",
       "invalid type: integer `1`, expected a boolean"},
      {noise(R"("Multi")", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {noise(R"("Multi")", "-1"), "invalid value: integer `-1`, expected u32"},
      {noise(R"("Multi")", "1.5"), "invalid type: floating point `1.5`, expected u32"},
      {noise(R"({"Multi": 1})", "1"), "invalid type: integer `1`, expected unit variant"},
      {noise(R"("Mono")", "1"), "invalid type: unit variant, expected struct variant"},
      {noise(R"("Duo")", "1"), "invalid type: unit variant, expected struct variant"},
      {noise(R"({"Mono": [[1, 0, 0, 1]]})", "1"),
       "invalid type: sequence, expected struct variant"},
      {noise(R"({"Duo": {"color": [1, 0, 0, 1]}})", "1"), "missing field `secondary`"},
      {noise(R"("Rainbow")", "1"),
       "unknown variant `Rainbow`, expected one of `Mono`, `Duo`, `Multi`"},
      {R"({"Noise": ["Multi", 1, 0.5, 1, "Normal", 1]})",
       "invalid length 6, expected struct NoiseEffect with 7 elements"},
      {R"({"Texture": [4, 2, true, 7]})",
       "invalid length 4, expected struct TextureEffect with 5 elements"},
      {R"({"Texture": [4, 2, true, 7, true, 0]})",
       "invalid length 6, expected fewer elements in array"},
      {R"({"Glass": [1, 2, 3, 4, 5, 6]})",
       "invalid length 6, expected struct GlassEffect with 7 elements"},
      {R"({"Glass": 5})", "invalid type: integer `5`, expected struct GlassEffect"},
      {R"({"Texture": {"size": 4, "radius": 2, "seed": 7, "visible": true}})",
       "missing field `clip_to_shape`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<Effect>(c.json), c.error);
  }
}

TEST(EffectEquality, DifferentVariantsNeverMatchAndNaNDiffers) {
  const Color c{0, 0, 0, 1};
  const Effect drop = DropShadow{c, {1, 1}, 4, 0, true, false};
  const Effect inner = InnerShadow{c, {1, 1}, 4, 0, true};
  const Effect nan = DropShadow{c, {1, 1}, kNaN, 0, true, false};
  const Effect mono = NoiseEffect{Mono{c}, 1, 1, 1, BlendMode::Normal, 1, true};
  const Effect duo = NoiseEffect{Duo{c, c}, 1, 1, 1, BlendMode::Normal, 1, true};
  EXPECT_FALSE(drop == inner);
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(mono == duo);
  EXPECT_TRUE(drop == Effect(drop));
  EXPECT_TRUE((LayerBlur{0.0f, true} == LayerBlur{-0.0f, true}));
}

// ---- text styles and runs -------------------------------------------------------------------

const char* kStyleJson =
    R"({"font_family": "Inter", "font_weight": 400, "italic": false, "font_size": 16,
        "line_height": "Auto", "letter_spacing": 0, "paragraph_spacing": 0, "align_h": "Left",
        "align_v": "Top", "case": "Original", "decoration": "None", "fills": []})";
const char* kStyleText =
    R"({"font_family":"Inter","font_weight":400,"italic":false,"font_size":16.0,)"
    R"("line_height":"Auto","letter_spacing":0.0,"paragraph_spacing":0.0,"align_h":"Left",)"
    R"("align_v":"Top","case":"Original","decoration":"None","fills":[]})";

// kStyleJson with one key replaced (or added when missing).
std::string StyleWith(const std::string& key, const std::string& value) {
  Value v = P(kStyleJson);
  v[key] = P(value);
  return v.dump();
}

std::string StyleWithout(std::initializer_list<const char*> keys) {
  Value v = P(kStyleJson);
  for (const char* k : keys) v.erase(k);
  return v.dump();
}

TEST(TextStyleJson, ReadsAndWritesWithListsLeftOutWhenEmpty) {
  const std::string base(kStyleText);
  const std::string head = base.substr(0, base.size() - 1);
  auto line_height = [&](const char* text) {
    std::string out = base;
    return out.replace(out.find("\"Auto\""), 6, text);
  };
  struct Case {
    std::string json;
    std::string text;
  } cases[] = {
      {kStyleJson, kStyleText},
      {StyleWith("features", R"([["liga", 0]])"), head + R"(,"features":[["liga",0]]})"},
      {StyleWith("variation_axes", R"([["wght", 550.5], ["opsz", 12]])"),
       head + R"(,"variation_axes":[["wght",550.5],["opsz",12.0]]})"},
      {StyleWith("features", "[]"), kStyleText},
      {StyleWith("fontSize", "99"), kStyleText},  // board-form keys are not ours
      {StyleWith("line_height", R"({"Auto": null})"), kStyleText},
      {StyleWith("line_height", R"({"Pixels": 24})"), line_height(R"({"Pixels":24.0})")},
      {StyleWith("line_height", R"({"Percent": 120})"), line_height(R"({"Percent":120.0})")},
      {R"(["Inter", 400, false, 16, "Auto", 0, 0, "Left", "Top", "Original", "None", []])",
       kStyleText},
      {R"(["Inter", 400, false, 16, "Auto", 0, 0, "Left", "Top", "Original", "None", [],
           [["kern", 1]]])",
       head + R"(,"features":[["kern",1]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ExpectCanonical<TextStyle>(c.json, c.text);
  }
}

TEST(TextStyleJson, EveryEnumerationValueRoundTrips) {
  TextStyle s = ReadOk<TextStyle>(kStyleJson);
  s.fills = {Paint{Solid{{1, 0, 0, 1}}}};
  for (auto h : {TextAlignH::Left, TextAlignH::Center, TextAlignH::Right, TextAlignH::Justified}) {
    for (auto v : {TextAlignV::Top, TextAlignV::Center, TextAlignV::Bottom}) {
      for (auto c : {TextCase::Original, TextCase::Upper, TextCase::Lower, TextCase::Title,
                     TextCase::SmallCaps}) {
        for (auto d :
             {TextDecoration::None, TextDecoration::Underline, TextDecoration::Strikethrough}) {
          s.align_h = h;
          s.align_v = v;
          s.case_ = c;
          s.decoration = d;
          ExpectRoundTrip(s);
        }
      }
    }
  }
  for (auto r : {TextAutoResize::None, TextAutoResize::WidthAndHeight, TextAutoResize::Height,
                 TextAutoResize::Truncate}) {
    ExpectRoundTrip(r);
  }
  EXPECT_EQ(json_io::to_text(TextAutoResize::WidthAndHeight), R"("WidthAndHeight")");
}

TEST(TextStyleJson, BadInputsFailWithTheirMessages) {
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {StyleWithout({"fills"}), "missing field `fills`"},
      {StyleWithout({"case", "font_size"}), "missing field `font_size`"},
      {StyleWith("font_weight", "70000"), "invalid value: integer `70000`, expected u16"},
      {StyleWith("font_weight", "-1"), "invalid value: integer `-1`, expected u16"},
      {StyleWith("font_weight", "400.5"), "invalid type: floating point `400.5`, expected u16"},
      {StyleWith("font_family", "null"), "invalid type: null, expected a string"},
      {StyleWith("italic", "0"), "invalid type: integer `0`, expected a boolean"},
      {StyleWith("line_height", R"("Pixels")"),
       "invalid type: unit variant, expected newtype variant"},
      {StyleWith("line_height", R"({"Pixels": 24, "Percent": 120})"),
       "invalid value: map, expected map with a single key"},
      {StyleWith("line_height", R"({"Pixels": "24"})"),
       "invalid type: string \"24\", expected f32"},
      {StyleWith("line_height", R"({"Auto": 1})"),
       "invalid type: integer `1`, expected unit variant"},
      {StyleWith("line_height", R"("auto")"),
       "unknown variant `auto`, expected one of `Auto`, `Pixels`, `Percent`"},
      {StyleWith("decoration", R"("underline")"),
       "unknown variant `underline`, expected one of `None`, `Underline`, `Strikethrough`"},
      {StyleWith("case", R"("UPPER")"),
       "unknown variant `UPPER`, expected one of `Original`, `Upper`, `Lower`, `Title`, "
       "`SmallCaps`"},
      {StyleWith("align_h", R"("Centre")"),
       "unknown variant `Centre`, expected one of `Left`, `Center`, `Right`, `Justified`"},
      {StyleWith("align_v", "7"), "invalid type: integer `7`, expected string or map"},
      {StyleWith("features", R"({"liga": 0})"), "invalid type: map, expected a sequence"},
      {StyleWith("features", R"([["liga"]])"), "invalid length 1, expected a tuple of size 2"},
      {StyleWith("features", R"([["liga", 0, 1]])"),
       "invalid length 3, expected fewer elements in array"},
      {StyleWith("features", R"([{"liga": 0}])"), "invalid type: map, expected a tuple of size 2"},
      {StyleWith("features", R"([["liga", -1]])"), "invalid value: integer `-1`, expected u32"},
      {StyleWith("variation_axes", R"([[1, 2]])"), "invalid type: integer `1`, expected a string"},
      {R"(["Inter", 400, false, 16, "Auto", 0, 0, "Left", "Top", "Original", "None"])",
       "invalid length 11, expected struct TextStyle with 14 elements"},
      {R"(["Inter", 400, false, 16, "Auto", 0, 0, "Left", "Top", "Original", "None", [], [], [],
           0])",
       "invalid length 15, expected fewer elements in array"},
      {R"("Inter")", "invalid type: string \"Inter\", expected struct TextStyle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<TextStyle>(c.json), c.error);
  }
}

TEST(TextStyleEquality, ComparesEveryFieldExactly) {
  const TextStyle base = ReadOk<TextStyle>(kStyleJson);
  auto with = [&](auto change) {
    TextStyle s = base;
    change(s);
    return s;
  };
  struct Case {
    const char* name;
    TextStyle a, b;
    bool equal;
  } cases[] = {
      {"copy", base, TextStyle(base), true},
      {"NaN letter spacing", with([](TextStyle& s) { s.letter_spacing = kNaN; }),
       with([](TextStyle& s) { s.letter_spacing = kNaN; }), false},
      {"-0.0 size", with([](TextStyle& s) { s.font_size = -0.0f; }),
       with([](TextStyle& s) { s.font_size = 0.0f; }), true},
      {"pixels against percent", with([](TextStyle& s) { s.line_height = LineHeight::pixels(24); }),
       with([](TextStyle& s) { s.line_height = LineHeight::percent(24); }), false},
      {"pixel values", with([](TextStyle& s) { s.line_height = LineHeight::pixels(24); }),
       with([](TextStyle& s) { s.line_height = LineHeight::pixels(25); }), false},
      {"auto ignores the number", with([](TextStyle& s) { s.line_height = {}; }),
       with([](TextStyle& s) {
         s.line_height = {LineHeight::Kind::Auto, 5};
       }),
       true},
      {"feature order", with([](TextStyle& s) {
         s.features = {{"liga", 0}, {"kern", 1}};
       }),
       with([](TextStyle& s) {
         s.features = {{"kern", 1}, {"liga", 0}};
       }),
       false},
      {"family bytes", with([](TextStyle& s) { s.font_family = "Inter"; }),
       with([](TextStyle& s) { s.font_family = "inter"; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST(TextRunJson, ReadsObjectsAndExactArrays) {
  const std::string style = kStyleJson;
  const std::string text = std::string(R"({"start":3,"end":8,"style":)") + kStyleText + "}";
  ExpectCanonical<TextRun>(R"({"start": 3, "end": 8, "style": )" + style + "}", text);
  ExpectCanonical<TextRun>("[3, 8, " + style + "]", text);
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {"[0, 5]", "invalid length 2, expected struct TextRun with 3 elements"},
      {"[0, 5, " + style + ", 1]", "invalid length 4, expected fewer elements in array"},
      {R"({"start": -1, "end": 5, "style": )" + style + "}",
       "invalid value: integer `-1`, expected u64"},
      {R"({"start": 1.0, "end": 5, "style": )" + style + "}",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"start": 0, "style": )" + style + "}", "missing field `end`"},
      {R"({"start": 0, "end": 1})", "missing field `style`"},
      {"5", "invalid type: integer `5`, expected struct TextRun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ReadError<TextRun>(c.json), c.error);
  }
}

// ---- layout grids ---------------------------------------------------------------------------

TEST(LayoutGridJson, LeavesDefaultsOutAndReadsThemBack) {
  const std::string red = kRed;
  const std::string c = R"([1, 0, 0, 1])";
  struct Case {
    std::string json;
    std::string text;
  } cases[] = {
      {R"({"Columns": {"count": 12, "gutter": 16, "offset": 40, "color": )" + c + "}}",
       R"({"Columns":{"count":12,"gutter":16.0,"offset":40.0,"color":)" + red + "}}"},
      {R"({"Rows": {"visible": false, "alignment": "Center", "section_size": 80, "count": 3,
           "gutter": 8, "offset": 0, "color": )" +
           c + "}}",
       R"({"Rows":{"count":3,"gutter":8.0,"offset":0.0,"section_size":80.0,)"
       R"("alignment":"Center","color":)" +
           red + R"(,"visible":false}})"},
      {R"({"Columns": {"count": 2, "gutter": 0, "offset": 0, "section_size": -0.0,
           "alignment": {"Stretch": null}, "visible": true, "color": )" +
           c + "}}",
       R"({"Columns":{"count":2,"gutter":0.0,"offset":0.0,"color":)" + red + "}}"},
      {R"({"Rows": {"count": 1, "gutter": 0, "offset": 0, "alignment": "Max", "color": )" + c +
           "}}",
       R"({"Rows":{"count":1,"gutter":0.0,"offset":0.0,"alignment":"Max","color":)" + red + "}}"},
      {R"({"Grid": {"size": 8, "color": )" + c + "}}",
       R"({"Grid":{"size":8.0,"color":)" + red + "}}"},
      {R"({"Grid": {"size": 8, "visible": false, "color": )" + c + "}}",
       R"({"Grid":{"size":8.0,"color":)" + red + R"(,"visible":false}})"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.json);
    ExpectCanonical<LayoutGrid>(k.json, k.text);
  }
  const auto grid = ReadOk<LayoutGrid>(cases[0].json);
  const Columns& cols = std::get<Columns>(grid);
  EXPECT_EQ(cols.count, 12u);
  EXPECT_EQ(cols.alignment, LayoutGridAlign::Stretch);
  EXPECT_TRUE(cols.visible);
  EXPECT_EQ(cols.section_size, 0.0f);
  ExpectRoundTrip(LayoutGridAlign::Min);
}

TEST(LayoutGridJson, BadInputsFailWithTheirMessages) {
  const std::string c = R"([1, 0, 0, 1])";
  const std::string cols = R"({"count": 12, "gutter": 16, "offset": 40, "color": )" + c + "}";
  const std::string grids = "expected one of `Grid`, `Columns`, `Rows`";
  auto columns = [&](const std::string& key, const std::string& value) {
    Value v = P(cols);
    v[key] = P(value);
    return R"({"Columns": )" + v.dump() + "}";
  };
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"("Columns")", "invalid type: unit variant, expected struct variant"},
      {R"({"Columns": [12, 16, 40]})", "invalid type: sequence, expected struct variant"},
      {R"({"Grid": {"size": 8, "color": )" + c + R"(}, "Rows": )" + cols + "}",
       "invalid value: map, expected map with a single key"},
      {R"({"columns": )" + cols + "}", "unknown variant `columns`, " + grids},
      {"[]", "invalid type: sequence, expected string or map"},
      {columns("count", "12.0"), "invalid type: floating point `12.0`, expected u32"},
      {columns("count", "-1"), "invalid value: integer `-1`, expected u32"},
      {columns("count", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {columns("visible", "0"), "invalid type: integer `0`, expected a boolean"},
      {columns("alignment", R"("center")"),
       "unknown variant `center`, expected one of `Stretch`, `Min`, `Center`, `Max`"},
      {columns("alignment", R"({"Center": 0})"),
       "invalid type: integer `0`, expected unit variant"},
      {R"({"Rows": {"count": 1, "gutter": 1}})", "missing field `offset`"},
      {R"({"Grid": {"color": )" + c + "}}", "missing field `size`"},
      {R"({"Grid": {"size": 8}})", "missing field `color`"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.json);
    EXPECT_EQ(ReadError<LayoutGrid>(k.json), k.error);
  }
  // A list fails as a whole when one element fails.
  Result<std::vector<LayoutGrid>> list = json_io::read_text<std::vector<LayoutGrid>>(
      R"([{"Grid": {"size": 8, "color": [0, 0, 0, 1]}}, {"Grid": {"size": 8}}])");
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "missing field `color`");
}

TEST(LayoutGridEquality, ComparesVariantAndFields) {
  const Color c{0, 0, 0, 1};
  EXPECT_FALSE(LayoutGrid(Columns{1, 0, 0, 0, LayoutGridAlign::Stretch, c, true}) ==
               LayoutGrid(Rows{1, 0, 0, 0, LayoutGridAlign::Stretch, c, true}));
  EXPECT_TRUE(LayoutGrid(Columns{1, 0, 0, -0.0f, LayoutGridAlign::Stretch, c, true}) ==
              LayoutGrid(Columns{1, 0, 0, 0.0f, LayoutGridAlign::Stretch, c, true}));
  const LayoutGrid nan = Grid{kNaN, c, true};
  EXPECT_FALSE(nan == nan);
}

}  // namespace
}  // namespace quadrel_doc::paint
