#include "zefra_core/session.hpp"

#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/journal.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;
using qd::geom::Affine;
using qd::node::Node;
using qd::node::NodeKind;
using Data = std::map<std::string, std::string>;

const Data kGroupRole{{"zefra.role", "group"}};

Data layout_group(std::string record) {
  return {{"zefra.role", "layoutGroup"}, {"zefra.frameElement", std::move(record)}};
}

// A board built in code: one page and nodes appended under parents by the node store.
struct Board {
  qd::Document doc = qd::Document::make_new("Board");
  NodeId page;

  Board() { page = doc.add_page("Page 1"); }

  NodeId add(NodeId parent, NodeKind kind, std::optional<std::string> sid = std::nullopt,
             Data data = {}, Affine transform = {}) {
    Node n = Node::make(NodeId{doc.next_id + 1}, std::move(kind));
    n.source_id = std::move(sid);
    n.plugin_data = std::move(data);
    n.transform = transform;
    n.size = {10, 10};
    const NodeId id = n.id;
    if (qd::is_container(doc.get(parent)->kind)) return *doc.insert(parent, std::move(n));
    // The store refuses children under non-containers; a stored board may still hold them.
    n.parent = parent;
    doc.nodes.emplace(id, std::move(n));
    doc.nodes[parent].children.push_back(id);
    doc.next_id = id.value;
    return id;
  }

  // A session over the document as it stands, without the load path's repair and renaming.
  Session bare() const {
    Session s;
    s.doc = doc;
    s.root = page;
    return s;
  }

  Session opened() const {
    auto s = Session::from_document(qd::to_tree(doc));
    EXPECT_TRUE(s.ok()) << s.error();
    return std::move(s).value();
  }
};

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
  EXPECT_EQ(s.sent_order, s.tree_ids());
  EXPECT_EQ(s.order_rev, s.doc.dirty.revision);
  EXPECT_EQ(s.next_step, 1u);
  const std::string rect_id = "n" + std::to_string(rect.value);
  EXPECT_EQ(s.doc.get(rect)->source_id, rect_id);
  EXPECT_EQ(s.node("F"), frame);
  EXPECT_EQ(s.node(rect_id), rect);
  EXPECT_EQ(s.node("T"), text);
  EXPECT_FALSE(s.doc.get(b.page)->source_id);
  EXPECT_EQ(s.by_source.size(), 3u);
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

TEST(SessionIds, FreshIdsHaveTheUuidShape) {
  const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-8[0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string id = fresh_id();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(std::regex_match(id, shape)) << id;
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
    doc.nodes.emplace(NodeId{id}, std::move(n));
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
  EXPECT_EQ(s.by_source, want);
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
         s.by_source.clear();
         s.doc.get_mut(a)->source_id = "C";
       },
       {{"C", c}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Session s = b.opened();
    k.change(s);
    s.index();
    EXPECT_EQ(s.by_source, k.want);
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
       [](Session& s, NodeId a, NodeId, NodeId c) { s.doc.nodes[a].children.push_back(c); },
       "NodeId(4) listed twice (again under NodeId(2) Some(\"A\"))"},
      {"missing child",
       [](Session& s, NodeId a, NodeId, NodeId) { s.doc.nodes[a].children.push_back(NodeId{77}); },
       "Some(\"A\") lists missing NodeId(77)"},
      {"wrong parent link",
       [](Session& s, NodeId, NodeId b, NodeId) { s.doc.nodes[b].parent.reset(); },
       "Some(\"B\") (NodeId(3)) under Some(\"A\") (NodeId(2)) names parent None"},
      {"escaped text",
       [](Session& s, NodeId a, NodeId b, NodeId c) {
         s.doc.nodes[a].source_id = "say \"hi\"\\";
         s.doc.nodes[b].parent = c;
       },
       "Some(\"B\") (NodeId(3)) under Some(\"say \\\"hi\\\"\\\\\") (NodeId(2)) names parent "
       "Some(NodeId(4))"},
      {"stale index",
       [](Session& s, NodeId, NodeId b, NodeId) {
         s.by_source = {{"Q", b}};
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

}  // namespace
}  // namespace zefra_core::session
