// The shape builder's process-wide arrangement store and its region query.
#include "zefra_core/session/vtools.hpp"

namespace zefra_core::session::vtools {

ArrangedStore ARRANGED;

std::optional<std::size_t> shape_builder_region_at(std::array<double, 2> point) {
  const std::lock_guard<std::mutex> held(ARRANGED.lock);
  if (!ARRANGED.arranged) return std::nullopt;
  return boolean::cell_at(ARRANGED.arranged->cells, point);
}

}  // namespace zefra_core::session::vtools
