#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session/roles.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace structure_test {
namespace {

using fixtures::open_elements;
using fixtures::record;
using fixtures::rect;
using fixtures::frame;
using fixtures::in;

// The children of a container as element ids; a group node shows as "[" its children "]".
std::string kids(const Session& s, NodeId parent) {
  std::string out;
  for (const NodeId k : s.doc.get(parent)->children) {
    if (!out.empty()) out += " ";
    const auto* n = s.doc.get(k);
    if (has_role(*n, kGroup)) {
      out += "[" + kids(s, k) + "]";
    } else {
      out += s.element_id(k).value_or("?");
    }
  }
  return out;
}

std::string kids(const Session& s, const std::string& id) { return kids(s, *s.node(id)); }

std::string page(const Session& s) { return kids(s, s.root); }

std::vector<double> box(const Session& s, const std::string& id) {
  const Json r = record(s, id);
  return {r.value("x", 0.0), r.value("y", 0.0), r.value("width", 0.0), r.value("height", 0.0),
          r.value("angle", 0.0)};
}

void expect_box(const Session& s, const std::string& id, std::vector<double> want) {
  const std::vector<double> got = box(s, id);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i], want[i], 0.01) << id << " value " << i;
  }
}

Json selection(const Json& answer) { return answer.value("selection", Json()); }

TEST(StructureInsert, PlacesRecordsByTheirContainersAndGroups) {
  Session s = open_elements(Json::array({rect("a", 0, 0), frame("f", 100, 0, 200, 200),
                                         rect("r", 400, 0)}));
  const Json answer = s.op(Json::parse(R"({"op":"insert","elements":[
      {"id":"a","kind":"rectangle","x":5},
      {"id":"n1","kind":"rectangle","x":0,"y":0,"width":10,"height":10,"groupIds":["g1","g2"]},
      {"id":"n2","kind":"rectangle","x":0,"y":0,"width":10,"height":10,"frameId":"r"},
      {"id":"n3","kind":"rectangle","x":110,"y":10,"width":10,"height":10,"frameId":"f"},
      {"kind":"rectangle"}, 7]})"));
  EXPECT_EQ(selection(answer), Json::parse(R"(["n1","n2","n3"])"));
  EXPECT_TRUE(answer.contains("step"));
  EXPECT_EQ(page(s), "a f r [[n1]] n2");
  // "groupIds" lists the innermost group first: "g2" holds "g1", which holds the element.
  const NodeId outer = s.doc.get(s.root)->children[3];
  EXPECT_EQ(s.doc.get(outer)->source_id, "g2");
  EXPECT_EQ(s.doc.get(s.doc.get(outer)->children[0])->source_id, "g1");
  EXPECT_EQ(kids(s, "f"), "n3");
  expect_box(s, "a", {0, 0, 10, 10});
  expect_box(s, "n3", {110, 10, 10, 10});
  // Only existing ids: nothing changes and nothing becomes an undo step.
  const std::string before = s.document().dump();
  const Json again = s.op(Json::parse(R"({"op":"insert","elements":[{"id":"a"}]})"));
  EXPECT_EQ(selection(again), Json::array());
  EXPECT_FALSE(again.contains("step"));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(StructureInsert, AnswerPlacesOnlyWhatWasMadeOrTakenIn) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 200, 200), in(rect("p", 10, 10), "f"),
                                         in(rect("q", 30, 10), "f"), rect("r", 400, 0)}));
  // The new element goes into "f", which brings "p" and "q" into the changed records; only the
  // new element is placed.
  Json answer = s.op(Json::parse(R"({"op":"insert","elements":[
      {"id":"n","kind":"rectangle","x":50,"y":50,"width":10,"height":10,"frameId":"f"}]})"));
  EXPECT_EQ(answer["place"], Json::parse(R"([["n","q"]])")) << answer.dump();
  // A frame drawn over "r" places the frame and what it took in.
  answer = s.op(Json::parse(R"({"op":"insert","place":true,"elements":[
      {"id":"big","kind":"frame","x":390,"y":-10,"width":100,"height":100}]})"));
  EXPECT_EQ(kids(s, "big"), "r");
  EXPECT_EQ(answer["place"], Json::parse(R"([["big","n"],["r","big"]])")) << answer.dump();
}

TEST(StructureInsert, RotatedBoxBecomesItsTransform) {
  Session s = open_elements(Json::array());
  (void)s.op(Json{{"op", "insert"},
                  {"elements", Json::array({Json{{"id", "r"},
                                                 {"kind", "rectangle"},
                                                 {"width", 100},
                                                 {"height", 50},
                                                 {"angle", M_PI / 2}}})}});
  const auto t = s.doc.get(*s.node("r"))->transform;
  EXPECT_NEAR(t.a, 0, 1e-6);
  EXPECT_NEAR(t.b, 1, 1e-6);
  EXPECT_NEAR(t.c, -1, 1e-6);
  EXPECT_NEAR(t.tx, 75, 1e-4);
  EXPECT_NEAR(t.ty, -25, 1e-4);
}

TEST(StructureInsert, PlaceFindsContainersAdoptsAndStacksAbove) {
  Session s = open_elements(Json::array(
      {frame("outer", 0, 0, 400, 400), in(frame("flow", 10, 10, 200, 200), "outer"),
       rect("p1", 500, 0), rect("p2", 520, 0), frame("old", 600, 0, 50, 50),
       rect("locked", 700, 0), rect("top", 900, 0)}));
  // An auto-layout frame never takes a line: it goes into the plain frame around.
  auto* flow = s.doc.get_mut(*s.node("flow"));
  quadrel_doc::node::frame_props(*flow)->auto_layout.emplace();
  s.doc.get_mut(*s.node("locked"))->locked = true;
  Json a = s.op(Json::parse(R"({"op":"insert","place":true,"elements":[
      {"id":"ln","kind":"line","x":50,"y":50,"width":10,"height":10}]})"));
  EXPECT_EQ(kids(s, "outer"), "flow ln");
  // A frame drawn around pictures and a frame takes them in at the place of the lowest.
  a = s.op(Json::parse(R"({"op":"insert","place":true,"elements":[
      {"id":"big","kind":"frame","x":490,"y":-10,"width":300,"height":100}]})"));
  EXPECT_EQ(page(s), "outer big locked top");
  EXPECT_EQ(kids(s, "big"), "p1 p2 old");
  expect_box(s, "p2", {520, 0, 10, 10});
  EXPECT_EQ(selection(a), Json::parse(R"(["big"])"));
  // Two records stacked above one element end up in reverse order right above it.
  (void)s.op(Json::parse(R"({"op":"insert","place":true,"above":["outer"],"elements":[
      {"id":"x1","kind":"rectangle","x":2000,"y":0,"width":5,"height":5},
      {"id":"x2","kind":"rectangle","x":2000,"y":0,"width":5,"height":5}]})"));
  EXPECT_EQ(page(s), "outer x2 x1 big locked top");
}

TEST(StructureGroup, WrapsAndUnwrapsKeepingDrawnPlaces) {
  Session s = open_elements(Json::array(
      {rect("a", 0, 0), frame("f", 100, 100, 200, 200), in(rect("b", 150, 150, 20, 10), "f"),
       rect("c", 400, 0)}));
  s.doc.get_mut(*s.node("f"))->transform = quadrel_doc::geom::Affine{0, 1, -1, 0, 300, 100};
  const auto world_b = s.doc.world_transform(*s.node("b"));
  const std::string before = s.document().dump();

  // One target is no group, and no undo step.
  Json answer = s.op(Json::parse(R"({"op":"group","selection":["a"]})"));
  EXPECT_FALSE(answer.contains("step"));
  EXPECT_EQ(s.document().dump(), before);

  answer = s.op(Json::parse(R"({"op":"group","ids":["a","b"],"selection":["c"]})"));
  EXPECT_EQ(selection(answer), Json::parse(R"(["a","b"])"));
  EXPECT_EQ(kids(s, "f"), "[a b]");
  EXPECT_EQ(s.doc.world_transform(*s.node("b")), world_b);

  answer = s.op(Json{{"op", "ungroup"}, {"selection", Json::array({"a", "b", "c"})}});
  EXPECT_EQ(selection(answer), Json::parse(R"(["c","a","b"])"));
  EXPECT_EQ(kids(s, "f"), "a b");
  EXPECT_EQ(s.doc.world_transform(*s.node("b")), world_b);
  EXPECT_FALSE(s.tree_problem());
}

TEST(StructureGroup, NestedGroupsAndFrameSelection) {
  Session s = open_elements(Json::parse(R"([
      {"id":"a","kind":"rectangle","x":0,"y":0,"width":100,"height":50,"groupIds":["in","out"]},
      {"id":"b","kind":"rectangle","x":200,"y":0,"width":10,"height":10,"groupIds":["in","out"]},
      {"id":"c","kind":"rectangle","x":300,"y":0,"width":10,"height":10,"groupIds":["out"]},
      {"id":"d","kind":"rectangle","x":500,"y":0,"width":10,"height":10}])"));
  Json answer = s.op(Json::parse(R"({"op":"ungroup","selection":["a","b","c"]})"));
  EXPECT_EQ(page(s), "[a b] c d");
  EXPECT_EQ(selection(answer), Json::parse(R"(["a","b","c"])"));

  s.doc.get_mut(*s.node("d"))->locked = true;
  answer = s.op(Json::parse(
      R"({"op":"frameSelection","selection":["a","d"],"padding":10,"frame":{"id":"F1"}})"));
  EXPECT_EQ(selection(answer), Json::parse(R"(["F1"])"));
  EXPECT_EQ(page(s), "F1 [b] c d");
  EXPECT_EQ(kids(s, "F1"), "a");
  expect_box(s, "F1", {-10, -10, 120, 70});
  expect_box(s, "a", {0, 0, 100, 50});

  // A frame id that is taken is refused as insert refuses it: nothing changes.
  const std::string before = s.document().dump();
  answer = s.op(Json::parse(R"({"op":"frameSelection","selection":["c"],"frame":{"id":"d"}})"));
  EXPECT_FALSE(answer.contains("step"));
  EXPECT_EQ(s.document().dump(), before);
  EXPECT_EQ(selection(answer), Json::parse(R"(["c"])"));
}

TEST(StructureRelease, LiftsOutOfFramesAboveTheOuterFrame) {
  Session s = open_elements(Json::array({frame("o", 0, 0, 500, 500),
                                         in(frame("i", 10, 10, 300, 300), "o"),
                                         in(rect("x", 20, 20), "i"), in(rect("y", 40, 20), "i"),
                                         rect("z", 900, 0)}));
  const Json answer = s.op(Json::parse(R"({"op":"release","selection":["x","y","z"]})"));
  EXPECT_EQ(page(s), "o y x z");
  EXPECT_EQ(selection(answer), Json::parse(R"(["x","y"])"));
  expect_box(s, "y", {40, 20, 10, 10});
  EXPECT_TRUE(answer.contains("order"));
}

struct OrderCase {
  const char* request;
  const char* before;
  const char* after;
};

TEST(StructureOrder, ReorderOrderAsAndMoveLayers) {
  const OrderCase cases[] = {
      {R"({"op":"reorder","to":"forward","selection":["s1","s2"]})", "a s1 s2 b", "a b s1 s2"},
      {R"({"op":"reorder","to":"backward","selection":["s1","s2"]})", "a s1 b s2", "s1 a s2 b"},
      {R"({"op":"reorder","to":"back","selection":["b"]})", "a b", "b a"},
      {R"({"op":"reorder","selection":["a"]})", "a b", "b a"},
      {R"({"op":"reorder","selection":["b"]})", "a b", "a b"},
      {R"({"op":"orderAs","ids":["c","a"]})", "a b c", "c a b"},
      {R"({"op":"orderAs","ids":["b","b"]})", "a b c", "a b c"},
      {R"({"op":"moveLayers","rows":["r1","r2","r3"],"top":true})", "a x b r1 r2 r3",
       "a x b r3 r2 r1"},
      {R"({"op":"moveLayers","rows":["r1","r2","r3"],"below":"x"})", "a x b r1 r2 r3",
       "a x r1 r2 r3 b"},
      {R"({"op":"moveLayers","rows":["r1","r2","r3"]})", "a x b r1 r2 r3", "r1 r2 r3 a x b"},
      {R"({"op":"moveLayers"})", "a b", "a b"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.request);
    Json elements = Json::array();
    std::string id;
    for (const char* p = c.before;; ++p) {
      if (*p == ' ' || *p == 0) {
        elements.push_back(rect(id, static_cast<double>(elements.size()) * 20, 0));
        id.clear();
        if (*p == 0) break;
      } else {
        id += *p;
      }
    }
    Session s = open_elements(elements);
    const Json answer = s.op(Json::parse(c.request));
    EXPECT_EQ(page(s), c.after);
    // A request that changes nothing makes no undo step.
    EXPECT_EQ(answer.contains("step"), std::string(c.before) != c.after) << answer.dump();
  }
}

TEST(StructureOrder, MoveLayersRefusesContainersIntoThemselvesAndKeepsPlaces) {
  Session s = open_elements(Json::array({frame("f", 100, 0, 200, 200), in(rect("k", 150, 20), "f"),
                                         rect("p", 0, 0)}));
  s.doc.get_mut(*s.node("f"))->transform = quadrel_doc::geom::Affine{0, 1, -1, 0, 300, 0};
  const auto world = s.doc.world_transform(*s.node("k"));
  Json answer = s.op(Json::parse(R"({"op":"moveLayers","rows":["f","k"],"into":"f"})"));
  EXPECT_EQ(selection(answer), Json::parse(R"(["k"])"));
  answer = s.op(Json::parse(R"({"op":"moveLayers","rows":["k"],"below":"p"})"));
  EXPECT_EQ(page(s), "f p k");
  const auto now = s.doc.world_transform(*s.node("k"));
  EXPECT_NEAR(now.a, world.a, 1e-5);
  EXPECT_NEAR(now.b, world.b, 1e-5);
  EXPECT_NEAR(now.tx, world.tx, 1e-3);
  EXPECT_NEAR(now.ty, world.ty, 1e-3);
}

TEST(StructureDuplicate, OffsetsRepeatsAndRebindsConnectors) {
  Session s = open_elements(Json::parse(R"([
      {"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10},
      {"id":"b","kind":"rectangle","x":100,"y":0,"width":10,"height":10},
      {"id":"ar","kind":"arrow","x":10,"y":5,"width":90,"height":0,
       "startBinding":"a","endBinding":"b"},
      {"id":"f","kind":"frame","x":0,"y":200,"width":300,"height":100},
      {"id":"g1","kind":"rectangle","x":500,"y":0,"width":10,"height":10,"groupIds":["G"]},
      {"id":"g2","kind":"rectangle","x":520,"y":0,"width":10,"height":10,"groupIds":["G"]}])"));
  Json answer = s.op(Json::parse(R"({"op":"duplicate","selection":["a"],"offset":[10,20]})"));
  ASSERT_EQ(selection(answer).size(), 1u);
  const std::string a1 = selection(answer)[0];
  expect_box(s, a1, {10, 20, 10, 10});
  EXPECT_EQ(page(s).substr(0, 3 + a1.size()), "a " + a1 + " ");

  // Move the copy and duplicate it without offset: the step from the source repeats.
  (void)s.op(Json{{"op", "set"}, {"changes", Json::array({Json{{"id", a1}, {"x", 60}}})}});
  answer = s.op(Json{{"op", "duplicate"}, {"selection", Json::array({a1})}});
  expect_box(s, selection(answer)[0], {120, 40, 10, 10});

  answer = s.op(Json::parse(R"({"op":"duplicate","selection":["f"]})"));
  expect_box(s, selection(answer)[0], {400, 200, 300, 100});

  // A copy of a grouped element goes outside the group, in front of the group's container.
  answer = s.op(Json::parse(R"({"op":"duplicate","selection":["g1"],"inPlace":true})"));
  const std::string g1c = selection(answer)[0];
  EXPECT_EQ(page(s).substr(page(s).size() - g1c.size()), g1c);
  EXPECT_FALSE(record(s, g1c).contains("groupIds"));

  answer = s.op(Json::parse(R"({"op":"duplicate","selection":["a","b","ar"],"offset":[0,50]})"));
  ASSERT_EQ(selection(answer).size(), 3u);
  const Json arrow = record(s, selection(answer)[2]);
  EXPECT_EQ(arrow["startBinding"], selection(answer)[0]);
  EXPECT_EQ(arrow["endBinding"], selection(answer)[1]);
  // The arrow copied alone loses its bindings.
  answer = s.op(Json::parse(R"({"op":"duplicate","selection":["ar"],"offset":[0,90]})"));
  EXPECT_FALSE(record(s, selection(answer)[0]).contains("startBinding"));
}

TEST(StructureDelete, LockedAndKeptContents) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 300), in(rect("k1", 10, 10), "f"),
                                         in(rect("k2", 40, 10), "f"), in(rect("k3", 70, 10), "f"),
                                         rect("z", 500, 0)}));
  s.doc.get_mut(*s.node("k1"))->locked = true;
  s.doc.get_mut(*s.node("z"))->locked = true;
  Json answer = s.op(Json::parse(R"({"op":"delete","selection":["z"]})"));
  EXPECT_FALSE(answer.contains("step"));
  answer = s.op(Json::parse(R"({"op":"delete","ids":["f","k3"],"keepContents":true})"));
  EXPECT_EQ(page(s), "k1 k2 z");
  EXPECT_EQ(selection(answer), Json::parse(R"(["k1","k2"])"));
  expect_box(s, "k1", {10, 10, 10, 10});
  EXPECT_EQ(answer["removed"], Json::parse(R"(["f","k3"])"));
  answer = s.op(Json::parse(R"({"op":"delete","ids":["k2"]})"));
  EXPECT_EQ(selection(answer), Json::array());
  EXPECT_FALSE(s.tree_problem());
}

TEST(StructureUnknown, NameSelectsTargetsAndChangesNothing) {
  Session s = open_elements(Json::array({rect("a", 0, 0)}));
  const CommandResult r = s.command("Group", Json(), {*s.node("a")});
  EXPECT_EQ(r.nodes, std::vector<NodeId>{*s.node("a")});
  EXPECT_FALSE(r.ids);
}

}  // namespace
}  // namespace structure_test
}  // namespace zefra_core::session
