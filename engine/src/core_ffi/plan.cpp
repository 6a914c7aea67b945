// The planning and measuring exports and the last mode-switch counts. The drag measures come from
// the board's snapping geometry. The import planner and the picture facts belong to the board
// layout and picture analysis services; until each is in, its export writes nothing and answers 0.
#include "core_ffi/plan.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "core_ffi/frame.hpp"
#include "zefra_core/snap.hpp"
#include "zefra_engine/ce_plan.h"

namespace zefra_engine::core_ffi {

namespace {

std::mutex flights_lock;
std::pair<std::uint64_t, std::uint64_t> flights{0, 0};

}  // namespace

void store_flights(std::uint64_t staggered, std::uint64_t in_view) noexcept {
  const std::lock_guard lock(flights_lock);
  flights = {staggered, in_view};
}

std::pair<std::uint64_t, std::uint64_t> last_flights() noexcept {
  const std::lock_guard lock(flights_lock);
  return std::exchange(flights, {0, 0});
}

}  // namespace zefra_engine::core_ffi

extern "C" {

CE_API void ce_import_plan(const double*, uint64_t, bool, const double*, uint64_t, double*, double,
                           double, double) {}

CE_API uint64_t ce_measures(const double* moving, const double* target, const double* container,
                            double* out) {
  using zefra_core::geom::R;
  // A rectangle with a NaN among its four numbers reads as absent.
  const auto rect = [](const double* v) -> std::optional<R> {
    if (!v || std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]) || std::isnan(v[3])) {
      return std::nullopt;
    }
    return R{v[0], v[1], v[2], v[3]};
  };
  const std::optional<R> selection = rect(moving);
  if (!selection || !out) return 0;
  return zefra_engine::contained(std::uint64_t{0}, [&]() -> std::uint64_t {
    const std::vector<zefra_core::snap::Measure> lines =
        zefra_core::snap::measures(*selection, rect(target), rect(container));
    const std::size_t n = std::min<std::size_t>(lines.size(), 4);
    for (std::size_t k = 0; k < n; ++k) std::copy(lines[k].begin(), lines[k].end(), out + 5 * k);
    return n;
  });
}

CE_API int32_t ce_picture_facts(const uint8_t*, uint64_t, uint64_t, double*) {
  return 0;
}

}  // extern "C"
