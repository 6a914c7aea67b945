#include "zefra_core/session/order.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"

#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;
using qd::node::Node;
using qd::node::NodeKind;
using Ids = std::vector<std::uint64_t>;

std::vector<NodeId> nodes_of(const Ids& ids) {
  std::vector<NodeId> out;
  for (const std::uint64_t v : ids) out.emplace_back(v);
  return out;
}

Session open_order_board(const char* elements) {
  return fixtures::open_elements(Json::parse(elements));
}

NodeId id_of(const Session& s, const std::string& eid) {
  const auto n = s.node(eid);
  EXPECT_TRUE(n) << eid;
  return n.value_or(NodeId{});
}

// Moves the element within or across containers the way a reorder command does; "" is the page.
void move_to(Session& s, const std::string& eid, const std::string& parent, std::size_t index) {
  const NodeId p = parent.empty() ? s.root : id_of(s, parent);
  ASSERT_TRUE(s.doc.reparent_at(id_of(s, eid), p, index, std::nullopt).ok());
}

// A node appended under `parent` that board JSON cannot express (a bare group, a group-role node
// without elements).
NodeId add_node(Session& s, NodeId parent, NodeKind kind, const std::string& sid,
                std::map<std::string, std::string> data = {}) {
  Node n = Node::make(s.doc.next_gap_id(), std::move(kind));
  n.source_id = sid;
  n.plugin_data = std::move(data);
  const auto made = s.doc.insert(parent, std::move(n));
  EXPECT_TRUE(made.ok());
  s.index_source(sid, *made);
  return *made;
}

// ---- kept order -------------------------------------------------------------------------------

TEST(KeptInOrder, KeepsNodesWhoseRelativeOrderStood) {
  constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    Ids old_order;
    Ids new_order;
    std::set<std::uint64_t> pinned;
    std::set<std::uint64_t> kept;
  };
  const Case cases[] = {
      {"identical", {1, 2, 3}, {1, 2, 3}, {}, {1, 2, 3}},
      {"both empty", {}, {}, {}, {}},
      {"neighbours swapped", {1, 2, 3, 4}, {1, 3, 2, 4}, {}, {1, 2, 4}},
      {"new node in the middle", {1, 2, 3}, {1, 9, 2, 3}, {}, {1, 2, 3}},
      {"node removed", {1, 2, 3}, {1, 3}, {}, {1, 3}},
      {"new order shorter than prefix", {1, 2, 3}, {1, 2}, {}, {1, 2}},
      // Without the pin 4 would be dropped for 2 and 3, which did not move.
      {"unpinned pair moved behind a pin", {1, 2, 3, 4, 5}, {1, 4, 2, 3, 5}, {4}, {1, 4, 5}},
      {"unpinned pair moved in front of a pin", {1, 4, 2, 3, 5}, {1, 2, 3, 4, 5}, {4}, {1, 4, 5}},
      {"unpinned node between its pins stays",
       {1, 2, 3, 4, 5, 6},
       {1, 2, 4, 3, 5, 6},
       {2, 5},
       {1, 2, 3, 5, 6}},
      {"crossed pins are ignored", {1, 2, 3, 4, 5}, {1, 4, 2, 3, 5}, {2, 4}, {1, 2, 3, 5}},
      // Ids from a stored file may be any 64-bit value; none may size an allocation.
      {"ids near the top of the range",
       {kTop, 5, kTop / 2},
       {5, kTop, kTop / 2},
       {},
       {kTop, kTop / 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeptFlags flags =
        kept_in_order_pinned(nodes_of(c.old_order), nodes_of(c.new_order),
                             [&](NodeId id) { return c.pinned.count(id.value) > 0; });
    std::set<std::uint64_t> all(c.old_order.begin(), c.old_order.end());
    all.insert(c.new_order.begin(), c.new_order.end());
    all.insert(77);  // in neither list
    std::set<std::uint64_t> kept;
    for (const std::uint64_t v : all) {
      if (flags[NodeId{v}]) kept.insert(v);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(flags.count(), c.kept.size());
  }
}

// ---- last element of a subtree ----------------------------------------------------------------

TEST(PlaceFresh, LastInFindsTheLastElementOfASubtree) {
  Session s = open_order_board(R"([
      {"id": "F", "kind": "frame"},
      {"id": "A", "kind": "rectangle", "frameId": "F"},
      {"id": "N", "kind": "note", "frameId": "F", "groupIds": ["G"]},
      {"id": "E", "kind": "frame"},
      {"id": "R", "kind": "rectangle"}])");
  const NodeId g = *s.doc.get(id_of(s, "N"))->parent;
  const NodeId empty_group =
      add_node(s, s.root, NodeKind::Group{}, "EG", {{"zefra.role", "group"}});
  // A group whose only content is an empty group answers nothing either.
  const NodeId outer_group =
      add_node(s, s.root, NodeKind::Group{}, "OG", {{"zefra.role", "group"}});
  add_node(s, outer_group, NodeKind::Group{}, "IG", {{"zefra.role", "group"}});
  const NodeId bare = add_node(s, s.root, NodeKind::Group{}, "BG");
  add_node(s, bare, NodeKind::Rectangle{}, "in-bare");

  struct Case {
    const char* name;
    NodeId node;
    std::optional<NodeId> want;
  };
  const Case cases[] = {
      {"frame ending in a group ending in a note", id_of(s, "F"), id_of(s, "N")},
      {"group whose last child is a note", g, id_of(s, "N")},
      {"empty frame with an id", id_of(s, "E"), id_of(s, "E")},
      {"plain element", id_of(s, "R"), id_of(s, "R")},
      {"empty group", empty_group, std::nullopt},
      {"group of an empty group", outer_group, std::nullopt},
      // Only frames, groups and layout groups are looked into.
      {"container that holds no elements", bare, bare},
      {"missing node", NodeId{999999}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(place_fresh::last_in(s, c.node), c.want);
  }
}

// ---- whole order ------------------------------------------------------------------------------

TEST(ElementOrder, OrderListsElementsDepthFirstWithoutGroups) {
  Session s = open_order_board(R"([
      {"id": "F", "kind": "frame"},
      {"id": "A", "kind": "rectangle", "frameId": "F", "groupIds": ["G"]},
      {"id": "B", "kind": "rectangle", "frameId": "F", "groupIds": ["G"]},
      {"id": "C", "kind": "rectangle"}])");
  EXPECT_EQ(s.order(), (std::vector<std::string>{"F", "A", "B", "C"}));
  s.root = NodeId{999999};
  EXPECT_TRUE(s.order().empty());
}

// ---- the order step ---------------------------------------------------------------------------

Json bare_rectangles(std::size_t n) {
  Json out = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({{"id", "r" + std::to_string(i)}, {"kind", "rectangle"}});
  }
  return out;
}

TEST(OrderStep, ChoosesBetweenNothingPlacementAndTheWholeOrder) {
  auto opened = Session::open(Json{{"elements", bare_rectangles(501)}});
  ASSERT_TRUE(opened.ok());
  const Session board = std::move(opened).value();
  const std::vector<std::string> all = board.order();
  const std::vector<std::string> first500(all.begin(), all.begin() + 500);
  using Pending = std::optional<std::unordered_set<std::string>>;
  struct Case {
    const char* name;
    std::vector<std::string> changed;
    Pending pending;
    const char* want;  // "", "place" or "order"
    std::size_t pairs = 0;
  };
  const Case cases[] = {
      {"pending names none of the changed", {"r1", "r2"}, Pending{{"r3"}}, ""},
      {"nothing changed", {}, std::nullopt, "place"},
      {"500 changed", first500, std::nullopt, "place"},
      {"501 changed", all, std::nullopt, "order"},
      {"501 pending", all, Pending{{all.begin(), all.end()}}, "order"},
      // Pending ids count as moved: each follows its predecessor.
      {"500 pending", all, Pending{{first500.begin(), first500.end()}}, "place", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = board;
    Json answer = {{"changed", Json::array()}};
    s.order_step(answer, c.changed, c.pending, {});
    EXPECT_EQ(answer.contains("place"), std::string(c.want) == "place");
    EXPECT_EQ(answer.contains("order"), std::string(c.want) == "order");
    if (std::string(c.want) == "order") {
      EXPECT_EQ(answer["order"], Json(all));
    }
    if (std::string(c.want) == "place") {
      EXPECT_EQ(answer["place"].size(), c.pairs);
    }
  }
}

constexpr const char* kFrames = R"([
    {"id": "X", "kind": "rectangle"},
    {"id": "F", "kind": "frame"},
    {"id": "A", "kind": "rectangle", "frameId": "F"},
    {"id": "B", "kind": "rectangle", "frameId": "F"},
    {"id": "P", "kind": "rectangle", "groupIds": ["G"]},
    {"id": "Q", "kind": "rectangle", "groupIds": ["G"]},
    {"id": "E", "kind": "frame"},
    {"id": "C", "kind": "rectangle"}])";

// Precise placement, asked through the nodes an operation placed or the pending ids.
TEST(OrderStep, PlacesChangedElementsAfterTheElementTheyFollow) {
  struct Case {
    const char* name;
    std::function<void(Session&)> edit;
    std::vector<std::string> changed;
    std::vector<std::string> placed;  // empty: pending ids instead
    Json want;
  };
  const Case cases[] = {
      {"moved to the front of a frame",
       [](Session& s) { move_to(s, "B", "F", 0); },
       {"B"},
       {"B"},
       Json::parse(R"([["B", "F"]])")},
      {"moved to the very front of the board",
       [](Session& s) { move_to(s, "C", "", 0); },
       {"C"},
       {"C"},
       Json::parse(R"([["C", null]])")},
      {"first in its group follows what precedes the group",
       [](Session& s) { move_to(s, "Q", "G", 0); },
       {"Q"},
       {"Q"},
       Json::parse(R"([["Q", "B"]])")},
      {"first in a group at the front of the board",
       [](Session& s) {
         move_to(s, "G", "", 0);
         move_to(s, "Q", "G", 0);
       },
       {"Q"},
       {"Q"},
       Json::parse(R"([["Q", null]])")},
      {"after an empty frame",
       [](Session& s) { move_to(s, "X", "", 3); },
       {"X"},
       {"X"},
       Json::parse(R"([["X", "E"]])")},
      {"after a frame follows the frame's last element",
       [](Session& s) { move_to(s, "C", "", 2); },
       {"C"},
       {"C"},
       Json::parse(R"([["C", "B"]])")},
      {"after a group follows the group's last element",
       [](Session& s) { move_to(s, "C", "", 3); },
       {"C"},
       {"C"},
       Json::parse(R"([["C", "Q"]])")},
      {"placed but not changed gives no pair",
       [](Session&) {},
       {"A"},
       {"A", "C"},
       Json::parse(R"([["A", "F"]])")},
      {"pairs in tree order",
       [](Session& s) {
         move_to(s, "C", "", 0);
         move_to(s, "B", "F", 0);
       },
       {"B", "C"},
       {"B", "C"},
       Json::parse(R"([["C", null], ["B", "F"]])")},
      {"pending ids resolved through the index",
       [](Session& s) { move_to(s, "B", "F", 0); },
       {"A", "B"},
       {},
       Json::parse(R"([["B", "F"], ["A", "B"]])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = open_order_board(kFrames);
    c.edit(s);
    std::optional<std::unordered_set<std::string>> pending;
    std::optional<std::unordered_set<NodeId>> placed;
    if (c.placed.empty()) {
      pending.emplace(c.changed.begin(), c.changed.end());
    } else {
      placed.emplace();
      for (const std::string& id : c.placed) placed->insert(id_of(s, id));
    }
    const std::vector<NodeId> now = s.tree_ids();
    Json answer = Json::object();
    s.order_step(answer, c.changed, pending, {}, placed, &now);
    EXPECT_EQ(answer, Json({{"place", c.want}}));
  }
}

TEST(OrderStep, PrecisePlacementSkipsElementsOutsideFramesAndGroups) {
  Session s = open_order_board(kFrames);
  const NodeId bare = add_node(s, s.root, NodeKind::Group{}, "BG");
  const NodeId inner = add_node(s, bare, NodeKind::Rectangle{}, "in-bare");
  Json answer = Json::object();
  s.order_step(answer, {"in-bare", "C"}, std::nullopt, {},
               std::unordered_set<NodeId>{inner, id_of(s, "C")});
  EXPECT_EQ(answer["place"], Json::parse(R"([["C", "E"]])"));
}

TEST(OrderStep, WalkPlacementReportsOnlyElementsThatLeftTheirOrder) {
  // B moves to the front of F: A and B both changed, only B was touched by the move.
  Session s = open_order_board(kFrames);
  const NodeId b = id_of(s, "B");
  move_to(s, "B", "F", 0);
  Json answer = Json::object();
  s.order_step(answer, {"A", "B"}, std::nullopt, {b});
  EXPECT_EQ(answer["place"], Json::parse(R"([["B", "F"]])"));

  // The order handed in by the answer is taken and used instead of a new walk.
  const std::vector<NodeId> before = s.sent_order();
  answer = Json::object();
  s.order_step(answer, {"A", "B"}, std::nullopt, {b}, std::nullopt, &before);
  EXPECT_EQ(answer["place"], Json::array());
}

TEST(OrderStep, PendingIdsWithoutPrecisePlacementPlaceEveryOneOfThem) {
  struct Case {
    const char* name;
    std::vector<std::string> changed;
    bool rename_r0;
    std::size_t pairs;
    Json last;
  };
  std::vector<std::string> first65;
  for (int i = 0; i < 65; ++i) first65.push_back("r" + std::to_string(i));
  const Case cases[] = {
      // Too many to climb the tree for.
      {"65 pending", first65, false, 65, Json::array({"r64", "r63"})},
      // The index still maps "r0" to a node whose element id is now another text.
      {"unresolvable id", {"r0", "r1"}, true, 1, Json::array({"r1", "renamed"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = Session::open(Json{{"elements", bare_rectangles(70)}});
    ASSERT_TRUE(opened.ok());
    Session s = std::move(opened).value();
    if (c.rename_r0) s.doc.unjournaled(id_of(s, "r0"))->source_id = "renamed";
    const std::vector<NodeId> before = s.sent_order();
    Json answer = Json::object();
    s.order_step(answer, c.changed,
                 std::unordered_set<std::string>(c.changed.begin(), c.changed.end()), {},
                 std::unordered_set<NodeId>{id_of(s, "r1")}, &before);
    // With pending ids no element counts as kept, so each one follows its predecessor.
    ASSERT_TRUE(answer["place"].is_array());
    ASSERT_EQ(answer["place"].size(), c.pairs);
    EXPECT_EQ(answer["place"].back(), c.last);
  }
}

// ---- node order after insertions --------------------------------------------------------------

TEST(TreeInserting, PutsInsertedNodesAfterTheirAnchor) {
  Session s = open_order_board(R"([
      {"id": "F", "kind": "frame"},
      {"id": "H", "kind": "frame", "frameId": "F"},
      {"id": "A", "kind": "rectangle", "frameId": "H"},
      {"id": "C", "kind": "rectangle"}])");
  const NodeId f = id_of(s, "F");
  const NodeId h = id_of(s, "H");
  const NodeId a = id_of(s, "A");
  const NodeId c = id_of(s, "C");
  ASSERT_EQ(s.sent_order(), (std::vector<NodeId>{s.root, f, h, a, c}));

  const NodeId first = add_node(s, f, NodeKind::Rectangle{}, "first");
  move_to(s, "first", "F", 0);
  const NodeId after_h = add_node(s, f, NodeKind::Frame{}, "after-h");
  const NodeId inside = add_node(s, after_h, NodeKind::Rectangle{}, "inside");
  const auto out = s.tree_inserting({inside, first, after_h});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (std::vector<NodeId>{s.root, f, first, h, a, after_h, inside, c}));
  EXPECT_EQ(*out, s.tree_ids());
}

TEST(TreeInserting, GivesUpWhenPlacingIsNotCheap) {
  Session s = open_order_board(R"([{"id": "F", "kind": "frame"}, {"id": "C", "kind": "rectangle"}])");
  const NodeId f = id_of(s, "F");
  std::unordered_set<NodeId> many;
  for (int i = 0; i < 64; ++i) {
    many.insert(add_node(s, f, NodeKind::Rectangle{}, "m" + std::to_string(i)));
  }
  EXPECT_TRUE(s.tree_inserting(many));
  many.insert(add_node(s, f, NodeKind::Rectangle{}, "m64"));
  EXPECT_EQ(s.tree_inserting(many), std::nullopt);

  // An anchor the last sent order lacks, and a node outside the tree.
  EXPECT_EQ(s.tree_inserting({id_of(s, "m1")}), std::nullopt);
  Node loose = Node::make(s.doc.next_gap_id(), NodeKind::Rectangle{});
  const NodeId loose_id = loose.id;
  s.doc.put_stored(std::move(loose));
  EXPECT_EQ(s.tree_inserting({loose_id}), std::nullopt);
}

// ---- tree shape -------------------------------------------------------------------------------

TEST(TreeShape, ClassifiesTheChangesSinceTheMark) {
  using Kind = TreeShape::Kind;
  struct Case {
    const char* name;
    // Edits the board and names the ids the shape carries.
    std::function<std::vector<std::string>(Session&)> edit;
    std::optional<Kind> want;
  };
  const auto add_rect = [](Session& s, const std::string& parent, const std::string& sid) {
    add_node(s, parent.empty() ? s.root : id_of(s, parent), NodeKind::Rectangle{}, sid);
  };
  const Case cases[] = {
      {"moved and restyled",
       [](Session& s) -> std::vector<std::string> {
         s.doc.get_mut(id_of(s, "A"))->transform.tx += 5;
         s.doc.get_mut(id_of(s, "C"))->opacity = 0.5f;
         return {};
       },
       Kind::Unchanged},
      {"two deleted from one frame",
       [](Session& s) -> std::vector<std::string> {
         (void)s.doc.remove(id_of(s, "A"));
         (void)s.doc.remove(id_of(s, "B"));
         return {"A", "B"};
       },
       Kind::Removed},
      {"frame deleted with its children",
       [](Session& s) -> std::vector<std::string> {
         (void)s.doc.remove(id_of(s, "F"));
         return {"F", "A", "B"};
       },
       Kind::Removed},
      {"one added to a frame",
       [&](Session& s) -> std::vector<std::string> {
         add_rect(s, "F", "N");
         return {"N"};
       },
       Kind::Inserted},
      {"added and deleted again",
       [&](Session& s) -> std::vector<std::string> {
         add_rect(s, "F", "N");
         (void)s.doc.remove(id_of(s, "N"));
         return {};
       },
       Kind::Unchanged},
      {"one added, another deleted",
       [&](Session& s) -> std::vector<std::string> {
         add_rect(s, "F", "N");
         (void)s.doc.remove(id_of(s, "C"));
         return {};
       },
       std::nullopt},
      {"moved to another frame",
       [](Session& s) -> std::vector<std::string> {
         move_to(s, "C", "F", 0);
         return {};
       },
       std::nullopt},
      {"two children reordered",
       [](Session& s) -> std::vector<std::string> {
         move_to(s, "B", "F", 0);
         return {};
       },
       std::nullopt},
      {"inserted without parent",
       [](Session& s) -> std::vector<std::string> {
         const NodeId id = s.doc.next_gap_id();
         s.doc.touch(id);
         s.doc.put_stored(Node::make(id, NodeKind::Rectangle{}));
         s.doc.mark_node_dirty(id);
         return {};
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = open_order_board(R"([
        {"id": "F", "kind": "frame"},
        {"id": "A", "kind": "rectangle", "frameId": "F"},
        {"id": "B", "kind": "rectangle", "frameId": "F"},
        {"id": "C", "kind": "rectangle"}])");
    const std::uint64_t mark = s.doc.dirty.revision;
    // Ids of removed nodes are read before the edit.
    const std::unordered_map<std::string, NodeId> before_ids = s.by_source();
    s.doc.begin_journal();
    const std::vector<std::string> names = c.edit(s);
    const auto shape = shape_from(s.doc, mark, s.doc.journal->before);
    ASSERT_EQ(shape.has_value(), c.want.has_value());
    if (!shape) continue;
    std::unordered_set<NodeId> want_ids;
    for (const std::string& n : names) {
      const auto it = before_ids.find(n);
      want_ids.insert(it != before_ids.end() ? it->second : id_of(s, n));
    }
    EXPECT_EQ(*shape, (TreeShape{*c.want, want_ids}));
  }
}

TEST(TreeShape, GivesNoShapeWithoutTheFactsToJudge) {
  Session s = open_order_board(R"([{"id": "A", "kind": "rectangle"}, {"id": "B", "kind": "rectangle"}])");
  const std::uint64_t mark = s.doc.dirty.revision;
  s.doc.begin_journal();
  s.doc.get_mut(id_of(s, "A"))->transform.tx += 1;
  const auto before = s.doc.journal->before;
  ASSERT_TRUE(shape_from(s.doc, mark, before));

  // A changed node without before-image, with and without other images.
  EXPECT_EQ(shape_from(s.doc, mark, {}), std::nullopt);
  s.doc.mark_node_dirty(id_of(s, "B"));
  EXPECT_EQ(shape_from(s.doc, mark, before), std::nullopt);
  // A mark the change log no longer reaches.
  s.doc.structural_reset();
  EXPECT_EQ(shape_from(s.doc, mark, before), std::nullopt);
}

}  // namespace
}  // namespace zefra_core::session
