#include "tessary_canvas/canvas_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "tessary_core/scene_store.hpp"
#include "tessary_engine/feeder.hpp"
#include "x11_surface.hpp"
#include "zefra_engine/ce_app.h"

namespace tessary_canvas {

using tessary_core::CanvasElement;
using tessary_core::SceneStore;
using Index = std::unordered_map<std::string, std::int64_t>;

namespace {

std::uint32_t packed(const tessary_core::RGBA& c) {
  return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 |
         std::uint32_t(c.a) << 24;
}

// The theme's canvas colour for the light appearance (#F7F7F6).
constexpr tessary_core::RGBA kCanvasLight{0xF7, 0xF7, 0xF6, 0xFF};

bool sameRowSource(const CanvasElement& a, const CanvasElement& b) {
  return a.id() == b.id() && a.file() == b.file();
}

}  // namespace

CanvasView::CanvasView(SceneStore& scene, bool scripted, QWidget* parent)
    : QWidget(parent), scene_(scene), scripted_(scripted),
      indexOf_(std::make_shared<Index>()) {
  // The renderer draws into this widget's own X11 window; the toolkit paints nothing there.
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);  // pointer moves without a button feed hover
  setMinimumSize(1, 1);

  std::weak_ptr<int> alive = alive_;
  scene_.onChange = [this, alive] {
    if (!alive.expired()) sync();
  };
  scene_.indexHint = [this, alive](const std::string& id) -> std::optional<std::int64_t> {
    if (alive.expired()) return std::nullopt;
    auto it = indexOf_->find(id);
    if (it == indexOf_->end()) return std::nullopt;
    return it->second;
  };
  scene_.indexTable = [this, alive]() -> std::shared_ptr<const Index> {
    if (alive.expired()) return std::make_shared<const Index>();
    return indexOf_;
  };
  // Without a renderer there is no state machine: nothing is answered.
  inputRoad = [this](const CeEvent& e, const char* text, CeAnswer& out) {
    if (!engine_) return false;
    ce_input(engine_, &e, text, &out);
    return true;
  };
}

CanvasView::~CanvasView() {
  alive_.reset();
  scene_.onChange = nullptr;
  scene_.indexHint = nullptr;
  scene_.indexTable = nullptr;
  feeder_.reset();  // destroys the renderer
}

std::pair<std::uint32_t, std::uint32_t> CanvasView::pixelSize() const {
  const double s = window() && window()->windowHandle() ? devicePixelRatioF() : 2.0;
  return {std::uint32_t(std::max(1.0, std::round(width() * s))),
          std::uint32_t(std::max(1.0, std::round(height() * s)))};
}

std::uint32_t CanvasView::canvasColor() const {
  return packed(scene_.doc.background.value_or(kCanvasLight));
}

void CanvasView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  attachRenderer();
}

void CanvasView::attachRenderer() {
  if (engine_ || !isVisible()) return;
  const auto [w, h] = pixelSize();
  const double scale = devicePixelRatioF();
  double hz = 60;
  if (QScreen* screen = this->screen(); screen && screen->refreshRate() > 0) {
    hz = screen->refreshRate();
  }
  CeNativeWindow native{};
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  void* display = x11 ? x11::rendererDisplay() : nullptr;
  if (display) {
    native.display = display;
    native.window = static_cast<std::uint64_t>(winId());
  }
  // Without an X11 display an offscreen renderer still keeps the rows and draws snapshots.
  feeder_ = tessary::engine::Feeder::create(display ? &native : nullptr, w, h, scale, hz);
  if (!feeder_) return;  // tried again the next time the view is shown
  engine_ = feeder_->handle();
  ce_set_background(engine_, canvasColor());
  sentRevision_ = -1;
  sentLoad_ = -1;
  sentSelection_ = -1;
  engineCamera_.reset();
  sync();
}

void CanvasView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!engine_) return;
  const auto [w, h] = pixelSize();
  ce_resize(engine_, w, h, devicePixelRatioF());
  sendCamera();
}

// ---- visibility ----------------------------------------------------------------------------

void CanvasView::applyOffScreen() {
  if (framesHeld_ || !engine_) return;
  ce_set_hidden(engine_, occluded_ || displayAsleep_ || restLevel_ > 0);
}

void CanvasView::setOccluded(bool occluded) {
  // Scripted runs keep drawing while the window is covered.
  if (scripted_) return;
  occluded_ = occluded;
  applyOffScreen();
}

void CanvasView::setDisplayAsleep(bool asleep) {
  displayAsleep_ = asleep;
  applyOffScreen();
}

void CanvasView::setRest(std::uint32_t level) {
  restLevel_ = level;
  if (engine_) ce_set_rest(engine_, level);
  applyOffScreen();
}

void CanvasView::withoutFrames(const std::function<void()>& body) {
  if (!engine_ || framesHeld_) {
    body();
    return;
  }
  framesHeld_ = true;
  ce_set_hidden(engine_, true);
  struct Release {
    CanvasView* view;
    ~Release() {
      view->framesHeld_ = false;
      view->applyOffScreen();
    }
  } release{this};
  body();
}

// ---- camera --------------------------------------------------------------------------------

void CanvasView::sendCamera() {
  if (!engine_) return;
  const tessary_core::Camera& c = scene_.camera();
  ce_set_camera(engine_, c.originX, c.originY, c.zoom);
  if (engineCamera_ != c) engineCamera_ = c;
}

void CanvasView::zoomToFit() {
  const auto& els = scene_.doc.elements;
  if (els.empty()) return;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
  double x1 = -x0, y1 = -x0;
  for (const CanvasElement& e : els) {
    x0 = std::min(x0, e.x());
    y0 = std::min(y0, e.y());
    x1 = std::max(x1, e.x() + e.width());
    y1 = std::max(y1, e.y() + e.height());
  }
  const double vw = std::max(1, width()), vh = std::max(1, height());
  // A margin of 40 view points around the board; never closer than actual size.
  constexpr double kMargin = 40;
  const double bw = std::max(x1 - x0, 1e-6), bh = std::max(y1 - y0, 1e-6);
  double zoom = std::min((vw - 2 * kMargin) / bw, (vh - 2 * kMargin) / bh);
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  zoom = std::min(zoom, 1.0);
  tessary_core::Camera c = scene_.camera();
  c.zoom = zoom;
  c.originX = (x0 + x1) / 2 - vw / 2 / zoom;
  c.originY = (y0 + y1) / 2 - vh / 2 / zoom;
  scene_.setCamera(c);
  sendCamera();
}

// ---- renderer sync -------------------------------------------------------------------------

void CanvasView::setHoldSync(bool hold) {
  holdSync_ = hold;
  if (!hold && syncHeld_) {
    syncHeld_ = false;
    sync();
  }
}

bool CanvasView::oneEdit(std::int64_t revision) const {
  return revision == scene_.revision && scene_.revision == sentRevision_ + 1;
}

void CanvasView::rebuildIndex() {
  auto index = std::make_shared<Index>();
  index->reserve(sent_.size());
  for (std::size_t i = 0; i < sent_.size(); ++i) (*index)[sent_[i].id()] = std::int64_t(i);
  indexOf_ = std::move(index);
}

std::vector<std::uint32_t> CanvasView::selectedIndices() const {
  std::vector<std::uint32_t> rows;
  for (const std::string& id : scene_.selection()) {
    auto it = indexOf_->find(id);
    if (it != indexOf_->end() && it->second < std::int64_t(sent_.size())) {
      rows.push_back(std::uint32_t(it->second));
    }
  }
  return rows;
}

void CanvasView::heldSync() {
  sendCamera();
  if (onViewChange) onViewChange();
}

void CanvasView::sync() {
  if (holdSync_) {
    syncHeld_ = true;
    heldSync();
    return;
  }
  if (!engine_) return;
  if (scene_.revision != sentRevision_) sendRows();

  const std::int64_t key = scene_.selectionVersion * 2;
  if (key != sentSelection_) {
    sentSelection_ = key;
    const std::vector<std::uint32_t> rows = selectedIndices();
    ce_set_selection(engine_, rows.data(), rows.size());
  }
  sendCamera();
  if (onViewChange) onViewChange();
}

// The cheapest way that applies, in order: a whole new board, the moved rows, the touched
// rows, an append, edits in place, and the feeder's reconcile for everything else.
void CanvasView::sendRows() {
  const std::int64_t revision = scene_.revision;
  const std::vector<CanvasElement>& els = scene_.doc.elements;
  const std::string base = boardFolder ? boardFolder->string() : std::string();
  tessary::engine::Feeder& feeder = *feeder_;

  auto differing = [&](std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [&](std::size_t r) { return r >= sent_.size() || sent_[r] == els[r]; });
    return rows;
  };

  if (sentLoad_ != scene_.loadGeneration) {
    sentLoad_ = scene_.loadGeneration;
    ce_set_background(engine_, canvasColor());
    feeder.set_rows(els, base);
    sent_ = els;
    rebuildIndex();
  } else if (scene_.lastMove && oneEdit(scene_.lastMove->revision) &&
             sent_.size() == els.size()) {
    std::vector<std::size_t> rows;
    for (const std::string& id : scene_.lastMove->ids) {
      if (auto it = indexOf_->find(id); it != indexOf_->end()) rows.push_back(std::size_t(it->second));
    }
    rows = differing(std::move(rows));
    if (!rows.empty()) feeder.update_rows(els, rows, base);
    sent_ = els;
  } else if (scene_.lastTouched && oneEdit(scene_.lastTouched->revision) &&
             sent_.size() == els.size()) {
    std::vector<std::size_t> rows;
    for (std::int64_t i : scene_.lastTouched->indices) {
      if (i >= 0) rows.push_back(std::size_t(i));
    }
    rows = differing(std::move(rows));
    if (!rows.empty()) feeder.update_rows(els, rows, base);
    sent_ = els;
  } else if (!sent_.empty() && sent_.size() < els.size() &&
             std::equal(sent_.begin(), sent_.end(), els.begin())) {
    const std::size_t n = sent_.size();
    feeder.append_rows(els, n, base);
    auto index = std::make_shared<Index>(*indexOf_);
    for (std::size_t i = n; i < els.size(); ++i) (*index)[els[i].id()] = std::int64_t(i);
    indexOf_ = std::move(index);
    sent_ = els;
  } else if (sent_.size() == els.size() &&
             std::equal(sent_.begin(), sent_.end(), els.begin(), sameRowSource)) {
    std::vector<std::size_t> rows(els.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    rows = differing(std::move(rows));
    if (!rows.empty()) feeder.update_rows(els, rows, base);
    sent_ = els;
  } else {
    std::vector<std::int64_t> order(els.size(), -1);
    for (std::size_t j = 0; j < els.size(); ++j) {
      auto it = indexOf_->find(els[j].id());
      if (it == indexOf_->end() || it->second >= std::int64_t(sent_.size())) continue;
      if (sameRowSource(sent_[std::size_t(it->second)], els[j])) order[j] = it->second;
    }
    feeder.reconcile(order, els, base);
    sent_ = els;
    rebuildIndex();
    sentSelection_ = -1;  // rows moved: the selection's rows must be sent again
  }
  sentRevision_ = revision;
}

}  // namespace tessary_canvas
