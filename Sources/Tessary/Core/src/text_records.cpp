#include "tessary_core/text_records.hpp"

#include <array>

#include "records_io.hpp"
#include "tessary_core/records_json.hpp"
#include "json_util.hpp"

namespace tessary_core {

namespace {

constexpr std::array<std::string_view, 5> kCases = {"original", "upper", "lower", "title",
                                                    "smallCaps"};
constexpr std::array<std::string_view, 3> kDecorations = {"none", "underline", "strikethrough"};
constexpr std::array<std::string_view, 4> kResizes = {"widthAndHeight", "height", "fixed",
                                                      "truncate"};
constexpr std::array<std::string_view, 2> kListKinds = {"bullet", "numbered"};

using detail::named;

}  // namespace

std::string_view nameOf(TextCase v) { return kCases[static_cast<std::size_t>(v)]; }
std::string_view nameOf(TextDecoration v) { return kDecorations[static_cast<std::size_t>(v)]; }
std::string_view nameOf(TextAutoResize v) { return kResizes[static_cast<std::size_t>(v)]; }
std::string_view nameOf(ListKind v) { return kListKinds[static_cast<std::size_t>(v)]; }
std::optional<TextCase> textCaseNamed(std::string_view s) { return named<TextCase>(s, kCases); }
std::optional<TextDecoration> textDecorationNamed(std::string_view s) {
  return named<TextDecoration>(s, kDecorations);
}
std::optional<TextAutoResize> textAutoResizeNamed(std::string_view s) {
  return named<TextAutoResize>(s, kResizes);
}
std::optional<ListKind> listKindNamed(std::string_view s) { return named<ListKind>(s, kListKinds); }

namespace detail {

namespace {

template <class E>
E enumOf(const Json& v, std::optional<E> (*lookup)(std::string_view)) {
  std::optional<E> e = lookup(str(v));
  if (!e) json_io::invalid_value_of(v, "a known name");
  return *e;
}

}  // namespace

LineHeight readLineHeight(const Json& v) {
  expectObject(v, "enum LineHeight");
  if (v.size() != 1) json_io::invalid_length(v.size(), "one key");
  const auto it = v.begin();
  if (it.key() == "auto") return {};
  if (it.key() != "points" && it.key() != "percent") {
    json_io::invalid_value(it.key(), "auto, points or percent");
  }
  const Json& payload = it.value();
  expectObject(payload, "a case payload");
  const double value = need(payload, "_0", num);
  return it.key() == "points" ? LineHeight::points(value) : LineHeight::percent(value);
}

void write(TextWriter& w, const LineHeight& h) {
  w.begin_object();
  switch (h.kind) {
    case LineHeight::Case::automatic:
      w.key("auto");
      w.begin_object();
      w.end_object();
      break;
    case LineHeight::Case::points:
    case LineHeight::Case::percent:
      w.key(h.kind == LineHeight::Case::points ? "points" : "percent");
      w.begin_object();
      w.key("_0");
      number(w, h.value);
      w.end_object();
      break;
  }
  w.end_object();
}

TextStyle readTextStyle(const Json& v) {
  expectObject(v, "struct TextStyle");
  TextStyle s;
  s.family = need(v, "family", str);
  s.weight = need(v, "weight", integer);
  s.italic = need(v, "italic", boolean);
  s.size = need(v, "size", num);
  s.lineHeight = need(v, "lineHeight", readLineHeight);
  s.letterSpacing = need(v, "letterSpacing", num);
  s.color = need(v, "color", color);
  s.textCase = need(v, "textCase", [](const Json& e) { return enumOf(e, &textCaseNamed); });
  s.decoration =
      need(v, "decoration", [](const Json& e) { return enumOf(e, &textDecorationNamed); });
  s.features = need(v, "features", [](const Json& e) { return dict(e, integer); });
  opt(v, "link", s.link, str);
  return s;
}

void write(TextWriter& w, const TextStyle& s) {
  w.begin_object();
  w.key("family");
  w.string(s.family);
  w.key("weight");
  w.i64(s.weight);
  w.key("italic");
  w.boolean(s.italic);
  w.key("size");
  number(w, s.size);
  w.key("lineHeight");
  write(w, s.lineHeight);
  w.key("letterSpacing");
  number(w, s.letterSpacing);
  w.key("color");
  writeColor(w, s.color);
  w.key("textCase");
  w.string(nameOf(s.textCase));
  w.key("decoration");
  w.string(nameOf(s.decoration));
  w.key("features");
  w.begin_object();
  for (const auto& [k, n] : s.features) {
    w.key(k);
    w.i64(n);
  }
  w.end_object();
  writeIf(w, "link", s.link, [&](const std::string& l) { w.string(l); });
  w.end_object();
}

TextRun readTextRun(const Json& v) {
  expectObject(v, "struct TextRun");
  return {need(v, "start", integer), need(v, "end", integer), need(v, "style", readTextStyle)};
}

void write(TextWriter& w, const TextRun& r) {
  w.begin_object();
  w.key("start");
  w.i64(r.start);
  w.key("end");
  w.i64(r.end);
  w.key("style");
  write(w, r.style);
  w.end_object();
}

ListRange readListRange(const Json& v) {
  expectObject(v, "struct ListRange");
  return {need(v, "start", integer), need(v, "end", integer),
          need(v, "kind", [](const Json& e) { return enumOf(e, &listKindNamed); }),
          need(v, "level", integer)};
}

void write(TextWriter& w, const ListRange& r) {
  w.begin_object();
  w.key("start");
  w.i64(r.start);
  w.key("end");
  w.i64(r.end);
  w.key("kind");
  w.string(nameOf(r.kind));
  w.key("level");
  w.i64(r.level);
  w.end_object();
}

ParagraphProps readParagraph(const Json& v) {
  expectObject(v, "struct ParagraphProps");
  return {need(v, "indent", num), need(v, "listSpacing", num), need(v, "hangingList", boolean)};
}

void write(TextWriter& w, const ParagraphProps& p) {
  w.begin_object();
  w.key("indent");
  number(w, p.indent);
  w.key("listSpacing");
  number(w, p.listSpacing);
  w.key("hangingList");
  w.boolean(p.hangingList);
  w.end_object();
}

TextStyleDef readTextStyleDef(const Json& v) {
  expectObject(v, "struct TextStyleDef");
  TextStyleDef d;
  d.id = need(v, "id", str);
  d.name = need(v, "name", str);
  if (const Json* e = present(v, "description")) d.description = keyed("description", [&] { return str(*e); });
  d.style = need(v, "style", readTextStyle);
  if (const Json* e = present(v, "paragraphSpacing")) {
    d.paragraphSpacing = keyed("paragraphSpacing", [&] { return num(*e); });
  }
  return d;
}

void write(TextWriter& w, const TextStyleDef& d) {
  w.begin_object();
  w.key("id");
  w.string(d.id);
  w.key("name");
  w.string(d.name);
  w.key("description");
  w.string(d.description);
  w.key("style");
  write(w, d.style);
  w.key("paragraphSpacing");
  number(w, d.paragraphSpacing);
  w.end_object();
}

ExportRow readExportRow(const Json& v) {
  expectObject(v, "struct ExportRow");
  ExportRow r;
  r.format = need(v, "format", str);
  opt(v, "scale", r.scale, num);
  opt(v, "width", r.width, num);
  opt(v, "height", r.height, num);
  opt(v, "suffix", r.suffix, str);
  opt(v, "loops", r.loops, integer);
  opt(v, "fps", r.fps, integer);
  opt(v, "sound", r.sound, boolean);
  return r;
}

void write(TextWriter& w, const ExportRow& r) {
  w.begin_object();
  w.key("format");
  w.string(r.format);
  const auto n = [&](double d) { number(w, d); };
  writeIf(w, "scale", r.scale, n);
  writeIf(w, "width", r.width, n);
  writeIf(w, "height", r.height, n);
  writeIf(w, "suffix", r.suffix, [&](const std::string& s) { w.string(s); });
  writeIf(w, "loops", r.loops, [&](std::int64_t i) { w.i64(i); });
  writeIf(w, "fps", r.fps, [&](std::int64_t i) { w.i64(i); });
  writeIf(w, "sound", r.sound, [&](bool b) { w.boolean(b); });
  w.end_object();
}

}  // namespace detail

Result<TextStyle> readTextStyle(std::string_view text) {
  return detail::readText(text, detail::readTextStyle);
}
Result<std::string> textStyleJson(const TextStyle& s) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, s); });
}

}  // namespace tessary_core
