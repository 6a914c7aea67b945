#include "table.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"

namespace zefra_engine {

namespace {

constexpr std::array<int32_t, kPools> kNoSlots = {-1, -1, -1, -1, -1, -1, -1, -1};
constexpr uint8_t kOtherKind = 3;

void sort_unique(std::vector<uint32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

void clear_selected(State& st) {
  for (uint32_t r : st.selection)
    if (r < st.selected.size()) st.selected[r] = 0;
}

// Stores a sorted duplicate-free selection and its flags.
void store_selection(State& st, std::vector<uint32_t> rows) {
  for (uint32_t r : rows)
    if (r < st.selected.size()) st.selected[r] = 1;
  st.selection = std::move(rows);
  st.drag_bounds.reset();
}

void clear_carried(State& st) {
  st.carried.clear();
  st.carried_list.clear();
}

// Renumbers rows through `to_new` (kNoRow drops them) in every row-keyed whole-table structure
// that a structural edit keeps: pool owners, uploads, the video plan, the selection, animations
// and aliases.
template <class F>
void renumber_structures(State& st, F to_new) {
  for (PoolMeta& p : st.pools)
    for (int32_t& o : p.owner) {
      if (o < 0) continue;  // free, and the reserved markers 0xFFFFFFFE and 0xFFFFFFFF
      uint32_t n = to_new(uint32_t(o));
      o = n == kNoRow ? -1 : int32_t(n);
    }
  std::deque<Upload> uploads;
  for (Upload& u : st.uploads) {
    uint32_t n = to_new(u.row);
    if (n == kNoRow) continue;
    u.row = n;
    uploads.push_back(std::move(u));
  }
  st.uploads = std::move(uploads);
  std::erase_if(st.video_plan, [&](VWant& w) {
    uint32_t n = to_new(w.row);
    w.row = n;
    return n == kNoRow;
  });
  st.video_wants.clear();
  st.videos.clear();
  std::vector<uint32_t> sel;
  for (uint32_t r : st.selection)
    if (uint32_t n = to_new(r); n != kNoRow) sel.push_back(n);
  std::sort(sel.begin(), sel.end());
  st.selection = std::move(sel);
  std::map<uint32_t, Anim> anims;
  for (auto& [r, a] : st.anims)
    if (uint32_t n = to_new(r); n != kNoRow) anims.emplace(n, std::move(a));
  st.anims = std::move(anims);
  std::unordered_map<uint32_t, uint32_t> alias;
  for (auto [r, t] : st.alias) {
    uint32_t nr = to_new(r), nt = to_new(t);
    if (nr != kNoRow && nt != kNoRow) alias.emplace(nr, nt);
  }
  st.alias = std::move(alias);
  st.table_gen += 1;
  st.invalidated.clear();
  st.dim.reset();
  clear_carried(st);
}

void push_new_row_tables(State& st) {
  st.ids.emplace_back();
  st.kinds.push_back(kOtherKind);
  st.slots.push_back(kNoSlots);
  st.texts.emplace_back();
  st.paints.emplace_back();
  st.vectors.emplace_back();
  st.selected.push_back(0);
  st.failed.push_back(0);
  st.stale.push_back(0);
  st.media_mode.push_back(0);
}

template <class T>
void shrink_to(std::vector<T>& v, size_t n) {
  if (v.size() > n) v.resize(n);
}

}  // namespace

// ---- rows ----

void set_elements(State& st, std::vector<CeElement> rows) {
  size_t n = rows.size();
  st.grid = Grid::build(rows);
  st.slots.assign(n, kNoSlots);
  st.texts.assign(n, nullptr);
  st.paints.assign(n, nullptr);
  st.vectors.assign(n, nullptr);
  st.media_mode.assign(n, 0);
  st.failed.assign(n, 0);
  st.stale.assign(n, 0);
  st.selected.assign(n, 0);
  st.video_plan.clear();
  st.video_wants.clear();
  st.videos.clear();
  st.selection.clear();
  clear_carried(st);
  st.alias.clear();
  st.demand_age.clear();
  st.dim.reset();
  st.uploads.clear();
  st.bg_cursor = 0;
  PoolPlan plan = plan_pools(rows);
  st.pools = make_pools(plan.initial);
  st.pool_grow.fill(0);
  st.pool_max = plan.most;
  pool_stats(st.pools, st.stats);
  st.pools_replaced = true;
  st.thumbs_missing = uint32_t(n);
  st.ids.assign(n, std::string());
  st.kinds.assign(n, kOtherKind);
  st.rows = std::move(rows);
  st.drag_bounds.reset();
}

void append_elements(State& st, std::span<const CeElement> rows) {
  if (rows.empty()) return;
  for (const CeElement& rec : rows) {
    uint32_t r = uint32_t(st.rows.size());
    st.rows.push_back(rec);
    push_new_row_tables(st);
    st.grid.stamps.push_back(0);
    st.grid.insert(r, bounds_of(rec));
  }
  st.drag_bounds.reset();
  clear_carried(st);
  st.thumbs_missing = st.count_thumbs_missing();
  st.apply_plan_growth();
}

void apply_updates(State& st, std::span<const uint32_t> rows, std::span<const CeElement> records) {
  size_t n = std::min(rows.size(), records.size());
  for (size_t i = 0; i < n; ++i) {
    uint32_t r = rows[i];
    if (r >= st.rows.size()) continue;
    st.grid.remove(r, bounds_of(st.rows[r]));
    st.rows[r] = records[i];
    st.drag_bounds.reset();
    st.grid.insert(r, bounds_of(st.rows[r]));
  }
}

void update_elements(State& st, std::span<const uint32_t> rows, std::span<const CeElement> records) {
  apply_updates(st, rows, records);
  if (st.anims.empty()) return;
  for (uint32_t r : rows.first(std::min(rows.size(), records.size())))
    if (auto a = st.anims.find(r); a != st.anims.end()) a->second.to.reset();
}

void set_ids(State& st, size_t first, const uint32_t* rows, size_t n, std::string_view text,
             const uint8_t* kinds) {
  std::string clean = quadrel_doc::json_io::tree_string(text).get<std::string>();
  size_t count = st.rows.size();
  st.ids.resize(count);
  st.kinds.resize(count, kOtherKind);
  std::string_view rest = clean;
  for (size_t i = 0; i < n; ++i) {
    size_t lf = rest.find('\n');
    std::string_view piece = rest.substr(0, lf);
    size_t row = rows ? size_t(rows[i]) : first + i;
    if (row < count) {
      st.ids[row] = std::string(piece);
      st.kinds[row] = kinds[i];
    }
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
}

void alias_rows(State& st, std::span<const uint32_t> rows, std::span<const uint32_t> targets) {
  size_t count = st.rows.size();
  for (size_t i = 0; i < std::min(rows.size(), targets.size()); ++i) {
    uint32_t r = rows[i], t = targets[i];
    if (t == kNoRow || t == r || r >= count || t >= count) {
      st.alias.erase(r);
      continue;
    }
    if (auto up = st.alias.find(t); up != st.alias.end()) t = up->second;
    st.alias[r] = t;
    for (uint8_t tier = 0; tier <= 4; ++tier) st.demand_age.erase(demand_key(r, tier));
  }
}

void set_carry_in(State& st, std::span<const uint32_t> rows) {
  clear_carried(st);
  if (rows.empty()) return;
  st.carried.assign(st.rows.size(), 0);
  for (uint32_t r : rows)
    if (r < st.rows.size()) st.carried_list.push_back(r);
  sort_unique(st.carried_list);
  for (uint32_t r : st.carried_list) st.carried[r] = 1;
}

void set_hidden(State& st, bool hidden) {
  st.hidden = hidden;
  if (hidden) std::erase_if(st.uploads, [](const Upload& u) { return u.pool >= 5; });
}

std::atomic<uint64_t>& invalidations() {
  static std::atomic<uint64_t> counter{0};
  return counter;
}

void invalidate_rows(State& st, std::span<const uint32_t> rows) {
  std::atomic<uint64_t>& counter = invalidations();
  for (uint32_t r : rows) {
    if (r >= st.slots.size()) continue;
    uint8_t bits = 0;
    for (int t = 0; t < kPools; ++t)
      if (st.slots[r][size_t(t)] != -1) bits |= uint8_t(1u << t);
    if (r < st.stale.size()) st.stale[r] = bits;
    st.invalidated[r] = counter.fetch_add(1) + 1;
    for (uint8_t t = 0; t < kPools; ++t) st.demand_age.erase(demand_key(r, t));
    if (r < st.failed.size()) st.failed[r] = 0;
  }
}

// ---- structural edits ----

bool permute_range(State& st, size_t s, std::span<const uint32_t> perm, const CeElement* records) {
  size_t c = perm.size();
  if (c == 0 || s > st.rows.size() || st.rows.size() - s < c) return false;
  for (uint32_t p : perm)
    if (p < s || p - s >= c) return false;
  std::vector<uint32_t> inv(c, kNoRow);
  std::vector<Box> old_bounds(c);
  for (size_t i = 0; i < c; ++i) {
    inv[perm[i] - s] = uint32_t(s + i);
    old_bounds[i] = bounds_of(st.rows[perm[i]]);
  }
  auto permute = [&](auto& v) {
    if (v.size() < s + c) return;
    std::vector<std::decay_t<decltype(v[0])>> tmp(std::make_move_iterator(v.begin() + long(s)),
                                                  std::make_move_iterator(v.begin() + long(s + c)));
    for (size_t i = 0; i < c; ++i) v[s + i] = std::move(tmp[perm[i] - s]);
  };
  permute(st.slots);
  permute(st.texts);
  permute(st.paints);
  permute(st.vectors);
  permute(st.failed);
  permute(st.stale);
  permute(st.media_mode);
  permute(st.selected);
  if (st.ids.size() == st.rows.size()) {
    permute(st.ids);
    permute(st.kinds);
  }
  if (records)
    std::copy(records, records + c, st.rows.begin() + long(s));
  else
    permute(st.rows);
  st.drag_bounds.reset();
  auto to_new = [&](uint32_t r) { return r >= s && r - s < c ? inv[r - s] : r; };
  std::erase_if(st.demand_age, [&](const auto& e) {
    uint32_t r = demand_row(e.first);
    return r >= s && r - s < c;
  });
  renumber_structures(st, to_new);
  st.grid.renumber(to_new);
  for (size_t i = 0; i < c; ++i) {
    Box now = bounds_of(st.rows[s + i]);
    if (now == old_bounds[i]) continue;
    st.grid.remove(uint32_t(s + i), old_bounds[i]);
    st.grid.insert(uint32_t(s + i), now);
  }
  return true;
}

void truncate_rows(State& st, size_t n) {
  std::erase_if(st.anims, [&](const auto& e) { return e.first >= n; });
  std::erase_if(st.demand_age, [&](const auto& e) { return demand_row(e.first) >= n; });
  std::erase_if(st.uploads, [&](const Upload& u) { return u.row >= n; });
  st.table_gen += 1;
  st.invalidated.clear();
  while (st.rows.size() > n) {
    uint32_t r = uint32_t(st.rows.size() - 1);
    st.grid.remove(r, bounds_of(st.rows[r]));
    for (int t = 0; t < kPools; ++t) st.free_slot(r, t);
    if (r < st.selected.size() && st.selected[r])
      std::erase(st.selection, r);
    st.rows.pop_back();
  }
  shrink_to(st.ids, n);
  shrink_to(st.kinds, n);
  shrink_to(st.grid.stamps, n);
  shrink_to(st.slots, n);
  shrink_to(st.texts, n);
  shrink_to(st.paints, n);
  shrink_to(st.vectors, n);
  shrink_to(st.failed, n);
  shrink_to(st.stale, n);
  shrink_to(st.media_mode, n);
  shrink_to(st.selected, n);
  clear_carried(st);
  std::erase_if(st.alias, [&](const auto& e) { return e.first >= n || e.second >= n; });
  std::erase_if(st.video_plan, [&](const VWant& w) { return w.row >= n; });
  st.video_wants.clear();
  st.videos.clear();
}

void move_rows(State& st, std::span<const uint32_t> rows, const double* boxes) {
  for (size_t i = 0; i < rows.size(); ++i) {
    uint32_t r = rows[i];
    if (r >= st.rows.size()) continue;
    CeElement& row = st.rows[r];
    st.grid.remove(r, bounds_of(row));
    row.x = boxes[4 * i];
    row.y = boxes[4 * i + 1];
    row.w = boxes[4 * i + 2];
    row.h = boxes[4 * i + 3];
    st.grid.insert(r, bounds_of(row));
    if (auto a = st.anims.find(r); a != st.anims.end()) a->second.to.reset();
  }
  st.drag_bounds.reset();
}

void reconcile_into(State& st, std::span<const int64_t> order, std::vector<CeElement> records,
                    bool keep_boxes) {
  const size_t m = st.rows.size(), n = order.size();
  auto pred = [&](size_t i) -> int64_t {
    int64_t o = order[i];
    return o >= 0 && uint64_t(o) < m ? o : -1;
  };
  std::vector<uint32_t> old_to_new(m, kNoRow);
  for (size_t i = 0; i < n; ++i)
    if (int64_t o = pred(i); o >= 0) old_to_new[size_t(o)] = uint32_t(i);

  for (size_t o = 0; o < m; ++o)
    if (old_to_new[o] == kNoRow)
      for (int t = 0; t < kPools; ++t) st.free_slot(uint32_t(o), t);

  std::vector<std::array<int32_t, kPools>> slots(n, kNoSlots);
  std::vector<std::shared_ptr<const std::vector<Glyph>>> texts(n);
  std::vector<std::shared_ptr<const std::vector<Vec4>>> paints(n);
  std::vector<std::shared_ptr<const vector::Src>> vectors(n);
  std::vector<std::string> ids(n);
  std::vector<uint8_t> failed(n, 0), stale(n, 0), media(n, 0), kinds(n, kOtherKind);
  for (size_t i = 0; i < n; ++i) {
    int64_t p = pred(i);
    if (p < 0) continue;
    size_t o = size_t(p);
    if (o < st.slots.size()) slots[i] = st.slots[o];
    if (o < st.texts.size()) texts[i] = std::move(st.texts[o]);
    if (o < st.paints.size()) paints[i] = std::move(st.paints[o]);
    if (o < st.vectors.size()) vectors[i] = std::move(st.vectors[o]);
    if (o < st.ids.size()) ids[i] = std::move(st.ids[o]);
    if (o < st.failed.size()) failed[i] = st.failed[o] & 1;
    if (o < st.stale.size()) stale[i] = st.stale[o];
    if (o < st.media_mode.size()) media[i] = st.media_mode[o];
    if (o < st.kinds.size()) kinds[i] = st.kinds[o];
  }
  st.slots = std::move(slots);
  st.texts = std::move(texts);
  st.paints = std::move(paints);
  st.vectors = std::move(vectors);
  st.ids = std::move(ids);
  st.failed = std::move(failed);
  st.stale = std::move(stale);
  st.media_mode = std::move(media);
  st.kinds = std::move(kinds);

  auto to_new = [&](uint32_t r) { return r < m ? old_to_new[r] : kNoRow; };
  std::erase_if(st.demand_age, [&](const auto& e) {
    uint32_t r = demand_row(e.first);
    return to_new(r) != r;
  });
  renumber_structures(st, to_new);
  st.selected.assign(n, 0);
  for (uint32_t r : st.selection) st.selected[r] = 1;
  st.rows = std::move(records);
  st.drag_bounds.reset();

  if (!keep_boxes) {
    st.grid = Grid::build(st.rows);
  } else {
    st.grid.renumber(to_new);
    for (size_t i = 0; i < n; ++i)
      if (pred(i) < 0) st.grid.insert(uint32_t(i), bounds_of(st.rows[i]));
    st.grid.stamps.assign(n, 0);
    st.grid.stamp = 0;
  }
  st.thumbs_missing = st.count_thumbs_missing();
  st.apply_plan_growth();
}

std::optional<std::vector<CeElement>> splice_rows(const State& st, std::span<const int64_t> order,
                                                  std::span<const CeElement> records) {
  const size_t m = st.rows.size();
  std::vector<CeElement> out;
  out.reserve(order.size());
  size_t next = 0;
  for (int64_t o : order) {
    if (o >= 0 && uint64_t(o) < m) {
      out.push_back(st.rows[size_t(o)]);
    } else {
      if (next >= records.size()) return std::nullopt;
      out.push_back(records[next++]);
    }
  }
  return out;
}

// ---- selection and queries ----

size_t select_rect_in(State& st, std::span<const uint32_t> extra, double x0, double y0, double x1,
                      double y1) {
  Box rect{std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1), std::fmax(y0, y1)};
  std::vector<uint32_t> found = std::move(st.visible);
  st.grid.query(rect, found);
  clear_selected(st);
  std::vector<uint32_t> sel;
  for (uint32_t r : found) {
    if (r >= st.rows.size()) continue;
    Box b = bounds_of(st.rows[r]);
    if (b.x1 >= rect.x0 && b.x0 <= rect.x1 && b.y1 >= rect.y0 && b.y0 <= rect.y1) sel.push_back(r);
  }
  st.visible = std::move(found);
  for (uint32_t r : extra)
    if (r < st.rows.size()) sel.push_back(r);
  sort_unique(sel);
  store_selection(st, std::move(sel));
  return st.selection.size();
}

void set_selection(State& st, std::span<const uint32_t> rows) {
  clear_selected(st);
  std::vector<uint32_t> sel;
  for (uint32_t r : rows)
    if (r < st.rows.size()) sel.push_back(r);
  sort_unique(sel);
  store_selection(st, std::move(sel));
  st.replan_videos = true;
}

int64_t picture_at(State& st, size_t limit, double px, double py, double* out) {
  size_t k = std::min({limit, st.rows.size(), st.kinds.size()});
  if (k == 0) return -1;
  // Any row containing the point shares a cell with it; the margin covers rounding in the bounds
  // of turned rows at a cell edge.
  double ex = 1e-6 * (1 + std::fabs(px)), ey = 1e-6 * (1 + std::fabs(py));
  std::vector<uint32_t> found = std::move(st.visible);
  st.grid.query({px - ex, py - ey, px + ex, py + ey}, found);
  int64_t hit = -1;
  for (auto it = found.rbegin(); it != found.rend() && hit < 0; ++it) {
    uint32_t r = *it;
    if (r >= k || st.kinds[r] > 2) continue;
    const CeElement& e = st.rows[r];
    if (e.clip_x1 > e.clip_x0 && e.clip_x0 < -1000000.f) continue;
    double cx = e.x + e.w / 2, cy = e.y + e.h / 2, dx = px - cx, dy = py - cy;
    double c = std::cos(e.angle), s = std::sin(e.angle);
    double lx = dx * c + dy * s + e.w / 2;
    double ly = -dx * s + dy * c + e.h / 2;
    if (!(lx >= 0 && lx <= e.w && ly >= 0 && ly <= e.h)) continue;
    double u = lx / e.w, v = ly / e.h;
    if (e.flip & 1) u = 1 - u;
    if (e.flip & 2) v = 1 - v;
    if (e.crop_w > 0) {
      u = e.crop_x + u * e.crop_w;
      v = e.crop_y + v * e.crop_h;
    }
    if (out) {
      out[0] = u;
      out[1] = v;
    }
    hit = r;
  }
  st.visible = std::move(found);
  return hit;
}

std::optional<std::string> ids_of(const State& st, std::span<const uint32_t> rows) {
  std::string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += '\n';
    if (rows[i] >= st.ids.size()) continue;
    const std::string& id = st.ids[rows[i]];
    if (id.find('\0') != std::string::npos) return std::nullopt;
    text += id;
  }
  return text;
}

}  // namespace zefra_engine
