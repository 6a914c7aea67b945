#include "zefra_core/zefra/board_json.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::zefra {
namespace {

using quadrel_doc::paint::Color;

TEST(BoardJson, RoundsHalfAwayFromZero) {
  struct Case {
    double v;
    int places;
    double want;
  };
  const Case cases[] = {
      {0.00005, 4, 0.0001}, {-0.00005, 4, -0.0001}, {1.23455, 4, 1.2346},
      {2.5, 0, 3},          {-2.5, 0, -3},          {1.5707963, 6, 1.570796},
      {-0.00001, 4, 0},     {1e300, 4, 1e300},      {123456.78912, 4, 123456.7891},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    const double got = round_to(c.v, c.places);
    EXPECT_DOUBLE_EQ(got, c.want);
    EXPECT_FALSE(std::signbit(got) && got == 0) << "negative zero";
  }
}

TEST(BoardJson, NonFiniteNumbersAreWrittenAsNull) {
  EXPECT_TRUE(num4(std::numeric_limits<float>::infinity()).is_null());
  EXPECT_TRUE(num6(std::numeric_limits<float>::quiet_NaN()).is_null());
  EXPECT_TRUE(finite_or_null(-std::numeric_limits<double>::infinity()).is_null());
  EXPECT_EQ(num4(0.1f), Json(0.1));
  EXPECT_EQ(num6(1.5707963f), Json(1.570796));
}

TEST(BoardJson, ReadersFallBackToDefaults) {
  const Json rec = Json::parse(
      R"({"n":2.5,"i":-3,"u":7,"b":true,"f":false,"s":"x","bs":1,"ids":["a",1,null,"b"]})");
  EXPECT_EQ(number_or(rec, "n", 9), 2.5);
  EXPECT_EQ(number_or(rec, "i", 9), -3);
  EXPECT_EQ(number_or(rec, "s", 9), 9);
  EXPECT_EQ(number_or(rec, "missing", 9), 9);
  EXPECT_EQ(number_or(Json::array({1}), "n", 9), 9);
  EXPECT_EQ(f32_or(rec, "n", 0), 2.5f);

  EXPECT_TRUE(flag(rec, "b"));
  EXPECT_FALSE(flag(rec, "f"));
  EXPECT_FALSE(flag(rec, "bs"));  // a boolean option counts only when it is JSON true
  EXPECT_TRUE(bool_or(rec, "missing", true));
  EXPECT_FALSE(bool_or(rec, "f", true));

  EXPECT_EQ(count(rec, "u"), 7u);
  EXPECT_EQ(count(rec, "i"), std::nullopt);
  EXPECT_EQ(count(rec, "n"), std::nullopt);
  EXPECT_EQ(count(rec, "s"), std::nullopt);

  EXPECT_EQ(text(rec, "s"), "x");
  EXPECT_EQ(text(rec, "n"), std::nullopt);
  EXPECT_EQ(text_or(rec, "u", "d"), "d");

  EXPECT_EQ(id_list(rec, "ids"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(id_list(rec, "s").empty());
}

TEST(BoardJson, ColourTextIsEightUpperCaseDigitsClamped) {
  struct Case {
    Color c;
    const char* want;
  };
  const Case cases[] = {
      {{1, 0, 0, 1}, "#FF0000FF"},
      {{1, 0, 0, 0.5f}, "#FF000080"},  // 127.5 rounds away from zero
      {{2, -1, 0.1176f, 0}, "#FF001E00"},
      {{std::nanf(""), 0, 0, 1}, "#000000FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(color_hex(c.c), c.want);
  }
}

TEST(BoardJson, ColourTextReadsLeniently) {
  struct Case {
    const char* text;
    std::optional<Color> want;
  };
  const Case cases[] = {
      {"#FF0000FF", Color{1, 0, 0, 1}}, {"##ff0000", Color{1, 0, 0, 1}},
      {"ff0000", Color{1, 0, 0, 1}},    {"#00000000", Color{0, 0, 0, 0}},
      {"nonsense!", std::nullopt},      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_color(c.text), c.want);
  }
  const Json rec = Json::parse(R"({"bad":"zz","num":5,"ok":"#FFFFFFFF"})");
  EXPECT_EQ(color_or(rec, "bad", "#00000000"), kOpaqueBlack);
  EXPECT_EQ(color_or(rec, "num", "#1E1E1EFF"), *parse_color("#1E1E1EFF"));
  EXPECT_EQ(color_or(rec, "ok", "#00000000"), (Color{1, 1, 1, 1}));
}


// Fields answers every reader as the record itself does: table keys, other keys, wrong types,
// and values that are not objects at all.
TEST(BoardJson, FieldsReadAsTheRecord) {
  const Json records[] = {
      Json::parse(R"({"id":"E1","kind":"rectangle","x":1.5,"y":-2,"width":24.5,"height":16,
                      "fillColor":"#3366CCFF","locked":true,"groupIds":["g1",2,"g2"],
                      "pointCount":7,"custom":{"a":1},"zzz":"tail","":"empty key"})"),
      Json::parse(R"({"id":7,"kind":["note"],"x":"1","width":null,"locked":"yes",
                      "hidden":1,"groupIds":"g1","pointCount":-3,"fillColor":12,
                      "strokeColor":"not a colour","opacity":1e300,"text":{"t":1}})"),
      Json::parse(R"({"kind":"text","text":"Hi","fontName":"Inter","fontFamily":"sans",
                      "textRuns":[{"start":0}],"maxLines":3.5,"paragraph":{},"rating":4})"),
      Json::parse(R"({})"),
      Json::parse(R"([{"id":"E1"}])"),
      Json::parse(R"("id")"),
      Json(nullptr),
  };
  const std::vector<std::string> keys = {
      "id",        "kind",      "x",        "y",           "width",      "height",
      "opacity",   "locked",    "hidden",   "groupIds",    "pointCount", "fillColor",
      "strokeColor", "text",    "fontName", "fontFamily",  "textRuns",   "maxLines",
      "paragraph", "rating",    "custom",   "zzz",         "",           "absent",
      "fills2",    "Id",        "strokeWidth"};
  for (const Json& record : records) {
    const Fields fields(record);
    EXPECT_EQ(fields.is_object(), record.is_object());
    for (const std::string& key : keys) {
      SCOPED_TRACE(record.dump() + " / " + key);
      EXPECT_EQ(member(fields, key), member(record, key));
      EXPECT_EQ(number(fields, key), number(record, key));
      EXPECT_EQ(f32_or(fields, key, -1), f32_or(record, key, -1));
      EXPECT_EQ(bool_or(fields, key, true), bool_or(record, key, true));
      EXPECT_EQ(flag(fields, key), flag(record, key));
      EXPECT_EQ(count(fields, key), count(record, key));
      EXPECT_EQ(text(fields, key), text(record, key));
      EXPECT_EQ(text_or(fields, key, "def"), text_or(record, key, "def"));
      EXPECT_EQ(id_list(fields, key), id_list(record, key));
      EXPECT_EQ(color_or(fields, key, "#FF0000FF"), color_or(record, key, "#FF0000FF"));
    }
  }
  // Table keys are told apart from near misses.
  EXPECT_GE(Fields::key_index("strokeColor"), 0);
  EXPECT_EQ(Fields::key_index("strokecolor"), -1);
  EXPECT_EQ(Fields::key_index(""), -1);
}

}  // namespace
}  // namespace zefra_core::zefra
