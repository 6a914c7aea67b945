#include "zefra_core/facets.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "facet_rows.hpp"

namespace zefra_core::facets {
namespace facets_test {
namespace {

using fixtures::encode_rows;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> row(double hue, double chroma, double lightness) {
  return fixtures::facts_row(hue, chroma, lightness);
}

TEST(Facets, RowsDecodeFullRowsAndMarkAbsentOnes) {
  std::vector<double> values = row(200, 0.1, 0.5);
  std::vector<double> absent = row(10, 0.1, 0.5);
  absent[0] = 2;
  values.insert(values.end(), absent.begin(), absent.end());
  std::vector<double> holes = row(30, 0.3, 0.7);
  holes[7] = kNaN;
  holes[11] = kNaN;
  values.insert(values.end(), holes.begin(), holes.end());
  values.push_back(1);  // a short tail is dropped

  const auto got = rows(encode_rows(values));
  ASSERT_EQ(got.size(), 3u);
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0]->hue, 200);
  EXPECT_EQ(got[0]->lightness, 0.5);
  EXPECT_EQ(got[0]->text_coverage, 0.0);
  EXPECT_TRUE(got[0]->subject);
  EXPECT_FALSE(got[1]);
  ASSERT_TRUE(got[2]);
  EXPECT_FALSE(got[2]->text_coverage);
  EXPECT_TRUE(got[2]->faces);
  EXPECT_FALSE(got[2]->subject);
}

TEST(Facets, UndecodableTextGivesNoRows) {
  const std::string good = encode_rows(row(0, 0, 0));
  for (const std::string& bad : {good.substr(1), "*" + good.substr(1), std::string("ab=c"),
                                 std::string("A===")}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(rows(bad).empty());
  }
  EXPECT_EQ(unbase64("TWE="), "Ma");
  EXPECT_EQ(unbase64("TQ=="), "M");
  EXPECT_EQ(unbase64(""), "");
}

TEST(Facets, BusyCutsTakeThirdsFromThreeValuesOn) {
  EXPECT_EQ(busy_cuts({0.9, 0.5}).low, 0.08);
  EXPECT_EQ(busy_cuts({0.9, 0.5}).high, 0.2);
  const Cuts nine = busy_cuts({9, 8, 7, 6, 5, 4, 3, 2, 1});
  EXPECT_EQ(nine.low, 4);   // the fourth smallest
  EXPECT_EQ(nine.high, 7);  // the seventh smallest
  // Values that are not numbers still sort well defined.
  EXPECT_NO_FATAL_FAILURE(busy_cuts({kNaN, 1, kNaN, 0.5}));
}

TEST(Facets, CategoriesFollowTheRules) {
  Facts f;
  f.hue = 10;
  f.chroma = 0.2;
  f.lightness = 0.2;
  f.contrast = 0.3;
  f.saturation = 0.05;
  f.busyness = 0.5;
  f.text_coverage = 0.1;
  f.faces = 0;
  f.subject = {{0.0, 0.0, 0.5, 0.5}};
  Facts grey = f;
  grey.chroma = 0.01;
  grey.saturation = 0.01;
  grey.hue = 350;
  Facts centred = f;
  centred.subject = {{0.3, 0.3, 0.4, 0.4}};
  Facts faces = f;
  faces.faces = 2;
  Facts no_cover = f;
  no_cover.text_coverage.reset();
  struct Case {
    const char* facet;
    const Facts* facts;
    double w, h;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"shape", nullptr, 200, 100, "wide"},     {"shape", nullptr, 150, 100, "landscape"},
      {"shape", nullptr, 50, 100, "tall"},      {"shape", nullptr, 80, 100, "portrait"},
      {"shape", nullptr, 100, 100, "square"},   {"shape", nullptr, 2, 0, "wide"},
      {"tone", nullptr, 1, 1, std::nullopt},    {"tone", &f, 1, 1, "dark"},
      {"contrast", &f, 1, 1, "punchy"},         {"saturation", &f, 1, 1, "muted"},
      {"saturation", &grey, 1, 1, "mono"},      {"complexity", &f, 1, 1, "busy"},
      {"colour", &f, 1, 1, "red"},              {"colour", &grey, 1, 1, "neutral"},
      {"content", &f, 1, 1, "text"},            {"content", &faces, 1, 1, "people"},
      {"content", &no_cover, 1, 1, std::nullopt}, {"composition", &f, 1, 1, "left"},
      {"composition", &centred, 1, 1, "centered"}, {"style", &f, 1, 1, std::nullopt},
      {"Tone", &f, 1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.facet) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(category(c.facet, c.facts, c.w, c.h, 0.08, 0.2), c.want);
  }
  EXPECT_TRUE(ruled("colour"));
  EXPECT_FALSE(ruled("color"));
  EXPECT_FALSE(ruled("Tone"));
}

TEST(Facets, KeysPutHuedFirstThenNeutralsThenNone) {
  Facts red_light;
  red_light.hue = 350;
  red_light.chroma = 0.2;
  red_light.lightness = 0.8;
  Facts red_dark = red_light;
  red_dark.hue = 10;
  red_dark.lightness = 0.3;
  Facts blue = red_light;
  blue.hue = 220;
  Facts grey;
  grey.chroma = 0.01;
  grey.lightness = 0.5;
  const Key a = key_of(&red_light);
  const Key b = key_of(&red_dark);
  EXPECT_EQ(a.first, 0);  // 350 and 10 share the red bucket
  EXPECT_EQ(b.first, 0);
  EXPECT_TRUE(key_less(a, b));  // lighter first
  EXPECT_TRUE(key_less(b, key_of(&blue)));
  EXPECT_TRUE(key_less(key_of(&blue), key_of(&grey)));
  EXPECT_TRUE(key_less(key_of(&grey), key_of(nullptr)));
  EXPECT_FALSE(key_less(key_of(nullptr), key_of(nullptr)));
}

}  // namespace
}  // namespace facets_test
}  // namespace zefra_core::facets
