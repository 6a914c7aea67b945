#include "zefra_core/session.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/journal.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;
using qd::geom::Affine;
using qd::node::Node;
using qd::node::NodeKind;
using namespace fixtures;

std::vector<std::string> ids_of(const std::vector<std::pair<NodeId, std::string>>& pairs) {
  std::vector<std::string> out;
  for (const auto& p : pairs) out.push_back(p.second);
  return out;
}

// ---- opening ----------------------------------------------------------------------------------

TEST(SessionOpen, FromDocumentNamesIndexesAndOrdersTheBoard) {
  Board b;
  const NodeId frame = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId rect = b.add(frame, NodeKind::Rectangle{});
  const NodeId text = b.add(b.page, NodeKind::Text{}, "T");
  Session s = b.opened();

  EXPECT_EQ(s.root, b.page);
  EXPECT_EQ(s.tree_ids(), (std::vector<NodeId>{b.page, frame, rect, text}));
  EXPECT_EQ(s.sent_order(), s.tree_ids());
  EXPECT_TRUE(s.order_current());
  EXPECT_EQ(s.next_step(), 1u);
  const std::string rect_id = "n" + std::to_string(rect.value);
  EXPECT_EQ(s.doc.get(rect)->source_id, rect_id);
  EXPECT_EQ(s.node("F"), frame);
  EXPECT_EQ(s.node(rect_id), rect);
  EXPECT_EQ(s.node("T"), text);
  EXPECT_FALSE(s.doc.get(b.page)->source_id);
  EXPECT_EQ(s.by_source().size(), 3u);
  EXPECT_EQ(s.tree_problem(), std::nullopt);
  // Nothing from before the load can be answered by the change log.
  std::vector<NodeId> changed, removed;
  EXPECT_FALSE(s.doc.dirty_changes_since(s.doc.dirty.revision - 1, changed, removed));
}

TEST(SessionOpen, FromDocumentRefusesWhatItCannotRead) {
  Board empty;
  Json no_page = qd::to_tree(empty.doc);
  no_page["pages"] = Json::array();
  no_page["nodes"] = Json::object();
  struct Case {
    const char* name;
    Json stored;
    std::string want;  // empty: any reader message
  };
  const Case cases[] = {
      {"number", 5, ""},
      {"nodes not a map", Json{{"nodes", 3}}, ""},
      {"no page", no_page, "a document without a page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = Session::from_document(c.stored);
    ASSERT_FALSE(s.ok());
    if (c.want.empty()) {
      EXPECT_FALSE(s.error().empty());
    } else {
      EXPECT_EQ(s.error(), c.want);
    }
  }
}

TEST(SessionOpen, DetachesChildrenBelowTheDepthCap) {
  struct Case {
    std::size_t levels;  // nodes in one chain below the page
    std::size_t detached;
  };
  const Case cases[] = {{127, 0}, {128, 0}, {129, 1}, {130, 1}, {400, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levels);
    Board b;
    std::vector<NodeId> chain{b.page};
    for (std::size_t i = 0; i < c.levels; ++i)
      chain.push_back(b.add(chain.back(), NodeKind::Frame{}));
    testing::internal::CaptureStderr();
    Session s = b.opened();
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.detached == 0) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(s.tree_ids().size(), c.levels + 1);
      continue;
    }
    EXPECT_EQ(err, "board document repaired on open: 1 subtrees nested deeper than 128 detached\n");
    EXPECT_TRUE(s.doc.get(chain[128])->children.empty());
    ASSERT_NE(s.doc.get(chain[129]), nullptr);
    EXPECT_FALSE(s.doc.get(chain[129])->parent);
    EXPECT_EQ(s.tree_ids().size(), 129u);
    EXPECT_EQ(s.path_of(chain[129]), std::nullopt);
  }
}

TEST(SessionOpen, CapDepthCountsEachDetachedChildAndWalksEachNodeOnce) {
  Board b;
  NodeId deep = b.page;
  for (int i = 0; i < 128; ++i) deep = b.add(deep, NodeKind::Frame{});
  b.add(deep, NodeKind::Rectangle{});
  b.add(deep, NodeKind::Rectangle{});
  // A child entry naming a node that is gone is not counted.
  b.doc.get_mut(deep)->children.push_back(NodeId{9999});
  const std::uint64_t rev = b.doc.dirty.revision;
  EXPECT_EQ(cap_depth(b.doc), 2u);
  EXPECT_GT(b.doc.dirty.revision, rev);
  EXPECT_EQ(cap_depth(b.doc), 0u);
}

TEST(SessionOpen, DocumentWritesTheStoredDocument) {
  Board b;
  b.add(b.page, NodeKind::Rectangle{}, "R");
  Session s = b.opened();
  const auto again = Session::from_document(s.document());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->doc, s.doc);
}

// "XXXXXXXX-XXXX-4XXX-8XXX-XXXXXXXXXXXX" in upper-case hexadecimal.
bool has_uuid_shape(const std::string& id) {
  constexpr std::string_view kShape = "HHHHHHHH-HHHH-4HHH-8HHH-HHHHHHHHHHHH";
  if (id.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (kShape[i] == 'H' ? !hex : c != kShape[i]) return false;
  }
  return true;
}

TEST(SessionIds, FreshIdsHaveTheUuidShape) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = fresh_id();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(has_uuid_shape(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

// ---- element ids and the index ----------------------------------------------------------------

TEST(SessionIds, ElementIdFollowsTheRole) {
  Board b;
  struct Case {
    const char* name;
    std::optional<std::string> sid;
    Data data;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"plain with source id", "A", {}, "A"},
      {"plain without source id", std::nullopt, {}, "n?"},
      {"other role", "B", {{"zefra.role", "photo"}}, "B"},
      {"group", "G", kGroupRole, std::nullopt},
      {"layout group", "L", layout_group(R"({"id":"F1","kind":"frame"})"), "F1"},
      {"layout group, not JSON", "L", layout_group("{id"), std::nullopt},
      {"layout group, array", "L", layout_group("[]"), std::nullopt},
      {"layout group, numeric id", "L", layout_group(R"({"id":7})"), std::nullopt},
      {"layout group, no record", "L", {{"zefra.role", "layoutGroup"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NodeId id = b.add(b.page, NodeKind::Frame{}, c.sid, c.data);
    Session s = b.bare();
    auto want = c.want;
    if (want == "n?") want = "n" + std::to_string(id.value);
    EXPECT_EQ(s.element_id(id), want);
  }
  EXPECT_EQ(b.bare().element_id(NodeId{9999}), std::nullopt);
}

TEST(SessionIndex, NamesNodesWithoutIdsAfterTakenNames) {
  qd::Document doc;
  const auto put = [&](std::uint64_t id, NodeKind kind, std::optional<std::string> sid) {
    Node n = Node::make(NodeId{id}, std::move(kind));
    n.source_id = std::move(sid);
    doc.put_stored(std::move(n));
  };
  put(1, NodeKind::Page{}, std::nullopt);
  put(2, NodeKind::Rectangle{}, "n7");
  put(3, NodeKind::Rectangle{}, "n12-1");
  put(7, NodeKind::Rectangle{}, std::nullopt);
  put(12, NodeKind::Rectangle{}, std::nullopt);
  put(20, NodeKind::Rectangle{}, "n7-1");
  Session s;
  s.doc = doc;
  s.root = NodeId{1};
  const std::uint64_t rev = s.doc.dirty.revision;
  s.index();
  EXPECT_EQ(s.doc.get(NodeId{7})->source_id, "n7-2");
  EXPECT_EQ(s.doc.get(NodeId{12})->source_id, "n12");
  EXPECT_FALSE(s.doc.get(NodeId{1})->source_id);
  // Naming is not an edit: no change mark.
  EXPECT_EQ(s.doc.dirty.revision, rev);
  const std::unordered_map<std::string, NodeId> want{{"n7", NodeId{2}},
                                                     {"n12-1", NodeId{3}},
                                                     {"n7-2", NodeId{7}},
                                                     {"n12", NodeId{12}},
                                                     {"n7-1", NodeId{20}}};
  EXPECT_EQ(s.by_source(), want);
}

TEST(SessionIndex, KeepsAMatchingIndexAndRebuildsAStaleOne) {
  Board b;
  const NodeId a = b.add(b.page, NodeKind::Rectangle{}, "A");
  const NodeId c = b.add(b.page, NodeKind::Rectangle{}, "C");
  struct Case {
    const char* name;
    std::function<void(Session&)> change;
    std::unordered_map<std::string, NodeId> want;
  };
  const Case cases[] = {
      {"unchanged", [](Session&) {}, {{"A", a}, {"C", c}}},
      {"new node without id gets added",
       [&](Session& s) {
         Node n = Node::make(NodeId{50}, NodeKind::Rectangle{});
         (void)s.doc.insert(b.page, n);
       },
       {{"A", a}, {"C", c}, {"n50", NodeId{50}}}},
      {"renamed node",
       [&](Session& s) { s.doc.get_mut(c)->source_id = "D"; },
       {{"A", a}, {"D", c}}},
      {"removed node", [&](Session& s) { (void)s.doc.remove(c); }, {{"A", a}}},
      {"two nodes share an id, the higher wins",
       [&](Session& s) {
         s.doc.get_mut(a)->source_id = "C";
       },
       {{"C", c}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Session s = b.opened();
    k.change(s);
    s.index();
    EXPECT_EQ(s.by_source(), k.want);
  }
}

// ---- walks --------------------------------------------------------------------------------------

// page
// ├── frame F ── rect R, group G ── rect S
// ├── vector V ── rect X            (a vector's children are not board elements)
// ├── group G2 ── layout group (record "L1") ── rect Y
// └── group G3 ── group G4 ── rect Z
struct Walked : Board {
  NodeId f, r, g, sq, v, x, g2, lg, y, g3, g4, z;
  Walked() {
    f = add(page, NodeKind::Frame{}, "F");
    r = add(f, NodeKind::Rectangle{}, "R");
    g = add(f, NodeKind::Group{}, "G", kGroupRole);
    sq = add(g, NodeKind::Rectangle{}, "S");
    v = add(page, NodeKind::Vector{}, "V");
    x = add(v, NodeKind::Rectangle{}, "X");
    g2 = add(page, NodeKind::Group{}, "G2", kGroupRole);
    lg = add(g2, NodeKind::Frame{}, "LG", layout_group(R"({"id":"L1"})"));
    y = add(lg, NodeKind::Rectangle{}, "Y");
    g3 = add(page, NodeKind::Group{}, "G3", kGroupRole);
    g4 = add(g3, NodeKind::Group{}, "G4", kGroupRole);
    z = add(g4, NodeKind::Rectangle{}, "Z");
  }
};

TEST(SessionWalk, ElementWalkSkipsGroupsAndChildrenOfNonFrames) {
  Walked w;
  Session s = w.opened();
  EXPECT_EQ(ids_of(s.element_nodes()),
            (std::vector<std::string>{"F", "R", "S", "V", "L1", "Y", "Z"}));
  EXPECT_EQ(ids_of(element_nodes_of(s)), ids_of(s.element_nodes()));
  std::vector<std::string> sub;
  walk_elements_of::visit(s, w.g, [&](NodeId, const std::string& id) { sub.push_back(id); });
  EXPECT_EQ(sub, std::vector<std::string>{"S"});

  s.root = NodeId{9999};
  EXPECT_TRUE(s.element_nodes().empty());
}

TEST(SessionWalk, TreeQueries) {
  Walked w;
  Session s = w.opened();
  std::vector<NodeId> under;
  s.under(w.f, under);
  EXPECT_EQ(under, (std::vector<NodeId>{w.f, w.r, w.g, w.sq}));
  under.clear();
  s.under(NodeId{9999}, under);
  EXPECT_EQ(under, std::vector<NodeId>{NodeId{9999}});

  EXPECT_EQ(s.element_ids_under({w.g3, NodeId{9999}, w.v, w.g2}),
            (std::vector<std::string>{"Z", "V", "L1"}));

  EXPECT_EQ(s.in_tree_order({w.z, NodeId{9999}, w.r}),
            (std::vector<NodeId>{w.r, w.z, NodeId{9999}}));
  EXPECT_EQ(s.in_tree_order({NodeId{9999}}), std::vector<NodeId>{NodeId{9999}});
  // Any mix of the tree's nodes, ancestors and the root included, comes back in walk order.
  const std::vector<NodeId> walk = s.tree_ids();
  std::vector<NodeId> mixed(walk.rbegin(), walk.rend());
  std::rotate(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(mixed.size() / 3),
              mixed.end());
  EXPECT_EQ(s.in_tree_order(mixed), walk);

  struct TopCase {
    NodeId node, want;
  };
  for (const TopCase& c : {TopCase{w.z, w.g3}, TopCase{w.sq, w.g}, TopCase{w.r, w.r},
                           TopCase{NodeId{9999}, NodeId{9999}}}) {
    SCOPED_TRACE(c.node.value);
    EXPECT_EQ(s.top_in_parent(c.node), c.want);
  }

  struct PathCase {
    NodeId node;
    std::optional<std::vector<std::size_t>> want;
  };
  const PathCase paths[] = {
      {w.page, std::vector<std::size_t>{}},
      {w.sq, std::vector<std::size_t>{0, 1, 0}},
      {w.z, std::vector<std::size_t>{3, 0, 0}},
      {NodeId{9999}, std::nullopt},
  };
  for (const PathCase& c : paths) {
    SCOPED_TRACE(c.node.value);
    EXPECT_EQ(s.path_of(c.node), c.want);
  }
  // A node its parent does not list has no path.
  s.doc.get_mut(w.f)->children.clear();
  EXPECT_EQ(s.path_of(w.r), std::nullopt);
}

TEST(SessionWalk, ChainOfCollectsGroupsLayoutGroupAndFrame) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId g_out = b.add(f, NodeKind::Group{}, "GO", kGroupRole);
  const NodeId lg = b.add(g_out, NodeKind::Frame{}, "LG", layout_group(R"({"id":"L"})"));
  const NodeId g_mid = b.add(lg, NodeKind::Group{}, "GM", kGroupRole);
  const NodeId g_in = b.add(g_mid, NodeKind::Group{}, "GI", kGroupRole);
  const NodeId leaf = b.add(g_in, NodeKind::Rectangle{}, "X");
  const NodeId top = b.add(b.page, NodeKind::Rectangle{}, "T");
  const NodeId in_group = b.add(g_out, NodeKind::Rectangle{}, "Y");
  Session s = b.bare();
  struct Case {
    const char* name;
    NodeId node;
    Chain want;
  };
  const Case cases[] = {
      {"groups nearest first, stop at the layout group", leaf, {"F", "LG", {"GI", "GM"}}},
      {"on the page", top, {std::nullopt, std::nullopt, {}}},
      {"group in a frame", in_group, {"F", std::nullopt, {"GO"}}},
      {"missing", NodeId{9999}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chain_of(s, c.node), c.want);
  }
}

TEST(SessionCheck, TreeProblemNamesTheFirstInconsistency) {
  struct Case {
    const char* name;
    std::function<void(Session&, NodeId a, NodeId b, NodeId c)> damage;
    std::optional<std::string> want;
  };
  // Nodes: page 1, frame A 2 holding rect B 3, rect C 4 on the page.
  const Case cases[] = {
      {"healthy", [](Session&, NodeId, NodeId, NodeId) {}, std::nullopt},
      {"listed twice",
       [](Session& s, NodeId a, NodeId, NodeId c) { s.doc.unjournaled(a)->children.push_back(c); },
       "NodeId(4) listed twice (again under NodeId(2) Some(\"A\"))"},
      {"missing child",
       [](Session& s, NodeId a, NodeId, NodeId) { s.doc.unjournaled(a)->children.push_back(NodeId{77}); },
       "Some(\"A\") lists missing NodeId(77)"},
      {"wrong parent link",
       [](Session& s, NodeId, NodeId b, NodeId) { s.doc.unjournaled(b)->parent.reset(); },
       "Some(\"B\") (NodeId(3)) under Some(\"A\") (NodeId(2)) names parent None"},
      {"escaped text",
       [](Session& s, NodeId a, NodeId b, NodeId c) {
         s.doc.unjournaled(a)->source_id = "say \"hi\"\\";
         s.doc.unjournaled(b)->parent = c;
       },
       "Some(\"B\") (NodeId(3)) under Some(\"say \\\"hi\\\"\\\\\") (NodeId(2)) names parent "
       "Some(NodeId(4))"},
      {"stale index",
       [](Session& s, NodeId, NodeId b, NodeId) {
         const auto held = s.by_source();
         for (const auto& entry : held) s.unindex_source(entry.first);
         s.index_source("Q", b);
       },
       "by_source Q \u2192 NodeId(3) wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    const NodeId na = b.add(b.page, NodeKind::Frame{}, "A");
    const NodeId nb = b.add(na, NodeKind::Rectangle{}, "B");
    const NodeId nc = b.add(b.page, NodeKind::Rectangle{}, "C");
    Session s = b.opened();
    c.damage(s, na, nb, nc);
    EXPECT_EQ(s.tree_problem(), c.want);
  }
}

TEST(SessionOpen, OpenConvertsBoardJson) {
  const Json board = Json::parse(R"({"elements": [
      {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 200, "height": 200},
      {"id": "A", "kind": "rectangle", "x": 10, "y": 20, "width": 30, "height": 40, "frameId": "F"},
      {"id": "B", "kind": "ellipse", "x": 300, "y": 0, "width": 5, "height": 5}]})");
  auto s = Session::open(board);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(ids_of(s->element_nodes()), (std::vector<std::string>{"F", "A", "B"}));
  EXPECT_EQ(s->sent_order(), s->tree_ids());
  EXPECT_EQ(s->tree_problem(), std::nullopt);
  const auto a = element_of(*s, *s->node("A"));
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)["x"], 10);
  EXPECT_EQ((*a)["y"], 20);
  EXPECT_EQ((*a)["frameId"], "F");
}

TEST(SessionOpen, OpenDetachesNestingBelowTheDepthCap) {
  Json groups = Json::array();
  for (int i = 0; i < 200; ++i) groups.push_back("G" + std::to_string(i));
  const Json board = {
      {"elements", Json::array({{{"id", "A"}, {"kind", "rectangle"}, {"groupIds", groups}}})}};
  testing::internal::CaptureStderr();
  auto s = Session::open(board);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(err, "board opened: 1 parts nested deeper than 128 detached\n");
  EXPECT_EQ(s->tree_ids().size(), 129u);
  EXPECT_EQ(s->tree_problem(), std::nullopt);
}

TEST(SessionOpen, RebuildKeepsViewsAndCompactAndDropsHistory) {
  auto s = Session::open(Json::parse(R"({"elements": [{"id": "A", "kind": "rectangle"}]})"));
  ASSERT_TRUE(s.ok()) << s.error();
  s->views.resize(2);
  s->add_step(qd::Journal{});
  s->add_step(qd::Journal{}, std::nullopt, true);
  s->set_compact();
  ASSERT_TRUE(s->rebuild(Json::parse(R"({"elements": [{"id": "B", "kind": "rectangle"}]})")).ok());
  EXPECT_EQ(s->views.size(), 2u);
  EXPECT_TRUE(s->undo_steps().empty());
  EXPECT_TRUE(s->redo_steps().empty());
  EXPECT_EQ(s->next_step(), 1u);
  EXPECT_TRUE(s->compact());
  EXPECT_FALSE(s->node("A"));
  EXPECT_TRUE(s->node("B"));
  // Seeded again: the shell holds the rebuilt board whole.
  EXPECT_EQ(s->sent_hashes().count("B"), 1u);
  EXPECT_EQ(s->sent_hashes().count("A"), 0u);
}

// ---- element records --------------------------------------------------------------------------

TEST(SessionRecords, ElementOfGivesNoneForNonElements) {
  Board b;
  const NodeId group = b.add(b.page, NodeKind::Group{}, "G",
                             {{"zefra.role", "group"}, {"zefra.frameElement", R"({"id":"X"})"}});
  const NodeId array = b.add(b.page, NodeKind::Frame{}, "L1", layout_group("[]"));
  const NodeId broken = b.add(b.page, NodeKind::Frame{}, "L2", layout_group("{oops"));
  Session s = b.bare();
  for (const NodeId id : {b.page, group, array, broken, NodeId{9999}}) {
    SCOPED_TRACE(id.value);
    EXPECT_EQ(element_of(s, id), std::nullopt);
    EXPECT_EQ(s.place(id), std::nullopt);
  }
}

TEST(SessionRecords, LayoutGroupKeepsStoredGeometryWhileItMatches) {
  Board b;
  const NodeId lg =
      b.add(b.page, NodeKind::Frame{}, "LG",
            layout_group(R"({"id":"L","x":12.34567,"y":0,"width":100,"height":50,"extra":true})"),
            Affine::translate(12.34567f, 0));
  b.doc.get_mut(lg)->size = {100, 50};
  Session s = b.bare();
  auto rec = element_of(s, lg);
  ASSERT_TRUE(rec);
  EXPECT_EQ((*rec)["x"], 12.34567);
  EXPECT_EQ((*rec)["width"], 100);
  EXPECT_EQ((*rec)["extra"], true);
  EXPECT_TRUE(rec->contains("fillColor"));
  EXPECT_TRUE(rec->contains("cornerRadius"));

  s.doc.get_mut(lg)->transform.tx += 10;
  rec = element_of(s, lg);
  ASSERT_TRUE(rec);
  EXPECT_EQ((*rec)["x"], 22.3457);
}

TEST(SessionRecords, OrdinaryElementCarriesItsContainersAndAPositiveZeroAngle) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId g = b.add(f, NodeKind::Group{}, "G", kGroupRole);
  const NodeId r = b.add(g, NodeKind::Rectangle{}, "R", {}, Affine{1, -0.0f, 0, 1, 3, 4});
  Session s = b.bare();
  const auto rec = element_of(s, r);
  ASSERT_TRUE(rec);
  EXPECT_EQ((*rec)["id"], "R");
  EXPECT_EQ((*rec)["frameId"], "F");
  EXPECT_EQ((*rec)["groupIds"], Json::array({"G"}));
  ASSERT_TRUE((*rec)["angle"].is_number());
  EXPECT_FALSE(std::signbit((*rec)["angle"].get<double>()));
}

TEST(SessionRecords, PlacePrefersStoredGeometryWhenClose) {
  struct Case {
    const char* name;
    std::optional<std::string> geometry;
    std::optional<std::string> role;
    double want_x;
  };
  const Case cases[] = {
      {"stored and close", "12.34567,0,100,50,0,1", std::nullopt, 12.34567},
      {"stored but far", "40,0,100,50,0,1", std::nullopt, 12.3457},
      {"too few numbers", "12.34567,0,100", std::nullopt, 12.3457},
      {"role set: record path", "12.34567,0,100,50,0,1", "photo", 12.34567},
      {"no stored geometry", std::nullopt, std::nullopt, 12.3457},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    Data data;
    if (c.geometry) data["zefra.geometry"] = *c.geometry;
    if (c.role) data["zefra.role"] = *c.role;
    const NodeId n =
        b.add(b.page, NodeKind::Rectangle{}, std::nullopt, data, Affine::translate(12.34567f, 0));
    b.doc.get_mut(n)->size = {100, 50};
    Session s = b.bare();
    const auto p = s.place(n);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, "n" + std::to_string(n.value));
    EXPECT_DOUBLE_EQ(p->second[0], c.want_x);
    EXPECT_DOUBLE_EQ(p->second[2], 100);
    const auto rec = element_of(s, n);
    ASSERT_TRUE(rec);
    EXPECT_EQ((*rec)["id"], p->first);
  }
}

// ---- world transforms and target sets ---------------------------------------------------------

TEST(SessionWorld, SetWorldKeepsChildrenAndHoldWorldTakesThemAlong) {
  struct Case {
    const char* name;
    bool hold;
    float child_dx;
  };
  for (const Case& c : {Case{"set", false, 0}, Case{"hold", true, 90}}) {
    SCOPED_TRACE(c.name);
    Board b;
    const NodeId f = b.add(b.page, NodeKind::Frame{}, "F", {}, Affine::translate(10, 10));
    const NodeId c1 = b.add(f, NodeKind::Rectangle{}, "C1", {}, Affine::translate(5, 5));
    const NodeId c2 = b.add(f, NodeKind::Rectangle{}, "C2", {}, Affine::translate(20, 0));
    Session s = b.opened();
    const qd::Document before = s.doc;
    s.doc.begin_journal();
    const Affine w = Affine::translate(100, 10);
    c.hold ? s.hold_world(f, w) : s.set_world(f, w);
    EXPECT_EQ(s.doc.world_transform(f), w);
    EXPECT_EQ(s.doc.world_transform(c1), Affine::translate(15 + c.child_dx, 15));
    EXPECT_EQ(s.doc.world_transform(c2), Affine::translate(30 + c.child_dx, 10));
    // Every write went through the journal.
    (void)s.doc.restore(std::move(*s.doc.journal));
    EXPECT_EQ(s.doc, before);
  }
}

TEST(SessionWorld, SingularParentCountsAsIdentity) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F", {}, Affine{0, 0, 0, 0, 7, 7});
  const NodeId leaf = b.add(f, NodeKind::Rectangle{}, "L");
  const NodeId top = b.add(b.page, NodeKind::Rectangle{}, "T");
  Session s = b.opened();
  const Affine w{0.5f, 0, 0, 2, 3, 4};
  for (const NodeId id : {leaf, top}) {
    SCOPED_TRACE(id.value);
    s.set_world(id, w);
    EXPECT_EQ(s.doc.get(id)->transform, w);
    s.hold_world(id, Affine::translate(1, 1));
    EXPECT_EQ(s.doc.get(id)->transform, Affine::translate(1, 1));
  }
}

TEST(SessionWorld, WorldsInRecordsTrueWorldOfEverySubtreeNode) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F", {}, Affine::translate(100, 0));
  const NodeId inner = b.add(f, NodeKind::Frame{}, "I", {}, Affine::translate(10, 0));
  const NodeId leaf = b.add(inner, NodeKind::Rectangle{}, "L", {}, Affine::translate(1, 0));
  Session s = b.opened();
  // A root nested in a moved frame is recorded at its place on the board.
  const WorldSnapshot snap = s.worlds_in({inner, NodeId{9999}});
  ASSERT_EQ(snap.size(), 2u);
  EXPECT_EQ(snap.at(inner).first, Affine::translate(110, 0));
  EXPECT_EQ(snap.at(leaf).first, Affine::translate(111, 0));
  EXPECT_EQ(snap.at(leaf).second, (qd::geom::Vec2{10, 10}));
}

TEST(SessionWorld, NormalizeCollapsesCompleteGroups) {
  Board b;
  const NodeId g = b.add(b.page, NodeKind::Group{}, "G", kGroupRole);
  const NodeId a = b.add(g, NodeKind::Rectangle{}, "A");
  const NodeId c = b.add(g, NodeKind::Rectangle{}, "C");
  const NodeId inner = b.add(g, NodeKind::Group{}, "I", kGroupRole);
  const NodeId d = b.add(inner, NodeKind::Rectangle{}, "D");
  const NodeId e = b.add(inner, NodeKind::Rectangle{}, "E");
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId x = b.add(f, NodeKind::Rectangle{}, "X");
  const NodeId y = b.add(f, NodeKind::Rectangle{}, "Y");
  Session s = b.opened();
  struct Case {
    const char* name;
    std::vector<NodeId> in, want;
  };
  const Case cases[] = {
      {"inner group complete", {e, d}, {inner}},
      {"nested complete groups to the outermost", {a, c, d, e}, {g}},
      {"two of three", {a, c}, {a, c}},
      {"frame children stay", {x, y}, {x, y}},
      {"mixed", {y, d, e, a}, {a, inner, y}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(s.normalize(k.in), k.want);
  }
}

TEST(SessionWorld, NearSetAddsAncestorsOnce) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId a = b.add(f, NodeKind::Rectangle{}, "A");
  Session s = b.opened();
  struct Case {
    const char* name;
    Json value;
    std::optional<std::set<NodeId>> want;
  };
  const Case cases[] = {
      {"child and parent", Json::array({"A", "F", 3}), std::set<NodeId>{a, f, b.page}},
      {"unknown id", Json::array({"nope"}), std::set<NodeId>{}},
      {"not an array", "A", std::nullopt},
      {"absent", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.near_set(c.value), c.want);
  }
}

// ---- edit transactions ------------------------------------------------------------------------

TEST(SessionEdit, EditTakesEachNodeThroughTheJournalOnce) {
  Board b;
  const NodeId r = b.add(b.page, NodeKind::Rectangle{}, "R");
  Session s = b.opened();
  const qd::Document before = s.doc;
  s.doc.begin_journal();
  const std::uint64_t rev = s.doc.dirty.revision;
  edit::Edit e;
  EXPECT_EQ(e.node(s.doc, NodeId{9999}), nullptr);
  EXPECT_TRUE(s.doc.journal->before.empty());
  EXPECT_EQ(s.doc.dirty.revision, rev);

  e.node(s.doc, r)->opacity = 0.5f;
  e.node(s.doc, r)->opacity = 0.25f;
  ASSERT_EQ(s.doc.journal->before.size(), 1u);
  (void)s.doc.restore(std::move(*s.doc.journal));
  EXPECT_EQ(s.doc, before);
}

TEST(SessionEdit, TransactionAppliesAtOnceAndTheJournalUndoesItWhole) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId r = b.add(b.page, NodeKind::Rectangle{}, "R");
  const NodeId gone = b.add(b.page, NodeKind::Rectangle{}, "D");
  Session s = b.opened();
  const qd::Document before = s.doc;
  s.doc.begin_journal();
  edit::Tx tx;
  using Cmd = qd::Command;
  EXPECT_TRUE(tx.cmd(s.doc, Cmd{Cmd::Move{r, f, 0}}).ok());
  // Later steps see earlier ones: the moved node already has its new parent.
  EXPECT_EQ(tx.edit.node(s.doc, r)->parent, f);
  tx.edit.node(s.doc, r)->opacity = 0.5f;
  EXPECT_TRUE(tx.cmd(s.doc, Cmd{Cmd::RemoveSubtree{gone}}).ok());
  EXPECT_TRUE(
      tx.cmd(s.doc, Cmd{Cmd::InsertSubtree{{Node::make(NodeId{500}, NodeKind::Ellipse{})}, f, 1}})
          .ok());
  const auto failed = tx.cmd(s.doc, Cmd{Cmd::Move{NodeId{9999}, f, 0}});
  EXPECT_FALSE(failed.ok());
  const auto done = tx.commit(s.doc);
  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(*done);
  (void)s.doc.restore(std::move(*s.doc.journal));
  // The id counter keeps its raise, so a restored board never hands out an id twice.
  EXPECT_EQ(s.doc.nodes(), before.nodes());
  EXPECT_EQ(s.doc.pages, before.pages);
}

TEST(SessionEdit, TransactionWhoseCommandsAllFailStillCommits) {
  Board b;
  Session s = b.opened();
  edit::Tx tx;
  using Cmd = qd::Command;
  EXPECT_FALSE(tx.cmd(s.doc, Cmd{Cmd::RemoveSubtree{NodeId{9999}}}).ok());
  EXPECT_FALSE(tx.cmd(s.doc, Cmd{Cmd::Move{NodeId{9998}, s.root, 0}}).ok());
  const auto done = tx.commit(s.doc);
  ASSERT_TRUE(done.ok());
  EXPECT_TRUE(*done);
}

// ---- steps and recovery -----------------------------------------------------------------------

// A journal of `size` before-images of ids that never existed.
qd::Journal journal_of(std::size_t size) {
  qd::Journal j;
  for (std::size_t i = 0; i < size; ++i) j.before.emplace_back(NodeId{100000 + i}, std::nullopt);
  return j;
}

TEST(SessionSteps, TrimKeepsTheHistoryWithinItsLimits) {
  struct Case {
    const char* name;
    std::vector<std::size_t> undo_sizes, redo_sizes;
    std::vector<std::uint64_t> want_undo;
  };
  const Case cases[] = {
      {"21 small steps keep the newest 20",
       std::vector<std::size_t>(21, 1),
       {},
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
      {"total above the limit drops the oldest", {60000, 30000, 20000}, {}, {2, 3}},
      {"redo steps count towards the total", {50000, 30000}, {30000}, {2}},
      {"one oversized step stays", {150000}, {}, {1}},
      {"within limits nothing goes", {40000, 40000, 20000}, {}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    for (const std::size_t size : c.undo_sizes) s.add_step(journal_of(size), Shift{});
    for (const std::size_t size : c.redo_sizes) s.add_step(journal_of(size), std::nullopt, true);
    s.trim_steps();
    std::vector<std::uint64_t> got;
    for (const auto& step : s.undo_steps()) got.push_back(step.first);
    EXPECT_EQ(got, c.want_undo);
    for (const auto& entry : s.step_shifts()) {
      EXPECT_TRUE(std::find(got.begin(), got.end(), entry.first) != got.end()) << entry.first;
    }
    EXPECT_EQ(s.step_shifts().size(), got.size());
  }
}

TEST(SessionSteps, KeepingMakesOneStepOnlyWhenAskedAndSomethingChanged) {
  struct Case {
    const char* name;
    bool keep;
    std::size_t extra_images;  // before-images added besides the one real change
    bool change;
    bool want_step;
  };
  const Case cases[] = {
      {"flag clear", false, 0, true, false},
      {"flag set and a change", true, 0, true, true},
      {"flag set, nothing changed", true, 0, false, false},
      {"exactly the step limit", true, kMaxStepSize - 1, true, true},
      {"above the step limit", true, kMaxStepSize, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b;
    const NodeId r = b.add(b.page, NodeKind::Rectangle{}, "R");
    Session s = b.opened();
    s.add_step(qd::Journal{}, std::nullopt, true);
    s.set_keep_next(c.keep);
    const int result = s.keeping([&](Session& in) {
      if (c.change) in.doc.get_mut(r)->opacity = 0.5f;
      if (in.doc.journal) {
        auto extra = journal_of(c.extra_images);
        in.doc.journal->before.insert(in.doc.journal->before.end(), extra.before.begin(),
                                      extra.before.end());
      }
      return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(s.keep_next());
    EXPECT_FALSE(s.doc.journal);
    EXPECT_EQ(s.doc.get(r)->opacity, c.change ? 0.5f : 1.0f);
    if (c.want_step) {
      EXPECT_EQ(s.last_kept_step(), 2u);
      ASSERT_EQ(s.undo_steps().size(), 1u);
      EXPECT_EQ(s.undo_steps().back().first, 2u);
      EXPECT_TRUE(s.redo_steps().empty());
      EXPECT_EQ(s.next_step(), 3u);
    } else {
      EXPECT_EQ(s.last_kept_step(), 0u);
      EXPECT_TRUE(s.undo_steps().empty());
      // A change too large for a step leaves no older step that could replay over it.
      EXPECT_EQ(s.redo_steps().size(), c.extra_images + (c.change ? 1 : 0) > kMaxStepSize ? 0u : 1u);
      EXPECT_EQ(s.next_step(), 2u);
    }
  }
}

TEST(SessionSteps, KeepingKeepsTheStepOfACallThatReportsFailure) {
  Board b;
  const NodeId r = b.add(b.page, NodeKind::Rectangle{}, "R");
  Session s = b.opened();
  s.set_keep_next(true);
  const auto result = s.keeping([&](Session& in) -> std::optional<Structural> {
    in.doc.get_mut(r)->opacity = 0.5f;
    return Structural{Structural::Kind::Moved, "R"};
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(to_string(*result), "Moved(\"R\")");
  EXPECT_EQ(s.last_kept_step(), 1u);
  EXPECT_EQ(s.undo_steps().size(), 1u);
}

TEST(SessionSteps, KeepingRollsBackACallThatThrows) {
  Board b;
  const NodeId r = b.add(b.page, NodeKind::Rectangle{}, "R");
  const NodeId gone = b.add(b.page, NodeKind::Rectangle{}, "G");
  Session s = b.opened();
  const qd::Document before = s.doc;
  s.set_keep_next(true);
  EXPECT_THROW(s.keeping([&](Session& in) -> int {
    in.doc.get_mut(r)->opacity = 0.5f;
    (void)in.doc.remove(gone);
    throw std::runtime_error("midway");
  }),
               std::runtime_error);
  EXPECT_FALSE(s.doc.journal);
  EXPECT_EQ(s.doc.nodes(), before.nodes());
  EXPECT_EQ(s.last_kept_step(), 0u);
  EXPECT_TRUE(s.undo_steps().empty());
  EXPECT_EQ(s.tree_problem(), std::nullopt);
  // The next kept call journals and keeps as usual.
  s.set_keep_next(true);
  (void)s.keeping([&](Session& in) {
    in.doc.get_mut(r)->opacity = 0.25f;
    return 0;
  });
  EXPECT_EQ(s.undo_steps().size(), 1u);
}

TEST(SessionSteps, StructuralTextQuotesTheId) {
  EXPECT_EQ(to_string(Structural{Structural::Kind::Unknown, "a\"b\\c"}),
            "Unknown(\"a\\\"b\\\\c\")");
  EXPECT_EQ(to_string(Structural{Structural::Kind::Moved, ""}), "Moved(\"\")");
}

TEST(SessionRecovery, RollsBackTheJournalAndTheInPlaceMoves) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId inner = b.add(f, NodeKind::Rectangle{}, "I");
  const NodeId moved =
      b.add(b.page, NodeKind::Rectangle{}, "M", {{"zefra.geometry", "0,0,10,10,0,1"}});
  const NodeId edited = b.add(b.page, NodeKind::Rectangle{}, "E");
  Session s = b.opened();
  const qd::Document before = s.doc;
  const std::uint64_t rev = s.doc.dirty.revision;

  s.set_keep_next(true);
  s.doc.begin_journal();
  s.doc.get_mut(edited)->opacity = 0.25f;
  (void)s.doc.remove(inner);
  // An in-place move: outside the journal, recorded as the pending shift.
  s.move_by({"M", "F"}, true, 5, 0);
  ASSERT_TRUE(s.pending_shift());
  EXPECT_EQ(s.doc.get(moved)->transform, Affine::translate(5, 0));

  s.recover_from_panic();
  EXPECT_EQ(s.doc.nodes(), before.nodes());
  EXPECT_FALSE(s.doc.journal);
  EXPECT_FALSE(s.pending_shift());
  EXPECT_TRUE(s.shifted().empty());
  EXPECT_FALSE(s.keep_next());
  EXPECT_EQ(s.sent_order(), s.tree_ids());
  EXPECT_TRUE(s.order_current());
  EXPECT_EQ(s.tree_problem(), std::nullopt);
  // The next answer since any earlier revision must be the whole board.
  std::vector<NodeId> changed, removed;
  EXPECT_FALSE(s.doc.dirty_changes_since(rev, changed, removed));
}

TEST(SessionShift, ReplayRestoresGeometryAndMarksDescendants) {
  Board b;
  const NodeId f = b.add(b.page, NodeKind::Frame{}, "F");
  const NodeId child = b.add(f, NodeKind::Rectangle{}, "C");
  const NodeId had =
      b.add(b.page, NodeKind::Rectangle{}, "H", {{"zefra.geometry", "1,1,10,10,0,1"}});
  Session s = b.opened();
  const std::vector<Placed> placed{
      {"9,1,10,10,0,1",
       "1,1,10,10,0,1",
       had,
       Affine::translate(1, 1),
       Affine::translate(9, 1),
       {1, 1},
       {9, 1}},
      {"5,0,10,10,0,1", std::nullopt, f, Affine{}, Affine::translate(5, 0), {0, 0}, {5, 0}},
      {"0,0,1,1,0,1", std::nullopt, NodeId{9999}, Affine{}, Affine{}, {0, 0}, {0, 0}}};
  const std::uint64_t rev = s.doc.dirty.revision;
  s.put_shift(placed, true);
  EXPECT_EQ(s.doc.get(had)->plugin_data.at("zefra.geometry"), "9,1,10,10,0,1");
  EXPECT_EQ(s.doc.get(f)->transform, Affine::translate(5, 0));
  std::vector<NodeId> changed, removed;
  ASSERT_TRUE(s.doc.dirty_changes_since(rev, changed, removed));
  // The moved frame is answered through the shift; only its child gets a change entry.
  EXPECT_EQ(changed, std::vector<NodeId>{child});
  EXPECT_TRUE(s.shifted().count(f) && s.shifted().count(had));

  s.put_shift(placed, false);
  EXPECT_EQ(s.doc.get(had)->plugin_data.at("zefra.geometry"), "1,1,10,10,0,1");
  EXPECT_EQ(s.doc.get(had)->transform, Affine::translate(1, 1));
  EXPECT_FALSE(s.doc.get(f)->plugin_data.count("zefra.geometry"));
  EXPECT_EQ(s.doc.get(f)->transform, Affine{});
}

}  // namespace
}  // namespace zefra_core::session
