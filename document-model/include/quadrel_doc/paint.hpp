// Colours, paints, strokes, effects, text styles and layout grids of the document model: the
// records a node's fills, stroke, effects, text and frame grids are made of. Nodes, frames, text
// properties, shared styles and the board conversion build, copy, compare, read and write them.
// Enumerations that carry data are std::variant aliases whose alternatives are in declared order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/boxed.hpp"
#include "quadrel_doc/geom.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::paint {

// ---- colours and paints ---------------------------------------------------------------------

// Components run from 0 to 1; the record neither clamps nor checks them.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;

  // "#RRGGBB", "#RRGGBBAA", the shorter hex forms or one of the colour names; no colour when the
  // text is malformed.
  static std::optional<Color> from_hex(std::string_view text);

  friend bool operator==(const Color&, const Color&) = default;
};

enum class BlendMode : std::uint8_t {
  Normal,
  PassThrough,
  Darken,
  Multiply,
  ColorBurn,
  LinearBurn,
  Lighten,
  Screen,
  ColorDodge,
  LinearDodge,
  Overlay,
  SoftLight,
  HardLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
};

struct GradientStop {
  float pos = 0;
  Color color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Handles are in the node's box in units of its size: (0.5, 0.5) is the centre.
using GradientHandles = std::array<geom::Vec2, 3>;

struct Solid {
  Color color;
  friend bool operator==(const Solid&, const Solid&) = default;
};

struct LinearGradient {
  GradientHandles handles{};
  std::vector<GradientStop> stops;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

struct RadialGradient {
  GradientHandles handles{};
  std::vector<GradientStop> stops;
  friend bool operator==(const RadialGradient&, const RadialGradient&) = default;
};

struct AngularGradient {
  GradientHandles handles{};
  std::vector<GradientStop> stops;
  friend bool operator==(const AngularGradient&, const AngularGradient&) = default;
};

struct DiamondGradient {
  GradientHandles handles{};
  std::vector<GradientStop> stops;
  friend bool operator==(const DiamondGradient&, const DiamondGradient&) = default;
};

enum class ImageScaleMode : std::uint8_t { Fill, Fit, Crop, Tile };

struct ImageFilters {
  float exposure = 0;
  float contrast = 0;
  float saturation = 0;
  float temperature = 0;
  float tint = 0;
  float highlights = 0;
  float shadows = 0;
  friend bool operator==(const ImageFilters&, const ImageFilters&) = default;
};

struct Image {
  std::string image_ref;
  ImageScaleMode scale_mode = ImageScaleMode::Fill;
  std::uint8_t rotation = 0;  // quarter turns
  // Out of line (see boxed.hpp): most pictures have neither, and every paint of every kind has
  // the room of the largest kind.
  Boxed<ImageFilters> filters;
  BoxedOptional<std::array<float, 4>> crop;  // x, y, width, height
  friend bool operator==(const Image&, const Image&) = default;
};

using PaintKind =
    std::variant<Solid, LinearGradient, RadialGradient, AngularGradient, DiamondGradient, Image>;

struct Paint {
  PaintKind kind;
  float opacity = 1;
  bool visible = true;
  BlendMode blend = BlendMode::Normal;
  friend bool operator==(const Paint&, const Paint&) = default;
};

// ---- strokes --------------------------------------------------------------------------------

enum class StrokeAlign : std::uint8_t { Inside, Center, Outside };
enum class StrokeCap : std::uint8_t { None, Round, Square };
enum class StrokeJoin : std::uint8_t { Miter, Bevel, Round };
// Their names in JSON, in declaration order; vertices read their own optional cap and join by them.
inline constexpr std::string_view kStrokeCapNames[] = {"None", "Round", "Square"};
inline constexpr std::string_view kStrokeJoinNames[] = {"Miter", "Bevel", "Round"};

// The member defaults make the default stroke a new node receives.
struct Stroke {
  CowVector<Paint> paints;
  float weight = 1;
  BoxedOptional<std::array<float, 4>> side_weights;  // top, right, bottom, left; rarely set
  StrokeAlign align = StrokeAlign::Inside;
  StrokeCap cap = StrokeCap::None;
  StrokeJoin join = StrokeJoin::Miter;
  float miter_limit = 4;
  CowVector<float> dashes;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

// ---- effects --------------------------------------------------------------------------------

// Effects have no defaults of their own: every field is given when one is made or read.
struct DropShadow {
  Color color;
  geom::Vec2 offset;
  float radius = 0;
  float spread = 0;
  bool visible = true;
  bool show_behind = false;
  friend bool operator==(const DropShadow&, const DropShadow&) = default;
};

struct InnerShadow {
  Color color;
  geom::Vec2 offset;
  float radius = 0;
  float spread = 0;
  bool visible = true;
  friend bool operator==(const InnerShadow&, const InnerShadow&) = default;
};

struct LayerBlur {
  float radius = 0;
  bool visible = true;
  friend bool operator==(const LayerBlur&, const LayerBlur&) = default;
};

struct BackgroundBlur {
  float radius = 0;
  bool visible = true;
  friend bool operator==(const BackgroundBlur&, const BackgroundBlur&) = default;
};

struct Mono {
  Color color;
  friend bool operator==(const Mono&, const Mono&) = default;
};

struct Duo {
  Color color;
  Color secondary;
  friend bool operator==(const Duo&, const Duo&) = default;
};

struct Multi {
  friend bool operator==(const Multi&, const Multi&) = default;
};

using NoiseMode = std::variant<Mono, Duo, Multi>;

struct NoiseEffect {
  NoiseMode mode;
  float size = 0;
  float density = 0;
  float opacity = 0;
  BlendMode blend = BlendMode::Normal;
  std::uint32_t seed = 0;
  bool visible = true;
  friend bool operator==(const NoiseEffect&, const NoiseEffect&) = default;
};

struct TextureEffect {
  float size = 0;
  float radius = 0;
  bool clip_to_shape = false;
  std::uint32_t seed = 0;
  bool visible = true;
  friend bool operator==(const TextureEffect&, const TextureEffect&) = default;
};

struct GlassEffect {
  float light_angle = 0;
  float light_intensity = 0;
  float refraction = 0;
  float depth = 0;
  float dispersion = 0;
  float frost = 0;
  bool visible = true;
  friend bool operator==(const GlassEffect&, const GlassEffect&) = default;
};

// Variants DropShadow, InnerShadow, LayerBlur, BackgroundBlur, Noise, Texture, Glass.
using Effect = std::variant<DropShadow, InnerShadow, LayerBlur, BackgroundBlur, NoiseEffect,
                            TextureEffect, GlassEffect>;

// ---- text styles and runs -------------------------------------------------------------------

enum class TextCase { Original, Upper, Lower, Title, SmallCaps };
enum class TextDecoration { None, Underline, Strikethrough };
enum class TextAlignH { Left, Center, Right, Justified };
enum class TextAlignV { Top, Center, Bottom };
enum class TextAutoResize { None, WidthAndHeight, Height, Truncate };

// A tag plus one number that only Pixels and Percent use.
struct LineHeight {
  enum class Kind { Auto, Pixels, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  static LineHeight pixels(float v) { return {Kind::Pixels, v}; }
  static LineHeight percent(float v) { return {Kind::Percent, v}; }

  // The number counts only for Pixels and Percent.
  friend bool operator==(const LineHeight& l, const LineHeight& r) {
    return l.kind == r.kind && (l.kind == Kind::Auto || l.value == r.value);
  }
};

struct TextStyle {
  std::string font_family;
  std::uint16_t font_weight = 0;
  bool italic = false;
  float font_size = 0;
  LineHeight line_height;
  float letter_spacing = 0;
  float paragraph_spacing = 0;
  TextAlignH align_h = TextAlignH::Left;
  TextAlignV align_v = TextAlignV::Top;
  TextCase case_ = TextCase::Original;  // JSON key "case"
  TextDecoration decoration = TextDecoration::None;
  std::vector<Paint> fills;
  std::vector<std::pair<std::string, std::uint32_t>> features;  // OpenType tag, value
  std::vector<std::pair<std::string, float>> variation_axes;    // axis tag, value
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Offsets are bytes into the UTF-8 content of the owning text node.
struct TextRun {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  TextStyle style;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// ---- layout grids ---------------------------------------------------------------------------

enum class LayoutGridAlign { Stretch, Min, Center, Max };

struct Grid {
  float size = 0;
  Color color;
  bool visible = true;
  friend bool operator==(const Grid&, const Grid&) = default;
};

struct Columns {
  std::uint32_t count = 0;
  float gutter = 0;
  float offset = 0;
  float section_size = 0;
  LayoutGridAlign alignment = LayoutGridAlign::Stretch;
  Color color;
  bool visible = true;
  friend bool operator==(const Columns&, const Columns&) = default;
};

struct Rows {
  std::uint32_t count = 0;
  float gutter = 0;
  float offset = 0;
  float section_size = 0;
  LayoutGridAlign alignment = LayoutGridAlign::Stretch;
  Color color;
  bool visible = true;
  friend bool operator==(const Rows&, const Rows&) = default;
};

using LayoutGrid = std::variant<Grid, Columns, Rows>;

// ---- JSON (conventions in json_io.hpp) ------------------------------------------------------

void read_into(const nlohmann::json& v, Color& out);
void read_into(const nlohmann::json& v, BlendMode& out);
void read_into(const nlohmann::json& v, GradientStop& out);
void read_into(const nlohmann::json& v, ImageScaleMode& out);
void read_into(const nlohmann::json& v, ImageFilters& out);
void read_into(const nlohmann::json& v, PaintKind& out);
void read_into(const nlohmann::json& v, Paint& out);
void read_into(const nlohmann::json& v, StrokeAlign& out);
void read_into(const nlohmann::json& v, StrokeCap& out);
void read_into(const nlohmann::json& v, StrokeJoin& out);
void read_into(const nlohmann::json& v, Stroke& out);
void read_into(const nlohmann::json& v, NoiseMode& out);
void read_into(const nlohmann::json& v, NoiseEffect& out);
void read_into(const nlohmann::json& v, TextureEffect& out);
void read_into(const nlohmann::json& v, GlassEffect& out);
void read_into(const nlohmann::json& v, Effect& out);
void read_into(const nlohmann::json& v, TextCase& out);
void read_into(const nlohmann::json& v, TextDecoration& out);
void read_into(const nlohmann::json& v, TextAlignH& out);
void read_into(const nlohmann::json& v, TextAlignV& out);
void read_into(const nlohmann::json& v, TextAutoResize& out);
void read_into(const nlohmann::json& v, LineHeight& out);
void read_into(const nlohmann::json& v, TextStyle& out);
void read_into(const nlohmann::json& v, TextRun& out);
void read_into(const nlohmann::json& v, LayoutGridAlign& out);
void read_into(const nlohmann::json& v, LayoutGrid& out);

void write_text(json_io::TextWriter& w, const Color& v);
void write_text(json_io::TextWriter& w, BlendMode v);
void write_text(json_io::TextWriter& w, const GradientStop& v);
void write_text(json_io::TextWriter& w, ImageScaleMode v);
void write_text(json_io::TextWriter& w, const ImageFilters& v);
void write_text(json_io::TextWriter& w, const PaintKind& v);
void write_text(json_io::TextWriter& w, const Paint& v);
void write_text(json_io::TextWriter& w, StrokeAlign v);
void write_text(json_io::TextWriter& w, StrokeCap v);
void write_text(json_io::TextWriter& w, StrokeJoin v);
void write_text(json_io::TextWriter& w, const Stroke& v);
void write_text(json_io::TextWriter& w, const NoiseMode& v);
void write_text(json_io::TextWriter& w, const NoiseEffect& v);
void write_text(json_io::TextWriter& w, const TextureEffect& v);
void write_text(json_io::TextWriter& w, const GlassEffect& v);
void write_text(json_io::TextWriter& w, const Effect& v);
void write_text(json_io::TextWriter& w, TextCase v);
void write_text(json_io::TextWriter& w, TextDecoration v);
void write_text(json_io::TextWriter& w, TextAlignH v);
void write_text(json_io::TextWriter& w, TextAlignV v);
void write_text(json_io::TextWriter& w, TextAutoResize v);
void write_text(json_io::TextWriter& w, const LineHeight& v);
void write_text(json_io::TextWriter& w, const TextStyle& v);
void write_text(json_io::TextWriter& w, const TextRun& v);
void write_text(json_io::TextWriter& w, LayoutGridAlign v);
void write_text(json_io::TextWriter& w, const LayoutGrid& v);

nlohmann::json to_tree(const Color& v);
nlohmann::json to_tree(BlendMode v);
nlohmann::json to_tree(const GradientStop& v);
nlohmann::json to_tree(ImageScaleMode v);
nlohmann::json to_tree(const ImageFilters& v);
nlohmann::json to_tree(const PaintKind& v);
nlohmann::json to_tree(const Paint& v);
nlohmann::json to_tree(StrokeAlign v);
nlohmann::json to_tree(StrokeCap v);
nlohmann::json to_tree(StrokeJoin v);
nlohmann::json to_tree(const Stroke& v);
nlohmann::json to_tree(const NoiseMode& v);
nlohmann::json to_tree(const NoiseEffect& v);
nlohmann::json to_tree(const TextureEffect& v);
nlohmann::json to_tree(const GlassEffect& v);
nlohmann::json to_tree(const Effect& v);
nlohmann::json to_tree(TextCase v);
nlohmann::json to_tree(TextDecoration v);
nlohmann::json to_tree(TextAlignH v);
nlohmann::json to_tree(TextAlignV v);
nlohmann::json to_tree(TextAutoResize v);
nlohmann::json to_tree(const LineHeight& v);
nlohmann::json to_tree(const TextStyle& v);
nlohmann::json to_tree(const TextRun& v);
nlohmann::json to_tree(LayoutGridAlign v);
nlohmann::json to_tree(const LayoutGrid& v);

}  // namespace quadrel_doc::paint

namespace quadrel_doc::node {

// True exactly when `s` is the default stroke (member defaults of Stroke), compared exactly:
// a NaN weight or four explicit side weights of 1.0 do not count as default.
bool is_default_node_stroke(const paint::Stroke& s);

}  // namespace quadrel_doc::node
