#include "state.hpp"

namespace zefra_engine {

State::State(uint32_t width, uint32_t height, double s)
    : scale(s), width_px(std::max(width, 1u)), height_px(std::max(height, 1u)) {
  pools = make_pools({1, 1, 1, 1, 1, 1, 1, 1});
  pool_max.fill(1);
  pool_stats(pools, stats);
}

void State::free_slot(uint32_t row, int tier) {
  if (row >= slots.size()) return;
  int32_t& s = slots[row][size_t(tier)];
  if (s < 0) return;
  PoolMeta& p = pools[size_t(tier)];
  if (uint32_t(s) < p.owner.size()) {
    p.owner[size_t(s)] = -1;
    p.free.push_back(uint32_t(s));
    if (p.used > 0) --p.used;
  }
  s = -1;
  if (row < stale.size()) stale[row] &= uint8_t(~(1u << tier));
}

uint32_t State::count_thumbs_missing() const {
  uint32_t n = 0;
  for (size_t r = 0; r < rows.size(); ++r)
    n += rows[r].shape == 0 && (r >= slots.size() || slots[r][0] == -1);
  return n;
}

void State::apply_plan_growth() {
  PoolPlan plan = plan_pools(rows);
  for (int t = 0; t < kPools; ++t) {
    pool_grow[size_t(t)] = std::max(pool_grow[size_t(t)], plan.initial[size_t(t)]);
    pool_max[size_t(t)] = plan.most[size_t(t)];
  }
}

}  // namespace zefra_engine
