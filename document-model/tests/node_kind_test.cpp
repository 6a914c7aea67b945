#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/node.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::node {
namespace {

using json_io::Value;
using testing::read_error;

template <class T>
void expect_both_writers_round_trip(const T& value) {
  const std::string text = json_io::to_text(value);
  Result<T> back = json_io::read_text<T>(text);
  ASSERT_TRUE(back) << back.error() << "\n" << text;
  EXPECT_TRUE(*back == value) << text;
  Result<T> from_tree = json_io::read<T>(to_tree(value));
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_TRUE(*from_tree == value);
}

TEST(NodeKindJson, EveryKindIsWrittenAndReadBack) {
  vector::VectorNetwork network;
  network.vertices.push_back({});
  FrameProps clipping;
  clipping.clips_content = true;
  TextProps text;
  text.content = "hi";
  struct Case {
    NodeKind kind;
    NodeKind::Tag tag;
    std::string json;  // empty where the data's own form is tested by its owner
  } cases[] = {
      {NodeKind::Page{{0.5f, 0, 1, 1}}, NodeKind::Tag::Page,
       R"({"Page":{"background":{"r":0.5,"g":0.0,"b":1.0,"a":1.0}}})"},
      {NodeKind::Frame{}, NodeKind::Tag::Frame, R"({"Frame":{}})"},
      {NodeKind::Frame{clipping}, NodeKind::Tag::Frame, R"({"Frame":{"clips_content":true}})"},
      {NodeKind::Group{}, NodeKind::Tag::Group, R"("Group")"},
      {NodeKind::Section{}, NodeKind::Tag::Section, R"("Section")"},
      {NodeKind::Rectangle{}, NodeKind::Tag::Rectangle, R"("Rectangle")"},
      // A default arc is the whole ellipse, the arc the board conversion treats as none.
      {NodeKind::Ellipse{}, NodeKind::Tag::Ellipse,
       R"({"Ellipse":{"start":0.0,"end":6.2831855,"inner_radius":0.0}})"},
      {NodeKind::Line{}, NodeKind::Tag::Line, R"("Line")"},
      {NodeKind::Polygon{6}, NodeKind::Tag::Polygon, R"({"Polygon":{"count":6}})"},
      {NodeKind::Star{5, 0.5f}, NodeKind::Tag::Star, R"({"Star":{"count":5,"inner_ratio":0.5}})"},
      {NodeKind::Vector{}, NodeKind::Tag::Vector, R"({"Vector":{"paths":[],"network":null}})"},
      {NodeKind::Vector{{geom::Path{{geom::PathCmd::close()}, geom::FillRule::EvenOdd}}, network},
       NodeKind::Tag::Vector, ""},
      {NodeKind::Text{text}, NodeKind::Tag::Text, ""},
      {NodeKind::BooleanOp{BooleanOp::Subtract}, NodeKind::Tag::BooleanOp,
       R"({"BooleanOp":"Subtract"})"},
      {NodeKind::Component{}, NodeKind::Tag::Component, R"({"Component":{}})"},
      {NodeKind::ComponentSet{clipping}, NodeKind::Tag::ComponentSet,
       R"({"ComponentSet":{"clips_content":true}})"},
      {NodeKind::Instance{}, NodeKind::Tag::Instance,
       R"({"Instance":{"frame":{},"component":null,"component_key":null}})"},
      {NodeKind::Instance{clipping, NodeId{42}, "abc"}, NodeKind::Tag::Instance,
       R"({"Instance":{"frame":{"clips_content":true},"component":42,"component_key":"abc"}})"},
      {NodeKind::Sticky{}, NodeKind::Tag::Sticky, ""},
      {NodeKind::Connector{}, NodeKind::Tag::Connector, ""},
      {NodeKind::ShapeWithText{}, NodeKind::Tag::ShapeWithText, ""},
      {NodeKind::Stamp{"approved"}, NodeKind::Tag::Stamp, R"({"Stamp":{"kind":"approved"}})"},
      {NodeKind::Unknown{"WIDGET"}, NodeKind::Tag::Unknown,
       R"({"Unknown":{"type_name":"WIDGET"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json_io::to_text(c.kind));
    EXPECT_EQ(c.kind.tag(), c.tag);
    if (!c.json.empty()) {
      EXPECT_EQ(json_io::to_text(c.kind), c.json);
    }
    expect_both_writers_round_trip(c.kind);
  }
}

TEST(NodeKindJson, EquivalentFormsReadTheSameKind) {
  struct Case {
    const char* json;
    NodeKind expected;
  } cases[] = {
      {R"({"Group":null})", NodeKind::Group{}},
      {R"({"Ellipse":[0,6.2831855,0]})", NodeKind::Ellipse{}},
      {R"({"Ellipse":{"start":0,"end":6.2831855,"inner_radius":0,"sweep":1}})",
       NodeKind::Ellipse{}},
      {R"({"Polygon":{"count":5,"sides":3}})", NodeKind::Polygon{5}},
      {R"({"Polygon":{"count":4294967295}})", NodeKind::Polygon{4294967295u}},
      {R"({"Star":{"count":5,"inner_ratio":1}})", NodeKind::Star{5, 1}},
      {R"({"BooleanOp":{"Subtract":null}})", NodeKind::BooleanOp{BooleanOp::Subtract}},
      {R"({"Vector":{"paths":[],"network":null}})", NodeKind::Vector{}},
      {R"({"Instance":{"frame":{},"component":null}})", NodeKind::Instance{}},
      {R"({"Page":{"background":[0,0,0,1],"Frame":{}}})", NodeKind::Page{{0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<NodeKind> k = json_io::read_text<NodeKind>(c.json);
    ASSERT_TRUE(k) << k.error();
    EXPECT_TRUE(*k == c.expected);
  }
}

TEST(NodeKindJson, BadInputFailsWithTheExactMessage) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"Circle":{}})",
       "unknown variant `Circle`, expected one of `Page`, `Frame`, `Group`, `Section`, "
       "`Rectangle`, `Ellipse`, `Line`, `Polygon`, `Star`, `Vector`, `Text`, `BooleanOp`, "
       "`Component`, `ComponentSet`, `Instance`, `Sticky`, `Connector`, `ShapeWithText`, "
       "`Stamp`, `Unknown`"},
      {R"("group")",
       "unknown variant `group`, expected one of `Page`, `Frame`, `Group`, `Section`, "
       "`Rectangle`, `Ellipse`, `Line`, `Polygon`, `Star`, `Vector`, `Text`, `BooleanOp`, "
       "`Component`, `ComponentSet`, `Instance`, `Sticky`, `Connector`, `ShapeWithText`, "
       "`Stamp`, `Unknown`"},
      {R"({"Page":{"background":[0,0,0,1]},"Frame":{}})",
       "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {"[\"Group\"]", "invalid type: sequence, expected string or map"},
      {R"("Frame")", "invalid type: unit variant, expected newtype variant"},
      {R"("Text")", "invalid type: unit variant, expected newtype variant"},
      {R"("Polygon")", "invalid type: unit variant, expected struct variant"},
      {R"("Unknown")", "invalid type: unit variant, expected struct variant"},
      {R"({"Polygon":[5]})", "invalid type: sequence, expected struct variant"},
      {R"({"Group":{}})", "invalid type: map, expected unit"},
      {R"({"Polygon":{"count":5.0}})", "invalid type: floating point `5.0`, expected u32"},
      {R"({"Polygon":{"count":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"Polygon":{"count":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"Star":{"count":5}})", "missing field `inner_ratio`"},
      {R"({"Star":{"count":5,"inner_ratio":"0.5"}})", "invalid type: string \"0.5\", expected f32"},
      {R"({"Page":{}})", "missing field `background`"},
      {R"({"Vector":{}})", "missing field `paths`"},
      {R"({"Vector":{"paths":[],"network":{"vertices":[],"segments":[]}}})",
       "missing field `regions`"},
      {R"({"Instance":{"component":1}})", "missing field `frame`"},
      {R"({"Instance":{"frame":{},"component":-1}})", "invalid value: integer `-1`, expected u64"},
      {R"({"Stamp":{}})", "missing field `kind`"},
      {R"({"Unknown":{}})", "missing field `type_name`"},
      {R"({"Unknown":{"type_name":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"Ellipse":[0,1]})", "invalid length 2, expected struct ArcData with 3 elements"},
      {R"({"Ellipse":[0,1,2,3]})", "invalid length 4, expected fewer elements in array"},
      {R"({"Ellipse":{"end":1,"inner_radius":0}})", "missing field `start`"},
      {R"({"Ellipse":"whole"})", "invalid type: string \"whole\", expected struct ArcData"},
      {R"({"BooleanOp":"subtract"})",
       "unknown variant `subtract`, expected one of `Union`, `Subtract`, `Intersect`, `Exclude`"},
      {R"({"Frame":{"clips_content":null}})", "invalid type: null, expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<NodeKind>(c.json), c.error);
  }
}

TEST(NodeKind, EqualityNeedsTheSameVariantAndEqualData) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(NodeKind(NodeKind::Star{5, nan}) == NodeKind(NodeKind::Star{5, nan}));
  EXPECT_TRUE(NodeKind(NodeKind::Star{5, 0.0f}) == NodeKind(NodeKind::Star{5, -0.0f}));
  EXPECT_FALSE(NodeKind(NodeKind::Frame{}) == NodeKind(NodeKind::Component{}));
  EXPECT_FALSE(NodeKind(NodeKind::Instance{{}, NodeId{1}, {}}) == NodeKind(NodeKind::Instance{}));

  NodeKind original = NodeKind::Vector{{geom::Path{{geom::PathCmd::close()}}}, {}};
  NodeKind copy = original;
  copy.get_if<NodeKind::Vector>()->paths[0].fill_rule = geom::FillRule::EvenOdd;
  EXPECT_EQ(original.get_if<NodeKind::Vector>()->paths[0].fill_rule, geom::FillRule::NonZero);
  EXPECT_FALSE(copy == original);
}

TEST(FramePropsJson, DefaultsAreLeftOutAndReadBack) {
  struct Case {
    const char* json;
    const char* written;
  } cases[] = {
      {"{}", "{}"},
      {"[]", "{}"},
      {R"({"clips_content":false,"grids":[]})", "{}"},
      {R"({"auto_layout":null})", "{}"},
      {R"({"clips_content":true,"layout":1})", R"({"clips_content":true})"},
      {"[true]", R"({"clips_content":true})"},
      {R"({"grids":[{"Grid":{"size":8,"color":[1,0,0,1],"visible":true}}],"clips_content":true})",
       R"({"clips_content":true,"grids":[{"Grid":{"size":8.0,"color":{"r":1.0,"g":0.0,"b":0.0,"a":1.0}}}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<FrameProps> p = json_io::read_text<FrameProps>(c.json);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(json_io::to_text(*p), c.written);
    expect_both_writers_round_trip(*p);
  }

  FrameProps with_layout;
  with_layout.auto_layout.emplace();
  with_layout.auto_layout->item_spacing = 8;
  expect_both_writers_round_trip(with_layout);
}

TEST(FramePropsJson, BadInputFailsWithTheExactMessage) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"grids":null})", "invalid type: null, expected a sequence"},
      {R"({"clips_content":null})", "invalid type: null, expected a boolean"},
      {"[true,null,[],0]", "invalid length 4, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct FrameProps"},
      {"[1]", "invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<FrameProps>(c.json), c.error);
  }
}

TEST(FrameProps, GridOrderCountsForEquality) {
  FrameProps a;
  a.grids = {paint::Grid{8, {}, true}, paint::Grid{16, {}, true}};
  FrameProps b = a;
  std::swap(b.grids[0], b.grids[1]);
  EXPECT_FALSE(a == b);
}

TEST(SlidePropsJson, NotesAreOptionalInBothForms) {
  struct Case {
    const char* json;
    const char* notes;
  } cases[] = {
      {R"({"notes":"a"})", "a"},
      {R"(["a"])", "a"},
      {"{}", ""},
      {"[]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<SlideProps> s = json_io::read_text<SlideProps>(c.json);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->notes, c.notes);
    expect_both_writers_round_trip(*s);
  }
  EXPECT_EQ(json_io::to_text(SlideProps{}), R"({"notes":""})");
  EXPECT_EQ(read_error<SlideProps>(R"(["a","b"])"),
            "invalid length 2, expected fewer elements in array");
  EXPECT_EQ(read_error<SlideProps>(R"({"notes":null})"), "invalid type: null, expected a string");
}

}  // namespace
}  // namespace quadrel_doc::node
