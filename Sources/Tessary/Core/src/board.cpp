#include "tessary_core/board.hpp"

#include <random>

#include "records_io.hpp"

namespace tessary_core {

std::string newUuid() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  std::uint64_t hi = gen(), lo = gen();
  hi = (hi & ~0xF000ULL) | 0x4000ULL;                  // version 4
  lo = (lo & ~(3ULL << 62)) | (2ULL << 62);            // RFC 4122 variant
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    const std::uint64_t word = i < 16 ? hi : lo;
    out += kHex[(word >> (60 - 4 * (i % 16))) & 15];
    if (i == 7 || i == 11 || i == 15 || i == 19) out += '-';
  }
  return out;
}

const MapLayout* BoardDocument::map() const {
  if (maps.empty()) return nullptr;
  if (mapFacet) {
    for (const MapLayout& m : maps) {
      if (m.facet == *mapFacet) return &m;
    }
  }
  return &maps.front();
}

namespace detail {

namespace {

constexpr std::string_view kBoardKeys[] = {
    "version", "elements", "camera", "guides", "background", "maps", "mapFacet", "views",
    "view",    "map",      "styles", "textStyles", "groupNames", "lensMaps", "lensMap"};

bool boardKey(std::string_view k) {
  for (std::string_view b : kBoardKeys) {
    if (b == k) return true;
  }
  return false;
}


Camera readCamera(const Json& v) {
  expectObject(v, "struct Camera");
  return {need(v, "originX", num), need(v, "originY", num), need(v, "zoom", num)};
}

void write(TextWriter& w, const Camera& c) {
  w.begin_object();
  w.key("originX");
  number(w, c.originX);
  w.key("originY");
  number(w, c.originY);
  w.key("zoom");
  number(w, c.zoom);
  w.end_object();
}

Guide readGuide(const Json& v) {
  expectObject(v, "struct Guide");
  return {need(v, "id", str), need(v, "vertical", boolean), need(v, "pos", num)};
}

void write(TextWriter& w, const Guide& g) {
  w.begin_object();
  w.key("id");
  w.string(g.id);
  w.key("vertical");
  w.boolean(g.vertical);
  w.key("pos");
  number(w, g.pos);
  w.end_object();
}

std::optional<std::string> optText(const Json& v) {
  if (v.is_null()) return std::nullopt;
  return str(v);
}

BoardView::Place readPlaceValue(const Json& v) {
  BoardView::Place p;
  if (v.is_array()) {
    if (v.size() < 5) json_io::invalid_length(v.size(), "at least five numbers");
    p.x = num(v[0]);
    p.y = num(v[1]);
    p.width = num(v[2]);
    p.height = num(v[3]);
    p.angle = num(v[4]);
    if (v.size() > 5) p.frameId = optText(v[5]);
    if (v.size() > 6) p.core = optText(v[6]);
    return p;
  }
  expectObject(v, "a place");  // the older object form
  p.x = need(v, "x", num);
  p.y = need(v, "y", num);
  p.width = need(v, "width", num);
  p.height = need(v, "height", num);
  if (const Json* a = present(v, "angle")) p.angle = keyed("angle", [&] { return num(*a); });
  opt(v, "frameId", p.frameId, str);
  opt(v, "core", p.core, str);
  return p;
}

void write(TextWriter& w, const BoardView::Place& p) {
  w.begin_array();
  for (double d : {p.x, p.y, p.width, p.height, p.angle}) number(w, d);
  if (p.frameId || p.core) {
    if (p.frameId) w.string(*p.frameId);
    else w.null();
  }
  if (p.core) w.string(*p.core);
  w.end_array();
}

BoardView readView(const Json& v) {
  expectObject(v, "struct BoardView");
  BoardView out;
  out.id = need(v, "id", str);
  out.name = need(v, "name", str);
  out.places = need(v, "places", [](const Json& e) { return dict(e, readPlaceValue); });
  out.frames = need(v, "frames", [](const Json& e) { return list(e, readElement); });
  return out;
}

void write(TextWriter& w, const BoardView& v) {
  w.begin_object();
  w.key("id");
  w.string(v.id);
  w.key("name");
  w.string(v.name);
  w.key("places");
  w.begin_object();
  for (const auto& [id, p] : v.places) {
    w.key(id);
    write(w, p);
  }
  w.end_object();
  w.key("frames");
  writeList(w, v.frames, [](TextWriter& o, const CanvasElement& e) { detail::write(o, e); });
  w.end_object();
}

MapLayout::Group readGroup(const Json& v) {
  expectObject(v, "struct Group");
  return {need(v, "id", str), need(v, "name", str), need(v, "ids", strings),
          need(v, "named", boolean)};
}

MapLayout readMap(const Json& v) {
  expectObject(v, "struct MapLayout");
  return {need(v, "facet", str), need(v, "groups", [](const Json& e) { return list(e, readGroup); })};
}

void write(TextWriter& w, const MapLayout& m) {
  w.begin_object();
  w.key("facet");
  w.string(m.facet);
  w.key("groups");
  writeList(w, m.groups, [](TextWriter& o, const MapLayout::Group& g) {
    o.begin_object();
    o.key("id");
    o.string(g.id);
    o.key("name");
    o.string(g.name);
    o.key("ids");
    writeStrings(o, g.ids);
    o.key("named");
    o.boolean(g.named);
    o.end_object();
  });
  w.end_object();
}

LensMap::Wheel readWheel(const Json& v) {
  expectObject(v, "struct Wheel");
  LensMap::Wheel wh;
  wh.centre = need(v, "centre", str);
  opt(v, "parent", wh.parent, integer);
  wh.x = need(v, "x", num);
  wh.y = need(v, "y", num);
  wh.p = need(v, "p", num);
  opt(v, "rot", wh.rot, num);
  opt(v, "grow", wh.grow, str);
  return wh;
}

LensMap readLens(const Json& v) {
  expectObject(v, "struct LensMap");
  LensMap m;
  m.id = need(v, "id", str);
  m.name = need(v, "name", str);
  opt(v, "facet", m.facet, str);
  opt(v, "anchor", m.anchor, numbers);
  opt(v, "camera", m.camera, readCamera);
  m.wheels = need(v, "wheels", [](const Json& e) { return list(e, readWheel); });
  m.picks = need(v, "picks", strings);
  opt(v, "palette", m.palette, strings);
  opt(v, "keywords", m.keywords, strings);
  opt(v, "slots", m.slots, [](const Json& e) { return dict(e, strings); });
  opt(v, "slotColours", m.slotColours, strings);
  return m;
}

void write(TextWriter& w, const LensMap& m) {
  const auto text = [&](const std::string& s) { w.string(s); };
  const auto texts = [&](const std::vector<std::string>& s) { writeStrings(w, s); };
  w.begin_object();
  w.key("id");
  w.string(m.id);
  w.key("name");
  w.string(m.name);
  writeIf(w, "facet", m.facet, text);
  writeIf(w, "anchor", m.anchor, [&](const std::vector<double>& a) { writeNumbers(w, a); });
  writeIf(w, "camera", m.camera, [&](const Camera& c) { write(w, c); });
  w.key("wheels");
  writeList(w, m.wheels, [](TextWriter& o, const LensMap::Wheel& wh) {
    o.begin_object();
    o.key("centre");
    o.string(wh.centre);
    writeIf(o, "parent", wh.parent, [&](std::int64_t n) { o.i64(n); });
    for (auto [k, d] : {std::pair{"x", wh.x}, std::pair{"y", wh.y}, std::pair{"p", wh.p}}) {
      o.key(k);
      number(o, d);
    }
    writeIf(o, "rot", wh.rot, [&](double d) { number(o, d); });
    writeIf(o, "grow", wh.grow, [&](const std::string& s) { o.string(s); });
    o.end_object();
  });
  w.key("picks");
  writeStrings(w, m.picks);
  writeIf(w, "palette", m.palette, texts);
  writeIf(w, "keywords", m.keywords, texts);
  writeIf(w, "slots", m.slots, [&](const std::map<std::string, std::vector<std::string>>& s) {
    w.begin_object();
    for (const auto& [k, ids] : s) {
      w.key(k);
      writeStrings(w, ids);
    }
    w.end_object();
  });
  writeIf(w, "slotColours", m.slotColours, texts);
  w.end_object();
}

// A list of which each entry reads on its own: a bad entry is dropped with a warning naming it.
template <class T, class F>
std::vector<T> tolerantList(const Json& board, std::string_view key, F&& item,
                            std::vector<std::string>& warnings) {
  std::vector<T> out;
  const Json* v = present(board, key);
  if (!v) return out;
  if (!v->is_array()) {
    warnings.push_back("\"" + std::string(key) + "\": not a list, ignored: " + json_io::describe(*v));
    return out;
  }
  for (std::size_t i = 0; i < v->size(); ++i) {
    try {
      out.push_back(item((*v)[i]));
    } catch (const ReadError& e) {
      warnings.push_back("\"" + std::string(key) + "\"[" + std::to_string(i) +
                         "] dropped: " + e.what());
    }
  }
  return out;
}

std::string compact(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void writePlace(TextWriter& w, const BoardView::Place& p) { write(w, p); }
void writeLens(TextWriter& w, const LensMap& m) { write(w, m); }

namespace {

// Reads the elements; with `owned` (the caller's own parsed tree) each element's tree is freed as
// soon as it is read, so the element records reuse that memory instead of growing the heap.
std::vector<CanvasElement> readElements(const Json& v, bool owned) {
  return list(v, [owned](const Json& x) {
    CanvasElement e = readElement(x);
    if (owned) const_cast<Json&>(x) = nullptr;  // the tree is the caller's, parsed for this read
    return e;
  });
}

}  // namespace

BoardRead readBoardValue(const Json& v, bool owned) {
  expectObject(v, "a board object");
  BoardRead r;
  BoardDocument& b = r.board;
  if (const Json* e = present(v, "version")) b.version = keyed("version", [&] { return integer(*e); });
  if (const Json* e = present(v, "elements")) {
    b.elements = keyed("elements", [&] { return readElements(*e, owned); });
  }
  if (const Json* e = present(v, "camera")) b.camera = keyed("camera", [&] { return readCamera(*e); });
  if (const Json* e = present(v, "guides")) {
    b.guides = keyed("guides", [&] { return list(*e, readGuide); });
  }
  opt(v, "background", b.background, color);
  if (const Json* e = present(v, "maps")) b.maps = keyed("maps", [&] { return list(*e, readMap); });
  opt(v, "mapFacet", b.mapFacet, str);
  if (b.maps.empty()) {
    if (const Json* e = present(v, "map")) b.maps.push_back(keyed("map", [&] { return readMap(*e); }));
  }
  if (const Json* e = present(v, "views")) b.views = keyed("views", [&] { return list(*e, readView); });
  opt(v, "view", b.view, str);

  b.styles = tolerantList<BoardStyle>(v, "styles", readBoardStyle, r.warnings);
  b.textStyles = tolerantList<TextStyleDef>(v, "textStyles", readTextStyleDef, r.warnings);
  if (const Json* e = present(v, "groupNames")) {
    if (!e->is_object()) {
      r.warnings.push_back("\"groupNames\": not a map, ignored: " + json_io::describe(*e));
    } else {
      for (auto it = e->begin(); it != e->end(); ++it) {
        if (it->is_string()) {
          b.groupNames.emplace(it.key(), it->get<std::string>());
        } else {
          r.warnings.push_back("\"groupNames\".\"" + it.key() + "\" dropped: not a string: " +
                               json_io::describe(*it));
        }
      }
    }
  }
  b.lensMaps = tolerantList<LensMap>(v, "lensMaps", readLens, r.warnings);
  if (const Json* e = present(v, "lensMap")) {
    if (e->is_string()) {
      b.lensMap = e->get<std::string>();
    } else {
      r.warnings.push_back("\"lensMap\" ignored: not a string: " + json_io::describe(*e));
    }
  }
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!boardKey(it.key())) b.unknownKeys.emplace(it.key(), compact(*it));
  }
  return r;
}

void write(TextWriter& w, const BoardDocument& b) {
  w.begin_object();
  w.key("version");
  w.i64(b.version);
  w.key("elements");
  writeList(w, b.elements, [](TextWriter& o, const CanvasElement& e) { write(o, e); });
  w.key("camera");
  write(w, b.camera);
  w.key("guides");
  writeList(w, b.guides, [](TextWriter& o, const Guide& g) { write(o, g); });
  writeIf(w, "background", b.background, [&](RGBA c) { writeColor(w, c); });
  const auto text = [&](const std::string& s) { w.string(s); };
  if (!b.maps.empty()) {
    w.key("maps");
    writeList(w, b.maps, [](TextWriter& o, const MapLayout& m) { write(o, m); });
    writeIf(w, "mapFacet", b.mapFacet, text);
  }
  if (!b.views.empty()) {
    w.key("views");
    writeList(w, b.views, [](TextWriter& o, const BoardView& v) { write(o, v); });
    writeIf(w, "view", b.view, text);
  }
  if (!b.styles.empty()) {
    w.key("styles");
    writeList(w, b.styles, [](TextWriter& o, const BoardStyle& s) { write(o, s); });
  }
  if (!b.textStyles.empty()) {
    w.key("textStyles");
    writeList(w, b.textStyles, [](TextWriter& o, const TextStyleDef& s) { write(o, s); });
  }
  if (!b.groupNames.empty()) {
    w.key("groupNames");
    w.begin_object();
    for (const auto& [id, name] : b.groupNames) {
      w.key(id);
      w.string(name);
    }
    w.end_object();
  }
  if (!b.lensMaps.empty()) {
    w.key("lensMaps");
    writeList(w, b.lensMaps, [](TextWriter& o, const LensMap& m) { write(o, m); });
    writeIf(w, "lensMap", b.lensMap, text);
  }
  for (const auto& [key, raw] : b.unknownKeys) {
    if (boardKey(key)) continue;
    w.key(key);
    w.raw(raw);
  }
  w.end_object();
}

}  // namespace detail

Result<BoardRead> readBoardValue(const nlohmann::json& v) {
  try {
    return detail::readBoardValue(v, false);
  } catch (const detail::ReadError& e) {
    return Error{e.what()};
  }
}

Result<BoardRead> readBoard(std::string_view text) {
  return detail::readText(text, [](const nlohmann::json& v) { return detail::readBoardValue(v, true); });
}

Result<std::string> boardJson(const BoardDocument& board) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, board); });
}

Result<BoardView::Place> readPlace(std::string_view text) {
  return detail::readText(text, detail::readPlaceValue);
}

Result<BoardView> readBoardView(std::string_view text) {
  return detail::readText(text, detail::readView);
}

std::string placeJson(const BoardView::Place& p) {
  Result<std::string> t = detail::writeText([&](detail::TextWriter& w) { detail::writePlace(w, p); });
  return t ? std::move(*t) : std::string();
}

Result<LensMap> readLensMap(std::string_view text) { return detail::readText(text, detail::readLens); }

Result<std::string> lensMapJson(const LensMap& m) {
  return detail::writeText([&](detail::TextWriter& w) { detail::writeLens(w, m); });
}

Result<BoardStyle> readBoardStyle(std::string_view text) {
  return detail::readText(text, detail::readBoardStyle);
}

Result<std::string> boardStyleJson(const BoardStyle& s) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, s); });
}

}  // namespace tessary_core
