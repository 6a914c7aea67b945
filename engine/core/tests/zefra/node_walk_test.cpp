#include "zefra_core/zefra/node_walk.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/node.hpp"

namespace {

using nlohmann::json;
using quadrel_doc::NodeId;
using quadrel_doc::geom::Affine;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
namespace to_board = zefra_core::zefra::to_board;
using zefra_core::zefra::element_index;
using zefra_core::zefra::to_document::fit;

// A board document built node by node; ids count up from the page's.
struct WalkBoard {
  quadrel_doc::Document doc = quadrel_doc::Document::make_new("Board");
  NodeId page = doc.add_page("Page 1");
  std::uint64_t next = 100;

  NodeId add(NodeId parent, NodeKind kind, std::optional<std::string> source,
             std::map<std::string, std::string> data = {}, Affine transform = {},
             quadrel_doc::geom::Vec2 size = {10, 10}) {
    Node n = Node::make(NodeId(++next), std::move(kind));
    n.source_id = std::move(source);
    n.plugin_data = std::move(data);
    n.transform = transform;
    n.size = size;
    const NodeId id = n.id;
    EXPECT_TRUE(doc.insert(parent, std::move(n)).ok());
    return id;
  }
  NodeId group(NodeId parent, std::optional<std::string> source) {
    return add(parent, NodeKind::Group{}, std::move(source), {{"zefra.role", "group"}});
  }
  NodeId rect(NodeId parent, std::string source) {
    return add(parent, NodeKind::Rectangle{}, std::move(source));
  }

  // The walk of the whole page, as the board conversion runs it.
  std::pair<json, json> walk() const {
    json elements = json::array();
    json groups = json::object();
    for (const NodeId child : doc.get(page)->children) {
      to_board::visit(doc, child, {}, elements, groups);
    }
    return {elements, groups};
  }
};

json membership(const json& e) {
  json out = json::object();
  for (const char* key : {"groupIds", "frameId", "autoLayoutGroupId"}) {
    if (e.contains(key)) out[key] = e[key];
  }
  return out;
}

TEST(NodeWalk, GroupsFramesAndLayoutGroupsReachTheirElements) {
  WalkBoard b;
  const NodeId outer = b.group(b.page, "g1");
  const NodeId inner = b.group(outer, std::nullopt);
  b.rect(inner, "r1");
  const NodeId frame = b.add(outer, NodeKind::Frame{}, "f1", {}, Affine::translate(100, 50));
  b.add(frame, NodeKind::Rectangle{}, "r2", {}, Affine::translate(5, 6));
  const NodeId layout =
      b.add(frame, NodeKind::Frame{}, "lg1",
            {{"zefra.role", "layoutGroup"}, {"zefra.layoutGroup", R"({"direction":"grid"})"}});
  b.rect(b.group(layout, "g3"), "r3");
  b.rect(b.page, "r4");

  const auto [elements, groups] = b.walk();
  const std::string inner_id = "n" + std::to_string(inner.value);
  const struct {
    const char* id;
    json want;
  } cases[] = {
      {"r1", {{"groupIds", {inner_id, "g1"}}}},
      {"f1", {{"groupIds", {"g1"}}}},
      {"r2", {{"frameId", "f1"}}},
      // A layout group keeps the frame and clears the group path for its members.
      {"r3", {{"frameId", "f1"}, {"autoLayoutGroupId", "lg1"}, {"groupIds", {"g3"}}}},
      {"r4", json::object()},
  };
  ASSERT_EQ(elements.size(), std::size(cases));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    SCOPED_TRACE(cases[i].id);
    EXPECT_EQ(elements[i]["id"], cases[i].id);
    EXPECT_EQ(membership(elements[i]), cases[i].want);
  }
  EXPECT_EQ(groups, json::parse(R"({"lg1":{"direction":"grid"}})"));
  // Positions are in board space: the frame's offset carries into its child's.
  EXPECT_EQ(elements[2]["x"], 105);
  EXPECT_EQ(elements[2]["y"], 56);
}

TEST(NodeWalk, LayoutGroupFrameRecordTakesTheNodesBoxAndKeepsCloseStoredNumbers) {
  const struct {
    const char* name;
    Affine transform;
    const char* stored;
    json x;
    json angle;
  } cases[] = {
      {"stored x within tolerance is kept", Affine::translate(10.0012F, 5),
       R"({"x":10.0004,"y":5,"width":100,"height":50,"name":"Wall"})", 10.0004, 0},
      {"stored x too far off is replaced", Affine::translate(10.5F, 5),
       R"({"x":10,"y":5,"width":100,"height":50,"name":"Wall"})", 10.5, 0},
      {"a quarter turn", Affine{0, 1, -1, 0, 75, -20},
       R"({"x":0,"y":0,"width":100,"height":50,"name":"Wall"})", 0, 1.570796},
      {"a stored frame that is no object starts empty", Affine::translate(1, 2), "[1,2]", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkBoard b;
    const NodeId lg = b.add(b.page, NodeKind::Frame{}, "lg",
                            {{"zefra.role", "layoutGroup"}, {"zefra.frameElement", c.stored}},
                            c.transform, {100, 50});
    Node& node = *b.doc.unjournaled(lg);
    node.fills = {quadrel_doc::paint::Paint{quadrel_doc::paint::Solid{{1, 0, 0, 1}}}};
    node.corner_radii = {6.25F, 1, 1, 1};
    node.stroke.paints.clear();
    node.stroke.weight = 3;
    const auto [elements, groups] = b.walk();
    ASSERT_EQ(elements.size(), 1u);
    const json& e = elements[0];
    EXPECT_EQ(e["x"], c.x);
    EXPECT_EQ(e["angle"], c.angle);
    EXPECT_EQ(e["width"], 100);
    EXPECT_EQ(e["height"], 50);
    EXPECT_EQ(e["fillColor"], "#FF0000FF");
    EXPECT_EQ(e["cornerRadius"], 6.25);
    EXPECT_EQ(e["strokeColor"], "#00000000");
    EXPECT_EQ(e["strokeWidth"], 3);
    EXPECT_EQ(e.contains("name"), json::parse(c.stored).is_object());
    EXPECT_TRUE(groups.empty());
  }
}

TEST(NodeWalk, UnreadableLayoutDataIsSkippedAndChildrenStillWalked) {
  WalkBoard b;
  const NodeId lg = b.add(b.page, NodeKind::Frame{}, std::nullopt,
                          {{"zefra.role", "layoutGroup"},
                           {"zefra.layoutGroup", "{broken"},
                           {"zefra.frameElement", "nope"}});
  b.rect(lg, "r1");
  json elements = json::array();
  json groups = {{"kept", 1}};
  to_board::visit(b.doc, lg, {}, elements, groups);
  to_board::visit(b.doc, NodeId(9999), {}, elements, groups);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0]["autoLayoutGroupId"], "n" + std::to_string(lg.value));
  EXPECT_EQ(groups, json::parse(R"({"kept":1})"));
}

TEST(NodeWalk, ADamagedTreeWithACycleIsWalkedOnce) {
  WalkBoard b;
  const NodeId frame = b.add(b.page, NodeKind::Frame{}, "f");
  const NodeId child = b.add(frame, NodeKind::Frame{}, "c");
  // A child list that leads back up must end the walk, not repeat it forever.
  b.doc.unjournaled(child)->children.push_back(frame);
  json elements = json::array();
  json groups = json::object();
  to_board::visit(b.doc, frame, {}, elements, groups);
  ASSERT_EQ(elements.size(), 2u);
  std::map<NodeId, Affine> world;
  fit(b.doc, frame, world);
  EXPECT_TRUE(world.empty());
}

TEST(FitContainers, ContainersTakeTheTopLeftOfTheirPlacedChildren) {
  WalkBoard b;
  const NodeId g = b.group(b.page, "g");
  const NodeId a = b.rect(g, "a");
  const NodeId c = b.rect(g, "c");
  const NodeId nested = b.group(g, "nested");
  const NodeId d = b.rect(nested, "d");
  const NodeId bare = b.group(b.page, "bare");
  b.rect(bare, "e");
  const NodeId placed = b.group(b.page, "placed");
  const NodeId f = b.rect(placed, "f");

  std::map<NodeId, Affine> world = {
      {a, Affine::translate(10, 20)},
      {c, Affine::translate(-5, 40)},
      // A quarter turn about the origin puts the 10-wide box's corners at x = -10 ... 0.
      {d, Affine{0, 1, -1, 0, 30, 30}},
      {f, Affine::translate(1, 1)},
      {placed, Affine::translate(7, 7)},
  };
  for (const NodeId top : b.doc.get(b.page)->children) fit(b.doc, top, world);

  EXPECT_EQ(world.at(nested), Affine::translate(20, 30));
  EXPECT_EQ(world.at(g), Affine::translate(-5, 20));
  EXPECT_FALSE(world.contains(bare));
  EXPECT_EQ(world.at(placed), Affine::translate(7, 7));
}

TEST(FitContainers, ADeepChainOfGroupsIsFittedAndWalkedWithoutRecursion) {
  WalkBoard b;
  NodeId parent = b.page;
  std::vector<NodeId> chain;
  for (int i = 0; i < 20000; ++i) chain.push_back(parent = b.group(parent, std::nullopt));
  const NodeId leaf = b.rect(parent, "leaf");
  std::map<NodeId, Affine> world = {{leaf, Affine::translate(3, 4)}};
  fit(b.doc, chain.front(), world);
  EXPECT_EQ(world.at(chain.front()), Affine::translate(3, 4));
  json elements = json::array();
  json groups = json::object();
  to_board::visit(b.doc, chain.front(), {}, elements, groups);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0]["groupIds"].size(), chain.size());
}

TEST(ElementIndex, KeepsTheLaterOfTwoElementsWithOneId) {
  const json elements = json::parse(R"([{"id":"A","x":1},{"id":"B"},{"id":"A","x":2},
                                        {"id":5},{"x":3},"A",null])");
  const auto index = element_index(elements);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(*index.at("A"), json::parse(R"({"id":"A","x":2})"));
  EXPECT_EQ(index.at("A"), &elements[2]);
  EXPECT_TRUE(element_index(json::object()).empty());
}

}  // namespace
