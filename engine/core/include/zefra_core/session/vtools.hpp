// The shape builder's last arrangement, kept for the whole process so that pointer queries need
// not compute it again, and the query of which region lies under the pointer. The shape-builder
// operation fills the store; the input state machine asks `shape_builder_region_at`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zefra_core/boolean.hpp"

namespace zefra_core::session::vtools {

// One computed arrangement of the shape builder.
struct Arranged {
  // The sources, bottom first.
  std::vector<std::string> ids;
  // Each source's filled area in board coordinates, in the order of `ids`.
  std::vector<boolean::ShapeSet> shapes;
  std::vector<boolean::Cell> cells;
  // The session revision the arrangement was built at.
  std::uint64_t revision = 0;
  // A digest of the sources' records: sessions of other boards may share ids and revision.
  std::uint64_t source_key = 0;
};

// The last arrangement; empty until the shape builder first runs. Held under `lock` while read
// or replaced, so no reader sees half of one.
struct ArrangedStore {
  std::mutex lock;
  std::optional<Arranged> arranged;
};

extern ArrangedStore ARRANGED;

// The index of the region under the point (board coordinates) in the stored arrangement; none
// without an arrangement or outside every region.
std::optional<std::size_t> shape_builder_region_at(std::array<double, 2> point);

}  // namespace zefra_core::session::vtools
