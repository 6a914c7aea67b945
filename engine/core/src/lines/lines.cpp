#include "zefra_core/lines.hpp"

#include <cmath>

namespace zefra_core::lines {

using geom::Cmd;
using geom::P;

namespace {

constexpr double kWing = 0.45;
constexpr double kCircle = 0.5522847498307936;

Cmd move(P p) { return {Cmd::Kind::Move, {p, {}, {}}}; }
Cmd line(P p) { return {Cmd::Kind::Line, {p, {}, {}}}; }
Cmd cubic(P c1, P c2, P p) { return {Cmd::Kind::Cubic, {c1, c2, p}}; }
Cmd close() { return {Cmd::Kind::Close, {}}; }

void add_head(Head kind, P tip, P from, double width, geom::Path& body,
              std::optional<geom::Path>& heads) {
  const double a = std::atan2(tip.y - from.y, tip.x - from.x);
  const double len = 3 * width + 10;
  const P left{tip.x - len * std::cos(a - kWing), tip.y - len * std::sin(a - kWing)};
  const P right{tip.x - len * std::cos(a + kWing), tip.y - len * std::sin(a + kWing)};
  switch (kind) {
    case Head::None:
      return;
    case Head::Arrow:
      body.insert(body.end(), {move(left), line(tip), line(right)});
      return;
    case Head::Triangle:
      if (!heads) heads.emplace();
      heads->insert(heads->end(), {move(left), line(tip), line(right), close()});
      return;
    case Head::Dot: {
      if (!heads) heads.emplace();
      const double r = 1.5 * width + 2;
      const double k = r * kCircle;
      const double x = tip.x, y = tip.y;
      heads->insert(heads->end(),
                    {move({x + r, y}), cubic({x + r, y + k}, {x + k, y + r}, {x, y + r}),
                     cubic({x - k, y + r}, {x - r, y + k}, {x - r, y}),
                     cubic({x - r, y - k}, {x - k, y - r}, {x, y - r}),
                     cubic({x + k, y - r}, {x + r, y - k}, {x + r, y}), close()});
      return;
    }
    case Head::Bar: {
      const double h = len / 2;
      body.insert(body.end(), {move({tip.x + h * std::sin(a), tip.y - h * std::cos(a)}),
                               line({tip.x - h * std::sin(a), tip.y + h * std::cos(a)})});
      return;
    }
  }
}

}  // namespace

Head head_of(int kind) { return kind >= 0 && kind <= 4 ? static_cast<Head>(kind) : Head::None; }

std::optional<Paths> paths(const std::vector<P>& points, bool smooth, Head start, Head end,
                           double width) {
  const std::size_t n = points.size();
  if (n < 2) return std::nullopt;
  Paths out;
  out.body.push_back(move(points[0]));
  if (smooth && n > 2) {
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const P before = points[i == 0 ? 0 : i - 1];
      const P p0 = points[i];
      const P p1 = points[i + 1];
      const P after = points[i + 2 < n ? i + 2 : n - 1];
      out.body.push_back(cubic({p0.x + (p1.x - before.x) / 6, p0.y + (p1.y - before.y) / 6},
                               {p1.x - (after.x - p0.x) / 6, p1.y - (after.y - p0.y) / 6}, p1));
    }
  } else {
    for (std::size_t i = 1; i < n; ++i) out.body.push_back(line(points[i]));
  }
  add_head(end, points[n - 1], points[n - 2], width, out.body, out.heads);
  add_head(start, points[0], points[1], width, out.body, out.heads);
  return out;
}

}  // namespace zefra_core::lines
