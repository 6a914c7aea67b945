#include <gtest/gtest.h>

#include "zefra_core/boolean.hpp"
#include "zefra_core/session/vtools.hpp"

namespace zefra_core::session::vtools {
namespace vtools_test {
namespace {

boolean::Contour square(double lo, double hi) {
  return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
}

boolean::Cell cell(boolean::Shape shape, double area) {
  return boolean::Cell{{std::move(shape)}, {0}, area};
}

TEST(ShapeBuilderRegionAt, SmallestContainingRegionOfTheStoredArrangement) {
  {
    const std::lock_guard<std::mutex> held(ARRANGED.lock);
    ARRANGED.arranged.reset();
  }
  EXPECT_EQ(shape_builder_region_at({3, 3}), std::nullopt);

  Arranged arranged;
  arranged.cells = {cell({square(0, 10)}, 100), cell({square(2, 4)}, 4),
                    cell({square(2, 4)}, 4),
                    // A ring: the hole is outside it.
                    cell({square(0, 10), square(4, 6)}, 96)};
  {
    const std::lock_guard<std::mutex> held(ARRANGED.lock);
    ARRANGED.arranged = arranged;
  }
  struct Case {
    std::array<double, 2> at;
    std::optional<std::size_t> region;
  };
  const Case cases[] = {
      {{3, 3}, 1},  // equal areas keep the earlier cell
      {{5, 5}, 0},  // inside the ring's hole
      {{8, 8}, 3},  // the ring is smaller than the square around it
      {{20, 20}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at[0]) + ", " + std::to_string(c.at[1]));
    EXPECT_EQ(shape_builder_region_at(c.at), c.region);
  }
  const std::lock_guard<std::mutex> held(ARRANGED.lock);
  ARRANGED.arranged.reset();
}

}  // namespace
}  // namespace vtools_test
}  // namespace zefra_core::session::vtools
