#include "quadrel_doc/settings.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::settings {
namespace {

using json_io::Value;
using testing::expect_round_trips;
using testing::read_error;
using testing::RoundTrip;

TEST(ExportPresetJson, FillsLoopsFpsAndSoundAndWritesEveryKey) {
  const RoundTrip cases[] = {
      {R"({"format":"Png","constraint":{"Scale":2},"suffix":"_2x"})",
       R"({"format":"Png","constraint":{"Scale":2.0},"suffix":"_2x","loops":1,"fps":30,"sound":true})"},
      {R"(["Jpg",{"Width":800},"_w"])",
       R"({"format":"Jpg","constraint":{"Width":800.0},"suffix":"_w","loops":1,"fps":30,"sound":true})"},
      {R"({"sound":false,"fps":24,"loops":0,"suffix":"","constraint":{"Height":0.5},)"
       R"("format":{"Gif":null},"extra":1})",
       R"({"format":"Gif","constraint":{"Height":0.5},"suffix":"","loops":0,"fps":24,"sound":false})"},
      {R"(["Mp4",{"Scale":1},"a",4294967295,0,true])",
       R"({"format":"Mp4","constraint":{"Scale":1.0},"suffix":"a","loops":4294967295,"fps":0,"sound":true})"},
  };
  expect_round_trips<ExportPreset>(cases);
}

TEST(GuideJson, WritesAbsentFrameAsNull) {
  const RoundTrip cases[] = {
      {R"({"axis":"Y","offset":120})", R"({"axis":"Y","offset":120.0,"frame":null})"},
      {R"(["X",10,null])", R"({"axis":"X","offset":10.0,"frame":null})"},
      {R"({"frame":18446744073709551615,"offset":-0.25,"axis":{"X":null}})",
       R"({"axis":"X","offset":-0.25,"frame":18446744073709551615})"},
  };
  expect_round_trips<Guide>(cases);
}

TEST(PrototypeDeviceJson, WritesAbsentFieldsAsNull) {
  const RoundTrip cases[] = {
      {"{}", R"({"preset":null,"size":null,"background":null})"},
      {R"({"preset":"Phone","size":null})", R"({"preset":"Phone","size":null,"background":null})"},
      {R"([null,[390,844],{"r":1,"g":0.5,"b":0,"a":1}])",
       R"({"preset":null,"size":{"x":390.0,"y":844.0},"background":{"r":1.0,"g":0.5,"b":0.0,"a":1.0}})"},
  };
  expect_round_trips<PrototypeDevice>(cases);
}

TEST(SettingsJson, BadInputFailsWithTheConventionalMessage) {
  using Reader = std::string (*)(std::string_view);
  const Reader preset = read_error<ExportPreset>;
  const Reader guide = read_error<Guide>;
  const Reader device = read_error<PrototypeDevice>;
  struct Bad {
    Reader read;
    const char* json;
    const char* error;
  } cases[] = {
      {preset, R"({"format":"Gif","constraint":"Scale","suffix":""})",
       "invalid type: unit variant, expected newtype variant"},
      {preset, R"({"format":"Png","constraint":{"Scale":1,"Width":2},"suffix":"_2x"})",
       "invalid value: map, expected map with a single key"},
      {preset, R"({"format":"Png","constraint":{"Scale":null},"suffix":""})",
       "invalid type: null, expected f32"},
      {preset, R"({"format":"Png","constraint":{"Depth":1},"suffix":""})",
       "unknown variant `Depth`, expected one of `Scale`, `Width`, `Height`"},
      {preset, R"({"format":"Png","constraint":{"Scale":1},"suffix":"","fps":-1})",
       "invalid value: integer `-1`, expected u32"},
      {preset, R"({"format":"Png","constraint":{"Scale":1},"suffix":"","fps":24.5})",
       "invalid type: floating point `24.5`, expected u32"},
      {preset, R"({"format":"Png","constraint":{"Scale":1},"suffix":"","loops":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {preset, R"({"format":"Png","constraint":{"Scale":1},"suffix":"","sound":null})",
       "invalid type: null, expected a boolean"},
      {preset, R"({"format":"PNG","constraint":{"Scale":1},"suffix":""})",
       "unknown variant `PNG`, expected one of `Png`, `Jpg`, `Svg`, `Pdf`, `Mp4`, `Gif`"},
      {preset, R"({"format":"png","suffix":""})",
       "unknown variant `png`, expected one of `Png`, `Jpg`, `Svg`, `Pdf`, `Mp4`, `Gif`"},
      {preset, R"({"format":"Png","constraint":{"Scale":1}})", "missing field `suffix`"},
      {preset, R"({"suffix":""})", "missing field `format`"},
      {preset, R"(["Png",{"Scale":1}])",
       "invalid length 2, expected struct ExportPreset with 6 elements"},
      {preset, R"(["Png",{"Scale":1},"",1,30,true,0])",
       "invalid length 7, expected fewer elements in array"},
      {guide, R"({"axis":"X"})", "missing field `offset`"},
      {guide, R"({"offset":4})", "missing field `axis`"},
      {guide, R"({"axis":"x","offset":4})", "unknown variant `x`, expected `X` or `Y`"},
      {guide, R"({"axis":"X","offset":null})", "invalid type: null, expected f32"},
      {guide, R"({"axis":"X","offset":1,"frame":-1})", "invalid value: integer `-1`, expected u64"},
      {guide, R"({"axis":"X","offset":1,"frame":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {guide, R"(["X",10])", "invalid length 2, expected struct Guide with 3 elements"},
      {guide, R"(["X",10,null,null])", "invalid length 4, expected fewer elements in array"},
      {guide, "true", "invalid type: boolean `true`, expected struct Guide"},
      {device, R"(["Phone",null])",
       "invalid length 2, expected struct PrototypeDevice with 3 elements"},
      {device, R"({"size":[1]})", "invalid length 1, expected struct Vec2 with 2 elements"},
      {device, R"({"preset":5})", "invalid type: integer `5`, expected a string"},
      {device, R"("Phone")", "invalid type: string \"Phone\", expected struct PrototypeDevice"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.read(c.json), c.error);
  }
}

TEST(ExportPresetEquality, ComparesScaleNumerically) {
  ExportPreset zero{ExportFileFormat::Png, ExportConstraint::scale(0.0f), "_x"};
  ExportPreset negative_zero = zero;
  negative_zero.constraint.value = -0.0f;
  EXPECT_EQ(zero, negative_zero);

  ExportPreset nan = zero;
  nan.constraint.value = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(nan, nan);

  ExportPreset width = zero;
  width.constraint.kind = ExportConstraint::Kind::Width;
  EXPECT_NE(zero, width);
}

}  // namespace
}  // namespace quadrel_doc::settings
