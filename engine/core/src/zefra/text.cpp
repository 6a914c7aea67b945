#include "zefra_core/zefra/text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include <locale.h>
#include <wctype.h>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::zefra {

namespace {

namespace qp = quadrel_doc::paint;
namespace tm = quadrel_doc::textmodel;

// ---- UTF-8 --------------------------------------------------------------------------------

struct Char {
  std::uint32_t code = 0;
  std::size_t bytes = 1;
  bool valid = false;
};

bool continuation(unsigned char c) {
  return (c & 0xC0U) == 0x80U;
}

// The character at `pos`; a byte that starts no well-formed sequence (stray continuation,
// overlong form, surrogate, beyond U+10FFFF, cut short) is one invalid character of one byte.
Char decode(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80U) return {b0, 1, true};
  std::size_t n = 0;
  std::uint32_t code = 0;
  std::uint32_t min = 0;
  if ((b0 & 0xE0U) == 0xC0U) {
    n = 2, code = b0 & 0x1FU, min = 0x80;
  } else if ((b0 & 0xF0U) == 0xE0U) {
    n = 3, code = b0 & 0x0FU, min = 0x800;
  } else if ((b0 & 0xF8U) == 0xF0U) {
    n = 4, code = b0 & 0x07U, min = 0x10000;
  } else {
    return {b0, 1, false};
  }
  if (pos + n > s.size()) return {b0, 1, false};
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    if (!continuation(c)) return {b0, 1, false};
    code = (code << 6) | (c & 0x3FU);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {b0, 1, false};
  return {code, n, true};
}

std::uint64_t utf16_units(const Char& c) {
  return c.valid && c.code >= 0x10000 ? 2 : 1;
}

void encode(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Unicode simple lower case through the C library's UTF-8 locale, made once and never made
// current, so the process locale stays as it is. Without that locale only ASCII is lowered.
std::string lower(std::string_view s) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const Char c = decode(s, pos);
    if (!c.valid) {
      out += s[pos];
    } else if (c.code < 0x80) {
      out += static_cast<char>(c.code >= 'A' && c.code <= 'Z' ? c.code + 32 : c.code);
    } else if (utf8 != static_cast<locale_t>(0)) {
      encode(static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(c.code), utf8)), out);
    } else {
      out.append(s.substr(pos, c.bytes));
    }
    pos += c.bytes;
  }
  return out;
}

// ---- numbers ------------------------------------------------------------------------------

// Any JSON number as an unsigned integer, saturating: negative gives 0, a fraction is cut off.
std::optional<std::uint64_t> saturated(const Json* v) {
  if (!v || !v->is_number()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer())
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, v->get<std::int64_t>()));
  const double d = v->get<double>();
  if (!(d > 0)) return 0;
  if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

// Readers of keys below take a record or its Fields.
template <class Obj>
std::uint64_t saturated_or(const Obj& obj, std::string_view key, std::uint64_t def,
                           std::uint64_t cap) {
  return std::min(saturated(member(obj, key)).value_or(def), cap);
}

const Json& null_json() {
  static const Json null;
  return null;
}

template <class Obj>
const Json& member_or_null(const Obj& obj, std::string_view key) {
  const Json* v = member(obj, key);
  return v ? *v : null_json();
}

// ---- names --------------------------------------------------------------------------------

constexpr std::array<std::string_view, 5> kCaseNames = {"original", "upper", "lower", "title",
                                                        "smallCaps"};
constexpr std::array<std::string_view, 3> kDecorationNames = {"none", "underline", "strikethrough"};
constexpr std::array<std::string_view, 4> kAlignHNames = {"left", "center", "right", "justified"};
constexpr std::array<std::string_view, 3> kAlignVNames = {"top", "middle", "bottom"};
constexpr std::array<std::string_view, 4> kResizeNames = {"fixed", "widthAndHeight", "height",
                                                          "truncate"};

// Generic family words and the families they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFamilies = {{
    {"sans", "SF Pro"},
    {"mono", "SF Mono"},
    {"serif", "New York"},
    {"rounded", "SF Pro Rounded"},
}};

constexpr std::string_view kDefaultFamily = "SF Pro";
constexpr std::string_view kTextColor = "#1E1E1EFF";

// Index of the key's text among `names`, else `def`; index 0 is what any other text gives.
template <class Obj, std::size_t N>
std::size_t index_of(const Obj& obj, std::string_view key,
                     const std::array<std::string_view, N>& names, std::size_t def) {
  const auto t = text(obj, key);
  if (!t) return def;
  for (std::size_t i = 1; i < N; ++i) {
    if (names[i] == *t) return i;
  }
  return 0;
}

template <std::size_t N>
std::string name_of(std::size_t i, const std::array<std::string_view, N>& names) {
  return std::string(names[std::min(i, N - 1)]);
}

qp::Paint solid(qp::Color c) {
  return qp::Paint{qp::Solid{c}};
}

// Colour text of the first fill when it is solid.
std::optional<std::string> first_solid_hex(const std::vector<qp::Paint>& fills) {
  if (fills.empty()) return std::nullopt;
  const auto* s = std::get_if<qp::Solid>(&fills.front().kind);
  if (!s) return std::nullopt;
  return color_hex(s->color);
}

template <class Obj>
std::vector<std::pair<std::string, std::uint32_t>> features_at(const Obj& obj,
                                                               std::string_view key) {
  const Json* v = member(obj, key);
  if (!v || !v->is_object()) return {};
  return features(*v);
}

}  // namespace

// ---- offsets ----------------------------------------------------------------------------------

std::uint64_t utf16_to_byte(std::string_view content, std::uint64_t units) {
  std::uint64_t count = 0;
  std::size_t pos = 0;
  while (pos < content.size() && count < units) {
    const Char c = decode(content, pos);
    count += utf16_units(c);
    pos += c.bytes;
  }
  return pos;
}

std::uint64_t byte_to_utf16(std::string_view content, std::uint64_t offset) {
  const std::uint64_t end = std::min<std::uint64_t>(offset, content.size());
  std::uint64_t count = 0;
  for (std::size_t pos = 0; pos < end;) {
    const Char c = decode(content, pos);
    if (pos + c.bytes > end) break;
    count += utf16_units(c);
    pos += c.bytes;
  }
  return count;
}

// ---- line heights and run styles --------------------------------------------------------------

qp::LineHeight line_height(const Json& value) {
  if (!value.is_object()) return {};
  if (value.contains("points")) {
    return qp::LineHeight::pixels(f32_or(member_or_null(value, "points"), "_0", 0));
  }
  if (value.contains("percent")) {
    return qp::LineHeight::percent(f32_or(member_or_null(value, "percent"), "_0", 100));
  }
  return {};
}

Json line_height_json(const qp::LineHeight& height) {
  switch (height.kind) {
    case qp::LineHeight::Kind::Pixels:
      return {{"points", {{"_0", num4(height.value)}}}};
    case qp::LineHeight::Kind::Percent:
      return {{"percent", {{"_0", num4(height.value)}}}};
    default:
      return {{"auto", Json::object()}};
  }
}

qp::TextStyle run_style(const Json& value, const qp::TextStyle& base) {
  qp::TextStyle s = base;
  if (value.is_object()) {
    if (auto family = text(value, "family")) s.font_family = std::move(*family);
    s.font_weight = static_cast<std::uint16_t>(saturated_or(value, "weight", 400, 65535));
    s.italic = bool_or(value, "italic", false);
    s.font_size = f32_or(value, "size", 20);
    s.line_height = line_height(member_or_null(value, "lineHeight"));
    s.letter_spacing = f32_or(value, "letterSpacing", 0);
    s.case_ = static_cast<qp::TextCase>(index_of(value, "textCase", kCaseNames, 0));
    s.decoration =
        static_cast<qp::TextDecoration>(index_of(value, "decoration", kDecorationNames, 0));
    s.features = features_at(value, "features");
  } else {
    // Without a style object the base case stays; everything else takes the run defaults.
    s.font_weight = 400;
    s.italic = false;
    s.font_size = 20;
    s.line_height = {};
    s.letter_spacing = 0;
    s.decoration = qp::TextDecoration::None;
    s.features.clear();
  }
  s.fills = {solid(color_or(value, "color", kTextColor))};
  return s;
}

Json run_style_json(const qp::TextStyle& style, const Json* link) {
  Json out = {
      {"family", style.font_family},
      {"weight", style.font_weight},
      {"italic", style.italic},
      {"size", num4(style.font_size)},
      {"lineHeight", line_height_json(style.line_height)},
      {"letterSpacing", num4(style.letter_spacing)},
      {"color", first_solid_hex(style.fills).value_or(std::string(kTextColor))},
      {"textCase", name_of(static_cast<std::size_t>(style.case_), kCaseNames)},
      {"decoration", name_of(static_cast<std::size_t>(style.decoration), kDecorationNames)},
      {"features", features_json(style.features)},
  };
  if (link) out["link"] = *link;
  return out;
}

qp::TextStyle text_style_of(const Json& record) {
  qp::TextStyle base;
  base.font_family = std::string(kDefaultFamily);
  base.font_weight = 400;
  base.font_size = 20;
  base.fills = {solid({30.0F / 255.0F, 30.0F / 255.0F, 30.0F / 255.0F, 1})};
  qp::TextStyle s = run_style(member_or_null(record, "style"), base);
  s.paragraph_spacing = f32_or(record, "paragraphSpacing", 0);
  return s;
}

std::optional<Json> text_style_record(const quadrel_doc::Document& doc, const std::string& id,
                                      const quadrel_doc::Style& style) {
  const auto* ts = std::get_if<qp::TextStyle>(&style.value);
  if (!ts) return std::nullopt;
  const auto meta = doc.style_meta.find(id);
  const bool has_meta = meta != doc.style_meta.end();
  Json style_json = run_style_json(*ts);
  // Board text styles carry no colour of their own; elements give it.
  style_json["color"] = std::string(kTextColor);
  return Json{{"id", id},
              {"name", has_meta ? meta->second.name : id},
              {"description", has_meta ? meta->second.description : std::string()},
              {"style", std::move(style_json)},
              {"paragraphSpacing", num4(ts->paragraph_spacing)}};
}

Json text_styles_json(const quadrel_doc::Document& doc) {
  std::vector<std::pair<std::string, Json>> records;
  for (const auto& [id, style] : doc.styles) {
    if (auto r = text_style_record(doc, id, style)) {
      records.emplace_back(lower(text_or(*r, "name", "")), std::move(*r));
    }
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  Json out = Json::array();
  for (auto& [key, record] : records) out.push_back(std::move(record));
  return out;
}

// ---- text keys of an element record ----------------------------------------------------------

quadrel_doc::node::TextProps text_props(const Fields& record) {
  quadrel_doc::node::TextProps props;
  props.content = text_or(record, "text", "");

  qp::TextStyle& base = props.style;
  if (auto name = text(record, "fontName")) {
    base.font_family = std::move(*name);
  } else {
    base.font_family = std::string(kDefaultFamily);
    const auto word = text(record, "fontFamily");
    for (const auto& [w, family] : kFamilies) {
      if (word && *word == w) base.font_family = std::string(family);
    }
  }
  // The shell writes a note's usual weight, 500, by leaving the key out.
  const std::uint64_t usual_weight = text_or(record, "kind", "") == "note" ? 500 : 400;
  base.font_weight =
      static_cast<std::uint16_t>(saturated_or(record, "fontWeight", usual_weight, 65535));
  base.italic = bool_or(record, "italic", false);
  base.font_size = f32_or(record, "fontSize", 20);
  base.line_height = line_height(member_or_null(record, "lineHeight"));
  base.letter_spacing = f32_or(record, "letterSpacing", 0);
  base.paragraph_spacing = f32_or(record, "paragraphSpacing", 0);
  base.align_h = static_cast<qp::TextAlignH>(index_of(record, "textAlign", kAlignHNames, 0));
  base.align_v = static_cast<qp::TextAlignV>(index_of(record, "verticalAlign", kAlignVNames, 0));
  base.case_ = static_cast<qp::TextCase>(index_of(record, "textCase", kCaseNames, 0));
  base.decoration =
      static_cast<qp::TextDecoration>(index_of(record, "textDecoration", kDecorationNames, 0));
  base.fills = {solid(color_or(record, "strokeColor", kTextColor))};
  base.features = features_at(record, "fontFeatures");

  const auto offset = [&](const Json& obj, std::string_view key) {
    return utf16_to_byte(props.content, saturated(member(obj, key)).value_or(0));
  };
  if (const Json* runs = member(record, "textRuns"); runs && runs->is_array()) {
    for (const Json& run : *runs) {
      props.runs.push_back({offset(run, "start"), offset(run, "end"),
                            run_style(member_or_null(run, "style"), base)});
    }
  }
  if (const Json* lists = member(record, "textLists"); lists && lists->is_array()) {
    for (const Json& list : *lists) {
      tm::ListRange r;
      r.start = offset(list, "start");
      r.end = offset(list, "end");
      r.kind =
          text_or(list, "kind", "") == "numbered" ? tm::ListKind::Numbered : tm::ListKind::Bullet;
      r.level = static_cast<std::uint8_t>(saturated_or(list, "level", 0, 255));
      props.lists.push_back(r);
    }
  }

  const std::string resize = text_or(record, "textResize", "");
  props.auto_resize = resize == "fixed"      ? qp::TextAutoResize::None
                      : resize == "height"   ? qp::TextAutoResize::Height
                      : resize == "truncate" ? qp::TextAutoResize::Truncate
                                             : qp::TextAutoResize::WidthAndHeight;
  if (const auto max = count(record, "maxLines")) {
    props.max_lines = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*max, std::numeric_limits<std::uint32_t>::max()));
  }

  const Json& paragraph = member_or_null(record, "paragraph");
  props.paragraph.indent = f32_or(paragraph, "indent", 0);
  props.paragraph.list_spacing = f32_or(paragraph, "listSpacing", 0);
  props.paragraph.hanging_list = bool_or(paragraph, "hangingList", false);
  return props;
}

void write_text(Json& record, const quadrel_doc::node::TextProps& props,
                const std::vector<std::optional<Json>>& run_links) {
  if (!record.is_object() && !record.is_null()) return;
  const qp::TextStyle& base = props.style;
  record["text"] = props.content;

  const auto generic = std::find_if(kFamilies.begin(), kFamilies.end(),
                                    [&](const auto& f) { return f.second == base.font_family; });
  if (generic != kFamilies.end()) {
    record["fontFamily"] = std::string(generic->first);
    record.erase("fontName");
  } else {
    record["fontName"] = base.font_family;
  }

  record["fontWeight"] = base.font_weight;
  record["italic"] = base.italic;
  record["fontSize"] = num4(base.font_size);
  record["lineHeight"] = line_height_json(base.line_height);
  record["letterSpacing"] = num4(base.letter_spacing);
  record["paragraphSpacing"] = num4(base.paragraph_spacing);
  record["textAlign"] = name_of(static_cast<std::size_t>(base.align_h), kAlignHNames);
  record["verticalAlign"] = name_of(static_cast<std::size_t>(base.align_v), kAlignVNames);
  record["textCase"] = name_of(static_cast<std::size_t>(base.case_), kCaseNames);
  record["textDecoration"] = name_of(static_cast<std::size_t>(base.decoration), kDecorationNames);
  record["fontFeatures"] = features_json(base.features);
  if (auto color = first_solid_hex(base.fills)) record["strokeColor"] = std::move(*color);

  const std::string_view content = props.content;
  Json runs = Json::array();
  for (std::size_t i = 0; i < props.runs.size(); ++i) {
    const qp::TextRun& run = props.runs[i];
    const Json* link = i < run_links.size() && run_links[i] ? &*run_links[i] : nullptr;
    runs.push_back({{"start", byte_to_utf16(content, run.start)},
                    {"end", byte_to_utf16(content, run.end)},
                    {"style", run_style_json(run.style, link)}});
  }
  record["textRuns"] = std::move(runs);

  Json lists = Json::array();
  for (const tm::ListRange& r : props.lists) {
    lists.push_back({{"start", byte_to_utf16(content, r.start)},
                     {"end", byte_to_utf16(content, r.end)},
                     {"kind", r.kind == tm::ListKind::Numbered ? "numbered" : "bullet"},
                     {"level", r.level}});
  }
  record["textLists"] = std::move(lists);

  record["textResize"] = name_of(static_cast<std::size_t>(props.auto_resize), kResizeNames);
  if (props.max_lines) {
    record["maxLines"] = *props.max_lines;
  } else {
    record.erase("maxLines");
  }
  record["paragraph"] = {{"indent", num4(props.paragraph.indent)},
                         {"listSpacing", num4(props.paragraph.list_spacing)},
                         {"hangingList", props.paragraph.hanging_list}};
}

void write_text(Json& record, const quadrel_doc::node::TextProps& props) {
  zefra::write_text(record, props, {});
}

Json text_element(const quadrel_doc::node::TextProps& props) {
  Json record = {{"id", "measure"}, {"kind", "text"}, {"x", 0},
                 {"y", 0},          {"width", 0},     {"height", 0}};
  zefra::write_text(record, props);  // qualified: ADL would offer the document writer
  return record;
}

}  // namespace zefra_core::zefra
