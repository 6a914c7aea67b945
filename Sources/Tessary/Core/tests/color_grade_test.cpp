#include "tessary_core/color_grade.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;

JSONValue value(const char* text) { return JSONValue::from(nlohmann::json::parse(text)); }

ColorGrade grade(const char* text) { return ColorGrade::of(value(text)); }

TEST(ColorGrade, CleanedDropsWhatChangesNothing) {
  struct Case {
    const char* grade;
    const char* cleaned;  // nullptr: nothing is left
    bool adjusts;
  };
  const Case cases[] = {
      {R"({"exposure": 0, "contrast": 0.2, "keepSkin": false, "bands": [[0,0,0]]})", R"({"contrast":0.2})", true},
      {R"({"exposure": 0})", nullptr, false},
      {R"({"mode": "tint"})", R"({"mode":"tint"})", false},
      {R"({"bands": [], "keepSkin": true, "strength": 0})", R"({"strength":0,"keepSkin":true})", false},
      {R"({"bands": [[0, 0.5]]})", R"({"bands":[[0,0.5]]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grade);
    const ColorGrade g = grade(c.grade);
    EXPECT_EQ(g.hasAdjustments(), c.adjusts);
    const std::optional<ColorGrade> cleaned = g.cleaned();
    ASSERT_EQ(cleaned.has_value(), c.cleaned != nullptr);
    if (cleaned) {
      EXPECT_EQ(*colorGradeJson(*cleaned), c.cleaned);
    }
  }
}

TEST(ColorGrade, WrongTypeReadsAsTheEmptyGrade) {
  for (const char* bad : {R"({"exposure": "high"})", R"({"bands": [[0, "x", 0]]})", R"({"keepSkin": 1})",
                          R"([1, 2])"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(readColorGrade(nlohmann::json::parse(bad)));
    EXPECT_EQ(grade(bad), ColorGrade{});
    EXPECT_EQ(grade(bad), ColorGrade{});  // and again from the cache
  }
  const ColorGrade full = grade(R"({"hue": -12.5, "bands": [[1, 2, 3]], "mode": "duotone", "keepSkin": true})");
  EXPECT_EQ(*colorGradeJson(full), R"({"hue":-12.5,"bands":[[1,2,3]],"mode":"duotone","keepSkin":true})");
}

TEST(ColorGrade, BandsAreCompletedBeforeASet) {
  ColorGrade g = grade(R"({"bands": [[1, 2, 3], [4, 5]]})");
  EXPECT_EQ(g.band(0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(g.band(1), (std::vector<double>{0, 0, 0}));  // not three values
  EXPECT_EQ(g.band(3), (std::vector<double>{0, 0, 0}));
  g.setBand(3, 1, 0.5);
  ASSERT_EQ(g.bands->size(), 7u);
  EXPECT_EQ(g.band(3), (std::vector<double>{0, 0.5, 0}));
  EXPECT_EQ((*g.bands)[1], (std::vector<double>{4, 5}));  // only the band set is repaired
  g.setBand(1, 2, -1);
  EXPECT_EQ(g.band(1), (std::vector<double>{0, 0, -1}));

  ColorGrade none;
  none.setBand(0, 0, 10);
  EXPECT_EQ(none.bands, (std::vector<std::vector<double>>{{10, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
                                                         {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  const ColorGrade before = none;
  none.setBand(7, 0, 1);  // past the list
  none.setBand(0, 3, 1);  // past the three values
  EXPECT_EQ(none, before);
}

TEST(ColorGrade, ModesAndTitles) {
  EXPECT_EQ(ColorGrade::modes("harmonize"),
            (std::vector<std::string>{"harmonize", "balance", "tint", "duotone", "tritone", "original"}));
  EXPECT_EQ(ColorGrade::modes("tint"), ColorGrade::modes());
  EXPECT_EQ(ColorGrade::modes().size(), 5u);
  const std::pair<const char*, const char*> titles[] = {
      {"balance", "Harmonize"}, {"harmonize", "Harmonize (old)"}, {"tritone", "Tritone"},
      {"warm glow", "Warm Glow"}, {"cOOL", "Cool"}, {"", ""}};
  for (const auto& [mode, title] : titles) EXPECT_EQ(ColorGrade::modeTitle(mode), title) << mode;
}

TEST(ColorGrade, ElementGradeValue) {
  CanvasElement e("p", Kind::image);
  EXPECT_EQ(gradeValue(e), ColorGrade{});
  e.set_grade(value(R"({"saturation": 0.3})"));
  EXPECT_EQ(gradeValue(e).saturation, 0.3);
}

CanvasElement moodboard(const char* value) {
  CanvasElement e("mb", Kind::frame);
  e.set_moodboard(JSONValue::from(nlohmann::json::parse(value)));
  return e;
}

TEST(Moodboard, FrameValues) {
  const CanvasElement mb = moodboard(R"({"layout": "masonry", "palette": 2.7, "palettes": [
      {"kind": "warm", "colours": ["#FF0000", 3, "not a colour", "#00FF0080"], "extra": 1},
      "odd",
      {"colours": []}]})");
  EXPECT_TRUE(isMoodboard(mb));
  EXPECT_EQ(moodLayout(mb), "masonry");
  EXPECT_EQ(moodPaletteIndex(mb), 2);
  const std::vector<MoodPalette> palettes = moodPalettes(mb);
  ASSERT_EQ(palettes.size(), 3u);
  EXPECT_EQ(palettes[0], (MoodPalette{"warm", {*RGBA::parse("#FF0000"), *RGBA::parse("#00FF0080")}}));
  EXPECT_EQ(palettes[1], MoodPalette{});
  EXPECT_EQ(palettes[2], MoodPalette{});

  const CanvasElement bare = moodboard(R"({"palette": "one"})");
  EXPECT_EQ(moodLayout(bare), "grid");
  EXPECT_EQ(moodPaletteIndex(bare), 0);
  EXPECT_TRUE(moodPalettes(bare).empty());

  CanvasElement notFrame("x", Kind::rectangle);
  notFrame.set_moodboard(JSONValue::Object{});
  EXPECT_FALSE(isMoodboard(notFrame));
  EXPECT_EQ(moodLayout(notFrame), "grid");
}

CanvasElement swatch(const std::string& id, const char* mood, RGBA fill, const char* frame = "mb") {
  CanvasElement e(id, Kind::rectangle);
  e.set_frameId(std::string(frame));
  e.set_mood(JSONValue::from(nlohmann::json::parse(mood)));
  e.set_fillColor(fill);
  return e;
}

TEST(Moodboard, SwatchesInSlotOrderFirstWins) {
  const RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, grey{9, 9, 9, 255};
  const std::vector<CanvasElement> items = {
      swatch("s5", R"({"role": "swatch", "slot": 5})", red),
      swatch("s1", R"({"role": "swatch", "slot": 1, "of": "pic"})", green),
      swatch("s3", R"({"role": "swatch", "slot": 3})", blue),
      swatch("s3b", R"({"role": "swatch", "slot": 3})", grey),
      swatch("pic", R"({"role": "image", "slot": 0})", grey),
      swatch("other", R"({"role": "swatch", "slot": 0})", grey, "elsewhere"),
  };
  EXPECT_EQ(swatchColours("mb", items), (std::vector<RGBA>{green, blue, red}));
  EXPECT_EQ(moodSource(items[1]), "pic");
  EXPECT_EQ(moodRole(items[4]), "image");
  EXPECT_EQ(moodSlot(items[0]), 5);
  EXPECT_EQ(moodSource(items[0]), std::nullopt);
}

}  // namespace
}  // namespace tessary_core
