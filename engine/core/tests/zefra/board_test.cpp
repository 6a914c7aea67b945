#include "zefra_core/zefra/board.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/node.hpp"

namespace {

using nlohmann::json;
using quadrel_doc::Document;
using quadrel_doc::NodeId;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
using zefra_core::zefra::board_to_document;
using zefra_core::zefra::BoardDocument;
using zefra_core::zefra::document_to_board;

BoardDocument convert(const std::string& board) {
  auto r = board_to_document(json::parse(board));
  EXPECT_TRUE(r.ok()) << r.error();
  return std::move(r.value());
}

const Node& node_at(const BoardDocument& d, std::vector<std::size_t> path) {
  const Node* n = d.document.get(d.page);
  for (std::size_t i : path) n = d.document.get(n->children.at(i));
  return *n;
}

std::string data(const Node& n, const std::string& key) {
  auto it = n.plugin_data.find(key);
  return it == n.plugin_data.end() ? "<none>" : it->second;
}

// Source ids of a container's children in order ("-" for a node without one).
std::vector<std::string> child_ids(const BoardDocument& d, const Node& n) {
  std::vector<std::string> out;
  for (NodeId c : n.children) out.push_back(d.document.get(c)->source_id.value_or("-"));
  return out;
}

TEST(BoardToDocument, EmptyBoardGivesOnePageWithVersionOne) {
  for (const char* board : {"{}", "[]", "null", R"({"elements":5,"groups":[]})"}) {
    SCOPED_TRACE(board);
    BoardDocument d = convert(board);
    EXPECT_EQ(d.document.name, "Board");
    ASSERT_EQ(d.document.pages, std::vector<NodeId>{d.page});
    const Node& page = node_at(d, {});
    EXPECT_EQ(page.name, "Page 1");
    EXPECT_TRUE(page.children.empty());
    EXPECT_EQ(page.plugin_data, (std::map<std::string, std::string>{{"zefra.version", "1"}}));
  }
}

TEST(BoardToDocument, PageKeepsVersionCameraGuidesAndOrphanGroups) {
  BoardDocument d = convert(R"({"version":3,"camera":{"zoom":0.5,"x":1,"y":2},
      "guides":[{"axis":"x","at":4}],"groups":{"lg":{"name":"L"},"plain":{"b":1,"a":[2]}},
      "elements":[{"id":"m","kind":"rectangle","autoLayoutGroupId":"lg"}]})");
  const Node& page = node_at(d, {});
  EXPECT_EQ(data(page, "zefra.version"), "3");
  EXPECT_EQ(data(page, "zefra.camera"), R"({"x":1,"y":2,"zoom":0.5})");
  EXPECT_EQ(data(page, "zefra.guides"), R"([{"at":4,"axis":"x"}])");
  EXPECT_EQ(data(page, "zefra.orphanGroups"), R"({"plain":{"a":[2],"b":1}})");

  BoardDocument only_layout =
      convert(R"({"groups":{"lg":{}},"elements":[{"id":"m","autoLayoutGroupId":"lg"}]})");
  EXPECT_EQ(data(node_at(only_layout, {}), "zefra.orphanGroups"), "<none>");
}

TEST(BoardToDocument, FramesNestAlongTheirChainWhereverTheyAreListed) {
  struct Case {
    const char* name;
    const char* elements;
    std::vector<std::string> page;
    std::vector<std::string> first;  // children of the page's first node
  } cases[] = {
      {"a frame listed after its child is made at the child's place",
       R"([{"id":"x"},{"id":"c","frameId":"F"},{"id":"F","kind":"frame"},{"id":"y"}])",
       {"x", "F", "y"},
       {}},
      {"frames naming each other: the first met is on the page",
       R"([{"id":"A","kind":"frame","frameId":"B"},{"id":"B","kind":"frame","frameId":"A"}])",
       {"A"},
       {"B"}},
      {"a frame naming itself or no frame lies on the page",
       R"([{"id":"A","kind":"frame","frameId":"A"},{"id":"B","kind":"frame","frameId":"q"},
           {"id":"c","frameId":"nothing"}])",
       {"A", "B", "c"},
       {}},
      {"an element naming a non-frame stays on the page",
       R"([{"id":"r"},{"id":"c","frameId":"r"}])",
       {"r", "c"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDocument d = convert(std::string(R"({"elements":)") + c.elements + "}");
    EXPECT_EQ(child_ids(d, node_at(d, {})), c.page);
    EXPECT_EQ(child_ids(d, node_at(d, {0})), c.first);
  }
  BoardDocument deep = convert(R"({"elements":[{"id":"c","frameId":"F2"},
      {"id":"F2","kind":"frame","frameId":"F1"},{"id":"F1","kind":"frame"}]})");
  EXPECT_EQ(child_ids(deep, node_at(deep, {})), std::vector<std::string>{"F1"});
  EXPECT_EQ(child_ids(deep, node_at(deep, {0})), std::vector<std::string>{"F2"});
  EXPECT_EQ(child_ids(deep, node_at(deep, {0, 0})), std::vector<std::string>{"c"});
}

TEST(BoardToDocument, FrameChainsStopAtSixtyFourLevels) {
  // Each frame names the next as its frame; the chain is longer than the nesting allowed.
  json elements = json::array();
  for (int i = 0; i < 100; ++i) {
    elements.push_back({{"id", "F" + std::to_string(i)},
                        {"kind", "frame"},
                        {"frameId", "F" + std::to_string(i + 1)}});
  }
  elements.push_back({{"id", "F100"}, {"kind", "frame"}});
  BoardDocument d = convert(json({{"elements", elements}}).dump());
  const Node& top = node_at(d, {0});
  EXPECT_EQ(top.source_id, "F64");
  std::size_t depth = 1;
  for (const Node* n = &top; !n->children.empty(); n = d.document.get(n->children[0])) ++depth;
  EXPECT_EQ(depth, 65u);
}

TEST(BoardToDocument, GroupsAreScopedToTheirContainer) {
  BoardDocument d = convert(R"({"elements":[
      {"id":"F","kind":"frame","width":100,"height":100},
      {"id":"a","x":10,"y":20,"width":5,"height":5,"groupIds":["in","out"]},
      {"id":"b","x":30,"y":40,"width":5,"height":5,"frameId":"F","groupIds":["out"]},
      {"id":"c","x":0,"y":0,"width":1,"height":1,"groupIds":["in","out",3,"top"]}]})");
  const Node& page = node_at(d, {});
  EXPECT_EQ(child_ids(d, page), (std::vector<std::string>{"F", "out", "top"}));
  EXPECT_EQ(child_ids(d, node_at(d, {0})), std::vector<std::string>{"out"});
  EXPECT_EQ(child_ids(d, node_at(d, {1})), std::vector<std::string>{"in"});
  EXPECT_EQ(child_ids(d, node_at(d, {1, 0})), std::vector<std::string>{"a"});
  EXPECT_EQ(child_ids(d, node_at(d, {2})), std::vector<std::string>{"out"});
  EXPECT_EQ(child_ids(d, node_at(d, {2, 0})), std::vector<std::string>{"in"});
  const Node& group = node_at(d, {1});
  EXPECT_TRUE(group.kind.is<NodeKind::Group>());
  EXPECT_EQ(group.name, "Group");
  EXPECT_EQ(data(group, "zefra.role"), "group");
}

TEST(BoardToDocument, GroupKeysDoNotMixScopesWhoseIdsShareText) {
  // Keyed as joined text, the group "b/c" in frame "a" and the group "c" in frame "a/b" would
  // be one node, and one element would come back in the other's frame.
  BoardDocument d = convert(R"({"elements":[
      {"id":"a","kind":"frame"},{"id":"a/b","kind":"frame"},
      {"id":"x","frameId":"a","groupIds":["b/c"]},{"id":"y","frameId":"a/b","groupIds":["c"]}]})");
  json back = document_to_board(d.document, d.page);
  EXPECT_EQ(back["elements"][1]["id"], "x");
  EXPECT_EQ(back["elements"][3]["id"], "y");
  EXPECT_EQ(back["elements"][3]["frameId"], "a/b");
}

TEST(BoardToDocument, GroupsFitTheirMembers) {
  BoardDocument d = convert(R"({"elements":[
      {"id":"a","x":10,"y":20,"width":30,"height":10,"groupIds":["g"]},
      {"id":"b","x":-5,"y":40,"width":10,"height":10,"groupIds":["g"]},
      {"id":"r","x":0,"y":0,"width":20,"height":10,"angle":1.5707963267948966,"groupIds":["h"]}]})");
  const Node& g = node_at(d, {0});
  EXPECT_EQ(g.transform, quadrel_doc::geom::Affine::translate(-5, 20));
  EXPECT_EQ(g.size, (quadrel_doc::geom::Vec2{45, 30}));
  EXPECT_EQ(node_at(d, {0, 0}).transform, quadrel_doc::geom::Affine::translate(15, 0));
  // A box rotated a quarter turn about its centre (10, 5) spans x 5 ... 15, y -5 ... 15.
  const Node& h = node_at(d, {1});
  EXPECT_NEAR(h.transform.tx, 5, 1e-5);
  EXPECT_NEAR(h.transform.ty, -5, 1e-5);
  EXPECT_NEAR(h.size.x, 10, 1e-5);
  EXPECT_NEAR(h.size.y, 20, 1e-5);
}

TEST(BoardToDocument, LayoutGroupsTakeTheirMembersAndFrameElement) {
  BoardDocument d = convert(R"({"groups":{"g":{"name":"Wall","direction":"grid"}},"elements":[
      {"id":"m1","x":10,"y":10,"width":10,"height":10,"autoLayoutGroupId":"g"},
      {"id":"fr","kind":"rectangle","layoutFrameOf":"g","x":5,"y":5,"width":100,"height":50,
       "fillColor":"#FF0000FF","cornerRadius":4},
      {"id":"m2","x":30,"y":10,"width":10,"height":10,"autoLayoutGroupId":"g"},
      {"id":"free","autoLayoutGroupId":"nope"},
      {"id":"F","kind":"frame","autoLayoutGroupId":"g"}]})");
  EXPECT_EQ(child_ids(d, node_at(d, {})), (std::vector<std::string>{"g", "free", "F"}));
  const Node& lg = node_at(d, {0});
  EXPECT_TRUE(lg.kind.is<NodeKind::Frame>());
  EXPECT_EQ(lg.name, "Wall");
  EXPECT_EQ(child_ids(d, lg), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(data(lg, "zefra.role"), "layoutGroup");
  EXPECT_EQ(data(lg, "zefra.layoutGroup"), R"({"direction":"grid","name":"Wall"})");
  EXPECT_EQ(json::parse(data(lg, "zefra.frameElement"))["id"], "fr");
  EXPECT_EQ(lg.transform, quadrel_doc::geom::Affine::translate(5, 5));
  EXPECT_EQ(lg.size, (quadrel_doc::geom::Vec2{100, 50}));
  EXPECT_EQ(lg.corner_radii, (std::array<float, 4>{4, 4, 4, 4}));
  ASSERT_EQ(lg.fills.size(), 1u);
  EXPECT_EQ(node_at(d, {0, 0}).transform, quadrel_doc::geom::Affine::translate(5, 5));

  BoardDocument bare = convert(
      R"({"groups":{"g":{}},"elements":[{"id":"m","x":7,"y":8,"width":2,"height":3,
          "autoLayoutGroupId":"g"}]})");
  const Node& fitted = node_at(bare, {0});
  EXPECT_EQ(fitted.name, "Auto layout");
  EXPECT_TRUE(fitted.fills.empty());
  EXPECT_EQ(fitted.transform, quadrel_doc::geom::Affine::translate(7, 8));
  EXPECT_EQ(fitted.size, (quadrel_doc::geom::Vec2{2, 3}));
  // Without a frame element the layout group gives no record, but its members still name it.
  json back = document_to_board(bare.document, bare.page);
  EXPECT_EQ(back["groups"], json::parse(R"({"g":{}})"));
  ASSERT_EQ(back["elements"].size(), 1u);
  EXPECT_EQ(back["elements"][0]["autoLayoutGroupId"], "g");
}

TEST(BoardToDocument, EveryFrameRecordWithoutIdKeepsItsOwnNode) {
  // Keyed by the empty id, a second frame without id would vanish into the first.
  BoardDocument d = convert(R"({"elements":[{"kind":"frame","name":"one"},
      {"kind":"frame","name":"two"},{"id":"c","frameId":""}]})");
  const Node& page = node_at(d, {});
  ASSERT_EQ(page.children.size(), 3u);
  EXPECT_EQ(node_at(d, {0}).name, "one");
  EXPECT_EQ(node_at(d, {1}).name, "two");
}

TEST(BoardToDocument, TextStylesBecomeDocumentStyles) {
  BoardDocument d = convert(R"({"textStyles":[
      {"id":"h1","name":"Heading","description":"big","style":{"fontSize":30}},
      {"id":"b"},{"name":"no id"},7,
      {"id":"h1","name":"Heading 2"}]})");
  ASSERT_EQ(d.document.styles.size(), 2u);
  EXPECT_EQ(d.document.style_meta.at("h1").name, "Heading 2");
  EXPECT_EQ(d.document.style_meta.at("b").name, "b");
  EXPECT_EQ(d.document.style_meta.at("b").description, "");
  EXPECT_EQ(d.document.style_meta.at("b").property, quadrel_doc::StyleProperty::Text);
  EXPECT_EQ(d.document.styles.at("b").kind(), quadrel_doc::Style::Kind::Text);
}

TEST(BoardToDocument, SharedStylesComeBackBesideTextStyles) {
  const json styles = json::parse(R"([
      {"id":"S00001","type":"fill","name":"Brand","description":"main","property":"stroke",
       "paints":[{"type":"solid","color":"#FF0000FF"}]},
      {"id":"S00002","type":"effect","name":"S00002",
       "effects":[{"type":"layerBlur","blur":3,"visible":true}]}])");
  json board = {{"styles", styles}, {"textStyles", json::parse(R"([{"id":"text:1"}])")}};
  board["styles"].push_back({{"id", "S00003"}, {"type", "text"}});
  BoardDocument d = convert(board.dump());
  EXPECT_EQ(d.document.styles.size(), 3u);
  json back = document_to_board(d.document, d.page);
  // Records read from a board come back with their property, since each now has a description.
  json expected = styles;
  expected[1]["property"] = "effect";
  EXPECT_EQ(back["styles"], expected);
  EXPECT_EQ(back["textStyles"].size(), 1u);
}

TEST(DocumentToBoard, MissingPageAndBadPageTextsTakeDefaults) {
  Document doc = Document::make_new("Board");
  json board = document_to_board(doc, NodeId{42});
  EXPECT_EQ(board, json::parse(R"({"camera":{},"elements":[],"groups":{},"guides":[],
      "styles":[],"textStyles":[],"version":1})"));

  const NodeId page = doc.add_page("Page 1");
  auto& data = doc.get_mut(page)->plugin_data;
  data["zefra.version"] = "2";
  data["zefra.camera"] = "{not json";
  data["zefra.orphanGroups"] = "[1,2]";
  board = document_to_board(doc, page);
  EXPECT_EQ(board["version"], 2);
  EXPECT_EQ(board["camera"], json::object());
  EXPECT_EQ(board["groups"], json::object());
  data["zefra.version"] = "v2";
  EXPECT_EQ(document_to_board(doc, page)["version"], 1);
}

TEST(DocumentToBoard, ContainersWithoutSourceIdAreNamedByNodeId) {
  BoardDocument d = convert(R"({"elements":[{"id":"a","groupIds":["g"]}]})");
  Node& group = *d.document.get_mut(d.document.get(d.page)->children[0]);
  group.source_id.reset();
  json board = document_to_board(d.document, d.page);
  EXPECT_EQ(board["elements"][0]["groupIds"], json::array({"n" + std::to_string(group.id.value)}));
}

}  // namespace
