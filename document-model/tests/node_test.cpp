#include "quadrel_doc/node.hpp"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::node {
namespace {

using json_io::Value;
using testing::read_error;

constexpr const char* kFiveMembers =
    R"({"id":7,"name":"Rectangle","kind":"Rectangle",)"
    R"("transform":{"a":1.0,"b":0.0,"c":0.0,"d":1.0,"tx":0.0,"ty":0.0},"size":{"x":0.0,"y":0.0}})";

std::vector<std::string> keys_of(const Value& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

void expect_round_trips(const Node& n) {
  const std::string text = json_io::to_text(n);
  Result<Node> back = json_io::read_text<Node>(text);
  ASSERT_TRUE(back) << back.error() << "\n" << text;
  EXPECT_TRUE(*back == n) << text;
  EXPECT_EQ(json_io::to_text(*back), text);

  const Value tree = to_tree(n);
  Result<Node> from_tree = json_io::read<Node>(tree);
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_TRUE(*from_tree == n) << tree.dump();
  // Both writers leave out the same members.
  Result<Value> parsed = json_io::parse(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(keys_of(tree), keys_of(*parsed));
}

TEST(Node, MakeWritesExactlyTheFiveRequiredMembers) {
  const Node n = Node::make(NodeId{7}, NodeKind::Rectangle{});
  EXPECT_EQ(json_io::to_text(n), kFiveMembers);
  EXPECT_EQ(
      to_tree(n).dump(),
      R"({"id":7,"kind":"Rectangle","name":"Rectangle",)"
      R"("size":{"x":0.0,"y":0.0},"transform":{"a":1.0,"b":0.0,"c":0.0,"d":1.0,"tx":0.0,"ty":0.0}})");
  EXPECT_TRUE(is_default_node_stroke(n.stroke));
  EXPECT_TRUE(n.visible);
  EXPECT_EQ(n.opacity, 1.0f);
  EXPECT_EQ(n.blend, paint::BlendMode::PassThrough);
}

TEST(Node, MakeNamesTheNodeAfterItsKind) {
  struct Case {
    NodeKind kind;
    const char* name;
  } cases[] = {
      {NodeKind::Page{}, "Page"},
      {NodeKind::Frame{}, "Frame"},
      {NodeKind::Group{}, "Group"},
      {NodeKind::Section{}, "Section"},
      {NodeKind::Rectangle{}, "Rectangle"},
      {NodeKind::Ellipse{}, "Ellipse"},
      {NodeKind::Line{}, "Line"},
      {NodeKind::Polygon{}, "Polygon"},
      {NodeKind::Star{}, "Star"},
      {NodeKind::Vector{}, "Vector"},
      {NodeKind::Text{}, "Text"},
      {NodeKind::BooleanOp{BooleanOp::Union}, "Union"},
      {NodeKind::BooleanOp{BooleanOp::Exclude}, "Union"},
      {NodeKind::Component{}, "Component"},
      {NodeKind::ComponentSet{}, "Component set"},
      {NodeKind::Instance{}, "Instance"},
      {NodeKind::Sticky{}, "Sticky note"},
      {NodeKind::Connector{}, "Connector"},
      {NodeKind::ShapeWithText{}, "Shape"},
      {NodeKind::Stamp{"approved"}, "Stamp"},
      {NodeKind::Unknown{"WIDGET"}, "Layer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Node n = Node::make(NodeId{1}, c.kind);
    EXPECT_EQ(n.name, c.name);
    EXPECT_TRUE(n.kind == c.kind);
  }
}

TEST(Node, FrameIsPlacedSizedAndFilledWhite) {
  const Node n = Node::frame(NodeId{3}, 10, 20, 300, 200);
  EXPECT_EQ(n.name, "Frame");
  ASSERT_TRUE(n.kind.is<NodeKind::Frame>());
  EXPECT_TRUE(n.kind.get_if<NodeKind::Frame>()->props == FrameProps{});
  EXPECT_TRUE(n.transform == geom::Affine::translate(10, 20));
  EXPECT_TRUE(n.size == (geom::Vec2{300, 200}));
  ASSERT_EQ(n.fills.size(), 1u);
  EXPECT_TRUE(n.fills[0] == (paint::Paint{paint::Solid{paint::Color{1, 1, 1, 1}}, 1, true,
                                          paint::BlendMode::Normal}));
  EXPECT_EQ(
      json_io::to_text(n),
      R"({"id":3,"name":"Frame","kind":{"Frame":{}},)"
      R"("transform":{"a":1.0,"b":0.0,"c":0.0,"d":1.0,"tx":10.0,"ty":20.0},)"
      R"("size":{"x":300.0,"y":200.0},"fills":[{"kind":{"Solid":{"r":1.0,"g":1.0,"b":1.0,"a":1.0}},)"
      R"("opacity":1.0,"visible":true,"blend":"Normal"}]})");
  expect_round_trips(n);
}

TEST(NodeJson, FiveMembersReadAsAFreshNode) {
  Result<Node> n = json_io::read_text<Node>(kFiveMembers);
  ASSERT_TRUE(n) << n.error();
  EXPECT_TRUE(*n == Node::make(NodeId{7}, NodeKind::Rectangle{}));
  EXPECT_EQ(json_io::to_text(*n), kFiveMembers);
}

// One change per field away from a fresh node: each must be written, read back equal, and
// break equality with the fresh node.
struct FieldChange {
  const char* key;
  std::function<void(Node&)> change;
};

std::vector<FieldChange> field_changes() {
  return {
      {"id", [](Node& n) { n.id = NodeId{18446744073709551615u}; }},
      {"source_id", [](Node& n) { n.source_id = "12:34"; }},
      {"name", [](Node& n) { n.name = "Héllo \"x\""; }},
      {"kind",
       [](Node& n) {
         n.kind = NodeKind::Star{5, 0.5f};
       }},
      {"parent", [](Node& n) { n.parent = NodeId{0}; }},
      {"children",
       [](Node& n) {
         n.children = {NodeId{2}, NodeId{1}};
       }},
      {"visible", [](Node& n) { n.visible = false; }},
      {"locked", [](Node& n) { n.locked = true; }},
      {"opacity", [](Node& n) { n.opacity = 0.1f; }},
      {"blend", [](Node& n) { n.blend = paint::BlendMode::Normal; }},
      {"transform", [](Node& n) { n.transform = {0, 1, -1, 0, 5.5f, -3}; }},
      {"size",
       [](Node& n) {
         n.size = {100, 0.25f};
       }},
      {"fills",
       [](Node& n) {
         n.fills.push_back(paint::Paint{paint::Solid{{1, 0, 0, 1}}});
       }},
      {"stroke", [](Node& n) { n.stroke.dashes = {0.0f}; }},
      {"effects",
       [](Node& n) {
         n.effects.push_back(paint::LayerBlur{4, true});
       }},
      {"corner_radii",
       [](Node& n) {
         n.corner_radii = {0, 0, 0, 4};
       }},
      {"corner_smoothing", [](Node& n) { n.corner_smoothing = 0.6f; }},
      {"constraints", [](Node& n) { n.constraints.vertical = Constraint::Scale; }},
      {"layout_child", [](Node& n) { n.layout_child->grow = 1; }},
      {"is_mask", [](Node& n) { n.is_mask = true; }},
      {"style_refs",
       [](Node& n) {
         n.style_refs = {{"fill", "S:1"}, {"effect", "S:2"}};
       }},
      {"fill_geometry", [](Node& n) { n.fill_geometry.emplace(); }},
      {"stroke_geometry",
       [](Node& n) {
         n.stroke_geometry = std::vector<geom::Path>{
             {{geom::PathCmd::move_to({0, 0}), geom::PathCmd::line_to({1, 1})},
              geom::FillRule::EvenOdd}};
       }},
      {"component", [](Node& n) { n.component->description = "button"; }},
      {"prototype", [](Node& n) { n.prototype->fixed_children = {NodeId{9}}; }},
      {"variables",
       [](Node& n) {
         n.variables->modes = {{"c", "dark"}};
       }},
      {"export_settings", [](Node& n) { n.export_settings.emplace_back(); }},
      {"dev", [](Node& n) { n.dev->fingerprint = ""; }},
      {"slide", [](Node& n) { n.slide.emplace(); }},
      {"lock_aspect", [](Node& n) { n.lock_aspect = true; }},
      {"hyperlink", [](Node& n) { n.hyperlink = "https://example.com"; }},
      {"plugin_data",
       [](Node& n) {
         n.plugin_data = {{"zefra.role", "card"}, {"B", "a"}};
       }},
      {"detached_symbol_id", [](Node& n) { n.detached_symbol_id = "1:2"; }},
      {"fig_metadata",
       [](Node& n) {
         n.fig_metadata = {{"k", ""}};
       }},
  };
}

TEST(NodeJson, EveryFieldIsWrittenReadBackAndCompared) {
  const Node fresh = Node::make(NodeId{7}, NodeKind::Rectangle{});
  const std::vector<FieldChange> changes = field_changes();
  ASSERT_EQ(changes.size(), 34u);  // one per field of the record
  for (const FieldChange& c : changes) {
    SCOPED_TRACE(c.key);
    Node n = fresh;
    c.change(n);
    EXPECT_FALSE(n == fresh);
    const std::string text = json_io::to_text(n);
    EXPECT_NE(text.find("\"" + std::string(c.key) + "\":"), std::string::npos) << text;
    expect_round_trips(n);
  }
}

TEST(NodeJson, AllFieldsAtOnceKeepDeclarationOrder) {
  Node n = Node::make(NodeId{7}, NodeKind::Rectangle{});
  std::vector<std::string> expected;
  for (const FieldChange& c : field_changes()) {
    c.change(n);
    expected.push_back(c.key);
  }
  expect_round_trips(n);
  const std::string text = json_io::to_text(n);
  std::size_t at = 0;
  for (const std::string& key : expected) {
    SCOPED_TRACE(key);
    const std::size_t found = text.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos);
    at = found;
  }
}

TEST(NodeJson, ValuesAtTheirDefaultsAreLeftOut) {
  struct Case {
    const char* what;
    std::function<void(Node&)> change;
  } cases[] = {
      // IEEE comparison: -0.0 equals 0, so these count as defaults.
      {"corner radius -0.0",
       [](Node& n) {
         n.corner_radii = {0, 0, -0.0f, 0};
       }},
      {"corner smoothing -0.0", [](Node& n) { n.corner_smoothing = -0.0f; }},
      {"visible true", [](Node& n) { n.visible = true; }},
      {"empty style refs", [](Node& n) { n.style_refs.clear(); }},
      {"empty component link", [](Node& n) { n.component = ComponentLink{}; }},
      {"empty dev info", [](Node& n) { n.dev = dev::DevInfo{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node n = Node::make(NodeId{7}, NodeKind::Rectangle{});
    c.change(n);
    EXPECT_EQ(json_io::to_text(n), kFiveMembers);
  }
}

TEST(NodeJson, ReaderAcceptsTheConventionsForms) {
  struct Case {
    const char* extra;  // members added to the five required ones
    std::function<bool(const Node&)> check;
  } cases[] = {
      {R"("opacity":1)", [](const Node& n) { return n.opacity == 1.0f; }},
      {R"("opacity":0.5)", [](const Node& n) { return n.opacity == 0.5f; }},
      {R"("blend":"Normal")", [](const Node& n) { return n.blend == paint::BlendMode::Normal; }},
      {R"("parent":null)", [](const Node& n) { return !n.parent; }},
      {R"("parent":3)", [](const Node& n) { return n.parent == NodeId{3}; }},
      {R"("source_id":null,"hyperlink":null)", [](const Node& n) { return !n.source_id; }},
      {R"("fill_geometry":null,"slide":null)", [](const Node& n) { return !n.fill_geometry; }},
      {R"("Opacity":0.5,"extra":[1,{}])", [](const Node& n) { return n.opacity == 1.0f; }},
      {R"("locked":false,"locked":true)", [](const Node& n) { return n.locked; }},
      {R"("corner_radii":[1,2,3,4.5])",
       [](const Node& n) {
         return n.corner_radii == std::array<float, 4>{1, 2, 3, 4.5f};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::string text = kFiveMembers;
    text.insert(text.size() - 1, std::string(",") + c.extra);
    Result<Node> n = json_io::read_text<Node>(text);
    ASSERT_TRUE(n) << n.error();
    EXPECT_TRUE(c.check(*n));
  }
}

TEST(NodeJson, BadInputFailsWithTheExactMessage) {
  const std::string t = R"("transform":{"a":1,"b":0,"c":0,"d":1,"tx":0,"ty":0})";
  const std::string s = R"("size":{"x":0,"y":0})";
  const std::string base = R"({"id":1,"name":"n","kind":"Group",)" + t + "," + s;
  struct Case {
    std::string json;
    const char* error;
  } cases[] = {
      {R"({"id":1,"kind":"Group",)" + t + "}", "missing field `name`"},
      {R"({"id":1,"name":"n","kind":"Group",)" + s + "}", "missing field `transform`"},
      {R"({"name":"n","kind":"Group"})", "missing field `id`"},
      {R"({"id":1,"name":"n",)" + t + "," + s + "}", "missing field `kind`"},
      {"5", "invalid type: integer `5`, expected struct Node"},
      {"null", "invalid type: null, expected struct Node"},
      {base + R"(,"opacity":null})", "invalid type: null, expected f32"},
      {base + R"(,"children":null})", "invalid type: null, expected a sequence"},
      {base + R"(,"children":[1,-2]})", "invalid value: integer `-2`, expected u64"},
      {base + R"(,"id":1.5})", "invalid type: floating point `1.5`, expected u64"},
      {base + R"(,"visible":1})", "invalid type: integer `1`, expected a boolean"},
      {base + R"(,"name":7})", "invalid type: integer `7`, expected a string"},
      {base + R"(,"corner_radii":[1,2,3]})", "invalid length 3, expected an array of length 4"},
      {base + R"(,"corner_radii":[1,2,3,4,5]})",
       "invalid length 5, expected fewer elements in array"},
      {base + R"(,"corner_radii":4})", "invalid type: integer `4`, expected an array of length 4"},
      {base + R"(,"style_refs":{"fill":1}})", "invalid type: integer `1`, expected a string"},
      {base + R"(,"blend":"Add"})",
       "unknown variant `Add`, expected one of `Normal`, `PassThrough`, `Darken`, `Multiply`, "
       "`ColorBurn`, `LinearBurn`, `Lighten`, `Screen`, `ColorDodge`, `LinearDodge`, `Overlay`, "
       "`SoftLight`, `HardLight`, `Difference`, `Exclusion`, `Hue`, `Saturation`, `Color`, "
       "`Luminosity`"},
      {base + R"(,"kind":"Circle"})",
       "unknown variant `Circle`, expected one of `Page`, `Frame`, `Group`, `Section`, "
       "`Rectangle`, `Ellipse`, `Line`, `Polygon`, `Star`, `Vector`, `Text`, `BooleanOp`, "
       "`Component`, `ComponentSet`, `Instance`, `Sticky`, `Connector`, `ShapeWithText`, "
       "`Stamp`, `Unknown`"},
      {base + R"(,"size":{"x":0}})", "missing field `y`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<Node>(c.json), c.error);
  }
}

TEST(NodeJson, PositionalFormNeedsTwelveElementsAndAtMostThirtyFour) {
  const std::string twelve =
      R"([7,null,"Rectangle","Rectangle",null,[],true,false,1,"PassThrough",)"
      R"({"a":1,"b":0,"c":0,"d":1,"tx":0,"ty":0},{"x":0,"y":0})";
  Result<Node> n = json_io::read_text<Node>(twelve + "]");
  ASSERT_TRUE(n) << n.error();
  EXPECT_TRUE(*n == Node::make(NodeId{7}, NodeKind::Rectangle{}));

  // The remaining 22 fields, each at its default, make the full 34.
  const std::string rest = R"(,[],)" + json_io::to_text(paint::Stroke{}) +
                           R"(,[],[0,0,0,0],0,{"horizontal":"Min","vertical":"Min"},)" +
                           json_io::to_text(LayoutChild{}) + R"(,false,{},null,null,{},)" +
                           json_io::to_text(n->prototype) + "," + json_io::to_text(n->variables) +
                           ",[]," + json_io::to_text(dev::DevInfo{}) +
                           R"(,null,false,null,{},null,{})";
  Result<Node> full = json_io::read_text<Node>(twelve + rest + "]");
  ASSERT_TRUE(full) << full.error();
  EXPECT_TRUE(*full == *n);

  const std::string eleven = twelve.substr(0, twelve.rfind(",{\"x\""));
  EXPECT_EQ(read_error<Node>(eleven + "]"), "invalid length 11, expected struct Node with 34 elements");
  EXPECT_EQ(read_error<Node>(twelve + rest + ",1]"),
            "invalid length 35, expected fewer elements in array");
  EXPECT_EQ(read_error<Node>("[]"), "invalid length 0, expected struct Node with 34 elements");
}

TEST(Node, CopyIsDeepAndEqualUntilAnyFieldChanges) {
  Node original = Node::make(NodeId{7}, NodeKind::Text{});
  for (const FieldChange& c : field_changes()) c.change(original);
  Node copy = original;
  EXPECT_TRUE(copy == original);

  copy.fig_metadata["k"] = "changed";
  copy.kind.get_if<NodeKind::Star>()->inner_ratio = 0.25f;
  EXPECT_EQ(original.fig_metadata.at("k"), "");
  EXPECT_EQ(original.kind.get_if<NodeKind::Star>()->inner_ratio, 0.5f);
  EXPECT_FALSE(copy == original);

  Node nan = original;
  nan.opacity = std::numeric_limits<float>::quiet_NaN();
  const Node nan_copy = nan;
  // A NaN equals nothing, so the journal always sees such a node as changed.
  EXPECT_FALSE(nan == nan_copy);
  EXPECT_FALSE(nan == nan);

  Node zero = original;
  zero.corner_smoothing = 0.0f;
  Node negative_zero = original;
  negative_zero.corner_smoothing = -0.0f;
  EXPECT_TRUE(zero == negative_zero);
}

TEST(NodeJson, NonFiniteNumbersStillReadBack) {
  Node n = Node::make(NodeId{7}, NodeKind::Rectangle{});
  n.size = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  n.opacity = std::numeric_limits<float>::quiet_NaN();
  for (const Result<Node>& back :
       {json_io::read_text<Node>(json_io::to_text(n)), json_io::read<Node>(to_tree(n))}) {
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(back->size == n.size);
    // NaN has no JSON form and is written as 0.0 (json_io's rule).
    EXPECT_EQ(back->opacity, 0.0f);
  }
}

}  // namespace
}  // namespace quadrel_doc::node
