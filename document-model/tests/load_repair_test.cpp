#include "quadrel_doc/load_repair.hpp"

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "quadrel_doc/document.hpp"
#include "node_fixtures.hpp"

namespace quadrel_doc {
namespace {

using node::Node;
using node::NodeKind;

using testing::kMax;

// One stored node: its key, its parent link and its child list, as a damaged file may hold them.
struct Stored {
  std::uint64_t key;
  std::optional<std::uint64_t> parent;
  std::vector<std::uint64_t> children;
};

Document build(const std::vector<Stored>& stored, std::vector<std::uint64_t> pages,
               std::uint64_t next_id) {
  Document d = Document::make_new("damaged");
  for (const Stored& s : stored) {
    Node n = Node::make(NodeId{s.key}, NodeKind::Frame{});
    if (s.parent) n.parent = NodeId{*s.parent};
    for (const std::uint64_t c : s.children) n.children.push_back(NodeId{c});
    d.put_stored(std::move(n));
  }
  for (const std::uint64_t p : pages) d.pages.push_back(NodeId{p});
  d.next_id = next_id;
  return d;
}

// A page 1 with a chain of `depth` frames below it, ids 2 to depth + 1.
std::vector<Stored> chain(std::uint64_t depth) {
  std::vector<Stored> out{{1, std::nullopt, {2}}};
  for (std::uint64_t id = 2; id <= depth + 1; ++id) {
    out.push_back({id, id - 1, {}});
    if (id <= depth) out.back().children = {id + 1};
  }
  return out;
}

// Every listed child exists, links back to the parent that lists it and is listed once.
void expect_consistent(const Document& d) {
  std::unordered_set<NodeId> listed;
  for (const auto& [id, n] : d.nodes()) {
    EXPECT_EQ(n.id, id);
    for (const NodeId c : n.children) {
      ASSERT_TRUE(d.nodes().contains(c)) << c;
      EXPECT_EQ(d.nodes().at(c).parent, id) << c;
      EXPECT_TRUE(listed.insert(c).second) << c;
    }
    if (n.parent) {
      ASSERT_TRUE(d.nodes().contains(*n.parent)) << id;
    }
  }
  for (const NodeId p : d.pages) {
    EXPECT_FALSE(d.nodes().at(p).parent) << p;
  }
}

TEST(LoadRepair, RepairsDamagedTreesAndSummarisesWhatItDid) {
  struct Case {
    const char* name;
    Document doc;
    std::optional<std::string> summary;
    std::function<void(const Document&)> check;
  } cases[] = {
      {"healthy", build({{1, std::nullopt, {2}}, {2, 1, {3}}, {3, 2, {}}}, {1}, 3), std::nullopt,
       [](const Document& d) { EXPECT_EQ(d.dirty.revision, 1u); }},
      {"id differs from its key",
       [] {
         Document d = build({{1, std::nullopt, {7}}, {7, 1, {}}}, {1}, 7);
         d.unjournaled(NodeId{7})->id = NodeId{8};
         return d;
       }(),
       "1 mismatched node ids",
       [](const Document& d) { EXPECT_EQ(d.nodes().at(NodeId{7}).id, NodeId{7}); }},
      {"repeated and absent pages", build({{1, std::nullopt, {}}}, {1, 1, 9}, 1), "2 dangling ids",
       [](const Document& d) { EXPECT_EQ(d.pages, std::vector<NodeId>{NodeId{1}}); }},
      {"child of two parents stays with the one walked first",
       build({{1, std::nullopt, {3, 2}}, {2, 3, {}}, {3, 1, {2}}}, {1}, 3),
       "1 duplicate or cyclic child claims, 1 wrong parent links",
       [](const Document& d) {
         EXPECT_EQ(d.nodes().at(NodeId{2}).parent, NodeId{1});
         EXPECT_TRUE(d.nodes().at(NodeId{3}).children.empty());
       }},
      {"child list naming an ancestor",
       build({{1, std::nullopt, {2}}, {2, 1, {3}}, {3, 2, {1, 2}}}, {1}, 3),
       "2 duplicate or cyclic child claims",
       [](const Document& d) { EXPECT_TRUE(d.nodes().at(NodeId{3}).children.empty()); }},
      {"absent child", build({{1, std::nullopt, {2, 40}}, {2, 1, {}}}, {1}, 2), "1 dangling ids",
       [](const Document& d) {
         EXPECT_EQ(d.nodes().at(NodeId{1}).children, std::vector<NodeId>{NodeId{2}});
       }},
      {"chain 514 levels deep", build(chain(514), {1}, 515),
       "1 subtrees nested too deep, 1 wrong parent links",
       [](const Document& d) {
         EXPECT_TRUE(d.nodes().at(NodeId{513}).children.empty());
         EXPECT_FALSE(d.nodes().at(NodeId{514}).parent);
         EXPECT_EQ(d.nodes().at(NodeId{514}).children, std::vector<NodeId>{NodeId{515}});
       }},
      {"chain 512 levels deep is kept whole", build(chain(512), {1}, 513), std::nullopt,
       [](const Document& d) { EXPECT_EQ(d.nodes().at(NodeId{512}).parent, NodeId{511}); }},
      {"page listed as another page's child stays a page",
       build({{1, std::nullopt, {2}}, {2, std::nullopt, {}}}, {1, 2}, 2),
       "1 duplicate or cyclic child claims",
       [](const Document& d) { EXPECT_TRUE(d.nodes().at(NodeId{1}).children.empty()); }},
      {"node whose parent is absent becomes a detached root",
       build({{1, std::nullopt, {}}, {5, 99, {6}}, {6, 5, {}}}, {1}, 6), "1 wrong parent links",
       [](const Document& d) {
         EXPECT_FALSE(d.nodes().at(NodeId{5}).parent);
         EXPECT_EQ(d.nodes().at(NodeId{6}).parent, NodeId{5});
       }},
      {"node its parent does not list loses the link",
       build({{1, std::nullopt, {}}, {2, 1, {}}}, {1}, 2), "1 wrong parent links",
       [](const Document& d) { EXPECT_FALSE(d.nodes().at(NodeId{2}).parent); }},
      {"absent library page is cleared",
       [] {
         Document d = build({{1, std::nullopt, {}}}, {1}, 1);
         d.library_page = NodeId{50};
         return d;
       }(),
       "1 dangling ids", [](const Document& d) { EXPECT_FALSE(d.library_page); }},
      {"largest id at the top of the range",
       build({{1, std::nullopt, {kMax}}, {kMax, 1, {}}}, {1}, kMax),
       "node ids too close to the maximum to allocate new ones", [](const Document&) {}},
      {"counter below the ids in use", build({{1, std::nullopt, {10}}, {10, 1, {}}}, {1}, 3),
       std::nullopt,
       [](const Document& d) {
         EXPECT_EQ(d.next_id, 10u);
         EXPECT_EQ(d.dirty.revision, 2u);
         EXPECT_EQ(d.dirty.style_mark, 2u);
         EXPECT_EQ(d.dirty.structure_mark, 2u);
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RepairReport report = c.doc.validate_and_repair();
    EXPECT_EQ(report.structural_summary(), c.summary);
    expect_consistent(c.doc);
    c.check(c.doc);
    // A second repair finds nothing left to do.
    const std::uint64_t rev = c.doc.dirty.revision;
    const RepairReport again = c.doc.validate_and_repair();
    RepairReport nothing;
    nothing.ids_near_max = report.ids_near_max;
    EXPECT_EQ(again, nothing);
    if (!again.ids_near_max) {
      EXPECT_EQ(c.doc.dirty.revision, rev);
    }
  }
}

TEST(LoadRepair, LongChildLoopsAreRepairedWithoutRecursion) {
  // 100,000 frames in one chain whose last lists the first again: deep enough to overflow the call
  // stack of any recursive walk.
  constexpr std::uint64_t kLength = 100000;
  std::vector<Stored> stored{{1, std::nullopt, {2}}};
  for (std::uint64_t id = 2; id <= kLength; ++id) stored.push_back({id, id - 1, {id + 1}});
  stored.back().children = {2};
  Document d = build(stored, {1}, kLength);
  const RepairReport report = d.validate_and_repair();
  // The chain is cut every 512 levels, each cut-off piece becoming a detached root, and the last
  // frame's entry back to the first is the one repeated claim.
  EXPECT_EQ(report.duplicate_claims, 1u);
  EXPECT_EQ(report.too_deep, (kLength - 1) / 513);
  EXPECT_EQ(report.wrong_parents, report.too_deep);
  expect_consistent(d);
}

TEST(LoadRepair, SummaryListsCountsInFixedOrder) {
  RepairReport r;
  r.mismatched_ids = 3;
  r.dangling = 1;
  r.wrong_parents = 2;
  r.too_deep = 4;
  r.duplicate_claims = 5;
  r.ids_near_max = true;
  r.next_id_raised = true;
  EXPECT_EQ(r.structural_summary(),
            "1 dangling ids, 5 duplicate or cyclic "
            "child claims, 4 subtrees nested too deep, "
            "2 wrong parent links, 3 mismatched node "
            "ids, node ids too close to the maximum to "
            "allocate new ones");
  RepairReport only_raised;
  only_raised.next_id_raised = true;
  EXPECT_EQ(only_raised.structural_summary(), std::nullopt);
}

}  // namespace
}  // namespace quadrel_doc
