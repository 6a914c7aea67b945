#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quadrel_doc/document.hpp"

namespace quadrel_doc {
namespace {

using node::AlignSelf;
using node::AutoLayout;
using node::LayoutDirection;
using node::Node;
using node::NodeKind;
using node::Sizing;

// Page 1 holds every node built by `add`. Variable "size" is the number 10, "off" is false.
struct Fixture {
  Document doc = Document::make_new("flow");
  NodeId page = doc.add_page("P");

  Fixture() {
    variables::VariableCollection c;
    c.modes.push_back({"m", "m"});
    c.default_mode = "m";
    doc.variable_collections["c"] = c;
    variables::Variable size;
    size.collection = "c";
    size.kind = variables::VariableKind::Number;
    size.values["m"] = 10.0f;
    doc.variables["size"] = size;
    variables::Variable off;
    off.collection = "c";
    off.kind = variables::VariableKind::Boolean;
    off.values["m"] = false;
    doc.variables["off"] = off;
  }

  NodeId add(Node n) {
    n.id = NodeId{doc.next_id + 1};
    auto id = doc.insert(page, std::move(n));
    EXPECT_TRUE(id);
    return *id;
  }
};

Node sized(NodeKind kind, float w, float h) {
  Node n = Node::make(NodeId{}, std::move(kind));
  n.size = {w, h};
  return n;
}

Node auto_frame(LayoutDirection d, Sizing primary, Sizing counter, bool wrap) {
  AutoLayout al;
  al.direction = d;
  al.primary_sizing = primary;
  al.counter_sizing = counter;
  al.wrap = wrap;
  NodeKind::Frame f;
  f.props.auto_layout = al;
  return sized(f, 50, 40);
}

TEST(FlowChildInput, HiddenAbsoluteAndMissingNodesTakeNoPartInTheFlow) {
  Fixture fx;
  Node hidden = sized(NodeKind::Rectangle{}, 5, 5);
  hidden.visible = false;
  Node hidden_by_variable = sized(NodeKind::Rectangle{}, 5, 5);
  hidden_by_variable.variables->bindings["visible"] = "off";
  Node absolute = sized(NodeKind::Rectangle{}, 5, 5);
  absolute.layout_child->absolute = true;
  // A binding that does not resolve leaves the stored visibility.
  Node unresolved = sized(NodeKind::Rectangle{}, 5, 5);
  unresolved.variables->bindings["visible"] = "missing";

  EXPECT_FALSE(fx.doc.flow_child_input(NodeId{999}, true));
  EXPECT_FALSE(fx.doc.flow_child_input(fx.add(hidden), true));
  EXPECT_FALSE(fx.doc.flow_child_input(fx.add(hidden_by_variable), false));
  EXPECT_FALSE(fx.doc.flow_child_input(fx.add(absolute), true));
  EXPECT_TRUE(fx.doc.flow_child_input(fx.add(unresolved), true));
}

TEST(FlowChildInput, HuggedAxesKeepTheStoredSizeOverAVariable) {
  struct Case {
    const char* name;
    Node node;
    float w;
    float h;
  };
  const std::vector<Case> cases = {
      {"rectangle", sized(NodeKind::Rectangle{}, 50, 40), 10, 10},
      {"group", sized(NodeKind::Group{}, 50, 40), 50, 40},
      {"frame without auto layout", sized(NodeKind::Frame{}, 50, 40), 10, 10},
      {"row hugging both", auto_frame(LayoutDirection::Horizontal, Sizing::Hug, Sizing::Hug, false),
       50, 40},
      {"wrapping row", auto_frame(LayoutDirection::Horizontal, Sizing::Hug, Sizing::Fixed, true), 10,
       10},
      {"column hugging across", auto_frame(LayoutDirection::Vertical, Sizing::Fixed, Sizing::Hug,
                                           false),
       50, 10},
      {"column hugging along", auto_frame(LayoutDirection::Vertical, Sizing::Hug, Sizing::Fill,
                                          false),
       10, 40},
      {"wrapping column", auto_frame(LayoutDirection::Vertical, Sizing::Hug, Sizing::Fixed, true),
       10, 10},
      {"grid hugging width", auto_frame(LayoutDirection::Grid, Sizing::Hug, Sizing::Fixed, true), 50,
       10},
      {"grid hugging height", auto_frame(LayoutDirection::Grid, Sizing::Fixed, Sizing::Hug, false),
       10, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    Node n = c.node;
    n.variables->bindings["width"] = "size";
    n.variables->bindings["height"] = "size";
    const auto in = fx.doc.flow_child_input(fx.add(n), true);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->w, c.w);
    EXPECT_EQ(in->h, c.h);
  }
}

TEST(FlowChildInput, AStretchStillStandingGivesBackTheNaturalCrossSize) {
  struct Case {
    const char* name;
    bool horizontal;
    Sizing cross;
    AlignSelf align;
    float current;
    float w;
    float h;
  };
  // Natural sizes 30 (width) and 20 (height); the layout stretched both to 80.
  const std::vector<Case> cases = {
      {"fill across a row", true, Sizing::Fill, AlignSelf::Auto, 80, 80, 20},
      {"within the tolerance", true, Sizing::Fill, AlignSelf::Auto, 80.0005f, 80.0005f, 20},
      {"resized since", true, Sizing::Fill, AlignSelf::Auto, 81, 81, 81},
      {"aligned stretch", true, Sizing::Fixed, AlignSelf::Stretch, 80, 80, 20},
      {"neither", true, Sizing::Fixed, AlignSelf::Center, 80, 80, 80},
      {"fill across a column", false, Sizing::Fill, AlignSelf::Auto, 80, 30, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    Node n = sized(NodeKind::Rectangle{}, c.current, c.current);
    n.layout_child->stretched.w = std::pair{30.0f, 80.0f};
    n.layout_child->stretched.h = std::pair{20.0f, 80.0f};
    (c.horizontal ? n.layout_child->vertical : n.layout_child->horizontal) = c.cross;
    n.layout_child->align_self = c.align;
    const auto in = fx.doc.flow_child_input(fx.add(n), c.horizontal);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->w, c.w);
    EXPECT_EQ(in->h, c.h);
  }
}

TEST(FlowChildInput, CopiesTheChildSettingsAndDerivesTheFillFlags) {
  struct Case {
    const char* name;
    bool horizontal;
    Sizing h_sizing;
    Sizing v_sizing;
    float grow;
    AlignSelf align;
    bool fill_main;
    bool fill_cross;
  };
  const std::vector<Case> cases = {
      {"fixed", true, Sizing::Fixed, Sizing::Fixed, 0, AlignSelf::Auto, false, false},
      {"grows", true, Sizing::Fixed, Sizing::Fixed, 2, AlignSelf::Auto, true, false},
      {"fills a row", true, Sizing::Fill, Sizing::Fixed, 0, AlignSelf::Auto, true, false},
      {"fills across a row", true, Sizing::Fixed, Sizing::Fill, 0, AlignSelf::Auto, false, true},
      {"fills down a column", false, Sizing::Fixed, Sizing::Fill, 0, AlignSelf::Auto, true, false},
      {"fills across a column", false, Sizing::Fill, Sizing::Fixed, 0, AlignSelf::Auto, false,
       true},
      {"stretches", false, Sizing::Fixed, Sizing::Fixed, 0, AlignSelf::Stretch, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    Node n = sized(NodeKind::Rectangle{}, 7, 9);
    n.layout_child->horizontal = c.h_sizing;
    n.layout_child->vertical = c.v_sizing;
    n.layout_child->grow = c.grow;
    n.layout_child->align_self = c.align;
    n.layout_child->min_w = 1;
    n.layout_child->max_h = 50;
    n.layout_child->margin = {1, 2, 3, 4};
    n.layout_child->grid_row = 4;
    n.layout_child->row_span = 3;
    n.layout_child->grid_align_v = node::GridChildAlign::End;
    const auto in = fx.doc.flow_child_input(fx.add(n), c.horizontal);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->fill_main, c.fill_main);
    EXPECT_EQ(in->fill_cross, c.fill_cross);
    EXPECT_EQ(in->align_self, c.align);
    EXPECT_EQ(in->grow, c.grow);
    EXPECT_EQ(in->min_w, 1.0f);
    EXPECT_EQ(in->max_h, 50.0f);
    EXPECT_FALSE(in->max_w);
    EXPECT_FALSE(in->baseline);
    EXPECT_EQ(in->margin, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(in->grid_row, std::uint16_t{4});
    EXPECT_FALSE(in->grid_column);
    EXPECT_EQ(in->col_span, 1);  // a stored 0 counts as one track
    EXPECT_EQ(in->row_span, 3);
    EXPECT_EQ(in->grid_align_v, static_cast<std::uint8_t>(node::GridChildAlign::End));
    EXPECT_EQ(in->w, 7.0f);
    EXPECT_EQ(in->h, 9.0f);
  }
}

TEST(FlowChildInput, AHuggingRowShrinksBackOnceTheTallChildIsGone) {
  // The row was 80 high because of a child that has since shrunk to 20; its stretched sibling
  // still measures 80 but is laid out from its natural 20.
  Fixture fx;
  AutoLayout al;
  al.counter_sizing = Sizing::Hug;
  Node stretched = sized(NodeKind::Rectangle{}, 10, 80);
  stretched.layout_child->vertical = Sizing::Fill;
  stretched.layout_child->stretched.h = std::pair{20.0f, 80.0f};
  const NodeId a = fx.add(sized(NodeKind::Rectangle{}, 10, 20));
  const NodeId b = fx.add(stretched);
  const std::vector<layout_solver::ChildIn> ins = {*fx.doc.flow_child_input(a, true),
                                                   *fx.doc.flow_child_input(b, true)};
  const layout_solver::Solved out = layout_solver::compute(al, {}, ins, 20, 80);
  EXPECT_EQ(out.size.y, 20.0f);
  EXPECT_EQ(out.rects[1].h, 20.0f);
}

}  // namespace
}  // namespace quadrel_doc
