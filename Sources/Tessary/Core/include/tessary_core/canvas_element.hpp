// CanvasElement: the shell's record of one board element (picture, video, shape, line, note, text,
// frame, web card, vector drawing, sound, file or 3D model). A value with copy on write: copies
// share one reference-counted box of fields, and the first write to a shared element copies the
// box, so a write never shows through another copy. Equality compares every field.
//
// Read a field with `e.x()` or `e.fields().x`; write it with `e.set_x(v)` or `e.edit().x = v`
// (`edit()` makes the storage unshared first). Its JSON form is element_json.hpp.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary_core/export_row.hpp"
#include "tessary_core/json_value.hpp"
#include "tessary_core/paint.hpp"
#include "tessary_core/rgba.hpp"
#include "tessary_core/text_records.hpp"
#include "tessary_core/vector_net.hpp"

namespace tessary_core {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The union of two rectangles (the smallest rectangle holding both).
Rect unite(const Rect& a, const Rect& b);

// Whether the canvas shows the dark appearance; written by the canvas view on the main thread.
struct Ink {
  static inline std::atomic<bool> dark{false};
};

class CanvasElement {
 public:
  // The 19 kinds in declaration order; a kind crosses the C interface as its position.
  enum class Kind : std::uint8_t {
    image, video, gif, rectangle, ellipse, diamond, line, arrow, freedraw, text, note, frame, web,
    audio, vector, polygon, star, file, model
  };
  enum class TextAlign : std::uint8_t { left, center, right, justified };
  enum class VerticalAlign : std::uint8_t { top, middle, bottom };
  enum class StrokeStyle : std::uint8_t { solid, dashed, dotted };
  enum class Arrowhead : std::uint8_t { none, arrow, triangle, dot, bar };
  enum class Route : std::uint8_t { sharp, round, elbow };
  enum class FontFamily : std::uint8_t { sans, serif, mono, rounded };

  static const std::array<Kind, 19> allKinds;
  static const std::array<VerticalAlign, 3> allVerticalAligns;
  static const std::array<Arrowhead, 5> allArrowheads;
  static const std::array<Route, 3> allRoutes;
  static const std::array<FontFamily, 4> allFontFamilies;

  // The 103 stored fields, in declaration order, with their initial values.
  struct Fields {
    std::string id;
    Kind kind = Kind::image;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double angle = 0;
    double opacity = 1;
    std::string file;
    std::optional<std::string> poster;
    std::optional<Rect> crop;
    std::optional<double> clipStart;
    std::optional<double> clipEnd;
    double speed = 1;
    bool muted = true;
    bool flipX = false;
    bool flipY = false;
    RGBA strokeColor{30, 30, 30, 255};
    RGBA fillColor{0, 0, 0, 0};
    double strokeWidth = 2;
    StrokeStyle strokeStyle = StrokeStyle::solid;
    double cornerRadius = 0;
    std::vector<Point> points;
    Arrowhead startArrowhead = Arrowhead::none;
    Arrowhead endArrowhead = Arrowhead::none;
    Route route = Route::sharp;
    std::optional<std::string> startBinding;
    std::optional<std::string> startMagnet;
    std::optional<std::string> endMagnet;
    std::optional<double> bend;
    std::optional<std::string> bendAxis;
    std::optional<double> curve;
    std::optional<std::string> endBinding;
    std::string text;
    double fontSize = 20;
    FontFamily fontFamily = FontFamily::sans;
    TextAlign textAlign = TextAlign::left;
    VerticalAlign verticalAlign = VerticalAlign::top;
    std::optional<std::string> fontName;
    std::int64_t fontWeight = 400;
    bool italic = false;
    LineHeight lineHeight;
    double letterSpacing = 0;
    double paragraphSpacing = 0;
    TextCase textCase = TextCase::original;
    TextDecoration textDecoration = TextDecoration::none;
    std::map<std::string, std::int64_t> fontFeatures;
    TextAutoResize textResize = TextAutoResize::widthAndHeight;
    std::optional<std::int64_t> maxLines;
    std::vector<TextRun> textRuns;
    std::vector<ListRange> textLists;
    ParagraphProps paragraph;
    std::optional<std::string> textStyleId;
    std::optional<std::string> name;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::int64_t rating = 0;
    bool autoNamed = false;
    bool clipsContent = false;
    std::optional<bool> aspectLocked;
    bool hidden = false;
    std::optional<std::vector<Paint>> fills;
    std::optional<std::vector<Paint>> strokes;
    std::optional<std::string> strokeAlign;
    std::optional<std::vector<double>> strokeDashes;
    std::optional<std::vector<double>> strokeSides;
    std::optional<std::vector<double>> cornerRadii;
    std::optional<double> cornerSmoothing;
    std::optional<std::vector<LayerEffect>> effects;
    std::optional<std::string> blendMode;
    std::optional<std::string> strokeCap;
    std::optional<std::string> strokeJoin;
    std::optional<VectorNet> vector;
    std::optional<double> cropAngle;
    std::optional<std::string> booleanOp;
    std::optional<std::vector<std::vector<double>>> widthPoints;
    std::optional<std::string> widthProfile;
    std::optional<JSONValue> booleanSources;
    std::optional<std::vector<double>> booleanBox;
    std::optional<JSONValue> booleanOf;
    std::optional<std::int64_t> pointCount;
    std::optional<double> innerRadius;
    std::optional<std::vector<double>> arc;
    std::optional<std::map<std::string, std::string>> styleRefs;
    std::optional<std::vector<ExportRow>> exports;
    bool locked = false;
    bool isMask = false;
    std::optional<std::string> maskType;
    std::optional<std::string> pixelRole;
    std::vector<std::string> groupIds;
    std::optional<std::string> frameId;
    std::optional<std::string> link;
    std::optional<std::string> importGroupId;
    std::optional<std::string> source;
    bool devMode = false;
    std::optional<std::string> devTool;
    std::optional<std::string> core;
    std::optional<JSONValue> grade;
    std::optional<JSONValue> develop;
    std::optional<JSONValue> moodboard;
    std::optional<JSONValue> mood;
    std::optional<bool> palette;
    std::optional<JSONValue> model;
    // Keys of the element's JSON that this version does not know, as compact JSON text, kept so
    // that a board written by a newer version loses nothing when saved here.
    std::map<std::string, std::string, std::less<>> unknownKeys;

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  // The shared storage: a count of holders and the fields. The count is atomic so that copies
  // may live on several threads; `edit` reads it with acquire order, pairing with the release of
  // a holder that let go, so that holder's reads are done before this element writes in place.
  struct Box {
    std::atomic<long> refs{1};
    Fields f;
  };

  CanvasElement(std::string id, Kind kind);
  explicit CanvasElement(Fields fields);
  CanvasElement(const CanvasElement& o) noexcept;
  CanvasElement(CanvasElement&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
  CanvasElement& operator=(const CanvasElement& o) noexcept;
  CanvasElement& operator=(CanvasElement&& o) noexcept;
  ~CanvasElement();

  const Fields& fields() const { return box_->f; }
  // The fields for writing: the storage is copied first when another element shares it.
  Fields& edit();
  // True when the two elements share storage (no copy has been written since).
  bool sharesStorage(const CanvasElement& o) const { return box_ == o.box_; }

  friend bool operator==(const CanvasElement& a, const CanvasElement& b) {
    return a.box_ == b.box_ || a.box_->f == b.box_->f;
  }

#define TESSARY_ELEMENT_FIELD(name)                                                 \
  const auto& name() const { return box_->f.name; }                                 \
  template <class V>                                                                \
  void set_##name(V&& v) {                                                          \
    edit().name = std::forward<V>(v);                                               \
  }
  TESSARY_ELEMENT_FIELD(id) TESSARY_ELEMENT_FIELD(kind) TESSARY_ELEMENT_FIELD(x)
  TESSARY_ELEMENT_FIELD(y) TESSARY_ELEMENT_FIELD(width) TESSARY_ELEMENT_FIELD(height)
  TESSARY_ELEMENT_FIELD(angle) TESSARY_ELEMENT_FIELD(opacity) TESSARY_ELEMENT_FIELD(file)
  TESSARY_ELEMENT_FIELD(poster) TESSARY_ELEMENT_FIELD(crop) TESSARY_ELEMENT_FIELD(clipStart)
  TESSARY_ELEMENT_FIELD(clipEnd) TESSARY_ELEMENT_FIELD(speed) TESSARY_ELEMENT_FIELD(muted)
  TESSARY_ELEMENT_FIELD(flipX) TESSARY_ELEMENT_FIELD(flipY) TESSARY_ELEMENT_FIELD(strokeColor)
  TESSARY_ELEMENT_FIELD(fillColor) TESSARY_ELEMENT_FIELD(strokeWidth)
  TESSARY_ELEMENT_FIELD(strokeStyle) TESSARY_ELEMENT_FIELD(cornerRadius)
  TESSARY_ELEMENT_FIELD(points) TESSARY_ELEMENT_FIELD(startArrowhead)
  TESSARY_ELEMENT_FIELD(endArrowhead) TESSARY_ELEMENT_FIELD(route)
  TESSARY_ELEMENT_FIELD(startBinding) TESSARY_ELEMENT_FIELD(startMagnet)
  TESSARY_ELEMENT_FIELD(endMagnet) TESSARY_ELEMENT_FIELD(bend) TESSARY_ELEMENT_FIELD(bendAxis)
  TESSARY_ELEMENT_FIELD(curve) TESSARY_ELEMENT_FIELD(endBinding) TESSARY_ELEMENT_FIELD(text)
  TESSARY_ELEMENT_FIELD(fontSize) TESSARY_ELEMENT_FIELD(fontFamily)
  TESSARY_ELEMENT_FIELD(textAlign) TESSARY_ELEMENT_FIELD(verticalAlign)
  TESSARY_ELEMENT_FIELD(fontName) TESSARY_ELEMENT_FIELD(fontWeight) TESSARY_ELEMENT_FIELD(italic)
  TESSARY_ELEMENT_FIELD(lineHeight) TESSARY_ELEMENT_FIELD(letterSpacing)
  TESSARY_ELEMENT_FIELD(paragraphSpacing) TESSARY_ELEMENT_FIELD(textCase)
  TESSARY_ELEMENT_FIELD(textDecoration) TESSARY_ELEMENT_FIELD(fontFeatures)
  TESSARY_ELEMENT_FIELD(textResize) TESSARY_ELEMENT_FIELD(maxLines)
  TESSARY_ELEMENT_FIELD(textRuns) TESSARY_ELEMENT_FIELD(textLists)
  TESSARY_ELEMENT_FIELD(paragraph) TESSARY_ELEMENT_FIELD(textStyleId) TESSARY_ELEMENT_FIELD(name)
  TESSARY_ELEMENT_FIELD(note) TESSARY_ELEMENT_FIELD(tags) TESSARY_ELEMENT_FIELD(rating)
  TESSARY_ELEMENT_FIELD(autoNamed) TESSARY_ELEMENT_FIELD(clipsContent)
  TESSARY_ELEMENT_FIELD(aspectLocked) TESSARY_ELEMENT_FIELD(hidden) TESSARY_ELEMENT_FIELD(fills)
  TESSARY_ELEMENT_FIELD(strokes) TESSARY_ELEMENT_FIELD(strokeAlign)
  TESSARY_ELEMENT_FIELD(strokeDashes) TESSARY_ELEMENT_FIELD(strokeSides)
  TESSARY_ELEMENT_FIELD(cornerRadii) TESSARY_ELEMENT_FIELD(cornerSmoothing)
  TESSARY_ELEMENT_FIELD(effects) TESSARY_ELEMENT_FIELD(blendMode) TESSARY_ELEMENT_FIELD(strokeCap)
  TESSARY_ELEMENT_FIELD(strokeJoin) TESSARY_ELEMENT_FIELD(vector) TESSARY_ELEMENT_FIELD(cropAngle)
  TESSARY_ELEMENT_FIELD(booleanOp) TESSARY_ELEMENT_FIELD(widthPoints)
  TESSARY_ELEMENT_FIELD(widthProfile) TESSARY_ELEMENT_FIELD(booleanSources)
  TESSARY_ELEMENT_FIELD(booleanBox) TESSARY_ELEMENT_FIELD(booleanOf)
  TESSARY_ELEMENT_FIELD(pointCount) TESSARY_ELEMENT_FIELD(innerRadius) TESSARY_ELEMENT_FIELD(arc)
  TESSARY_ELEMENT_FIELD(styleRefs) TESSARY_ELEMENT_FIELD(exports) TESSARY_ELEMENT_FIELD(locked)
  TESSARY_ELEMENT_FIELD(isMask) TESSARY_ELEMENT_FIELD(maskType) TESSARY_ELEMENT_FIELD(pixelRole)
  TESSARY_ELEMENT_FIELD(groupIds) TESSARY_ELEMENT_FIELD(frameId) TESSARY_ELEMENT_FIELD(link)
  TESSARY_ELEMENT_FIELD(importGroupId) TESSARY_ELEMENT_FIELD(source)
  TESSARY_ELEMENT_FIELD(devMode) TESSARY_ELEMENT_FIELD(devTool) TESSARY_ELEMENT_FIELD(core)
  TESSARY_ELEMENT_FIELD(grade) TESSARY_ELEMENT_FIELD(develop) TESSARY_ELEMENT_FIELD(moodboard)
  TESSARY_ELEMENT_FIELD(mood) TESSARY_ELEMENT_FIELD(palette) TESSARY_ELEMENT_FIELD(model)
#undef TESSARY_ELEMENT_FIELD

  // ---- kinds and derived properties ----
  bool isMedia() const;           // image, video, gif
  bool isShape() const;           // rectangle, ellipse, diamond, polygon, star
  bool keepsAspect() const;       // `aspectLocked` when set, else media, audio, file and model
  bool isParametricPath() const;  // outline generated from shape parameters
  bool hasLabel() const;          // a shape with text
  Rect frame() const { return {x(), y(), width(), height()}; }

  // ---- fills and strokes in effect ----
  std::vector<Paint> effectiveFills() const;
  std::vector<Paint> effectiveStrokes() const;
  // The topmost visible image paint with a file, among the effective fills.
  std::optional<Paint> imageFill() const;
  std::vector<double> effectiveRadii() const;
  // Whether the element needs the design-paint drawing path.
  bool hasFigmaPaints() const;
  // Store paint lists, keeping the plain colours in step.
  void setFills(std::vector<Paint> paints);
  void setStrokes(std::vector<Paint> paints);
  // Derive the plain colours from present paint lists.
  void syncPlainPaints();

 private:
  Box* box_;
};

// Raw strings of the element's enumerations: the case names.
std::string_view nameOf(CanvasElement::Kind v);
std::string_view nameOf(CanvasElement::TextAlign v);
std::string_view nameOf(CanvasElement::VerticalAlign v);
std::string_view nameOf(CanvasElement::StrokeStyle v);
std::string_view nameOf(CanvasElement::Arrowhead v);
std::string_view nameOf(CanvasElement::Route v);
std::string_view nameOf(CanvasElement::FontFamily v);
// None for any other string (the match is exact and case-sensitive).
std::optional<CanvasElement::Kind> kindNamed(std::string_view s);
std::optional<CanvasElement::TextAlign> textAlignNamed(std::string_view s);
std::optional<CanvasElement::VerticalAlign> verticalAlignNamed(std::string_view s);
std::optional<CanvasElement::StrokeStyle> strokeStyleNamed(std::string_view s);
std::optional<CanvasElement::Arrowhead> arrowheadNamed(std::string_view s);
std::optional<CanvasElement::Route> routeNamed(std::string_view s);
std::optional<CanvasElement::FontFamily> fontFamilyNamed(std::string_view s);

}  // namespace tessary_core
