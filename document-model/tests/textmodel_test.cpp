#include "quadrel_doc/textmodel.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::textmodel {
namespace {

using json_io::Value;
using testing::expect_round_trip;
using testing::read_error;

TEST(ParagraphJson, WritesEveryKeyAndReadsMissingOnesAsDefaults) {
  const char* kDefault =
      R"({"indent":0.0,"list_spacing":0.0,"hanging_punctuation":false,"hanging_list":false,)"
      R"("leading_trim":"None"})";
  struct Case {
    const char* in;
    const char* written;
  } cases[] = {
      {"{}", kDefault},
      {"[]", kDefault},
      {R"({"other":[1,2]})", kDefault},
      {R"({"leading_trim":{"CapHeight":null},"indent":12,"hanging_list":true})",
       R"({"indent":12.0,"list_spacing":0.0,"hanging_punctuation":false,"hanging_list":true,)"
       R"("leading_trim":"CapHeight"})"},
      {"[1.5,2,true]",
       R"({"indent":1.5,"list_spacing":2.0,"hanging_punctuation":true,"hanging_list":false,)"
       R"("leading_trim":"None"})"},
  };
  for (const Case& c : cases) expect_round_trip<ParagraphProps>(c.in, c.written);
  EXPECT_EQ(*json_io::read_text<ParagraphProps>("{}"), ParagraphProps{});
}

TEST(ListRangeJson, WritesEveryKeyInDeclarationOrder) {
  struct Case {
    const char* in;
    const char* written;
  } cases[] = {
      {R"({"level":2,"kind":"Numbered","end":10,"start":3,"x":null})",
       R"({"start":3,"end":10,"kind":"Numbered","level":2})"},
      // Offsets are kept as given, even reversed.
      {R"([18446744073709551615,0,{"Bullet":null},255])",
       R"({"start":18446744073709551615,"end":0,"kind":"Bullet","level":255})"},
  };
  for (const Case& c : cases) expect_round_trip<ListRange>(c.in, c.written);
}

TEST(TextModelJson, BadInputFailsWithTheConventionalMessage) {
  struct Case {
    const char* json;
    std::string paragraph, list_range;
  } cases[] = {
      {R"({"hanging_list":"true"})", "invalid type: string \"true\", expected a boolean",
       "missing field `start`"},
      {R"({"start":0,"end":1,"kind":"Bullet"})", "<ok>", "missing field `level`"},
      {R"({"start":0,"end":1,"kind":"Bullet","level":256})", "<ok>",
       "invalid value: integer `256`, expected u8"},
      {R"({"start":-1,"end":1,"kind":"Bullet","level":0})", "<ok>",
       "invalid value: integer `-1`, expected u64"},
      {R"({"start":1.5,"end":1,"kind":"Bullet","level":0})", "<ok>",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"start":0,"end":1,"kind":"Dash","level":0})", "<ok>",
       "unknown variant `Dash`, expected `Bullet` or `Numbered`"},
      {R"({"indent":null})", "invalid type: null, expected f32", "missing field `start`"},
      {R"({"leading_trim":"Cap"})", "unknown variant `Cap`, expected `None` or `CapHeight`",
       "missing field `start`"},
      {"[0,1,\"Bullet\"]", "invalid type: string \"Bullet\", expected a boolean",
       "invalid length 3, expected struct ListRange with 4 elements"},
      {"[0,0,false,false,\"None\",1]", "invalid length 6, expected fewer elements in array",
       "invalid type: boolean `false`, expected string or map"},
      {"7", "invalid type: integer `7`, expected struct ParagraphProps",
       "invalid type: integer `7`, expected struct ListRange"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<ParagraphProps>(c.json), c.paragraph);
    EXPECT_EQ(read_error<ListRange>(c.json), c.list_range);
  }
}

TEST(TextDirectionJson, ReadsNameOrNullTaggedObjectOnly) {
  struct Case {
    const char* json;
    std::string error;
  } cases[] = {
      {R"("Ltr")", "<ok>"},
      {R"({"Ltr":null})", "<ok>"},
      {R"("ltr")", "unknown variant `ltr`, expected one of `Auto`, `Ltr`, `Rtl`"},
      {R"({"Ltr":1})", "invalid type: integer `1`, expected unit"},
      {R"({"Ltr":null,"Rtl":null})", "invalid value: map, expected map with a single key"},
      {"3", "invalid type: integer `3`, expected string or map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<TextDirection>(c.json), c.error);
  }
  EXPECT_EQ(*json_io::read_text<TextDirection>(R"({"Ltr":null})"), TextDirection::Ltr);
  EXPECT_EQ(json_io::to_text(TextDirection::Rtl), R"("Rtl")");
  EXPECT_EQ(to_tree(TextDirection::Auto), Value("Auto"));
}

TEST(TextModelEquality, ComparesEveryFieldWithIeeeNumbers) {
  const ListRange a{0, 4, ListKind::Bullet, 1};
  ListRange b = a;
  EXPECT_EQ(a, b);
  b.level = 2;
  EXPECT_NE(a, b);

  ParagraphProps zero, negative_zero, nan;
  negative_zero.indent = -0.0f;
  nan.indent = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(zero, negative_zero);
  EXPECT_NE(nan, nan);
}

}  // namespace
}  // namespace quadrel_doc::textmodel
