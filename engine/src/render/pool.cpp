#include "pool.hpp"

#include <algorithm>

namespace zefra_engine {

namespace {

constexpr std::array<uint32_t, kPools> kCell = {32, 64, 256, 1024, 2048, 512, 256, 1024};
constexpr std::array<uint32_t, kPools> kMips = {6, 1, 9, 11, 1, 1, 3, 1};

bool is_video(int pool) { return pool == 5 || pool == 7; }

uint32_t ceil_div(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }
uint32_t clamp_u(uint32_t v, uint32_t lo, uint32_t hi) { return std::clamp(v, lo, hi); }

}  // namespace

PoolMeta PoolMeta::make(int pool, uint32_t layers, bool fixed) {
  PoolMeta p;
  p.cell = kCell[size_t(pool)];
  p.per_row = kPoolSide / p.cell;
  p.per_layer = p.per_row * p.per_row;
  p.mips = kMips[size_t(pool)];
  p.layers = layers;
  p.fixed = fixed;
  uint32_t n = p.slots();
  p.owner.assign(n, -1);
  p.last_used.assign(n, 0);
  p.stored.assign(n, {0, 0});
  p.content.assign(n, {0.f, 0.f});
  if (!fixed) p.reset_free();
  return p;
}

void PoolMeta::reset_free() {
  uint32_t n = slots();
  std::fill(owner.begin(), owner.end(), -1);
  free.resize(n);
  for (uint32_t i = 0; i < n; ++i) free[i] = n - 1 - i;
  used = 0;
}

void PoolMeta::grow(uint32_t new_layers) {
  uint32_t old = slots();
  layers = new_layers;
  uint32_t n = slots();
  owner.resize(n, -1);
  last_used.resize(n, 0);
  stored.resize(n, {0, 0});
  content.resize(n, {0.f, 0.f});
  if (fixed || n <= old) return;
  std::vector<uint32_t> next;
  next.reserve(n - old + free.size());
  for (uint32_t s = n; s-- > old;) next.push_back(s);
  next.insert(next.end(), free.begin(), free.end());
  free = std::move(next);
}

std::array<PoolMeta, kPools> make_pools(const std::array<uint32_t, kPools>& layers) {
  std::array<PoolMeta, kPools> pools;
  for (int i = 0; i < kPools; ++i) pools[size_t(i)] = PoolMeta::make(i, layers[size_t(i)], false);
  return pools;
}

PoolPlan plan_pools(std::span<const CeElement> rows) {
  uint64_t n = rows.size(), p = 0, v = 0;
  for (const CeElement& r : rows) {
    p += r.shape == 0;
    v += (r.flags & 1) != 0;
  }
  PoolPlan plan;
  plan.initial[0] = plan.most[0] = ceil_div(n + std::max<uint64_t>(n / 10, 512), 4096);
  plan.initial[1] = plan.most[1] = clamp_u(ceil_div(p, 1024), 1, 4);
  plan.initial[2] = clamp_u(ceil_div(p, 64), 1, 2);
  plan.most[2] = clamp_u(ceil_div(p, 64), 1, 8);
  plan.initial[3] = clamp_u(ceil_div(p, 4), 1, 2);
  plan.most[3] = clamp_u(ceil_div(p, 4), 1, 8);
  plan.initial[4] = 1;
  plan.most[4] = uint32_t(std::clamp<uint64_t>(p, 1, 4));
  plan.initial[5] = v <= 16 ? 1 : 2;
  plan.most[5] = v == 0 ? 1 : ceil_div(std::min<uint64_t>(v, 115), 16);
  plan.initial[6] = 1;
  plan.most[6] = v == 0 ? 1 : ceil_div(std::min<uint64_t>(v, 480), 64);
  plan.initial[7] = 1;
  plan.most[7] = v == 0 ? 1 : ceil_div(std::min<uint64_t>(v, 15), 4);
  return plan;
}

void pool_stats(const std::array<PoolMeta, kPools>& pools, CeStats& stats) {
  double mb = 0;
  for (int t = 0; t < kPools; ++t) {
    const PoolMeta& p = pools[size_t(t)];
    uint64_t bytes = is_video(t) ? 6291456ull : 16777216ull;
    double mip = p.mips > 1 ? 4.0 / 3.0 : 1.0;
    mb += double(p.layers) * double(bytes) * mip / 1048576.0;
    if (t < 5) stats.pool_cap[t] = p.per_layer * p.layers;
  }
  stats.gpu_mb = mb;
}

}  // namespace zefra_engine
