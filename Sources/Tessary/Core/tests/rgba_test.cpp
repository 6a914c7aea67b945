#include "tessary_core/rgba.hpp"

#include <gtest/gtest.h>

#include "tessary_core/json_value.hpp"
#include "tessary_core/records_json.hpp"

namespace tessary_core {
namespace {

TEST(Rgba, HexTakesTheLowTwentyFourBits) {
  EXPECT_EQ(RGBA::hex(0xFF336699, 10), (RGBA{0x33, 0x66, 0x99, 10}));
  EXPECT_EQ(RGBA::hex(0x1E1E1E, 255), (RGBA{30, 30, 30, 255}));
}

TEST(Rgba, HexStringHidesAlphaAndNamesTransparent) {
  EXPECT_EQ((RGBA{255, 0, 0, 255}.hexString()), "#FF0000");
  EXPECT_EQ((RGBA{255, 0, 0, 0}.hexString()), "transparent");
  EXPECT_EQ((RGBA{30, 30, 30, 255}.jsonString()), "#1E1E1EFF");
}

TEST(Rgba, JsonStringReadsEveryTextWithoutFailing) {
  struct Case {
    const char* text;
    RGBA want;
  };
  const Case cases[] = {
      {"#FF0000", {255, 0, 0, 255}},
      {"FF000080", {255, 0, 0, 128}},
      {"#ff000080", {255, 0, 0, 128}},
      {"#12", {0, 0, 0x12, 255}},
      // Ten characters, so the long form; the stripped digits are 0xFF0000.
      {"##FF0000##", {0, 0xFF, 0, 0}},
      {"red", {0, 0, 0, 255}},
      {"ghijklmn", {0, 0, 0, 0}},
      {"+FF0000", {255, 0, 0, 255}},
      {"#FFFFFFFFFFFFFFFFFF", {0, 0, 0, 0}},  // beyond 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RGBA::fromJsonString(c.text), c.want);
  }
}

TEST(Rgba, ParseTakesOnlySixOrEightDigits) {
  EXPECT_EQ(RGBA::parse("#ff8000"), (RGBA{255, 128, 0, 255}));
  EXPECT_EQ(RGBA::parse("##FF800080#"), (RGBA{255, 128, 0, 128}));
  for (const char* bad : {"#fff", "#12345G", "", "#+12345"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(RGBA::parse(bad));
  }
}

TEST(JsonValue, WritesIntegralNumbersWithoutFraction) {
  struct Case {
    JSONValue v;
    const char* want;
  };
  const Case cases[] = {
      {3.0, "3"},
      {3.5, "3.5"},
      {1e16, "1e16"},
      {-0.0, "0"},
      {JSONValue::Object{{"b", true}, {"a", JSONValue::Array{1, "x", nullptr}}},
       R"({"a":[1,"x",null],"b":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Result<std::string> text = jsonValueText(c.v);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.want);
  }
  EXPECT_FALSE(jsonValueText(JSONValue(std::numeric_limits<double>::infinity())));
}

TEST(JsonValue, ReadKeepsBooleansApartFromNumbers) {
  EXPECT_EQ(readJsonValue("true")->type(), JSONValue::Type::boolean);
  EXPECT_EQ(readJsonValue("1")->type(), JSONValue::Type::number);
  EXPECT_EQ(*readJsonValue(R"({"a":[1,2],"b":null})"),
            (JSONValue(JSONValue::Object{{"b", nullptr}, {"a", JSONValue::Array{1, 2}}})));
}

TEST(JsonValue, EqualityAndHashAgree) {
  const JSONValue nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_NE(nan, nan);
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  EXPECT_EQ(JSONValue(0.0).hash(), JSONValue(-0.0).hash());
  const JSONValue a = *readJsonValue(R"({"x":1,"y":[true,"s"]})");
  const JSONValue b = *readJsonValue(R"({"y":[true,"s"],"x":1.0})");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, *readJsonValue(R"({"x":1,"y":["s",true]})"));
  EXPECT_NE(JSONValue(true), JSONValue(1));
}

TEST(JsonValue, IntegerIsTheIntegerPartOfANumber) {
  EXPECT_EQ(JSONValue(3.9).integer(), 3);
  EXPECT_EQ(JSONValue(-3.9).integer(), -3);
  EXPECT_FALSE(JSONValue("3").integer());
}

}  // namespace
}  // namespace tessary_core
