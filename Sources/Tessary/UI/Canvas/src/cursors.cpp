// Cursors drawn on demand at twice the point size, each stroke laid twice: a wide white halo,
// then the dark line.
#include "tessary_canvas/cursors.hpp"

#include <cmath>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "tessary_canvas/mode_switch.hpp"

namespace tessary_canvas {
namespace cursors {

namespace {

constexpr double kScale = 2;  // device pixels per point of the drawn cursors

QPixmap canvas24() {
  QPixmap p(int(24 * kScale), int(24 * kScale));
  p.setDevicePixelRatio(kScale);
  p.fill(Qt::transparent);
  return p;
}

void strokeTwice(QPainter& g, const QPainterPath& path) {
  QPen pen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  g.strokePath(path, pen);
  pen.setColor(QColor::fromRgbF(0.12f, 0.16f, 0.22f, 1));
  pen.setWidthF(1.8);
  g.strokePath(path, pen);
}

QCursor resizeArrow(double degrees) {
  QPixmap p = canvas24();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // Drawn y up and turned counter-clockwise; the pixmap's y grows downwards.
  g.translate(12, 12);
  g.rotate(-degrees);
  QPainterPath path;
  path.moveTo(-8, 0), path.lineTo(8, 0);
  path.moveTo(-4.5, -3.5), path.lineTo(-8, 0), path.lineTo(-4.5, 3.5);
  path.moveTo(4.5, -3.5), path.lineTo(8, 0), path.lineTo(4.5, 3.5);
  strokeTwice(g, path);
  g.end();
  return QCursor(p, 12, 12);
}

QCursor rotationArrow() {
  QPixmap p = canvas24();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Clockwise in the flipped image from -28.3 to 15.9 degrees about (12, 12), radius 7.
  const double a0 = -28.30075576600638, a1 = 15.945395900922856;
  const QRectF box(5, 5, 14, 14);
  path.arcMoveTo(box, -a0);
  path.arcTo(box, -a0, -(360 - (a1 - a0)));
  path.moveTo(18, 4), path.lineTo(18, 9), path.lineTo(13, 9);
  strokeTwice(g, path);
  g.end();
  return QCursor(p, 12, 12);
}

QCursor magnifier(bool plus) {
  QPixmap p = canvas24();
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF lens(3, 3, 13, 13);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
  g.drawEllipse(lens);
  QPainterPath path;
  path.addEllipse(lens);
  path.moveTo(14.2, 14.2), path.lineTo(20.5, 20.5);
  path.moveTo(6.8, 9.5), path.lineTo(12.2, 9.5);
  if (plus) path.moveTo(9.5, 6.8), path.lineTo(9.5, 12.2);
  strokeTwice(g, path);
  g.end();
  return QCursor(p, 10, 10);  // (9.5, 9.5) rounded to the pixel grid
}

}  // namespace

const QCursor& pointer() {
  static const QCursor made = [] {
    const QString file = QDir(QCoreApplication::applicationDirPath()).filePath("Icons/zefra-cursor.pdf");
    QImage image;
    if (QFileInfo::exists(file) && image.load(file)) {
      return QCursor(QPixmap::fromImage(image), 2, 1);  // (1.65, 0.55) on the pixel grid
    }
    return QCursor(Qt::ArrowCursor);
  }();
  return made;
}

const std::array<QCursor, 4>& resize() {
  static const std::array<QCursor, 4> made{resizeArrow(90), resizeArrow(45), resizeArrow(0),
                                           resizeArrow(135)};
  return made;
}

const QCursor& rotate() {
  static const QCursor made = rotationArrow();
  return made;
}

const QCursor& zoomIn() {
  static const QCursor made = magnifier(true);
  return made;
}

const QCursor& zoomOut() {
  static const QCursor made = magnifier(false);
  return made;
}

}  // namespace cursors

namespace mode_switch {

std::optional<tessary_core::Camera> frame(const std::vector<Rect>& rects, double viewWidth,
                                          double viewHeight, double zoomMin, double zoomMax) {
  constexpr double kMargins = 96;  // 48 points on each side
  if (!(viewWidth > kMargins) || !(viewHeight > kMargins) || !(zoomMin <= zoomMax)) {
    return std::nullopt;
  }
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Rect& r : rects) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) ||
        !std::isfinite(r.height)) {
      continue;
    }
    const double ax = std::min(r.x, r.x + r.width), bx = std::max(r.x, r.x + r.width);
    const double ay = std::min(r.y, r.y + r.height), by = std::max(r.y, r.y + r.height);
    if (!any) {
      x0 = ax, y0 = ay, x1 = bx, y1 = by;
      any = true;
    } else {
      x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
    }
  }
  if (!any) return std::nullopt;
  const double zoom = std::clamp(std::min((viewWidth - kMargins) / std::max(x1 - x0, 1e-6),
                                          (viewHeight - kMargins) / std::max(y1 - y0, 1e-6)),
                                 zoomMin, zoomMax);
  return tessary_core::Camera{(x0 + x1) / 2 - viewWidth / 2 / zoom,
                              (y0 + y1) / 2 - viewHeight / 2 / zoom, zoom};
}

}  // namespace mode_switch
}  // namespace tessary_canvas
