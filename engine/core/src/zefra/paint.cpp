#include "zefra_core/zefra/paint.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::zefra {

namespace {

namespace qp = quadrel_doc::paint;

// Indexed by blend value.
constexpr std::array<std::string_view, 19> kBlendNames = {
    "normal",    "passThrough", "darken",      "multiply", "colorBurn", "linearBurn", "lighten",
    "screen",    "colorDodge",  "linearDodge", "overlay",  "softLight", "hardLight",  "difference",
    "exclusion", "hue",         "saturation",  "color",    "luminosity"};

constexpr std::array<std::string_view, 4> kScaleNames = {"fill", "fit", "crop", "tile"};

constexpr std::string_view kImagePrefix = "zefra:";
constexpr std::string_view kNoColor = "#00000000";

qp::Paint solid_paint(qp::Color color) {
  return qp::Paint{qp::Solid{color}};
}

// Handles a gradient gets when its record does not give exactly three.
constexpr qp::GradientHandles kDefaultHandles = {{{0.5F, 0}, {0.5F, 1}, {0, 0}}};

Json handles_json(const qp::GradientHandles& handles) {
  Json out = Json::array();
  for (const auto& h : handles) out.push_back(Json::array({num4(h.x), num4(h.y)}));
  return out;
}

Json stops_json(const std::vector<qp::GradientStop>& stops) {
  Json out = Json::array();
  for (const auto& s : stops) out.push_back({{"color", color_hex(s.color)}, {"pos", num4(s.pos)}});
  return out;
}

qp::GradientHandles handles_of(const Json& value) {
  std::vector<quadrel_doc::geom::Vec2> points;
  if (const Json* h = member(value, "handles"); h && h->is_array()) {
    for (const Json& p : *h) {
      if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
        points.push_back({*f32_of(p[0]), *f32_of(p[1])});
      }
    }
  }
  if (points.size() != 3) return kDefaultHandles;
  return {points[0], points[1], points[2]};
}

std::vector<qp::GradientStop> stops_of(const Json& value) {
  std::vector<qp::GradientStop> stops;
  if (const Json* s = member(value, "stops"); s && s->is_array()) {
    for (const Json& stop : *s) {
      stops.push_back({f32_or(stop, "pos", 0), color_or(stop, "color", "#000000FF")});
    }
  }
  return stops;
}

template <class G>
G gradient_of(const Json& value) {
  G g;
  g.handles = handles_of(value);
  g.stops = stops_of(value);
  return g;
}

qp::Image image_of(const Json& value) {
  qp::Image image;
  image.image_ref = std::string(kImagePrefix) + text_or(value, "file", "");
  const std::string scale = text_or(value, "scale", "");
  image.scale_mode = scale == "fit"    ? qp::ImageScaleMode::Fit
                     : scale == "crop" ? qp::ImageScaleMode::Crop
                     : scale == "tile" ? qp::ImageScaleMode::Tile
                                       : qp::ImageScaleMode::Fill;
  if (const Json* r = member(value, "rotation"); r && r->is_number_integer()) {
    // The low two bits are the turn count modulo 4 in two's complement, so -1 is three turns.
    const auto bits = r->is_number_unsigned() ? r->get<std::uint64_t>()
                                              : static_cast<std::uint64_t>(r->get<std::int64_t>());
    image.rotation = static_cast<std::uint8_t>(bits & 3U);
  }
  const Json empty = Json::object();
  const Json* f = member(value, "filters");
  const Json& filters = f ? *f : empty;
  const auto filter = [&](std::string_view key) {
    return std::clamp(f32_or(filters, key, 0), -1.0F, 1.0F);
  };
  const qp::ImageFilters read{filter("exposure"),    filter("contrast"), filter("saturation"),
                              filter("temperature"), filter("tint"),     filter("highlights"),
                              filter("shadows")};
  if (read != qp::ImageFilters{}) image.filters = read;
  if (const Json* c = member(value, "crop");
      c && c->is_array() && c->size() == 4 &&
      std::all_of(c->begin(), c->end(), [](const Json& n) { return n.is_number(); })) {
    std::array<float, 4> rect{};
    for (std::size_t i = 0; i < 4; ++i) rect[i] = *f32_of((*c)[i]);
    if (rect[2] > 0 && rect[3] > 0) image.crop = rect;
  }
  return image;
}

Json image_json(const qp::Image& image, Json out) {
  if (image.crop) {
    Json crop = Json::array();
    for (float v : *image.crop) crop.push_back(num6(v));
    out["crop"] = std::move(crop);
  }
  out["type"] = "image";
  std::string_view file = image.image_ref;
  if (file.starts_with(kImagePrefix)) file.remove_prefix(kImagePrefix.size());
  out["file"] = std::string(file);
  const auto scale = static_cast<std::size_t>(image.scale_mode);
  out["scale"] = std::string(kScaleNames[std::min(scale, kScaleNames.size() - 1)]);
  if (image.rotation != 0) out["rotation"] = image.rotation;
  const std::pair<std::string_view, float> filters[] = {{"exposure", image.filters->exposure},
                                                        {"contrast", image.filters->contrast},
                                                        {"saturation", image.filters->saturation},
                                                        {"temperature", image.filters->temperature},
                                                        {"tint", image.filters->tint},
                                                        {"highlights", image.filters->highlights},
                                                        {"shadows", image.filters->shadows}};
  Json f = Json::object();
  for (const auto& [key, v] : filters) {
    if (v != 0) f[std::string(key)] = num4(v);
  }
  if (!f.empty()) out["filters"] = std::move(f);
  return out;
}

// A list the short key says in full: no paint, or one opaque, visible, normal solid.
bool plain(const std::vector<qp::Paint>& paints) {
  if (paints.empty()) return true;
  if (paints.size() != 1) return false;
  const qp::Paint& p = paints.front();
  return std::holds_alternative<qp::Solid>(p.kind) && p.visible &&
         p.blend == qp::BlendMode::Normal && p.opacity == 1;
}

void put_paints(Json& record, const char* key, const std::vector<qp::Paint>& paints) {
  if (plain(paints)) {
    record.erase(key);
    return;
  }
  Json list = Json::array();
  for (const auto& p : paints) list.push_back(paint_json(p));
  record[key] = std::move(list);
}

Json num4_list(const float* values, std::size_t n) {
  Json out = Json::array();
  for (std::size_t i = 0; i < n; ++i) out.push_back(num4(values[i]));
  return out;
}

// Four numbers from an array of exactly four elements; an element that is not a number is 0.
std::optional<std::array<float, 4>> four_of(const Fields& record, std::string_view key) {
  const Json* v = member(record, key);
  if (!v || !v->is_array() || v->size() != 4) return std::nullopt;
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = f32_of((*v)[i]).value_or(0.0F);
  }
  return out;
}

bool is_no_color(const Fields& record, std::string_view key) {
  const Json* v = member(record, key);
  return v && v->is_string() && v->get_ref<const std::string&>() == kNoColor;
}

}  // namespace

qp::BlendMode blend_of(std::optional<std::string_view> name) {
  if (!name) return qp::BlendMode::Normal;
  for (std::size_t i = 0; i < kBlendNames.size(); ++i) {
    if (kBlendNames[i] == *name) return static_cast<qp::BlendMode>(i);
  }
  return qp::BlendMode::Normal;
}

std::string_view blend_name(qp::BlendMode mode) {
  const auto i = static_cast<std::size_t>(mode);
  if (i == 0) return {};
  return kBlendNames[std::min(i, kBlendNames.size() - 1)];
}

Json paint_json(const qp::Paint& paint) {
  Json out = Json::object();
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, qp::Solid>) {
          out["type"] = "solid";
          out["color"] = color_hex(k.color);
        } else if constexpr (std::is_same_v<K, qp::Image>) {
          out = image_json(k, std::move(out));
        } else {
          out["type"] = std::is_same_v<K, qp::LinearGradient>    ? "linear"
                        : std::is_same_v<K, qp::RadialGradient>  ? "radial"
                        : std::is_same_v<K, qp::AngularGradient> ? "angular"
                                                                 : "diamond";
          out["handles"] = handles_json(k.handles);
          out["stops"] = stops_json(k.stops);
        }
      },
      paint.kind);
  if (paint.opacity != 1) out["opacity"] = num4(paint.opacity);
  if (!paint.visible) out["visible"] = false;
  if (const auto blend = blend_name(paint.blend); !blend.empty()) {
    out["blend"] = std::string(blend);
  }
  return out;
}

std::optional<qp::Paint> paint_of(const Json& value) {
  qp::Paint paint;
  const auto type = text(value, "type");
  if (!type || *type == "solid") {
    paint.kind = qp::Solid{color_or(value, "color", "#000000FF")};
  } else if (*type == "linear") {
    paint.kind = gradient_of<qp::LinearGradient>(value);
  } else if (*type == "radial") {
    paint.kind = gradient_of<qp::RadialGradient>(value);
  } else if (*type == "angular") {
    paint.kind = gradient_of<qp::AngularGradient>(value);
  } else if (*type == "diamond") {
    paint.kind = gradient_of<qp::DiamondGradient>(value);
  } else if (*type == "image") {
    paint.kind = image_of(value);
  } else {
    return std::nullopt;
  }
  paint.opacity = f32_or(value, "opacity", 1);
  paint.visible = bool_or(value, "visible", true);
  paint.blend = blend_of(text(value, "blend"));
  return paint;
}

std::vector<qp::Paint> paints_of(const Json& value) {
  std::vector<qp::Paint> out;
  if (!value.is_array()) return out;
  for (const Json& v : value) {
    if (auto p = paint_of(v)) out.push_back(std::move(*p));
  }
  return out;
}

std::vector<qp::Paint> solid_fill(const Fields& record) {
  const auto fill = text(record, "fillColor");
  if (!fill || *fill == kNoColor) return {};
  return {solid_paint(parse_color(*fill).value_or(kOpaqueBlack))};
}

std::string fill_hex(const std::vector<qp::Paint>& fills) {
  for (const auto& p : fills) {
    if (const auto* s = std::get_if<qp::Solid>(&p.kind)) {
      qp::Color c = s->color;
      c.a *= p.opacity;
      return color_hex(c);
    }
  }
  return std::string(kNoColor);
}

qp::Stroke stroke(const Fields& record) {
  qp::Stroke s;
  const qp::Color color = color_or(record, "strokeColor", "#1E1E1EFF");
  const float width = f32_or(record, "strokeWidth", 2);
  const std::string style = text_or(record, "strokeStyle", "");
  if (style == "dashed") {
    s.dashes = {4 * width, 3 * width};
  } else if (style == "dotted") {
    s.dashes = {width, 2 * width};
  }
  if (!is_no_color(record, "strokeColor")) s.paints.push_back(solid_paint(color));
  s.weight = width;
  s.side_weights.reset();
  s.align = qp::StrokeAlign::Inside;
  s.cap = qp::StrokeCap::None;
  s.join = qp::StrokeJoin::Miter;
  s.miter_limit = 4;
  return s;
}

void write_stroke(Json& record, const qp::Stroke& s) {
  if (!record.is_object() && !record.is_null()) return;
  const qp::Solid* solid =
      s.paints.empty() ? nullptr : std::get_if<qp::Solid>(&s.paints.front().kind);
  record["strokeColor"] = solid ? color_hex(solid->color) : std::string(kNoColor);
  record["strokeWidth"] = num4(s.weight);
}

void write_paints(Json& record, const quadrel_doc::node::Node& node) {
  if (!record.is_object()) return;
  const qp::Stroke& s = node.stroke;
  put_paints(record, "fills", node.fills);
  put_paints(record, "strokes", s.paints);

  switch (s.align) {
    case qp::StrokeAlign::Center:
      record["strokeAlign"] = "center";
      break;
    case qp::StrokeAlign::Outside:
      record["strokeAlign"] = "outside";
      break;
    default:
      record.erase("strokeAlign");
  }

  const std::string style = text_or(record, "strokeStyle", "");
  const float w = s.weight;
  const bool implied = (style == "dashed" && s.dashes == std::vector<float>{4 * w, 3 * w}) ||
                       (style == "dotted" && s.dashes == std::vector<float>{w, 2 * w});
  if (implied || s.dashes.empty()) {
    record.erase("strokeDashes");
  } else {
    record["strokeDashes"] = num4_list(s.dashes.data(), s.dashes.size());
  }

  switch (s.cap) {
    case qp::StrokeCap::Round:
      record["strokeCap"] = "round";
      break;
    case qp::StrokeCap::Square:
      record["strokeCap"] = "square";
      break;
    default:
      record.erase("strokeCap");
  }
  switch (s.join) {
    case qp::StrokeJoin::Bevel:
      record["strokeJoin"] = "bevel";
      break;
    case qp::StrokeJoin::Round:
      record["strokeJoin"] = "round";
      break;
    default:
      record.erase("strokeJoin");
  }

  if (s.side_weights) {
    record["strokeSides"] = num4_list(s.side_weights->data(), 4);
  } else {
    record.erase("strokeSides");
  }

  const auto& r = node.corner_radii;
  if (r[0] == r[1] && r[1] == r[2] && r[2] == r[3]) {
    record.erase("cornerRadii");
  } else {
    record["cornerRadii"] = num4_list(r.data(), 4);
  }

  if (node.corner_smoothing > 0) {
    record["cornerSmoothing"] = num4(node.corner_smoothing);
  } else {
    record.erase("cornerSmoothing");
  }
}

void read_paints(const Fields& record, quadrel_doc::node::Node& node) {
  if (!record.is_object()) return;
  qp::Stroke& s = node.stroke;
  if (const Json* v = member(record, "fills"); v && v->is_array()) node.fills = paints_of(*v);
  if (const Json* v = member(record, "strokes"); v && v->is_array()) s.paints = paints_of(*v);
  if (const auto align = text(record, "strokeAlign")) {
    s.align = *align == "center"    ? qp::StrokeAlign::Center
              : *align == "outside" ? qp::StrokeAlign::Outside
                                    : qp::StrokeAlign::Inside;
  }
  if (const Json* v = member(record, "strokeDashes"); v && v->is_array()) {
    s.dashes.clear();
    for (const Json& d : *v) {
      if (const std::optional<float> dash = f32_of(d)) s.dashes.push_back(*dash);
    }
  }
  if (const auto cap = text(record, "strokeCap")) {
    s.cap = *cap == "round"    ? qp::StrokeCap::Round
            : *cap == "square" ? qp::StrokeCap::Square
                               : qp::StrokeCap::None;
  }
  if (const auto join = text(record, "strokeJoin")) {
    s.join = *join == "round"   ? qp::StrokeJoin::Round
             : *join == "bevel" ? qp::StrokeJoin::Bevel
                                : qp::StrokeJoin::Miter;
  }
  if (auto sides = four_of(record, "strokeSides")) s.side_weights = *sides;
  if (auto radii = four_of(record, "cornerRadii")) node.corner_radii = *radii;
  if (const Json* smoothing = member(record, "cornerSmoothing")) {
    if (const std::optional<float> v = f32_of(*smoothing)) node.corner_smoothing = *v;
  }
}

std::optional<Json> effect_json(const qp::Effect& effect) {
  return std::visit(
      [](const auto& e) -> std::optional<Json> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, qp::DropShadow> || std::is_same_v<E, qp::InnerShadow>) {
          Json out = {{"color", color_hex(e.color)}, {"x", num4(e.offset.x)},
                      {"y", num4(e.offset.y)},       {"blur", num4(e.radius)},
                      {"spread", num4(e.spread)},    {"visible", e.visible}};
          if constexpr (std::is_same_v<E, qp::DropShadow>) {
            out["type"] = "dropShadow";
            out["behind"] = e.show_behind;
          } else {
            out["type"] = "innerShadow";
          }
          return out;
        } else if constexpr (std::is_same_v<E, qp::LayerBlur> ||
                             std::is_same_v<E, qp::BackgroundBlur>) {
          return Json{{"type", std::is_same_v<E, qp::LayerBlur> ? "layerBlur" : "backgroundBlur"},
                      {"blur", num4(e.radius)},
                      {"visible", e.visible}};
        } else {
          return std::nullopt;
        }
      },
      effect);
}

std::optional<qp::Effect> effect_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::string type = text_or(value, "type", "");
  const float blur = f32_or(value, "blur", 4);
  const bool visible = bool_or(value, "visible", true);
  if (type == "layerBlur") return qp::LayerBlur{blur, visible};
  if (type == "backgroundBlur") return qp::BackgroundBlur{blur, visible};
  if (type != "dropShadow" && type != "innerShadow") return std::nullopt;
  const qp::Color color = color_or(value, "color", "#00000040");
  const quadrel_doc::geom::Vec2 offset{f32_or(value, "x", 0), f32_or(value, "y", 4)};
  const float spread = f32_or(value, "spread", 0);
  if (type == "innerShadow") return qp::InnerShadow{color, offset, blur, spread, visible};
  return qp::DropShadow{color, offset, blur, spread, visible, bool_or(value, "behind", false)};
}

}  // namespace zefra_core::zefra
