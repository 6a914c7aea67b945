#include "quadrel_doc/image_bytes.hpp"

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::image_bytes {
namespace {

using json_io::Value;

Value P(std::string_view text) {
  return Value::parse(text);
}

TEST(ImageBytesHex, WritesLowerCaseDigitsBehindThePrefix) {
  struct Case {
    Bytes bytes;
    const char* text;
  } cases[] = {
      {{}, "hex:"},
      {{0x00, 0xFF, 0x10}, "hex:00ff10"},
      {{0xAB, 0xCD, 0xEF, 0x09}, "hex:abcdef09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_hex_prefixed(c.bytes), c.text);
  }
}

TEST(ImageBytesHex, DecodesWithOrWithoutPrefixInEitherCase) {
  struct Case {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"hex:00ff10", {0x00, 0xFF, 0x10}},
      {"hex:00FF10", {0x00, 0xFF, 0x10}},
      {"00ff10", {0x00, 0xFF, 0x10}},
      {"00FF10", {0x00, 0xFF, 0x10}},
      {"hex:", {}},
      {"", {}},
      {"aBcD", {0xAB, 0xCD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Bytes> r = from_hex_str(c.text);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, c.bytes);
  }
}

TEST(ImageBytesHex, RefusesOddLengthsBeforeLookingAtDigits) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"hex:abc", "odd-length hex image payload"},
      {"abc", "odd-length hex image payload"},
      {"hex:zz", "invalid hex digit"},
      // A capitalised prefix is no prefix: the whole text is tested as digits.
      {"HEX:00", "invalid hex digit"},
      {"HEX:000", "odd-length hex image payload"},
      {"Hex:0000", "invalid hex digit"},
      // Only the first prefix is dropped.
      {"hex:hex:00", "invalid hex digit"},
      {"zzz", "odd-length hex image payload"},
      {"0g", "invalid hex digit"},
      {"+f", "invalid hex digit"},
      {"\xc3\xa9", "invalid hex digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Bytes> r = from_hex_str(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ImageBytesJson, ReadsHexTextsAndByteArrays) {
  struct Case {
    const char* json;
    Bytes bytes;
  } cases[] = {
      {R"("hex:00ff10")", {0x00, 0xFF, 0x10}},
      {R"("00FF10")", {0x00, 0xFF, 0x10}},
      {"[0, 255, 16]", {0x00, 0xFF, 0x10}},
      {"[]", {}},
      {R"("")", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_image_bytes(P(c.json)), c.bytes);
  }
}

TEST(ImageBytesJson, BadPicturesAndMapsFailWithTheirMessages) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"a": "hex:abc"})", "odd-length hex image payload"},
      {R"({"a": "hex:zz"})", "invalid hex digit"},
      {R"({"a": [0, 256]})", "invalid value: integer `256`, expected u8"},
      {R"({"a": [-1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"a": [1.5]})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"a": [true]})", "invalid type: boolean `true`, expected u8"},
      {R"({"a": ["00"]})", "invalid type: string \"00\", expected u8"},
      {R"({"a": null})", "invalid type: null, expected a hex string or byte array"},
      {R"({"a": true})", "invalid type: boolean `true`, expected a hex string or byte array"},
      {R"({"a": 7})", "invalid type: integer `7`, expected a hex string or byte array"},
      {R"({"a": {}})", "invalid type: map, expected a hex string or byte array"},
      {"[]", "invalid type: sequence, expected a map of image hash to hex string or byte array"},
      {"null", "invalid type: null, expected a map of image hash to hex string or byte array"},
      {R"("hex:00")",
       "invalid type: string \"hex:00\", expected a map of image hash to hex string or byte array"},
      // A good entry before the bad one is not kept: the read yields no map at all.
      {R"({"a": "00", "b": "0"})", "odd-length hex image payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<ImageMap> r = deserialize(P(c.json));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(ImageBytesMap, WritesKeysInByteOrderAndReadsBackEqual) {
  struct Case {
    const char* name;
    ImageMap images;
    const char* text;
  } cases[] = {
      {"empty", {}, "{}"},
      {"one empty picture", {{"h", {}}}, R"({"h":"hex:"})"},
      {"byte order of keys",
       {{"a1", {0x01}}, {"B1", {0xFF, 0x00}}},
       R"({"B1":"hex:ff00","a1":"hex:01"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    json_io::TextWriter w(text);
    serialize(w, c.images);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(serialize(c.images).dump(), c.text);

    Result<ImageMap> back = deserialize(P(text));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, c.images);
  }
}

TEST(ImageBytesMap, RepeatedKeyKeepsItsLastValue) {
  Result<json_io::Value> v = json_io::parse(R"({"a": "00", "a": [1, 2]})");
  ASSERT_TRUE(v.ok());
  Result<ImageMap> r = deserialize(*v);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (ImageMap{{"a", {1, 2}}}));
}

}  // namespace
}  // namespace quadrel_doc::image_bytes
