#include "tessary_core/paint.hpp"

#include "records_io.hpp"
#include "tessary_core/records_json.hpp"
#include "json_util.hpp"

namespace tessary_core {

namespace {

constexpr std::array<std::string_view, 6> kPaintKinds = {"solid",   "linear",  "radial",
                                                         "angular", "diamond", "image"};
constexpr std::array<std::string_view, 4> kEffectKinds = {"dropShadow", "innerShadow",
                                                          "layerBlur", "backgroundBlur"};

using detail::named;

}  // namespace

const std::array<ImageFilters::Slider, 7> ImageFilters::fields = {{
    {&ImageFilters::exposure, "Exposure"},
    {&ImageFilters::contrast, "Contrast"},
    {&ImageFilters::saturation, "Saturation"},
    {&ImageFilters::temperature, "Temperature"},
    {&ImageFilters::tint, "Tint"},
    {&ImageFilters::highlights, "Highlights"},
    {&ImageFilters::shadows, "Shadows"},
}};

const std::array<Paint::Kind, 6> Paint::allKinds = {Kind::solid,   Kind::linear,  Kind::radial,
                                                    Kind::angular, Kind::diamond, Kind::image};

const std::array<std::string_view, 19> Paint::blends = {
    "normal",    "passThrough", "darken",      "multiply", "colorBurn", "linearBurn", "lighten",
    "screen",    "colorDodge",  "linearDodge", "overlay",  "softLight", "hardLight",  "difference",
    "exclusion", "hue",         "saturation",  "color",    "luminosity"};

std::optional<Paint::Kind> Paint::kindNamed(std::string_view name) {
  return named<Kind>(name, kPaintKinds);
}
std::string_view Paint::nameOf(Kind k) { return kPaintKinds[static_cast<std::size_t>(k)]; }

int Paint::blendIndex(const std::optional<std::string>& name) {
  if (!name) return 0;
  for (std::size_t i = 0; i < blends.size(); ++i) {
    if (blends[i] == *name) return static_cast<int>(i);
  }
  return 0;
}

Paint Paint::gradient(Kind kind, RGBA from, RGBA to) {
  Paint p;
  p.type = kind;
  p.stops = std::vector<Stop>{{0, from}, {1, to}};
  if (kind == Kind::linear) {
    p.handles = std::vector<std::vector<double>>{{0.5, 0}, {0.5, 1}, {0, 0}};
  } else {
    p.handles = std::vector<std::vector<double>>{{0.5, 0.5}, {1, 0.5}, {0.5, 1}};
  }
  return p;
}

const std::array<LayerEffect::Kind, 4> LayerEffect::allKinds = {
    Kind::dropShadow, Kind::innerShadow, Kind::layerBlur, Kind::backgroundBlur};

std::optional<LayerEffect::Kind> LayerEffect::kindNamed(std::string_view name) {
  return named<Kind>(name, kEffectKinds);
}
std::string_view LayerEffect::nameOf(Kind k) { return kEffectKinds[static_cast<std::size_t>(k)]; }

namespace detail {

namespace {

template <class K>
K readKind(const Json& o, std::optional<K> (*lookup)(std::string_view)) {
  return need(o, "type", [&](const Json& v) {
    const std::string& s = str(v);
    std::optional<K> k = lookup(s);
    if (!k) json_io::invalid_value_of(v, "a kind name");
    return *k;
  });
}

Paint::Stop readStop(const Json& v) {
  expectObject(v, "struct Stop");
  return {need(v, "pos", num), need(v, "color", color)};
}

ImageFilters readFilters(const Json& v) {
  expectObject(v, "struct ImageFilters");
  ImageFilters f;
  opt(v, "exposure", f.exposure, num);
  opt(v, "contrast", f.contrast, num);
  opt(v, "saturation", f.saturation, num);
  opt(v, "temperature", f.temperature, num);
  opt(v, "tint", f.tint, num);
  opt(v, "highlights", f.highlights, num);
  opt(v, "shadows", f.shadows, num);
  return f;
}

void write(TextWriter& w, const ImageFilters& f) {
  static constexpr std::string_view kKeys[] = {"exposure", "contrast",   "saturation", "temperature",
                                               "tint",     "highlights", "shadows"};
  w.begin_object();
  for (std::size_t i = 0; i < ImageFilters::fields.size(); ++i) {
    if (const auto& v = f.*ImageFilters::fields[i].field) {
      w.key(kKeys[i]);
      number(w, *v);
    }
  }
  w.end_object();
}

}  // namespace

Paint readPaint(const Json& v) {
  expectObject(v, "struct Paint");
  Paint p;
  p.type = readKind<Paint::Kind>(v, &Paint::kindNamed);
  opt(v, "color", p.color, color);
  opt(v, "stops", p.stops, [](const Json& e) { return list(e, readStop); });
  opt(v, "handles", p.handles, [](const Json& e) { return list(e, numbers); });
  opt(v, "opacity", p.opacity, num);
  opt(v, "visible", p.visible, boolean);
  opt(v, "blend", p.blend, str);
  opt(v, "file", p.file, str);
  opt(v, "scale", p.scale, str);
  opt(v, "rotation", p.rotation, integer);
  opt(v, "filters", p.filters, readFilters);
  opt(v, "crop", p.crop, numbers);
  return p;
}

void write(TextWriter& w, const Paint& p) {
  w.begin_object();
  w.key("type");
  w.string(Paint::nameOf(p.type));
  writeIf(w, "color", p.color, [&](RGBA c) { writeColor(w, c); });
  writeIf(w, "stops", p.stops, [&](const std::vector<Paint::Stop>& stops) {
    writeList(w, stops, [](TextWriter& o, const Paint::Stop& s) {
      o.begin_object();
      o.key("pos");
      number(o, s.pos);
      o.key("color");
      writeColor(o, s.color);
      o.end_object();
    });
  });
  writeIf(w, "handles", p.handles, [&](const std::vector<std::vector<double>>& h) {
    writeList(w, h, writeNumbers);
  });
  writeIf(w, "opacity", p.opacity, [&](double d) { number(w, d); });
  writeIf(w, "visible", p.visible, [&](bool b) { w.boolean(b); });
  writeIf(w, "blend", p.blend, [&](const std::string& s) { w.string(s); });
  writeIf(w, "file", p.file, [&](const std::string& s) { w.string(s); });
  writeIf(w, "scale", p.scale, [&](const std::string& s) { w.string(s); });
  writeIf(w, "rotation", p.rotation, [&](std::int64_t n) { w.i64(n); });
  writeIf(w, "filters", p.filters, [&](const ImageFilters& f) { write(w, f); });
  writeIf(w, "crop", p.crop, [&](const std::vector<double>& c) { writeNumbers(w, c); });
  w.end_object();
}

LayerEffect readEffect(const Json& v) {
  expectObject(v, "struct LayerEffect");
  LayerEffect e;
  e.type = readKind<LayerEffect::Kind>(v, &LayerEffect::kindNamed);
  opt(v, "color", e.color, color);
  opt(v, "x", e.x, num);
  opt(v, "y", e.y, num);
  opt(v, "blur", e.blur, num);
  opt(v, "spread", e.spread, num);
  opt(v, "visible", e.visible, boolean);
  opt(v, "behind", e.behind, boolean);
  return e;
}

void write(TextWriter& w, const LayerEffect& e) {
  w.begin_object();
  w.key("type");
  w.string(LayerEffect::nameOf(e.type));
  writeIf(w, "color", e.color, [&](RGBA c) { writeColor(w, c); });
  writeIf(w, "x", e.x, [&](double d) { number(w, d); });
  writeIf(w, "y", e.y, [&](double d) { number(w, d); });
  writeIf(w, "blur", e.blur, [&](double d) { number(w, d); });
  writeIf(w, "spread", e.spread, [&](double d) { number(w, d); });
  writeIf(w, "visible", e.visible, [&](bool b) { w.boolean(b); });
  writeIf(w, "behind", e.behind, [&](bool b) { w.boolean(b); });
  w.end_object();
}

}  // namespace detail

Result<Paint> readPaint(std::string_view text) {
  return detail::readText(text, [](const detail::Json& v) { return detail::readPaint(v); });
}
Result<std::string> paintJson(const Paint& p) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, p); });
}
Result<LayerEffect> readLayerEffect(std::string_view text) {
  return detail::readText(text, detail::readEffect);
}
Result<std::string> layerEffectJson(const LayerEffect& e) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, e); });
}

}  // namespace tessary_core
