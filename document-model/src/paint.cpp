#include "quadrel_doc/paint.hpp"

#include <cstddef>
#include <string>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/unicode_space.hpp"

namespace quadrel_doc::paint {

using json_io::Optional;
using json_io::Required;
using json_io::Value;

// ---- colour parsing -------------------------------------------------------------------------

namespace {

struct NamedColor {
  std::string_view name;
  std::uint8_t r, g, b;
};

// "transparent" is handled apart: it is the one name with alpha 0.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 240, 248, 255},
    {"aqua", 0, 255, 255},
    {"aquamarine", 127, 255, 212},
    {"beige", 245, 245, 220},
    {"black", 0, 0, 0},
    {"blue", 0, 0, 255},
    {"blueviolet", 138, 43, 226},
    {"brown", 165, 42, 42},
    {"chartreuse", 127, 255, 0},
    {"chocolate", 210, 105, 30},
    {"coral", 255, 127, 80},
    {"crimson", 220, 20, 60},
    {"cyan", 0, 255, 255},
    {"darkgray", 169, 169, 169},
    {"darkgrey", 169, 169, 169},
    {"darkred", 139, 0, 0},
    {"deeppink", 255, 20, 147},
    {"deepskyblue", 0, 191, 255},
    {"dimgray", 105, 105, 105},
    {"dimgrey", 105, 105, 105},
    {"dodgerblue", 30, 144, 255},
    {"firebrick", 178, 34, 34},
    {"forestgreen", 34, 139, 34},
    {"fuchsia", 255, 0, 255},
    {"gainsboro", 220, 220, 220},
    {"ghostwhite", 248, 248, 255},
    {"gold", 255, 215, 0},
    {"gray", 128, 128, 128},
    {"green", 0, 128, 0},
    {"grey", 128, 128, 128},
    {"honeydew", 240, 255, 240},
    {"hotpink", 255, 105, 180},
    {"indigo", 75, 0, 130},
    {"ivory", 255, 255, 240},
    {"khaki", 240, 230, 140},
    {"lavender", 230, 230, 250},
    {"lightblue", 173, 216, 230},
    {"lightgray", 211, 211, 211},
    {"lightgrey", 211, 211, 211},
    {"lime", 0, 255, 0},
    {"limegreen", 50, 205, 50},
    {"linen", 250, 240, 230},
    {"magenta", 255, 0, 255},
    {"maroon", 128, 0, 0},
    {"midnightblue", 25, 25, 112},
    {"mintcream", 245, 255, 250},
    {"navy", 0, 0, 128},
    {"olive", 128, 128, 0},
    {"orange", 255, 165, 0},
    {"orangered", 255, 69, 0},
    {"orchid", 218, 112, 214},
    {"peru", 205, 133, 63},
    {"pink", 255, 192, 203},
    {"plum", 221, 160, 221},
    {"purple", 128, 0, 128},
    {"rebeccapurple", 102, 51, 153},
    {"red", 255, 0, 0},
    {"royalblue", 65, 105, 225},
    {"saddlebrown", 139, 69, 19},
    {"salmon", 250, 128, 114},
    {"seagreen", 46, 139, 87},
    {"seashell", 255, 245, 238},
    {"sienna", 160, 82, 45},
    {"silver", 192, 192, 192},
    {"skyblue", 135, 206, 235},
    {"slategray", 112, 128, 144},
    {"slategrey", 112, 128, 144},
    {"snow", 255, 250, 250},
    {"springgreen", 0, 255, 127},
    {"steelblue", 70, 130, 180},
    {"tan", 210, 180, 140},
    {"teal", 0, 128, 128},
    {"tomato", 255, 99, 71},
    {"turquoise", 64, 224, 208},
    {"violet", 238, 130, 238},
    {"wheat", 245, 222, 179},
    {"white", 255, 255, 255},
    {"whitesmoke", 245, 245, 245},
    {"yellow", 255, 255, 0},
    {"yellowgreen", 154, 205, 50},
};
static_assert(std::size(kNamedColors) + 1 == 81);

float channel(unsigned v) {
  return static_cast<float>(v) / 255.0f;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One digit d stands for d * 17.
std::optional<unsigned> read_digit(char c) {
  const int d = hex_value(c);
  if (d < 0) return std::nullopt;
  return static_cast<unsigned>(d) * 17;
}

// Two digits; a plus sign before a single digit is taken as well ("+F" is 15).
std::optional<unsigned> read_pair(char hi, char lo) {
  const int l = hex_value(lo);
  if (l < 0) return std::nullopt;
  if (hi == '+') return static_cast<unsigned>(l);
  const int h = hex_value(hi);
  if (h < 0) return std::nullopt;
  return static_cast<unsigned>(h * 16 + l);
}

}  // namespace

std::optional<Color> Color::from_hex(std::string_view text) {
  std::string_view s = trim_unicode_space(text);
  if (s.empty()) return std::nullopt;
  if (s.front() != '#') {
    std::string lower(s);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "transparent") return Color{0, 0, 0, 0};
    for (const NamedColor& n : kNamedColors) {
      if (n.name == lower) return Color{channel(n.r), channel(n.g), channel(n.b), 1.0f};
    }
  }
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);

  // Each group is a single digit (d) or a pair (p); the layouts by length.
  static constexpr std::string_view kLayouts[] = {"",     "d",   "p",    "ddd", "dddd",
                                                  "dddp", "ppp", "pppd", "pppp"};
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::string_view layout = kLayouts[s.size()];
  unsigned values[4] = {0, 0, 0, 255};
  std::size_t pos = 0;
  for (std::size_t g = 0; g < layout.size(); ++g) {
    std::optional<unsigned> v;
    if (layout[g] == 'd') {
      v = read_digit(s[pos]);
      pos += 1;
    } else {
      v = read_pair(s[pos], s[pos + 1]);
      pos += 2;
    }
    if (!v) return std::nullopt;
    values[g] = *v;
  }
  if (layout.size() <= 2) {  // one value: a grey
    values[1] = values[2] = values[0];
    values[3] = 255;
  }
  return Color{channel(values[0]), channel(values[1]), channel(values[2]), channel(values[3])};
}

// ---- shared JSON helpers --------------------------------------------------------------------

namespace {

using Names = json_io::Names;

// A variant without data: its bare name, or {"Name": null}.
std::size_t read_plain_enum(const Value& v, Names names) {
  const json_io::Variant var = json_io::read_variant(v, names);
  if (var.data != nullptr && !var.data->is_null()) {
    json_io::invalid_type_of(*var.data, "unit variant");
  }
  return var.index;
}

template <class E, std::size_t N>
void read_enum(const Value& v, const std::string_view (&names)[N], E& out) {
  out = static_cast<E>(read_plain_enum(v, names));
}

template <class E, std::size_t N>
std::string_view name_of(E e, const std::string_view (&names)[N]) {
  return names[static_cast<std::size_t>(e)];
}

constexpr std::string_view kBlendNames[] = {
    "Normal",    "PassThrough", "Darken",      "Multiply", "ColorBurn",  "LinearBurn", "Lighten",
    "Screen",    "ColorDodge",  "LinearDodge", "Overlay",  "SoftLight",  "HardLight",  "Difference",
    "Exclusion", "Hue",         "Saturation",  "Color",    "Luminosity",
};
constexpr std::string_view kScaleModeNames[] = {"Fill", "Fit", "Crop", "Tile"};
constexpr std::string_view kPaintKindNames[] = {
    "Solid", "LinearGradient", "RadialGradient", "AngularGradient", "DiamondGradient", "Image"};
constexpr std::string_view kStrokeAlignNames[] = {"Inside", "Center", "Outside"};
constexpr std::string_view kEffectNames[] = {
    "DropShadow", "InnerShadow", "LayerBlur", "BackgroundBlur", "Noise", "Texture", "Glass"};
constexpr std::string_view kNoiseModeNames[] = {"Mono", "Duo", "Multi"};
constexpr std::string_view kTextCaseNames[] = {"Original", "Upper", "Lower", "Title", "SmallCaps"};
constexpr std::string_view kDecorationNames[] = {"None", "Underline", "Strikethrough"};
constexpr std::string_view kAlignHNames[] = {"Left", "Center", "Right", "Justified"};
constexpr std::string_view kAlignVNames[] = {"Top", "Center", "Bottom"};
constexpr std::string_view kAutoResizeNames[] = {"None", "WidthAndHeight", "Height", "Truncate"};
constexpr std::string_view kLineHeightNames[] = {"Auto", "Pixels", "Percent"};
constexpr std::string_view kGridAlignNames[] = {"Stretch", "Min", "Center", "Max"};
constexpr std::string_view kLayoutGridNames[] = {"Grid", "Columns", "Rows"};

static_assert(std::size(kBlendNames) == static_cast<std::size_t>(BlendMode::Luminosity) + 1);
static_assert(std::size(kPaintKindNames) == std::variant_size_v<PaintKind>);
static_assert(std::size(kEffectNames) == std::variant_size_v<Effect>);
static_assert(std::size(kNoiseModeNames) == std::variant_size_v<NoiseMode>);
static_assert(std::size(kLayoutGridNames) == std::variant_size_v<LayoutGrid>);

// Reads alternative I of a variant-typed enumeration from its one-key object's data.
template <std::size_t I, class V, class F>
void emplace_read(V& out, F&& read) {
  std::variant_alternative_t<I, V> item{};
  read(item);
  out = std::move(item);
}

}  // namespace

// ---- colours and paints ---------------------------------------------------------------------

namespace {

constexpr json_io::Field<Color> kColorFields[] = {
    json_io::field<&Color::r>("r"),
    json_io::field<&Color::g>("g"),
    json_io::field<&Color::b>("b"),
    json_io::field<&Color::a>("a"),
};
constexpr json_io::Field<GradientStop> kStopFields[] = {
    json_io::field<&GradientStop::pos>("pos"),
    json_io::field<&GradientStop::color>("color"),
};
constexpr json_io::Field<ImageFilters> kFilterFields[] = {
    json_io::field<&ImageFilters::exposure>("exposure", Optional),
    json_io::field<&ImageFilters::contrast>("contrast", Optional),
    json_io::field<&ImageFilters::saturation>("saturation", Optional),
    json_io::field<&ImageFilters::temperature>("temperature", Optional),
    json_io::field<&ImageFilters::tint>("tint", Optional),
    json_io::field<&ImageFilters::highlights>("highlights", Optional),
    json_io::field<&ImageFilters::shadows>("shadows", Optional),
};
constexpr json_io::Field<Image> kImageFields[] = {
    json_io::field<&Image::image_ref>("image_ref"),
    json_io::field<&Image::scale_mode>("scale_mode"),
    json_io::field<&Image::rotation>("rotation", Optional),
    json_io::field<&Image::filters>("filters", Optional),
    json_io::field<&Image::crop>("crop", Optional),
};
constexpr json_io::Field<Paint> kPaintFields[] = {
    json_io::field<&Paint::kind>("kind"),
    json_io::field<&Paint::opacity>("opacity"),
    json_io::field<&Paint::visible>("visible"),
    json_io::field<&Paint::blend>("blend"),
};

template <class G>
constexpr json_io::Field<G> kGradientFields[] = {
    json_io::field<&G::handles>("handles"),
    json_io::field<&G::stops>("stops"),
};

}  // namespace

template <class Sink>
void members(Sink& s, const Color& v) {
  s.member("r", v.r);
  s.member("g", v.g);
  s.member("b", v.b);
  s.member("a", v.a);
}
template <class Sink>
void members(Sink& s, const GradientStop& v) {
  s.member("pos", v.pos);
  s.member("color", v.color);
}
template <class Sink>
void members(Sink& s, const ImageFilters& v) {
  s.member("exposure", v.exposure);
  s.member("contrast", v.contrast);
  s.member("saturation", v.saturation);
  s.member("temperature", v.temperature);
  s.member("tint", v.tint);
  s.member("highlights", v.highlights);
  s.member("shadows", v.shadows);
}
template <class Sink, class G>
requires requires(G g) {
  g.handles;
}
void members(Sink& s, const G& v) {
  s.member("handles", v.handles);
  s.member("stops", v.stops);
}
template <class Sink>
void members(Sink& s, const Image& v) {
  s.member("image_ref", v.image_ref);
  s.member("scale_mode", v.scale_mode);
  s.member("rotation", v.rotation);
  s.member("filters", v.filters);
  s.member("crop", v.crop);
}
template <class Sink>
void members(Sink& s, const Paint& v) {
  s.member("kind", v.kind);
  s.member("opacity", v.opacity);
  s.member("visible", v.visible);
  s.member("blend", v.blend);
}

void read_into(const Value& v, Color& out) {
  json_io::read_struct(v, "Color", kColorFields, out);
}
void read_into(const Value& v, BlendMode& out) {
  read_enum(v, kBlendNames, out);
}
void read_into(const Value& v, GradientStop& out) {
  json_io::read_struct(v, "GradientStop", kStopFields, out);
}
void read_into(const Value& v, ImageScaleMode& out) {
  read_enum(v, kScaleModeNames, out);
}
void read_into(const Value& v, ImageFilters& out) {
  json_io::read_struct(v, "ImageFilters", kFilterFields, out);
}

void read_into(const Value& v, PaintKind& out) {
  const json_io::Variant var = json_io::read_variant(v, kPaintKindNames);
  auto gradient = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    using G = std::variant_alternative_t<I, PaintKind>;
    const Value& data = json_io::expect_struct(var);
    emplace_read<I>(out, [&](G& g) {
      json_io::read_struct(data, std::string("variant PaintKind::").append(kPaintKindNames[I]),
                           kGradientFields<G>, g);
    });
  };
  switch (var.index) {
    case 0:
      emplace_read<0>(out, [&](Solid& s) { read_into(json_io::expect_newtype(var), s.color); });
      break;
    case 1:
      gradient(std::integral_constant<std::size_t, 1>{});
      break;
    case 2:
      gradient(std::integral_constant<std::size_t, 2>{});
      break;
    case 3:
      gradient(std::integral_constant<std::size_t, 3>{});
      break;
    case 4:
      gradient(std::integral_constant<std::size_t, 4>{});
      break;
    default: {
      const Value& data = json_io::expect_struct(var);
      emplace_read<5>(out, [&](Image& img) {
        json_io::read_struct(data, "variant PaintKind::Image", kImageFields, img);
      });
    }
  }
}

void read_into(const Value& v, Paint& out) {
  json_io::read_struct(v, "Paint", kPaintFields, out);
}

void write_text(json_io::TextWriter& w, const Color& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, BlendMode v) {
  w.string(name_of(v, kBlendNames));
}
void write_text(json_io::TextWriter& w, const GradientStop& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, ImageScaleMode v) {
  w.string(name_of(v, kScaleModeNames));
}
void write_text(json_io::TextWriter& w, const ImageFilters& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, const PaintKind& v) {
  json_io::write_variant(w, kPaintKindNames[v.index()], [&] {
    std::visit(
        [&](const auto& k) {
          if constexpr (std::is_same_v<std::decay_t<decltype(k)>, Solid>) {
            write_text(w, k.color);
          } else {
            json_io::write_record(w, k);
          }
        },
        v);
  });
}

void write_text(json_io::TextWriter& w, const Paint& v) {
  json_io::write_record(w, v);
}

Value to_tree(const Color& v) {
  return json_io::record_tree(v);
}
Value to_tree(BlendMode v) {
  return Value(name_of(v, kBlendNames));
}
Value to_tree(const GradientStop& v) {
  return json_io::record_tree(v);
}
Value to_tree(ImageScaleMode v) {
  return Value(name_of(v, kScaleModeNames));
}
Value to_tree(const ImageFilters& v) {
  return json_io::record_tree(v);
}

Value to_tree(const PaintKind& v) {
  Value data = std::visit(
      [&](const auto& k) {
        if constexpr (std::is_same_v<std::decay_t<decltype(k)>, Solid>) {
          return to_tree(k.color);
        } else {
          return json_io::record_tree(k);
        }
      },
      v);
  return json_io::tree_variant(kPaintKindNames[v.index()], std::move(data));
}

Value to_tree(const Paint& v) {
  return json_io::record_tree(v);
}

// ---- strokes --------------------------------------------------------------------------------

namespace {

constexpr json_io::Field<Stroke> kStrokeFields[] = {
    json_io::field<&Stroke::paints>("paints"),
    json_io::field<&Stroke::weight>("weight"),
    json_io::field<&Stroke::side_weights>("side_weights", Optional),
    json_io::field<&Stroke::align>("align"),
    json_io::field<&Stroke::cap>("cap"),
    json_io::field<&Stroke::join>("join"),
    json_io::field<&Stroke::miter_limit>("miter_limit"),
    json_io::field<&Stroke::dashes>("dashes"),
};

}  // namespace

template <class Sink>
void members(Sink& s, const Stroke& v) {
  s.member("paints", v.paints);
  s.member("weight", v.weight);
  s.member("side_weights", v.side_weights);
  s.member("align", v.align);
  s.member("cap", v.cap);
  s.member("join", v.join);
  s.member("miter_limit", v.miter_limit);
  s.member("dashes", v.dashes);
}

void read_into(const Value& v, StrokeAlign& out) {
  read_enum(v, kStrokeAlignNames, out);
}
void read_into(const Value& v, StrokeCap& out) {
  read_enum(v, kStrokeCapNames, out);
}
void read_into(const Value& v, StrokeJoin& out) {
  read_enum(v, kStrokeJoinNames, out);
}
void read_into(const Value& v, Stroke& out) {
  json_io::read_struct(v, "Stroke", kStrokeFields, out);
}

void write_text(json_io::TextWriter& w, StrokeAlign v) {
  w.string(name_of(v, kStrokeAlignNames));
}
void write_text(json_io::TextWriter& w, StrokeCap v) {
  w.string(name_of(v, kStrokeCapNames));
}
void write_text(json_io::TextWriter& w, StrokeJoin v) {
  w.string(name_of(v, kStrokeJoinNames));
}
void write_text(json_io::TextWriter& w, const Stroke& v) {
  json_io::write_record(w, v);
}

Value to_tree(StrokeAlign v) {
  return Value(name_of(v, kStrokeAlignNames));
}
Value to_tree(StrokeCap v) {
  return Value(name_of(v, kStrokeCapNames));
}
Value to_tree(StrokeJoin v) {
  return Value(name_of(v, kStrokeJoinNames));
}
Value to_tree(const Stroke& v) {
  return json_io::record_tree(v);
}

// ---- effects --------------------------------------------------------------------------------

namespace {

constexpr json_io::Field<DropShadow> kDropShadowFields[] = {
    json_io::field<&DropShadow::color>("color"),
    json_io::field<&DropShadow::offset>("offset"),
    json_io::field<&DropShadow::radius>("radius"),
    json_io::field<&DropShadow::spread>("spread"),
    json_io::field<&DropShadow::visible>("visible"),
    json_io::field<&DropShadow::show_behind>("show_behind"),
};
constexpr json_io::Field<InnerShadow> kInnerShadowFields[] = {
    json_io::field<&InnerShadow::color>("color"),
    json_io::field<&InnerShadow::offset>("offset"),
    json_io::field<&InnerShadow::radius>("radius"),
    json_io::field<&InnerShadow::spread>("spread"),
    json_io::field<&InnerShadow::visible>("visible"),
};
template <class B>
constexpr json_io::Field<B> kBlurFields[] = {
    json_io::field<&B::radius>("radius"),
    json_io::field<&B::visible>("visible"),
};
constexpr json_io::Field<Mono> kMonoFields[] = {
    json_io::field<&Mono::color>("color"),
};
constexpr json_io::Field<Duo> kDuoFields[] = {
    json_io::field<&Duo::color>("color"),
    json_io::field<&Duo::secondary>("secondary"),
};
constexpr json_io::Field<NoiseEffect> kNoiseFields[] = {
    json_io::field<&NoiseEffect::mode>("mode"),
    json_io::field<&NoiseEffect::size>("size"),
    json_io::field<&NoiseEffect::density>("density"),
    json_io::field<&NoiseEffect::opacity>("opacity"),
    json_io::field<&NoiseEffect::blend>("blend"),
    json_io::field<&NoiseEffect::seed>("seed"),
    json_io::field<&NoiseEffect::visible>("visible"),
};
constexpr json_io::Field<TextureEffect> kTextureFields[] = {
    json_io::field<&TextureEffect::size>("size"),
    json_io::field<&TextureEffect::radius>("radius"),
    json_io::field<&TextureEffect::clip_to_shape>("clip_to_shape"),
    json_io::field<&TextureEffect::seed>("seed"),
    json_io::field<&TextureEffect::visible>("visible"),
};
constexpr json_io::Field<GlassEffect> kGlassFields[] = {
    json_io::field<&GlassEffect::light_angle>("light_angle"),
    json_io::field<&GlassEffect::light_intensity>("light_intensity"),
    json_io::field<&GlassEffect::refraction>("refraction"),
    json_io::field<&GlassEffect::depth>("depth"),
    json_io::field<&GlassEffect::dispersion>("dispersion"),
    json_io::field<&GlassEffect::frost>("frost"),
    json_io::field<&GlassEffect::visible>("visible"),
};

}  // namespace

template <class Sink>
void members(Sink& s, const DropShadow& v) {
  s.member("color", v.color);
  s.member("offset", v.offset);
  s.member("radius", v.radius);
  s.member("spread", v.spread);
  s.member("visible", v.visible);
  s.member("show_behind", v.show_behind);
}
template <class Sink>
void members(Sink& s, const InnerShadow& v) {
  s.member("color", v.color);
  s.member("offset", v.offset);
  s.member("radius", v.radius);
  s.member("spread", v.spread);
  s.member("visible", v.visible);
}
template <class Sink, class B>
requires std::is_same_v<B, LayerBlur> || std::is_same_v<B, BackgroundBlur>
void members(Sink& s, const B& v) {
  s.member("radius", v.radius);
  s.member("visible", v.visible);
}
template <class Sink>
void members(Sink& s, const Mono& v) {
  s.member("color", v.color);
}
template <class Sink>
void members(Sink& s, const Duo& v) {
  s.member("color", v.color);
  s.member("secondary", v.secondary);
}
template <class Sink>
void members(Sink& s, const NoiseEffect& v) {
  s.member("mode", v.mode);
  s.member("size", v.size);
  s.member("density", v.density);
  s.member("opacity", v.opacity);
  s.member("blend", v.blend);
  s.member("seed", v.seed);
  s.member("visible", v.visible);
}
template <class Sink>
void members(Sink& s, const TextureEffect& v) {
  s.member("size", v.size);
  s.member("radius", v.radius);
  s.member("clip_to_shape", v.clip_to_shape);
  s.member("seed", v.seed);
  s.member("visible", v.visible);
}
template <class Sink>
void members(Sink& s, const GlassEffect& v) {
  s.member("light_angle", v.light_angle);
  s.member("light_intensity", v.light_intensity);
  s.member("refraction", v.refraction);
  s.member("depth", v.depth);
  s.member("dispersion", v.dispersion);
  s.member("frost", v.frost);
  s.member("visible", v.visible);
}

void read_into(const Value& v, NoiseMode& out) {
  const json_io::Variant var = json_io::read_variant(v, kNoiseModeNames);
  switch (var.index) {
    case 0: {
      const Value& data = json_io::expect_struct(var);
      emplace_read<0>(out, [&](Mono& m) {
        json_io::read_struct(data, "variant NoiseMode::Mono", kMonoFields, m);
      });
      break;
    }
    case 1: {
      const Value& data = json_io::expect_struct(var);
      emplace_read<1>(out, [&](Duo& d) {
        json_io::read_struct(data, "variant NoiseMode::Duo", kDuoFields, d);
      });
      break;
    }
    default:
      if (var.data != nullptr && !var.data->is_null()) {
        json_io::invalid_type_of(*var.data, "unit variant");
      }
      out = Multi{};
  }
}

void read_into(const Value& v, NoiseEffect& out) {
  json_io::read_struct(v, "NoiseEffect", kNoiseFields, out);
}
void read_into(const Value& v, TextureEffect& out) {
  json_io::read_struct(v, "TextureEffect", kTextureFields, out);
}
void read_into(const Value& v, GlassEffect& out) {
  json_io::read_struct(v, "GlassEffect", kGlassFields, out);
}

void read_into(const Value& v, Effect& out) {
  const json_io::Variant var = json_io::read_variant(v, kEffectNames);
  auto shadow_or_blur = [&]<std::size_t I, class T, std::size_t N>(
                            std::integral_constant<std::size_t, I>,
                            const json_io::Field<T>(&fields)[N]) {
    const Value& data = json_io::expect_struct(var);
    emplace_read<I>(out, [&](T& e) {
      json_io::read_struct(data, std::string("variant Effect::").append(kEffectNames[I]), fields,
                           e);
    });
  };
  auto record = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
    const Value& data = json_io::expect_newtype(var);
    emplace_read<I>(out, [&](auto& e) { read_into(data, e); });
  };
  switch (var.index) {
    case 0:
      shadow_or_blur(std::integral_constant<std::size_t, 0>{}, kDropShadowFields);
      break;
    case 1:
      shadow_or_blur(std::integral_constant<std::size_t, 1>{}, kInnerShadowFields);
      break;
    case 2:
      shadow_or_blur(std::integral_constant<std::size_t, 2>{}, kBlurFields<LayerBlur>);
      break;
    case 3:
      shadow_or_blur(std::integral_constant<std::size_t, 3>{}, kBlurFields<BackgroundBlur>);
      break;
    case 4:
      record(std::integral_constant<std::size_t, 4>{});
      break;
    case 5:
      record(std::integral_constant<std::size_t, 5>{});
      break;
    default:
      record(std::integral_constant<std::size_t, 6>{});
      break;
  }
}

void write_text(json_io::TextWriter& w, const NoiseMode& v) {
  if (std::holds_alternative<Multi>(v)) {
    w.string("Multi");
    return;
  }
  json_io::write_variant(w, kNoiseModeNames[v.index()], [&] {
    std::visit(
        [&](const auto& m) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, Multi>) json_io::write_record(w, m);
        },
        v);
  });
}
void write_text(json_io::TextWriter& w, const NoiseEffect& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const TextureEffect& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const GlassEffect& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const Effect& v) {
  json_io::write_variant(w, kEffectNames[v.index()],
                         [&] { std::visit([&](const auto& e) { json_io::write_record(w, e); }, v); });
}

Value to_tree(const NoiseMode& v) {
  if (std::holds_alternative<Multi>(v)) return Value("Multi");
  Value data = std::visit(
      [&](const auto& m) -> Value {
        if constexpr (std::is_same_v<std::decay_t<decltype(m)>, Multi>) {
          return Value();
        } else {
          return json_io::record_tree(m);
        }
      },
      v);
  return json_io::tree_variant(kNoiseModeNames[v.index()], std::move(data));
}
Value to_tree(const NoiseEffect& v) {
  return json_io::record_tree(v);
}
Value to_tree(const TextureEffect& v) {
  return json_io::record_tree(v);
}
Value to_tree(const GlassEffect& v) {
  return json_io::record_tree(v);
}
Value to_tree(const Effect& v) {
  return json_io::tree_variant(kEffectNames[v.index()],
                               std::visit([](const auto& e) { return json_io::record_tree(e); }, v));
}

// ---- text styles and runs -------------------------------------------------------------------

namespace {

// A (tag, number) pair, read only from a two-element array.
template <class N>
void read_pair(const Value& v, std::pair<std::string, N>& out) {
  static constexpr std::string_view kExpected = "a tuple of size 2";
  if (!v.is_array()) json_io::invalid_type_of(v, kExpected);
  if (v.size() < 2) json_io::invalid_length(v.size(), kExpected);
  if (v.size() > 2) json_io::invalid_length(v.size(), "fewer elements in array");
  json_io::read_into(v[0], out.first);
  json_io::read_into(v[1], out.second);
}

template <class N>
void read_pairs(const Value& v, std::vector<std::pair<std::string, N>>& out) {
  if (!v.is_array()) json_io::invalid_type_of(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const Value& e : v) {
    std::pair<std::string, N> item{};
    read_pair(e, item);
    out.push_back(std::move(item));
  }
}

// Pairs are written as [tag, number] by both writers.
template <class N>
struct Pairs {
  const std::vector<std::pair<std::string, N>>& list;
};

template <class N>
void write_text(json_io::TextWriter& w, const Pairs<N>& p) {
  w.begin_array();
  for (const auto& [tag, n] : p.list) {
    w.begin_array();
    w.string(tag);
    json_io::write_text(w, n);
    w.end_array();
  }
  w.end_array();
}

template <class N>
Value to_tree(const Pairs<N>& p) {
  Value a = Value::array();
  for (const auto& [tag, n] : p.list) {
    a.push_back(Value::array({json_io::tree_string(tag), json_io::to_tree(n)}));
  }
  return a;
}

constexpr json_io::Field<TextStyle> kTextStyleFields[] = {
    json_io::field<&TextStyle::font_family>("font_family"),
    json_io::field<&TextStyle::font_weight>("font_weight"),
    json_io::field<&TextStyle::italic>("italic"),
    json_io::field<&TextStyle::font_size>("font_size"),
    json_io::field<&TextStyle::line_height>("line_height"),
    json_io::field<&TextStyle::letter_spacing>("letter_spacing"),
    json_io::field<&TextStyle::paragraph_spacing>("paragraph_spacing"),
    json_io::field<&TextStyle::align_h>("align_h"),
    json_io::field<&TextStyle::align_v>("align_v"),
    json_io::field<&TextStyle::case_>("case"),
    json_io::field<&TextStyle::decoration>("decoration"),
    json_io::field<&TextStyle::fills>("fills"),
    {"features", Optional, [](const Value& v, TextStyle& s) { read_pairs(v, s.features); }},
    {"variation_axes", Optional,
     [](const Value& v, TextStyle& s) { read_pairs(v, s.variation_axes); }},
};
constexpr json_io::Field<TextRun> kTextRunFields[] = {
    json_io::field<&TextRun::start>("start"),
    json_io::field<&TextRun::end>("end"),
    json_io::field<&TextRun::style>("style"),
};

}  // namespace

template <class Sink>
void members(Sink& s, const TextStyle& v) {
  s.member("font_family", v.font_family);
  s.member("font_weight", v.font_weight);
  s.member("italic", v.italic);
  s.member("font_size", v.font_size);
  s.member("line_height", v.line_height);
  s.member("letter_spacing", v.letter_spacing);
  s.member("paragraph_spacing", v.paragraph_spacing);
  s.member("align_h", v.align_h);
  s.member("align_v", v.align_v);
  s.member("case", v.case_);
  s.member("decoration", v.decoration);
  s.member("fills", v.fills);
  if (!v.features.empty()) s.member("features", Pairs<std::uint32_t>{v.features});
  if (!v.variation_axes.empty()) s.member("variation_axes", Pairs<float>{v.variation_axes});
}
template <class Sink>
void members(Sink& s, const TextRun& v) {
  s.member("start", v.start);
  s.member("end", v.end);
  s.member("style", v.style);
}

void read_into(const Value& v, TextCase& out) {
  read_enum(v, kTextCaseNames, out);
}
void read_into(const Value& v, TextDecoration& out) {
  read_enum(v, kDecorationNames, out);
}
void read_into(const Value& v, TextAlignH& out) {
  read_enum(v, kAlignHNames, out);
}
void read_into(const Value& v, TextAlignV& out) {
  read_enum(v, kAlignVNames, out);
}
void read_into(const Value& v, TextAutoResize& out) {
  read_enum(v, kAutoResizeNames, out);
}

void read_into(const Value& v, LineHeight& out) {
  const json_io::Variant var = json_io::read_variant(v, kLineHeightNames);
  const auto kind = static_cast<LineHeight::Kind>(var.index);
  if (kind == LineHeight::Kind::Auto) {
    if (var.data != nullptr && !var.data->is_null()) {
      json_io::invalid_type_of(*var.data, "unit variant");
    }
    out = LineHeight{};
    return;
  }
  out = LineHeight{kind, json_io::read_f32(json_io::expect_newtype(var))};
}

void read_into(const Value& v, TextStyle& out) {
  json_io::read_struct(v, "TextStyle", kTextStyleFields, out);
}
void read_into(const Value& v, TextRun& out) {
  json_io::read_struct(v, "TextRun", kTextRunFields, out);
}

void write_text(json_io::TextWriter& w, TextCase v) {
  w.string(name_of(v, kTextCaseNames));
}
void write_text(json_io::TextWriter& w, TextDecoration v) {
  w.string(name_of(v, kDecorationNames));
}
void write_text(json_io::TextWriter& w, TextAlignH v) {
  w.string(name_of(v, kAlignHNames));
}
void write_text(json_io::TextWriter& w, TextAlignV v) {
  w.string(name_of(v, kAlignVNames));
}
void write_text(json_io::TextWriter& w, TextAutoResize v) {
  w.string(name_of(v, kAutoResizeNames));
}
void write_text(json_io::TextWriter& w, const LineHeight& v) {
  const std::string_view name = name_of(v.kind, kLineHeightNames);
  if (v.kind == LineHeight::Kind::Auto) {
    w.string(name);
    return;
  }
  json_io::write_variant(w, name, [&] { w.f32(v.value); });
}
void write_text(json_io::TextWriter& w, const TextStyle& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const TextRun& v) {
  json_io::write_record(w, v);
}

Value to_tree(TextCase v) {
  return Value(name_of(v, kTextCaseNames));
}
Value to_tree(TextDecoration v) {
  return Value(name_of(v, kDecorationNames));
}
Value to_tree(TextAlignH v) {
  return Value(name_of(v, kAlignHNames));
}
Value to_tree(TextAlignV v) {
  return Value(name_of(v, kAlignVNames));
}
Value to_tree(TextAutoResize v) {
  return Value(name_of(v, kAutoResizeNames));
}
Value to_tree(const LineHeight& v) {
  const std::string_view name = name_of(v.kind, kLineHeightNames);
  if (v.kind == LineHeight::Kind::Auto) return Value(name);
  return json_io::tree_variant(name, json_io::tree_f32(v.value));
}
Value to_tree(const TextStyle& v) {
  return json_io::record_tree(v);
}
Value to_tree(const TextRun& v) {
  return json_io::record_tree(v);
}

// ---- layout grids ---------------------------------------------------------------------------

namespace {

constexpr json_io::Field<Grid> kGridFields[] = {
    json_io::field<&Grid::size>("size"),
    json_io::field<&Grid::color>("color"),
    json_io::field<&Grid::visible>("visible", Optional),
};
template <class B>
constexpr json_io::Field<B> kBandFields[] = {
    json_io::field<&B::count>("count"),
    json_io::field<&B::gutter>("gutter"),
    json_io::field<&B::offset>("offset"),
    json_io::field<&B::section_size>("section_size", Optional),
    json_io::field<&B::alignment>("alignment", Optional),
    json_io::field<&B::color>("color"),
    json_io::field<&B::visible>("visible", Optional),
};

}  // namespace

template <class Sink>
void members(Sink& s, const Grid& v) {
  s.member("size", v.size);
  s.member("color", v.color);
  if (!v.visible) s.member("visible", v.visible);
}
template <class Sink, class B>
requires std::is_same_v<B, Columns> || std::is_same_v<B, Rows>
void members(Sink& s, const B& v) {
  s.member("count", v.count);
  s.member("gutter", v.gutter);
  s.member("offset", v.offset);
  if (v.section_size != 0.0f) s.member("section_size", v.section_size);  // -0.0 is left out too
  if (v.alignment != LayoutGridAlign::Stretch) s.member("alignment", v.alignment);
  s.member("color", v.color);
  if (!v.visible) s.member("visible", v.visible);
}

void read_into(const Value& v, LayoutGridAlign& out) {
  read_enum(v, kGridAlignNames, out);
}

void read_into(const Value& v, LayoutGrid& out) {
  const json_io::Variant var = json_io::read_variant(v, kLayoutGridNames);
  const Value& data = json_io::expect_struct(var);
  switch (var.index) {
    case 0:
      emplace_read<0>(out, [&](Grid& g) {
        json_io::read_struct(data, "variant LayoutGrid::Grid", kGridFields, g);
      });
      break;
    case 1:
      emplace_read<1>(out, [&](Columns& c) {
        json_io::read_struct(data, "variant LayoutGrid::Columns", kBandFields<Columns>, c);
      });
      break;
    default:
      emplace_read<2>(out, [&](Rows& r) {
        json_io::read_struct(data, "variant LayoutGrid::Rows", kBandFields<Rows>, r);
      });
  }
}

void write_text(json_io::TextWriter& w, LayoutGridAlign v) {
  w.string(name_of(v, kGridAlignNames));
}
void write_text(json_io::TextWriter& w, const LayoutGrid& v) {
  json_io::write_variant(w, kLayoutGridNames[v.index()],
                         [&] { std::visit([&](const auto& g) { json_io::write_record(w, g); }, v); });
}

Value to_tree(LayoutGridAlign v) {
  return Value(name_of(v, kGridAlignNames));
}
Value to_tree(const LayoutGrid& v) {
  return json_io::tree_variant(kLayoutGridNames[v.index()],
                               std::visit([](const auto& g) { return json_io::record_tree(g); }, v));
}

}  // namespace quadrel_doc::paint

namespace quadrel_doc::node {

bool is_default_node_stroke(const paint::Stroke& s) {
  return s == paint::Stroke{};
}

}  // namespace quadrel_doc::node
