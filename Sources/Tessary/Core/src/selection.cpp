#include "tessary_core/selection.hpp"

#include <cmath>
#include <numbers>

namespace tessary_core {

const std::array<std::array<int, 2>, 4> SelectionFrame::signs = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

Rect turnedBounds(const CanvasElement& e) {
  if (e.angle() == 0) return e.frame();
  const double c = std::fabs(std::cos(e.angle())), s = std::fabs(std::sin(e.angle()));
  const double w = c * e.width() + s * e.height(), h = s * e.width() + c * e.height();
  return {e.x() + e.width() / 2 - w / 2, e.y() + e.height() / 2 - h / 2, w, h};
}

std::optional<SelectionFrame> SelectionFrame::of(std::span<const CanvasElement> elements) {
  if (elements.empty()) return std::nullopt;
  if (elements.size() == 1) {
    const CanvasElement& e = elements.front();
    return SelectionFrame{{e.x() + e.width() / 2, e.y() + e.height() / 2}, e.width() / 2,
                          e.height() / 2, e.angle()};
  }
  Rect u = turnedBounds(elements.front());
  for (std::size_t i = 1; i < elements.size(); ++i) u = unite(u, turnedBounds(elements[i]));
  return SelectionFrame{{u.x + u.width / 2, u.y + u.height / 2}, u.width / 2, u.height / 2, 0};
}

Point SelectionFrame::local(Point uv) const {
  const double c = std::cos(angle), s = std::sin(angle);
  return {centre.x + c * uv.x - s * uv.y, centre.y + s * uv.x + c * uv.y};
}

Point SelectionFrame::corner(int i) const {
  const auto& sign = signs[static_cast<std::size_t>(i)];
  return local({sign[0] * halfWidth, sign[1] * halfHeight});
}

CanvasElement XForm::apply(const CanvasElement& e) const {
  const double cx = e.x() + e.width() / 2, cy = e.y() + e.height() / 2;
  const double ct = std::cos(th), st = std::sin(th);
  const double dx = cx - ax, dy = cy - ay;
  const double u = sx * (ct * dx + st * dy);
  const double v = sy * (ct * dy - st * dx);
  const double px0 = ax + ct * u - st * v, py0 = ay + st * u + ct * v;

  const double r = std::fabs(std::fmod(e.angle() - th, std::numbers::pi));
  const bool aligned = r < 1e-6 || std::fabs(r - std::numbers::pi) < 1e-6 ||
                       std::fabs(sx - sy) < 1e-9;
  const double mean = std::sqrt(std::fabs(sx * sy));
  const double wf = aligned ? std::fabs(sx) : mean;
  const double hf = aligned ? std::fabs(sy) : mean;

  const double cp = std::cos(phi), sp = std::sin(phi);
  const double qx = px + cp * (px0 - px) - sp * (py0 - py);
  const double qy = py + sp * (px0 - px) + cp * (py0 - py);

  CanvasElement out = e;
  CanvasElement::Fields& f = out.edit();
  f.angle = e.angle() + phi;
  if (e.isMedia() && aligned) {
    if (sx < 0) f.flipX = !f.flipX;
    if (sy < 0) f.flipY = !f.flipY;
  }
  f.width = e.width() * wf;
  f.height = e.height() * hf;
  f.x = qx - f.width / 2;
  f.y = qy - f.height / 2;
  return out;
}

}  // namespace tessary_core
