#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "fixtures.hpp"
#include "table.hpp"

namespace zefra_engine {
namespace {

using test::Headless;
using test::hold_slot;
using test::row_at;

// Every invariant the table exports promise: one entry per row in every side table, a selection
// in step with its flags, pool owners and row slots naming each other, whole-table maps naming
// existing rows, and a grid that reports every row where its bounds are.
void expect_consistent(State& st) {
  const size_t n = st.rows.size();
  ASSERT_EQ(st.ids.size(), n);
  ASSERT_EQ(st.kinds.size(), n);
  ASSERT_EQ(st.slots.size(), n);
  ASSERT_EQ(st.texts.size(), n);
  ASSERT_EQ(st.paints.size(), n);
  ASSERT_EQ(st.vectors.size(), n);
  ASSERT_EQ(st.failed.size(), n);
  ASSERT_EQ(st.stale.size(), n);
  ASSERT_EQ(st.media_mode.size(), n);
  ASSERT_EQ(st.selected.size(), n);
  ASSERT_EQ(st.grid.stamps.size(), n);
  ASSERT_TRUE(std::is_sorted(st.selection.begin(), st.selection.end()));
  ASSERT_EQ(std::adjacent_find(st.selection.begin(), st.selection.end()), st.selection.end());
  for (size_t r = 0; r < n; ++r)
    ASSERT_EQ(bool(st.selected[r]),
              std::binary_search(st.selection.begin(), st.selection.end(), uint32_t(r)));
  for (int t = 0; t < kPools; ++t) {
    const PoolMeta& p = st.pools[size_t(t)];
    uint32_t owned = 0;
    for (uint32_t s = 0; s < p.owner.size(); ++s) {
      if (p.owner[s] < 0) continue;
      ++owned;
      ASSERT_LT(size_t(p.owner[s]), n);
      ASSERT_EQ(st.slots[size_t(p.owner[s])][size_t(t)], int32_t(s)) << "pool " << t;
    }
    ASSERT_EQ(p.used, owned);
    std::set<uint32_t> free(p.free.begin(), p.free.end());
    ASSERT_EQ(free.size(), p.free.size());
    ASSERT_EQ(free.size() + owned, p.slots());
    for (size_t r = 0; r < n; ++r)
      if (int32_t s = st.slots[r][size_t(t)]; s >= 0) {
        ASSERT_EQ(p.owner[size_t(s)], int32_t(r));
      }
  }
  for (auto [r, t] : st.alias) {
    ASSERT_LT(r, n);
    ASSERT_LT(t, n);
  }
  for (const auto& [r, a] : st.anims) ASSERT_LT(r, n);
  for (const auto& [k, f] : st.demand_age) ASSERT_LT(demand_row(k), n);
  for (const Upload& u : st.uploads) ASSERT_LT(u.row, n);
  std::vector<uint32_t> found;
  for (uint32_t r = 0; r < n; ++r) {
    Box b = bounds_of(st.rows[r]);
    st.grid.query(b, found);
    ASSERT_TRUE(std::binary_search(found.begin(), found.end(), r)) << "row " << r;
  }
  // No stale entries: a far corner cell holds none of the rows.
  st.grid.query({1e8, 1e8, 1e8, 1e8}, found);
  ASSERT_TRUE(found.empty());
}

std::vector<CeElement> boxes(size_t n, double step = 100) {
  std::vector<CeElement> rows;
  for (size_t i = 0; i < n; ++i) rows.push_back(row_at(double(i) * step, 0, 50, 50));
  return rows;
}

void set_ids(CeEngine* e, const std::vector<std::string>& ids) {
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) text += (i ? "\n" : "") + ids[i];
  std::vector<uint8_t> kinds(ids.size(), 0);
  ce_set_ids(e, 0, nullptr, ids.size(), text.c_str(), kinds.data());
}

// ---- rows ----

TEST(PoolPlan, LayerCountsFollowRowsPicturesAndVideos) {
  struct Case {
    size_t rows, pictures, videos;
    std::array<uint32_t, kPools> initial, most;
  } cases[] = {
      {0, 0, 0, {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}},
      {5000, 5000, 0, {2, 4, 2, 2, 1, 1, 1, 1}, {2, 4, 8, 8, 4, 1, 1, 1}},
      {100, 3, 17, {1, 1, 1, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 3, 2, 1, 4}},
      {40000, 0, 600, {11, 1, 1, 1, 1, 2, 1, 1}, {11, 1, 1, 1, 1, 8, 8, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    std::vector<CeElement> rows(c.rows, row_at(0, 0, 1, 1));
    for (size_t i = 0; i < c.rows; ++i) {
      rows[i].shape = i < c.pictures ? 0 : 1;
      rows[i].flags = i < c.videos ? 1 : 0;
    }
    PoolPlan plan = plan_pools(rows);
    EXPECT_EQ(plan.initial, c.initial);
    EXPECT_EQ(plan.most, c.most);
  }
}

TEST(ElementTable, NewEngineReportsOneLayerPools) {
  Headless h;
  CeStats s{};
  ce_stats(h.engine, &s);
  EXPECT_NEAR(s.gpu_mb, 129.33, 0.005);
  EXPECT_EQ(std::vector<uint32_t>(s.pool_cap, s.pool_cap + 5),
            (std::vector<uint32_t>{4096, 1024, 64, 4, 1}));
}

TEST(ElementTable, SetElementsReplacesTheTableAndRemakesPools) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(3).data(), 3);
  hold_slot(st, 1, 0);
  uint32_t sel[] = {2};
  ce_set_selection(h.engine, sel, 1);
  ce_set_elements(h.engine, nullptr, 0);
  expect_consistent(st);
  EXPECT_EQ(st.rows.size(), 0u);
  EXPECT_EQ(st.thumbs_missing, 0u);
  EXPECT_TRUE(st.selection.empty());
  EXPECT_EQ(st.pools[0].used, 0u);
  EXPECT_TRUE(st.pools_replaced);

  auto rows = boxes(5000);
  ce_set_elements(h.engine, rows.data(), rows.size());
  EXPECT_EQ(st.pools[0].layers, 2u);
  EXPECT_EQ(st.pool_max[2], 8u);
  EXPECT_EQ(st.thumbs_missing, 5000u);
  expect_consistent(st);
}

TEST(ElementTable, AppendAddsDefaultRowsAndEmptiesTheCarriedSet) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(2).data(), 2);
  uint32_t carry[] = {1, 0, 1, 9};
  ce_set_carry(h.engine, carry, 4);
  EXPECT_EQ(st.carried_list, (std::vector<uint32_t>{0, 1}));
  auto more = boxes(3, 5000);
  ce_append_elements(h.engine, more.data(), 3);
  expect_consistent(st);
  EXPECT_TRUE(st.carried.empty());
  EXPECT_TRUE(st.carried_list.empty());
  EXPECT_EQ(st.kinds[4], 3);
  EXPECT_EQ(st.slots[4][0], -1);
  EXPECT_EQ(st.thumbs_missing, 5u);
}

TEST(ElementTable, UpdateSkipsRowsOutOfRangeAndMovesGridMembership) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(2).data(), 2);
  uint32_t rows[] = {2, 0};
  CeElement recs[] = {row_at(0, 0, 1, 1), row_at(50000, 50000, 10, 10)};
  ce_update_elements(h.engine, rows, recs, 2);
  EXPECT_EQ(st.rows.size(), 2u);
  EXPECT_EQ(st.rows[0].x, 50000);
  expect_consistent(st);
  std::vector<uint32_t> found;
  st.grid.query({0, 0, 60, 60}, found);
  EXPECT_EQ(found, std::vector<uint32_t>{1});  // row 0 left the origin's cell
}

TEST(ElementTable, RecordReadsHonourNullOutputsAndCapacity) {
  Headless h;
  auto rows = boxes(3);
  ce_set_elements(h.engine, rows.data(), 3);
  CeElement one{};
  EXPECT_FALSE(ce_record_at(h.engine, 0, nullptr));
  EXPECT_FALSE(ce_record_at(h.engine, 3, &one));
  EXPECT_TRUE(ce_record_at(h.engine, 2, &one));
  EXPECT_EQ(one.x, 200);
  CeElement two[2] = {};
  EXPECT_EQ(ce_copy_elements(h.engine, two, 2), 3u);
  EXPECT_EQ(two[1].x, 100);
  uint32_t which[] = {1, 7};
  CeElement out[2] = {row_at(-1, -1, 1, 1), row_at(-1, -1, 1, 1)};
  ce_records_at(h.engine, which, 2, out);
  EXPECT_EQ(out[0].x, 100);
  EXPECT_EQ(out[1].x, -1);  // untouched
}

TEST(ElementTable, SetIdsPlacesPiecesOnTheirRows) {
  struct Case {
    const char* name;
    std::vector<uint32_t> rows;  // empty: consecutive from row 1
    size_t n;
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"extra pieces are ignored", {}, 2, "a\nb\nc", {"", "a", "b", ""}},
      {"fewer pieces keep the rest", {}, 3, "a", {"", "a", "", ""}},
      {"rows beyond the table skip their piece", {3, 9, 0}, 3, "x\ny\nz", {"z", "", "", "x"}},
      {"invalid UTF-8 is replaced", {}, 1, "a\xff", {"", "a\xEF\xBF\xBD", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    ce_set_elements(h.engine, boxes(4).data(), 4);
    std::vector<uint8_t> kinds(c.n, 0);
    ce_set_ids(h.engine, 1, c.rows.empty() ? nullptr : c.rows.data(), c.n, c.text, kinds.data());
    EXPECT_EQ(h.state().ids, c.want);
  }
}

TEST(ElementTable, AliasesTakeOneStepAndDropThePictureRequests) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(4).data(), 4);
  st.demand_age[demand_key(2, 1)] = 5;
  st.demand_age[demand_key(2, 6)] = 5;
  uint32_t rows[] = {1, 2, 3};
  uint32_t targets[] = {0, 1, 3};
  ce_alias(h.engine, rows, targets, 3);
  EXPECT_EQ(st.alias, (std::unordered_map<uint32_t, uint32_t>{{1, 0}, {2, 0}}));
  EXPECT_EQ(st.demand_age.count(demand_key(2, 1)), 0u);
  EXPECT_EQ(st.demand_age.count(demand_key(2, 6)), 1u);
  uint32_t clear_rows[] = {1, 2};
  uint32_t clear_targets[] = {0xFFFFFFFFu, 2};
  ce_alias(h.engine, clear_rows, clear_targets, 2);
  EXPECT_TRUE(st.alias.empty());
}

TEST(ElementTable, HiddenDropsVideoUploadsOnly) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(2).data(), 2);
  for (uint8_t pool : {0, 5, 3, 6, 7}) st.uploads.push_back(test::upload_of(1, pool));
  ce_set_hidden(h.engine, true);
  ASSERT_EQ(st.uploads.size(), 2u);
  EXPECT_EQ(st.uploads[0].pool, 0);
  EXPECT_EQ(st.uploads[1].pool, 3);
  EXPECT_TRUE(st.hidden);
}

TEST(ElementTable, InvalidateMarksHeldTiersAndAsksAgain) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(3).data(), 3);
  hold_slot(st, 0, 0);
  hold_slot(st, 0, 3);
  st.demand_age[demand_key(1, 2)] = 3;
  st.failed[1] = 1;
  uint32_t rows[] = {0, 1, 40};
  ce_invalidate(h.engine, rows, 3);
  EXPECT_EQ(st.stale[0], 0b1001);
  EXPECT_EQ(st.stale[1], 0);
  EXPECT_TRUE(st.demand_age.empty());
  EXPECT_EQ(st.failed[1], 0);
  EXPECT_LT(st.invalidated.at(0), st.invalidated.at(1));
  EXPECT_EQ(st.invalidated.count(40), 0u);
}

// ---- structural edits ----

TEST(TableEdits, PermuteMovesEverySideTableWithItsRow) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(6).data(), 6);
  set_ids(h.engine, {"a", "b", "c", "d", "e", "f"});
  int32_t slot = hold_slot(st, 4, 2);
  auto glyphs = std::make_shared<const std::vector<Glyph>>(3);
  st.texts[4] = glyphs;
  uint32_t sel[] = {4, 5};
  ce_set_selection(h.engine, sel, 2);
  st.alias[3] = 4;
  st.uploads.push_back(test::upload_of(4, 2));
  st.demand_age[demand_key(3, 0)] = 1;
  st.demand_age[demand_key(5, 0)] = 1;
  uint64_t gen = st.table_gen;

  uint32_t perm[] = {4, 2, 3};
  ce_permute_range(h.engine, 2, perm, nullptr, 3);
  expect_consistent(st);
  EXPECT_EQ(st.ids, (std::vector<std::string>{"a", "b", "e", "c", "d", "f"}));
  EXPECT_EQ(st.rows[2].x, 400);
  EXPECT_EQ(st.slots[2][2], slot);
  EXPECT_EQ(st.texts[2], glyphs);
  EXPECT_EQ(st.selection, (std::vector<uint32_t>{2, 5}));
  EXPECT_EQ(st.alias, (std::unordered_map<uint32_t, uint32_t>{{4, 2}}));
  EXPECT_EQ(st.uploads[0].row, 2u);
  EXPECT_EQ(st.demand_age.size(), 1u);  // requests in the range are asked for again
  EXPECT_EQ(st.table_gen, gen + 1);
}

TEST(TableEdits, PermuteOutsideTheTableChangesNothing) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(4).data(), 4);
  uint64_t gen = st.table_gen;
  struct Case {
    size_t start;
    std::vector<uint32_t> perm;
  } cases[] = {{3, {3, 4}}, {1, {1, 3}}, {1, {0, 1}}, {~size_t(0), {0}}};
  for (const Case& c : cases) {
    ce_permute_range(h.engine, c.start, c.perm.data(), nullptr, c.perm.size());
    EXPECT_EQ(st.table_gen, gen);
  }
}

TEST(TableEdits, PermuteWithRecordsMovesGridMembership) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(3).data(), 3);
  uint32_t perm[] = {1, 0};
  CeElement recs[] = {row_at(90000, 0, 10, 10), row_at(0, 0, 10, 10)};
  ce_permute_range(h.engine, 0, perm, recs, 2);
  expect_consistent(st);
  std::vector<uint32_t> found;
  st.grid.query({0, 0, 1, 1}, found);
  EXPECT_EQ(found, (std::vector<uint32_t>{1, 2}));
}

TEST(TableEdits, TruncateFreesSlotsAndDropsWhatNamesGoneRows) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(5).data(), 5);
  for (uint32_t r = 0; r < 5; ++r) hold_slot(st, r, int(r % 3));
  uint32_t sel[] = {1, 4};
  ce_set_selection(h.engine, sel, 2);
  st.alias = {{1, 0}, {2, 3}, {0, 1}};
  st.anims[3] = Anim{};
  st.uploads = {test::upload_of(0, 0), test::upload_of(3, 0)};
  st.demand_age[demand_key(4, 1)] = 1;

  ce_truncate_elements(h.engine, 3);
  expect_consistent(st);
  EXPECT_EQ(st.selection, std::vector<uint32_t>{1});
  EXPECT_EQ(st.alias, (std::unordered_map<uint32_t, uint32_t>{{1, 0}, {0, 1}}));
  EXPECT_TRUE(st.anims.empty());
  EXPECT_EQ(st.uploads.size(), 1u);

  ce_truncate_elements(h.engine, 0);
  expect_consistent(st);
  for (const PoolMeta& p : st.pools) EXPECT_EQ(p.used, 0u);
  EXPECT_TRUE(st.alias.empty() && st.selection.empty() && st.uploads.empty());
}

TEST(TableEdits, MoveKeepsTheAngleAndRegridsTheTurnedBounds) {
  Headless h;
  State& st = h.state();
  std::vector<CeElement> rows = {row_at(0, 0, 100, 10, 0.5), row_at(10, 10, 5, 5)};
  ce_set_elements(h.engine, rows.data(), 2);
  st.anims[0].to = std::array<double, 4>{1, 2, 3, 4};
  uint32_t which[] = {0, 5};
  double to[] = {10000, 10000, 200, 20, 0, 0, 0, 0};
  ce_move_elements(h.engine, which, to, 2, false);
  expect_consistent(st);
  EXPECT_EQ(st.rows[0].angle, 0.5);
  EXPECT_EQ(st.rows[0].w, 200);
  EXPECT_FALSE(st.anims[0].to.has_value());
  std::vector<uint32_t> found;
  st.grid.query({1, 1, 2, 2}, found);
  EXPECT_EQ(found, std::vector<uint32_t>{1});
}

TEST(TableEdits, MoveWithEndDragOnlyEndsTheDrag) {
  Headless h;
  Shared& sh = *h.engine->shared;
  ce_set_elements(h.engine, boxes(2).data(), 2);
  uint32_t carry[] = {0};
  ce_set_carry(h.engine, carry, 1);
  sh.input.drag_dx = 5;
  sh.input.xf = XForm{};
  sh.input.guides.push_back({0, 0, 1, 1});
  uint64_t changes = sh.input.changes;
  ce_move_elements(h.engine, nullptr, nullptr, 0, true);
  EXPECT_TRUE(sh.state.carried_list.empty());
  EXPECT_EQ(sh.input.drag_dx, 0);
  EXPECT_FALSE(sh.input.xf.has_value());
  EXPECT_TRUE(sh.input.guides.empty());
  EXPECT_EQ(sh.input.changes, changes + 1);
}

// ---- reconciliation ----

struct Reconciled : ::testing::Test {
  Headless h;
  State& st = h.state();
  void SetUp() override {
    ce_set_elements(h.engine, boxes(4).data(), 4);
    set_ids(h.engine, {"a", "b", "c", "d"});
    for (uint32_t r = 0; r < 4; ++r) hold_slot(st, r, 0);
    hold_slot(st, 0, 2);
    uint32_t sel[] = {0, 2};
    ce_set_selection(h.engine, sel, 2);
    st.alias = {{1, 3}, {3, 0}};
    st.anims[2] = Anim{};
    st.demand_age[demand_key(2, 1)] = 1;
    st.uploads = {test::upload_of(2, 0), test::upload_of(1, 0)};
    st.dim = Dim{};
    st.invalidated[1] = 3;
  }
  void reconcile(std::vector<int64_t> order) {
    std::vector<CeElement> rows;
    for (int64_t o : order) rows.push_back(o >= 0 && o < 4 ? st.rows[size_t(o)] : row_at(7, 7, 7, 7));
    ce_reconcile(h.engine, order.data(), rows.data(), order.size());
  }
};

TEST_F(Reconciled, IdentityKeepsEverythingButTheFrameScopedState) {
  auto slots = st.slots;
  uint64_t gen = st.table_gen;
  reconcile({0, 1, 2, 3});
  expect_consistent(st);
  EXPECT_EQ(st.slots, slots);
  EXPECT_EQ(st.selection, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(st.alias.size(), 2u);
  EXPECT_EQ(st.demand_age.size(), 1u);
  EXPECT_EQ(st.table_gen, gen + 1);
  EXPECT_TRUE(st.invalidated.empty());
  EXPECT_FALSE(st.dim.has_value());
}

TEST_F(Reconciled, ReversingMovesSlotsIdsAndSelection) {
  int32_t slot = st.slots[0][2];
  reconcile({3, 2, 1, 0});
  expect_consistent(st);
  EXPECT_EQ(st.ids, (std::vector<std::string>{"d", "c", "b", "a"}));
  EXPECT_EQ(st.slots[3][2], slot);
  EXPECT_EQ(st.selection, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(st.alias, (std::unordered_map<uint32_t, uint32_t>{{2, 0}, {0, 3}}));
}

TEST_F(Reconciled, DroppingARowFreesExactlyItsSlots) {
  reconcile({0, 1, 3, -1});
  expect_consistent(st);
  EXPECT_EQ(st.pools[0].used, 3u);
  EXPECT_EQ(st.selection, std::vector<uint32_t>{0});
  EXPECT_TRUE(st.anims.empty());
  EXPECT_TRUE(st.demand_age.empty());
  EXPECT_EQ(st.uploads.size(), 1u);
  EXPECT_EQ(st.ids[3], "");
  EXPECT_EQ(st.kinds[3], 3);
}

TEST_F(Reconciled, EmptyOrderEmptiesTheTable) {
  ce_reconcile(h.engine, nullptr, nullptr, 0);
  expect_consistent(st);
  EXPECT_EQ(st.pools[0].used + st.pools[2].used, 0u);
}

TEST_F(Reconciled, SpliceInsertsNewRecordsAndNeedsEnoughOfThem) {
  int64_t order[] = {0, 1, -1, 2, 3};
  uint64_t gen = st.table_gen;
  ce_splice(h.engine, order, 5, nullptr, 0);
  EXPECT_EQ(st.rows.size(), 4u);
  EXPECT_EQ(st.table_gen, gen);
  CeElement fresh = row_at(123, 0, 1, 1);
  ce_splice(h.engine, order, 5, &fresh, 1);
  expect_consistent(st);
  EXPECT_EQ(st.rows[2].x, 123);
  EXPECT_EQ(st.rows[3].x, 200);
  EXPECT_EQ(st.ids, (std::vector<std::string>{"a", "b", "", "c", "d"}));
  EXPECT_EQ(st.selection, (std::vector<uint32_t>{0, 3}));
}

// A model of the table that each random edit is also applied to: every row carries its id, and
// the renderer's rows must follow their ids through any sequence of edits.
TEST(TableEdits, RandomEditSequencesKeepRowsWithTheirContent) {
  std::mt19937 rng(11);
  Headless h;
  State& st = h.state();
  struct Item {
    CeElement rec;
    std::string id;
  };
  std::vector<Item> model;
  int next_id = 0;
  auto fresh = [&] {
    Item it{test::random_row(rng, 30000), "r" + std::to_string(next_id++)};
    return it;
  };
  auto push_ids = [&] {
    std::vector<std::string> ids;
    for (const Item& it : model) ids.push_back(it.id);
    set_ids(h.engine, ids);
  };
  for (int i = 0; i < 40; ++i) model.push_back(fresh());
  std::vector<CeElement> recs;
  for (const Item& it : model) recs.push_back(it.rec);
  ce_set_elements(h.engine, recs.data(), recs.size());
  push_ids();

  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    size_t n = model.size();
    // Keep some slots held and some rows selected so the edits have something to carry.
    for (uint32_t r = 0; r < n; ++r)
      if (rng() % 5 == 0 && st.slots[r][1] < 0) hold_slot(st, r, 1);
    std::vector<uint32_t> sel;
    for (uint32_t r = 0; r < n; ++r)
      if (rng() % 4 == 0) sel.push_back(r);
    ce_set_selection(h.engine, sel.data(), sel.size());
    std::set<std::string> selected_ids;
    for (uint32_t r : sel) selected_ids.insert(model[r].id);

    switch (rng() % 5) {
      case 0: {  // permute a range
        if (n < 2) break;
        size_t s = rng() % (n - 1), c = 1 + rng() % (n - s);
        std::vector<uint32_t> perm(c);
        for (size_t i = 0; i < c; ++i) perm[i] = uint32_t(s + i);
        std::shuffle(perm.begin(), perm.end(), rng);
        std::vector<Item> range;
        for (uint32_t p : perm) range.push_back(model[p]);
        std::copy(range.begin(), range.end(), model.begin() + long(s));
        ce_permute_range(h.engine, s, perm.data(), nullptr, c);
        break;
      }
      case 1: {  // truncate
        size_t to = n == 0 ? 0 : n - rng() % std::min<size_t>(n, 4);
        model.resize(to);
        ce_truncate_elements(h.engine, to);
        break;
      }
      case 2: {  // move a few rows
        std::vector<uint32_t> rows;
        std::vector<double> bx;
        for (int k = 0; k < 3 && n > 0; ++k) {
          uint32_t r = uint32_t(rng() % n);
          CeElement moved = test::random_row(rng, 30000);
          rows.push_back(r);
          bx.insert(bx.end(), {moved.x, moved.y, moved.w, moved.h});
          model[r].rec.x = moved.x, model[r].rec.y = moved.y;
          model[r].rec.w = moved.w, model[r].rec.h = moved.h;
        }
        ce_move_elements(h.engine, rows.data(), bx.data(), rows.size(), false);
        break;
      }
      case 3:    // splice: shuffle, drop some and insert some
      case 4: {  // reconcile the same way
        std::vector<int64_t> order;
        std::vector<Item> next;
        std::vector<CeElement> added;
        std::vector<size_t> keep(n);
        for (size_t i = 0; i < n; ++i) keep[i] = i;
        std::shuffle(keep.begin(), keep.end(), rng);
        keep.resize(n - std::min<size_t>(n, rng() % 3));
        size_t inserts = rng() % 3;  // the table neither grows nor shrinks on average
        for (size_t o : keep) {
          if (inserts > 0 && rng() % 4 == 0) {
            --inserts;
            Item it = fresh();
            order.push_back(-1 - int64_t(rng() % 3));
            added.push_back(it.rec);
            next.push_back(it);
          }
          order.push_back(int64_t(o));
          next.push_back(model[o]);
        }
        bool splice = rng() % 2;
        if (splice) {
          ce_splice(h.engine, order.data(), order.size(), added.data(), added.size());
        } else {
          std::vector<CeElement> all;
          for (const Item& it : next) all.push_back(it.rec);
          ce_reconcile(h.engine, order.data(), all.data(), all.size());
        }
        for (Item& it : next)
          if (std::none_of(model.begin(), model.end(), [&](const Item& m) { return m.id == it.id; }))
            it.id.clear();  // new rows start without an id
        model = std::move(next);
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expect_consistent(st));
    ASSERT_EQ(st.rows.size(), model.size());
    for (size_t r = 0; r < model.size(); ++r) {
      ASSERT_EQ(st.ids[r], model[r].id) << "row " << r;
      ASSERT_EQ(std::memcmp(&st.rows[r], &model[r].rec, sizeof(CeElement)), 0) << "row " << r;
      ASSERT_EQ(bool(st.selected[r]), !model[r].id.empty() && selected_ids.count(model[r].id) > 0);
    }
    for (size_t r = 0; r < model.size(); ++r)
      if (model[r].id.empty()) model[r].id = "r" + std::to_string(next_id++);
    push_ids();
  }
}

// ---- selection and queries ----

TEST(Selection, SetSelectionKeepsEachValidRowOnceSorted) {
  Headless h;
  ce_set_elements(h.engine, boxes(5).data(), 5);
  uint32_t rows[] = {3, 1, 3, 9, 0};
  ce_set_selection(h.engine, rows, 5);
  uint32_t out[2] = {};
  EXPECT_EQ(ce_selection(h.engine, out, 2), 3u);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 1u);
  EXPECT_TRUE(h.state().replan_videos);
}

TEST(Selection, MarqueeMatchesABruteForceScan) {
  std::mt19937 rng(3);
  Headless h;
  State& st = h.state();
  std::vector<CeElement> rows;
  for (int i = 0; i < 500; ++i) rows.push_back(test::random_row(rng, 20000));
  ce_set_elements(h.engine, rows.data(), rows.size());
  std::uniform_real_distribution<double> pos(-22000, 22000);
  for (int q = 0; q < 100; ++q) {
    double x0 = pos(rng), y0 = pos(rng), x1 = pos(rng), y1 = pos(rng);
    uint32_t extra[] = {7, 100000};
    select_rect_in(st, extra, x0, y0, x1, y1);
    std::vector<uint32_t> want;
    for (uint32_t r = 0; r < rows.size(); ++r) {
      Box b = bounds_of(rows[r]);
      if (r == 7 || (b.x1 >= std::min(x0, x1) && b.x0 <= std::max(x0, x1) &&
                     b.y1 >= std::min(y0, y1) && b.y0 <= std::max(y0, y1)))
        want.push_back(r);
    }
    ASSERT_EQ(st.selection, want) << "query " << q;
  }
  expect_consistent(st);
}

// The picture under a point as the hit query defines it, by scanning every row top-down.
int64_t picture_by_scan(const std::vector<CeElement>& rows, const std::vector<uint8_t>& kinds,
                        size_t limit, double px, double py, double* uv) {
  size_t k = std::min({limit, rows.size(), kinds.size()});
  for (size_t r = k; r-- > 0;) {
    const CeElement& e = rows[r];
    if (kinds[r] > 2) continue;
    if (e.clip_x1 > e.clip_x0 && e.clip_x0 < -1000000) continue;
    double dx = px - (e.x + e.w / 2), dy = py - (e.y + e.h / 2);
    double lx = dx * std::cos(e.angle) + dy * std::sin(e.angle) + e.w / 2;
    double ly = -dx * std::sin(e.angle) + dy * std::cos(e.angle) + e.h / 2;
    if (lx < 0 || lx > e.w || ly < 0 || ly > e.h) continue;
    double u = e.flip & 1 ? 1 - lx / e.w : lx / e.w, v = e.flip & 2 ? 1 - ly / e.h : ly / e.h;
    if (e.crop_w > 0) u = e.crop_x + u * e.crop_w, v = e.crop_y + v * e.crop_h;
    uv[0] = u, uv[1] = v;
    return int64_t(r);
  }
  return -1;
}

TEST(HitQueries, PictureAtMatchesABruteForceScan) {
  for (size_t count : {1u, 60u, 3000u}) {
    SCOPED_TRACE(count);
    std::mt19937 rng{uint32_t(count)};
    Headless h;
    std::vector<CeElement> rows;
    double spread = 400 * std::sqrt(double(count)) + 2000;
    for (size_t i = 0; i < count; ++i) rows.push_back(test::random_row(rng, spread));
    ce_set_elements(h.engine, rows.data(), rows.size());
    std::vector<uint8_t> kinds(count);
    for (uint8_t& k : kinds) k = uint8_t(rng() % 6);
    std::string ids(count - 1, '\n');
    ce_set_ids(h.engine, 0, nullptr, count, ids.c_str(), kinds.data());
    std::uniform_real_distribution<double> pos(-spread - 3000, spread + 3000);
    int hits = 0;
    for (int q = 0; q < 2000; ++q) {
      double px = pos(rng), py = pos(rng);
      // Some points sit exactly on a row's corner, where the edge counts as inside.
      if (q % 5 == 0) {
        const CeElement& e = rows[rng() % count];
        px = e.x + e.w, py = e.y;
      }
      size_t limit = q % 7 == 0 ? rng() % (count + 2) : count;
      double want_uv[2] = {-1, -1}, got_uv[2] = {-1, -1};
      int64_t want = picture_by_scan(rows, kinds, limit, px, py, want_uv);
      int64_t got = ce_picture_at(h.engine, limit, px, py, got_uv);
      ASSERT_EQ(got, want) << "point " << px << ", " << py;
      if (want >= 0) {
        ++hits;
        ASSERT_EQ(got_uv[0], want_uv[0]);
        ASSERT_EQ(got_uv[1], want_uv[1]);
      }
    }
    EXPECT_GT(hits, 0);
  }
}

TEST(HitQueries, PictureAtPicksTheUpperRowAndCountsEdges) {
  Headless h;
  std::vector<CeElement> rows = {row_at(0, 0, 100, 100), row_at(50, 50, 100, 100)};
  ce_set_elements(h.engine, rows.data(), 2);
  uint8_t kinds[] = {0, 1};
  ce_set_ids(h.engine, 0, nullptr, 2, "a\nb", kinds);
  double uv[2] = {-1, -1};
  EXPECT_EQ(ce_picture_at(h.engine, 2, 60, 60, uv), 1);
  EXPECT_EQ(ce_picture_at(h.engine, 2, 100, 0, uv), 0);
  EXPECT_EQ(uv[0], 1);
  EXPECT_EQ(uv[1], 0);
  uv[0] = -5;
  EXPECT_EQ(ce_picture_at(h.engine, 0, 60, 60, uv), -1);
  EXPECT_EQ(uv[0], -5);
}

TEST(HitQueries, IdsAnswerLengthsAndJoinedText) {
  Headless h;
  ce_set_elements(h.engine, boxes(4).data(), 4);
  set_ids(h.engine, {"", "bee", "", "dee"});
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ce_id_at(h.engine, 1, buf, 3), 3);  // capacity equal to the length: nothing written
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(ce_id_at(h.engine, 1, buf, 4), 3);
  EXPECT_STREQ(buf, "bee");
  EXPECT_EQ(ce_id_at(h.engine, 4, buf, 8), -1);
  struct Case {
    std::vector<uint32_t> rows;
    const char* want;
  } cases[] = {{{3, 9}, "dee\n"}, {{1, 0, 3}, "bee\n\ndee"}, {{}, ""}};
  for (const Case& c : cases) {
    char* text = ce_ids_of(h.engine, c.rows.empty() ? nullptr : c.rows.data(), c.rows.size());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.want);
    std::free(text);
  }
}

TEST(HitQueries, IdQueriesMatchABruteForceScanAfterEdits) {
  std::mt19937 rng(5);
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(200).data(), 200);
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) ids.push_back(std::string(size_t(rng() % 5), char('a' + i % 26)));
  set_ids(h.engine, ids);
  ce_truncate_elements(h.engine, 150);
  std::vector<uint32_t> rows;
  for (int i = 0; i < 300; ++i) rows.push_back(uint32_t(rng() % 220));
  char* text = ce_ids_of(h.engine, rows.data(), rows.size());
  std::string want;
  for (size_t i = 0; i < rows.size(); ++i)
    want += (i ? "\n" : "") + (rows[i] < st.ids.size() ? ids[rows[i]] : std::string());
  EXPECT_EQ(std::string(text), want);
  std::free(text);
  for (uint32_t r : rows) {
    char buf[8];
    int64_t len = ce_id_at(h.engine, r, buf, sizeof buf);
    ASSERT_EQ(len, r < 150 ? int64_t(ids[r].size()) : -1);
    if (len >= 0) {
      ASSERT_EQ(std::string(buf), ids[r]);
    }
  }
}

// ---- statistics and hand-over ----

TEST(Statistics, ResetKeepsCapacitiesMemoryAndLiveUse) {
  Headless h;
  State& st = h.state();
  ce_set_elements(h.engine, boxes(3).data(), 3);
  hold_slot(st, 0, 0);
  st.stats.frames = 9;
  st.stats.warm_left = 4;
  st.stats.cpu_ms_max = 3;
  ce_reset_stats(h.engine);
  CeStats s{};
  ce_stats(h.engine, &s);
  EXPECT_EQ(s.frames, 0u);
  EXPECT_EQ(s.cpu_ms_max, 0);
  EXPECT_EQ(s.warm_left, 4u);
  EXPECT_EQ(s.pool_cap[0], 4096u);
  EXPECT_EQ(s.pool_used[0], 1u);
  EXPECT_NEAR(s.gpu_mb, 129.33, 0.005);
}

TEST(Statistics, PaintTraceTakesFromTheFront) {
  Headless h;
  EXPECT_EQ(ce_paint_trace_take(h.engine, nullptr, 0), 0u);
  ce_paint_trace(h.engine, 0, true);
  for (uint32_t i = 0; i < 5; ++i) h.state().paint_trace->entries.push_back({i, 1, 2});
  EXPECT_EQ(ce_paint_trace_take(h.engine, nullptr, 0), 5u);
  CePaintTrace out[2];
  EXPECT_EQ(ce_paint_trace_take(h.engine, out, 2), 2u);
  EXPECT_EQ(out[1].frame, 1u);
  EXPECT_EQ(ce_paint_trace_take(h.engine, nullptr, 0), 3u);
}

TEST(Statistics, AuditCountsGlyphsPerRowAndIgnoresOtherKinds) {
  Headless h;
  ce_set_elements(h.engine, boxes(3).data(), 3);
  h.state().texts[1] = std::make_shared<const std::vector<Glyph>>(4);
  double out[2] = {-1, -1};
  EXPECT_EQ(ce_audit_drawn(h.engine, 0, out, 2), 3u);
  EXPECT_EQ(out[1], 4);
  EXPECT_EQ(ce_audit_drawn(h.engine, 0, nullptr, 0), 3u);
  EXPECT_EQ(ce_audit_drawn(h.engine, 9, out, 2), 0u);
}

TEST(ModeHandOver, SwitchIdsAndProbeCounts) {
  Headless h;
  EXPECT_EQ(ce_mode_switch_begin(h.engine), 1u);
  EXPECT_EQ(ce_mode_switch_begin(h.engine), 2u);
  EXPECT_FALSE(ce_mode_switch_live(h.engine, 1));
  EXPECT_TRUE(ce_mode_switch_live(h.engine, 2));

  std::vector<CeElement> rows = {row_at(10, 10, 10, 10), row_at(50, 50, 10, 10),
                                 row_at(500, 0, 10, 10), row_at(20, 20, 5, 5)};
  rows[1].opacity = 0.5f;
  ce_set_elements(h.engine, rows.data(), rows.size());
  uint8_t kinds[] = {0, 1, 0, 3};
  ce_set_ids(h.engine, 0, nullptr, 4, "a\nb\nc\nd", kinds);
  CeModeProbe p{};
  ce_mode_probe(h.engine, &p, 100, 100);
  EXPECT_EQ(p.pictures, 2u);
  EXPECT_EQ(p.opaque, 1u);
  EXPECT_EQ(p.rows, 4u);
  EXPECT_EQ(p.zoom, 1);
}

TEST(RestLevel, SameLevelWithoutPendingPurgeDoesNotWake) {
  Headless h;
  Shared& sh = *h.engine->shared;
  sh.wake = false;
  ce_set_rest(h.engine, 0);
  EXPECT_FALSE(sh.wake);
  sh.state.uploads.push_back(Upload{});
  ce_set_rest(h.engine, 7);
  EXPECT_TRUE(sh.wake);
  EXPECT_EQ(sh.state.rest_level, 2);
  EXPECT_TRUE(sh.state.purge_pending);
  EXPECT_TRUE(sh.state.uploads.empty());
}

TEST(Lifecycle, ResizeKeepsTheScaleUnlessItIsAPositiveNumber) {
  Headless h;
  State& st = h.state();
  struct Case {
    uint32_t w, h;
    double scale, want_scale;
  } cases[] = {{0, 0, 0, 2}, {10, 20, -1, 2}, {10, 20, INFINITY, 2}, {10, 20, NAN, 2}, {7, 8, 3, 3}};
  for (const Case& c : cases) {
    ce_resize(h.engine, c.w, c.h, c.scale);
    EXPECT_EQ(st.width_px, std::max(c.w, 1u));
    EXPECT_EQ(st.height_px, std::max(c.h, 1u));
    EXPECT_EQ(st.scale, c.want_scale);
    EXPECT_TRUE(st.resize_pending);
  }
}

}  // namespace
}  // namespace zefra_engine
