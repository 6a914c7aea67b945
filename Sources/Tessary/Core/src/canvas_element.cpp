#include "tessary_core/canvas_element.hpp"

#include <algorithm>

#include "json_util.hpp"

namespace tessary_core {

namespace {

constexpr std::array<std::string_view, 19> kKinds = {
    "image", "video", "gif",  "rectangle", "ellipse", "diamond", "line",    "arrow", "freedraw", "text",
    "note",  "frame", "web",  "audio",     "vector",  "polygon", "star",    "file",  "model"};
constexpr std::array<std::string_view, 4> kTextAligns = {"left", "center", "right", "justified"};
constexpr std::array<std::string_view, 3> kVerticalAligns = {"top", "middle", "bottom"};
constexpr std::array<std::string_view, 3> kStrokeStyles = {"solid", "dashed", "dotted"};
constexpr std::array<std::string_view, 5> kArrowheads = {"none", "arrow", "triangle", "dot", "bar"};
constexpr std::array<std::string_view, 3> kRoutes = {"sharp", "round", "elbow"};
constexpr std::array<std::string_view, 4> kFontFamilies = {"sans", "serif", "mono", "rounded"};

using detail::named;

template <class E, std::size_t N>
std::array<E, N> cases() {
  std::array<E, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<E>(i);
  return out;
}

using K = CanvasElement::Kind;

Paint plainSolid(RGBA c) {
  Paint p;
  p.type = Paint::Kind::solid;
  p.color = c;
  return p;
}

// Opaque, visible, normal solid with a colour: what the plain colour fields say in full.
bool plainPaint(const Paint& p) {
  return p.type == Paint::Kind::solid && (!p.opacity || *p.opacity == 1) && p.shown() &&
         (!p.blend || *p.blend == "normal") && p.color.has_value();
}

// Its own colour, else its first stop's, else transparent black.
RGBA colourOf(const Paint& p) {
  if (p.color) return *p.color;
  if (p.stops && !p.stops->empty()) return p.stops->front().color;
  return {};
}

}  // namespace

const std::array<K, 19> CanvasElement::allKinds = cases<K, 19>();
const std::array<CanvasElement::VerticalAlign, 3> CanvasElement::allVerticalAligns =
    cases<VerticalAlign, 3>();
const std::array<CanvasElement::Arrowhead, 5> CanvasElement::allArrowheads = cases<Arrowhead, 5>();
const std::array<CanvasElement::Route, 3> CanvasElement::allRoutes = cases<Route, 3>();
const std::array<CanvasElement::FontFamily, 4> CanvasElement::allFontFamilies =
    cases<FontFamily, 4>();

std::string_view nameOf(CanvasElement::Kind v) { return kKinds[static_cast<std::size_t>(v)]; }
std::string_view nameOf(CanvasElement::TextAlign v) {
  return kTextAligns[static_cast<std::size_t>(v)];
}
std::string_view nameOf(CanvasElement::VerticalAlign v) {
  return kVerticalAligns[static_cast<std::size_t>(v)];
}
std::string_view nameOf(CanvasElement::StrokeStyle v) {
  return kStrokeStyles[static_cast<std::size_t>(v)];
}
std::string_view nameOf(CanvasElement::Arrowhead v) {
  return kArrowheads[static_cast<std::size_t>(v)];
}
std::string_view nameOf(CanvasElement::Route v) { return kRoutes[static_cast<std::size_t>(v)]; }
std::string_view nameOf(CanvasElement::FontFamily v) {
  return kFontFamilies[static_cast<std::size_t>(v)];
}
std::optional<CanvasElement::Kind> kindNamed(std::string_view s) { return named<K>(s, kKinds); }
std::optional<CanvasElement::TextAlign> textAlignNamed(std::string_view s) {
  return named<CanvasElement::TextAlign>(s, kTextAligns);
}
std::optional<CanvasElement::VerticalAlign> verticalAlignNamed(std::string_view s) {
  return named<CanvasElement::VerticalAlign>(s, kVerticalAligns);
}
std::optional<CanvasElement::StrokeStyle> strokeStyleNamed(std::string_view s) {
  return named<CanvasElement::StrokeStyle>(s, kStrokeStyles);
}
std::optional<CanvasElement::Arrowhead> arrowheadNamed(std::string_view s) {
  return named<CanvasElement::Arrowhead>(s, kArrowheads);
}
std::optional<CanvasElement::Route> routeNamed(std::string_view s) {
  return named<CanvasElement::Route>(s, kRoutes);
}
std::optional<CanvasElement::FontFamily> fontFamilyNamed(std::string_view s) {
  return named<CanvasElement::FontFamily>(s, kFontFamilies);
}

Rect unite(const Rect& a, const Rect& b) {
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.width, b.x + b.width);
  const double y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// ---- storage ----

CanvasElement::CanvasElement(std::string id, Kind kind) : box_(new Box) {
  box_->f.id = std::move(id);
  box_->f.kind = kind;
}

CanvasElement::CanvasElement(Fields fields) : box_(new Box{1, std::move(fields)}) {}

CanvasElement::CanvasElement(const CanvasElement& o) noexcept : box_(o.box_) {
  if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
}

CanvasElement& CanvasElement::operator=(const CanvasElement& o) noexcept {
  CanvasElement copy(o);
  std::swap(box_, copy.box_);
  return *this;
}

CanvasElement& CanvasElement::operator=(CanvasElement&& o) noexcept {
  std::swap(box_, o.box_);
  return *this;
}

CanvasElement::~CanvasElement() {
  if (box_ && box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
}

CanvasElement::Fields& CanvasElement::edit() {
  if (box_->refs.load(std::memory_order_acquire) != 1) {
    Box* old = std::exchange(box_, new Box{1, box_->f});
    if (old->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete old;
  }
  return box_->f;
}

// ---- kinds and derived properties ----

bool CanvasElement::isMedia() const {
  const K k = kind();
  return k == K::image || k == K::video || k == K::gif;
}

bool CanvasElement::isShape() const {
  const K k = kind();
  return k == K::rectangle || k == K::ellipse || k == K::diamond || k == K::polygon ||
         k == K::star;
}

bool CanvasElement::keepsAspect() const {
  if (aspectLocked()) return *aspectLocked();
  const K k = kind();
  return isMedia() || k == K::audio || k == K::file || k == K::model;
}

bool CanvasElement::isParametricPath() const {
  switch (kind()) {
    case K::polygon:
    case K::star:
      return true;
    case K::ellipse:
      return arc().has_value();
    case K::rectangle:
    case K::frame: {
      if (!cornerSmoothing() || !(*cornerSmoothing() > 0)) return false;
      if (cornerRadius() > 0) return true;
      const auto& radii = cornerRadii();
      return radii && std::any_of(radii->begin(), radii->end(), [](double r) { return r > 0; });
    }
    default:
      return false;
  }
}

bool CanvasElement::hasLabel() const { return isShape() && !text().empty(); }

// ---- fills and strokes ----

std::vector<Paint> CanvasElement::effectiveFills() const {
  if (fills()) return *fills();
  if (fillColor().a != 0) return {plainSolid(fillColor())};
  return {};
}

std::vector<Paint> CanvasElement::effectiveStrokes() const {
  if (strokes()) return *strokes();
  const RGBA c = strokeColor();
  if (c.a == 0 || !(strokeWidth() > 0)) return {};
  // The initial dark-grey outline would vanish on the dark canvas; loose elements show it light.
  if (kind() != K::note && !frameId() && Ink::dark.load(std::memory_order_relaxed) && c.r == 30 &&
      c.g == 30 && c.b == 30) {
    return {plainSolid({227, 227, 232, c.a})};
  }
  return {plainSolid(c)};
}

std::optional<Paint> CanvasElement::imageFill() const {
  const std::vector<Paint> list = effectiveFills();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->shown() && it->type == Paint::Kind::image && it->file) return *it;
  }
  return std::nullopt;
}

std::vector<double> CanvasElement::effectiveRadii() const {
  if (cornerRadii()) return *cornerRadii();
  return std::vector<double>(4, cornerRadius());
}

bool CanvasElement::hasFigmaPaints() const {
  return fills() || strokes() || (effects() && !effects()->empty()) || cornerRadii() ||
         (strokeAlign() && *strokeAlign() != "inside") || strokeDashes() || strokeSides() ||
         Paint::blendIndex(blendMode()) > 1;
}

void CanvasElement::syncPlainPaints() {
  const Fields& f = fields();
  std::optional<RGBA> fill;
  if (f.fills) {
    const std::vector<Paint>& list = *f.fills;
    if (list.empty()) {
      fill = RGBA{};
    } else {
      auto solid = std::find_if(list.begin(), list.end(), [](const Paint& p) {
        return p.shown() && p.type == Paint::Kind::solid;
      });
      fill = solid != list.end() && solid->color ? *solid->color : colourOf(list.front());
    }
  }
  std::optional<RGBA> stroke;
  if (f.strokes) {
    const std::vector<Paint>& list = *f.strokes;
    auto shown = std::find_if(list.begin(), list.end(), [](const Paint& p) { return p.shown(); });
    if (shown != list.end()) {
      stroke = colourOf(*shown);
    } else if (list.empty()) {
      stroke = RGBA{};
    }  // all hidden: the plain colour stays
  }
  if (fill && *fill != f.fillColor) set_fillColor(*fill);
  if (stroke && *stroke != f.strokeColor) set_strokeColor(*stroke);
}

void CanvasElement::setFills(std::vector<Paint> paints) {
  if (paints.empty()) {
    Fields& f = edit();
    f.fills.reset();
    f.fillColor = {};
  } else if (paints.size() == 1 && plainPaint(paints.front())) {
    Fields& f = edit();
    f.fills.reset();
    f.fillColor = *paints.front().color;
  } else {
    edit().fills = std::move(paints);
    syncPlainPaints();
  }
}

void CanvasElement::setStrokes(std::vector<Paint> paints) {
  if (paints.empty()) {
    Fields& f = edit();
    f.strokes.reset();
    f.strokeColor = {};
    return;
  }
  if (paints.size() == 1 && plainPaint(paints.front())) {
    Fields& f = edit();
    f.strokes.reset();
    f.strokeColor = *paints.front().color;
  } else {
    edit().strokes = std::move(paints);
    syncPlainPaints();
  }
  if (!(strokeWidth() > 0)) set_strokeWidth(1.0);
}

}  // namespace tessary_core
