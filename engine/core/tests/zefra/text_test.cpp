#include "zefra_core/zefra/text.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace qp = quadrel_doc::paint;
using nlohmann::json;
using zefra_core::zefra::byte_to_utf16;
using zefra_core::zefra::line_height;
using zefra_core::zefra::line_height_json;
using zefra_core::zefra::run_style;
using zefra_core::zefra::run_style_json;
using zefra_core::zefra::text_element;
using zefra_core::zefra::text_props;
using zefra_core::zefra::text_style_of;
using zefra_core::zefra::text_styles_json;
using zefra_core::zefra::utf16_to_byte;

using Range = std::pair<std::uint64_t, std::uint64_t>;

// A letter, an emoji outside the basic plane (2 UTF-16 units, 4 bytes) and a letter.
const std::string kEmojiText =
    "a\xF0\x9F\x98\x80"
    "b";

json written(const quadrel_doc::node::TextProps& props,
             const std::vector<std::optional<json>>& links = {}) {
  json record = json::object();
  zefra_core::zefra::write_text(record, props, links);
  return record;
}

TEST(TextOffsets, Utf16UnitsToBytesLandOnCharacterBoundaries) {
  const struct {
    const char* name;
    std::string content;
    std::uint64_t units;
    std::uint64_t byte;
  } cases[] = {
      {"before the emoji", kEmojiText, 1, 1},
      {"inside the emoji moves to its end", kEmojiText, 2, 5},
      {"after the emoji", kEmojiText, 3, 5},
      {"the end", kEmojiText, 4, 6},
      {"past the end", kEmojiText, 1000, 6},
      {"two- and three-byte characters count one unit",
       "\xC3\xA9\xE2\x82\xAC"
       "x",
       2, 5},
      {"a stray byte counts one unit",
       "\xFF"
       "ab",
       2, 2},
      {"a cut-short sequence is single bytes",
       "\xF0\x9F"
       "a",
       2, 2},
      {"an overlong form is single bytes",
       "\xC0\xAF"
       "a",
       1, 1},
      {"empty", "", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf16_to_byte(c.content, c.units), c.byte);
  }
}

TEST(TextOffsets, BytesToUtf16UnitsClampToTheCharacterStart) {
  const struct {
    std::uint64_t byte;
    std::uint64_t units;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {4, 1}, {5, 3}, {6, 4}, {1u << 31, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(byte_to_utf16(kEmojiText, c.byte), c.units);
  }
  EXPECT_EQ(byte_to_utf16("\xFF\xFE"
                          "a",
                          3),
            3u);
}

TEST(ElementText, RunsAroundAnEmojiReadAsWholeCharactersAndWriteBack) {
  const auto props = text_props(json{
      {"text", kEmojiText},
      {"textRuns",
       {{{"start", 1}, {"end", 3}}, {{"start", 2}, {"end", 99}}, {{"start", -4}, {"end", 1.9}}}},
      {"textLists", {{{"start", 3}, {"end", 4}}}}});
  ASSERT_EQ(props.runs.size(), 3u);
  EXPECT_EQ(std::make_pair(props.runs[0].start, props.runs[0].end), Range(1, 5));
  EXPECT_EQ(std::make_pair(props.runs[1].start, props.runs[1].end), Range(5, 6));
  EXPECT_EQ(std::make_pair(props.runs[2].start, props.runs[2].end), Range(0, 1));
  ASSERT_EQ(props.lists.size(), 1u);
  EXPECT_EQ(std::make_pair(props.lists[0].start, props.lists[0].end), Range(5, 6));

  const json out = written(props);
  std::vector<std::pair<int, int>> ranges;
  for (const auto& r : out["textRuns"]) ranges.emplace_back(r["start"], r["end"]);
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{1, 3}, {3, 4}, {0, 1}}));
  EXPECT_EQ(out["textLists"], json::parse(R"([{"start":3,"end":4,"kind":"bullet","level":0}])"));
}

TEST(ElementText, FontKeysChooseAndKeepTheFamily) {
  const struct {
    const char* record;
    const char* family;
    const char* written;
  } cases[] = {
      {R"({"fontFamily":"serif"})", "New York", R"({"fontFamily":"serif"})"},
      {R"({"fontFamily":"mono","fontName":"SF Mono"})", "SF Mono", R"({"fontFamily":"mono"})"},
      {R"({"fontFamily":"sans","fontName":"Avenir Next"})", "Avenir Next",
       R"({"fontFamily":"sans","fontName":"Avenir Next"})"},
      {R"({"fontFamily":"Helvetica"})", "SF Pro", R"({"fontFamily":"sans"})"},
      {R"({"fontName":7,"fontFamily":"rounded"})", "SF Pro Rounded", R"({"fontFamily":"rounded"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    json record = json::parse(c.record);
    const auto props = text_props(record);
    EXPECT_EQ(props.style.font_family, c.family);
    zefra_core::zefra::write_text(record, props);
    const json want = json::parse(c.written);
    EXPECT_EQ(record.value("fontFamily", json()), want.value("fontFamily", json()));
    EXPECT_EQ(record.value("fontName", json()), want.value("fontName", json()));
  }
}

TEST(ElementText, WrongOrOutOfRangeValuesTakeTheirDefaults) {
  const struct {
    const char* name;
    const char* record;
    const char* key;
    json want;
  } cases[] = {
      {"huge weight saturates", R"({"fontWeight":1e9})", "fontWeight", 65535},
      {"negative weight is 0", R"({"fontWeight":-5})", "fontWeight", 0},
      {"fractional weight is cut", R"({"fontWeight":650.7})", "fontWeight", 650},
      {"text weight is the default", R"({"fontWeight":"700"})", "fontWeight", 400},
      {"widthAndHeight", R"({"textResize":"widthAndHeight"})", "textResize", "widthAndHeight"},
      {"missing resize", "{}", "textResize", "widthAndHeight"},
      {"unknown resize", R"({"textResize":"anything"})", "textResize", "widthAndHeight"},
      {"fixed", R"({"textResize":"fixed"})", "textResize", "fixed"},
      {"unknown alignment is left", R"({"textAlign":"Center"})", "textAlign", "left"},
      {"middle", R"({"verticalAlign":"middle"})", "verticalAlign", "middle"},
      {"small caps", R"({"textCase":"smallCaps"})", "textCase", "smallCaps"},
      {"unparsable text colour is black", R"({"strokeColor":"?"})", "strokeColor", "#000000FF"},
      {"features read in key order",
       R"({"fontFeatures":{"liga":0,"ss01":1,"kern":-1}})",
       "fontFeatures",
       {{"kern", 0}, {"liga", 0}, {"ss01", 1}}},
      {"capitalised list kind is a bullet", R"({"text":"ab","textLists":[{"kind":"Numbered"}]})",
       "textLists", json::parse(R"([{"start":0,"end":0,"kind":"bullet","level":0}])")},
      {"list level saturates at 255",
       R"({"text":"ab","textLists":[{"kind":"numbered","level":300,"end":1}]})", "textLists",
       json::parse(R"([{"start":0,"end":1,"kind":"numbered","level":255}])")},
      {"a record that is no object reads as defaults", "[1,2]", "fontFamily", "sans"},
      {"a text that is no string is empty", R"({"text":5})", "text", ""},
      {"paragraph of the wrong type", R"({"paragraph":[1]})", "paragraph",
       json::parse(R"({"indent":0,"listSpacing":0,"hangingList":false})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(text_props(json::parse(c.record)))[c.key], c.want);
  }
}

TEST(ElementText, MaxLinesCountsOnlyAsANonNegativeInteger) {
  for (const char* record : {R"({"maxLines":2.5})", R"({"maxLines":-1})", R"({"maxLines":"2"})"}) {
    SCOPED_TRACE(record);
    EXPECT_FALSE(text_props(json::parse(record)).max_lines);
    json out = {{"maxLines", 9}};
    zefra_core::zefra::write_text(out, text_props(json::parse(record)));
    EXPECT_FALSE(out.contains("maxLines"));
  }
  EXPECT_EQ(text_props(json::parse(R"({"maxLines":3})")).max_lines, 3u);
}

TEST(ElementText, WritesEveryKeyAndReadsItBack) {
  const json record = json::parse(R"({
    "text": "Hello world", "fontName": "Avenir Next", "fontWeight": 700, "italic": true,
    "fontSize": 18.123456, "lineHeight": {"percent": {"_0": 150}}, "letterSpacing": -0.5,
    "paragraphSpacing": 4, "textAlign": "justified", "verticalAlign": "bottom",
    "textCase": "title", "textDecoration": "underline", "fontFeatures": {"liga": 1},
    "strokeColor": "#336699FF", "textResize": "height", "maxLines": 2,
    "paragraph": {"indent": 12, "listSpacing": 3, "hangingList": true},
    "textRuns": [{"start": 6, "end": 11, "style": {"family": "SF Mono", "weight": 500,
      "size": 12, "color": "#FF0000FF", "decoration": "strikethrough",
      "lineHeight": {"points": {"_0": 16}}, "features": {"tnum": 1}}}],
    "textLists": [{"start": 0, "end": 5, "kind": "numbered", "level": 1}]})");
  const auto props = text_props(record);
  const json link = {{"url", "https://example.test"}};
  const json out = written(props, {link});
  EXPECT_EQ(out, json::parse(R"({
    "text": "Hello world", "fontName": "Avenir Next", "fontWeight": 700, "italic": true,
    "fontSize": 18.1235, "lineHeight": {"percent": {"_0": 150}}, "letterSpacing": -0.5,
    "paragraphSpacing": 4, "textAlign": "justified", "verticalAlign": "bottom",
    "textCase": "title", "textDecoration": "underline", "fontFeatures": {"liga": 1},
    "strokeColor": "#336699FF", "textResize": "height", "maxLines": 2,
    "paragraph": {"indent": 12, "listSpacing": 3, "hangingList": true},
    "textRuns": [{"start": 6, "end": 11, "style": {"family": "SF Mono", "weight": 500,
      "italic": false, "size": 12, "lineHeight": {"points": {"_0": 16}}, "letterSpacing": 0,
      "color": "#FF0000FF", "textCase": "original", "decoration": "strikethrough",
      "features": {"tnum": 1}, "link": {"url": "https://example.test"}}}],
    "textLists": [{"start": 0, "end": 5, "kind": "numbered", "level": 1}]})"));
  // The run inherits paragraph settings of the base style that it has no keys for.
  EXPECT_EQ(props.runs[0].style.align_h, qp::TextAlignH::Justified);
  EXPECT_EQ(props.runs[0].style.paragraph_spacing, 4);
  auto rounded = props;
  rounded.style.font_size = 18.1235F;
  EXPECT_EQ(text_props(out), rounded);
}

TEST(ElementText, MeasureRecordHasTheFixedKeysAndNoLinks) {
  const auto props =
      text_props(json::parse(R"({"text":"ab","textRuns":[{"start":0,"end":1,"style":{}}]})"));
  const json measure = text_element(props);
  EXPECT_EQ(measure["id"], "measure");
  EXPECT_EQ(measure["kind"], "text");
  for (const char* key : {"x", "y", "width", "height"}) EXPECT_EQ(measure[key], 0) << key;
  json text_keys = written(props);
  text_keys.update(
      json::parse(R"({"id":"measure","kind":"text","x":0,"y":0,"width":0,"height":0})"));
  EXPECT_EQ(measure, text_keys);
  EXPECT_FALSE(measure["textRuns"][0]["style"].contains("link"));
}

TEST(LineHeightJson, ReadsTheThreeFormsLeniently) {
  const struct {
    const char* json_text;
    qp::LineHeight want;
  } cases[] = {
      {R"({"points":{"_0":18}})", qp::LineHeight::pixels(18)},
      {R"({"points":{}})", qp::LineHeight::pixels(0)},
      {R"({"points":3})", qp::LineHeight::pixels(0)},
      {R"({"percent":{"_0":120}})", qp::LineHeight::percent(120)},
      {R"({"percent":{"_0":"x"}})", qp::LineHeight::percent(100)},
      {R"({"points":{"_0":18},"percent":{"_0":150}})", qp::LineHeight::pixels(18)},
      {R"({"Points":{"_0":18}})", {}},
      {R"({"auto":{}})", {}},
      {"null", {}},
      {"[1]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json_text);
    EXPECT_EQ(line_height(json::parse(c.json_text)), c.want);
  }
}

TEST(LineHeightJson, WritesOneKeyRounded) {
  EXPECT_EQ(line_height_json({}), json::parse(R"({"auto":{}})"));
  EXPECT_EQ(line_height_json(qp::LineHeight::pixels(18)), json::parse(R"({"points":{"_0":18}})"));
  EXPECT_EQ(line_height_json(qp::LineHeight::percent(133.33333F)),
            json::parse(R"({"percent":{"_0":133.3333}})"));
  EXPECT_EQ(line_height_json(qp::LineHeight::pixels(std::numeric_limits<float>::infinity())),
            json::parse(R"({"points":{"_0":null}})"));
}

qp::TextStyle loud_base() {
  qp::TextStyle base;
  base.font_family = "Avenir Next";
  base.font_weight = 900;
  base.font_size = 40;
  base.italic = true;
  base.case_ = qp::TextCase::Upper;
  base.decoration = qp::TextDecoration::Underline;
  base.fills = {qp::Paint{qp::Solid{{1, 0, 0, 1}}}};
  base.features = {{"liga", 1}};
  base.align_v = qp::TextAlignV::Bottom;
  return base;
}

TEST(RunStyle, AnEmptyStyleKeepsOnlyTheBaseFamily) {
  const qp::TextStyle empty = run_style(json::object(), loud_base());
  EXPECT_EQ(run_style_json(empty), json::parse(R"({"family":"Avenir Next","weight":400,
      "italic":false,"size":20,"lineHeight":{"auto":{}},"letterSpacing":0,"color":"#1E1E1EFF",
      "textCase":"original","decoration":"none","features":{}})"));
  EXPECT_EQ(empty.align_v, qp::TextAlignV::Bottom);
  const qp::TextStyle missing = run_style(json(), loud_base());
  // Without a style object the base case stays, as the reading rules say; all else matches {}.
  EXPECT_EQ(missing.case_, qp::TextCase::Upper);
  qp::TextStyle same = missing;
  same.case_ = qp::TextCase::Original;
  EXPECT_EQ(same, empty);
}

TEST(RunStyle, AGradientFillWritesTheDefaultColour) {
  qp::TextStyle s = loud_base();
  s.fills = {qp::Paint{qp::LinearGradient{}}};
  EXPECT_EQ(run_style_json(s)["color"], "#1E1E1EFF");
  s.fills.clear();
  EXPECT_EQ(run_style_json(s)["color"], "#1E1E1EFF");
}

TEST(BoardTextStyles, ReadsARecordOverTheBoardDefaults) {
  const qp::TextStyle bare = text_style_of(json::parse(R"({"id":"s1","name":"Body"})"));
  EXPECT_EQ(bare.font_family, "SF Pro");
  EXPECT_EQ(bare.font_weight, 400);
  EXPECT_EQ(bare.font_size, 20);
  EXPECT_EQ(run_style_json(bare)["color"], "#1E1E1EFF");
  const qp::TextStyle full = text_style_of(json::parse(
      R"({"style":{"family":"New York","size":32,"weight":700},"paragraphSpacing":8.5})"));
  EXPECT_EQ(full.font_family, "New York");
  EXPECT_EQ(full.font_size, 32);
  EXPECT_EQ(full.font_weight, 700);
  EXPECT_EQ(full.paragraph_spacing, 8.5F);
}

quadrel_doc::Document styled(const std::vector<std::pair<std::string, std::string>>& named) {
  quadrel_doc::Document doc;
  for (const auto& [id, name] : named) {
    qp::TextStyle s = text_style_of(json::object());
    s.paragraph_spacing = 2;
    doc.styles[id] = quadrel_doc::Style{s};
    if (!name.empty()) doc.style_meta[id] = {name, std::nullopt, "about " + name};
  }
  doc.styles["fill"] = quadrel_doc::Style{std::vector<qp::Paint>{}};
  return doc;
}

TEST(BoardTextStyles, ListsTextStylesByLowerCasedName) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> styles;
    std::vector<std::string> ids;
  } cases[] = {
      {"case does not order", {{"s1", "beta"}, {"s2", "Alpha"}}, {"s2", "s1"}},
      {"equal names keep id order", {{"s1", "a"}, {"s2", "A"}}, {"s1", "s2"}},
      {"letters beyond ASCII are lowered",
       {{"s1", "\xC3\x89lan"},
        {"s2",
         "\xC3\xA9"
         "clair"}},
       {"s2", "s1"}},
      {"a style without a name sorts by its id", {{"b", ""}, {"s2", "c"}}, {"b", "s2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const auto& r : text_styles_json(styled(c.styles))) ids.push_back(r["id"]);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(BoardTextStyles, WritesTheRecordExactly) {
  auto doc = styled({{"s1", "Body"}, {"s2", ""}});
  std::get<qp::TextStyle>(doc.styles["s1"].value).fills = {qp::Paint{qp::Solid{{1, 0, 0, 1}}}};
  EXPECT_EQ(text_styles_json(doc), json::parse(R"([
    {"id":"s1","name":"Body","description":"about Body","paragraphSpacing":2,
     "style":{"family":"SF Pro","weight":400,"italic":false,"size":20,
              "lineHeight":{"auto":{}},"letterSpacing":0,"color":"#1E1E1EFF",
              "textCase":"original","decoration":"none","features":{}}},
    {"id":"s2","name":"s2","description":"","paragraphSpacing":2,
     "style":{"family":"SF Pro","weight":400,"italic":false,"size":20,
              "lineHeight":{"auto":{}},"letterSpacing":0,"color":"#1E1E1EFF",
              "textCase":"original","decoration":"none","features":{}}}])"));
  for (const auto& r : text_styles_json(doc)) {
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(text_style_of(r).paragraph_spacing, 2);
  }
}

}  // namespace
