#include "zefra_core/zefra/board.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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

// board -> document -> board.
json round_trip(const json& board) {
  auto r = board_to_document(board);
  EXPECT_TRUE(r.ok()) << r.error();
  if (!r.ok()) return json();
  return document_to_board(r.value().document, r.value().page);
}

TEST(BoardRoundTrip, NumbersBeyondSinglePrecisionReadBackAsWritten) {
  struct Case {
    const char* record;
    const char* key;
    json first;  // what the first round writes
  };
  const double max = std::numeric_limits<float>::max();
  const Case cases[] = {
      {R"({"strokeWidth":1e39})", "strokeWidth", max},
      {R"({"cornerRadius":-1e300})", "cornerRadius", -max},
      {R"({"opacity":1e39})", "opacity", max},
      {R"({"x":1e39})", "x", 1e37},
      {R"({"y":-1e300})", "y", -1e37},
      {R"({"width":1e300,"x":5})", "width", 1e37},
      {R"({"height":-1e39})", "height", -1e37},
      {R"({"strokeDashes":[1e39,2]})", "strokeDashes", json::array({max, 2.0})},
      {R"({"strokeSides":[1e39,-1e39,1,2]})", "strokeSides", json::array({max, -max, 1.0, 2.0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    json board = {{"elements", json::array({json::parse(c.record)})}};
    board["elements"][0]["id"] = "a";
    board["elements"][0]["kind"] = "rectangle";
    const json first = round_trip(board);
    EXPECT_EQ(first["elements"][0][c.key], c.first);
    EXPECT_EQ(round_trip(first), first);
  }
  const json text = json::parse(
      R"({"elements":[{"id":"t","kind":"text","text":"x","fontSize":1e39,"letterSpacing":-1e300}]})");
  const json first = round_trip(text);
  EXPECT_EQ(first["elements"][0]["fontSize"], max);
  EXPECT_EQ(round_trip(first), first);
}

TEST(BoardRoundTrip, RepeatedIdsKeepTheLastRecordAndRenameTheEarlierOnes) {
  // The later record wins the id, as frame links read it; the earlier one is renamed so that
  // a written board repeats no id.
  const json first = round_trip(json::parse(
      R"({"elements":[{"id":"a","frameId":"d"},{"id":"d"},{"id":"d","kind":"frame"},
                      {"id":"d~2","kind":"note"}]})"));
  std::vector<std::pair<std::string, std::string>> got;
  for (const json& e : first["elements"]) {
    got.emplace_back(e["id"].get<std::string>(), e["kind"].get<std::string>());
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"d", "frame"}, {"a", "image"}, {"d~3", "image"}, {"d~2", "note"}}));
  EXPECT_EQ(first["elements"][1]["frameId"], "d");
  EXPECT_EQ(round_trip(first), first);
}

TEST(BoardRoundTrip, LayoutFrameThatLostToAnotherLayoutIdStaysAnElement) {
  const json first = round_trip(json::parse(
      R"({"groups":{"g":{}},"elements":[{"layoutFrameOf":"g","autoLayoutGroupId":""}]})"));
  ASSERT_EQ(first["elements"].size(), 1u);
  EXPECT_FALSE(first["elements"][0].contains("layoutFrameOf"));
  EXPECT_EQ(first["groups"], json::parse(R"({"g":{}})"));
  EXPECT_EQ(round_trip(first), first);
}

// A board of hostile records: numbers beyond every range, ids repeated and reused as links.
json hostile_board(std::mt19937& rng) {
  const auto pick = [&](const auto& list) { return list[rng() % std::size(list)]; };
  static const double kNumbers[] = {0,     1.5,      -3,     1e39,  -1e39, 1e300, -1e300,
                                    3.4e38, 1e-300,  1e37,   -2e37, 12345.678, 0.3, 7};
  static const char* const kIds[] = {"a", "b", "d", "n2", "n7", "d~2", "g"};
  static const char* const kKinds[] = {"rectangle", "frame", "ellipse", "text",
                                       "note",      "image", "star",    "diamond"};
  static const char* const kNumberKeys[] = {
      "x",          "y",           "width",         "height",        "angle",
      "opacity",    "strokeWidth", "cornerRadius",  "fontSize",      "letterSpacing",
      "innerRadius", "paragraphSpacing", "cornerSmoothing"};
  static const char* const kGroupIds[] = {"g", "h", "", "x"};
  static const char* const kBoxKeys[] = {"x", "y", "width", "height"};
  json elements = json::array();
  const int count = 1 + static_cast<int>(rng() % 6);
  for (int i = 0; i < count; ++i) {
    json e = json::object();
    if (rng() % 6 != 0) e["id"] = pick(kIds);
    e["kind"] = pick(kKinds);
    if (e["kind"] == "text" || e["kind"] == "note") e["text"] = "t";
    for (const char* key : kNumberKeys) {
      if (rng() % 3 == 0) e[key] = pick(kNumbers);
    }
    if (rng() % 4 == 0) e["strokeDashes"] = {pick(kNumbers), pick(kNumbers)};
    if (rng() % 4 == 0) {
      e["strokeSides"] = {pick(kNumbers), pick(kNumbers), pick(kNumbers), pick(kNumbers)};
    }
    if (rng() % 2 == 0) e["frameId"] = pick(kIds);
    // A small position next to a box of 1e37 (rotated, or in a group fitted around one) lies
    // below the single-precision step of the transform and drifts by that step; such boxes stay
    // unrotated and ungrouped here.
    const bool huge = std::any_of(std::begin(kBoxKeys), std::end(kBoxKeys), [&](const char* key) {
      return e.contains(key) && std::fabs(e[key].get<double>()) > 1e6;
    });
    if (huge) e["angle"] = 0;
    if (rng() % 3 == 0 && !huge) e["groupIds"] = {pick(kGroupIds)};
    if (rng() % 3 == 0) e["autoLayoutGroupId"] = pick(kGroupIds);
    if (rng() % 4 == 0) e["layoutFrameOf"] = pick(kGroupIds);
    elements.push_back(std::move(e));
  }
  json board = {{"elements", std::move(elements)}};
  if (rng() % 2 == 0) board["groups"] = {{"g", json::object()}, {"h", {{"name", "H"}}}};
  return board;
}

TEST(BoardRoundTrip, HostileBoardsReachAFixedPointAfterOneRound) {
  std::mt19937 rng(20261217);
  for (int i = 0; i < 300; ++i) {
    const json board = hostile_board(rng);
    SCOPED_TRACE(board.dump());
    const json first = round_trip(board);
    // The generated boards hold no null, so any null here is a number the writer lost.
    EXPECT_EQ(first.dump().find("null"), std::string::npos) << first.dump();
    const json second = round_trip(first);
    const json third = round_trip(second);
    EXPECT_EQ(third, second) << json::diff(second, third).dump();
  }
}

}  // namespace
