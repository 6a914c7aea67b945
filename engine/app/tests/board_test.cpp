#include "zefra_app/board.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "app_fixtures.hpp"

namespace zefra_app::board {
namespace {

using test::row;

// Every grid entry names an existing row and lies in a cell of that row's current box; every
// row with a finite, ordinary box is registered in each of its cells.
void expect_grid_consistent(const Board& b) {
  ASSERT_EQ(b.items.size(), b.selected.size());
  for (const auto& [key, rows] : b.grid.cells) {
    for (uint32_t r : rows) {
      ASSERT_LT(r, b.size());
      Rect box = bounding_box(b.items[r]).normalized();
      EXPECT_GE(key.cx, cell_of(box.x));
      EXPECT_LE(key.cx, cell_of(box.x + box.w));
      EXPECT_GE(key.cy, cell_of(box.y));
      EXPECT_LE(key.cy, cell_of(box.y + box.h));
    }
  }
  for (uint32_t r = 0; r < b.size(); ++r) {
    Rect box = bounding_box(b.items[r]).normalized();
    auto f = b.grid.cells.find({cell_of(box.x), cell_of(box.y)});
    bool in_cell = f != b.grid.cells.end() &&
                   std::count(f->second.begin(), f->second.end(), r) >= 1;
    bool in_wide = std::count(b.grid.wide.begin(), b.grid.wide.end(), r) >= 1;
    EXPECT_TRUE(in_cell || in_wide) << "row " << r << " missing from the grid";
    // The compact box copy follows the row.
    ASSERT_LT(r, b.grid.boxes.size());
    Rect want = bounding_box(b.items[r]), have = b.grid.boxes[r];
    EXPECT_EQ(std::memcmp(&want, &have, sizeof want), 0) << "stale box of row " << r;
  }
}

std::vector<std::string> ids(const Board& b) {
  std::vector<std::string> out;
  for (const auto& it : b.items) out.push_back(it.id);
  return out;
}

TEST(BoardIndex, SpliceInsertsBlankRowAndRenumbersGrid) {
  Board b;
  b.set({row("a", 0, 0, 10, 10), row("b", 5000, 0, 10, 10)});
  b.select({0, 1}, 1);
  b.splice({0, -1, 1}, {});
  ASSERT_EQ(ids(b), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(b.selected, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(b.grid.query({5000, 0, 1, 1}), (std::vector<uint32_t>{2}));
  EXPECT_TRUE(b.recent.armed);
  expect_grid_consistent(b);
}

TEST(BoardIndex, BothSplicePathsMatchARebuiltIndex) {
  // Whichever path a splice takes (kept rows in order, or reordered), its rows, flags and grid
  // answers must equal those of an index built afresh from the expected rows.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-20000, 20000);
  std::vector<Item> rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back(row("r" + std::to_string(i), pos(rng), pos(rng), 100, 80));
  std::vector<int64_t> few, many, shuffled;
  for (int64_t i = 0; i < 300; ++i) {
    if (i % 7 != 3) few.push_back(i);
    if (i % 50 == 0) few.push_back(-1);
    if (i % 2) many.push_back(i);
    if (i % 3 == 0) many.push_back(-1);
    if (i % 5) shuffled.push_back(i);
  }
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  shuffled.insert(shuffled.begin() + 10, {-1, 400, 12, 12});  // new rows and a repeat
  for (const auto* order : {&few, &many, &shuffled}) {
    SCOPED_TRACE(order->size());
    Board b;
    b.set(rows);
    b.select({0, 1, 12, 299}, 1);
    std::vector<Item> fresh = {row("new0", 5, 5, 10, 10), row("new1", 9000, 9000, 10, 10)};
    b.splice(*order, fresh);
    std::vector<Item> want;
    std::vector<bool> want_sel;
    std::vector<bool> placed(rows.size(), false);
    size_t next = 0;
    for (int64_t o : *order) {
      if (o >= 0 && o < 300 && !placed[size_t(o)]) {
        placed[size_t(o)] = true;
        want.push_back(rows[size_t(o)]);
        want_sel.push_back(o == 0 || o == 1 || o == 12 || o == 299);
      } else {
        want.push_back(next < fresh.size() ? fresh[next++] : Item{});
        want_sel.push_back(false);
      }
    }
    ASSERT_EQ(b.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(b.items[i].id, want[i].id) << i;
    EXPECT_EQ(b.selected, want_sel);
    expect_grid_consistent(b);
    Board rebuilt;
    rebuilt.set(want);
    for (int q = 0; q < 50; ++q) {
      Rect r{pos(rng), pos(rng), 3000, 3000};
      EXPECT_EQ(b.grid.query(r), rebuilt.grid.query(r));
    }
  }
}

TEST(BoardIndex, InvariantsHoldAfterEveryMutation) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-9000, 9000);
  Board b;
  std::vector<Item> rows;
  for (int i = 0; i < 60; ++i) rows.push_back(row("s" + std::to_string(i), pos(rng), pos(rng), 300, 200));
  b.set(rows);
  expect_grid_consistent(b);
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE(step);
    switch (step % 6) {
      case 0: {  // reorder with drops and inserts
        std::vector<int64_t> order;
        for (int64_t i = 0; i < int64_t(b.size()); ++i)
          if (rng() % 9) order.push_back(i);
        std::shuffle(order.begin(), order.end(), rng);
        order.insert(order.begin() + int64_t(rng() % (order.size() + 1)), -1);
        b.splice(order, {row("n" + std::to_string(step), pos(rng), pos(rng), 50, 50)});
        break;
      }
      case 1: {
        uint32_t n = uint32_t(std::min<size_t>(b.size(), 10));
        std::vector<uint32_t> perm(n);
        for (uint32_t k = 0; k < n; ++k) perm[k] = k;
        std::shuffle(perm.begin(), perm.end(), rng);
        if (n > 2) perm[1] = perm[0];  // a repeat: one row is copied, one dropped
        b.permute(0, perm);
        break;
      }
      case 2: b.move_boxes({0, 1}, {pos(rng), pos(rng), 5000, 10, pos(rng), pos(rng), 10, 10}); break;
      case 3: b.set_boxes({2}, {pos(rng), pos(rng), 100, 100, 0.7, 2}); break;
      case 4: b.append({row("p" + std::to_string(step), pos(rng), pos(rng), 20, 20)}); break;
      case 5: b.put({3}, {row("q" + std::to_string(step), pos(rng), pos(rng), 40, 40)}); break;
    }
    expect_grid_consistent(b);
    for (uint32_t r = 0; r < b.size(); ++r)
      if (!b.items[r].id.empty()) {
        auto found = b.index_of(b.items[r].id);
        ASSERT_TRUE(found);
        ASSERT_EQ(b.items[*found].id, b.items[r].id);
      }
  }
  b.truncate(5);
  expect_grid_consistent(b);
}

TEST(BoardIndex, WideAndNonFiniteBoxesStayQueryable) {
  Board b;
  b.set({row("huge", -1e9, -1e9, 2e9, 2e9), row("inf", 0, 0, kInf, 10), row("nan", NAN, 0, 10, 10)});
  expect_grid_consistent(b);
  auto q = b.grid.query({0, 0, 10, 10});
  EXPECT_TRUE(std::count(q.begin(), q.end(), 0u));
  // A query of 400,000 cells or more is refused.
  EXPECT_TRUE(b.grid.query({0, 0, 2048.0 * 700, 2048.0 * 700}).empty());
}

TEST(BoardIndex, RecentMemoryRecordsAddedChangedSelected) {
  Board b;
  b.set({Item{}, Item{}});
  b.put({0, 1}, {row("a", 0, 0, 10, 10), row("b", 20, 0, 10, 10)});
  EXPECT_EQ(b.recent.kind, 0) << "filling rows after a full replacement records nothing";
  b.append({Item{}});
  b.put({2}, {row("c", 40, 0, 10, 10)});
  EXPECT_EQ(b.recent.kind, 1);
  EXPECT_EQ(b.recent.ids, (std::vector<std::string>{"c"}));
  uint64_t serial = b.recent.serial, rev = b.revision;
  b.put({2}, {row("c", 40, 0, 10, 10)});
  EXPECT_EQ(b.recent.serial, serial);
  EXPECT_GT(b.revision, rev);
  b.move_boxes({0}, {5, 5, 10, 10});
  EXPECT_EQ(b.recent.kind, 3);
  b.select({1, 1, 9}, 4);
  EXPECT_EQ(b.recent.kind, 2);
  EXPECT_EQ(b.selected_indices(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(b.selection_serial, 4u);
  serial = b.recent.serial;
  b.select({1}, 5);
  EXPECT_EQ(b.recent.serial, serial);
}

TEST(BoardIndex, IndexOfFindsCollidingIdsByScan) {
  Board b;
  b.set({row("x", 0, 0, 1, 1), row("y", 0, 0, 1, 1)});
  // Give row 1 the hash of "x", as a colliding id would have; the later row wins the map entry.
  b.items[1].id_hash = b.items[0].id_hash;
  b.permute(0, {0, 1});  // invalidates the id index without recomputing hashes
  EXPECT_EQ(b.index_of("x"), 0u);
  // An id whose hash is not in the map is absent without a scan.
  EXPECT_EQ(b.index_of("y"), std::nullopt);
}

TEST(BoardIndex, FnvMatchesKnownValues) {
  EXPECT_EQ(fnv1a(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a("a"), 0xaf63dc4c8601ec8cull);
}

TEST(BoardIndex, EmptySetLeavesEmptyBounds) {
  Board b;
  b.set({});
  EXPECT_TRUE(b.grid.bounds.is_empty());
  EXPECT_FALSE(b.content_in({0, 0, 100, 100}));
  EXPECT_EQ(back::Back::target(b, 800, 600).kind, 0u);
}

}  // namespace
}  // namespace zefra_app::board
