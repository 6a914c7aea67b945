// Width profiles and the polygon geometry of strokes.
#include "zefra_core/width.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::width {

namespace zf = zefra_core::zefra;
namespace qv = quadrel_doc::vector;
using quadrel_doc::Error;
using quadrel_doc::Result;
using geom::P;

namespace {

constexpr double kPi = std::numbers::pi;

struct Preset {
  const char* name;
  Profile points;
};

const std::array<Preset, 6>& presets() {
  static const std::array<Preset, 6> table{{
      {"uniform", {{0, 1}, {1, 1}}},
      {"wedge", {{0, 1}, {1, 0}}},
      {"taper", {{0, 1}, {1, 0.25}}},
      {"quarterTaper", {{0, 0.25}, {0.25, 1}, {1, 0.25}}},
      {"eye", {{0, 0}, {0.5, 1}, {1, 0}}},
      {"mirroredTaper", {{0, 0.25}, {0.5, 1}, {1, 0.25}}},
  }};
  return table;
}

const Profile& default_profile() {
  static const Profile uniform{{0, 1}, {1, 1}};
  return uniform;
}

void stable_by_position(Profile& points) {
  std::stable_sort(points.begin(), points.end(), [](const WidthPoint& a, const WidthPoint& b) {
    return a.position < b.position;
  });
}

bool finite(P p) { return std::isfinite(p.x) && std::isfinite(p.y); }
double dist(P a, P b) { return std::hypot(b.x - a.x, b.y - a.y); }
P lerp(P a, P b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// A vertex joining more than two segment ends.
bool branches(const VectorNetwork& n) {
  std::vector<unsigned> ends(n.vertices.size(), 0);
  for (const qv::Segment& s : n.segments) {
    for (const std::size_t v : {s.a, s.b}) {
      if (v < ends.size() && ++ends[v] > 2) return true;
    }
  }
  return false;
}

// ---- stroke pieces ------------------------------------------------------------------------

// Direction and left normal of one polyline segment.
struct Dir {
  double dx = 0, dy = 0;
  double nx() const { return -dy; }
  double ny() const { return dx; }
};

Dir dir_of(P a, P b) {
  const double len = std::max(dist(a, b), 1e-12);
  return {(b.x - a.x) / len, (b.y - a.y) / len};
}

double angle_of(double x, double y) { return std::atan2(y, x); }

void join(geom::Path& out, P at, Dir in, Dir next, double half, Join kind, double miter_limit,
          double tolerance) {
  const double cross = in.dx * next.dy - in.dy * next.dx;
  const double turn = std::atan2(cross, in.dx * next.dx + in.dy * next.dy);
  if (kind == Join::Round) {
    fan(out, at, half, angle_of(in.nx(), in.ny()), turn, tolerance);
    fan(out, at, half, angle_of(-in.nx(), -in.ny()), turn, tolerance);
    return;
  }
  if (std::fabs(turn) < 1e-12 || !(half > 1e-9)) return;
  // The gap opens on the side away from the turn; the inner side is covered by the bodies.
  const double side = cross > 0 ? -1 : 1;
  const P a{at.x + side * half * in.nx(), at.y + side * half * in.ny()};
  const P b{at.x + side * half * next.nx(), at.y + side * half * next.ny()};
  const double c = std::cos(turn / 2);
  if (kind == Join::Miter && c > 1e-12 && 1 / c <= miter_limit) {
    double mx = in.nx() + next.nx(), my = in.ny() + next.ny();
    const double ml = std::hypot(mx, my);
    if (ml > 1e-12) {
      mx /= ml;
      my /= ml;
      push_poly(out, {at, a, {at.x + side * half / c * mx, at.y + side * half / c * my}, b});
      return;
    }
  }
  push_poly(out, {at, a, b});
}

// Bodies, joins and caps of one polyline with a half width at every point.
void pieces(geom::Path& out, const std::vector<P>& pts, const std::vector<double>& half,
            bool closed, Join kind, Cap cap, double miter_limit, double tolerance) {
  const std::size_t m = pts.size();
  if (m < 2) return;
  std::vector<Dir> d(m - 1);
  for (std::size_t j = 0; j + 1 < m; ++j) d[j] = dir_of(pts[j], pts[j + 1]);
  // Each body followed by the join at its start: pieces near each other stay near in the list.
  for (std::size_t j = 0; j + 1 < m; ++j) {
    const Dir& s = d[j];
    const P a = pts[j], b = pts[j + 1];
    const double ha = half[j], hb = half[j + 1];
    push_poly(out, {{a.x + ha * s.nx(), a.y + ha * s.ny()},
                    {b.x + hb * s.nx(), b.y + hb * s.ny()},
                    {b.x - hb * s.nx(), b.y - hb * s.ny()},
                    {a.x - ha * s.nx(), a.y - ha * s.ny()}});
    if (j > 0) join(out, pts[j], d[j - 1], d[j], half[j], kind, miter_limit, tolerance);
  }
  if (closed) {
    if (m > 2) join(out, pts[m - 1], d[m - 2], d[0], half[m - 1], kind, miter_limit, tolerance);
    return;
  }
  const P s = pts[0], e = pts[m - 1];
  const Dir ds = d[0], de = d[m - 2];
  const double hs = half[0], he = half[m - 1];
  if (cap == Cap::Square) {
    push_poly(out, {{s.x - hs * ds.nx(), s.y - hs * ds.ny()},
                    {s.x - hs * ds.nx() - hs * ds.dx, s.y - hs * ds.ny() - hs * ds.dy},
                    {s.x + hs * ds.nx() - hs * ds.dx, s.y + hs * ds.ny() - hs * ds.dy},
                    {s.x + hs * ds.nx(), s.y + hs * ds.ny()}});
    push_poly(out, {{e.x + he * de.nx(), e.y + he * de.ny()},
                    {e.x + he * de.nx() + he * de.dx, e.y + he * de.ny() + he * de.dy},
                    {e.x - he * de.nx() + he * de.dx, e.y - he * de.ny() + he * de.dy},
                    {e.x - he * de.nx(), e.y - he * de.ny()}});
  } else if (cap == Cap::Round) {
    fan(out, s, hs, angle_of(-ds.nx(), -ds.ny()), -kPi, tolerance);
    fan(out, e, he, angle_of(de.nx(), de.ny()), -kPi, tolerance);
  }
}

// The "on" stretches of a dash pattern along one polyline, as open polylines.
void dash_line(const Polyline& line, const std::vector<double>& pattern, std::vector<Polyline>& out) {
  std::size_t k = 0;
  double left = pattern[0];
  bool on = true;
  Polyline piece;
  piece.points.push_back(line.points[0]);
  const auto flush = [&] {
    // A dash of no length draws nothing.
    if (piece.points.size() >= 2 && dist(piece.points.front(), piece.points.back()) > 1e-9) {
      out.push_back(std::move(piece));
    }
    piece = Polyline{};
  };
  for (std::size_t j = 0; j + 1 < line.points.size(); ++j) {
    const P a = line.points[j], b = line.points[j + 1];
    const double d = dist(a, b);
    double at = 0;
    while (d - at > left) {
      at += left;
      const P cut = lerp(a, b, at / d);
      if (on) {
        piece.points.push_back(cut);
        flush();
      } else {
        piece.points.push_back(cut);
      }
      on = !on;
      k = (k + 1) % pattern.size();
      left = pattern[k];
    }
    left -= d - at;
    if (on) piece.points.push_back(b);
  }
  if (on) flush();
}

// Dash patterns that would cut a line into more pieces than this draw it whole.
constexpr double kMostDashes = 100000;

}  // namespace

// ---- profiles -------------------------------------------------------------------------------

std::optional<Profile> preset(std::string_view name) {
  for (const Preset& p : presets()) {
    if (name == p.name) return p.points;
  }
  return std::nullopt;
}

std::string name_of(const Profile& points) {
  if (points.empty()) return "uniform";
  if (points.size() == 2 || points.size() == 3) {
    for (const Preset& p : presets()) {
      if (p.points.size() != points.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < points.size() && same; ++i) {
        same = std::fabs(p.points[i].position - points[i].position) < 0.000001 &&
               std::fabs(p.points[i].width - points[i].width) < 0.000001;
      }
      if (same) return p.name;
    }
  }
  return "custom";
}

std::optional<Profile> points_of(const Json& element) {
  const Json* stored = zf::member(element, "widthPoints");
  if (!stored || !stored->is_array()) return std::nullopt;
  Profile out;
  for (const Json& entry : *stored) {
    if (!entry.is_array() || entry.size() < 2) continue;
    const std::optional<double> position = zf::number_of(entry[0]);
    const std::optional<double> w = zf::number_of(entry[1]);
    if (!position || !w) continue;
    out.push_back({std::clamp(*position, 0.0, 1.0), std::max(*w, 0.0)});
  }
  if (out.empty()) return std::nullopt;
  stable_by_position(out);
  return out;
}

Json points_json(const Profile& points) {
  Json out = Json::array();
  for (const WidthPoint& p : points) {
    out.push_back(Json::array({zf::rounded(p.position, 6), zf::rounded(p.width, 6)}));
  }
  return out;
}

double profile(const Profile& points, double position) {
  if (points.empty()) return 1;
  const std::size_t n = points.size();
  if (n == 1 || position <= points.front().position) return points.front().width;
  if (position >= points.back().position) return points.back().width;
  std::vector<double> secant(n - 1), m(n);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double dx = points[k + 1].position - points[k].position;
    secant[k] = std::fabs(dx) < 1e-12 ? 0 : (points[k + 1].width - points[k].width) / dx;
  }
  m[0] = secant[0];
  m[n - 1] = secant[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    m[i] = secant[i - 1] * secant[i] <= 0 ? 0 : (secant[i - 1] + secant[i]) / 2;
  }
  for (std::size_t k = 0; k + 1 < n; ++k) {
    if (secant[k] == 0) {
      m[k] = m[k + 1] = 0;
      continue;
    }
    const double a = m[k] / secant[k], b = m[k + 1] / secant[k];
    const double s = a * a + b * b;
    if (s > 9) {
      const double tau = 3 / std::sqrt(s);
      m[k] *= tau;
      m[k + 1] *= tau;
    }
  }
  std::size_t i = 1;
  while (i < n && !(points[i].position >= position)) ++i;
  if (i >= n) return points.back().width;
  const WidthPoint& p0 = points[i - 1];
  const WidthPoint& p1 = points[i];
  const double h = p1.position - p0.position;
  if (h < 1e-12) return p1.width;
  const double t = (position - p0.position) / h;
  const double t2 = t * t, t3 = t2 * t;
  const double v = (2 * t3 - 3 * t2 + 1) * p0.width + h * (t3 - 2 * t2 + t) * m[i - 1] +
                   (3 * t2 - 2 * t3) * p1.width + h * (t3 - t2) * m[i];
  return std::max(v, 0.0);
}

Result<VectorNetwork> allowed(const Json& element) {
  std::optional<VectorNetwork> n = vector::network(element);
  if (!n) n = vector::from_element(element);
  if (!n) return Error{"not a path"};
  if (const Json* dashes = zf::member(element, "strokeDashes"); dashes && dashes->is_array()) {
    for (const Json& d : *dashes) {
      if (zf::number_of(d).value_or(0) > 0) return Error{"a dashed stroke has no variable width"};
    }
  }
  if (branches(*n)) return Error{"a branching network has no variable width (split it first)"};
  return std::move(*n);
}

std::optional<CentreLine> centre_line(const VectorNetwork& network) {
  if (branches(network)) return std::nullopt;
  const qv::SplitPaths split = network.to_paths_split();
  CentreLine out;
  const auto take = [&](const quadrel_doc::geom::Path& path) {
    out.insert(out.end(), path.cmds.begin(), path.cmds.end());
  };
  for (const quadrel_doc::geom::Path& p : split.fills) take(p);
  if (split.stroke) take(*split.stroke);
  // A number that is not finite has no path text to be read back from.
  for (const quadrel_doc::geom::PathCmd& c : out) {
    for (int i = 0; i < c.point_count(); ++i) {
      if (!std::isfinite(c.p[i].x) || !std::isfinite(c.p[i].y)) return std::nullopt;
    }
  }
  return out;
}

Result<Json> edit(Json& element, const Json& request) {
  const Result<VectorNetwork> ok = allowed(element);
  if (!ok) return Error{ok.error()};
  Profile points = points_of(element).value_or(default_profile());
  Json answer = Json::object();
  const std::optional<std::size_t> move = vector::idx(request, "move");
  const std::optional<double> position = zf::number(request, "position");
  const std::optional<std::size_t> width = vector::idx(request, "width");
  const std::optional<double> value = zf::number(request, "value");
  const Json* remove = zf::member(request, "delete");
  const Json* flip = zf::member(request, "flip");

  if (const std::optional<std::string> name = zf::text(request, "preset")) {
    std::optional<Profile> p = preset(*name);
    if (!p) return Error{"no such preset"};
    points = std::move(*p);
  } else if (const std::optional<double> add = zf::number(request, "add")) {
    const double at = std::clamp(*add, 0.0, 1.0);
    const auto near = std::find_if(points.begin(), points.end(), [&](const WidthPoint& p) {
      return std::fabs(p.position - at) < 0.000001;
    });
    if (near != points.end()) {
      answer["index"] = near - points.begin();
    } else {
      points.push_back({at, profile(points, at)});
      stable_by_position(points);
      const auto found = std::find_if(points.begin(), points.end(),
                                      [&](const WidthPoint& p) { return p.position == at; });
      answer["index"] = found - points.begin();
    }
  } else if (move && position) {
    if (*move >= points.size()) return Error{"no such point"};
    double lo = *move == 0 ? 0 : points[*move - 1].position + 0.0001;
    double hi = *move + 1 == points.size() ? 1 : points[*move + 1].position - 0.0001;
    if (lo > hi) std::swap(lo, hi);
    points[*move].position = std::clamp(*position, lo, hi);
  } else if (width && value) {
    if (*width >= points.size()) return Error{"no such point"};
    points[*width].width = std::clamp(*value, 0.0, 4.0);
  } else if (remove && remove->is_array()) {
    std::set<std::uint64_t> gone;
    for (const Json& entry : *remove) {
      if (const std::optional<std::uint64_t> i = zf::count_of(entry)) gone.insert(*i);
    }
    Profile kept;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (gone.count(i) == 0) kept.push_back(points[i]);
    }
    points = std::move(kept);
  } else if (flip && flip->is_boolean() && flip->get<bool>()) {
    std::reverse(points.begin(), points.end());
    for (WidthPoint& p : points) p.position = 1 - p.position;
  } else {
    return Error{"widthProfile: what?"};
  }
  if (!element.is_object()) return Error{"element?"};
  const std::string name = name_of(points);
  if (!points.empty() && name != "uniform") {
    element["widthPoints"] = points_json(points);
    element["widthProfile"] = name;
  } else {
    element.erase("widthPoints");
    element.erase("widthProfile");
  }
  answer["profile"] = name;
  return answer;
}

// ---- geometry -------------------------------------------------------------------------------

Flat polylines(const CentreLine& path, double tolerance) {
  Flat out;
  const float tol = zf::to_f32(std::max(tolerance, 1e-6));
  for (const qv::Polyline& flat : qv::flatten_path(qv::path_curves(path), tol)) {
    Polyline line;
    line.closed = flat.closed;
    for (const quadrel_doc::geom::Vec2 v : flat.points) {
      const P p{v.x, v.y};
      if (!finite(p)) continue;
      if (!line.points.empty() && dist(line.points.back(), p) <= 1e-9) continue;
      line.points.push_back(p);
    }
    if (line.closed && !line.points.empty() && dist(line.points.back(), line.points[0]) > 1e-9) {
      line.points.push_back(line.points[0]);
    }
    if (line.points.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
      out.length += dist(line.points[i], line.points[i + 1]);
    }
    out.lines.push_back(std::move(line));
  }
  return out;
}

void fan(geom::Path& out, P centre, double radius, double start, double sweep, double tolerance) {
  if (!(radius > 1e-9) || !(std::fabs(sweep) >= 1e-9)) return;
  double step = kPi / 2;
  if (radius > tolerance) step = 2 * std::acos(std::clamp(1 - tolerance / radius, -1.0, 1.0));
  step = std::max(step, 0.001);
  const double count = std::ceil(std::fabs(sweep) / step);
  const std::size_t n = !(count >= 1) ? 1 : count > 256 ? 256 : static_cast<std::size_t>(count);
  std::vector<P> arc(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const double a = start + sweep * static_cast<double>(i) / static_cast<double>(n);
    arc[i] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
  }
  const auto slice = [&](std::size_t from, std::size_t to) {
    std::vector<P> poly{centre};
    poly.insert(poly.end(), arc.begin() + static_cast<std::ptrdiff_t>(from),
                arc.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    push_poly(out, poly);
  };
  if (std::fabs(sweep) > kPi) {
    slice(0, n / 2);
    slice(n / 2, n);
  } else {
    slice(0, n);
  }
}

void push_poly(geom::Path& out, const std::vector<P>& points) {
  if (points.size() < 3) return;
  double sum = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const P a = points[i], b = points[(i + 1) % points.size()];
    sum += a.x * b.y - a.y * b.x;
  }
  // Not finite: a point is too far out to draw.
  if (!std::isfinite(sum) || std::fabs(sum) < 1e-12) return;
  const auto add = [&](std::size_t k, bool first) {
    out.push_back({first ? geom::Cmd::Kind::Move : geom::Cmd::Kind::Line, {points[k]}});
  };
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) add(sum > 0 ? i : n - 1 - i, i == 0);
  out.push_back({geom::Cmd::Kind::Close, {}});
}

Cap cap_of(int cap) {
  if (cap == 0) return Cap::None;
  if (cap == 1) return Cap::Square;
  return Cap::Round;
}

geom::Path outline(const CentreLine& centre, const Profile& points, Cap cap, double stroke_width,
                   double tolerance) {
  const Flat flat = polylines(centre, tolerance);
  const double total = flat.length;
  geom::Path out;
  if (!(total > 1e-9) || !std::isfinite(total)) return out;
  std::vector<double> marks;
  for (const WidthPoint& p : points) marks.push_back(p.position * total);
  std::sort(marks.begin(), marks.end());
  const double piece = total / 256;

  double s = 0;    // length before the current segment, over all polylines
  double acc = 0;  // length before the current polyline
  for (const Polyline& line : flat.lines) {
    std::vector<P> pts{line.points[0]};
    for (std::size_t j = 0; j + 1 < line.points.size(); ++j) {
      const P a = line.points[j], b = line.points[j + 1];
      const double d = dist(a, b);
      std::vector<double> ts;
      for (auto it = std::upper_bound(marks.begin(), marks.end(), s + 1e-9);
           it != marks.end() && *it < s + d - 1e-9; ++it) {
        ts.push_back((*it - s) / d);
      }
      const double kk = std::ceil(d / piece);
      // Each segment is at most the whole length, so 256 pieces (and rounding) bound the count.
      const std::size_t k = !(kk >= 1) ? 1 : kk > 257 ? 257 : static_cast<std::size_t>(kk);
      for (std::size_t i = 1; i < k; ++i) {
        ts.push_back(static_cast<double>(i) / static_cast<double>(k));
      }
      std::sort(ts.begin(), ts.end());
      for (const double t : ts) pts.push_back(lerp(a, b, t));
      pts.push_back(b);
      s += d;
    }
    std::vector<double> half(pts.size());
    double c = 0;
    for (std::size_t j = 0; j < pts.size(); ++j) {
      if (j > 0) c += dist(pts[j - 1], pts[j]);
      half[j] = stroke_width * profile(points, (acc + c) / total) / 2;
    }
    pieces(out, pts, half, line.closed, Join::Round, cap, 4, tolerance);
    acc += c;
  }
  return out;
}

Frames frames(const CentreLine& centre, const Profile& points, std::optional<P> pointer,
              double stroke_width) {
  const Flat flat = polylines(centre, 0.02);
  const double total = flat.length;
  Frames out;
  if (!(total > 1e-9) || !std::isfinite(total)) return out;
  struct Seg {
    P a, b;
    double len;
    double before;
  };
  std::vector<Seg> segs;
  std::vector<double> ends;
  double run = 0;
  for (const Polyline& line : flat.lines) {
    for (std::size_t j = 0; j + 1 < line.points.size(); ++j) {
      const double len = dist(line.points[j], line.points[j + 1]);
      segs.push_back({line.points[j], line.points[j + 1], len, run});
      run += len;
      ends.push_back(run);
    }
  }
  for (const WidthPoint& w : points) {
    const double target = std::clamp(w.position, 0.0, 1.0) * total;
    // The first segment reaching the target; the last one takes whatever remains.
    std::size_t i = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), target) -
                                             ends.begin());
    if (i >= segs.size()) i = segs.size() - 1;
    const Seg& g = segs[i];
    const double remaining = target - g.before;
    const double len = std::max(g.len, 1e-12);
    const double dx = (g.b.x - g.a.x) / len, dy = (g.b.y - g.a.y) / len;
    const double along = std::min(remaining, g.len);
    out.frames.push_back(
        {g.a.x + along * dx, g.a.y + along * dy, -dy, dx, w.width * stroke_width / 2});
  }
  if (pointer) {
    Hit best;
    best.distance = std::numeric_limits<double>::max();
    for (const Seg& g : segs) {
      double u = 0;
      if (g.len >= 1e-12) {
        const double ex = g.b.x - g.a.x, ey = g.b.y - g.a.y;
        u = std::clamp(((pointer->x - g.a.x) * ex + (pointer->y - g.a.y) * ey) / (g.len * g.len),
                       0.0, 1.0);
      }
      const P at = lerp(g.a, g.b, u);
      const double d = dist(at, *pointer);
      if (d < best.distance) best = {at.x, at.y, (g.before + u * g.len) / total, d};
    }
    out.hit = best;
  }
  return out;
}

Json info(const Json& element, std::optional<P> pointer) {
  const Result<VectorNetwork> n = allowed(element);
  if (!n) return Json{{"allowed", false}, {"why", n.error()}};
  const std::optional<CentreLine> centre = centre_line(*n);
  if (!centre) return Json{{"allowed", false}};
  const Profile points = points_of(element).value_or(default_profile());
  const double stroke_width = zf::number(element, "strokeWidth").value_or(1);
  const Frames f = frames(*centre, points, pointer, stroke_width);
  Json list = Json::array();
  for (std::size_t i = 0; i < f.frames.size() && i < points.size(); ++i) {
    const Frame& fr = f.frames[i];
    list.push_back(Json{{"position", zf::finite_or_null(points[i].position)},
                        {"width", zf::finite_or_null(points[i].width)},
                        {"at", {zf::finite_or_null(fr.x), zf::finite_or_null(fr.y)}},
                        {"normal", {zf::finite_or_null(fr.nx), zf::finite_or_null(fr.ny)}},
                        {"half", zf::finite_or_null(fr.half)}});
  }
  Json hit = nullptr;
  if (f.hit) {
    hit = Json{{"position", zf::finite_or_null(f.hit->position)},
               {"at", {zf::finite_or_null(f.hit->x), zf::finite_or_null(f.hit->y)}},
               {"distance", zf::finite_or_null(f.hit->distance)},
               {"half", zf::finite_or_null(stroke_width * profile(points, f.hit->position) / 2)}};
  }
  return Json{{"allowed", true}, {"points", std::move(list)}, {"hit", std::move(hit)},
              {"profile", name_of(points)}};
}

geom::Path stroke(const std::vector<Polyline>& lines, const Stroke& style) {
  geom::Path out;
  const double half = style.width / 2;
  if (!(half > 0) || !std::isfinite(half)) return out;
  std::vector<double> pattern;
  double period = 0;
  for (const double d : style.dashes) {
    pattern.push_back(std::isfinite(d) ? std::max(d, 0.0) : 0.0);
    period += pattern.back();
  }
  if (pattern.size() % 2 == 1) {
    const std::size_t n = pattern.size();
    for (std::size_t i = 0; i < n; ++i) pattern.push_back(pattern[i]);
    period *= 2;
  }
  double length = 0;
  for (const Polyline& line : lines) {
    for (std::size_t j = 0; j + 1 < line.points.size(); ++j) {
      length += dist(line.points[j], line.points[j + 1]);
    }
  }
  const bool dashed = period > 0 && std::isfinite(length) && length / period < kMostDashes;
  std::vector<Polyline> dashes;
  if (dashed) {
    for (const Polyline& line : lines) {
      if (line.points.size() >= 2) dash_line(line, pattern, dashes);
    }
  }
  for (const Polyline& line : dashed ? dashes : lines) {
    const std::vector<double> halves(line.points.size(), half);
    pieces(out, line.points, halves, line.closed && !dashed, style.join, style.cap,
           style.miter_limit, style.tolerance);
  }
  return out;
}

}  // namespace zefra_core::width
