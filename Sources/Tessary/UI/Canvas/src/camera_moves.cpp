// Camera moves of the canvas (jump, glide, stop, zoom about a point, zoom to an element or the
// board) and the timing of interactive gestures, one line per gesture in "gesture.log".
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/files.hpp"
#include "tessary_core/scene_store.hpp"
#include "zefra_engine/ce_tel.h"

namespace tessary_canvas {

using tessary_core::Camera;
using tessary_core::Point;

std::optional<bool> CanvasView::testReduceMotion;

namespace {

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t counterDelta(std::uint64_t start, std::uint64_t end) {
  return end < start ? end : end - start;  // a restarted renderer counts from zero again
}

double physicalFootprintMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

void writeGestureLine(const std::filesystem::path& file, const std::string& line) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::string stamped =
      QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() + " " + line + "\n";
  std::ofstream out(file, std::ios::app);
  if (!out) out.open(file, std::ios::trunc);
  out << stamped;
}

}  // namespace

bool CanvasView::reducedMotion() const {
  // The desktop offers no reduce-motion setting to the toolkit here; the test override decides.
  return testReduceMotion.value_or(false);
}

void CanvasView::applyCamera(const Camera& c) { scene_.setCamera(c); }

void CanvasView::glideCamera(const Camera& c, double seconds) {
  if (engine_ && !reducedMotion() && seconds > 0 && width() > 0) {
    const double target[3] = {c.originX, c.originY, c.zoom};
    ce_camera_glide(engine_, target, seconds, width(), height());
    engineCamera_ = c;  // the glide's own target: the sync's camera lets it go on
    applyCamera(c);
    return;
  }
  stopCameraGlide();
  applyCamera(c);
}

void CanvasView::stopCameraGlide() {
  if (!engine_) return;
  double at[3] = {0, 0, 1};
  if (ce_camera_stop(engine_, at)) applyCamera({at[0], at[1], at[2]});
}

void CanvasView::zoom(double factor, Point v) {
  const Camera c = scene_.camera();
  const double z = std::clamp(factor * c.zoom, 0.002, 40.0);
  applyCamera({c.originX + v.x / c.zoom - v.x / z, c.originY + v.y / c.zoom - v.y / z, z});
}

void CanvasView::zoomTo(const tessary_core::CanvasElement& e) {
  const double w = std::max(e.width(), 1e-6), h = std::max(e.height(), 1e-6);
  const double z = std::clamp(std::min(height() / h, width() / w) * 0.8, 0.002, 40.0);
  applyCamera({e.x() + e.width() / 2 - width() / 2.0 / z,
               e.y() + e.height() / 2 - height() / 2.0 / z, z});
}

void CanvasView::zoomToFit(bool animated, double seconds) {
  const auto& els = scene_.doc.elements;
  if (!engine_ || els.empty() || width() <= 0) return;
  double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const tessary_core::CanvasElement& e : els) {
    x0 = std::min(x0, e.x());
    y0 = std::min(y0, e.y());
    x1 = std::max(x1, e.x() + e.width());
    y1 = std::max(y1, e.y() + e.height());
  }
  const double w = x1 - x0, h = y1 - y0;
  if (!(w > 0)) return;
  // A one-line board (no height) still fits by its width.
  const double byHeight = h > 0 ? height() / h : std::numeric_limits<double>::infinity();
  const double z = std::min(byHeight, width() / w) * 0.92;
  const Camera c{(x0 + x1) / 2 - width() / 2.0 / z, (y0 + y1) / 2 - height() / 2.0 / z, z};
  if (animated) {
    glideCamera(c, seconds);
  } else {
    applyCamera(c);
  }
}

// ---- gesture timing --------------------------------------------------------------------------

void CanvasView::gestureBegin(const std::string& name) {
  if (!engine_) return;
  CeStats st{};
  ce_stats(engine_, &st);
  gestureName_ = name;
  gestureStart_.emplace(nowSeconds(), st);
  eventGaps_.clear();
  lastEvent_ = 0;
  panFingers_ = panMomentum_ = Point{};
  panCamera_ = scene_.camera();
}

void CanvasView::gestureEvent(double seconds) {
  if (lastEvent_ > 0) eventGaps_.push_back((seconds - lastEvent_) * 1000);
  lastEvent_ = seconds;
}

void CanvasView::gestureTick(const std::optional<std::string>& name, bool ended) {
  if (!gestureName_ && name) gestureBegin(*name);
  gestureEvent(nowSeconds());
  gestureIdle_.reset();  // cancels the pending end
  if (ended) {
    gestureEnd();
    return;
  }
  auto idle = std::make_shared<int>(0);
  gestureIdle_ = idle;
  std::weak_ptr<int> pending = idle, alive = alive_;
  QTimer::singleShot(300, this, [this, pending, alive] {
    if (!alive.expired() && !pending.expired()) gestureEnd();
  });
}

void CanvasView::gestureEnd() {
  if (!gestureName_ || !gestureStart_ || !engine_) return;
  const std::string name = *std::exchange(gestureName_, std::nullopt);
  gestureIdle_.reset();
  CeStats end{};
  ce_stats(engine_, &end);
  const CeStats& start = gestureStart_->second;
  const double seconds = nowSeconds() - gestureStart_->first;
  std::vector<double> gaps = eventGaps_;
  std::sort(gaps.begin(), gaps.end());
  const Camera cam = scene_.camera();

  std::string line = name + " " + format("%.2f", seconds) + " s \u00B7 zoom " +
                     format("%.4f", cam.zoom);
  line += " \u00B7 frames " + std::to_string(counterDelta(start.active_frames, end.active_frames)) +
          ", dropped " + std::to_string(counterDelta(start.dropped, end.dropped));
  line += " (longest " + format("%.1f", end.interval_ms_max) + " ms) \u00B7 engine cpu max " +
          format("%.2f", end.cpu_ms_max) + " ms \u00B7 blank frames " +
          std::to_string(counterDelta(start.blank_frames, end.blank_frames));
  line += " \u00B7 input gap median " + format("%.1f", gaps.empty() ? 0 : gaps[gaps.size() / 2]) +
          " ms max " + format("%.1f", gaps.empty() ? 0 : gaps.back()) + " ms \u00B7 drawn " +
          std::to_string(end.drawn) + " \u00B7 RAM " + format("%.0f", physicalFootprintMiB()) +
          " MB";
  if (name == "scroll" && panCamera_ && std::abs(panCamera_->zoom - cam.zoom) <= 1e-9) {
    const double fingers = std::hypot(panFingers_.x, panFingers_.y);
    const double momentum = std::hypot(panMomentum_.x, panMomentum_.y);
    const double both = std::hypot(panFingers_.x + panMomentum_.x, panFingers_.y + panMomentum_.y);
    const double v =
        cam.zoom * std::hypot(cam.originX - panCamera_->originX, cam.originY - panCamera_->originY);
    line += " \u00B7 fingers " + format("%.0f", fingers) + " pt + momentum " +
            format("%.0f", momentum) + " pt \u2192 view " + format("%.0f", v) + " pt (" +
            format("%.2f", v / std::max(both, 1.0)) + "\u00D7)";
  }
  double hz = 0;
  if (QWidget* w = window()) {
    if (QScreen* screen = w->screen()) hz = screen->refreshRate();
    if (w->isFullScreen()) {
      line += " \u00B7 full screen";
    } else {
      line += " \u00B7 window " + format("%.0f", w->width()) + "\u00D7" +
              format("%.0f", w->height()) + " pt";
    }
    line += " \u00B7 " + format("%.0f", hz) + " Hz \u00B7 " +
            (occluded_ ? "occluded" : "visible");
  }
  const std::filesystem::path file =
      gestureLogPath.empty() ? tessary_core::files::cachesRoot() / "gesture.log" : gestureLogPath;
  writeGestureLine(file, line);
  ce_tel_gesture(name.c_str(), counterDelta(start.active_frames, end.active_frames), seconds,
                 end.interval_ms_max, hz);
}

}  // namespace tessary_canvas
