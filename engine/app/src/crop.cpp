#include "zefra_app/crop.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "zefra_app/input.hpp"

namespace zefra_app::crop {

namespace {

constexpr double kTiny = 1e-9;
constexpr Colour kWhite = {1, 1, 1, 1};

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, double k) { return {a.x * k, a.y * k}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double len(Point a) { return std::hypot(a.x, a.y); }
Point rot(Point v, double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
Point about(Point p, Point centre, double angle) { return add(centre, rot(sub(p, centre), angle)); }
Point centre_of(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
Rect centred(Point c, double w, double h) { return {c.x - w / 2, c.y - h / 2, w, h}; }
bool no_angle(double a) { return std::abs(a) <= kTiny; }

// Corners top-left, top-right, bottom-right, bottom-left, then the edge midpoints top, right,
// bottom, left.
std::array<Point, 8> handle_points(const Rect& r) {
  double x1 = r.x + r.w, y1 = r.y + r.h, mx = r.x + r.w / 2, my = r.y + r.h / 2;
  return {{{r.x, r.y}, {x1, r.y}, {x1, y1}, {r.x, y1}, {mx, r.y}, {x1, my}, {mx, y1}, {r.x, my}}};
}

// Axis-aligned bounds of r turned by `angle` about its centre.
Rect turned_bounds(const Rect& r, double angle) {
  double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
  return centred(centre_of(r), r.w * c + r.h * s, r.w * s + r.h * c);
}

// Largest fraction t in [0, 1] (30 halvings) for which ok(t) holds, assuming ok(0).
template <class F>
double largest_fraction(F ok) {
  if (ok(1.0)) return 1;
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    double mid = (lo + hi) / 2;
    (ok(mid) ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace

void Shapes::put(int kind, const Style& s, double cx, double cy, double hw, double hh, double angle) {
  const Colour none = {0, 0, 0, 0};
  const auto& st = s.stroke ? *s.stroke : none;
  const auto& fi = s.fill ? *s.fill : none;
  const float f[21] = {float(kind), s.crisp ? 4.0f : 0.0f, float(cx), float(cy), 0, 0, float(hw),
                       float(hh), float(std::cos(angle)), float(std::sin(angle)), st[0], st[1],
                       st[2], st[3], fi[0], fi[1], fi[2], fi[3], s.stroke ? float(s.width) : 0.0f,
                       float(s.param[0]), float(s.param[1])};
  v.insert(v.end(), f, f + 21);
}

void Shapes::dot(std::optional<Colour> fill, std::optional<Colour> stroke, double x, double y,
                 double diameter, double width) {
  Style s;
  s.width = width;
  s.param[0] = diameter / 2;
  s.fill = fill;
  s.stroke = stroke;
  put(2, s, x, y, diameter / 2, diameter / 2, 0);
}

void Shapes::line(Colour colour, double x0, double y0, double x1, double y1, double width) {
  if (x0 == x1 && y0 == y1) return;
  Style s;
  s.width = width;
  s.param[1] = -1;
  s.stroke = colour;
  put(0, s, (x0 + x1) / 2, (y0 + y1) / 2, std::hypot(x1 - x0, y1 - y0) / 2, 0,
      std::atan2(y1 - y0, x1 - x0));
}

void Shapes::rect(const Rect& r0, const Style& s) {
  Rect r = r0.normalized();
  put(0, s, r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, 0);
}

Rect crop_resize(int handle, const Rect& window, const Rect& bounds, bool keep_ratio,
                 bool from_centre, double dx, double dy) {
  static constexpr int kG[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
  static constexpr int kF[8] = {-1, -1, 1, 1, -1, 0, 1, 0};
  const int g = kG[handle & 7], f = kF[handle & 7];
  const Rect w0 = window.normalized(), b = bounds.normalized();
  const Point c = centre_of(w0);
  // Room along one axis for sign s: from the centre both ways, else from the fixed edge.
  auto room = [&](int s, double lo, double size, double centre, double b_lo, double b_hi) {
    if (from_centre || s == 0) return 2 * std::min(b_hi - centre, centre - b_lo);
    return s > 0 ? b_hi - lo : lo + size - b_lo;
  };
  const double room_w = room(g, w0.x, w0.w, c.x, b.x, b.x + b.w);
  const double room_h = room(f, w0.y, w0.h, c.y, b.y, b.y + b.h);
  const double k = from_centre ? 2 : 1;
  double nw = g == 0 ? w0.w : std::max(w0.w + k * g * dx, 8.0);
  double nh = f == 0 ? w0.h : std::max(w0.h + k * f * dy, 8.0);
  if (keep_ratio) {
    double ratio = w0.w / std::max(w0.h, kTiny);
    if (g != 0 && (f == 0 || ratio < nw / nh)) nh = nw / ratio;
    else nw = nh * ratio;
    double s = std::min({room_w / nw, room_h / nh, 1.0});
    nw *= s;
    nh *= s;
  } else {
    nw = std::min(nw, room_w);
    nh = std::min(nh, room_h);
  }
  auto place = [&](int s, double lo, double size, double centre, double n) {
    if (from_centre || s == 0) return centre - n / 2;
    return s > 0 ? lo : lo + size - n;
  };
  Rect out{place(g, w0.x, w0.w, c.x, nw), place(f, w0.y, w0.h, c.y, nh), nw, nh};
  return out.normalized();
}

Point Session::to_board(Point local) const { return about(local, pivot, element_angle); }
Point Session::to_local(Point board) const { return about(board, pivot, -element_angle); }

Session Session::begin(uint32_t row, const Rect& box, std::optional<Rect> source, bool has_crop_angle,
                       double element_angle, double crop_angle) {
  Session s;
  Rect src = source ? source->normalized() : Rect{0, 0, 1, 1};
  s.row = row;
  s.window = box.normalized();
  s.pivot = centre_of(s.window);
  s.element_angle = element_angle;
  s.crop_angle = has_crop_angle ? crop_angle : 0;
  double pw = s.window.w / std::max(src.w, kTiny), ph = s.window.h / std::max(src.h, kTiny);
  Point off{(src.x + src.w / 2 - 0.5) * pw, (src.y + src.h / 2 - 0.5) * ph};
  s.picture = centred(sub(centre_of(s.window), rot(off, s.crop_angle)), pw, ph);
  return s;
}

bool Session::covers(const Rect& win, const Rect& pic0) const {
  const Rect pic = pic0.normalized();
  const Point pc = centre_of(pic);
  constexpr double e = 1e-6;
  for (Point q : handle_points(win.normalized())) {
    Point m = about(q, pc, -crop_angle);
    if (m.x < pic.x - e || m.x >= pic.x + pic.w + e || m.y < pic.y - e || m.y >= pic.y + pic.h + e)
      return false;
  }
  return true;
}

void Session::cover_window() {
  if (covers(window, picture)) return;
  const Point wc = centre_of(window), pc = centre_of(picture);
  auto scaled = [&](double k) {
    return centred(add(wc, mul(sub(pc, wc), k)), picture.w * k, picture.h * k);
  };
  double hi = 2;
  while (!covers(window, scaled(hi)) && hi < 10000) hi *= 2;
  double lo = 1;
  for (int i = 0; i < 40; ++i) {
    double mid = (lo + hi) / 2;
    (covers(window, scaled(mid)) ? hi : lo) = mid;
  }
  picture = scaled(hi);
}

void Session::set_ratio(double r) {
  if (!(r > 0)) r = picture.w / std::max(picture.h, kTiny);
  const double tw = std::min(r * picture.h, picture.w), th = tw / r;
  const Point wc = centre_of(window);
  if (no_angle(crop_angle)) {
    auto clamp = [](double v, double lo, double hi) { return std::max(lo, std::min(hi, v)); };
    window = {clamp(wc.x - tw / 2, picture.x, picture.x + picture.w - tw),
              clamp(wc.y - th / 2, picture.y, picture.y + picture.h - th), tw, th};
  } else {
    auto fits = [&](double s) { return covers(centred(wc, tw * s, th * s), picture); };
    double lo = 0, hi = 1;
    if (fits(1)) {
      lo = 1;
    } else {
      for (int i = 0; i < 40; ++i) {
        double mid = (lo + hi) / 2;
        (fits(mid) ? lo : hi) = mid;
      }
    }
    double s = std::max(lo, 0.001);
    window = centred(wc, tw * s, th * s);
  }
  cover_window();
}

Session::Hit Session::grab(double x, double y, double zoom) const {
  const Point p = to_local({x, y});
  const double tol = 8 / zoom;
  const auto hs = handle_points(window);
  for (int i = 0; i < 8; ++i)
    if (len(sub(p, hs[size_t(i)])) <= tol) return {Grab::Handle, i, 0};
  const bool inside = p.x >= window.x && p.x <= window.x + window.w && p.y >= window.y &&
                      p.y <= window.y + window.h;
  if (!inside) {
    for (int i = 0; i < 4; ++i) {
      double d = len(sub(p, hs[size_t(i)]));
      if (d > tol && d <= 28 / zoom) {
        Point wc = to_board(centre_of(window));
        return {Grab::Rotate, 0, std::atan2(y - wc.y, x - wc.x)};
      }
    }
  }
  const Point m = about(p, centre_of(picture), -crop_angle);
  if (m.x >= picture.x - tol && m.x <= picture.x + picture.w + tol && m.y >= picture.y - tol &&
      m.y <= picture.y + picture.h + tol)
    return {Grab::Pan, 0, 0};
  return {};
}

bool Session::drag_to(bool control, bool option, bool shift, double x, double y) {
  const Point d = rot(sub({x, y}, press), -element_angle);
  switch (held.grab) {
    case Grab::Handle: {
      if (no_angle(crop_angle)) {
        window = crop_resize(held.handle, press_window, picture, !control, option, d.x, d.y);
        return false;
      }
      Rect b = turned_bounds(picture, crop_angle);
      constexpr double g = 100000;
      b = {b.x - g, b.y - g, b.w + 2 * g, b.h + 2 * g};
      auto at = [&](double t) {
        return crop_resize(held.handle, press_window, b, !control, option, d.x * t, d.y * t);
      };
      window = at(largest_fraction([&](double t) { return covers(at(t), picture); }));
      return false;
    }
    case Grab::Pan: {
      if (no_angle(crop_angle)) {
        auto axis = [](double origin, double size, double w_lo, double w_size) {
          return std::max(w_lo + w_size - size, std::min(w_lo, origin));
        };
        picture.x = axis(press_picture.x + d.x, picture.w, window.x, window.w);
        picture.y = axis(press_picture.y + d.y, picture.h, window.y, window.h);
        return true;
      }
      auto at = [&](double t) {
        Rect r = press_picture;
        r.x += d.x * t, r.y += d.y * t;
        return r;
      };
      picture = at(largest_fraction([&](double t) { return covers(window, at(t)); }));
      return true;
    }
    case Grab::Rotate: {
      const Point wc = to_board(centre_of(window));
      double a = press_crop_angle + (std::atan2(y - wc.y, x - wc.x) - held.angle);
      if (shift) {
        constexpr double step = std::numbers::pi / 12;
        a = std::round(a / step) * step;
      }
      const double change = a - press_crop_angle;
      crop_angle = a;
      picture = centred(about(centre_of(press_picture), centre_of(window), change), press_picture.w,
                        press_picture.h);
      cover_window();
      return true;
    }
    case Grab::None: return false;
  }
  return false;
}

Placed Session::placed() const {
  Point c = to_board(centre_of(window));
  return {c.x - window.w / 2, c.y - window.h / 2, window.w, window.h, element_angle + crop_angle};
}

Applied Session::applied() const {
  Applied out;
  Placed p = placed();
  out.box = {p.x, p.y, p.w, p.h};
  out.angle = element_angle;
  const Point q = about(centre_of(window), centre_of(picture), -crop_angle);
  const double fw = window.w / picture.w, fh = window.h / picture.h;
  out.crop = Rect{(q.x - picture.x) / picture.w - fw / 2, (q.y - picture.y) / picture.h - fh / 2,
                  fw, fh}.normalized();
  out.has_crop_angle = !no_angle(crop_angle);
  out.crop_angle = crop_angle;
  constexpr double e = 1e-6;
  const bool whole = std::abs(out.crop.x) < e && std::abs(out.crop.y) < e &&
                     std::abs(out.crop.w - 1) <= e && std::abs(out.crop.h - 1) <= e;
  out.cropped = out.has_crop_angle || !whole;
  return out;
}

Shapes Session::chrome(const CropStyle& cs) const {
  Shapes out;
  auto box = [&](const Style& s, const Rect& r, double angle) {
    Point c = to_board(centre_of(r));
    out.put(0, s, c.x, c.y, r.w / 2, r.h / 2, angle);
  };
  auto line = [&](Colour c, Point a, Point b, double width) {
    a = to_board(a), b = to_board(b);
    out.line(c, a.x, a.y, b.x, b.y, width);
  };
  const Rect& w = window;
  const Rect b = turned_bounds(picture, crop_angle);
  Style dim;
  dim.fill = Colour{0, 0, 0, 0.55f};
  dim.crisp = no_angle(element_angle) && no_angle(crop_angle);
  const double wx1 = w.x + w.w, wy1 = w.y + w.h, bx1 = b.x + b.w, by1 = b.y + b.h;
  for (Rect band : {Rect{b.x, b.y, b.w, w.y - b.y}, Rect{b.x, wy1, b.w, by1 - wy1},
                    Rect{b.x, w.y, w.x - b.x, w.h}, Rect{wx1, w.y, bx1 - wx1, w.h}})
    if (band.w > 0 && band.h > 0) box(dim, band, element_angle);
  const Colour thirds = {1, 1, 1, 0.5f};
  for (double k : {1.0 / 3, 2.0 / 3}) line(thirds, {w.x + w.w * k, w.y}, {w.x + w.w * k, wy1}, 0.5);
  for (double k : {1.0 / 3, 2.0 / 3}) line(thirds, {w.x, w.y + w.h * k}, {wx1, w.y + w.h * k}, 0.5);
  Style outline;
  outline.stroke = kWhite;
  outline.width = 1.5;
  box(outline, w, element_angle);
  Style pic;
  pic.stroke = Colour{1, 1, 1, 0.35f};
  pic.width = 1;
  box(pic, picture, element_angle + crop_angle);
  Style dot;
  dot.stroke = cs.stroke;
  dot.fill = cs.fill;
  dot.width = 1;
  dot.param[0] = 2;
  for (Point h : handle_points(w)) {
    Point c = to_board(h);
    out.put(2, dot, c.x, c.y, 4, 4, 0);
  }
  return out;
}

Rect Fill::image() const {
  double w = shape.w / std::max(scale[0], kTiny), h = shape.h / std::max(scale[1], kTiny);
  return {shape.x - offset[0] * w, shape.y - offset[1] * h, w, h};
}

Fill::Grab Fill::press(double x, double y, double zoom) {
  snapshot = {offset[0], offset[1], scale[0], scale[1], shape.x, shape.y, shape.w, shape.h};
  const double tol = 6 / zoom;
  const Point p{x, y};
  auto corner_grab = [&](const Rect& r, Grab kind) {
    const auto hs = handle_points(r.normalized());
    for (size_t i = 0; i < 4; ++i) {
      if (len(sub(p, hs[i])) <= tol) {
        held = kind;
        anchor = hs[(i + 2) % 4];
        grabbed = hs[i];
        return true;
      }
    }
    return false;
  };
  const Rect img = image().normalized();
  if (corner_grab(img, Grab::Scale)) return held;
  if (corners && corner_grab(shape, Grab::Corner)) return held;
  if (x >= img.x && x <= img.x + img.w && y >= img.y && y <= img.y + img.h) {
    held = Grab::Pan;
    anchor = grabbed = p;
    return held;
  }
  held = Grab::None;
  return held;
}

std::array<double, 4> Fill::drag_numbers(Point p) const {
  switch (held) {
    case Grab::Pan: return {p.x - anchor.x, p.y - anchor.y, 0, 0};
    case Grab::Scale: {
      Point g = sub(grabbed, anchor);
      return {anchor.x, anchor.y, dot(sub(p, anchor), g) / std::max(dot(g, g), kTiny), 0};
    }
    case Grab::Corner:
      return {std::min(anchor.x, p.x), std::min(anchor.y, p.y), std::abs(p.x - anchor.x),
              std::abs(p.y - anchor.y)};
    case Grab::None: break;
  }
  return {0, 0, 0, 0};
}

Shapes Fill::chrome(const Colour& c) const {
  Shapes out;
  const Rect img = image().normalized();
  Style s;
  s.width = 1;
  s.stroke = Colour{c[0], c[1], c[2], 0.6f};
  out.rect(img, s);
  s.stroke = c;
  out.rect(shape, s);
  const auto ic = handle_points(img);
  for (size_t i = 0; i < 4; ++i) out.dot(kWhite, c, ic[i].x, ic[i].y, 8, 1);
  if (corners) {
    const auto hs = handle_points(shape.normalized());
    for (size_t i = 0; i < 4; ++i) out.dot(c, kWhite, hs[i].x, hs[i].y, 8, 1.5);
  }
  return out;
}

Point Gradient::at(Point u) const {
  Point off{(u.x - 0.5) * box.w, (u.y - 0.5) * box.h};
  return add(centre_of(box), rot(off, angle));
}

Point Gradient::unit(Point p) const {
  Point off = rot(sub(p, centre_of(box)), -angle);
  auto safe = [](double v) { return std::abs(v) > kTiny ? v : (v < 0 ? -kTiny : kTiny); };
  return {off.x / safe(box.w) + 0.5, off.y / safe(box.h) + 0.5};
}

std::vector<Point> Gradient::geometry() const {
  const Point s = at(start), e = at(end), w = at(width);
  std::vector<Point> out = {s, e, w};
  for (const Stop& st : stops) {
    if (type == 2) {
      double t = 2 * std::numbers::pi * st.position;
      out.push_back(add(s, add(mul(sub(e, s), std::cos(t)), mul(sub(w, s), std::sin(t)))));
    } else {
      out.push_back(add(s, mul(sub(e, s), st.position)));
    }
  }
  return out;
}

std::optional<int> Gradient::hit(double cam_x, double cam_y, double zoom, double vx, double vy) const {
  const auto g = geometry();
  auto near = [&](Point p, double r) {
    return std::hypot((p.x - cam_x) * zoom - vx, (p.y - cam_y) * zoom - vy) <= r;
  };
  if (near(g[0], 6)) return 0;
  if (near(g[1], 6)) return 1;
  if (type != 0 && near(g[2], 6)) return 2;
  for (size_t i = g.size(); i-- > 3;)
    if (near(g[i], 7)) return 10 + int(i - 3);
  return std::nullopt;
}

std::optional<Gradient::Step> Gradient::dragged(int code, double x, double y) const {
  const Point p{x, y}, s = at(start), e = at(end), w = at(width);
  const Point axis = sub(e, s), wv = sub(w, s);
  const double A = std::max(len(axis), kTiny), N = len(wv);
  Step out{stops, start, end, width, selected};
  switch (code) {
    case 0: {
      Point d = sub(p, s);
      out.start = unit(p), out.end = unit(add(e, d)), out.width = unit(add(w, d));
      return out;
    }
    case 1: {
      Point v = sub(p, s);
      Point r = cross(axis, wv) >= 0 ? Point{-v.y, v.x} : Point{v.y, -v.x};
      out.end = unit(p);
      out.width = unit(add(s, mul(r, N / A)));
      return out;
    }
    case 2: {
      Point d = N > kTiny ? mul(wv, 1 / N) : mul(Point{-axis.y, axis.x}, 1 / A);
      out.width = unit(add(s, mul(d, std::max(dot(sub(p, s), d), 1.0))));
      return out;
    }
    default: break;
  }
  const int i = code - 10;
  if (i < 0 || size_t(i) >= stops.size()) return std::nullopt;
  const Point v = sub(p, s);
  double pos;
  if (type == 2) {
    const double c = cross(axis, wv);
    if (std::abs(c) <= kTiny) return std::nullopt;
    const double alpha = cross(v, wv) / c, beta = cross(axis, v) / c;
    pos = std::atan2(beta, alpha) / (2 * std::numbers::pi);
    if (pos < 0) pos += 1;
  } else {
    pos = dot(v, axis) / (A * A);
  }
  pos = std::round(std::clamp(pos, 0.0, 1.0) * 1000) / 1000;
  Stop moved{pos, stops[size_t(i)].colour};
  out.stops.erase(out.stops.begin() + i);
  auto it = std::upper_bound(out.stops.begin(), out.stops.end(), pos,
                             [](double v0, const Stop& st) { return v0 < st.position; });
  out.selected = int(it - out.stops.begin());
  out.stops.insert(it, moved);
  return out;
}

}  // namespace zefra_app::crop

namespace zefra_app::input {

namespace {

using Grab = crop::Session::Grab;

void crop_action(Answer& a, int32_t code) {
  a.action.kind = Action::Kind::Crop;
  a.action.out = draw::Out{};
  a.action.out.code = code;
  a.action.out.first = a.action.out.second = 0;
}

void window_action(Answer& a, const crop::Placed& w) {
  crop_action(a, 0);
  auto& o = a.action.out;
  o.box[0] = w.x, o.box[1] = w.y, o.box[2] = w.w, o.box[3] = w.h;
  o.angle = w.angle;
}

int hover_code(const crop::Session::Hit& h) {
  switch (h.grab) {
    case Grab::None: return 0;
    case Grab::Pan: return 3;
    case Grab::Rotate: return 1;
    case Grab::Handle: return h.handle < 4 ? 1 : (h.handle % 2 == 0 ? 7 : 6);
  }
  return 0;
}

}  // namespace

void App::push_crop_chrome() { chrome_out.emplace_back(40, crop_->chrome(crop_style).v); }

crop::Placed App::crop_begin(uint32_t row, const board::Rect& box, std::optional<board::Rect> source,
                             bool has_crop_angle, double element_angle, double crop_angle) {
  crop_ = crop::Session::begin(row, box, source, has_crop_angle, element_angle, crop_angle);
  push_crop_chrome();
  return crop_->placed();
}

std::optional<crop::Placed> App::crop_set(bool angle, double value) {
  if (!crop_) return std::nullopt;
  if (angle) {
    double w = std::fmod(value + 180, 360);
    if (w <= 0) w += 360;
    crop_->crop_angle = -(w - 180) * std::numbers::pi / 180;
    crop_->cover_window();
  } else {
    crop_->set_ratio(value);
  }
  push_crop_chrome();
  return crop_->placed();
}

void App::crop_window(const board::Rect& r) {
  if (!crop_) return;
  crop_->window = r.normalized();
  push_crop_chrome();
}

std::optional<crop::Applied> App::crop_end(bool apply) {
  if (!crop_) return std::nullopt;
  crop::Applied out = crop_->applied();
  crop_.reset();
  chrome_out.emplace_back(40, std::vector<float>{});
  if (!apply) return std::nullopt;
  return out;
}

void App::set_fill_crop(const FillRecord& r) {
  if (r.flag == 2) {
    fill_.reset();
    fill_target_.reset();
    chrome_out.emplace_back(65, std::vector<float>{});
    return;
  }
  crop::Fill f = fill_ ? *fill_ : crop::Fill{};
  f.shape = r.shape;
  std::copy_n(r.offset, 2, f.offset);
  std::copy_n(r.scale, 2, f.scale);
  f.corners = r.flag != 0;
  fill_ = f;
  fill_target_ = r.element;
  chrome_out.emplace_back(65, fill_->chrome(crop_style.fill_crop).v);
}

void App::crop_down(const InputEvent& e, Answer& a) {
  if (!crop_) return;
  a.handled = true;
  const Point p = e.board_point();
  crop::Session& s = *crop_;
  const crop::Session::Hit hit = s.grab(p.x, p.y, e.zoom);
  if (hit.grab == Grab::None) return crop_action(a, 2);
  s.held = hit;
  s.press = p;
  s.press_window = s.window;
  s.press_picture = s.picture;
  s.press_crop_angle = s.crop_angle;
  crop_action(a, 3);
  if (hit.grab == Grab::Pan) {
    a.cursor = 4;
    crop_cursor_kept_ = true;
  }
}

void App::fill_crop_down(const InputEvent& e, Answer& a) {
  if (!fill_) return;
  const Point p = e.board_point();
  a.handled = true;
  crop_action(a, fill_->press(p.x, p.y, e.zoom) == crop::Fill::Grab::None ? 12 : 10);
}

void App::fill_crop_key(uint16_t key, Answer& a) {
  if (!fill_ || (key != 36 && key != 53 && key != 76)) return;
  a.handled = true;
  crop_action(a, 13);
}

void App::gradient_down(const InputEvent& e, Answer& a) {
  if (!gradient) return;
  crop::Gradient& g = *gradient;
  const auto code = g.hit(e.cam_x, e.cam_y, e.zoom, e.view.x, e.view.y);
  if (!code) return;
  std::optional<int> candidate;
  if (*code < 10) {
    const auto pts = g.geometry();
    for (size_t i = 3; i < pts.size() && !candidate; ++i)
      if (std::hypot((pts[i].x - e.cam_x) * e.zoom - e.view.x, (pts[i].y - e.cam_y) * e.zoom - e.view.y) <= 7)
        candidate = int(i - 3);
  } else {
    candidate = *code - 10;
  }
  crop_action(a, 20);
  a.action.out.first = *code;
  a.action.out.second = -1;
  if (candidate && *candidate != g.selected) {
    g.selected = *candidate;
    a.action.out.second = *candidate;
  }
  gradient_drag_ = true;
  gradient_code_ = *code;
  a.handled = true;
}

bool App::crop_holds() const {
  return gradient_drag_ || (crop_ && crop_->held.grab != Grab::None) ||
         (fill_ && fill_->held != crop::Fill::Grab::None);
}

void App::crop_step(const InputEvent& e, Answer& a) {
  const Point p = e.board_point();
  const bool up = e.kind == CE_KIND_UP;
  if (crop_ && (crop_->held.grab != Grab::None || e.stage == CE_STAGE_CROP)) {
    if (up) {
      crop_->held = {};
      a.cursor = 3;
      crop_cursor_kept_ = true;
      return;
    }
    if (crop_->held.grab == Grab::None) return;
    const bool handle = crop_->held.grab == Grab::Handle;
    crop_->drag_to(e.control(), e.option(), e.shift(), p.x, p.y);
    if (handle) crop_action(a, 1);
    else window_action(a, crop_->placed());
    push_crop_chrome();
    return;
  }
  if (fill_ && fill_->held != crop::Fill::Grab::None) {
    crop_action(a, 11);
    auto& o = a.action.out;
    o.first = fill_->held == crop::Fill::Grab::Pan ? 0 : fill_->held == crop::Fill::Grab::Scale ? 1 : 2;
    o.second = up ? 1 : 0;
    const auto n = fill_->drag_numbers(p);
    std::copy(n.begin(), n.end(), o.box);
    o.list.assign(fill_->snapshot.begin(), fill_->snapshot.end());
    if (up) fill_->held = crop::Fill::Grab::None;
    return;
  }
  if (!gradient_drag_) return;
  if (up) {
    gradient_drag_ = false;
    return crop_action(a, 22);
  }
  if (!gradient) return;
  auto step = gradient->dragged(gradient_code_, p.x, p.y);
  if (!step) return;
  crop::Gradient& g = *gradient;
  g.stops = std::move(step->stops);
  g.start = step->start, g.end = step->end, g.width = step->width;
  g.selected = step->selected;
  crop_action(a, 21);
  auto& o = a.action.out;
  o.first = g.selected;
  o.second = double(g.stops.size());
  o.list = {g.start.x, g.start.y, g.end.x, g.end.y, g.width.x, g.width.y};
  for (const crop::Stop& st : g.stops) {
    o.list.push_back(st.position);
    o.list.push_back(st.colour);
  }
}

void App::crop_cursor(const InputEvent& e, Answer& a) {
  const bool kept = std::exchange(crop_cursor_kept_, false);
  if (kept || a.cursor == -1 || !crop_) return;
  const board::Camera cam = a.camera ? *a.camera : board::Camera{e.cam_x, e.cam_y, e.zoom};
  a.cursor = hover_code(crop_->grab(cam.x + e.view.x / cam.zoom, cam.y + e.view.y / cam.zoom, cam.zoom));
  a.select_cursor = false;
}

}  // namespace zefra_app::input
