// Bookkeeping of the eight texture pools: which element row holds which slot of a pool's array
// texture, the free list, and the layer plan the element table asks for. The render thread makes
// and grows the textures themselves from these records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "zefra_engine/ce_render.h"

namespace zefra_engine {

inline constexpr int kPools = 8;
inline constexpr uint32_t kPoolSide = 2048;  // texels per layer side

struct PoolMeta {
  std::vector<int32_t> owner;  // element row per slot, -1 free
  std::vector<uint64_t> last_used;
  std::vector<std::pair<uint16_t, uint16_t>> stored;
  std::vector<std::pair<float, float>> content;
  std::vector<uint32_t> free;  // taken from the end
  uint32_t cell = 0;
  uint32_t per_row = 0;
  uint32_t per_layer = 0;
  uint32_t layers = 0;
  uint32_t mips = 0;
  uint32_t used = 0;
  bool fixed = false;

  static PoolMeta make(int pool, uint32_t layers, bool fixed);

  uint32_t slots() const { return per_layer * layers; }
  // Gives the layer count `layers` (above the current one): new slots are free and used after
  // the slots that were already free.
  void grow(uint32_t layers);
  // Every slot unowned and free, slot 0 first.
  void reset_free();
};

std::array<PoolMeta, kPools> make_pools(const std::array<uint32_t, kPools>& layers);

// Initial and most layers per pool for a table of rows.
struct PoolPlan {
  std::array<uint32_t, kPools> initial{};
  std::array<uint32_t, kPools> most{};
};
PoolPlan plan_pools(std::span<const CeElement> rows);

// Capacity of the picture pools and the MiB the pool textures hold, into the statistics.
void pool_stats(const std::array<PoolMeta, kPools>& pools, CeStats& stats);

}  // namespace zefra_engine
