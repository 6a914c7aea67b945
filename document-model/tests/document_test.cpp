#include "quadrel_doc/document.hpp"

#include <functional>
#include <limits>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "node_fixtures.hpp"

namespace quadrel_doc {
namespace {

using node::Node;
using node::NodeKind;

using testing::ids;
using testing::make;
using testing::sample;
using testing::kMax;

// ---- JSON ---------------------------------------------------------------------------------------

constexpr const char* kMinimal = R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0})";

TEST(DocumentJson, MinimalObjectTakesDefaultsAndWritesEveryKeyInTableOrder) {
  Result<Document> d = json_io::read_text<Document>(kMinimal);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->kind, DocumentKind::Design);
  EXPECT_TRUE(d->flows.empty());
  EXPECT_TRUE(d->comments.empty());
  EXPECT_TRUE(d->images.empty());
  EXPECT_FALSE(d->library_page);
  EXPECT_FALSE(d->journal);
  EXPECT_EQ(d->dirty.revision, 1u);
  const std::string library = json_io::to_text(library::LibraryState{});
  EXPECT_EQ(json_io::to_text(*d),
            R"({"name":"d","kind":"Design","nodes":{},"pages":[],"styles":{},"style_meta":{},)"
            R"("flows":[],"variables":{},"variable_collections":{},"guides":{},)"
            R"("prototype_device":null,"comments":[],"library":)" +
                library + R"(,"library_page":null,"next_id":0})");
}

TEST(DocumentJson, ReadsAnyKeyOrderSkipsUnknownKeysAndTakesTheArrayForm) {
  const std::string library = json_io::to_text(library::LibraryState{});
  const std::string texts[] = {
      R"({"next_id":0,"styles":{},"pages":[],"nodes":{},"name":"d"})",
      R"({"name":"d","extra":[1,2],"nodes":{},"pages":[],"styles":{},"next_id":0})",
      R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,"kind":{"Design":null}})",
      R"(["d","Design",{},[],{},{},[],{},{},{},null,[],)" + library + R"(,null,{},0])",
  };
  const std::string want = json_io::to_text(*json_io::read_text<Document>(kMinimal));
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Result<Document> d = read_document_text(text);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(json_io::to_text(*d), want);
  }
}

TEST(DocumentJson, RejectsBadDocumentsWithTheReadersMessage) {
  struct Case {
    std::string json;
    std::string error;
  } cases[] = {
      {R"({"name":"d","nodes":{},"pages":[],"styles":{}})", "missing field `next_id`"},
      {R"({"next_id":0})", "missing field `name`"},
      {R"({"name":"d","pages":[],"next_id":0})", "missing field `nodes`"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,"name":"e"})",
       "duplicate field `name`"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,"pages":[]})",
       "duplicate field `pages`"},
      {R"({"name":"d","kind":"Slides","nodes":{},"pages":[],"styles":{},"next_id":0})",
       "unknown variant `Slides`, expected one of `Design`, `Board`, `Deck`"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{"s":{"Stroke":[]}},"next_id":0})",
       "unknown variant `Stroke`, expected one of `Fill`, `Text`, `Effect`, "
       "`Grid`"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{"s":"Fill"},"next_id":0})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,)"
       R"("style_meta":{"m":{"name":"n","description":"","property":"Shadow"}}})",
       "unknown variant `Shadow`, expected one of `Fill`, `Stroke`, `Text`, "
       "`Effect`, `Grid`"},
      {R"({"name":"d","nodes":{"x1":{}},"pages":[],"styles":{},"next_id":0})",
       "invalid type: string \"x1\", expected u64"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":-1})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,"images":{"a":"hex:abc"}})",
       "odd-length hex image payload"},
      {R"(["d","Design",{},[]])", "invalid length 4, expected struct Document with 16 elements"},
      {R"(["d","Design",{},[],{},{},[],{},{},{},null,[],)" +
           json_io::to_text(library::LibraryState{}) + R"(,null,{},0,7])",
       "invalid length 17, expected fewer elements in array"},
      {R"("d")", "invalid type: string \"d\", expected struct Document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<Document> d = read_document_text(c.json);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), c.error);
  }
}

TEST(DocumentJson, RepeatsOutsideTheDocumentsOwnKeysKeepTheLastValue) {
  // Nested records and maps read from a parsed value, where a repeated key keeps its last value;
  // only the document's own fields refuse repeats.
  const char* texts[] = {
      R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,"x":1,"x":2})",
      R"({"name":"d","nodes":{},"pages":[],"styles":{},"next_id":0,)"
      R"("style_meta":{"m":{"name":"a","name":"b","description":"","property":"Fill"}}})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Result<Document> d = read_document_text(text);
    EXPECT_TRUE(d) << d.error();
  }
}

TEST(DocumentJson, WrittenDocumentReadsBackToTheSameText) {
  Document d = sample();
  d.kind = DocumentKind::Board;
  d.styles["f"] = Style{std::vector<paint::Paint>{paint::Paint{paint::Solid{{1, 0, 0, 1}}}}};
  d.styles["t"] = Style{paint::TextStyle{}};
  d.styles["e"] = Style{std::vector<paint::Effect>{paint::LayerBlur{4, true}}};
  d.styles["g"] = Style{std::vector<paint::LayoutGrid>{}};
  d.style_meta["f"] = StyleMeta{"Red", std::nullopt, "a red", StyleProperty::Fill};
  d.style_meta["t"] = StyleMeta{"Body", "k", "", StyleProperty::Text};
  d.guides[NodeId{1}] = {settings::Guide{}};
  d.library_page = NodeId{1};
  d.images["B1"] = {0x00, 0xff, 0x10};
  d.images["a1"] = {};

  const std::string text = json_io::to_text(d);
  EXPECT_NE(text.find(R"("nodes":{"1":{)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("guides":{"1":[)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("images":{"B1":"hex:00ff10","a1":"hex:"},"next_id":5})"),
            std::string::npos)
      << text;

  Result<Document> back = read_document_text(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(json_io::to_text(*back), text);
  EXPECT_TRUE(*back == d);

  // The value tree carries the same members.
  Result<Document> from_tree = json_io::read<Document>(to_tree(d));
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(json_io::to_text(*from_tree), text);
}

TEST(DocumentJson, StyleMetaWithoutKeyReadsAsNoKey) {
  Result<StyleMeta> m =
      json_io::read_text<StyleMeta>(R"({"name":"n","description":"x","property":"Grid"})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(*m, (StyleMeta{"n", std::nullopt, "x", StyleProperty::Grid}));
  EXPECT_EQ(json_io::to_text(*m), R"({"name":"n","key":null,"description":"x","property":"Grid"})");
}

TEST(DocumentJson, NodeIdKeysAboveTheDoubleRangeComeBackExact) {
  const std::string text = R"({"name":"d","nodes":{},"pages":[],"styles":{},)"
                           R"("guides":{"18446744073709551615":[]},"next_id":0})";
  Result<Document> d = read_document_text(text);
  ASSERT_TRUE(d) << d.error();
  ASSERT_EQ(d->guides.size(), 1u);
  EXPECT_EQ(d->guides.begin()->first, NodeId{kMax});
}

// ---- pages and ids ------------------------------------------------------------------------------

TEST(DocumentPages, AddPageCountsUpAndAsksForAWholeResend) {
  Document d = Document::make_new("d");
  EXPECT_EQ(d.add_page("A"), NodeId{1});
  const std::uint64_t after_first = d.dirty.revision;
  EXPECT_EQ(d.add_page("B"), NodeId{2});
  EXPECT_EQ(d.next_id, 2u);
  EXPECT_EQ(d.pages, ids({1, 2}));
  const Node* page = d.get(NodeId{2});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->name, "B");
  const auto* data = page->kind.get_if<NodeKind::Page>();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->background, (paint::Color{90.0f / 255, 90.0f / 255, 90.0f / 255, 1}));
  EXPECT_EQ(d.dirty.structure_mark, d.dirty.revision);
  std::vector<NodeId> changed, removed;
  EXPECT_FALSE(d.dirty_changes_since(after_first, changed, removed));
}

TEST(DocumentPages, AddPageNeverReplacesANode) {
  struct Case {
    const char* name;
    std::uint64_t next_id;
    std::vector<std::uint64_t> taken;
    std::uint64_t cursor;
    std::uint64_t want;
    std::uint64_t want_next_id;
  } cases[] = {
      {"counter at the maximum takes the lowest gap", kMax, {1, 2, 4}, 0, 3, kMax},
      {"gap search starts at the cursor", kMax, {1, 2, 4}, 4, 5, kMax},
      // A counter behind the ids in use (a document not yet repaired) must not hand out a used id.
      {"counter lagging behind", 1, {1, 2, 3}, 0, 4, 4},
      {"top ids all taken wraps the gap search", kMax, {1, kMax - 1, kMax}, kMax - 1, 2, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = Document::make_new("d");
    for (const std::uint64_t id : c.taken) {
      d.put_stored(make(id, NodeKind::Rectangle{}));
    }
    d.next_id = c.next_id;
    d.gap_cursor = c.cursor;
    const std::size_t before = d.nodes().size();
    EXPECT_EQ(d.add_page("P"), NodeId{c.want});
    EXPECT_EQ(d.nodes().size(), before + 1);
    EXPECT_EQ(d.next_id, c.want_next_id);
  }
}

TEST(DocumentIds, NextGapIdFillsGapsFromTheCursor) {
  Document d = Document::make_new("d");
  for (const std::uint64_t id : {1, 2, 3, 5}) {
    d.put_stored(make(id, NodeKind::Rectangle{}));
  }
  EXPECT_EQ(d.next_gap_id(), NodeId{4});
  EXPECT_EQ(d.next_gap_id(), NodeId{6});
  EXPECT_EQ(d.next_gap_id(), NodeId{7});
  EXPECT_EQ(d.next_id, 0u);
}

TEST(DocumentIds, NextGapIdAtTheTopOfTheRangeNeverReturnsAnIdInUse) {
  Document d = Document::make_new("d");
  for (const std::uint64_t id : {kMax - 1, kMax}) {
    d.put_stored(make(id, NodeKind::Rectangle{}));
  }
  d.gap_cursor = kMax;
  const auto take = [&d] {
    const NodeId id = d.next_gap_id();
    EXPECT_FALSE(d.nodes().contains(id)) << id;
    d.put_stored(make(id.value, NodeKind::Rectangle{}));
    return id;
  };
  EXPECT_EQ(take(), NodeId{1});
  d.gap_cursor = kMax - 2;
  EXPECT_EQ(take(), NodeId{kMax - 2});
  EXPECT_EQ(take(), NodeId{2});
}

// ---- node store ---------------------------------------------------------------------------------

TEST(NodeStore, GetMutMarksOnlyPresentNodes) {
  Document d = sample();
  const std::uint64_t rev = d.dirty.revision;
  EXPECT_EQ(d.get_mut(NodeId{99}), nullptr);
  EXPECT_EQ(d.dirty.revision, rev);
  ASSERT_NE(d.get_mut(NodeId{3}), nullptr);
  EXPECT_EQ(d.dirty.revision, rev + 1);
}

TEST(NodeStore, InsertAppendsAndRaisesTheCounter) {
  Document d = sample();
  ASSERT_TRUE(d.insert(NodeId{2}, make(40, NodeKind::Ellipse{})));
  EXPECT_EQ(d.get(NodeId{2})->children, ids({3, 4, 40}));
  EXPECT_EQ(d.get(NodeId{40})->parent, NodeId{2});
  EXPECT_EQ(d.next_id, 40u);
}

TEST(NodeStore, RefusedOperationsNameTheNodeAndChangeNothing) {
  using K = DocError::Kind;
  struct Case {
    const char* name;
    std::function<DocError(Document&)> run;
    DocError want;
  } cases[] = {
      {"insert under a text",
       [](Document& d) { return d.insert(NodeId{5}, make(9, NodeKind::Group{})).error(); },
       {K::NotContainer, NodeId{5}}},
      {"insert under a rectangle",
       [](Document& d) { return d.insert(NodeId{3}, make(9, NodeKind::Group{})).error(); },
       {K::NotContainer, NodeId{3}}},
      {"insert under an absent parent",
       [](Document& d) { return d.insert(NodeId{77}, make(9, NodeKind::Group{})).error(); },
       {K::NotFound, NodeId{77}}},
      {"move a frame into its grandchild",
       [](Document& d) { return d.reparent_at(NodeId{2}, NodeId{5}, 0, {}).error(); },
       {K::Cycle, NodeId{2}}},
      {"move a frame into its child frame",
       [](Document& d) { return d.reparent_at(NodeId{2}, NodeId{4}, 0, {}).error(); },
       {K::Cycle, NodeId{2}}},
      {"move a node into itself",
       [](Document& d) { return d.reparent_at(NodeId{4}, NodeId{4}, 0, {}).error(); },
       {K::Cycle, NodeId{4}}},
      {"move into a rectangle",
       [](Document& d) { return d.reparent_at(NodeId{5}, NodeId{3}, 0, {}).error(); },
       {K::NotContainer, NodeId{3}}},
      {"move an absent node",
       [](Document& d) { return d.reparent_at(NodeId{50}, NodeId{2}, 0, {}).error(); },
       {K::NotFound, NodeId{50}}},
      {"move into an absent parent",
       [](Document& d) { return d.reparent_at(NodeId{5}, NodeId{60}, 0, {}).error(); },
       {K::NotFound, NodeId{60}}},
      {"remove an absent node",
       [](Document& d) { return d.remove(NodeId{61}).error(); },
       {K::NotFound, NodeId{61}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = sample();
    const std::string before = json_io::to_text(d);
    const std::uint64_t rev = d.dirty.revision;
    d.begin_journal();
    EXPECT_EQ(c.run(d), c.want);
    EXPECT_EQ(json_io::to_text(d), before);
    EXPECT_EQ(d.dirty.revision, rev);
    EXPECT_TRUE(d.journal->changed_nothing(d));
  }
}

TEST(NodeStore, ReparentCountsTheIndexWithoutTheMovedNode) {
  struct Case {
    std::size_t index;
    std::optional<std::size_t> hint;
    std::vector<NodeId> want;
  } cases[] = {
      {2, std::nullopt, ids({11, 12, 10})},
      {99, std::nullopt, ids({11, 12, 10})},
      {0, std::nullopt, ids({10, 11, 12})},
      {1, 0, ids({11, 10, 12})},
      // A stale hint falls back to the first entry equal to the node.
      {1, 2, ids({11, 10, 12})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Document d = Document::make_new("d");
    d.add_page("P");
    for (const std::uint64_t id : {10, 11, 12}) {
      ASSERT_TRUE(d.insert(NodeId{1}, make(id, NodeKind::Rectangle{})));
    }
    ASSERT_TRUE(d.reparent_at(NodeId{10}, NodeId{1}, c.index, c.hint));
    EXPECT_EQ(d.get(NodeId{1})->children, c.want);
  }
}

TEST(NodeStore, ReparentMovesBetweenParentsAndMarksAllThree) {
  Document d = sample();
  const std::uint64_t since = d.dirty.revision;
  ASSERT_TRUE(d.reparent_at(NodeId{5}, NodeId{2}, 0, std::nullopt));
  EXPECT_EQ(d.get(NodeId{2})->children, ids({5, 3, 4}));
  EXPECT_TRUE(d.get(NodeId{4})->children.empty());
  EXPECT_EQ(d.get(NodeId{5})->parent, NodeId{2});
  std::vector<NodeId> changed, removed;
  ASSERT_TRUE(d.dirty_changes_since(since, changed, removed));
  EXPECT_EQ(changed, ids({4, 2, 5}));
  EXPECT_TRUE(removed.empty());
}

TEST(NodeStore, RemoveReturnsTheSubtreeInPreOrderAndRecordsEachRemoval) {
  Document d = sample();
  const std::uint64_t since = d.dirty.revision;
  DocResult<std::vector<Node>> removed = d.remove(NodeId{2});
  ASSERT_TRUE(removed);
  std::vector<NodeId> order;
  for (const Node& n : *removed) order.push_back(n.id);
  EXPECT_EQ(order, ids({2, 3, 4, 5}));
  EXPECT_TRUE(d.get(NodeId{1})->children.empty());
  EXPECT_EQ(d.nodes().size(), 1u);
  // One change of the parent, then four removals with consecutive revisions.
  EXPECT_EQ(d.dirty.revision, since + 5);
  EXPECT_EQ(d.dirty.removals_total, 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d.dirty.removals[i].revision, since + 2 + i);
  std::vector<NodeId> changed, gone;
  ASSERT_TRUE(d.dirty_changes_since(since, changed, gone));
  EXPECT_EQ(changed, ids({1}));
  EXPECT_EQ(gone, ids({2, 3, 4, 5}));
}

TEST(NodeStore, RemovingAPageOrAHugeSubtreeAsksForAWholeResend) {
  struct Case {
    const char* name;
    std::size_t extra_children;
    std::uint64_t removed_root;
  } cases[] = {
      {"page", 0, 1},
      {"subtree of 1025 nodes", 1024, 2},
      {"subtree of 1024 nodes stays listed", 1023, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = Document::make_new("d");
    d.add_page("P");
    ASSERT_TRUE(d.insert(NodeId{1}, make(2, NodeKind::Group{})));
    for (std::size_t i = 0; i < c.extra_children; ++i) {
      ASSERT_TRUE(d.insert(NodeId{2}, make(100 + i, NodeKind::Rectangle{})));
    }
    const std::uint64_t since = d.dirty.revision;
    ASSERT_TRUE(d.remove(NodeId{c.removed_root}));
    std::vector<NodeId> changed, removed;
    const bool listed = c.removed_root != 1 && c.extra_children < 1024;
    EXPECT_EQ(d.dirty_changes_since(since, changed, removed), listed);
    if (c.removed_root == 1) {
      EXPECT_TRUE(d.pages.empty());
    }
  }
}

TEST(NodeStore, WorldTransformComposesFromTheTopDown) {
  Document d = sample();
  d.get_mut(NodeId{2})->transform = geom::Affine::translate(10, 20);
  d.get_mut(NodeId{4})->transform = geom::Affine{2, 0, 0, 2, 1, 1};
  d.get_mut(NodeId{5})->transform = geom::Affine::translate(3, 4);
  EXPECT_EQ(d.world_transform(NodeId{5}), (geom::Affine{2, 0, 0, 2, 17, 29}));
  EXPECT_EQ(d.world_transform(NodeId{99}), geom::Affine::identity());
  // A parent that is absent ends the chain.
  d.get_mut(NodeId{4})->parent = NodeId{404};
  EXPECT_EQ(d.world_transform(NodeId{4}), (geom::Affine{2, 0, 0, 2, 1, 1}));
}

TEST(NodeStore, WalksEndOnLoopsInAnUnrepairedDocument) {
  // A document read without repair may link nodes in a loop; no walk may spin on it.
  Document d = sample();
  d.unjournaled(NodeId{2})->parent = NodeId{4};
  EXPECT_EQ(d.world_transform(NodeId{5}), geom::Affine::identity());
  EXPECT_EQ(d.reparent_at(NodeId{3}, NodeId{5}, 0, std::nullopt).error().kind,
            DocError::Kind::NotContainer);

  Document looped = sample();
  looped.unjournaled(NodeId{4})->children.push_back(NodeId{2});
  looped.begin_journal();
  DocResult<std::vector<Node>> removed = looped.remove(NodeId{2});
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->size(), 4u);
  EXPECT_EQ(looped.journal->before.size(), 5u);
}

}  // namespace
}  // namespace quadrel_doc
