#include "quadrel_doc/text_props.hpp"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::node {
namespace {

using json_io::Value;
using testing::read_error;

// The three required members, in written order.
std::string required_members() {
  return R"("content":"Hi","style":)" + json_io::to_text(paint::TextStyle{}) +
         R"(,"auto_resize":"None")";
}

TextProps plain() {
  TextProps t;
  t.content = "Hi";
  return t;
}

TEST(TextPropsJson, PlainRecordWritesOnlyTheRequiredMembers) {
  EXPECT_EQ(json_io::to_text(plain()), "{" + required_members() + "}");
  const Value tree = to_tree(plain());
  EXPECT_EQ(tree.size(), 3u);
  EXPECT_TRUE(tree.contains("content") && tree.contains("style") && tree.contains("auto_resize"));

  Result<TextProps> back = json_io::read_text<TextProps>("{" + required_members() + "}");
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == plain());
  EXPECT_TRUE(back->auto_rename);
  EXPECT_TRUE(back->decoration_skip_ink);
}

TEST(TextPropsJson, EachChangedFieldIsWrittenAndReadBack) {
  struct Case {
    const char* member;  // the member the change adds, as written
    std::function<void(TextProps&)> change;
  } cases[] = {
      {R"("runs":[)",
       [](TextProps& t) {
         t.runs.push_back({0, 1, {}});
       }},
      {R"("auto_resize":"Height")",
       [](TextProps& t) { t.auto_resize = paint::TextAutoResize::Height; }},
      {R"("max_lines":3)", [](TextProps& t) { t.max_lines = 3; }},
      {R"("max_lines":0)", [](TextProps& t) { t.max_lines = 0; }},
      {R"("paragraph":{"indent":0.0,"list_spacing":0.5,)",
       [](TextProps& t) { t.paragraph.list_spacing = 0.5f; }},
      {R"("paragraph":)",
       [](TextProps& t) { t.paragraph.leading_trim = textmodel::LeadingTrim::CapHeight; }},
      {R"("lists":[{"start":0,"end":2,"kind":"Numbered","level":1}])",
       [](TextProps& t) {
         t.lists.push_back({0, 2, textmodel::ListKind::Numbered, 1});
       }},
      {R"("direction":"Rtl")", [](TextProps& t) { t.direction = textmodel::TextDirection::Rtl; }},
      {R"("auto_rename":false)", [](TextProps& t) { t.auto_rename = false; }},
      {R"("decoration_skip_ink":false)", [](TextProps& t) { t.decoration_skip_ink = false; }},
      {R"("text_wrap":"Balance")", [](TextProps& t) { t.text_wrap = TextWrap::Balance; }},
      {R"("text_wrap":"Pretty")", [](TextProps& t) { t.text_wrap = TextWrap::Pretty; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    TextProps t = plain();
    c.change(t);
    EXPECT_FALSE(t == plain());
    const std::string text = json_io::to_text(t);
    EXPECT_NE(text.find(c.member), std::string::npos) << text;
    Result<TextProps> back = json_io::read_text<TextProps>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == t);
    Result<TextProps> from_tree = json_io::read<TextProps>(to_tree(t));
    ASSERT_TRUE(from_tree) << from_tree.error();
    EXPECT_TRUE(*from_tree == t);
  }
}

TEST(TextPropsJson, DefaultParagraphIsLeftOutByIeeeComparison) {
  TextProps t = plain();
  // -0.0 equals 0 and so is the default; a NaN equals nothing and so is written.
  t.paragraph.indent = -0.0f;
  EXPECT_TRUE(is_default_paragraph(t.paragraph));
  EXPECT_EQ(json_io::to_text(t), "{" + required_members() + "}");
  t.paragraph.indent = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(is_default_paragraph(t.paragraph));
  EXPECT_NE(json_io::to_text(t).find("\"paragraph\""), std::string::npos);
}

TEST(TextPropsJson, ReaderTakesTheOtherForms) {
  struct Case {
    std::string json;
    std::function<bool(const TextProps&)> check;
  } cases[] = {
      {"{" + required_members() + R"(,"max_lines":null})",
       [](const TextProps& t) { return !t.max_lines; }},
      {"{" + required_members() + R"(,"font":"x","text_wrap":{"Pretty":null}})",
       [](const TextProps& t) { return t.text_wrap == TextWrap::Pretty; }},
      {R"(["Hi",)" + json_io::to_text(paint::TextStyle{}) + R"(,[],"None"])",
       [](const TextProps& t) { return t == plain(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<TextProps> t = json_io::read_text<TextProps>(c.json);
    ASSERT_TRUE(t) << t.error();
    EXPECT_TRUE(c.check(*t));
  }
}

TEST(TextPropsJson, BadInputFailsWithTheExactMessage) {
  const std::string style = json_io::to_text(paint::TextStyle{});
  const std::string all_but_auto_resize =
      R"({"content":"a","style":)" + style +
      R"(,"runs":[],"max_lines":1,"lists":[],"direction":"Auto","auto_rename":true,)"
      R"("decoration_skip_ink":true,"text_wrap":"Auto"})";
  struct Case {
    std::string json;
    const char* error;
  } cases[] = {
      {all_but_auto_resize, "missing field `auto_resize`"},
      {R"({"auto_resize":"None"})", "missing field `content`"},
      {R"({"content":"a","auto_resize":"None"})", "missing field `style`"},
      {"{" + required_members() + R"(,"max_lines":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"{" + required_members() + R"(,"max_lines":2.5})",
       "invalid type: floating point `2.5`, expected u32"},
      {"{" + required_members() + R"(,"max_lines":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"{" + required_members() + R"(,"auto_rename":"false"})",
       "invalid type: string \"false\", expected a boolean"},
      {"{" + required_members() + R"(,"text_wrap":"balance"})",
       "unknown variant `balance`, expected one of `Auto`, `Balance`, `Pretty`"},
      {R"({"content":5})", "invalid type: integer `5`, expected a string"},
      {"true", "invalid type: boolean `true`, expected struct TextProps"},
      {R"(["a",)" + style + R"(,[]])",
       "invalid length 3, expected struct TextProps with 11 elements"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<TextProps>(c.json), c.error);
  }
}

TEST(TextProps, ListOrderCountsForEquality) {
  TextProps a = plain();
  a.lists = {{0, 1, textmodel::ListKind::Bullet, 0}, {1, 2, textmodel::ListKind::Numbered, 0}};
  TextProps b = a;
  std::swap(b.lists[0], b.lists[1]);
  EXPECT_FALSE(a == b);
  TextProps copy = a;
  copy.content += "!";
  EXPECT_EQ(a.content, "Hi");
}

}  // namespace
}  // namespace quadrel_doc::node
