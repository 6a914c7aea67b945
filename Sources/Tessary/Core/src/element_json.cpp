#include "tessary_core/element_json.hpp"

#include <unordered_map>

#include "records_io.hpp"

namespace tessary_core {

namespace detail {

namespace {

using E = CanvasElement;
using F = CanvasElement::Fields;

// The recognised keys. "fixedWidth" is only read.
enum class K : std::uint8_t {
  id, kind, x, y, width, height, angle, opacity, file, poster, crop, clipStart, clipEnd, speed,
  muted, flipX, flipY, strokeColor, fillColor, strokeWidth, strokeStyle, cornerRadius, points,
  startArrowhead, endArrowhead, route, startBinding, endBinding, startMagnet, endMagnet, bend,
  bendAxis, curve, text, fontSize, fontFamily, textAlign, verticalAlign, name, locked, groupIds,
  frameId, link, fixedWidth, fontName, fontWeight, italic, lineHeight, letterSpacing,
  paragraphSpacing, textCase, textDecoration, fontFeatures, textResize, maxLines, textRuns,
  textLists, paragraph, importGroupId, core, source, devMode, devTool, autoNamed, clipsContent,
  note, tags, rating, aspectLocked, hidden, fills, strokes, strokeAlign, strokeDashes, strokeSides,
  cornerRadii, cornerSmoothing, effects, blendMode, strokeCap, strokeJoin, vector, styleRefs,
  exports, grade, moodboard, mood, develop, palette, model, pointCount, innerRadius, arc,
  booleanOp, booleanSources, booleanBox, booleanOf, cropAngle, widthPoints, widthProfile,
  textStyleId, isMask, maskType, pixelRole
};

constexpr std::string_view kKeyNames[] = {
    "id", "kind", "x", "y", "width", "height", "angle", "opacity", "file", "poster", "crop",
    "clipStart", "clipEnd", "speed", "muted", "flipX", "flipY", "strokeColor", "fillColor",
    "strokeWidth", "strokeStyle", "cornerRadius", "points", "startArrowhead", "endArrowhead",
    "route", "startBinding", "endBinding", "startMagnet", "endMagnet", "bend", "bendAxis", "curve",
    "text", "fontSize", "fontFamily", "textAlign", "verticalAlign", "name", "locked", "groupIds",
    "frameId", "link", "fixedWidth", "fontName", "fontWeight", "italic", "lineHeight",
    "letterSpacing", "paragraphSpacing", "textCase", "textDecoration", "fontFeatures",
    "textResize", "maxLines", "textRuns", "textLists", "paragraph", "importGroupId", "core",
    "source", "devMode", "devTool", "autoNamed", "clipsContent", "note", "tags", "rating",
    "aspectLocked", "hidden", "fills", "strokes", "strokeAlign", "strokeDashes", "strokeSides",
    "cornerRadii", "cornerSmoothing", "effects", "blendMode", "strokeCap", "strokeJoin", "vector",
    "styleRefs", "exports", "grade", "moodboard", "mood", "develop", "palette", "model",
    "pointCount", "innerRadius", "arc", "booleanOp", "booleanSources", "booleanBox", "booleanOf",
    "cropAngle", "widthPoints", "widthProfile", "textStyleId", "isMask", "maskType", "pixelRole"};
static_assert(std::size(kKeyNames) == 104);

const std::unordered_map<std::string_view, K>& keyTable() {
  static const auto table = [] {
    std::unordered_map<std::string_view, K> t;
    for (std::size_t i = 0; i < std::size(kKeyNames); ++i) t.emplace(kKeyNames[i], static_cast<K>(i));
    return t;
  }();
  return table;
}

std::optional<K> keyNamed(std::string_view s) {
  const auto& t = keyTable();
  auto it = t.find(s);
  if (it == t.end()) return std::nullopt;
  return it->second;
}

template <class T>
T enumOf(const Json& v, std::optional<T> (*lookup)(std::string_view)) {
  std::optional<T> e = lookup(str(v));
  if (!e) json_io::invalid_value_of(v, "a known name");
  return *e;
}

Point readPoint(const Json& v) {
  if (!v.is_array() || v.size() != 2) json_io::invalid_type_of(v, "a point [x, y]");
  return {num(v[0]), num(v[1])};
}

Rect readRect(const Json& v) {
  if (!v.is_array() || v.size() != 2) json_io::invalid_type_of(v, "a rectangle [[x, y], [w, h]]");
  const Point origin = readPoint(v[0]);
  const Point size = readPoint(v[1]);
  return {origin.x, origin.y, size.x, size.y};
}

std::string str_(const Json& v) { return str(v); }

// Reads the value of one recognised key (not id or kind) into the fields.
void readKey(K k, const Json& v, F& f, const Json*& fixedWidth, bool& weightGiven) {
  switch (k) {
    case K::id: case K::kind: case K::x: case K::y: case K::width: case K::height: break;
    case K::angle: f.angle = num(v); break;
    case K::opacity: f.opacity = num(v); break;
    case K::file: f.file = str(v); break;
    case K::poster: f.poster = str(v); break;
    case K::crop: f.crop = readRect(v); break;
    case K::clipStart: f.clipStart = num(v); break;
    case K::clipEnd: f.clipEnd = num(v); break;
    case K::speed: f.speed = num(v); break;
    case K::muted: f.muted = boolean(v); break;
    case K::flipX: f.flipX = boolean(v); break;
    case K::flipY: f.flipY = boolean(v); break;
    case K::strokeColor: f.strokeColor = color(v); break;
    case K::fillColor: f.fillColor = color(v); break;
    case K::strokeWidth: f.strokeWidth = num(v); break;
    case K::strokeStyle: f.strokeStyle = enumOf(v, &strokeStyleNamed); break;
    case K::cornerRadius: f.cornerRadius = num(v); break;
    case K::points: f.points = list(v, readPoint); break;
    case K::startArrowhead: f.startArrowhead = enumOf(v, &arrowheadNamed); break;
    case K::endArrowhead: f.endArrowhead = enumOf(v, &arrowheadNamed); break;
    case K::route: f.route = enumOf(v, &routeNamed); break;
    case K::startBinding: f.startBinding = str(v); break;
    case K::endBinding: f.endBinding = str(v); break;
    case K::startMagnet: f.startMagnet = str(v); break;
    case K::endMagnet: f.endMagnet = str(v); break;
    case K::bend: f.bend = num(v); break;
    case K::bendAxis: f.bendAxis = str(v); break;
    case K::curve: f.curve = num(v); break;
    case K::text: f.text = str(v); break;
    case K::fontSize: f.fontSize = num(v); break;
    case K::fontFamily: f.fontFamily = enumOf(v, &fontFamilyNamed); break;
    case K::textAlign: f.textAlign = enumOf(v, &textAlignNamed); break;
    case K::verticalAlign: f.verticalAlign = enumOf(v, &verticalAlignNamed); break;
    case K::name: f.name = str(v); break;
    case K::locked: f.locked = boolean(v); break;
    case K::groupIds: f.groupIds = strings(v); break;
    case K::frameId: f.frameId = str(v); break;
    case K::link: f.link = str(v); break;
    case K::fixedWidth: fixedWidth = &v; break;
    case K::fontName: f.fontName = str(v); break;
    case K::fontWeight: f.fontWeight = integer(v); weightGiven = true; break;
    case K::italic: f.italic = boolean(v); break;
    case K::lineHeight: f.lineHeight = readLineHeight(v); break;
    case K::letterSpacing: f.letterSpacing = num(v); break;
    case K::paragraphSpacing: f.paragraphSpacing = num(v); break;
    case K::textCase: f.textCase = enumOf(v, &textCaseNamed); break;
    case K::textDecoration: f.textDecoration = enumOf(v, &textDecorationNamed); break;
    case K::fontFeatures: f.fontFeatures = dict(v, integer); break;
    case K::textResize: f.textResize = enumOf(v, &textAutoResizeNamed); fixedWidth = nullptr; break;
    case K::maxLines: f.maxLines = integer(v); break;
    case K::textRuns: f.textRuns = list(v, readTextRun); break;
    case K::textLists: f.textLists = list(v, readListRange); break;
    case K::paragraph: f.paragraph = readParagraph(v); break;
    case K::importGroupId: f.importGroupId = str(v); break;
    case K::core: f.core = str(v); break;
    case K::source: f.source = str(v); break;
    case K::devMode: f.devMode = boolean(v); break;
    case K::devTool: f.devTool = str(v); break;
    case K::autoNamed: f.autoNamed = boolean(v); break;
    case K::clipsContent: f.clipsContent = boolean(v); break;
    case K::note: f.note = str(v); break;
    case K::tags: f.tags = strings(v); break;
    case K::rating: f.rating = integer(v); break;
    case K::aspectLocked: f.aspectLocked = boolean(v); break;
    case K::hidden: f.hidden = boolean(v); break;
    case K::fills: f.fills = list(v, readPaint); break;
    case K::strokes: f.strokes = list(v, readPaint); break;
    case K::strokeAlign: f.strokeAlign = str(v); break;
    case K::strokeDashes: f.strokeDashes = numbers(v); break;
    case K::strokeSides: f.strokeSides = numbers(v); break;
    case K::cornerRadii: f.cornerRadii = numbers(v); break;
    case K::cornerSmoothing: f.cornerSmoothing = num(v); break;
    case K::effects: f.effects = list(v, readEffect); break;
    case K::blendMode: f.blendMode = str(v); break;
    case K::strokeCap: f.strokeCap = str(v); break;
    case K::strokeJoin: f.strokeJoin = str(v); break;
    case K::styleRefs: f.styleRefs = dict(v, str_); break;
    case K::grade: f.grade = readJsonValue(v); break;
    case K::moodboard: f.moodboard = readJsonValue(v); break;
    case K::mood: f.mood = readJsonValue(v); break;
    case K::develop: f.develop = readJsonValue(v); break;
    case K::palette: f.palette = boolean(v); break;
    case K::model: f.model = readJsonValue(v); break;
    case K::pointCount: f.pointCount = integer(v); break;
    case K::innerRadius: f.innerRadius = num(v); break;
    case K::arc: f.arc = numbers(v); break;
    case K::booleanOp: f.booleanOp = str(v); break;
    case K::widthPoints: f.widthPoints = list(v, numbers); break;
    case K::widthProfile: f.widthProfile = str(v); break;
    case K::textStyleId: f.textStyleId = str(v); break;
    case K::isMask: f.isMask = boolean(v); break;
    case K::maskType: f.maskType = str(v); break;
    case K::pixelRole: f.pixelRole = str(v); break;
    // The six lenient keys: a value that does not read leaves the field absent.
    case K::vector:
    case K::cropAngle:
    case K::booleanSources:
    case K::booleanBox:
    case K::booleanOf:
    case K::exports:
      try {
        switch (k) {
          case K::vector: f.vector = readVectorNet(v); break;
          case K::cropAngle: f.cropAngle = num(v); break;
          case K::booleanSources: f.booleanSources = readJsonValue(v); break;
          case K::booleanBox: f.booleanBox = numbers(v); break;
          case K::booleanOf: f.booleanOf = readJsonValue(v); break;
          default: f.exports = list(v, readExportRow); break;
        }
      } catch (const ReadError&) {
      }
      break;
  }
}

std::string compact(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

CanvasElement readElement(const Json& v) {
  expectObject(v, "an element object");
  CanvasElement e("", CanvasElement::Kind::image);
  F& f = e.edit();
  f.id = need(v, "id", str);
  if (const Json* k = present(v, "kind"); k && k->is_string()) {
    f.kind = kindNamed(k->get_ref<const std::string&>()).value_or(CanvasElement::Kind::image);
  }
  f.x = need(v, "x", num);
  f.y = need(v, "y", num);
  f.width = need(v, "width", num);
  f.height = need(v, "height", num);

  const Json* fixedWidth = nullptr;
  bool resizeGiven = false;
  bool weightGiven = false;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    const std::optional<K> k = keyNamed(key);
    if (!k) {
      f.unknownKeys.emplace(key, compact(it.value()));
      continue;
    }
    if (it->is_null()) continue;
    if (*k == K::textResize) resizeGiven = true;
    keyed(key, [&] { readKey(*k, *it, f, fixedWidth, weightGiven); });
  }
  if (!resizeGiven && fixedWidth) {
    f.textResize = keyed("fixedWidth", [&] { return boolean(*fixedWidth); })
                       ? TextAutoResize::height
                       : TextAutoResize::widthAndHeight;
  }
  if (!weightGiven) f.fontWeight = f.kind == CanvasElement::Kind::note ? 500 : 400;
  return e;
}

namespace {

void writeString(TextWriter& w, std::string_view key, const std::string& s) {
  w.key(key);
  w.string(s);
}
void writeOptString(TextWriter& w, std::string_view key, const std::optional<std::string>& s) {
  writeIf(w, key, s, [&](const std::string& t) { w.string(t); });
}
void writeNumber(TextWriter& w, std::string_view key, double d) {
  w.key(key);
  number(w, d);
}
void writeOptNumber(TextWriter& w, std::string_view key, const std::optional<double>& d) {
  writeIf(w, key, d, [&](double n) { number(w, n); });
}
void writeOptNumbers(TextWriter& w, std::string_view key,
                     const std::optional<std::vector<double>>& d) {
  writeIf(w, key, d, [&](const std::vector<double>& n) { writeNumbers(w, n); });
}
void writeTrue(TextWriter& w, std::string_view key, bool b) {
  if (!b) return;
  w.key(key);
  w.boolean(true);
}
void writeOptValue(TextWriter& w, std::string_view key, const std::optional<JSONValue>& v) {
  writeIf(w, key, v, [&](const JSONValue& j) { write(w, j); });
}
template <class T>
void writeEnumIf(TextWriter& w, std::string_view key, T v, T initial) {
  if (v == initial) return;
  w.key(key);
  w.string(nameOf(v));
}
template <class T>
void writeRecordList(TextWriter& w, const std::vector<T>& v) {
  writeList(w, v, [](TextWriter& o, const T& e) { write(o, e); });
}
template <class T>
void writeRecords(TextWriter& w, std::string_view key, const std::vector<T>& v) {
  w.key(key);
  writeRecordList(w, v);
}
void writePoint(TextWriter& w, double x, double y) {
  w.begin_array();
  number(w, x);
  number(w, y);
  w.end_array();
}

}  // namespace

void write(TextWriter& w, const CanvasElement& e) {
  using Kind = CanvasElement::Kind;
  const F& f = e.fields();
  static const F initial;
  w.begin_object();
  writeString(w, "id", f.id);
  w.key("kind");
  w.string(nameOf(f.kind));
  writeNumber(w, "x", f.x);
  writeNumber(w, "y", f.y);
  writeNumber(w, "width", f.width);
  writeNumber(w, "height", f.height);
  if (f.angle != 0) writeNumber(w, "angle", f.angle);
  if (f.opacity != 1) writeNumber(w, "opacity", f.opacity);
  if (!f.file.empty()) writeString(w, "file", f.file);
  writeOptString(w, "poster", f.poster);
  writeIf(w, "crop", f.crop, [&](const Rect& r) {
    w.begin_array();
    writePoint(w, r.x, r.y);
    writePoint(w, r.width, r.height);
    w.end_array();
  });
  writeOptNumber(w, "clipStart", f.clipStart);
  writeOptNumber(w, "clipEnd", f.clipEnd);
  if (f.speed != 1) writeNumber(w, "speed", f.speed);
  if (!f.muted) {
    w.key("muted");
    w.boolean(false);
  }
  writeTrue(w, "flipX", f.flipX);
  writeTrue(w, "flipY", f.flipY);
  if (!e.isMedia()) {
    if (f.strokeColor != initial.strokeColor) {
      w.key("strokeColor");
      writeColor(w, f.strokeColor);
    }
    if (f.fillColor != initial.fillColor) {
      w.key("fillColor");
      writeColor(w, f.fillColor);
    }
    if (f.strokeWidth != 2) writeNumber(w, "strokeWidth", f.strokeWidth);
    writeEnumIf(w, "strokeStyle", f.strokeStyle, initial.strokeStyle);
  }
  if (f.cornerRadius != 0) writeNumber(w, "cornerRadius", f.cornerRadius);
  if (!f.points.empty()) {
    w.key("points");
    writeList(w, f.points, [](TextWriter& o, const Point& p) { writePoint(o, p.x, p.y); });
  }
  writeEnumIf(w, "startArrowhead", f.startArrowhead, initial.startArrowhead);
  writeEnumIf(w, "endArrowhead", f.endArrowhead, initial.endArrowhead);
  writeEnumIf(w, "route", f.route, initial.route);
  writeOptString(w, "startBinding", f.startBinding);
  writeOptString(w, "endBinding", f.endBinding);
  writeOptString(w, "startMagnet", f.startMagnet);
  writeOptString(w, "endMagnet", f.endMagnet);
  writeOptNumber(w, "bend", f.bend);
  writeOptString(w, "bendAxis", f.bendAxis);
  writeOptNumber(w, "curve", f.curve);
  if (!f.text.empty()) {
    writeString(w, "text", f.text);
    writeNumber(w, "fontSize", f.fontSize);
    w.key("fontFamily");
    w.string(nameOf(f.fontFamily));
    w.key("textAlign");
    w.string(nameOf(f.textAlign));
  }
  writeEnumIf(w, "verticalAlign", f.verticalAlign, initial.verticalAlign);
  writeEnumIf(w, "textResize", f.textResize, initial.textResize);
  writeOptString(w, "fontName", f.fontName);
  if (f.fontWeight != (f.kind == Kind::note ? 500 : 400)) {
    w.key("fontWeight");
    w.i64(f.fontWeight);
  }
  writeTrue(w, "italic", f.italic);
  if (!f.lineHeight.isAuto()) {
    w.key("lineHeight");
    write(w, f.lineHeight);
  }
  if (f.letterSpacing != 0) writeNumber(w, "letterSpacing", f.letterSpacing);
  if (f.paragraphSpacing != 0) writeNumber(w, "paragraphSpacing", f.paragraphSpacing);
  writeEnumIf(w, "textCase", f.textCase, initial.textCase);
  writeEnumIf(w, "textDecoration", f.textDecoration, initial.textDecoration);
  if (!f.fontFeatures.empty()) {
    w.key("fontFeatures");
    w.begin_object();
    for (const auto& [k, n] : f.fontFeatures) {
      w.key(k);
      w.i64(n);
    }
    w.end_object();
  }
  writeIf(w, "maxLines", f.maxLines, [&](std::int64_t n) { w.i64(n); });
  if (!f.textRuns.empty()) writeRecords(w, "textRuns", f.textRuns);
  if (!f.textLists.empty()) writeRecords(w, "textLists", f.textLists);
  if (f.paragraph.indent != 0 || f.paragraph.listSpacing != 0 || f.paragraph.hangingList) {
    w.key("paragraph");
    write(w, f.paragraph);
  }
  writeOptString(w, "textStyleId", f.textStyleId);
  writeOptString(w, "name", f.name);
  writeTrue(w, "locked", f.locked);
  writeTrue(w, "isMask", f.isMask);
  writeOptString(w, "maskType", f.maskType);
  writeOptString(w, "pixelRole", f.pixelRole);
  if (!f.groupIds.empty()) {
    w.key("groupIds");
    writeStrings(w, f.groupIds);
  }
  writeOptString(w, "frameId", f.frameId);
  writeOptString(w, "link", f.link);
  writeOptString(w, "importGroupId", f.importGroupId);
  writeOptString(w, "core", f.core);
  writeTrue(w, "autoNamed", f.autoNamed);
  writeTrue(w, "clipsContent", f.clipsContent);
  writeIf(w, "aspectLocked", f.aspectLocked, [&](bool b) { w.boolean(b); });
  writeTrue(w, "hidden", f.hidden);
  writeIf(w, "fills", f.fills, [&](const std::vector<Paint>& p) { writeRecordList(w, p); });
  writeIf(w, "strokes", f.strokes, [&](const std::vector<Paint>& p) { writeRecordList(w, p); });
  writeOptString(w, "strokeAlign", f.strokeAlign);
  writeOptNumbers(w, "strokeDashes", f.strokeDashes);
  writeOptNumbers(w, "strokeSides", f.strokeSides);
  writeOptNumbers(w, "cornerRadii", f.cornerRadii);
  writeOptNumber(w, "cornerSmoothing", f.cornerSmoothing);
  if (f.effects && !f.effects->empty()) writeRecords(w, "effects", *f.effects);
  writeOptString(w, "blendMode", f.blendMode);
  writeOptString(w, "strokeCap", f.strokeCap);
  writeOptString(w, "strokeJoin", f.strokeJoin);
  writeIf(w, "vector", f.vector, [&](const VectorNet& n) { write(w, n); });
  writeOptString(w, "booleanOp", f.booleanOp);
  writeIf(w, "widthPoints", f.widthPoints, [&](const std::vector<std::vector<double>>& p) {
    writeList(w, p, writeNumbers);
  });
  writeOptString(w, "widthProfile", f.widthProfile);
  writeOptNumber(w, "cropAngle", f.cropAngle);
  writeOptValue(w, "booleanSources", f.booleanSources);
  writeOptNumbers(w, "booleanBox", f.booleanBox);
  writeOptValue(w, "booleanOf", f.booleanOf);
  writeIf(w, "pointCount", f.pointCount, [&](std::int64_t n) { w.i64(n); });
  writeOptNumber(w, "innerRadius", f.innerRadius);
  writeOptNumbers(w, "arc", f.arc);
  if (f.styleRefs && !f.styleRefs->empty()) {
    w.key("styleRefs");
    w.begin_object();
    for (const auto& [k, id] : *f.styleRefs) writeString(w, k, id);
    w.end_object();
  }
  if (f.exports && !f.exports->empty()) writeRecords(w, "exports", *f.exports);
  writeOptString(w, "source", f.source);
  writeTrue(w, "devMode", f.devMode);
  writeOptString(w, "devTool", f.devTool);
  writeOptString(w, "note", f.note);
  if (!f.tags.empty()) {
    w.key("tags");
    writeStrings(w, f.tags);
  }
  if (f.rating != 0) {
    w.key("rating");
    w.i64(f.rating);
  }
  writeOptValue(w, "grade", f.grade);
  writeOptValue(w, "develop", f.develop);
  writeOptValue(w, "moodboard", f.moodboard);
  writeOptValue(w, "mood", f.mood);
  writeIf(w, "palette", f.palette, [&](bool b) { w.boolean(b); });
  writeOptValue(w, "model", f.model);
  for (const auto& [key, raw] : f.unknownKeys) {
    if (keyNamed(key)) continue;  // a recognised key is written from its field only
    w.key(key);
    w.raw(raw);
  }
  w.end_object();
}

}  // namespace detail

Result<CanvasElement> readElementValue(const nlohmann::json& v) {
  try {
    return detail::readElement(v);
  } catch (const detail::ReadError& e) {
    return Error{e.what()};
  }
}

Result<CanvasElement> readElement(std::string_view text) {
  return detail::readText(text, [](const detail::Json& v) { return detail::readElement(v); });
}

Result<std::vector<CanvasElement>> readElements(std::string_view text) {
  return detail::readText(text, [](const detail::Json& v) {
    return detail::list(v, [](const detail::Json& e) { return detail::readElement(e); });
  });
}

Result<std::string> elementJson(const CanvasElement& e) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, e); });
}

Result<std::string> elementsJson(std::span<const CanvasElement> list) {
  return detail::writeText([&](detail::TextWriter& w) {
    w.begin_array();
    for (const CanvasElement& e : list) detail::write(w, e);
    w.end_array();
  });
}

Result<nlohmann::json> elementTree(const CanvasElement& e) {
  Result<std::string> text = elementJson(e);
  if (!text) return Error{text.error()};
  Result<nlohmann::json> v = quadrel_doc::json_io::parse(*text);
  if (!v) return Error{v.error()};
  return std::move(*v);
}

}  // namespace tessary_core
