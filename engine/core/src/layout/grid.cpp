// Grid mode's orders, headings, walls, arrow-key steps and open transition.
#include "zefra_core/layout/grid.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <tuple>

#include "layout/columns.hpp"
#include "layout/total_order.hpp"

namespace zefra_core::grid {

namespace {

constexpr double kGrey = 0.06;
constexpr double kEdge = 6;

using layout::before;
using layout::iota;

template <class T>
const T* entry(std::span<const std::optional<T>> list, std::size_t i) {
  return i < list.size() && list[i] ? &*list[i] : nullptr;
}

// Stable sort of `items` by a key per item, in total order of the key's parts.
template <class Key>
void sort_by(std::vector<std::size_t>& items, Key key) {
  std::stable_sort(items.begin(), items.end(), [&](std::size_t l, std::size_t r) {
    return key(l) < key(r);
  });
}

// Orders doubles by IEEE totalOrder inside tuples.
struct Total {
  double v;
  friend bool operator<(Total l, Total r) { return before(l.v, r.v); }
};

std::string capitalised(std::string name) {
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return name;
}

std::string trimmed(const std::string& s) {
  const char* space = " \t\n\r\f\v";
  const std::size_t a = s.find_first_not_of(space);
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

bool passes(const Item& item, const std::optional<std::string>& kind,
            const std::optional<std::string>& colour) {
  if (kind && *kind != item.kind) return false;
  if (colour && (!item.colour || colour_name(item.colour->first, item.colour->second) != *colour)) {
    return false;
  }
  return item.width > 0 && item.height > 0;
}

// Places the items into the columns, each into the shortest.
void fill(std::span<const Item> items, const std::vector<std::size_t>& chosen, std::size_t columns,
          double w, double top, Wall& out, double& tallest) {
  const std::size_t kept = std::min(columns, chosen.size());
  if (kept == 0) {
    tallest = top;
    return;
  }
  layout::Columns<double> cols(kept, top);
  for (const std::size_t i : chosen) {
    const std::size_t c = cols.choose(0, {});
    const double h = w * items[i].height / items[i].width;
    out.rects[i] = Box{static_cast<double>(c) * (w + kEdge) + kEdge, cols.height(c), w, h};
    cols.grow(c, h + kEdge);
  }
  tallest = cols.tallest(top);
}

}  // namespace

std::vector<std::size_t> board_order(std::span<const Box> boxes) {
  if (boxes.empty()) return {};
  std::vector<double> heights;
  for (const Box& b : boxes) heights.push_back(b.h);
  const double u = std::fmax(layout::upper_median(std::move(heights)), 1.0);
  std::vector<std::size_t> out = iota(boxes.size());
  sort_by(out, [&](std::size_t i) {
    return std::pair{Total{std::floor(boxes[i].y / u)}, Total{boxes[i].x}};
  });
  return out;
}

std::vector<std::size_t> frame_order(std::span<const Box> boxes,
                                     std::span<const std::optional<std::size_t>> frame_of,
                                     std::span<const Box> frames) {
  std::vector<std::size_t> frame_rank(frames.size());
  const std::vector<std::size_t> by_frame = board_order(frames);
  for (std::size_t r = 0; r < by_frame.size(); ++r) frame_rank[by_frame[r]] = r;
  std::vector<std::size_t> out = board_order(boxes);
  std::vector<std::size_t> item_rank(boxes.size());
  for (std::size_t r = 0; r < out.size(); ++r) item_rank[out[r]] = r;
  sort_by(out, [&](std::size_t i) {
    const std::size_t* f = entry(frame_of, i);
    const std::size_t rank = f && *f < frames.size() ? frame_rank[*f]
                                                      : std::numeric_limits<std::size_t>::max();
    return std::pair{rank, item_rank[i]};
  });
  return out;
}

std::vector<std::size_t> order(std::string_view key, std::span<const Box> boxes,
                               std::span<const std::optional<Facts>> facts,
                               std::span<const double> likes,
                               std::span<const std::optional<double>> affinity) {
  std::vector<std::size_t> out = board_order(boxes);
  if (key == "board") return out;
  if (key == "colour") {
    sort_by(out, [&](std::size_t i) {
      const Facts* f = entry(facts, i);
      if (!f) return std::tuple{2, Total{0}, Total{0}};
      if (f->chroma < kGrey) return std::tuple{1, Total{0}, Total{-f->light}};
      const double bucket = std::trunc(std::fmod(f->hue + 15, 360) / 30);
      return std::tuple{0, Total{bucket}, Total{-f->light}};
    });
    return out;
  }
  if (key == "liked") {
    sort_by(out, [&](std::size_t i) {
      const double like = i < likes.size() ? likes[i] : 0;
      const double* a = entry(affinity, i);
      const float score = like > 0 ? static_cast<float>(like + 10)
                                   : (a ? static_cast<float>(*a) : 0.0f);
      return Total{-static_cast<double>(score)};
    });
    return out;
  }
  sort_by(out, [&](std::size_t i) {
    const Facts* f = entry(facts, i);
    if (!f) return Total{std::numeric_limits<double>::infinity()};
    if (key == "dark") return Total{f->light};
    if (key == "light") return Total{-f->light};
    if (key == "busy") return Total{-f->edges};
    if (key == "contrast") return Total{-f->contrast};
    if (key == "vivid") return Total{-f->saturation};
    return Total{0};
  });
  return out;
}

std::string colour_name(double hue, double chroma) {
  if (chroma < kGrey) return "neutral";
  if (std::isnan(hue)) return "red";
  double h = std::fmod(hue, 360);
  if (h < 0) h += 360;
  if (h >= 345 || h < 15) return "red";
  if (h < 45) return "orange";
  if (h < 75) return "yellow";
  if (h < 160) return "green";
  if (h < 200) return "teal";
  if (h < 255) return "blue";
  if (h < 295) return "purple";
  return "pink";
}

std::vector<std::string> group_labels(std::string_view key,
                                      std::span<const std::optional<std::size_t>> frame_of,
                                      std::span<const std::string> frame_names,
                                      std::span<const std::optional<Facts>> facts,
                                      std::span<const double> likes) {
  const std::size_t n = std::max({frame_of.size(), facts.size(), likes.size()});
  std::vector<std::string> out;
  out.reserve(n);
  if (key == "liked") {
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(i < likes.size() && likes[i] > 0 ? "Starred" : "Not starred");
    }
    return out;
  }
  if (key == "colour") {
    for (std::size_t i = 0; i < n; ++i) {
      const Facts* f = entry(facts, i);
      if (!f) {
        out.push_back("Not read yet");
      } else if (f->chroma < kGrey) {
        out.push_back("neutral");
      } else {
        out.push_back(capitalised(colour_name(f->hue, f->chroma)));
      }
    }
    return out;
  }
  struct Thirds {
    std::string_view key;
    double Facts::*fact;
    const char* names[3];
  };
  static const Thirds kThirds[] = {
      {"dark", &Facts::light, {"Dark", "Mid tones", "Light"}},
      {"light", &Facts::light, {"Dark", "Mid tones", "Light"}},
      {"busy", &Facts::edges, {"Simple", "Balanced", "Busy"}},
      {"vivid", &Facts::saturation, {"Muted", "Moderate", "Vivid"}},
      {"contrast", &Facts::contrast, {"Low contrast", "Medium contrast", "High contrast"}},
  };
  for (const Thirds& t : kThirds) {
    if (t.key != key) continue;
    std::vector<double> values;
    for (std::size_t i = 0; i < facts.size(); ++i) {
      if (facts[i] && std::isfinite((*facts[i]).*t.fact)) values.push_back((*facts[i]).*t.fact);
    }
    std::sort(values.begin(), values.end());
    const std::size_t count = std::max<std::size_t>(values.size(), 1);
    for (std::size_t i = 0; i < n; ++i) {
      const Facts* f = entry(facts, i);
      if (!f) {
        out.push_back("Not read yet");
        continue;
      }
      const double v = f->*t.fact;
      const auto below = static_cast<std::size_t>(
          std::lower_bound(values.begin(), values.end(), v) - values.begin());
      out.push_back(t.names[std::min<std::size_t>(3 * below / count, 2)]);
    }
    return out;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t* f = entry(frame_of, i);
    if (!f) {
      out.push_back("No frame");
      continue;
    }
    std::string name = *f < frame_names.size() ? trimmed(frame_names[*f]) : std::string();
    out.push_back(name.empty() ? "Frame " + std::to_string(*f + 1) : std::move(name));
  }
  return out;
}

Wall wall(std::span<const Item> items, const std::optional<std::string>& kind,
          const std::optional<std::string>& colour, std::size_t columns, double width) {
  const std::size_t c = std::max<std::size_t>(columns, 1);
  const double w = (width - kEdge * static_cast<double>(c + 1)) / static_cast<double>(c);
  Wall out;
  out.rects.assign(items.size(), std::nullopt);
  std::vector<std::size_t> chosen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (passes(items[i], kind, colour)) chosen.push_back(i);
  }
  fill(items, chosen, c, w, kEdge, out, out.height);
  return out;
}

std::pair<Wall, std::vector<Heading>> wall_groups(std::span<const Item> items,
                                                  std::span<const std::string> keys,
                                                  const std::optional<std::string>& kind,
                                                  const std::optional<std::string>& colour,
                                                  double width, std::size_t columns) {
  const std::size_t c = std::max<std::size_t>(columns, 1);
  const double w = (width - kEdge * static_cast<double>(c + 1)) / static_cast<double>(c);
  Wall out;
  out.rects.assign(items.size(), std::nullopt);
  std::vector<std::string> order;
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!passes(items[i], kind, colour)) continue;
    const std::string& key = i < keys.size() ? keys[i] : std::string();
    const auto it = std::find(order.begin(), order.end(), key);
    if (it == order.end()) {
      order.push_back(key);
      groups.push_back({i});
    } else {
      groups[static_cast<std::size_t>(it - order.begin())].push_back(i);
    }
  }
  std::vector<Heading> headings;
  double top = 72;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    headings.push_back({order[g], {kEdge, top, width - 12, 34}});
    double tallest = 0;
    fill(items, groups[g], c, w, top + 40, out, tallest);
    top = tallest + 18;
  }
  out.height = groups.empty() ? 54 : std::max(top - 18, kEdge);
  return {std::move(out), std::move(headings)};
}

std::optional<std::size_t> step(std::span<const std::optional<Box>> rects, bool known,
                                std::size_t current, long delta, bool vertical, bool list_order) {
  const std::size_t n = rects.size();
  if (n == 0) return std::nullopt;
  if (!known || current >= n || !rects[current]) return 0;
  if (list_order || !vertical) {
    const long next = static_cast<long>(current) + delta;
    return static_cast<std::size_t>(std::clamp(next, 0L, static_cast<long>(n - 1)));
  }
  const Box& at = *rects[current];
  const double px = at.x + at.w / 2;
  const double py = delta > 0 ? at.y + at.h + 12 : at.y - 12;
  std::optional<std::size_t> best;
  double best_d = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!rects[i]) continue;
    const Box& b = *rects[i];
    const bool candidate = delta > 0 ? b.y > at.y : b.y + b.h < at.y + at.h;
    if (!candidate) continue;
    const double d = std::hypot(b.x + b.w / 2 - px, b.y + b.h / 2 - py);
    if (!best || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best.value_or(current);
}

std::vector<std::optional<Target>> open_clear(std::span<const std::optional<Box>> rects,
                                              std::size_t k, const Box& view, double top_inset,
                                              double bottom_inset) {
  std::vector<std::optional<Target>> out(rects.size());
  if (k >= rects.size() || !rects[k]) return out;
  const double left = view.w < 0 ? view.x + view.w : view.x;
  const double top = view.h < 0 ? view.y + view.h : view.y;
  const double vw = std::fabs(view.w);
  const double vh = std::fabs(view.h);
  const double t = std::max(top_inset, 64.0);
  const double b = std::max(bottom_inset, 72.0);
  const double ax = left + 48;
  const double aw = vw - 96;
  const double ay = top + t;
  const double ah = std::max(vh - t - b, 1.0);
  const Box& item = *rects[k];
  const double s = std::min(std::fabs(aw / item.w), ah / std::fabs(item.h));
  const double nw = item.w * s;
  const double nh = item.h * s;
  const double ncx = ax + aw / 2;
  const double ncy = ay + ah / 2;
  out[k] = Target{{ncx - nw / 2, ncy - nh / 2, nw, nh}, 1};
  const double zx = left - 0.3 * vw;
  const double zy = top - 0.3 * vh;
  const double zw = vw * 1.6;
  const double zh = vh * 1.6;
  if (!std::isfinite(zx) || !std::isfinite(zy) || !std::isfinite(zw) || !std::isfinite(zh) ||
      !(zw > 0) || !(zh > 0)) {
    return out;
  }
  const auto meet = [](double a, double sa, double c, double sc) {
    return (c <= a && a < c + sc) || (a <= c && c < a + sa);
  };
  const double ocx = item.x + item.w / 2;
  const double ocy = item.y + item.h / 2;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (i == k || !rects[i]) continue;
    const Box& r = *rects[i];
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) {
      continue;
    }
    if (!meet(r.x, r.w, zx, zw) || !meet(r.y, r.h, zy, zh)) continue;
    const double cx = ncx + (r.x + r.w / 2 - ocx) * s;
    const double cy = ncy + (r.y + r.h / 2 - ocy) * s;
    const double w = r.w * 1.15;
    const double h = r.h * 1.15;
    out[i] = Target{{cx - w / 2, cy - h / 2, w, h}, 0.18};
  }
  return out;
}

}  // namespace zefra_core::grid
