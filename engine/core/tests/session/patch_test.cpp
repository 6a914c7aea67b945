#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;
using qd::geom::Affine;
using qd::node::Node;
using qd::node::NodeKind;

// A frame with a child, a group of two, a loose rectangle, a text, a vector and a layout group
// whose frame element is "FE".
Session patch_board() {
  auto s = Session::open(Json::parse(R"({
    "groups": {"L": {"name": "Row"}},
    "elements": [
      {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 400, "height": 400},
      {"id": "B", "kind": "rectangle", "x": 10, "y": 10, "width": 20, "height": 20, "frameId": "F"},
      {"id": "A", "kind": "rectangle", "x": 500, "y": 0, "width": 10, "height": 10,
       "groupIds": ["G"]},
      {"id": "A2", "kind": "rectangle", "x": 520, "y": 0, "width": 10, "height": 10,
       "groupIds": ["G"]},
      {"id": "P", "kind": "rectangle", "x": 700, "y": 0, "width": 10, "height": 10},
      {"id": "T", "kind": "text", "x": 0, "y": 600, "width": 100, "height": 20, "text": "hi"},
      {"id": "V", "kind": "vector", "x": 800, "y": 0, "width": 10, "height": 10},
      {"id": "FE", "kind": "rectangle", "layoutFrameOf": "L", "x": 0, "y": 900, "width": 300,
       "height": 60},
      {"id": "C", "kind": "rectangle", "autoLayoutGroupId": "L", "x": 10, "y": 910, "width": 20,
       "height": 20}]})"));
  EXPECT_TRUE(s.ok()) << s.error();
  return std::move(s).value();
}

using fixtures::record;

Json with(Json rec, const Json& changes) {
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      rec.erase(key);
    } else {
      rec[key] = value;
    }
  }
  return rec;
}

void expect_near(const Affine& got, const Affine& want) {
  EXPECT_NEAR(got.a, want.a, 1e-4);
  EXPECT_NEAR(got.b, want.b, 1e-4);
  EXPECT_NEAR(got.c, want.c, 1e-4);
  EXPECT_NEAR(got.d, want.d, 1e-4);
  EXPECT_NEAR(got.tx, want.tx, 1e-3);
  EXPECT_NEAR(got.ty, want.ty, 1e-3);
}

// ---- checks -----------------------------------------------------------------------------------

TEST(Patch, ChecksEveryRecordAgainstTheContainersBeforeWriting) {
  using K = Structural::Kind;
  const Session base = patch_board();
  struct Case {
    const char* name;
    Json records;
    std::optional<Structural> want;
  };
  const Json a = record(base, "A");
  const Json b = record(base, "B");
  const Json f = record(base, "F");
  const Json p = record(base, "P");
  const Json c = record(base, "C");
  const Case cases[] = {
      {"unchanged records", Json::array({a, b, f, p, c}), std::nullopt},
      {"last record names no element",
       Json::array({with(a, {{"x", 1}}), Json{{"id", "nope"}, {"kind", "rectangle"}}}),
       Structural{K::Unknown, "nope"}},
      {"moved into another group", Json::array({with(a, {{"groupIds", {"H"}}})}),
       Structural{K::Moved, "A"}},
      {"taken out of its group", Json::array({with(a, {{"groupIds", nullptr}})}),
       Structural{K::Moved, "A"}},
      // Frames are not compared by frame or layout group, only by groups.
      {"frame naming another frame", Json::array({with(f, {{"frameId", "P"}})}), std::nullopt},
      {"frame given a group", Json::array({with(f, {{"groupIds", {"G"}}})}),
       Structural{K::Moved, "F"}},
      // Its children would stop being board elements.
      {"frame with children written as a rectangle",
       Json::array({with(f, {{"kind", "rectangle"}})}), Structural{K::Moved, "F"}},
      {"rectangle written as a frame", Json::array({with(p, {{"kind", "frame"}})}), std::nullopt},
      {"unknown frameId outside a frame", Json::array({with(p, {{"frameId", "zzz"}})}),
       std::nullopt},
      {"unknown frameId inside a frame", Json::array({with(b, {{"frameId", "zzz"}})}),
       Structural{K::Moved, "B"}},
      {"frameId of another element", Json::array({with(b, {{"frameId", "P"}})}),
       Structural{K::Moved, "B"}},
      {"left its layout group", Json::array({with(c, {{"autoLayoutGroupId", nullptr}})}),
       Structural{K::Moved, "C"}},
      {"layoutFrameOf naming nothing", Json::array({{{"id", "FE"}, {"layoutFrameOf", "nope"}}}),
       Structural{K::Unknown, "nope"}},
      // The frame element's id is the layout group's element id: a patch may not rename it.
      {"frame element renamed",
       Json::array({{{"id", "FE2"}, {"kind", "rectangle"}, {"layoutFrameOf", "L"}}}),
       Structural{K::Moved, "FE2"}},
      {"record that is no object", Json::array({a, 5}), Structural{K::Unknown, ""}},
      // A group is indexed but is no element; written over, it would lose its children's role.
      {"group id", Json::array({Json{{"id", "G"}, {"kind", "rectangle"}}}),
       Structural{K::Unknown, "G"}},
      {"layout group id", Json::array({Json{{"id", "L"}, {"kind", "frame"}}}),
       Structural{K::Unknown, "L"}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    Session s = base;
    const std::string before = s.document().dump();
    s.doc.begin_journal();
    EXPECT_EQ(s.patch(cs.records), cs.want);
    if (cs.want) {
      EXPECT_EQ(s.document().dump(), before);
      EXPECT_TRUE(s.doc.journal->before.empty());
    }
  }
}

// ---- writing ----------------------------------------------------------------------------------

TEST(Patch, WritesFieldsPlacesTheBoxAndRefitsTheGroup) {
  Session s = patch_board();
  const Json a = with(record(s, "A"), {{"x", 600}, {"width", 30}, {"fillColor", "#FF0000FF"}});
  ASSERT_EQ(s.patch(Json::array({a})), std::nullopt);
  const Json now = record(s, "A");
  EXPECT_EQ(now["x"], 600);
  EXPECT_EQ(now["width"], 30);
  EXPECT_EQ(now["fillColor"], "#FF0000FF");
  EXPECT_EQ(now["groupIds"], Json::array({"G"}));
  const NodeId g = *s.node("G");
  expect_near(s.doc.world_transform(g), Affine::translate(520, 0));
  EXPECT_EQ(s.doc.get(g)->size, (qd::geom::Vec2{110, 10}));
  EXPECT_EQ(s.tree_problem(), std::nullopt);
}

TEST(Patch, LeavesTheTransformOfABoxWithinTheToleranceAlone) {
  struct Case {
    const char* name;
    double dx;
    bool moved;
  };
  for (const Case& c : {Case{"noise", 0.0004, false}, Case{"a real move", 0.01, true}}) {
    SCOPED_TRACE(c.name);
    Session s = patch_board();
    const NodeId p = *s.node("P");
    // Float noise in the stored transform that the record's box does not carry.
    s.doc.unjournaled(p)->transform.tx = 700.0003f;
    const Affine before = s.doc.get(p)->transform;
    const Json rec = with(record(s, "P"), {{"x", 700 + c.dx}});
    ASSERT_EQ(s.patch(Json::array({rec})), std::nullopt);
    EXPECT_EQ(s.doc.get(p)->transform == before, !c.moved);
  }
}

TEST(Patch, VectorRecordWithoutNetworkKeepsTheNodesNetwork) {
  qd::vector::VectorNetwork net;
  net.vertices.push_back({});
  net.vertices.back().pos = {3, 4};
  struct Case {
    const char* name;
    Json extra;
    bool kept;
  };
  const Case cases[] = {
      {"no vector key", Json::object(), true},
      {"vector null", Json{{"vector", nullptr}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = patch_board();
    const NodeId v = *s.node("V");
    s.doc.unjournaled(v)->kind.get_if<NodeKind::Vector>()->network = net;
    Json rec = {{"id", "V"}, {"kind", "vector"}, {"x", 800},
                {"y", 0},    {"width", 10},      {"height", 10}};
    rec.update(c.extra);
    ASSERT_EQ(s.patch(Json::array({rec})), std::nullopt);
    const auto* vec = s.doc.get(v)->kind.get_if<NodeKind::Vector>();
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->network == std::optional(net), c.kept);
  }
}

TEST(Patch, TextStyleLinkStaysOnlyWhileTheStyleHolds) {
  struct Case {
    const char* name;
    Json changes;
    std::function<void(qd::Document&)> styles;
    bool kept;
  };
  const auto none = [](qd::Document&) {};
  const Case cases[] = {
      {"matching text", Json::object(), none, true},
      // Colour and alignment stay the text's own when a style is applied, so they never break it.
      {"colour and alignment changed", Json{{"strokeColor", "#FF0000FF"}, {"textAlign", "center"}},
       none, true},
      {"font size changed", Json{{"fontSize", 99}}, none, false},
      {"style deleted", Json::object(), [](qd::Document& d) { d.styles.erase("S"); }, false},
      {"not a text style", Json::object(),
       [](qd::Document& d) { d.styles["S"] = qd::Style{std::vector<qd::paint::Paint>{}}; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = patch_board();
    const NodeId t = *s.node("T");
    s.doc.styles["S"] = qd::Style{s.doc.get(t)->kind.get_if<NodeKind::Text>()->props.style};
    c.styles(s.doc);
    const Json rec = with(record(s, "T"), c.changes);
    ASSERT_EQ(s.patch(Json::array({with(rec, {{"textStyleId", "S"}})})), std::nullopt);
    EXPECT_EQ(s.doc.get(t)->style_refs.count("text") > 0, c.kept);
  }
}

TEST(Patch, LayoutFrameElementRecordDressesItsContainer) {
  Session s = patch_board();
  const Json rec = {{"id", "FE"},
                    {"kind", "rectangle"},
                    {"layoutFrameOf", "L"},
                    {"x", 50},
                    {"y", 900},
                    {"width", 320},
                    {"height", 80},
                    {"cornerRadius", 6},
                    {"fillColor", "#00FF00FF"}};
  const NodeId l = *s.node("L");
  const NodeId child = *s.node("C");
  const Affine child_world = s.doc.world_transform(child);
  ASSERT_EQ(s.patch(Json::array({rec})), std::nullopt);
  const Node& n = *s.doc.get(l);
  EXPECT_EQ(n.size, (qd::geom::Vec2{320, 80}));
  EXPECT_EQ(n.corner_radii, (std::array<float, 4>{6, 6, 6, 6}));
  EXPECT_EQ(Json::parse(n.plugin_data.at("zefra.frameElement")), rec);
  expect_near(s.doc.world_transform(l), Affine::translate(50, 900));
  // The container moved; its children stay where they were on the board.
  expect_near(s.doc.world_transform(child), child_world);
  const Json shown = element_of(s, l).value_or(Json::object());
  EXPECT_EQ(shown["fillColor"], "#00FF00FF");
  EXPECT_EQ(shown["x"], 50);
}

// ---- settling ---------------------------------------------------------------------------------

TEST(Settle, RemovesMarkedGroupsEmptiedUpTheChain) {
  auto opened = Session::open(Json::parse(R"({"elements": [
      {"id": "A", "kind": "rectangle", "width": 10, "height": 10, "groupIds": ["G1", "G2"]},
      {"id": "P", "kind": "rectangle", "width": 10, "height": 10}]})"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  Session s = std::move(opened).value();
  const NodeId a = *s.node("A");
  const NodeId g1 = *s.node("G1");
  ASSERT_TRUE(s.doc.remove(a));
  s.unindex_source("A");
  s.settle({NodeId{9999}, g1, g1}, {});
  EXPECT_FALSE(s.node("G1"));
  EXPECT_FALSE(s.node("G2"));
  EXPECT_TRUE(s.node("P"));
  EXPECT_EQ(s.doc.get(s.root)->children.size(), 1u);
  EXPECT_EQ(s.tree_problem(), std::nullopt);
}

TEST(Settle, RefitsInnerGroupsBeforeOuterOnes) {
  auto opened = Session::open(Json::parse(R"({"elements": [
      {"id": "A", "kind": "rectangle", "x": 0, "width": 10, "height": 10, "groupIds": ["G1", "G2"]},
      {"id": "A2", "kind": "rectangle", "x": 20, "width": 10, "height": 10,
       "groupIds": ["G1", "G2"]},
      {"id": "Q", "kind": "rectangle", "x": 50, "width": 10, "height": 10, "groupIds": ["G2"]}]})"));
  ASSERT_TRUE(opened.ok()) << opened.error();
  Session s = std::move(opened).value();
  const NodeId a = *s.node("A");
  s.set_world(a, Affine::translate(1000, 0));
  // Listed outer group first: the depth order, not the list, decides.
  s.settle({*s.node("G2"), a}, {});
  const NodeId g1 = *s.node("G1");
  const NodeId g2 = *s.node("G2");
  expect_near(s.doc.world_transform(g1), Affine::translate(20, 0));
  EXPECT_EQ(s.doc.get(g1)->size, (qd::geom::Vec2{990, 10}));
  expect_near(s.doc.world_transform(g2), Affine::translate(20, 0));
  EXPECT_EQ(s.doc.get(g2)->size, (qd::geom::Vec2{990, 10}));
  expect_near(s.doc.world_transform(a), Affine::translate(1000, 0));
}

TEST(Settle, KeepsEmptyFramesAndUnmarkedGroups) {
  Session s = patch_board();
  Node plain = Node::make(s.doc.next_gap_id(), NodeKind::Group{});
  const NodeId group = *s.doc.insert(s.root, std::move(plain));
  const NodeId frame = *s.doc.insert(s.root, Node::make(s.doc.next_gap_id(), NodeKind::Frame{}));
  s.settle({group, frame}, {});
  EXPECT_TRUE(s.doc.get(group));
  EXPECT_TRUE(s.doc.get(frame));
}

TEST(Refit, FitsAnUnrotatedBoxAroundRotatedChildren) {
  const double quarter = std::numbers::pi / 4;
  auto opened = Session::open(Json{{"elements", Json::array({{{"id", "A"},
                                                              {"kind", "rectangle"},
                                                              {"x", 0},
                                                              {"y", 0},
                                                              {"width", 10},
                                                              {"height", 10},
                                                              {"angle", quarter},
                                                              {"groupIds", {"G"}}},
                                                             {{"id", "A2"},
                                                              {"kind", "rectangle"},
                                                              {"x", 100},
                                                              {"y", 0},
                                                              {"width", 10},
                                                              {"height", 10},
                                                              {"angle", quarter},
                                                              {"groupIds", {"G"}}}})}});
  ASSERT_TRUE(opened.ok()) << opened.error();
  Session s = std::move(opened).value();
  const NodeId g = *s.node("G");
  const NodeId a = *s.node("A");
  // A rotated group comes out unrotated around its children.
  s.set_world(g, zefra::world_affine(0, 0, 10, 10, 0.3));
  const Affine child = s.doc.world_transform(a);
  s.refit(g);
  const double half = 5 * std::sqrt(2.0);
  expect_near(s.doc.world_transform(g),
              Affine::translate(static_cast<float>(5 - half), static_cast<float>(5 - half)));
  EXPECT_NEAR(s.doc.get(g)->size.x, 100 + 2 * half, 1e-3);
  EXPECT_NEAR(s.doc.get(g)->size.y, 2 * half, 1e-3);
  expect_near(s.doc.world_transform(a), child);
}

TEST(Refit, LeavesOtherNodesAndChildlessGroupsAlone) {
  Session s = patch_board();
  const NodeId f = *s.node("F");
  const NodeId b = *s.node("B");
  s.doc.unjournaled(b)->transform.tx += 1000;
  Node empty = Node::make(s.doc.next_gap_id(), NodeKind::Group{});
  const NodeId group = *s.doc.insert(s.root, std::move(empty));
  const std::string before = s.document().dump();
  for (const NodeId id : {f, group, NodeId{9999}}) s.refit(id);
  EXPECT_EQ(s.document().dump(), before);
}

}  // namespace
}  // namespace zefra_core::session
