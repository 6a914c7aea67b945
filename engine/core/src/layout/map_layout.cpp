// The style map: clusters on hexagonal disks packed as bubbles.
#include "zefra_core/layout/map_layout.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <numeric>
#include <optional>
#include <tuple>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "zefra_core/modes.hpp"

namespace zefra_core::map_layout {

namespace {

constexpr double kCell = 84;
constexpr double kMargin = 35;
constexpr double kRing = 70;
constexpr double kPicture = 70;
constexpr double kGap = 154;
constexpr double kGrey = 0.06;
// Cells of one disk; a larger request (a font count from outside) is cut here.
constexpr std::size_t kMaxCells = std::size_t{1} << 20;

double furthest(const std::vector<Point>& cells) {
  double r = 0;
  for (const auto& [x, y] : cells) r = std::max(r, std::hypot(x, y));
  return r + kMargin;
}

// The case mapping of one code point, appended as UTF-8.
void append_mapped(std::string& out, UChar32 c, bool upper) {
  UChar src[2];
  int32_t len = 0;
  U16_APPEND_UNSAFE(src, len, c);
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = upper ? u_strToUpper(dst, 8, src, len, "", &err)
                          : u_strToLower(dst, 8, src, len, "", &err);
  char utf8[32];
  int32_t written = 0;
  if (U_SUCCESS(err)) u_strToUTF8(utf8, sizeof utf8, &written, dst, n, &err);
  if (U_FAILURE(err)) {
    written = 0;
    U8_APPEND_UNSAFE(utf8, written, c);
  }
  out.append(utf8, static_cast<std::size_t>(written));
}

}  // namespace

std::string capitalized(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool start = true;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (u_isUWhiteSpace(c)) {
      append_mapped(out, c, false);
      start = true;
      continue;
    }
    append_mapped(out, c, start);
    start = false;
  }
  return out;
}

std::vector<Point> hex_disk(std::size_t count, double spacing) {
  count = std::min(count, kMaxCells);
  if (count == 0) return {};
  long r = 1;
  while (3.0 * static_cast<double>(r) * static_cast<double>(r + 1) + 1 <
         1.15 * static_cast<double>(count)) {
    ++r;
  }
  struct Cell {
    double x, y, d, a;
  };
  std::vector<Cell> cells;
  cells.reserve(static_cast<std::size_t>((4 * r + 1) * (4 * r + 1)));
  for (long k = -2 * r; k <= 2 * r; ++k) {
    const double y = static_cast<double>(k) * spacing * 0.8660254;
    for (long c = -2 * r; c <= 2 * r; ++c) {
      const double x = ((k & 1) != 0 ? static_cast<double>(c) + 0.5 : static_cast<double>(c)) *
                       spacing;
      cells.push_back({x, y, x * x + y * y, std::atan2(y, x)});
    }
  }
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& l, const Cell& r2) {
    if (std::fabs(l.d - r2.d) > 1e-6) return l.d < r2.d;
    return l.a < r2.a;
  });
  std::vector<Point> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count && i < cells.size(); ++i) out.emplace_back(cells[i].x, cells[i].y);
  return out;
}

std::vector<Point> bubbles(const std::vector<double>& radii,
                           const std::vector<std::vector<double>>& similarity, Point centre,
                           double gap) {
  const std::size_t n = radii.size();
  std::vector<Point> at(n, Point{0, 0});
  if (n == 0) return at;
  const auto sim = [&](std::size_t i, std::size_t j) {
    return i < similarity.size() && j < similarity[i].size() ? similarity[i][j] : 0.5;
  };
  std::vector<char> placed(n, 0);
  std::vector<std::size_t> order;
  std::size_t first = 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (radii[i] > radii[first]) first = i;
  }
  placed[first] = 1;
  order.push_back(first);
  constexpr double kTau = 6.283185307179586;
  while (order.size() < n) {
    std::optional<std::size_t> next;
    double next_aff = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (placed[i]) continue;
      double aff = -INFINITY;
      for (const std::size_t p : order) aff = std::max(aff, sim(i, p));
      if (!next || aff > next_aff || (aff == next_aff && radii[i] > radii[*next])) {
        next = i;
        next_aff = aff;
      }
    }
    const std::size_t c = *next;
    std::size_t anchor = order.front();
    for (const std::size_t p : order) {
      if (sim(c, p) > sim(c, anchor)) anchor = p;
    }
    const double r = radii[c];
    std::optional<Point> best;
    double best_score = 0;
    for (const std::size_t p : order) {
      for (int e = 0; e < 96; ++e) {
        const double a = static_cast<double>(e) / 96 * kTau;
        const double d = gap + radii[p] + r;
        const Point q{at[p].first + d * std::cos(a), at[p].second + d * std::sin(a)};
        const bool valid = std::all_of(order.begin(), order.end(), [&](std::size_t m) {
          return std::hypot(q.first - at[m].first, q.second - at[m].second) >=
                 gap + r + radii[m] - 0.5;
        });
        if (!valid) continue;
        const double score =
            std::hypot(q.first, q.second) +
            0.8 * (std::hypot(q.first - at[anchor].first, q.second - at[anchor].second) -
                   radii[anchor] - r - gap);
        if (!best || score < best_score) {
          best = q;
          best_score = score;
        }
      }
    }
    at[c] = best.value_or(Point{static_cast<double>(order.size()) * 1000, 0});
    placed[c] = 1;
    order.push_back(c);
  }
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    x0 = std::min(x0, at[i].first - radii[i]);
    y0 = std::min(y0, at[i].second - radii[i]);
    x1 = std::max(x1, at[i].first + radii[i]);
    y1 = std::max(y1, at[i].second + radii[i]);
  }
  const double dx = centre.first - (x0 + x1) / 2;
  const double dy = centre.second - (y0 + y1) / 2;
  for (Point& p : at) {
    p.first += dx;
    p.second += dy;
  }
  return at;
}

quadrel_doc::Result<Plan> plan(const Input& in) {
  const std::size_t n = in.sizes.size() / 2;
  std::vector<std::pair<std::string, std::size_t>> fonts = in.fonts;
  Plan out;
  std::vector<std::vector<std::size_t>> members;
  std::vector<std::vector<Point>> cells;

  const auto take_font = [&](const std::string& key, std::vector<std::string>& keys,
                             std::size_t& total) {
    const auto it = std::find_if(fonts.begin(), fonts.end(),
                                 [&](const auto& f) { return f.first == key; });
    if (it == fonts.end()) return;
    total += std::min(it->second, kMaxCells);
    if (it->second != 0) keys.push_back(it->first);
    fonts.erase(it);
  };

  std::size_t offset = 0;
  for (const Group& g : in.groups) {
    std::vector<std::size_t> mine;
    for (std::size_t i = offset; i < n && i - offset < g.count; ++i) {
      mine.push_back(i);
    }
    // A group running past the last item leaves nothing for the groups after it.
    offset = g.count >= n - offset ? n : offset + g.count;
    const auto key = [&](std::size_t i) {
      if (3 * i + 2 >= in.colours.size()) return std::tuple{2, 0.0, 0.0};
      const double hue = in.colours[3 * i];
      const double chroma = in.colours[3 * i + 1];
      const double light = in.colours[3 * i + 2];
      if (std::isnan(hue) || std::isnan(chroma) || std::isnan(light)) return std::tuple{2, 0.0, 0.0};
      if (chroma < kGrey) return std::tuple{1, -light, 0.0};
      return std::tuple{0, std::trunc(std::fmod(hue + 15, 360) / 30), -light};
    };
    std::stable_sort(mine.begin(), mine.end(),
                     [&](std::size_t l, std::size_t r) { return key(l) < key(r); });
    if (mine.empty()) continue;
    std::string kind = g.id;
    for (const std::string& k : in.kinds) {
      if (k == g.id || capitalized(k) == g.name) {
        kind = k;
        break;
      }
    }
    Cluster c;
    std::size_t font_cells = 0;
    take_font(kind, c.fonts, font_cells);
    take_font("custom:" + g.name, c.fonts, font_cells);
    std::vector<Point> disk = hex_disk(mine.size() + font_cells, kCell);
    c.radius = disk.empty() ? kMargin : furthest(disk);
    c.outer = c.radius + kRing;
    c.cat = g.id;
    c.name = g.name;
    c.count = mine.size();
    out.clusters.push_back(std::move(c));
    members.push_back(std::move(mine));
    cells.push_back(std::move(disk));
  }
  std::stable_sort(fonts.begin(), fonts.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  for (const auto& [key, count] : fonts) {
    if (count == 0) continue;
    Cluster c;
    c.cat = "fonts-" + key;
    c.fonts = {key};
    if (key.size() < 7) {
      c.name = capitalized(key);
    } else if (key.rfind("custom:", 0) == 0) {
      c.name = key.substr(7);
    } else if (key == "no text") {
      c.name = "Other";
    } else {
      c.name = capitalized(key);
    }
    std::vector<Point> disk = hex_disk(count, kCell);
    c.radius = furthest(disk);
    c.outer = c.radius + kRing;
    out.clusters.push_back(std::move(c));
    members.emplace_back();
    cells.push_back(std::move(disk));
  }
  if (out.clusters.empty()) return quadrel_doc::Error{"nothing to map"};

  for (std::size_t k = 0; k < out.clusters.size(); ++k) {
    out.clusters[k].start = out.order.size();
    out.order.insert(out.order.end(), members[k].begin(), members[k].end());
  }
  // Feature vectors: item i's starts after the lengths of the items before it.
  std::vector<std::pair<std::size_t, std::size_t>> spans(n, {0, 0});
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < n && i < in.lengths.size(); ++i) {
    const std::size_t len = in.lengths[i];
    if (len != 0 && cursor + len <= in.vectors.size()) spans[i] = {cursor, len};
    cursor += len;
  }
  for (const std::size_t i : out.order) {
    if (spans[i].second != 0) {
      out.d = static_cast<std::uint32_t>(spans[i].second);
      break;
    }
  }
  const std::size_t d = out.d;
  out.features.assign(out.order.size() * d, 0.0f);
  for (std::size_t pos = 0; pos < out.order.size() && d != 0; ++pos) {
    const auto [start, len] = spans[out.order[pos]];
    if (len != d) continue;
    double sum = 0;
    for (std::size_t j = 0; j < d; ++j) {
      sum += static_cast<double>(in.vectors[start + j]) * in.vectors[start + j];
    }
    const float scale = 1.0f / std::max(std::sqrt(static_cast<float>(sum)), 1e-6f);
    for (std::size_t j = 0; j < d; ++j) out.features[pos * d + j] = in.vectors[start + j] * scale;
  }
  const std::size_t m = out.clusters.size();
  std::vector<std::vector<float>> sums(m, std::vector<float>(d, 0.0f));
  for (std::size_t k = 0; k < m; ++k) {
    const Cluster& c = out.clusters[k];
    for (std::size_t pos = c.start; pos < c.start + c.count; ++pos) {
      for (std::size_t j = 0; j < d; ++j) sums[k][j] += out.features[pos * d + j];
    }
  }
  std::vector<std::vector<double>> similarity(m, std::vector<double>(m, 0.5));
  if (d != 0) {
    for (std::size_t a = 0; a < m; ++a) {
      for (std::size_t b = 0; b < m; ++b) {
        if (a == b) continue;
        double dot = 0, na = 0, nb = 0;
        for (std::size_t j = 0; j < d; ++j) {
          dot += static_cast<double>(sums[a][j]) * sums[b][j];
          na += static_cast<double>(sums[a][j]) * sums[a][j];
          nb += static_cast<double>(sums[b][j]) * sums[b][j];
        }
        const float norm = std::max(std::sqrt(static_cast<float>(na * nb)), 1e-6f);
        similarity[a][b] = static_cast<double>(static_cast<float>(dot) / norm);
      }
    }
  }
  const double ax = in.all[2] < 0 ? in.all[0] + in.all[2] : in.all[0];
  const double ay = in.all[3] < 0 ? in.all[1] + in.all[3] : in.all[1];
  const Point centre{ax + std::fabs(in.all[2]) / 2, ay + std::fabs(in.all[3]) / 2};
  std::vector<double> outers;
  for (const Cluster& c : out.clusters) outers.push_back(c.outer);
  const std::vector<Point> centres = bubbles(outers, similarity, centre, kGap);

  out.rects.assign(out.order.size() * 4, 0.0);
  double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
  for (std::size_t k = 0; k < m; ++k) {
    Cluster& c = out.clusters[k];
    c.x = centres[k].first;
    c.y = centres[k].second;
    for (std::size_t j = 0; j < c.count; ++j) {
      const std::size_t i = out.order[c.start + j];
      const double px = c.x + cells[k][j].first;
      const double py = c.y + cells[k][j].second;
      const double w = in.sizes[2 * i];
      const double h = in.sizes[2 * i + 1];
      double* r = &out.rects[(c.start + j) * 4];
      if (std::isnan(w) || std::isnan(h)) {
        r[0] = px, r[1] = py, r[2] = 1, r[3] = 1;
      } else {
        const double s = kPicture / std::max(std::max(w, h), 1.0);
        r[0] = px - w * s / 2, r[1] = py - h * s / 2, r[2] = w * s, r[3] = h * s;
      }
    }
    for (std::size_t j = c.count; j < cells[k].size(); ++j) {
      out.font_cells.push_back(c.x + cells[k][j].first);
      out.font_cells.push_back(c.y + cells[k][j].second);
    }
    if (c.count == 0) {
      out.font_rings.insert(out.font_rings.end(),
                            {c.x - c.radius, c.y - c.radius, 2 * c.radius, 2 * c.radius});
    }
    bx0 = std::min(bx0, c.x - c.outer);
    by0 = std::min(by0, c.y - c.outer);
    bx1 = std::max(bx1, c.x + c.outer);
    by1 = std::max(by1, c.y + c.outer);
  }
  out.bounds = {bx0, by0, bx1 - bx0, by1 - by0};

  std::vector<std::size_t> where(n, out.order.size());
  for (std::size_t pos = 0; pos < out.order.size(); ++pos) where[out.order[pos]] = pos;
  std::vector<modes::Rect4> on_map;
  std::vector<modes::Rect4> on_board;
  for (const std::size_t i : in.picked) {
    if (i >= n || where[i] == out.order.size() || std::isnan(in.sizes[2 * i])) continue;
    const double* r = &out.rects[where[i] * 4];
    on_map.push_back({r[0], r[1], r[2], r[3]});
    if (4 * i + 3 < in.rects.size()) {
      on_board.push_back({in.rects[4 * i], in.rects[4 * i + 1], in.rects[4 * i + 2],
                          in.rects[4 * i + 3]});
    }
  }
  const auto [sx, sy] = modes::map_offset(out.bounds, on_map, on_board, {in.look[0], in.look[1]});
  out.shift = {sx, sy};
  if (sx != 0 || sy != 0) {
    for (Cluster& c : out.clusters) {
      c.x += sx;
      c.y += sy;
    }
    for (std::size_t p = 0; p + 3 < out.rects.size(); p += 4) {
      out.rects[p] += sx;
      out.rects[p + 1] += sy;
    }
    for (std::size_t p = 0; p + 1 < out.font_cells.size(); p += 2) {
      out.font_cells[p] += sx;
      out.font_cells[p + 1] += sy;
    }
    for (std::size_t p = 0; p + 3 < out.font_rings.size(); p += 4) {
      out.font_rings[p] += sx;
      out.font_rings[p + 1] += sy;
    }
  }
  return out;
}

}  // namespace zefra_core::map_layout
