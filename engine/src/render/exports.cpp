// The renderer's C exports. Each one catches everything: nothing unwinds into the shell.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine.hpp"
#include "export_util.hpp"
#include "table.hpp"

namespace zefra_engine {

void poke(Shared& sh) {
  {
    std::lock_guard lock(sh.wake_lock);
    sh.wake = true;
  }
  sh.wake_cv.notify_one();
}

void bump_changes(Shared& sh) {
  {
    std::lock_guard lock(sh.input_lock);
    sh.input.changes += 1;
  }
  poke(sh);
}

CeEngine* create_headless(uint32_t width, uint32_t height, double scale) {
  auto* e = new CeEngine();
  e->shared = std::make_shared<Shared>(std::max(width, 1u), std::max(height, 1u), scale);
  e->app = make_app_side();
  return e;
}

}  // namespace zefra_engine

using namespace zefra_engine;

namespace {

using ex::edit;
using ex::guarded;
using ex::read;
using ex::view;

// Table exports report their name and count to the engine's call log.
void log_call(const char*, size_t) {}

}  // namespace

extern "C" {

CeEngine* ce_create(const CeNativeWindow* window, uint32_t width, uint32_t height, double scale,
                    double refresh_hz) {
  return guarded<CeEngine*>(nullptr, [&]() -> CeEngine* {
    std::unique_ptr<Gpu> gpu = Gpu::create(window, width, height);
    if (!gpu) return nullptr;
    double hz = refresh_hz > 0 && std::isfinite(refresh_hz) ? refresh_hz : 60;
    std::unique_ptr<CeEngine> e(create_headless(width, height, scale));
    try {
      e->render_thread.emplace([shared = e->shared, g = std::move(gpu), hz]() mutable {
        pthread_setname_np(pthread_self(), "zefra-render");
        render_loop(std::move(shared), std::move(g), hz);
      });
      e->upload_thread.emplace([shared = e->shared]() mutable {
        pthread_setname_np(pthread_self(), "zefra-upload");
        upload_loop(std::move(shared));
      });
    } catch (const std::system_error&) {
      // Without its render thread the engine still answers queries; nothing is drawn.
    }
    return e.release();
  });
}

void ce_destroy(CeEngine* e) {
  if (!e) return;
  guarded([&] {
    {
      std::lock_guard lock(e->shared->state_lock);
      e->shared->state.quit = true;
    }
    e->shared->quitting = true;
    poke(*e->shared);
    e->shared->upload_cv.notify_all();
    if (e->render_thread && e->render_thread->joinable()) e->render_thread->join();
    if (e->upload_thread && e->upload_thread->joinable()) e->upload_thread->join();
  });
  delete e;
}

void ce_resize(CeEngine* e, uint32_t width, uint32_t height, double scale) {
  edit(e, [&](State& s) {
    s.width_px = std::max(width, 1u);
    s.height_px = std::max(height, 1u);
    if (scale > 0 && std::isfinite(scale)) s.scale = scale;
    s.resize_pending = true;
  });
  if (e) guarded([&] { bump_changes(*e->shared); });
}

void ce_invalidate(CeEngine* e, const uint32_t* rows, size_t count) {
  if (!rows || count == 0) return;
  std::vector<uint32_t> copy(rows, rows + count);
  edit(e, [&](State& s) { invalidate_rows(s, copy); });
}

void ce_set_background(CeEngine* e, uint32_t rgba) {
  if (!e) return;
  e->shared->background.store(rgba, std::memory_order_relaxed);
  guarded([&] { poke(*e->shared); });
}

void ce_set_rest(CeEngine* e, uint32_t level) {
  if (!e) return;
  uint8_t lv = uint8_t(std::min(level, 2u));
  guarded([&] {
    Shared& sh = *e->shared;
    {
      std::lock_guard lock(sh.state_lock);
      State& s = sh.state;
      if (s.rest_level == lv && !s.purge_pending) return;
      if (lv != 0) {
        if (s.rest_level == 0) s.purged = 0;
        s.uploads.clear();
        s.demand_age.clear();
        s.warm_until.reset();
      }
      s.rest_level = lv;
      s.purge_pending = true;
    }
    poke(sh);
    sh.upload_cv.notify_all();
  });
}

// ---- element table ----

void ce_set_elements(CeEngine* e, const CeElement* records, size_t n) {
  log_call("ce_set_elements", n);
  if (!e) return;
  std::vector<CeElement> rows(view(records, n).begin(), view(records, n).end());
  edit(e, [&](State& s) { set_elements(s, std::move(rows)); });
  guarded([&] { board_set(*e, n); });
}

void ce_append_elements(CeEngine* e, const CeElement* records, size_t n) {
  log_call("ce_append_elements", n);
  if (!records || n == 0) return;
  std::vector<CeElement> rows(records, records + n);
  edit(e, [&](State& s) { append_elements(s, rows); });
  if (e) guarded([&] { board_append(*e, n); });
}

void ce_update_elements(CeEngine* e, const uint32_t* rows, const CeElement* records, size_t n) {
  log_call("ce_update_elements", n);
  if (!rows || !records || n == 0) return;
  edit(e, [&](State& s) { update_elements(s, {rows, n}, {records, n}); });
}

bool ce_record_at(CeEngine* e, size_t row, CeElement* out) {
  if (!out) return false;
  bool found = read(e, false, [&](State& s) {
    if (row >= s.rows.size()) return false;
    *out = s.rows[row];
    return true;
  });
  if (e) guarded([&] { poke(*e->shared); });
  return found;
}

void ce_records_at(CeEngine* e, const uint32_t* rows, size_t n, CeElement* out) {
  if (!rows || !out || n == 0) return;
  edit(e, [&](State& s) {
    for (size_t i = 0; i < n; ++i)
      if (rows[i] < s.rows.size()) out[i] = s.rows[rows[i]];
  });
}

size_t ce_copy_elements(CeEngine* e, CeElement* out, size_t capacity) {
  size_t count = read(e, size_t(0), [&](State& s) {
    if (out) std::copy_n(s.rows.begin(), std::min(capacity, s.rows.size()), out);
    return s.rows.size();
  });
  if (e) guarded([&] { poke(*e->shared); });
  return count;
}

void ce_set_ids(CeEngine* e, size_t first, const uint32_t* rows, size_t n, const char* ids,
                const uint8_t* kinds) {
  if (!kinds || !ids || n == 0) return;
  read(e, 0, [&](State& s) {
    set_ids(s, first, rows, n, ids, kinds);
    return 0;
  });
}

void ce_alias(CeEngine* e, const uint32_t* rows, const uint32_t* targets, size_t n) {
  if (!rows || !targets || n == 0) return;
  edit(e, [&](State& s) { alias_rows(s, {rows, n}, {targets, n}); });
}

void ce_set_hidden(CeEngine* e, bool hidden) {
  edit(e, [&](State& s) { set_hidden(s, hidden); });
}

void ce_set_carry(CeEngine* e, const uint32_t* rows, size_t n) {
  std::vector<uint32_t> copy(view(rows, n).begin(), view(rows, n).end());
  edit(e, [&](State& s) { set_carry_in(s, copy); });
}

// ---- table edits ----

void ce_permute_range(CeEngine* e, size_t start, const uint32_t* perm, const CeElement* records,
                      size_t count) {
  if (!perm || count == 0) return;
  bool moved = false;
  edit(e, [&](State& s) { moved = permute_range(s, start, {perm, count}, records); });
  if (moved) guarded([&] { board_permute(*e, start, perm, count); });
}

void ce_truncate_elements(CeEngine* e, size_t n) {
  log_call("ce_truncate_elements", n);
  edit(e, [&](State& s) { truncate_rows(s, n); });
  if (e) guarded([&] { board_truncate(*e, n); });
}

void ce_move_elements(CeEngine* e, const uint32_t* rows, const double* boxes, size_t n,
                      bool end_drag) {
  log_call("ce_move_elements", n);
  if (!e) return;
  guarded([&] {
    Shared& sh = *e->shared;
    {
      std::lock_guard lock(sh.state_lock);
      if (rows && boxes && n > 0) move_rows(sh.state, {rows, n}, boxes);
    }
    std::lock_guard lock(sh.state_lock);
    if (end_drag) {
      State& s = sh.state;
      s.carried.clear();
      s.carried_list.clear();
      std::lock_guard in(sh.input_lock);
      sh.input.xf.reset();
      sh.input.guides.clear();
      sh.input.drag_dx = sh.input.drag_dy = 0;
      sh.input.changes += 1;
      s.xf.reset();
      s.guides.clear();
      s.drag_dx = s.drag_dy = 0;
    }
  });
  if (rows && boxes && n > 0) guarded([&] { board_move(*e, rows, boxes, n); });
  guarded([&] { poke(*e->shared); });
}

// ---- reconciliation ----

void ce_reconcile(CeEngine* e, const int64_t* order, const CeElement* records, size_t n) {
  if (n > 0 && (!order || !records)) return;
  if (!e) return;
  std::vector<CeElement> rows(view(records, n).begin(), view(records, n).end());
  edit(e, [&](State& s) { reconcile_into(s, view(order, n), std::move(rows), false); });
  guarded([&] { board_splice(*e, order, n, true); });
}

void ce_splice(CeEngine* e, const int64_t* order, size_t n, const CeElement* records, size_t k) {
  log_call("ce_splice", n);
  if (n > 0 && !order) return;
  bool applied = false;
  edit(e, [&](State& s) {
    auto rows = splice_rows(s, view(order, n), view(records, k));
    applied = rows.has_value();
    if (rows) reconcile_into(s, view(order, n), std::move(*rows), true);
  });
  if (e && applied) guarded([&] { board_splice(*e, order, n, false); });
  if (e) guarded([&] { poke(*e->shared); });
}

// ---- queries ----

void ce_set_selection(CeEngine* e, const uint32_t* rows, size_t n) {
  std::vector<uint32_t> copy(view(rows, n).begin(), view(rows, n).end());
  edit(e, [&](State& s) { set_selection(s, copy); });
}

size_t ce_selection(CeEngine* e, uint32_t* out, size_t capacity) {
  return read(e, size_t(0), [&](State& s) {
    if (out) std::copy_n(s.selection.begin(), std::min(capacity, s.selection.size()), out);
    return s.selection.size();
  });
}

int64_t ce_picture_at(CeEngine* e, size_t limit, double px, double py, double* out) {
  int64_t row = read(e, int64_t(-1), [&](State& s) { return picture_at(s, limit, px, py, out); });
  if (e) guarded([&] { poke(*e->shared); });
  return row;
}

int64_t ce_id_at(CeEngine* e, size_t row, char* buffer, size_t capacity) {
  int64_t len = read(e, int64_t(-1), [&](State& s) -> int64_t {
    if (row >= s.ids.size()) return -1;
    const std::string& id = s.ids[row];
    if (buffer && id.size() < capacity) {
      std::memcpy(buffer, id.data(), id.size());
      buffer[id.size()] = '\0';
    }
    return int64_t(id.size());
  });
  if (e) guarded([&] { poke(*e->shared); });
  return len;
}

char* ce_ids_of(CeEngine* e, const uint32_t* rows, size_t n) {
  if (!e) return nullptr;
  char* out = guarded<char*>(nullptr, [&]() -> char* {
    std::lock_guard lock(e->shared->state_lock);
    std::optional<std::string> text = ids_of(e->shared->state, view(rows, n));
    if (!text) return nullptr;
    auto* copy = static_cast<char*>(std::malloc(text->size() + 1));
    if (copy) std::memcpy(copy, text->c_str(), text->size() + 1);
    return copy;
  });
  guarded([&] { poke(*e->shared); });
  return out;
}

// ---- statistics and read-back ----

void ce_stats(CeEngine* e, CeStats* out) {
  if (!out) return;
  read(e, 0, [&](State& s) {
    *out = s.stats;
    for (int t = 0; t < 5; ++t) out->pool_used[t] = s.pools[size_t(t)].used;
    return 0;
  });
}

void ce_reset_stats(CeEngine* e) {
  read(e, 0, [&](State& s) {
    CeStats kept = s.stats;
    s.stats = CeStats{};
    s.stats.warm_left = kept.warm_left;
    std::copy(std::begin(kept.pool_cap), std::end(kept.pool_cap), s.stats.pool_cap);
    s.stats.gpu_mb = kept.gpu_mb;
    return 0;
  });
}

bool ce_snapshot(CeEngine* e, uint8_t* dst, size_t dst_len, uint32_t* out_width,
                 uint32_t* out_height) {
  if (!e) return false;
  return guarded(false, [&] {
    Shared& sh = *e->shared;
    std::unique_lock lock(sh.state_lock);
    State& s = sh.state;
    uint64_t n = ++s.snapshot_seq;
    s.snapshot_result.reset();
    s.snapshot_request = n;
    poke(sh);  // the one wake taken inside the state lock
    auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      if (s.snapshot_result && s.snapshot_result->request == n) {
        SnapshotResult r = std::move(*s.snapshot_result);
        s.snapshot_result.reset();
        if (r.bytes.size() > dst_len || !dst) return false;
        std::memcpy(dst, r.bytes.data(), r.bytes.size());
        if (out_width) *out_width = r.width;
        if (out_height) *out_height = r.height;
        return true;
      }
      if (Clock::now() >= deadline) {
        if (s.snapshot_request == n) s.snapshot_request.reset();
        return false;
      }
      sh.snapshot_cv.wait_until(lock, deadline);
    }
  });
}

void ce_paint_trace(CeEngine* e, uint64_t first_row, bool on) {
  edit(e, [&](State& s) {
    s.paint_trace.reset();
    if (on) s.paint_trace = PaintTrace{{}, Clock::now(), first_row};
  });
}

size_t ce_paint_trace_take(CeEngine* e, CePaintTrace* out, size_t cap) {
  size_t count = read(e, size_t(0), [&](State& s) -> size_t {
    if (!s.paint_trace) return 0;
    auto& entries = s.paint_trace->entries;
    if (!out) return entries.size();
    size_t k = std::min(cap, entries.size());
    std::copy_n(entries.begin(), k, out);
    entries.erase(entries.begin(), entries.begin() + long(k));
    return k;
  });
  if (e) guarded([&] { poke(*e->shared); });
  return count;
}

size_t ce_audit_drawn(CeEngine* e, uint32_t kind, double* out, size_t cap) {
  if (kind != 0) return 0;
  std::vector<double> values = read(e, std::vector<double>(), [&](State& s) {
    std::vector<double> v;
    v.reserve(s.rows.size());
    for (size_t r = 0; r < s.rows.size(); ++r)
      v.push_back(r < s.texts.size() && s.texts[r] ? double(s.texts[r]->size()) : 0.0);
    return v;
  });
  if (e) guarded([&] { poke(*e->shared); });
  if (out && cap > 0) std::copy_n(values.begin(), std::min(cap, values.size()), out);
  return values.size();
}

void ce_test_no_drawables(CeEngine* e, bool on) {
  if (e) e->shared->no_drawables.store(on, std::memory_order_relaxed);
}

// ---- mode hand-over ----

uint64_t ce_mode_switch_begin(CeEngine* e) { return e ? e->mode_switch.fetch_add(1) + 1 : 0; }

bool ce_mode_switch_live(CeEngine* e, uint64_t id) { return e && e->mode_switch.load() == id; }

void ce_mode_probe(CeEngine* e, CeModeProbe* out, double view_width, double view_height) {
  if (!e) return;
  guarded([&] {
    Shared& sh = *e->shared;
    double cx, cy, zoom;
    {
      std::lock_guard in(sh.input_lock);
      cx = sh.input.cam_x;
      cy = sh.input.cam_y;
      zoom = sh.input.zoom;
    }
    std::lock_guard lock(sh.state_lock);
    const State& s = sh.state;
    double x1 = cx + view_width / zoom, y1 = cy + view_height / zoom;
    uint64_t pictures = 0, opaque = 0;
    for (size_t r = 0; r < std::min(s.rows.size(), s.kinds.size()); ++r) {
      const CeElement& row = s.rows[r];
      if (s.kinds[r] > 2 || !(row.opacity > 0.01f)) continue;
      if (row.x + row.w > cx && row.x < x1 && row.y + row.h > cy && row.y < y1) {
        ++pictures;
        opaque += row.opacity >= 0.99f;
      }
    }
    if (out)
      *out = CeModeProbe{pictures, opaque, s.anims.size(), s.hidden ? 1.0 : 0.0, cx, cy, zoom,
                         s.rows.size()};
  });
}

}  // extern "C"
