#include "tessary_core/core_delta.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "json_util.hpp"
#include "records_io.hpp"
#include "tessary_core/records_json.hpp"

namespace tessary_core {

using detail::Json;
using detail::ReadError;

namespace {

// ---- reading ----

std::vector<DeltaRow> readRows(const Json& v) {
  return detail::list(v, [](const Json& row) {
    return detail::list(row, [](const Json& cell) -> std::optional<std::string> {
      if (cell.is_null()) return std::nullopt;
      return detail::str(cell);
    });
  });
}

std::map<std::string, std::string> readTextMap(const Json& v) {
  return detail::dict(v, [](const Json& e) { return detail::str(e); });
}

std::uint64_t readStep(const Json& v) {
  if (!v.is_number_unsigned()) quadrel_doc::json_io::invalid_type_of(v, "an unsigned integer");
  return v.get<std::uint64_t>();
}

CoreDelta::Shift readShift(const Json& v) {
  detail::expectObject(v, "a map");
  CoreDelta::Shift s;
  const std::vector<double> by = detail::need(v, "by", detail::numbers);
  if (by.size() != 2) throw ReadError("\"by\": by");
  s.dx = by[0];
  s.dy = by[1];
  detail::need(v, "exact", [&](const Json& list) {
    if (!list.is_array()) quadrel_doc::json_io::invalid_type_of(list, "a sequence");
    for (const Json& item : list) {
      if (!item.is_array() || item.size() < 3) throw ReadError("an [id, x, y] item");
      s.exact[detail::str(item[0])] = Point{detail::num(item[1]), detail::num(item[2])};
    }
    return 0;
  });
  if (const Json* skip = detail::present(v, "skip")) {
    const std::vector<std::string> ids = detail::keyed("skip", [&] { return detail::strings(*skip); });
    s.skip.insert(ids.begin(), ids.end());
  }
  return s;
}

CoreDelta::Wall readWall(const Json& v) {
  detail::expectObject(v, "a map");
  CoreDelta::Wall w;
  w.cat = detail::need(v, "cat", detail::str);
  detail::opt(v, "wall", w.wall, detail::str);
  w.count = detail::need(v, "count", detail::integer);
  return w;
}

CoreDelta readDeltaValue(const Json& v) {
  detail::expectObject(v, "a map");
  CoreDelta d;
  detail::opt(v, "changed", d.changed,
              [](const Json& e) { return detail::list(e, detail::readElement); });
  detail::opt(v, "removed", d.removed, detail::strings);
  detail::opt(v, "order", d.order, detail::strings);
  detail::opt(v, "place", d.place, readRows);
  detail::opt(v, "selection", d.selection, detail::strings);
  detail::opt(v, "step", d.step, readStep);
  detail::opt(v, "full", d.full, [](const Json& e) {
    Result<BoardRead> read = readBoardValue(e);
    if (!read) throw ReadError(read.error());
    return std::move(read.value().board);
  });
  detail::opt(v, "geo", d.geo, detail::str);
  detail::opt(v, "exact", d.exact, detail::boolean);
  detail::opt(v, "vectorKeys", d.vectorKeys, readTextMap);
  detail::opt(v, "vectorKept", d.vectorKept, readTextMap);
  detail::opt(v, "textStyles", d.textStyles,
              [](const Json& e) { return detail::list(e, detail::readTextStyleDef); });
  detail::opt(v, "dev", d.dev, readRows);
  detail::opt(v, "shift", d.shift, readShift);
  detail::opt(v, "walls", d.walls, [](const Json& e) { return detail::list(e, readWall); });
  return d;
}

// ---- packed geometry ----

class GeoReader {
 public:
  explicit GeoReader(std::span<const std::uint8_t> b) : b_(b) {}
  bool more() const { return at_ < b_.size(); }
  std::optional<std::uint32_t> u32() {
    if (b_.size() - at_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b_[at_ + i];
    at_ += 4;
    return v;
  }
  std::optional<double> f64() {
    if (b_.size() - at_ < 8) return std::nullopt;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b_[at_ + i];
    at_ += 8;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Outer none: cut short; inner none: the none marker.
  std::optional<std::optional<std::string>> text() {
    const std::optional<std::uint32_t> n = u32();
    if (!n) return std::nullopt;
    if (*n == 0xFFFFFFFFu) return std::optional<std::string>();
    if (b_.size() - at_ < *n) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(b_.data() + at_), *n);
    at_ += *n;
    return std::optional<std::string>(std::move(s));
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
};

std::optional<CoreDelta::Geo> nextGeo(GeoReader& r) {
  CoreDelta::Geo g;
  auto id = r.text();
  if (!id || !*id) return std::nullopt;
  g.id = std::move(**id);
  for (double* field : {&g.x, &g.y, &g.width, &g.height, &g.angle}) {
    const std::optional<double> v = r.f64();
    if (!v) return std::nullopt;
    *field = *v;
  }
  auto frame = r.text();
  if (!frame) return std::nullopt;
  g.frameId = std::move(*frame);
  const std::optional<std::uint32_t> count = r.u32();
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto group = r.text();
    if (!group || !*group) return std::nullopt;
    g.groupIds.push_back(std::move(**group));
  }
  auto core = r.text();
  if (!core) return std::nullopt;
  g.core = std::move(*core);
  return g;
}

// ---- application ----

constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
using MoveLog = std::vector<std::pair<std::int64_t, std::int64_t>>;

std::optional<std::int64_t> find(const std::string& id, const IndexHint& hint, const MoveLog& log,
                                 const std::vector<CanvasElement>& list) {
  if (hint) {
    if (std::optional<std::int64_t> h = hint(id)) {
      for (const auto& [removed, inserted] : log) {
        if (removed < *h) --*h;
        if (*h >= inserted) ++*h;
      }
      if (*h >= 0 && *h < static_cast<std::int64_t>(list.size()) && list[*h].id() == id) return h;
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].id() == id) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

// Develop and grade texts, parsed once per answer.
using DevTexts = std::unordered_map<std::string, std::optional<JSONValue>>;

DevTexts devTexts(const std::vector<DeltaRow>& rows) {
  DevTexts out;
  for (const DeltaRow& row : rows) {
    if (row.size() < 2) continue;
    for (std::size_t i = 1; i < row.size(); ++i) {
      if (!row[i] || out.count(*row[i])) continue;
      Result<JSONValue> v = readJsonValue(*row[i]);
      if (v) out.emplace(*row[i], std::move(v).value());
    }
  }
  return out;
}

std::optional<JSONValue> devValue(const DeltaRow& row, std::size_t i, DevTexts& cache) {
  if (i >= row.size() || !row[i]) return std::nullopt;
  if (auto it = cache.find(*row[i]); it != cache.end()) return it->second;
  Result<JSONValue> v = readJsonValue(*row[i]);
  if (!v) return std::nullopt;
  cache.emplace(*row[i], v.value());
  return std::move(v).value();
}

CanvasElement developed(CanvasElement e, const DeltaRow& row, DevTexts& cache) {
  e.set_develop(devValue(row, 1, cache));
  e.set_grade(devValue(row, 2, cache));
  return e;
}

bool geoSame(const CanvasElement& e, const CoreDelta::Geo& g) {
  return e.x() == g.x && e.y() == g.y && e.width() == g.width && e.height() == g.height &&
         e.angle() == g.angle && e.frameId() == g.frameId && e.groupIds() == g.groupIds &&
         e.core() == g.core;
}

bool hasId(const DeltaRow& row) { return !row.empty() && row[0].has_value(); }

// Elements by id in first-insertion order; a later put replaces the value in place.
class Upserts {
 public:
  void put(const std::string& id, CanvasElement e) {
    if (auto it = at_.find(id); it != at_.end()) {
      items_[it->second].second = std::move(e);
      return;
    }
    at_.emplace(id, items_.size());
    items_.emplace_back(id, std::move(e));
  }
  CanvasElement* get(const std::string& id) {
    auto it = at_.find(id);
    return it == at_.end() ? nullptr : &items_[it->second].second;
  }
  const std::vector<std::pair<std::string, CanvasElement>>& items() const { return items_; }

 private:
  std::unordered_map<std::string, std::size_t> at_;
  std::vector<std::pair<std::string, CanvasElement>> items_;
};

// Removes `at` (ascending, distinct) from both lists in one stable pass.
void removeAt(std::vector<CanvasElement>& list, std::vector<std::int64_t>& origin,
              const std::vector<std::int64_t>& at) {
  std::size_t out = 0, next = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (next < at.size() && at[next] == static_cast<std::int64_t>(i)) {
      ++next;
      continue;
    }
    if (out != i) {
      list[out] = std::move(list[i]);
      origin[out] = origin[i];
    }
    ++out;
  }
  list.resize(out, CanvasElement("", CanvasElement::Kind::image));
  origin.resize(out);
}

struct Working {
  std::vector<CanvasElement> list;
  std::vector<std::int64_t> origin;
  MoveLog log;
};

// Every placement row in one pass; false when a row repeats an id, names itself, or follows an
// element that a later row places.
bool placeAll(const std::vector<DeltaRow>& rows, Upserts& up, const IndexHint& hint, Working& w) {
  struct Entry {
    std::string id;
    CanvasElement el;
    std::optional<std::string> anchor;
  };
  std::unordered_set<std::string> placedIds;
  for (const DeltaRow& row : rows) {
    if (hasId(row) && up.get(*row[0])) placedIds.insert(*row[0]);
  }
  std::unordered_set<std::string> seen;
  std::vector<Entry> entries;
  for (const DeltaRow& row : rows) {
    if (!hasId(row)) continue;
    CanvasElement* rec = up.get(*row[0]);
    if (!rec) continue;
    const std::string& id = *row[0];
    if (!seen.insert(id).second) return false;
    std::optional<std::string> anchor = row.size() >= 2 ? row[1] : std::nullopt;
    if (anchor && placedIds.count(*anchor) && (!seen.count(*anchor) || *anchor == id)) return false;
    entries.push_back({id, *rec, std::move(anchor)});
  }
  std::unordered_map<std::string, std::int64_t> oldIndex;
  std::vector<std::int64_t> found;
  for (const Entry& e : entries) {
    if (const auto at = find(e.id, hint, w.log, w.list)) {
      oldIndex[e.id] = w.origin[*at];
      found.push_back(*at);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  removeAt(w.list, w.origin, found);
  for (const std::int64_t i : found) w.log.emplace_back(i, kNone);

  std::unordered_set<std::string> remaining;
  for (const CanvasElement& e : w.list) remaining.insert(e.id());
  std::unordered_map<std::string, std::vector<std::size_t>> groups;  // key "" + flag for none
  std::vector<std::size_t> firstGroup;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& a = entries[i].anchor;
    if (a && (placedIds.count(*a) || remaining.count(*a))) groups[*a].push_back(i);
    else firstGroup.push_back(i);
  }
  std::vector<CanvasElement> list;
  std::vector<std::int64_t> origin;
  list.reserve(w.list.size() + entries.size());
  std::function<void(const std::vector<std::size_t>&)> emit = [&](const std::vector<std::size_t>& g) {
    for (auto it = g.rbegin(); it != g.rend(); ++it) {
      const Entry& e = entries[*it];
      list.push_back(e.el);
      const auto old = oldIndex.find(e.id);
      origin.push_back(old == oldIndex.end() ? -1 : old->second);
      if (auto next = groups.find(e.id); next != groups.end()) emit(next->second);
    }
  };
  emit(firstGroup);
  for (std::size_t i = 0; i < w.list.size(); ++i) {
    list.push_back(w.list[i]);
    origin.push_back(w.origin[i]);
    if (auto g = groups.find(w.list[i].id()); g != groups.end()) emit(g->second);
  }
  w.list = std::move(list);
  w.origin = std::move(origin);
  return true;
}

void placeOne(const DeltaRow& row, Upserts& up, const IndexHint& hint, Working& w) {
  if (!hasId(row)) return;
  CanvasElement* rec = up.get(*row[0]);
  if (!rec) return;
  std::int64_t from = -1;
  if (const auto at = find(*row[0], hint, w.log, w.list)) {
    from = w.origin[*at];
    w.list.erase(w.list.begin() + *at);
    w.origin.erase(w.origin.begin() + *at);
    w.log.emplace_back(*at, kNone);
  } else {
    w.log.emplace_back(kNone, kNone);
  }
  std::int64_t target = 0;
  if (row.size() >= 2 && row[1]) {
    if (const auto j = find(*row[1], hint, w.log, w.list)) target = *j + 1;
  }
  w.list.insert(w.list.begin() + target, *rec);
  w.origin.insert(w.origin.begin() + target, from);
  w.log.back().second = target;
}

}  // namespace

// ---- CoreDelta ----

std::vector<std::string> CoreDelta::ids() const {
  std::vector<std::string> out;
  if (changed) for (const CanvasElement& e : *changed) out.push_back(e.id());
  for (const Geo& g : geoList) out.push_back(g.id);
  if (dev) for (const DeltaRow& row : *dev) if (hasId(row)) out.push_back(*row[0]);
  return out;
}

bool CoreDelta::shiftOnly() const {
  const auto empty = [](const auto& o) { return !o || o->empty(); };
  return shift && empty(changed) && empty(removed) && geoList.empty() && empty(dev) &&
         empty(place) && !order && !full && !textStyles;
}

void CoreDelta::Shift::apply(std::vector<CanvasElement>& to, const std::set<std::string>& ids,
                             const std::vector<std::int64_t>* at) const {
  const auto move = [&](CanvasElement& e) {
    if (skip.count(e.id())) return;
    if (const auto p = exact.find(e.id()); p != exact.end()) {
      auto& f = e.edit();
      f.x = p->second.x;
      f.y = p->second.y;
      return;
    }
    auto& f = e.edit();
    f.x += dx;
    f.y += dy;
  };
  if (at) {
    for (const std::int64_t i : *at) {
      if (i >= 0 && i < static_cast<std::int64_t>(to.size())) move(to[i]);
    }
    return;
  }
  if (ids.empty()) return;
  for (CanvasElement& e : to) {
    if (ids.count(e.id())) move(e);
  }
}

Result<CoreDelta> readCoreDelta(std::string_view text) {
  Result<CoreDelta> d = detail::readText(text, readDeltaValue);
  if (!d) return d;
  if (d.value().geo) {
    if (auto bytes = decodeBase64(*d.value().geo)) d.value().geoList = geoRecords(*bytes);
  }
  return d;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad) return std::nullopt;
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

std::vector<CoreDelta::Geo> geoRecords(std::span<const std::uint8_t> bytes) {
  std::vector<CoreDelta::Geo> out;
  GeoReader r(bytes);
  while (r.more()) {
    std::optional<CoreDelta::Geo> g = nextGeo(r);
    if (!g) break;
    out.push_back(std::move(*g));
  }
  return out;
}

CanvasElement placed(CanvasElement e, const CoreDelta::Geo& g) {
  auto& f = e.edit();
  f.x = g.x;
  f.y = g.y;
  f.width = g.width;
  f.height = g.height;
  f.angle = g.angle;
  f.frameId = g.frameId;
  f.groupIds = g.groupIds;
  f.core = g.core;
  return e;
}

bool layoutSame(const CanvasElement& a, const CanvasElement& b) {
  if (a == b) return true;
  CanvasElement::Fields f = a.fields();
  const CanvasElement::Fields& g = b.fields();
  f.name = g.name;
  f.note = g.note;
  f.tags = g.tags;
  f.rating = g.rating;
  f.autoNamed = g.autoNamed;
  return f == g;
}

BoardDocument boardWith(const BoardDocument& b, std::vector<CanvasElement> elements) {
  BoardDocument out;
  out.version = b.version;
  out.elements = std::move(elements);
  out.camera = b.camera;
  out.guides = b.guides;
  out.background = b.background;
  out.maps = b.maps;
  out.mapFacet = b.mapFacet;
  out.views = b.views;
  out.view = b.view;
  out.styles = b.styles;
  out.textStyles = b.textStyles;
  out.groupNames = b.groupNames;
  out.lensMaps = b.lensMaps;
  out.lensMap = b.lensMap;
  out.unknownKeys = b.unknownKeys;
  return out;
}

std::pair<BoardDocument, bool> applyFull(const CoreDelta& d, const BoardDocument& board,
                                         const IndexHint& hint,
                                         std::optional<std::vector<std::int64_t>>* origin) {
  if (d.full) return {boardWith(board, d.full->elements), false};
  std::unordered_map<std::string, const CanvasElement*> records;
  if (d.changed) for (const CanvasElement& e : *d.changed) records[e.id()] = &e;
  std::unordered_map<std::string, const CoreDelta::Geo*> geos;
  for (const CoreDelta::Geo& g : d.geoList) geos[g.id] = &g;
  std::unordered_map<std::string, const DeltaRow*> devs;
  if (d.dev) for (const DeltaRow& row : *d.dev) if (hasId(row)) devs[*row[0]] = &row;
  DevTexts texts = d.dev ? devTexts(*d.dev) : DevTexts{};
  std::unordered_set<std::string> removed;
  if (d.removed) removed.insert(d.removed->begin(), d.removed->end());

  const std::vector<CanvasElement>& old = board.elements;
  std::optional<std::unordered_map<std::string, std::int64_t>> table;
  const auto at = [&](const std::string& id) -> std::optional<std::int64_t> {
    if (hint) {
      const std::optional<std::int64_t> h = hint(id);
      if (h && *h >= 0 && *h < static_cast<std::int64_t>(old.size()) && old[*h].id() == id) return h;
    }
    if (!table) {
      table.emplace();
      for (std::size_t i = 0; i < old.size(); ++i) table->emplace(old[i].id(), i);
    }
    const auto it = table->find(id);
    if (it == table->end()) return std::nullopt;
    return it->second;
  };
  const auto resolve = [&](const std::string& id,
                           std::optional<std::int64_t> index) -> std::optional<CanvasElement> {
    if (const auto r = records.find(id); r != records.end()) return *r->second;
    if (!index) return std::nullopt;
    CanvasElement e = old[*index];
    if (const auto g = geos.find(id); g != geos.end()) e = placed(std::move(e), *g->second);
    if (const auto row = devs.find(id); row != devs.end()) e = developed(std::move(e), *row->second, texts);
    return e;
  };

  std::vector<CanvasElement> out;
  std::vector<std::int64_t> from;
  const bool exact = d.exact.value_or(false);
  if (d.order) {
    std::unordered_set<std::string> met;
    for (const std::string& id : *d.order) {
      if (!met.insert(id).second || removed.count(id)) continue;
      const std::optional<std::int64_t> index = at(id);
      if (auto e = resolve(id, index)) {
        out.push_back(std::move(*e));
        from.push_back(index.value_or(-1));
      }
    }
    if (!exact) {
      for (std::size_t i = 0; i < old.size(); ++i) {
        const std::string& id = old[i].id();
        if (met.count(id) || removed.count(id)) continue;
        if (auto e = resolve(id, static_cast<std::int64_t>(i))) {
          out.push_back(std::move(*e));
          from.push_back(static_cast<std::int64_t>(i));
        }
      }
      if (origin) *origin = std::move(from);
    }
  } else {
    out.reserve(old.size());
    for (std::size_t i = 0; i < old.size(); ++i) {
      const std::string& id = old[i].id();
      if (removed.count(id)) continue;
      if (auto e = resolve(id, static_cast<std::int64_t>(i))) out.push_back(std::move(*e));
    }
  }
  bool lacks = false;
  for (const auto& [id, g] : geos) {
    if (!records.count(id) && !at(id)) lacks = true;
  }
  return {boardWith(board, std::move(out)), lacks};
}

namespace {

bool emptyRows(const auto& o) { return !o || o->empty(); }

// Collects the answer's whole elements, geometry records and develop rows by id against `list`
// (positions through `log`); false when a record names an element the list lacks.
bool collectUpserts(const CoreDelta& d, const std::vector<CanvasElement>& list,
                    const MoveLog& log, const IndexHint& hint,
                    const std::unordered_set<std::string>& placeIds, Upserts& up,
                    std::set<std::string>& same) {
  if (d.changed) for (const CanvasElement& e : *d.changed) up.put(e.id(), e);
  for (const CoreDelta::Geo& g : d.geoList) {
    const auto i = find(g.id, hint, log, list);
    if (!i) return false;
    const CanvasElement& e = list[*i];
    if (up.get(g.id) || placeIds.count(g.id) || !geoSame(e, g)) up.put(g.id, placed(e, g));
    else same.insert(g.id);
  }
  if (d.dev) {
    DevTexts texts = devTexts(*d.dev);
    for (const DeltaRow& row : *d.dev) {
      if (!hasId(row)) continue;
      const std::string& id = *row[0];
      if (CanvasElement* rec = up.get(id)) {
        *rec = developed(*rec, row, texts);
        continue;
      }
      const auto i = find(id, hint, log, list);
      if (!i) return false;
      same.erase(id);
      up.put(id, developed(list[*i], row, texts));
    }
  }
  return true;
}

}  // namespace

std::optional<CoreReplaced> replacedInPlace(const CoreDelta& d,
                                            const std::vector<CanvasElement>& list,
                                            const IndexHint& hint) {
  if (d.full || d.order || !emptyRows(d.removed) || !emptyRows(d.place)) return std::nullopt;
  CoreReplaced out;
  Upserts up;
  if (!collectUpserts(d, list, {}, hint, {}, up, out.same)) return std::nullopt;
  for (const auto& [id, e] : up.items()) {
    const auto i = find(id, hint, {}, list);
    if (!i) return std::nullopt;
    out.at.emplace_back(*i, e);
  }
  // Geometry records that all matched still name the positions they cover.
  if (out.at.empty() && !out.same.empty()) {
    for (const std::string& id : out.same) {
      if (const auto i = find(id, hint, {}, list)) out.at.emplace_back(*i, list[*i]);
    }
    out.same.clear();
  }
  std::stable_sort(out.at.begin(), out.at.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

CoreApplied applyTouched(const CoreDelta& d, const BoardDocument& board, const IndexHint& hint) {
  const auto whole = [&](const BoardDocument& b) {
    CoreApplied a;
    std::optional<std::vector<std::int64_t>> origin;
    auto [full, lacks] = applyFull(d, b, hint, &origin);
    a.board = std::move(full);
    a.lacks = lacks;
    a.order = std::move(origin);
    return a;
  };
  if (d.full || d.order) return whole(board);
  const bool structural = !emptyRows(d.removed) || !emptyRows(d.place);
  if (!structural) {
    std::optional<CoreReplaced> r = replacedInPlace(d, board.elements, hint);
    if (!r) return whole(board);
    CoreApplied a;
    std::vector<std::int64_t> touched;
    if (r->at.empty()) {
      a.board = board;
    } else {
      std::vector<CanvasElement> list = board.elements;
      for (auto& [i, e] : r->at) {
        list[static_cast<std::size_t>(i)] = std::move(e);
        touched.push_back(i);
      }
      a.board = boardWith(board, std::move(list));
    }
    a.touched = std::move(touched);
    a.same = std::move(r->same);
    return a;
  }

  Working w;
  w.list = board.elements;
  w.origin.resize(w.list.size());
  for (std::size_t i = 0; i < w.origin.size(); ++i) w.origin[i] = static_cast<std::int64_t>(i);
  if (d.removed && d.removed->size() == 1) {
    if (const auto i = find(d.removed->front(), hint, w.log, w.list)) {
      w.list.erase(w.list.begin() + *i);
      w.origin.erase(w.origin.begin() + *i);
      w.log.emplace_back(*i, kNone);
    }
  } else if (d.removed && d.removed->size() > 1) {
    std::set<std::int64_t> found;
    for (const std::string& id : *d.removed) {
      if (const auto i = find(id, hint, w.log, w.list)) found.insert(*i);
    }
    for (auto it = found.rbegin(); it != found.rend(); ++it) w.log.emplace_back(*it, kNone);
    removeAt(w.list, w.origin, std::vector<std::int64_t>(found.begin(), found.end()));
  }

  std::unordered_set<std::string> placeIds;
  if (d.place) for (const DeltaRow& row : *d.place) if (hasId(row)) placeIds.insert(*row[0]);
  Upserts up;
  std::set<std::string> same;
  if (!collectUpserts(d, w.list, w.log, hint, placeIds, up, same)) return whole(board);
  for (const auto& [id, e] : up.items()) {
    if (placeIds.count(id)) continue;
    const auto i = find(id, hint, w.log, w.list);
    if (!i) return whole(board);
    w.list[*i] = e;
  }
  if (d.place && !d.place->empty()) {
    if (d.place->size() < 9 || !placeAll(*d.place, up, hint, w)) {
      for (const DeltaRow& row : *d.place) placeOne(row, up, hint, w);
    }
  }

  CoreApplied a;
  a.board = boardWith(board, std::move(w.list));
  a.order = std::move(w.origin);
  a.same = std::move(same);
  return a;
}

}  // namespace tessary_core
