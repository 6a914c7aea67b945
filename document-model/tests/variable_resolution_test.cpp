#include "quadrel_doc/variable_resolution.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "node_fixtures.hpp"

namespace quadrel_doc {
namespace {

using node::Node;
using node::NodeKind;
using variables::VariableValue;

constexpr float kInf = std::numeric_limits<float>::infinity();
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::make;
using testing::solid;
using testing::text;

variables::Variable variable(std::string collection, std::map<std::string, VariableValue> values) {
  variables::Variable v;
  v.collection = std::move(collection);
  v.values = std::move(values);
  return v;
}

variables::VariableCollection collection(std::vector<std::string> modes, std::string default_mode) {
  variables::VariableCollection c;
  for (std::string& m : modes) c.modes.push_back({m, m});
  c.default_mode = std::move(default_mode);
  return c;
}

// Page 1 > frame 2 > frame 3 > rectangle 4, and rectangle 5 directly on the page. Collection
// "theme" has the modes light (default) and dark; "solo" has one mode. Frame 2 picks dark.
Document themed() {
  Document d = Document::make_new("themed");
  d.add_page("P");
  EXPECT_TRUE(d.insert(NodeId{1}, make(2, NodeKind::Frame{})));
  EXPECT_TRUE(d.insert(NodeId{2}, make(3, NodeKind::Frame{})));
  EXPECT_TRUE(d.insert(NodeId{3}, make(4, NodeKind::Rectangle{})));
  EXPECT_TRUE(d.insert(NodeId{1}, make(5, NodeKind::Rectangle{})));
  d.variable_collections["theme"] = collection({"light", "dark"}, "light");
  d.variable_collections["solo"] = collection({"only"}, "only");
  d.variables["size"] = variable("theme", {{"light", 10.0f}, {"dark", 20.0f}});
  d.variables["solo-size"] = variable("solo", {{"only", 7.0f}, {"dark", 99.0f}});
  d.variables["light-only"] = variable("theme", {{"light", 1.0f}});
  d.variables["dark-only"] = variable("theme", {{"dark", 2.0f}});
  d.unjournaled(NodeId{2})->variables->modes["theme"] = "dark";
  d.unjournaled(NodeId{2})->variables->modes["solo"] = "dark";
  return d;
}

TEST(VariableResolution, ModeComesFromTheNearestAncestorThatPicksOne) {
  const Document d = themed();
  struct Case {
    std::uint64_t node;
    const char* variable;
    std::optional<VariableValue> want;
  } cases[] = {
      {4, "size", 20.0f},       // the grandparent frame picks dark
      {2, "size", 20.0f},       // the frame itself
      {5, "size", 10.0f},       // nothing picks a mode: the default
      {4, "solo-size", 7.0f},   // one mode: node choices do not count
      {4, "light-only", 1.0f},  // no value for dark: the default mode's
      {4, "dark-only", 2.0f},      {5, "dark-only", std::nullopt},
      {4, "absent", std::nullopt}, {99, "size", std::nullopt},  // absent node
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.node) + " " + c.variable);
    EXPECT_EQ(d.resolve_variable(NodeId{c.node}, c.variable), c.want);
  }
  EXPECT_EQ(d.variable_mode(NodeId{4}, "theme"), "dark");
  EXPECT_EQ(d.variable_mode(NodeId{5}, "theme"), "light");
  EXPECT_EQ(d.variable_mode(NodeId{4}, "nope"), std::nullopt);
}

TEST(VariableResolution, AliasesEndWithinSixteenVariables) {
  struct Case {
    const char* name;
    int aliases;
    bool loop;
    std::optional<VariableValue> want;
  } cases[] = {
      {"15 aliases then a number", 15, false, 3.0f},
      {"16 aliases then a number", 16, false, std::nullopt},
      {"two aliasing each other", 2, true, std::nullopt},
      {"alias of itself", 1, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = themed();
    for (int i = 0; i < c.aliases; ++i) {
      const std::string next = (c.loop && i + 1 == c.aliases) ? "v0" : "v" + std::to_string(i + 1);
      d.variables["v" + std::to_string(i)] = variable("solo", {{"only", variables::Alias{next}}});
    }
    if (!c.loop) d.variables["v" + std::to_string(c.aliases)] = variable("solo", {{"only", 3.0f}});
    EXPECT_EQ(d.resolve_variable(NodeId{4}, "v0"), c.want);
  }
}

TEST(VariableResolution, ResolveNodeCopiesOnlyWhenAVariableResolves) {
  Document d = themed();
  Node& rect = *d.unjournaled(NodeId{4});
  rect.variables->bindings["width"] = "absent";
  EXPECT_FALSE(variables_apply::resolve_node(d, rect).is_copy());

  rect.variables->bindings["height"] = "size";
  const variables_apply::ResolvedNode r = variables_apply::resolve_node(d, rect);
  ASSERT_TRUE(r.is_copy());
  EXPECT_EQ(r->size.y, 20.0f);
  EXPECT_EQ(rect.size.y, 0.0f);  // the stored node is untouched

  // A resolved binding outside the vocabulary still yields a copy.
  Node& other = *d.unjournaled(NodeId{5});
  other.variables->bindings["Width"] = "size";
  EXPECT_TRUE(variables_apply::resolve_node(d, other).is_copy());
  EXPECT_EQ(variables_apply::resolve_node(d, other)->size.x, 0.0f);
}

TEST(VariableResolution, BindingsApplyInNameOrder) {
  // "strokeTopWeight" sorts before "strokeWeight": the side weights come from the stored weight.
  Document d = themed();
  d.variables["four"] = variable("solo", {{"only", 4.0f}});
  d.variables["nine"] = variable("solo", {{"only", 9.0f}});
  Node& rect = *d.unjournaled(NodeId{5});
  rect.stroke.weight = 2;
  rect.variables->bindings["strokeWeight"] = "nine";
  rect.variables->bindings["strokeTopWeight"] = "four";
  const variables_apply::ResolvedNode r = variables_apply::resolve_node(d, rect);
  EXPECT_EQ(r->stroke.weight, 9.0f);
  EXPECT_EQ(r->stroke.side_weights, (std::array<float, 4>{4, 2, 2, 2}));
}

Node text_node(std::vector<paint::Paint> base, std::vector<std::vector<paint::Paint>> runs) {
  node::TextProps props;
  props.content = "hello";
  props.style.fills = std::move(base);
  props.style.font_size = 12;
  for (auto& fills : runs) {
    paint::TextRun run;
    run.end = 5;
    run.style.fills = std::move(fills);
    props.runs.push_back(std::move(run));
  }
  Node n = make(7, NodeKind::Text{std::move(props)});
  n.fills = {solid(kRed)};
  return n;
}

Node auto_layout_frame() {
  node::FrameProps props;
  props.auto_layout = node::AutoLayout{};
  return make(8, NodeKind::Frame{props});
}

TEST(VariableResolution, SetBoundPropertyWritesWhatFitsAndLeavesTheRest) {
  const std::vector<geom::Path> outline{geom::Path{}};
  const auto with_geometry = [&outline](Node n) {
    n.fill_geometry = outline;
    n.stroke_geometry = outline;
    return n;
  };
  const Node rect = with_geometry(make(4, NodeKind::Rectangle{}));
  Node two_fills = rect;
  two_fills.fills = {solid(kRed, 0.8f), solid(kBlue, 0.8f)};
  Node shadowed = rect;
  shadowed.effects = {paint::DropShadow{kRed, {}, 2, 0, true, false}, paint::LayerBlur{3, true}};
  using Edit = std::function<void(Node&)>;
  struct Case {
    const char* name;
    Node node;
    std::string property;
    VariableValue value;
    Edit want;  // what the write does to the node; null for no change
  } cases[] = {
      {"opacity scales", rect, "opacity", 50.0f, [](Node& n) { n.opacity = 0.5f; }},
      {"opacity clamps high", rect, "opacity", 150.0f, [](Node& n) { n.opacity = 1; }},
      {"opacity clamps low", rect, "opacity", -20.0f, [](Node& n) { n.opacity = 0; }},
      {"opacity ignores infinity", rect, "opacity", kInf, nullptr},
      {"opacity ignores NaN", rect, "opacity", std::nanf(""), nullptr},
      {"width at least 0 resets a rectangle's outlines", rect, "width", -5.0f,
       [](Node& n) {
         n.size.x = 0;
         n.fill_geometry.reset();
         n.stroke_geometry.reset();
       }},
      {"height keeps an ellipse's outlines", with_geometry(make(4, NodeKind::Ellipse{})), "height",
       30.0f, [](Node& n) { n.size.y = 30; }},
      {"corner radius", rect, "bottomRightRadius", 6.0f,
       [](Node& n) {
         n.corner_radii[2] = 6;
         n.fill_geometry.reset();
         n.stroke_geometry.reset();
       }},
      {"side weight created from the weight",
       [&] {
         Node n = rect;
         n.stroke.weight = 2;
         return n;
       }(),
       "strokeLeftWeight", 4.0f,
       [](Node& n) {
         n.stroke.side_weights = std::array<float, 4>{2, 2, 2, 4};
         n.stroke_geometry.reset();
       }},
      {"stroke weight", rect, "strokeWeight", -1.0f,
       [](Node& n) {
         n.stroke.weight = 0;
         n.stroke_geometry.reset();
       }},
      {"visible", rect, "visible", false, [](Node& n) { n.visible = false; }},
      {"visible needs a boolean", rect, "visible", 0.0f, nullptr},
      {"width needs a number", rect, "width", std::string("12"), nullptr},
      {"names are case sensitive", rect, "Opacity", 50.0f, nullptr},
      {"unknown name", rect, "Width", 50.0f, nullptr},
      {"fill colour with alpha below 1 makes the paint opaque", two_fills, "fills/0",
       paint::Color{0, 1, 0, 0.5f},
       [](Node& n) {
         n.fills[0] = solid({0, 1, 0, 0.5f}, 1);
       }},
      {"fill colour with alpha 1 keeps the paint opacity", two_fills, "fills/+1", kGreen,
       [](Node& n) { n.fills[1] = solid(kGreen, 0.8f); }},
      {"fill index beyond the list", two_fills, "fills/2", kGreen, nullptr},
      {"fill index not a number", two_fills, "fills/x", kGreen, nullptr},
      {"fill index negative", two_fills, "fills/-1", kGreen, nullptr},
      {"fill index empty", two_fills, "fills/", kGreen, nullptr},
      {"fill index overflowing", two_fills, "fills/18446744073709551616", kGreen, nullptr},
      {"fill colour needs a colour", two_fills, "fills/0", 1.0f, nullptr},
      {"fill opacity", two_fills, "fills/1/opacity", 25.0f,
       [](Node& n) { n.fills[1].opacity = 0.25f; }},
      {"stroke colour",
       [&] {
         Node n = rect;
         n.stroke.paints = {solid(kRed, 0.5f)};
         return n;
       }(),
       "strokes/0", kBlue, [](Node& n) { n.stroke.paints[0] = solid(kBlue, 0.5f); }},
      {"effect opacity on a shadow", shadowed, "effects/0/opacity", 40.0f,
       [](Node& n) { std::get<paint::DropShadow>(n.effects[0]).color.a = 0.4f; }},
      {"effect opacity on a blur", shadowed, "effects/1/opacity", 40.0f, nullptr},
      {"characters on a frame", make(2, NodeKind::Frame{}), "characters", std::string("x"),
       nullptr},
      {"characters on a text", text_node({solid(kRed)}, {{solid(kBlue)}}), "characters",
       std::string("new"),
       [](Node& n) {
         text(n).content = "new";
         text(n).runs.clear();
       }},
      {"font weight rounds half away from zero", text_node({}, {{}}), "fontWeight", 650.5f,
       [](Node& n) {
         text(n).style.font_weight = 651;
         text(n).runs[0].style.font_weight = 651;
       }},
      {"font weight at least 1", text_node({}, {}), "fontWeight", 0.2f,
       [](Node& n) { text(n).style.font_weight = 1; }},
      {"font weight at most 1000", text_node({}, {}), "fontWeight", 5000.0f,
       [](Node& n) { text(n).style.font_weight = 1000; }},
      {"font size at least 1", text_node({}, {{}}), "fontSize", 0.0f,
       [](Node& n) {
         text(n).style.font_size = 1;
         text(n).runs[0].style.font_size = 1;
       }},
      {"line height in pixels", text_node({}, {}), "lineHeight", 18.0f,
       [](Node& n) { text(n).style.line_height = paint::LineHeight::pixels(18); }},
      {"letter spacing may be negative", text_node({}, {}), "letterSpacing", -2.0f,
       [](Node& n) { text(n).style.letter_spacing = -2; }},
      {"font size on a frame", make(2, NodeKind::Frame{}), "fontSize", 20.0f, nullptr},
      {"text fill follows matching runs only",
       text_node({solid(kRed)}, {{solid(kRed)}, {solid(kBlue)}}), "fills/0", kGreen,
       [](Node& n) {
         text(n).style.fills[0] = solid(kGreen);
         text(n).runs[0].style.fills[0] = solid(kGreen);
       }},
      {"padding on an auto-layout frame", auto_layout_frame(), "paddingTop", 12.0f,
       [](Node& n) { n.kind.get_if<NodeKind::Frame>()->props.auto_layout->padding[0] = 12; }},
      {"spacing on an auto-layout frame", auto_layout_frame(), "counterAxisSpacing", -3.0f,
       [](Node& n) { n.kind.get_if<NodeKind::Frame>()->props.auto_layout->counter_spacing = 0; }},
      {"padding on a frame without auto layout", make(2, NodeKind::Frame{}), "paddingTop", 12.0f,
       nullptr},
      {"padding on a group", make(2, NodeKind::Group{}), "paddingTop", 12.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node got = c.node;
    variables_apply::set_bound_property(got, c.property, c.value);
    Node want = c.node;
    if (c.want) c.want(want);
    EXPECT_EQ(got, want);
  }
}

}  // namespace
}  // namespace quadrel_doc
