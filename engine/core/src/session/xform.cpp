// Element records mapped by the transform of a gesture.
#include "zefra_core/session/xform.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;
using Json = nlohmann::json;

namespace {

// Room kept around the points of a line or arrow inside its box: twice the stroke width, and
// for an arrow also the head's length.
double line_padding(const Json& record) {
  if (!record.is_object()) return 4;
  const double sw = zf::number(record, "strokeWidth").value_or(2);
  double pad = 2 * sw;
  if (zf::text(record, "kind") == std::optional<std::string>("arrow")) pad += 3 * sw + 12;
  return pad;
}

std::optional<std::array<double, 2>> point_of(const Json& p) {
  if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number()) {
    return std::array<double, 2>{p[0].get<double>(), p[1].get<double>()};
  }
  if (p.is_object()) {
    const std::optional<double> x = zf::number(p, "x");
    const std::optional<double> y = zf::number(p, "y");
    if (x && y) return std::array<double, 2>{*x, *y};
  }
  return std::nullopt;
}


}  // namespace

XForm XForm::from(const Json& value) {
  XForm t;
  if (!value.is_object()) return t;
  const std::pair<const char*, double*> fields[] = {{"ax", &t.ax}, {"ay", &t.ay}, {"th", &t.th},
                                                    {"sx", &t.sx}, {"sy", &t.sy}, {"px", &t.px},
                                                    {"py", &t.py}, {"phi", &t.phi}};
  for (const auto& [key, field] : fields) {
    if (const std::optional<double> v = zf::number(value, key)) *field = *v;
  }
  return t;
}

Json XForm::apply(const Json& record) const {
  Json out = record;
  const double x = zf::number_or(record, "x", 0);
  const double y = zf::number_or(record, "y", 0);
  const double w = zf::number_or(record, "width", 0);
  const double h = zf::number_or(record, "height", 0);
  const double a = zf::number_or(record, "angle", 0);
  const std::string kind = zf::text_or(record, "kind", "");

  const double d = std::fmod(a - th, std::numbers::pi);
  const bool aligned = std::fabs(d) < 1e-6 || std::fabs(std::fabs(d) - std::numbers::pi) < 1e-6;
  const bool uniform = std::fabs(sx - sy) < 1e-9;
  const bool exact = aligned || uniform;
  const double g = std::sqrt(std::fabs(sx * sy));
  const double kx = exact ? std::fabs(sx) : g;
  const double ky = exact ? std::fabs(sy) : g;
  const double fx = exact ? sx : g;
  const double fy = exact ? sy : g;

  out["angle"] = zf::finite_or_null(a + phi);

  const double hw = w / 2;
  const double hh = h / 2;
  const double ct = std::cos(th);
  const double st = std::sin(th);
  const double u = x + hw - ax;
  const double v = y + hh - ay;
  const double su = sx * (ct * u + st * v);
  const double sv = sy * (ct * v - st * u);
  const double bx = ax + ct * su - st * sv - px;
  const double by = ay + ct * sv + st * su - py;
  const double cx = px + std::cos(phi) * bx - std::sin(phi) * by;
  const double cy = py + std::sin(phi) * bx + std::cos(phi) * by;
  const double nw = w * kx;
  const double nh = h * ky;

  if (const Json* points = zf::member(record, "points"); points && points->is_array()) {
    std::vector<std::array<double, 2>> mapped;
    for (const Json& p : *points) {
      if (const auto q = point_of(p)) mapped.push_back({fx * ((*q)[0] - hw), fy * ((*q)[1] - hh)});
    }
    if (!mapped.empty()) {
      double lo_x = mapped[0][0], hi_x = lo_x, lo_y = mapped[0][1], hi_y = lo_y;
      for (const auto& q : mapped) {
        lo_x = std::min(lo_x, q[0]);
        hi_x = std::max(hi_x, q[0]);
        lo_y = std::min(lo_y, q[1]);
        hi_y = std::max(hi_y, q[1]);
      }
      const double pad = line_padding(record);
      const double bw = (hi_x - lo_x) + 2 * pad;
      const double bh = (hi_y - lo_y) + 2 * pad;
      const double mx = (lo_x + hi_x) / 2;
      const double my = (lo_y + hi_y) / 2;
      Json written = Json::array();
      for (const auto& q : mapped) {
        written.push_back(Json::array(
            {zf::finite_or_null(q[0] - mx + bw / 2), zf::finite_or_null(q[1] - my + bh / 2)}));
      }
      out["points"] = std::move(written);
      out["x"] = zf::finite_or_null(cx - bw / 2);
      out["y"] = zf::finite_or_null(cy - bh / 2);
      out["width"] = zf::finite_or_null(bw);
      out["height"] = zf::finite_or_null(bh);
      return out;
    }
  }

  if (kind == "text") {
    if (exact) {
      const std::string resize = zf::text_or(record, "textResize", "widthAndHeight");
      const bool width_only = std::fabs(std::fabs(fx) - 1) > 1e-9 && std::fabs(std::fabs(fy) - 1) < 1e-9;
      if (width_only && resize == "widthAndHeight") {
        out["textResize"] = "height";
      } else if (resize != "truncate") {
        out["textResize"] = "fixed";
      }
    } else {
      const double size = zf::number_or(record, "fontSize", 20);
      out["fontSize"] = zf::finite_or_null(std::max(std::min(std::fabs(fx), std::fabs(fy)) * size, 1.0));
    }
  }

  if (kind == "vector") {
    if (const Json* stored = zf::member(record, "vector")) {
      const quadrel_doc::Result<quadrel_doc::vector::VectorNetwork> network =
          quadrel_doc::json_io::read<quadrel_doc::vector::VectorNetwork>(*stored);
      if (network) {
        const double sign_x = fx < 0 ? -1 : 1;
        const double sign_y = fy < 0 ? -1 : 1;
        const double rx = sign_x * (w > 1e-9 ? nw / w : 1);
        const double ry = sign_y * (h > 1e-9 ? nh / h : 1);
        const quadrel_doc::geom::Affine m{
            zf::to_f32(rx), 0, 0, zf::to_f32(ry), zf::to_f32(nw / 2 - hw * rx),
            zf::to_f32(nh / 2 - hh * ry)};
        out["vector"] = quadrel_doc::vector::to_tree(network->transformed(m));
      }
    }
  }

  if (kind == "image" || kind == "video" || kind == "gif") {
    if (fx < 0) out["flipX"] = !zf::flag(record, "flipX");
    if (fy < 0) out["flipY"] = !zf::flag(record, "flipY");
  }

  if (kind == "frame") {
    out["x"] = zf::finite_or_null(std::round(cx - nw / 2));
    out["y"] = zf::finite_or_null(std::round(cy - nh / 2));
    out["width"] = zf::finite_or_null(std::max(std::round(nw), 1.0));
    out["height"] = zf::finite_or_null(std::max(std::round(nh), 1.0));
  } else {
    out["x"] = zf::finite_or_null(cx - nw / 2);
    out["y"] = zf::finite_or_null(cy - nh / 2);
    out["width"] = zf::finite_or_null(nw);
    out["height"] = zf::finite_or_null(nh);
  }
  return out;
}

}  // namespace zefra_core::session
