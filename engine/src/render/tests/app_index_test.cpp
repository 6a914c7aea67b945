// The board index beside the element table: the table exports keep it the same length and order,
// ce_app_items fills whole rows from records and their companion buffers, ce_app_boxes only boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_ffi/app_side.hpp"
#include "fixtures.hpp"
#include "zefra_engine/ce_app.h"

namespace zefra_engine {
namespace app_index_test {
namespace {

using test::Headless;
using test::row_at;

zefra_app::board::Board& index_of(Headless& h) { return h.engine->app->app.board; }

CeAppItem item_at(double x, double y, uint32_t kind = 3) {
  CeAppItem it{};
  it.x = x, it.y = y, it.w = 10, it.h = 20;
  it.kind = kind;
  return it;
}

// Fills every row with an item whose id is the given one and whose x is its position.
void fill(Headless& h, const std::vector<std::string>& ids) {
  std::vector<CeAppItem> items;
  std::string text;
  for (size_t i = 0; i < ids.size(); ++i) {
    items.push_back(item_at(double(i), 0));
    text += ids[i] + "\n";
  }
  ce_app_items(h.engine, 0, nullptr, items.size(), items.data(), text.c_str(), nullptr, nullptr);
}

std::vector<std::string> ids_in(Headless& h) {
  std::vector<std::string> out;
  for (const auto& it : index_of(h).items) out.push_back(it.id);
  return out;
}

TEST(AppIndex, FollowsEveryTableEdit) {
  Headless h;
  std::vector<CeElement> rows(4, row_at(0, 0, 10, 10));
  ce_set_elements(h.engine, rows.data(), rows.size());
  ASSERT_EQ(index_of(h).size(), 4u);
  fill(h, {"a", "b", "c", "d"});
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"a", "b", "c", "d"}));

  ce_append_elements(h.engine, rows.data(), 2);
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"a", "b", "c", "d", "", ""}));

  ce_truncate_elements(h.engine, 4);
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"a", "b", "c", "d"}));

  // Splice: d, new, a, c (b removed); the new row is blank until the shell fills it.
  std::vector<int64_t> order{3, -1, 0, 2};
  CeElement fresh = row_at(5, 5, 1, 1);
  ce_splice(h.engine, order.data(), order.size(), &fresh, 1);
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"d", "", "a", "c"}));
  // Too few fresh rows: neither the table nor the index changes.
  std::vector<int64_t> two_new{-1, -1, 0, 1};
  ce_splice(h.engine, two_new.data(), two_new.size(), &fresh, 1);
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"d", "", "a", "c"}));

  std::vector<uint32_t> perm{3, 2, 1};
  ce_permute_range(h.engine, 1, perm.data(), nullptr, perm.size());
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"d", "c", "a", ""}));
  // A permutation leaving its range changes nothing anywhere.
  std::vector<uint32_t> outside{0, 9};
  ce_permute_range(h.engine, 2, outside.data(), nullptr, outside.size());
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"d", "c", "a", ""}));

  std::vector<int64_t> back{2, 1, 0, -1, 3};
  std::vector<CeElement> five(5, row_at(0, 0, 1, 1));
  ce_reconcile(h.engine, back.data(), five.data(), five.size());
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"a", "c", "d", "", ""}));

  uint32_t row = 1;
  double box[4] = {7, 8, 9, 10};
  ce_move_elements(h.engine, &row, box, 1, false);
  const auto& moved = index_of(h).items[1];
  EXPECT_EQ(moved.x, 7);
  EXPECT_EQ(moved.h, 10);
  EXPECT_EQ(moved.id, "c");

  ce_set_elements(h.engine, rows.data(), 2);
  EXPECT_EQ(ids_in(h), (std::vector<std::string>{"", ""}));
}

TEST(AppIndex, ItemsReadTheirLinesPointsAndGuides) {
  Headless h;
  std::vector<CeElement> rows(14, row_at(0, 0, 10, 10));
  ce_set_elements(h.engine, rows.data(), rows.size());
  std::vector<CeAppItem> items{item_at(1, 2, 6), item_at(3, 4, 11), item_at(5, 6, 3)};
  items[0].npoints = 2;
  items[0].flags = 0x2001;
  items[1].nguides = 1;
  items[1].al_dir = 2, items[1].al_wrap = 1, items[1].al_gap = 12;
  items[1].padding[0] = 8, items[1].padding[1] = 16;
  items[2].radii[0] = 4, items[2].radii[1] = 8;
  std::vector<double> points{0, 0, 30, 40};
  std::vector<double> guides{1, 12, 80, 16, 40, 2, 1, 0, 0, 0.1, 1};
  std::string text = "A\t\tB\tC\tg1\t\tg2\nF\nR\tF\n";
  ce_app_items(h.engine, 10, nullptr, items.size(), items.data(), text.c_str(), points.data(),
               guides.data());
  const auto& b = index_of(h);
  const auto& a = b.items[10];
  EXPECT_EQ(a.id, "A");
  EXPECT_FALSE(a.frame.has_value());
  EXPECT_EQ(a.start, "B");
  EXPECT_EQ(a.end, "C");
  ASSERT_EQ(a.groups.size(), 2u);
  EXPECT_NE(a.groups[0], a.groups[1]);
  EXPECT_EQ(a.kind, 6);
  EXPECT_EQ(a.flags, 0x2001u);
  ASSERT_EQ(a.points.size(), 2u);
  EXPECT_EQ(a.points[1].x, 30);
  EXPECT_EQ(a.points[1].y, 40);

  const auto& f = b.items[11];
  ASSERT_TRUE(f.auto_layout.has_value());
  EXPECT_EQ(f.auto_layout->dir, 1);
  EXPECT_TRUE(f.auto_layout->wrap);
  EXPECT_EQ(f.auto_layout->gap, 12);
  EXPECT_EQ(f.auto_layout->padding[1], 16);
  ASSERT_EQ(f.guides.size(), 1u);
  EXPECT_EQ(f.guides[0].kind, 1);
  EXPECT_EQ(f.guides[0].count, 12);
  EXPECT_EQ(f.guides[0].size, 80);
  EXPECT_EQ(f.guides[0].gutter, 16);
  EXPECT_EQ(f.guides[0].offset, 40);
  EXPECT_EQ(f.guides[0].align, 2);
  EXPECT_TRUE(f.guides[0].visible);

  const auto& r = b.items[12];
  EXPECT_EQ(r.frame, "F");
  EXPECT_EQ(r.radii[1], 8);
  EXPECT_FALSE(r.auto_layout.has_value());

  // Rows given explicitly; a text shorter than the batch builds only as many rows as it has lines.
  std::vector<uint32_t> at{1, 0};
  ce_app_items(h.engine, 0, at.data(), 2, items.data() + 1, "only", nullptr, nullptr);
  EXPECT_EQ(b.items[1].id, "only");
  EXPECT_EQ(b.items[0].id, "");
  // Missing text or records, or no rows: nothing.
  ce_app_items(h.engine, 0, nullptr, 1, items.data(), nullptr, nullptr, nullptr);
  ce_app_items(h.engine, 0, nullptr, 1, nullptr, "x", nullptr, nullptr);
  ce_app_items(h.engine, 0, nullptr, 0, items.data(), "x", nullptr, nullptr);
  EXPECT_EQ(b.items[0].id, "");
}

TEST(AppIndex, BoxesChangeOnlyBoxes) {
  Headless h;
  std::vector<CeElement> rows(2, row_at(0, 0, 10, 10));
  ce_set_elements(h.engine, rows.data(), rows.size());
  fill(h, {"a", "b"});
  uint32_t row = 1;
  double box[6] = {100, 200, 30, 40, 0.5, 3};
  ce_app_boxes(h.engine, &row, 1, box);
  const auto& b = index_of(h).items[1];
  EXPECT_EQ(b.id, "b");
  EXPECT_EQ(b.x, 100);
  EXPECT_EQ(b.angle, 0.5);
  EXPECT_EQ(b.stroke_w, 3);
  ce_app_boxes(h.engine, nullptr, 1, box);
  ce_app_boxes(h.engine, &row, 1, nullptr);
  EXPECT_EQ(index_of(h).items[1].x, 100);
  // A row outside the index is skipped.
  uint32_t far = 7;
  ce_app_boxes(h.engine, &far, 1, box);
  EXPECT_EQ(index_of(h).size(), 2u);
}

TEST(AppIndex, GuidesReplaceTheInputGuideLines) {
  Headless h;
  double g[8] = {0, 0, 10, 0, 5, 5, 5, 50};
  ce_set_guides(h.engine, g, 2);
  {
    std::lock_guard lock(h.engine->shared->input_lock);
    ASSERT_EQ(h.engine->shared->input.guides.size(), 2u);
    EXPECT_EQ(h.engine->shared->input.guides[1].y1, 50);
  }
  ce_set_guides(h.engine, nullptr, 0);
  std::lock_guard lock(h.engine->shared->input_lock);
  EXPECT_TRUE(h.engine->shared->input.guides.empty());
}

}  // namespace
}  // namespace app_index_test
}  // namespace zefra_engine
