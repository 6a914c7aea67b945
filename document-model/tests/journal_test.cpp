#include "quadrel_doc/journal.hpp"

#include <functional>
#include <random>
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

Journal take_journal(Document& d) {
  Journal j = std::move(*d.journal);
  d.journal.reset();
  return j;
}

struct Since {
  bool answered;
  std::vector<NodeId> changed;
  std::vector<NodeId> removed;
};

Since since(const Document& d, std::uint64_t revision) {
  Since s;
  s.answered = d.dirty_changes_since(revision, s.changed, s.removed);
  return s;
}

// ---- change log ---------------------------------------------------------------------------------

TEST(ChangeLog, AnswersOnlyWithinWhatItStillHolds) {
  const Document fresh = Document::make_new("d");
  struct Case {
    std::uint64_t since;
    bool answered;
  } cases[] = {{1, true}, {0, false}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.since);
    const Since s = since(fresh, c.since);
    EXPECT_EQ(s.answered, c.answered);
    EXPECT_TRUE(s.changed.empty());
    EXPECT_TRUE(s.removed.empty());
  }
}

TEST(ChangeLog, RepeatedChangesOfOneNodeCoalesceUntilAStructuralReset) {
  Document d = sample();
  const std::uint64_t start = d.dirty.revision;
  const std::uint64_t entries = d.dirty.changes_total;
  for (int i = 0; i < 3; ++i) d.get_mut(NodeId{3});
  EXPECT_EQ(d.dirty.changes_total, entries + 1);
  EXPECT_EQ(d.dirty.changes[entries].revision, d.dirty.revision);
  EXPECT_EQ(since(d, start).changed, ids({3}));

  // After a reset the old entry may not absorb the next change: readers since the reset must still
  // see it.
  d.structural_reset();
  const std::uint64_t reset = d.dirty.revision;
  d.get_mut(NodeId{3});
  EXPECT_EQ(d.dirty.changes_total, entries + 2);
  EXPECT_EQ(since(d, reset).changed, ids({3}));
  EXPECT_FALSE(since(d, start).answered);
}

TEST(ChangeLog, ListsChangedAndRemovedIdsOnceEach) {
  Document d = sample();
  const std::uint64_t start = d.dirty.revision;
  d.get_mut(NodeId{3});
  d.get_mut(NodeId{5});
  d.get_mut(NodeId{3});
  ASSERT_TRUE(d.remove(NodeId{4}));
  ASSERT_TRUE(d.insert(NodeId{2}, make(4, NodeKind::Group{})));
  const Since s = since(d, start);
  ASSERT_TRUE(s.answered);
  EXPECT_EQ(s.changed, ids({3, 5, 2, 4}));
  EXPECT_EQ(s.removed, ids({4, 5}));
  EXPECT_TRUE(since(d, d.dirty.revision).answered);
}

TEST(ChangeLog, StopsAnsweringOnceItsRingsOverwriteTheAskedRevision) {
  struct Case {
    const char* name;
    bool removals;
    std::size_t count;
    bool answered;
  } cases[] = {
      {"4096 changes", false, DirtyLog::kChangeSlots, true},
      {"4097 changes", false, DirtyLog::kChangeSlots + 1, false},
      {"1024 removals", true, DirtyLog::kRemovalSlots, true},
      {"1025 removals", true, DirtyLog::kRemovalSlots + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = Document::make_new("d");
    d.add_page("P");
    for (std::size_t i = 0; i < c.count; ++i) {
      Node n = make(10 + i, NodeKind::Rectangle{});
      n.parent = NodeId{1};
      d.unjournaled(NodeId{1})->children.push_back(n.id);
      d.put_stored(std::move(n));
    }
    const std::uint64_t start = d.dirty.revision;
    for (std::size_t i = 0; i < c.count; ++i) {
      if (c.removals) {
        ASSERT_TRUE(d.remove(NodeId{10 + i}));
      } else {
        d.get_mut(NodeId{10 + i});
      }
    }
    const Since s = since(d, start);
    EXPECT_EQ(s.answered, c.answered);
    if (s.answered) {
      EXPECT_EQ((c.removals ? s.removed : s.changed).size(), c.count);
    }
  }
}

// ---- journal ------------------------------------------------------------------------------------

TEST(Journal, ChangedNothingComparesEveryBeforeImage) {
  struct Case {
    const char* name;
    std::function<void(Document&)> edit;
    bool nothing;
  } cases[] = {
      {"taken for writing, left as it was", [](Document& d) { d.get_mut(NodeId{3}); }, true},
      {"renamed", [](Document& d) { d.get_mut(NodeId{3})->name = "r"; }, false},
      {"renamed and back",
       [](Document& d) {
         d.get_mut(NodeId{3})->name = "r";
         d.get_mut(NodeId{3})->name = "Rectangle";
       },
       true},
      {"inserted", [](Document& d) { (void)d.insert(NodeId{2}, make(9, NodeKind::Group{})); },
       false},
      {"refused insert", [](Document& d) { (void)d.insert(NodeId{3}, make(9, NodeKind::Group{})); },
       true},
      {"styles replaced",
       [](Document& d) {
         d.set_styles({{"s", Style{paint::TextStyle{}}}}, {});
       },
       false},
      {"styles replaced by equal maps", [](Document& d) { d.set_styles(d.styles, d.style_meta); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = sample();
    d.begin_journal();
    c.edit(d);
    EXPECT_EQ(d.journal->changed_nothing(d), c.nothing);
  }
}

TEST(Journal, RestoringAnInsertRemovesTheNodeAndTheInversePutsItBack) {
  Document d = sample();
  d.begin_journal();
  ASSERT_TRUE(d.insert(NodeId{4}, make(9, NodeKind::Ellipse{})));
  const std::uint64_t before_restore = d.dirty.revision;
  Journal inverse = d.restore(take_journal(d));
  EXPECT_EQ(d.get(NodeId{9}), nullptr);
  EXPECT_EQ(d.get(NodeId{4})->children, ids({5}));
  const Since s = since(d, before_restore);
  ASSERT_TRUE(s.answered);
  EXPECT_EQ(s.removed, ids({9}));
  EXPECT_EQ(s.changed, ids({4}));

  d.restore(std::move(inverse));
  ASSERT_NE(d.get(NodeId{9}), nullptr);
  EXPECT_EQ(d.get(NodeId{4})->children, ids({5, 9}));
}

TEST(Journal, RestoringManyImagesAsksForAWholeResend) {
  struct Case {
    std::size_t nodes;
    bool answered;
  } cases[] = {{255, true}, {256, false}};  // the parent's image comes on top
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    Document d = sample();
    d.begin_journal();
    for (std::size_t i = 0; i < c.nodes; ++i) {
      ASSERT_TRUE(d.insert(NodeId{2}, make(100 + i, NodeKind::Rectangle{})));
    }
    const std::uint64_t rev = d.dirty.revision;
    d.restore(take_journal(d));
    EXPECT_EQ(since(d, rev).answered, c.answered);
    EXPECT_EQ(d.nodes().size(), 5u);
  }
}

TEST(Journal, AbsorbKeepsTheOlderImage) {
  Document d = sample();
  d.begin_journal();
  d.get_mut(NodeId{5})->name = "first";
  Journal older = take_journal(d);
  d.begin_journal();
  d.get_mut(NodeId{5})->name = "second";
  d.get_mut(NodeId{3})->name = "third";
  d.set_styles({{"s", Style{paint::TextStyle{}}}}, {});
  older.absorb(take_journal(d));

  ASSERT_EQ(older.before.size(), 2u);
  EXPECT_EQ(older.before[0].first, NodeId{5});
  EXPECT_EQ(older.before[0].second->name, "Text");
  EXPECT_EQ(older.before[1].first, NodeId{3});
  EXPECT_EQ(older.touched, (std::unordered_set<NodeId>{NodeId{5}, NodeId{3}}));
  ASSERT_TRUE(older.styles_before);
  EXPECT_TRUE(older.styles_before->styles.empty());

  d.restore(std::move(older));
  EXPECT_EQ(d.get(NodeId{5})->name, "Text");
  EXPECT_EQ(d.get(NodeId{3})->name, "Rectangle");
  EXPECT_TRUE(d.styles.empty());
}

TEST(Journal, RestoringStylesSwapsThemWithTheInverse) {
  Document d = sample();
  d.styles["old"] = Style{std::vector<paint::Paint>{}};
  d.begin_journal();
  d.set_styles({{"new", Style{paint::TextStyle{}}}},
               {{"new", StyleMeta{"New", std::nullopt, "", StyleProperty::Text}}});
  Journal inverse = d.restore(take_journal(d));
  EXPECT_EQ(d.styles.size(), 1u);
  EXPECT_TRUE(d.styles.contains("old"));
  EXPECT_TRUE(d.style_meta.empty());
  ASSERT_TRUE(inverse.styles_before);
  EXPECT_TRUE(inverse.styles_before->styles.contains("new"));
  d.restore(std::move(inverse));
  EXPECT_TRUE(d.styles.contains("new"));
  EXPECT_TRUE(d.style_meta.contains("new"));
}

TEST(Journal, RestoringPutsThePageListBackWithThePages) {
  // Without the page list, an undone page removal would bring the page back as a detached root and
  // an undone page creation would leave a page id naming no node.
  struct Case {
    const char* name;
    std::function<void(Document&)> edit;
    bool pages_changed;
  } cases[] = {
      {"page removed", [](Document& d) { ASSERT_TRUE(d.remove(NodeId{1})); }, true},
      {"page added", [](Document& d) { d.add_page("Second"); }, true},
      {"page added then removed", [](Document& d) { ASSERT_TRUE(d.remove(d.add_page("Second"))); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = sample();
    d.add_page("Other");
    const std::string start = json_io::to_text(d);
    d.begin_journal();
    c.edit(d);
    const std::vector<NodeId> pages_after = d.pages;
    const std::uint64_t rev = d.dirty.revision;
    Journal inverse = d.restore(take_journal(d));
    EXPECT_EQ(d.pages, ids({1, 6}));
    // A changed page list is told by a whole resend, as a new page is.
    EXPECT_EQ(since(d, rev).answered, !c.pages_changed);
    // next_id is a high-water mark: restoring never lowers it.
    d.next_id = 6;
    EXPECT_EQ(json_io::to_text(d), start);
    d.restore(std::move(inverse));
    EXPECT_EQ(d.pages, pages_after);
  }
}

// A document of two pages and 40 nodes whose counter stands above every id the edits below use, so
// that the counter, which restoring leaves alone, stays the same.
Document random_base() {
  Document d = Document::make_new("random");
  d.add_page("A");
  d.add_page("B");
  std::mt19937_64 rng(7);
  for (std::uint64_t id = 3; id < 43; ++id) {
    std::vector<NodeId> containers;
    for (const auto& [k, n] : d.nodes()) {
      if (is_container(n.kind)) containers.push_back(k);
    }
    const NodeId parent = containers[rng() % containers.size()];
    NodeKind kind = (rng() % 2) ? NodeKind(NodeKind::Frame{}) : NodeKind(NodeKind::Rectangle{});
    EXPECT_TRUE(d.insert(parent, make(id, std::move(kind))));
  }
  d.next_id = 100000;
  d.styles["s"] = Style{std::vector<paint::Paint>{}};
  return d;
}

TEST(Journal, RandomEditsRestoreToTheStartingDocumentByteForByte) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 20261217u}) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(seed);
    Document d = random_base();
    const std::string start = json_io::to_text(d);
    std::uint64_t fresh = 1000;
    const auto any_node = [&]() {
      auto it = d.nodes().begin();
      std::advance(it, static_cast<std::ptrdiff_t>(rng() % d.nodes().size()));
      return it->first;
    };
    d.begin_journal();
    for (int step = 0; step < 300 && !d.nodes().empty(); ++step) {
      switch (rng() % 8) {
        case 0:
        case 1: {
          NodeKind kind = (rng() % 2) ? NodeKind(NodeKind::Group{}) : NodeKind(NodeKind::Ellipse{});
          (void)d.insert(any_node(), make(fresh++, std::move(kind)));
          break;
        }
        case 2: {
          const NodeId id = any_node();
          if (!d.pages.empty() && id == d.pages.front() && rng() % 4 != 0) break;
          (void)d.remove(id);
          break;
        }
        case 3:
          (void)d.reparent_at(any_node(), any_node(), rng() % 4, std::nullopt);
          break;
        case 4: {
          Node* n = d.get_mut(any_node());
          n->name = "step " + std::to_string(step);
          n->opacity = static_cast<float>(rng() % 100) / 100.0f;
          n->transform.tx += 1.5f;
          break;
        }
        case 5:
          (void)Command{Command::Move{any_node(), any_node(), rng() % 3}}.apply(d);
          break;
        case 6: {
          std::vector<Node> subtree{make(fresh, NodeKind::Frame{}),
                                    make(fresh + 1, NodeKind::Rectangle{})};
          subtree[0].children = {NodeId{fresh + 1}};
          subtree[1].parent = NodeId{fresh};
          fresh += 2;
          (void)Command{Command::InsertSubtree{std::move(subtree), any_node(), rng() % 3}}.apply(d);
          break;
        }
        case 7: {
          StyleMap styles = d.styles;
          styles["s" + std::to_string(step)] = Style{paint::TextStyle{}};
          d.set_styles(std::move(styles), d.style_meta);
          break;
        }
      }
    }
    const std::string after = json_io::to_text(d);
    ASSERT_NE(after, start);
    Journal inverse = d.restore(take_journal(d));
    EXPECT_EQ(json_io::to_text(d), start);
    d.restore(std::move(inverse));
    EXPECT_EQ(json_io::to_text(d), after);
  }
}

// ---- commands -----------------------------------------------------------------------------------

TEST(DocumentCommands, InsertSubtreePlacesTheRootAndListsSmallSubtrees) {
  struct Case {
    std::size_t nodes;
    std::size_t index;
    bool listed;
  } cases[] = {{64, 0, true}, {65, 0, false}, {1, 99, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    Document d = sample();
    std::vector<Node> subtree{make(100, NodeKind::Group{})};
    for (std::size_t i = 1; i < c.nodes; ++i) {
      subtree.push_back(make(100 + i, NodeKind::Rectangle{}));
      subtree.back().parent = NodeId{100};
      subtree.front().children.push_back(NodeId{100 + i});
    }
    const std::uint64_t rev = d.dirty.revision;
    ASSERT_TRUE((Command{Command::InsertSubtree{std::move(subtree), NodeId{2}, c.index}}.apply(d)));
    const auto& kids = d.get(NodeId{2})->children;
    EXPECT_EQ(kids[std::min<std::size_t>(c.index, 2)], NodeId{100});
    EXPECT_EQ(d.get(NodeId{100})->parent, NodeId{2});
    EXPECT_EQ(d.next_id, 100 + c.nodes - 1);
    const Since s = since(d, rev);
    EXPECT_EQ(s.answered, c.listed);
    if (c.listed) {
      EXPECT_EQ(s.changed, ids({2, 100}));
    }
  }
}

TEST(DocumentCommands, RefusedCommandsNameTheNodeAndChangeNothing) {
  using K = DocError::Kind;
  struct Case {
    const char* name;
    std::function<Command()> make_command;
    DocError want;
  } cases[] = {
      {"insert without nodes",
       [] {
         return Command{Command::InsertSubtree{{}, NodeId{2}, 0}};
       },
       {K::NotFound, NodeId{2}}},
      {"insert under an absent parent",
       [] {
         return Command{Command::InsertSubtree{{make(9, NodeKind::Group{})}, NodeId{70}, 0}};
       },
       {K::NotFound, NodeId{70}}},
      {"insert under a text",
       [] {
         return Command{Command::InsertSubtree{{make(9, NodeKind::Group{})}, NodeId{5}, 0}};
       },
       {K::NotContainer, NodeId{5}}},
      {"remove a page",
       [] { return Command{Command::RemoveSubtree{NodeId{1}}}; },
       {K::NotFound, NodeId{1}}},
      {"remove an absent node",
       [] { return Command{Command::RemoveSubtree{NodeId{71}}}; },
       {K::NotFound, NodeId{71}}},
      {"move a page",
       [] {
         return Command{Command::Move{NodeId{1}, NodeId{2}, 0}};
       },
       {K::NoTarget, NodeId{1}}},
      {"move into its own descendant",
       [] {
         return Command{Command::Move{NodeId{2}, NodeId{4}, 0}};
       },
       {K::Cycle, NodeId{2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = sample();
    const std::string before = json_io::to_text(d);
    d.begin_journal();
    DocResult<void> r = c.make_command().apply(d);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want);
    EXPECT_EQ(json_io::to_text(d), before);
    EXPECT_TRUE(d.journal->changed_nothing(d));
  }
}

TEST(DocumentCommands, MoveUsesTheCurrentPositionAsHint) {
  Document d = sample();
  ASSERT_TRUE((Command{Command::Move{NodeId{3}, NodeId{2}, 1}}.apply(d)));
  EXPECT_EQ(d.get(NodeId{2})->children, ids({4, 3}));
  ASSERT_TRUE((Command{Command::Move{NodeId{5}, NodeId{2}, 0}}.apply(d)));
  EXPECT_EQ(d.get(NodeId{2})->children, ids({5, 4, 3}));
  EXPECT_EQ(d.get(NodeId{5})->parent, NodeId{2});
}

}  // namespace
}  // namespace quadrel_doc
