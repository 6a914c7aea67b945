// The planning and measuring exports and the last mode-switch counts. The import planner, the
// drag measures and the picture facts belong to the board layout, vector geometry and picture
// analysis services; until each is in, its export writes nothing and answers 0.
#include "core_ffi/plan.hpp"

#include <mutex>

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

CE_API uint64_t ce_measures(const double*, const double*, const double*, double*) {
  return 0;
}

CE_API int32_t ce_picture_facts(const uint8_t*, uint64_t, uint64_t, double*) {
  return 0;
}

}  // extern "C"
