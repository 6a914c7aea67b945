#include <charconv>
#include <cmath>
#include <limits>

#include "zefra_core/geom.hpp"

namespace zefra_core::geom {

R empty_rect() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {inf, inf, 0, 0};
}

bool is_empty(const R& r) { return std::isinf(r.x) || std::isinf(r.y); }

R normalized(const R& r) {
  R out = r;
  if (out.width < 0) {
    out.x += out.width;
    out.width = -out.width;
  }
  if (out.height < 0) {
    out.y += out.height;
    out.height = -out.height;
  }
  return out;
}

R inset(const R& r, double d) {
  if (is_empty(r)) return r;
  R out = normalized(r);
  out.y += d;
  out.height -= 2 * d;
  if (out.height < 0) return empty_rect();
  return out;
}

R unite(const R& a, const R& b) {
  if (is_empty(a)) return b;
  if (is_empty(b)) return a;
  const R l = normalized(a);
  const R r = normalized(b);
  const double x0 = std::min(l.x, r.x);
  const double y0 = std::min(l.y, r.y);
  const double x1 = std::max(l.x + l.width, r.x + r.width);
  const double y1 = std::max(l.y + l.height, r.y + r.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool contains(const R& r, double px, double py) {
  if (is_empty(r)) return false;
  const R n = normalized(r);
  return n.x <= px && px < n.x + n.width && n.y <= py && py < n.y + n.height;
}

namespace {

void number(std::string& out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
    return;
  }
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, ec == std::errc() ? end : buf);
}

}  // namespace

std::string svg_text(const Path& path) {
  std::string out;
  for (const Cmd& c : path) {
    int count = 0;
    switch (c.kind) {
      case Cmd::Kind::Move:
        out += 'M';
        count = 1;
        break;
      case Cmd::Kind::Line:
        out += 'L';
        count = 1;
        break;
      case Cmd::Kind::Cubic:
        out += 'C';
        count = 3;
        break;
      case Cmd::Kind::Close:
        out += 'Z';
        break;
    }
    for (int i = 0; i < count; ++i) {
      if (i > 0) out += ' ';
      number(out, c.p[static_cast<std::size_t>(i)].x);
      out += ' ';
      number(out, c.p[static_cast<std::size_t>(i)].y);
    }
  }
  return out;
}

}  // namespace zefra_core::geom
