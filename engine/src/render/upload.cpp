// Texture streaming on the engine side: demand polling, staged uploads with their mip chains, the
// failure and drop answers, and the upload thread that places staged pixels into pool slots.
#include <algorithm>
#include <cstring>
#include <thread>

#include "engine.hpp"
#include "table.hpp"

namespace zefra_engine {

namespace {

using namespace std::chrono_literals;

constexpr size_t kBatchUploads = 2000;
constexpr size_t kBatchBytes = 8388608;

uint32_t padded_row(uint32_t bytes) { return (bytes + 255) / 256 * 256; }

// Level 0 copied tight, then each further level the rounded 2x2 mean of the one before, with the
// last column and row repeated; every level's rows padded to 256 bytes.
std::vector<std::vector<uint8_t>> mip_chain(const uint8_t* pixels, size_t bytes_per_row,
                                            uint32_t width, uint32_t height, uint32_t mips) {
  std::vector<std::vector<uint8_t>> tight;
  tight.emplace_back(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(tight[0].data() + size_t(y) * width * 4, pixels + y * bytes_per_row,
                size_t(width) * 4);
  uint32_t w = width, h = height;
  std::vector<std::pair<uint32_t, uint32_t>> sizes{{w, h}};
  for (uint32_t k = 1; k < mips; ++k) {
    uint32_t nw = std::max((w + 1) / 2, 1u), nh = std::max((h + 1) / 2, 1u);
    const std::vector<uint8_t>& src = tight.back();
    std::vector<uint8_t> dst(size_t(nw) * nh * 4);
    for (uint32_t y = 0; y < nh; ++y)
      for (uint32_t x = 0; x < nw; ++x) {
        uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
        uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        for (int c = 0; c < 4; ++c) {
          uint32_t sum = src[(size_t(y0) * w + x0) * 4 + c] + src[(size_t(y0) * w + x1) * 4 + c] +
                         src[(size_t(y1) * w + x0) * 4 + c] + src[(size_t(y1) * w + x1) * 4 + c];
          dst[(size_t(y) * nw + x) * 4 + c] = uint8_t((sum + 2) / 4);
        }
      }
    tight.push_back(std::move(dst));
    w = nw, h = nh;
    sizes.push_back({w, h});
  }
  std::vector<std::vector<uint8_t>> out;
  for (size_t k = 0; k < tight.size(); ++k) {
    auto [lw, lh] = sizes[k];
    uint32_t row = padded_row(lw * 4);
    std::vector<uint8_t> level(size_t(row) * lh, 0);
    for (uint32_t y = 0; y < lh; ++y)
      std::memcpy(level.data() + size_t(y) * row, tight[k].data() + size_t(y) * lw * 4,
                  size_t(lw) * 4);
    out.push_back(std::move(level));
  }
  return out;
}

void wake_uploads(Shared& sh) {
  poke(sh);
  sh.upload_cv.notify_all();
}

// Returns a slot reserved by a batch to its pool's free list.
void unreserve(State& s, uint8_t code, int32_t slot) {
  PoolMeta& p = s.pools[code];
  if (slot < 0 || size_t(slot) >= p.owner.size() || p.owner[size_t(slot)] != -2) return;
  p.owner[size_t(slot)] = -1;
  p.free.push_back(uint32_t(slot));
  if (p.used > 0) --p.used;
}

// A slot of pool `code` for `u`: the row's own, a free one, or the least recently used one not
// drawn in the last two frames. -1 when there is none.
int32_t place(State& s, const Upload& u, uint64_t frame) {
  uint8_t code = u.pool;
  PoolMeta& p = s.pools[code];
  int32_t own = s.slots[u.row][code];
  if (own >= 0) return own;
  int32_t slot = -1;
  if (p.fixed) {
    if (u.row < p.slots()) slot = int32_t(u.row);
  } else if (!p.free.empty()) {
    slot = int32_t(p.free.back());
    p.free.pop_back();
  } else if (code <= 4 || p.layers >= s.pool_max[code]) {
    uint64_t best = ~0ull;
    for (size_t i = 0; i < p.owner.size(); ++i) {
      if (p.owner[i] == -2 || frame < p.last_used[i] + 2) continue;
      if (p.last_used[i] < best) best = p.last_used[i], slot = int32_t(i);
    }
    if (slot >= 0) {
      int32_t old = p.owner[size_t(slot)];
      if (old >= 0 && size_t(old) < s.slots.size()) {
        s.slots[size_t(old)][code] = -1;
        if (size_t(old) < s.stale.size()) s.stale[size_t(old)] &= uint8_t(~(1u << code));
      }
      if (old >= 0 && p.used > 0) --p.used;
    }
  }
  if (slot < 0) return -1;
  if (!p.fixed || p.owner[size_t(slot)] != int32_t(u.row)) {
    p.owner[size_t(slot)] = -2;
    p.used += 1;
  }
  return slot;
}

}  // namespace

void upload_failed(Shared& sh, uint32_t row, uint32_t tier) {
  uint32_t code = std::min(tier, 6u);
  {
    std::lock_guard lock(sh.state_lock);
    State& s = sh.state;
    bool removed = code < 6 && s.demand_age.erase(demand_key(row, uint8_t(code))) > 0;
    if ((removed || code == 6) && row < s.failed.size()) s.failed[row] |= 1;
  }
  poke(sh);
}

void upload_impl(Shared& sh, uint32_t row, uint32_t tier, uint32_t width, uint32_t height,
                 const uint8_t* pixels, size_t bytes_per_row, uint32_t natural_w,
                 uint32_t natural_h, std::optional<uint64_t> generation) {
  uint8_t code = uint8_t(tier < 6 ? tier : 6);
  if (code < 6) {
    bool in_flight;
    {
      std::lock_guard lock(sh.state_lock);
      in_flight = sh.state.demand_age.count(demand_key(row, code)) > 0;
    }
    poke(sh);
    if (!in_flight) return;
  }
  PoolMeta shape = PoolMeta::make(code, 0, true);
  if (!pixels || width == 0 || height == 0 || width - 1 >= shape.cell ||
      height - 1 >= shape.cell || bytes_per_row < size_t(width) * 4) {
    upload_failed(sh, row, code);
    return;
  }
  Upload u;
  u.row = row;
  u.pool = code;
  u.width = width;
  u.height = height;
  u.natural_w = natural_w;
  u.natural_h = natural_h;
  u.stamp = generation ? *generation : invalidations().load();
  u.levels = mip_chain(pixels, bytes_per_row, width, height, shape.mips);
  {
    std::lock_guard lock(sh.state_lock);
    State& s = sh.state;
    if (code == 6) {
      if (!s.hidden) {
        std::erase_if(s.uploads, [&](const Upload& q) { return q.row == row && q.pool == code; });
        s.uploads.push_back(std::move(u));
      }
    } else if (s.demand_age.count(demand_key(row, code))) {
      s.uploads.push_back(std::move(u));
    }
  }
  wake_uploads(sh);
}

void upload_loop(std::shared_ptr<Shared> shared) {
  Shared& sh = *shared;
  for (;;) {
    std::unique_lock lock(sh.state_lock);
    for (;;) {
      State& s = sh.state;
      if (s.quit) return;
      if (s.rest_level != 0) {
        s.uploads.clear();
        sh.upload_cv.wait_for(lock, 1s);
        continue;
      }
      if (!s.uploads.empty() && !s.pools_replaced && sh.textures_ready) break;
      sh.upload_cv.wait_for(lock, 50ms);
    }
    lock.unlock();
    // Uploads that arrive together go to the GPU as one batch.
    std::this_thread::sleep_for(4ms);
    lock.lock();
    State& s = sh.state;
    if (s.quit) return;
    uint64_t epoch = s.table_gen, frame = s.frame_no, gen = sh.pools_gen;
    std::vector<TexWrite> batch;
    size_t bytes = 0;
    while (!s.uploads.empty() && batch.size() < kBatchUploads && bytes < kBatchBytes) {
      Upload u = std::move(s.uploads.front());
      s.uploads.pop_front();
      if (u.row >= s.rows.size() || u.row >= s.slots.size()) {
        s.demand_age.erase(demand_key(u.row, u.pool));
        continue;
      }
      int32_t slot = place(s, u, frame);
      PoolMeta& p = s.pools[u.pool];
      if (slot < 0) {
        s.demand_age.erase(demand_key(u.row, u.pool));
        if (p.layers < s.pool_max[u.pool]) {
          uint32_t n = p.slots();
          uint32_t want = std::max(p.layers + 1, (n + (n + 1) / 4 + p.per_layer) / p.per_layer);
          s.pool_grow[u.pool] = std::max(s.pool_grow[u.pool], std::min(s.pool_max[u.pool], want));
        }
        continue;
      }
      p.last_used[size_t(slot)] = frame;
      p.stored[size_t(slot)] = {uint16_t(u.width), uint16_t(u.height)};
      uint32_t c = uint32_t(slot) % p.per_layer;
      TexWrite w;
      w.slot = slot;
      w.layer = uint32_t(slot) / p.per_layer;
      w.x = (c % p.per_row) * p.cell;
      w.y = (c / p.per_row) * p.cell;
      w.pools_gen = gen;
      size_t n = 0;
      for (const auto& level : u.levels) n += level.size();
      bytes += n;
      s.stats.upload_mb += double(n) / 1048576.0;
      w.upload = std::move(u);
      batch.push_back(std::move(w));
    }
    if (batch.empty()) continue;
    {
      std::lock_guard writes(sh.writes_lock);
      for (TexWrite& w : batch) {
        TexWrite copy;
        copy.slot = w.slot, copy.layer = w.layer, copy.x = w.x, copy.y = w.y;
        copy.pools_gen = w.pools_gen;
        copy.upload.row = w.upload.row;
        copy.upload.pool = w.upload.pool;
        copy.upload.width = w.upload.width;
        copy.upload.height = w.upload.height;
        copy.upload.levels = std::move(w.upload.levels);
        sh.pending_writes.push_back(std::move(copy));
      }
    }
    // Land the batch: its slots now belong to their rows.
    if (s.table_gen != epoch) {
      for (const TexWrite& w : batch) unreserve(s, w.upload.pool, w.slot);
      s.demand_age.clear();
    } else {
      for (const TexWrite& w : batch) {
        const Upload& u = w.upload;
        s.demand_age.erase(demand_key(u.row, u.pool));
        auto inv = s.invalidated.find(u.row);
        if ((inv == s.invalidated.end() || inv->second <= u.stamp) && u.row < s.stale.size())
          s.stale[u.row] &= uint8_t(~(1u << u.pool));
        PoolMeta& p = s.pools[u.pool];
        if (p.owner[size_t(w.slot)] == -2 && u.row < s.rows.size()) {
          p.owner[size_t(w.slot)] = int32_t(u.row);
          s.slots[u.row][u.pool] = w.slot;
          if (u.pool == 5) s.free_slot(u.row, 7);
          if (u.pool == 7) s.free_slot(u.row, 5);
        } else if (p.owner[size_t(w.slot)] == -2) {
          unreserve(s, u.pool, w.slot);
        }
      }
    }
    lock.unlock();
    poke(sh);
  }
}

}  // namespace zefra_engine
