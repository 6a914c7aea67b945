#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;
using qd::geom::Affine;

// A picture off the float grid, a frame with a child, a picture in nested groups next to others.
Session move_board() {
  auto s = Session::open(Json::parse(R"({"elements": [
      {"id": "I", "kind": "image", "x": 12345.678, "y": 0.1, "width": 33.3, "height": 20},
      {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 400, "height": 400},
      {"id": "B", "kind": "rectangle", "x": 10, "y": 10, "width": 20, "height": 20, "frameId": "F"},
      {"id": "A", "kind": "rectangle", "x": 1000, "y": 0, "width": 10, "height": 10,
       "groupIds": ["G1", "G2"]},
      {"id": "A2", "kind": "rectangle", "x": 1020, "y": 0, "width": 10, "height": 10,
       "groupIds": ["G1", "G2"]},
      {"id": "Q", "kind": "rectangle", "x": 1050, "y": 0, "width": 10, "height": 10,
       "groupIds": ["G2"]},
      {"id": "P", "kind": "rectangle", "x": 700, "y": 0, "width": 10, "height": 10}]})"));
  EXPECT_TRUE(s.ok()) << s.error();
  return std::move(s).value();
}

zefra::ExactGeometry geometry(const Session& s, const std::string& id) {
  const auto& data = s.doc.get(*s.node(id))->plugin_data;
  const auto g = zefra::parse_geometry(data.at("zefra.geometry"));
  EXPECT_TRUE(g) << id;
  return g.value_or(zefra::ExactGeometry{});
}

std::array<double, 2> top_left(const Session& s, const std::string& id) {
  const auto rec = element_of(s, *s.node(id));
  EXPECT_TRUE(rec) << id;
  if (!rec) return {};
  return {(*rec)["x"].get<double>(), (*rec)["y"].get<double>()};
}

TEST(MoveBy, ExactElementMovesByTheExactOffsetDespiteFloatNoise) {
  Session s = move_board();
  const NodeId i = *s.node("I");
  const Affine old = s.doc.get(i)->transform;
  s.move_by({"I"}, true, 10, 0);
  const zefra::ExactGeometry g = geometry(s, "I");
  EXPECT_EQ(g[0], 12345.678 + 10);
  EXPECT_EQ(g[1], 0.1);
  ASSERT_TRUE(s.pending_shift());
  const Shift& shift = *s.pending_shift();
  EXPECT_EQ(shift.dx, 10);
  EXPECT_EQ(shift.dy, 0);
  EXPECT_TRUE(shift.answer);
  EXPECT_TRUE(shift.missing.empty());
  ASSERT_EQ(shift.placed.size(), 1u);
  const Placed& p = shift.placed[0];
  EXPECT_EQ(p.node, i);
  EXPECT_EQ(p.old_position, (std::array<double, 2>{12345.678, 0.1}));
  EXPECT_EQ(p.new_position, (std::array<double, 2>{12355.678, 0.1}));
  EXPECT_EQ(p.old_transform, old);
  EXPECT_EQ(p.new_transform, s.doc.get(i)->transform);
  EXPECT_NEAR(p.new_transform.tx - old.tx, 10, 0.002);
  EXPECT_EQ(s.shifted().count(i), 1u);
}

TEST(MoveBy, FramesLandOnWholeNumbersOthersDoNot) {
  struct Case {
    const char* id;
    double dx, dy;
    std::array<double, 2> want;
  };
  const Case cases[] = {
      {"F", 0.4, 0.6, {0, 1}},
      // Half away from zero.
      {"F", -0.5, 0.5, {-1, 1}},
      {"P", 0.4, 0.6, {700.4, 0.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " by " + std::to_string(c.dx) + "," + std::to_string(c.dy));
    Session s = move_board();
    s.move_by({c.id}, false, c.dx, c.dy);
    ASSERT_TRUE(s.pending_shift());
    ASSERT_EQ(s.pending_shift()->placed.size(), 1u);
    EXPECT_EQ(s.pending_shift()->placed[0].new_position, c.want);
    const zefra::ExactGeometry g = geometry(s, c.id);
    EXPECT_EQ((std::array<double, 2>{g[0], g[1]}), c.want);
  }
}

TEST(MoveBy, FrameAndItsChildTogetherMoveTheChildOnce) {
  Session s = move_board();
  // The child is named first; the frame still moves first.
  s.move_by({"B", "F"}, false, 5, 7);
  EXPECT_EQ(top_left(s, "F"), (std::array<double, 2>{5, 7}));
  EXPECT_EQ(top_left(s, "B"), (std::array<double, 2>{15, 17}));
  const zefra::ExactGeometry g = geometry(s, "B");
  EXPECT_EQ(g[0], 15);
  EXPECT_EQ(g[1], 17);
  ASSERT_TRUE(s.pending_shift());
  ASSERT_EQ(s.pending_shift()->placed.size(), 2u);
  EXPECT_EQ(s.pending_shift()->placed[0].node, *s.node("F"));
}

TEST(MoveBy, UnknownIdsAndNonElementsAreOnlyListedAsMissing) {
  Session s = move_board();
  const std::string before = s.document().dump();
  s.move_by({"gone", "G1"}, true, 3, 3);
  ASSERT_TRUE(s.pending_shift());
  EXPECT_EQ(s.pending_shift()->missing, (std::vector<std::string>{"gone", "G1"}));
  EXPECT_TRUE(s.pending_shift()->placed.empty());
  EXPECT_EQ(s.document().dump(), before);
}

TEST(MoveBy, ElementWithoutReadableGeometryTakesTheJournalledRoad) {
  Session s = move_board();
  const NodeId p = *s.node("P");
  s.doc.unjournaled(p)->plugin_data["zefra.geometry"] = "7,oops";
  s.doc.begin_journal();
  s.move_by({"P"}, false, 3, 4);
  ASSERT_TRUE(s.pending_shift());
  EXPECT_TRUE(s.pending_shift()->placed.empty());
  EXPECT_EQ(top_left(s, "P"), (std::array<double, 2>{703, 4}));
  EXPECT_EQ(geometry(s, "P"), (zefra::ExactGeometry{703, 4, 10, 10, 0, 1}));
  EXPECT_EQ(s.doc.journal->touched.count(p), 1u);
}

TEST(MoveBy, MovingAGroupedElementRefitsEveryGroupAbove) {
  Session s = move_board();
  s.move_by({"A"}, false, 100, 0);
  const NodeId g1 = *s.node("G1");
  const NodeId g2 = *s.node("G2");
  EXPECT_EQ(s.doc.world_transform(g1), Affine::translate(1020, 0));
  EXPECT_EQ(s.doc.get(g1)->size, (qd::geom::Vec2{90, 10}));
  EXPECT_EQ(s.doc.world_transform(g2), Affine::translate(1020, 0));
  EXPECT_EQ(s.doc.get(g2)->size, (qd::geom::Vec2{90, 10}));
  EXPECT_EQ(top_left(s, "A"), (std::array<double, 2>{1100, 0}));
  EXPECT_EQ(top_left(s, "A2"), (std::array<double, 2>{1020, 0}));
}

TEST(MoveBy, RecoveryRestoresGeometryTextAndTransformsExactly) {
  Session s = move_board();
  s.doc.unjournaled(*s.node("P"))->plugin_data["zefra.geometry"] = "bad";
  const std::string before = s.document().dump();
  s.doc.begin_journal();
  // A repeated id must not make the undo of the in-place rows restore a half-moved state.
  s.move_by({"I", "B", "P", "A", "I", "F"}, true, 12.5, -3.25);
  ASSERT_TRUE(s.pending_shift());
  EXPECT_EQ(s.pending_shift()->placed.size(), 4u);
  ASSERT_NE(s.document().dump(), before);
  s.recover_from_panic();
  EXPECT_EQ(s.document().dump(), before);
  EXPECT_FALSE(s.pending_shift());
}

TEST(PlaceOne, FrameCarriesItsChildrenOthersLeaveThemInPlace) {
  Session s = move_board();
  std::set<NodeId> parents;
  EXPECT_EQ(s.place_one(NodeId{9999}, 0, 0, parents), std::nullopt);

  const NodeId f = *s.node("F");
  const auto world = s.place_one(f, 100.4, 50, parents);
  ASSERT_TRUE(world);
  EXPECT_EQ(*world, zefra::world_affine(100, 50, 400, 400, 0));
  EXPECT_EQ(s.doc.world_transform(f), *world);
  EXPECT_EQ(top_left(s, "B"), (std::array<double, 2>{110, 60}));
  EXPECT_EQ(parents, (std::set<NodeId>{s.root}));

  const NodeId g1 = *s.node("G1");
  const auto a2 = top_left(s, "A2");
  s.place_one(g1, 0, 0, parents);
  EXPECT_EQ(top_left(s, "A2"), a2);
  EXPECT_EQ(parents.count(*s.node("G2")), 1u);
}

std::vector<std::string> changed_ids_of(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& r : answer.at("changed")) out.push_back(r.value("id", ""));
  return out;
}

TEST(MoveTo, AnswersOnlyWhatReallyMoved) {
  Session s = move_board();
  // Where it already is: nothing to tell.
  Json answer = s.move_to({{"P", 700, 0}, {"nobody", 5, 5}});
  EXPECT_EQ(answer, Json::parse(R"({"changed": [], "removed": []})"));

  answer = s.move_to({{"P", 710, 20}});
  EXPECT_EQ(changed_ids_of(answer), std::vector<std::string>{"P"});
  EXPECT_EQ(top_left(s, "P"), (std::array<double, 2>{710, 20}));
  EXPECT_EQ(answer["removed"], Json::array());
}

TEST(MoveTo, ParentsMoveBeforeTheirChildren) {
  Session s = move_board();
  // The child is listed first but placed after its frame, so it lands where it was asked.
  const Json answer = s.move_to({{"B", 500, 500}, {"F", 100, 100}});
  EXPECT_EQ(top_left(s, "F"), (std::array<double, 2>{100, 100}));
  EXPECT_EQ(top_left(s, "B"), (std::array<double, 2>{500, 500}));
  const std::vector<std::string> ids = changed_ids_of(answer);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"F", "B"}));
}

}  // namespace
}  // namespace zefra_core::session
