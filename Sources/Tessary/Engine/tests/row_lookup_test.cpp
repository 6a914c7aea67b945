// Ids and records of many renderer rows at once, read back from a live renderer (llvmpipe).
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixtures.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary::engine {
namespace row_lookup_test {
namespace {

using Kind = CanvasElement::Kind;
using test::element;
using Ids = std::vector<std::optional<std::string>>;

std::vector<CanvasElement> three() {
  return {element("a", Kind::rectangle, 0, 0, 10, 10), element("b", Kind::ellipse, 20, 0, 10, 10),
          element("c", Kind::frame, 40, 0, 30, 30)};
}

bool zero(const CeElement& r) {
  CeElement none{};
  return std::memcmp(&r, &none, sizeof r) == 0;
}

TEST(RowLookup, IdsAnswerOnePerRowInOrder) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  feeder.set_rows(three(), "");
  struct Case {
    std::vector<int64_t> rows;
    Ids want;
  };
  const Case cases[] = {
      {{}, {}},
      {{2, 0, 1}, {"c", "a", "b"}},
      // A negative row is asked as row 0 but answers none.
      {{-1, 0}, {std::nullopt, "a"}},
      {{1, 3, 1, 4000000000000}, {"b", std::nullopt, "b", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.rows));
    EXPECT_EQ(feeder.ids(c.rows), c.want);
  }
}

TEST(RowLookup, RowsWithoutAnIdAnswerNone) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  feeder.set_rows(three(), "");
  // Two rows appended behind the feeder's back carry no id.
  CeElement extra[2] = {};
  ce_append_elements(feeder.handle(), extra, 2);
  const std::vector<int64_t> rows{3, 2, 4};
  EXPECT_EQ(feeder.ids(rows), (Ids{std::nullopt, "c", std::nullopt}));
}

TEST(RowLookup, RecordsAreZeroFilledForRowsTheRendererLacks) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  feeder.set_rows(three(), "");
  EXPECT_TRUE(feeder.records({}).empty());
  const std::vector<int64_t> rows{2, -1, 7, 0};
  std::vector<CeElement> got = feeder.records(rows);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].x, 40);
  EXPECT_EQ(got[0].w, 30);
  EXPECT_NE(got[0].flags & 4u, 0u);
  EXPECT_TRUE(zero(got[1]));  // not row 0's record
  EXPECT_TRUE(zero(got[2]));
  EXPECT_EQ(got[3].x, 0);
  EXPECT_EQ(got[3].w, 10);
  EXPECT_FALSE(zero(got[3]));
}

}  // namespace
}  // namespace row_lookup_test
}  // namespace tessary::engine
