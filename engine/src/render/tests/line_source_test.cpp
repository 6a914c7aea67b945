#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "vector_src.hpp"
#include "zefra_engine/ce_vector.h"

namespace zefra_engine {
namespace line_source_test {
namespace {

using test::Headless;
using test::row_at;

TEST(LineSource, SetsClearsAndIgnoresRowsBeyondTheTable) {
  Headless h;
  const CeElement rows[2] = {row_at(0, 0, 10, 10), row_at(20, 0, 10, 10)};
  ce_set_elements(h.engine, rows, 2);
  const double two[4] = {0, 0, 100, 0};
  const double one[2] = {0, 0};

  ce_set_line(h.engine, 1, two, 2, 0, 0, 2, 2, 120, 30);
  ASSERT_EQ(h.state().vectors.size(), 2u);
  EXPECT_FALSE(h.state().vectors[0]);
  const std::shared_ptr<const vector::Src> src = h.state().vectors[1];
  ASSERT_TRUE(src);
  EXPECT_FALSE(src->first.empty());
  EXPECT_FALSE(src->second);
  EXPECT_TRUE(src->third);  // the triangle head at the end
  EXPECT_FALSE(src->fourth);
  EXPECT_EQ(src->width, 120);
  EXPECT_EQ(src->height, 30);
  EXPECT_EQ(src->miter, 4);
  EXPECT_EQ(src->style, (std::array<std::uint8_t, 4>{1, 0, 2, 2}));

  // Caps of 5 and above draw no head.
  ce_set_line(h.engine, 0, two, 2, 0, 9, 5, 2, 1, 1);
  ASSERT_TRUE(h.state().vectors[0]);
  EXPECT_FALSE(h.state().vectors[0]->third);

  // Beyond the table nothing changes; too few points clear the slot.
  ce_set_line(h.engine, 2, two, 2, 0, 0, 0, 2, 1, 1);
  EXPECT_EQ(h.state().vectors.size(), 2u);
  ce_set_line(h.engine, 1, one, 1, 0, 0, 0, 2, 1, 1);
  EXPECT_FALSE(h.state().vectors[1]);
  ce_set_line(h.engine, 0, nullptr, 2, 1, 1, 1, NAN, NAN, 1);
  EXPECT_FALSE(h.state().vectors[0]);
  ce_set_line(nullptr, 0, two, 2, 0, 0, 0, 2, 1, 1);
}

}  // namespace
}  // namespace line_source_test
}  // namespace zefra_engine
