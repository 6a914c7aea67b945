#include "zefra_app/board.hpp"

#include <algorithm>
#include <cmath>

namespace zefra_app::board {

bool Rect::is_empty() const { return std::isinf(x) || std::isinf(y); }

Rect Rect::normalized() const {
  Rect r = *this;
  if (r.w < 0) { r.x += r.w; r.w = -r.w; }
  if (r.h < 0) { r.y += r.h; r.h = -r.h; }
  return r;
}

namespace {
// min/max that ignore a NaN operand.
double lo(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double hi(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
}  // namespace

Rect unite(const Rect& acc, const Rect& r) {
  if (acc.is_empty()) return r;
  if (r.is_empty()) return acc;
  Rect a = acc.normalized(), b = r.normalized();
  double x0 = lo(a.x, b.x), y0 = lo(a.y, b.y);
  double x1 = hi(a.x + a.w, b.x + b.w), y1 = hi(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool overlaps_closed(const Rect& a0, const Rect& b0) {
  if (a0.is_empty() || b0.is_empty()) return false;
  Rect a = a0.normalized(), b = b0.normalized();
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

bool covers(const Rect& o0, const Rect& i0) {
  if (o0.is_empty() || i0.is_empty()) return false;
  Rect o = o0.normalized(), i = i0.normalized();
  return o.x <= i.x && o.y <= i.y && i.x + i.w <= o.x + o.w && i.y + i.h <= o.y + o.h;
}

GuideSpec GuideSpec::from_numbers(const double* v) {
  auto byte = [](double d) -> uint8_t {
    if (!(d > 0)) return 0;
    return d >= 255 ? 255 : uint8_t(d);
  };
  auto whole = [](double d) -> int64_t {
    if (std::isnan(d)) return 0;
    if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
  };
  GuideSpec g;
  g.kind = byte(v[0]);
  g.count = whole(v[1]);
  g.size = v[2];
  g.gutter = v[3];
  g.offset = v[4];
  g.align = byte(v[5]);
  for (int i = 0; i < 4; ++i) g.colour[i] = v[6 + i];
  g.visible = v[10] != 0;
  return g;
}

Rect bounding_box(const Item& it) {
  if (it.angle == 0) return it.box();
  double c = std::abs(std::cos(it.angle)), s = std::abs(std::sin(it.angle));
  double bw = it.w * c + it.h * s, bh = it.w * s + it.h * c;
  double cx = it.x + it.w / 2, cy = it.y + it.h / 2;
  return {cx - bw / 2, cy - bh / 2, bw, bh};
}

bool same_row(const Item& a, const Item& b) {
  auto eq4 = [](const double* p, const double* q) {
    return p[0] == q[0] && p[1] == q[1] && p[2] == q[2] && p[3] == q[3];
  };
  return a.kind == b.kind && a.flags == b.flags && a.x == b.x && a.y == b.y && a.w == b.w &&
         a.h == b.h && a.angle == b.angle && a.stroke_w == b.stroke_w && a.id == b.id &&
         a.points == b.points && a.frame == b.frame && a.groups == b.groups &&
         eq4(a.radii, b.radii) && a.auto_layout == b.auto_layout && a.guides == b.guides &&
         a.start == b.start && a.end == b.end;
}

uint64_t fnv1a(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

int64_t cell_of(double v) {
  double c = std::floor(v / kCell);
  if (std::isnan(c)) return 0;
  if (c >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (c <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return int64_t(c);
}

namespace {

struct CellRange {
  int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  // Number of cells, saturated at UINT64_MAX.
  uint64_t count() const {
    if (x1 < x0 || y1 < y0) return 0;
    uint64_t cw = uint64_t(x1) - uint64_t(x0) + 1, ch = uint64_t(y1) - uint64_t(y0) + 1;
    if (cw == 0 || ch == 0) return UINT64_MAX;  // wrapped: the whole 64-bit range
    if (cw > UINT64_MAX / ch) return UINT64_MAX;
    return cw * ch;
  }
  bool operator==(const CellRange&) const = default;
};

CellRange range_of(const Rect& r0) {
  Rect r = r0.normalized();
  return {cell_of(r.x), cell_of(r.x + r.w), cell_of(r.y), cell_of(r.y + r.h)};
}

bool wide_range(const CellRange& c) { return c.count() > Grid::kMaxRowCells; }

template <typename F>
void each_cell(const CellRange& c, F&& f) {
  for (int64_t cx = c.x0;; ++cx) {
    for (int64_t cy = c.y0;; ++cy) {
      f(CellKey{cx, cy});
      if (cy == c.y1) break;
    }
    if (cx == c.x1) break;
  }
}

void erase_value(std::vector<uint32_t>& v, uint32_t row) {
  v.erase(std::remove(v.begin(), v.end(), row), v.end());
}

}  // namespace

void Grid::clear() {
  cells.clear();
  wide.clear();
  boxes.clear();
  bounds = Rect::empty();
}

void Grid::set_box(uint32_t row, const Rect& box) {
  if (row >= boxes.size()) boxes.resize(size_t(row) + 1, Rect::empty());
  boxes[row] = box;
}

void Grid::insert(uint32_t row, const Rect& box) {
  CellRange c = range_of(box);
  if (wide_range(c)) {
    wide.push_back(row);
    return;
  }
  each_cell(c, [&](CellKey k) { cells[k].push_back(row); });
}

void Grid::add(uint32_t row, const Item& it) {
  Rect box = bounding_box(it);
  if (!it.id.empty()) bounds = unite(bounds, box);
  set_box(row, box);
  insert(row, box);
}

void Grid::remove(uint32_t row, const Rect& box) {
  if (row < boxes.size()) boxes[row] = Rect::empty();
  CellRange c = range_of(box);
  if (wide_range(c)) {
    erase_value(wide, row);
    return;
  }
  each_cell(c, [&](CellKey k) {
    auto f = cells.find(k);
    if (f != cells.end()) erase_value(f->second, row);
  });
}

void Grid::moved(uint32_t row, const Rect& old_box, const Rect& new_box) {
  bounds = unite(bounds, new_box);
  if (range_of(old_box) != range_of(new_box)) {
    remove(row, old_box);
    insert(row, new_box);
  }
  set_box(row, new_box);
}

std::vector<uint32_t> Grid::query(const Rect& r) const {
  std::vector<uint32_t> out;
  CellRange c = range_of(r);
  uint64_t n = c.count();
  if (n == 0 || n >= kMaxQueryCells) return out;
  out = wide;
  if (!cells.empty()) {
    // Few cells: look each up; many: walk the map once.
    if (n <= cells.size()) {
      each_cell(c, [&](CellKey k) {
        auto f = cells.find(k);
        if (f != cells.end()) out.insert(out.end(), f->second.begin(), f->second.end());
      });
    } else {
      for (const auto& [k, rows] : cells)
        if (k.cx >= c.x0 && k.cx <= c.x1 && k.cy >= c.y0 && k.cy <= c.y1)
          out.insert(out.end(), rows.begin(), rows.end());
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void Grid::remap(const std::vector<int64_t>& to) {
  auto apply = [&](std::vector<uint32_t>& v) {
    size_t w = 0;
    for (uint32_t e : v) {
      int64_t n = e < to.size() ? to[e] : -1;
      if (n >= 0) v[w++] = uint32_t(n);
    }
    v.resize(w);
  };
  for (auto& [k, rows] : cells) apply(rows);
  apply(wide);
  const size_t m = std::min(boxes.size(), to.size());
  int64_t top = -1;
  bool increasing = true;
  for (size_t e = 0; e < m; ++e) {
    if (to[e] < 0) continue;
    increasing = increasing && to[e] > top;
    top = std::max(top, to[e]);
  }
  if (!increasing) {
    std::vector<Rect> moved_boxes(size_t(top + 1), Rect::empty());
    for (size_t e = 0; e < m; ++e)
      if (to[e] >= 0) moved_boxes[size_t(to[e])] = boxes[e];
    boxes = std::move(moved_boxes);
    return;
  }
  // Order kept: move in place (rows going down first, then rows going up from the back) and
  // clear the rows nothing moved to, without a fresh allocation.
  const size_t n = size_t(top + 1);
  if (boxes.size() < n) boxes.resize(n, Rect::empty());
  for (size_t e = 0; e < m; ++e)
    if (to[e] >= 0 && size_t(to[e]) < e) boxes[size_t(to[e])] = boxes[e];
  for (size_t e = m; e-- > 0;)
    if (to[e] >= 0 && size_t(to[e]) > e) boxes[size_t(to[e])] = boxes[e];
  size_t next = 0;
  for (size_t e = 0; e < m; ++e) {
    if (to[e] < 0) continue;
    for (; next < size_t(to[e]); ++next) boxes[next] = Rect::empty();
    next = size_t(to[e]) + 1;
  }
  for (; next < n; ++next) boxes[next] = Rect::empty();
  boxes.resize(n);
}

}  // namespace zefra_app::board

namespace zefra_app::back {

void Recent::note(uint8_t k, std::vector<std::string> new_ids) {
  if (!on || new_ids.empty() || new_ids == ids) return;
  kind = k;
  ids = std::move(new_ids);
  ++serial;
}

}  // namespace zefra_app::back

namespace zefra_app::board {

namespace {
constexpr uint8_t kAdded = 1, kSelected = 2, kChanged = 3;
}

void Board::set(std::vector<Item> rows) {
  items = std::move(rows);
  // Room for later splices and appends, so that inserting a few rows into a large board does not
  // move every row to fresh memory.
  items.reserve(items.size() + items.size() / 16 + 64);
  grid.clear();
  for (uint32_t i = 0; i < items.size(); ++i) {
    items[i].id_hash = fnv1a(items[i].id);
    grid.add(i, items[i]);
  }
  selected.assign(items.size(), false);
  id_index_valid_ = false;
  recent.armed = false;
  ++revision;
}

void Board::append(std::vector<Item> rows) {
  recent.armed = true;
  std::vector<std::string> added;
  for (const Item& it : rows)
    if (!it.id.empty()) added.push_back(it.id);
  recent.note(kAdded, std::move(added));
  for (Item& it : rows) {
    uint32_t row = uint32_t(items.size());
    it.id_hash = fnv1a(it.id);
    grid.add(row, it);
    if (id_index_valid_) id_index_[it.id_hash] = row;
    items.push_back(std::move(it));
    selected.push_back(false);
  }
  ++revision;
}

void Board::put(const std::vector<uint32_t>& rows, std::vector<Item> rows_items) {
  std::vector<std::string> changed, added;
  size_t n = std::min(rows.size(), rows_items.size());
  for (size_t k = 0; k < n; ++k) {
    uint32_t row = rows[k];
    if (row >= items.size()) continue;
    Item& it = rows_items[k];
    it.id_hash = fnv1a(it.id);
    Item& old = items[row];
    if (!old.id.empty() && !same_row(old, it)) changed.push_back(it.id);
    if (old.id.empty() && recent.armed && !it.id.empty()) added.push_back(it.id);
    grid.moved(row, bounding_box(old), bounding_box(it));
    if (old.id != it.id) id_index_valid_ = false;
    old = std::move(it);
  }
  if (!added.empty()) recent.note(kAdded, std::move(added));
  else if (!changed.empty()) recent.note(kChanged, std::move(changed));
  ++revision;
}

namespace {
Item blank_row() {
  Item it;
  it.id_hash = fnv1a("");
  return it;
}
}  // namespace

void Board::splice(const std::vector<int64_t>& order, std::vector<Item> new_items) {
  const int64_t L = int64_t(items.size());
  const size_t n = order.size();
  auto is_old = [&](int64_t o) { return o >= 0 && o < L; };
  size_t next_new = 0;
  auto take_new = [&]() {
    Item it = next_new < new_items.size() ? std::move(new_items[next_new++]) : blank_row();
    it.id_hash = fnv1a(it.id);
    return it;
  };

  // Kept rows in increasing order are reorganised in place; any other order is rebuilt.
  bool increasing = true, any_new = false;
  int64_t last = -1;
  size_t kept = 0, fresh = 0;
  for (int64_t o : order) {
    if (!is_old(o)) {
      any_new = true;
      ++fresh;
      continue;
    }
    if (o <= last) increasing = false;
    last = o;
    ++kept;
  }
  if (any_new) recent.armed = true;
  const size_t dropped = increasing ? size_t(L) - kept : 0;

  std::vector<int64_t> to(size_t(L), -1);
  if (increasing) {
    // Kept rows stay in order: renumber the grid, close the gaps of dropped rows, then open the
    // gaps of new rows from the back, all in place. Each row moves at most twice, whatever the
    // number of rows inserted or dropped.
    for (size_t i = 0; i < n; ++i)
      if (is_old(order[i])) to[size_t(order[i])] = int64_t(i);
    grid.remap(to);
    if (dropped > 0) {
      size_t w = 0;
      for (size_t o = 0; o < size_t(L); ++o) {
        if (to[o] < 0) continue;
        if (w != o) {
          items[w] = std::move(items[o]);
          selected[w] = bool(selected[o]);
        }
        ++w;
      }
      items.resize(w);
      selected.resize(w);
    }
    if (fresh > 0) {
      std::vector<Item> fresh_items;
      fresh_items.reserve(fresh);
      for (size_t k = 0; k < fresh; ++k) fresh_items.push_back(take_new());
      size_t k = kept;
      size_t f = fresh;
      items.resize(n);
      selected.resize(n);
      for (size_t i = n; i-- > 0;) {
        if (is_old(order[i])) {
          --k;
          if (k != i) {
            items[i] = std::move(items[k]);
            selected[i] = bool(selected[k]);
          }
        } else {
          items[i] = std::move(fresh_items[--f]);
          selected[i] = false;
        }
      }
      for (size_t i = 0; i < n; ++i)
        if (!is_old(order[i])) grid.add(uint32_t(i), items[i]);
    }
  } else {
    // The first occurrence of an old row is where it is placed, so it is also where its grid
    // entries must point; a later duplicate gets a new row of its own.
    for (size_t i = 0; i < n; ++i)
      if (is_old(order[i]) && to[size_t(order[i])] < 0) to[size_t(order[i])] = int64_t(i);
    grid.remap(to);
    std::vector<Item> old_items = std::move(items);
    std::vector<bool> old_sel = std::move(selected);
    items.clear();
    selected.clear();
    items.reserve(n);
    selected.reserve(n);
    std::vector<bool> placed(size_t(L), false);
    for (size_t i = 0; i < n; ++i) {
      int64_t o = order[i];
      if (is_old(o) && !placed[size_t(o)]) {
        placed[size_t(o)] = true;
        items.push_back(std::move(old_items[size_t(o)]));
        selected.push_back(size_t(o) < old_sel.size() ? bool(old_sel[size_t(o)]) : false);
      } else {
        Item it = take_new();
        grid.add(uint32_t(i), it);
        items.push_back(std::move(it));
        selected.push_back(false);
      }
    }
  }
  id_index_valid_ = false;
  ++revision;
}

void Board::permute(uint32_t first, const std::vector<uint32_t>& perm) {
  const uint64_t n = perm.size();
  if (uint64_t(first) + n > items.size()) return;
  std::vector<Item> snap(items.begin() + first, items.begin() + int64_t(first + n));
  std::vector<bool> snap_sel(selected.begin() + first, selected.begin() + int64_t(first + n));
  // Re-register the whole range: with a partial permutation (entries outside the range, or
  // repeats) a renumbering table would leave rows without grid entries.
  for (uint64_t k = 0; k < n; ++k) grid.remove(uint32_t(first + k), bounding_box(snap[k]));
  for (uint64_t k = 0; k < n; ++k) {
    uint64_t p = perm[k];
    if (p >= first && p < first + n) {
      items[first + k] = snap[p - first];
      selected[first + k] = snap_sel[p - first];
    }
    Rect keep = grid.bounds;
    grid.add(uint32_t(first + k), items[first + k]);
    grid.bounds = keep;  // a reorder never grows the bounds
  }
  id_index_valid_ = false;
  ++revision;
}

void Board::truncate(size_t n) {
  while (items.size() > n) {
    uint32_t row = uint32_t(items.size() - 1);
    const Item& it = items.back();
    grid.remove(row, bounding_box(it));
    if (id_index_valid_) {
      auto f = id_index_.find(it.id_hash);
      if (f != id_index_.end() && f->second == row) id_index_.erase(f);
    }
    items.pop_back();
    selected.pop_back();
  }
  reset_bounds();
  ++revision;
}

void Board::move_boxes(const std::vector<uint32_t>& rows, const std::vector<double>& boxes) {
  std::vector<std::string> changed;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (boxes.size() < 4 * k + 4 || rows[k] >= items.size()) continue;
    Item& it = items[rows[k]];
    const double* v = &boxes[4 * k];
    Rect old = bounding_box(it);
    bool diff = it.x != v[0] || it.y != v[1] || it.w != v[2] || it.h != v[3];
    it.x = v[0], it.y = v[1], it.w = v[2], it.h = v[3];
    if (diff && !it.id.empty()) changed.push_back(it.id);
    grid.moved(rows[k], old, bounding_box(it));
  }
  recent.note(kChanged, std::move(changed));
  ++revision;
}

void Board::set_boxes(const std::vector<uint32_t>& rows, const std::vector<double>& values) {
  std::vector<std::string> changed;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (values.size() < 6 * k + 6 || rows[k] >= items.size()) continue;
    Item& it = items[rows[k]];
    const double* v = &values[6 * k];
    Rect old = bounding_box(it);
    bool diff = it.x != v[0] || it.y != v[1] || it.w != v[2] || it.h != v[3] ||
                it.angle != v[4] || it.stroke_w != v[5];
    it.x = v[0], it.y = v[1], it.w = v[2], it.h = v[3], it.angle = v[4], it.stroke_w = v[5];
    if (diff && !it.id.empty()) changed.push_back(it.id);
    grid.moved(rows[k], old, bounding_box(it));
  }
  recent.note(kChanged, std::move(changed));
  ++revision;
}

void Board::select(const std::vector<uint32_t>& rows, uint64_t serial) {
  std::vector<uint32_t> keep;
  keep.reserve(rows.size());
  for (uint32_t r : rows)
    if (r < items.size()) keep.push_back(r);
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  if (keep != selected_indices()) {
    std::vector<std::string> ids;
    for (uint32_t r : keep)
      if (!items[r].id.empty()) ids.push_back(items[r].id);
    recent.note(kSelected, std::move(ids));
  }
  selected.assign(items.size(), false);
  for (uint32_t r : keep) selected[r] = true;
  selection_serial = serial;
  ++revision;
}

void Board::reset_bounds() {
  Rect b = Rect::empty();
  for (const Item& it : items)
    if (!it.id.empty()) b = unite(b, bounding_box(it));
  grid.bounds = b;
}

uint32_t Board::group_id(const std::string& name) {
  auto f = group_map.find(name);
  if (f != group_map.end()) return f->second;
  uint32_t g = uint32_t(group_names.size());
  group_names.push_back(name);
  group_map.emplace(name, g);
  return g;
}

void Board::rebuild_id_index() {
  id_index_.clear();
  id_index_.reserve(items.size());
  for (uint32_t i = 0; i < items.size(); ++i) id_index_[items[i].id_hash] = i;
  id_index_valid_ = true;
}

std::optional<uint32_t> Board::index_of(std::string_view id) {
  if (!id_index_valid_) rebuild_id_index();
  auto f = id_index_.find(fnv1a(id));
  if (f == id_index_.end()) return std::nullopt;
  if (f->second < items.size() && items[f->second].id == id) return f->second;
  for (uint32_t i = 0; i < items.size(); ++i)
    if (items[i].id == id) return i;
  return std::nullopt;
}

std::optional<uint32_t> Board::parent(uint32_t row) {
  if (row >= items.size() || !items[row].frame) return std::nullopt;
  return index_of(*items[row].frame);
}

std::vector<uint32_t> Board::selected_indices() const {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < selected.size(); ++i)
    if (selected[i]) out.push_back(i);
  return out;
}

Rect Board::selection_bounds() const {
  Rect r = Rect::empty();
  for (uint32_t i = 0; i < selected.size() && i < items.size(); ++i)
    if (selected[i]) r = unite(r, bounding_box(items[i]));
  return r;
}

}  // namespace zefra_app::board
