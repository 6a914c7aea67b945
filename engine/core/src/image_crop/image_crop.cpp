// Picture paint crops. The crop [cx, cy, cw, ch] gives the shown part of the picture as fractions
// of its size; with the element box (bx, by, bw, bh) the whole picture lies on the board at
// (bx - cx * sx, by - cy * sy) with size (sx, sy) = (bw / cw, bh / ch). Every gesture works on
// that placement and turns it back into a crop of the element box.
#include "zefra_core/image_crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::image_crop {

namespace zf = zefra_core::zefra;
using quadrel_doc::Error;

namespace {

constexpr double kTiny = 1e-9;

template <std::size_t N>
std::optional<std::array<double, N>> numbers(const Json& v) {
  if (!v.is_array() || v.size() != N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<double> n = zf::number_of(v[i]);
    if (!n) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

const Json& at(const Json& obj, std::string_view key) {
  static const Json kNull;
  const Json* m = zf::member(obj, key);
  return m ? *m : kNull;
}

// Whether the paint's "rotation" turns the picture a quarter (or three quarters) round.
bool quarter_turned(const Json& paint) {
  const Json& r = at(paint, "rotation");
  if (r.is_number_unsigned()) {
    const auto u = r.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) && u % 2 == 1;
  }
  if (r.is_number_integer()) return r.get<std::int64_t>() % 2 != 0;
  return false;
}

// One axis of the picture on the board: where it starts and how long it is.
struct Axis {
  double origin = 0;
  double scale = 0;

  double end() const { return origin + scale; }
  // Keeps the element span [lo, hi] covered.
  void cover(double lo, double hi) { origin = std::max(std::min(origin, lo), hi - scale); }
  // The crop start and size of the span [lo, lo + size].
  std::pair<double, double> crop(double lo, double size) const {
    return {(lo - origin) / scale, size / scale};
  }
};

Axis axis_of(double box_start, double box_size, double crop_start, double crop_size) {
  const double scale = box_size / std::max(crop_size, kTiny);
  return {box_start - crop_start * scale, scale};
}

// The paint a request names in the record's list, or null.
Json* paint_of(Json& record, const Json& request) {
  if (!record.is_object()) return nullptr;
  const auto list = record.find(zf::flag(request, "stroke") ? "strokes" : "fills");
  if (list == record.end() || !list->is_array()) return nullptr;
  const auto is_picture = [](const Json& p) {
    return p.is_object() && zf::text(p, "type") == "image";
  };
  if (const std::optional<std::uint64_t> index = zf::count(request, "index")) {
    if (*index >= list->size()) return nullptr;
    Json& p = (*list)[*index];
    return is_picture(p) ? &p : nullptr;
  }
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (is_picture(*it)) return &*it;
  }
  return nullptr;
}

}  // namespace

std::optional<double> f(const Json& request) {
  const Json* v = zf::member(request, "factor");
  return v ? zf::number_of(*v) : std::nullopt;
}

std::optional<std::array<double, 2>> arr2(const Json& v) { return numbers<2>(v); }
std::optional<std::array<double, 4>> arr4(const Json& v) { return numbers<4>(v); }

quadrel_doc::Result<Json> act(Json& record, const Json& request) {
  Json* paint = paint_of(record, request);
  if (!paint) return Error{"no image fill"};

  const std::optional<double> w = zf::number(record, "width");
  const std::optional<double> h = zf::number(record, "height");
  if (!w || !h || !(*w > 0) || !(*h > 0)) return Error{"a box of no size"};
  const std::array<double, 4> element{zf::number_or(record, "x", 0),
                                      zf::number_or(record, "y", 0), *w, *h};

  std::optional<std::array<double, 4>> crop = arr4(at(*paint, "crop"));
  const bool own_crop = crop.has_value();
  std::array<double, 4> start = element;
  const Json& base = at(request, "base");
  if (const auto c = arr4(at(base, "crop"))) crop = c;
  if (const auto b = arr4(at(base, "box"))) {
    // A starting box without area would place the picture at an infinite scale.
    if (!((*b)[2] > 0) || !((*b)[3] > 0)) return Error{"a box of no size"};
    start = *b;
  }

  const std::string action = zf::text_or(request, "action", "");
  std::array<double, 4> box = element;
  std::optional<std::array<double, 4>> next;
  if (action == "start") {
    const std::optional<std::array<double, 2>> natural = arr2(at(request, "natural"));
    // A picture without area has no aspect to centre on.
    if (!natural || !((*natural)[0] > 0) || !((*natural)[1] > 0) ||
        !std::isfinite((*natural)[0]) || !std::isfinite((*natural)[1])) {
      return Error{"natural?"};
    }
    if (own_crop) {
      next = arr4(at(*paint, "crop"));
    } else {
      double nw = (*natural)[0], nh = (*natural)[1];
      if (quarter_turned(*paint)) std::swap(nw, nh);
      const double a = nw / std::max(nh, kTiny);
      const double b = element[2] / element[3];
      next = a > b ? std::array<double, 4>{0.5 * (1 - b / a), 0, b / a, 1}
                   : std::array<double, 4>{0, 0.5 * (1 - a / b), 1, a / b};
    }
  } else if (action == "move" || action == "scale" || action == "window") {
    if (!crop) return Error{"no crop"};
    Axis ax = axis_of(start[0], start[2], (*crop)[0], (*crop)[2]);
    Axis ay = axis_of(start[1], start[3], (*crop)[1], (*crop)[3]);
    if (action == "move") {
      ax.origin += zf::number_or(request, "dx", 0);
      ay.origin += zf::number_or(request, "dy", 0);
    } else if (action == "scale") {
      const std::optional<std::array<double, 2>> anchor = arr2(at(request, "anchor"));
      if (!anchor) return Error{"anchor?"};
      double k = std::max(f(request).value_or(1), 0.000001);
      const auto needed = [&](const Axis& a, double pin, double lo, double hi) {
        if (a.origin < pin - 1e-12) k = std::max(k, std::max(0.0, (pin - lo) / (pin - a.origin)));
        if (a.end() > pin + 1e-12) k = std::max(k, (hi - pin) / (a.end() - pin));
      };
      needed(ax, (*anchor)[0], element[0], element[0] + element[2]);
      needed(ay, (*anchor)[1], element[1], element[1] + element[3]);
      for (auto [a, pin] : {std::pair<Axis*, double>{&ax, (*anchor)[0]}, {&ay, (*anchor)[1]}}) {
        a->origin = pin + (a->origin - pin) * k;
        a->scale *= k;
      }
    }
    if (action == "window") {
      const std::optional<std::array<double, 4>> want = arr4(at(request, "box"));
      if (!want) return Error{"box?"};
      const auto span = [](const Axis& a, double from, double size) {
        const double lo = std::min(std::max(from, a.origin), a.end() - 1);
        const double hi = std::max(std::min(from + size, a.end()), lo + 1);
        return std::pair<double, double>{lo, hi - lo};
      };
      const auto [x, bw] = span(ax, (*want)[0], (*want)[2]);
      const auto [y, bh] = span(ay, (*want)[1], (*want)[3]);
      box = {x, y, bw, bh};
    } else {
      ax.cover(element[0], element[0] + element[2]);
      ay.cover(element[1], element[1] + element[3]);
    }
    const auto [cx, cw] = ax.crop(box[0], box[2]);
    const auto [cy, ch] = ay.crop(box[1], box[3]);
    next = std::array<double, 4>{cx, cy, cw, ch};
  } else if (action != "reset") {
    return Error{"imageCrop: " + action + "?"};
  }

  if (!paint->is_object()) return Error{"paint?"};
  if (next) {
    (*paint)["scale"] = "crop";
    Json values = Json::array();
    for (const double v : *next) values.push_back(zf::rounded(v, 9));
    (*paint)["crop"] = std::move(values);
  } else {
    paint->erase("crop");
  }
  if (box != element) {
    static constexpr const char* kKeys[] = {"x", "y", "width", "height"};
    for (std::size_t i = 0; i < 4; ++i) record[kKeys[i]] = zf::finite_or_null(box[i]);
  }
  if (!next) return Json{{"picture", nullptr}};
  const auto& c = *next;
  const double pw = box[2] / std::max(c[2], kTiny);
  const double ph = box[3] / std::max(c[3], kTiny);
  return Json{{"picture", Json::array({zf::finite_or_null(box[0] - pw * c[0]),
                                       zf::finite_or_null(box[1] - ph * c[1]),
                                       zf::finite_or_null(pw), zf::finite_or_null(ph)})}};
}

}  // namespace zefra_core::image_crop
