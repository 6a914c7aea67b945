// "scale" and "flip": the selection changes as one rigid group. Every selected layer and
// everything inside it is rewritten, sizes, strokes, corners, text sizes, auto-layout spacing,
// vector networks and points included, so that the group scales about one anchor or mirrors
// about the centre of its bounds. All records are computed from the board as it stood and then
// written in one patch.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/text_fit.hpp"
#include "session/places.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Affine;
using qd::geom::Rect;
using qd::node::Node;

namespace {

// The selected nodes that exist and are not locked, in request order.
std::vector<NodeId> unlocked_targets(const Session& s, const Request& r) {
  std::vector<NodeId> out;
  for (const NodeId id : resolved(s, r.selection_ids)) {
    const Node* n = s.doc.get(id);
    if (n && !n->locked) out.push_back(id);
  }
  return out;
}

// The targets and all their descendants.
std::vector<NodeId> group_list(const Session& s, const std::vector<NodeId>& targets) {
  std::vector<NodeId> out;
  std::vector<NodeId> stack = targets;
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    out.push_back(id);
    if (const Node* n = s.doc.get(id)) {
      stack.insert(stack.end(), n->children.begin(), n->children.end());
    }
  }
  return out;
}

std::vector<NodeId> parents_of(const Session& s, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> out;
  for (const NodeId id : nodes) {
    if (const Node* n = s.doc.get(id); n && n->parent) out.push_back(*n->parent);
  }
  return out;
}

void scale_member(Json& obj, const char* key, double f) {
  if (const Json* v = zf::member(obj, key); v && v->is_number()) {
    obj[key] = zf::finite_or_null(v->get<double>() * f);
  }
}

// Only the points form of a line height carries a size.
void scale_line_height(Json& obj, double f) {
  Json* lh = obj.is_object() && obj.contains("lineHeight") ? &obj["lineHeight"] : nullptr;
  if (!lh || !lh->is_object() || !lh->contains("points")) return;
  Json& points = (*lh)["points"];
  if (points.is_object()) scale_member(points, "_0", f);
}

Json scaled(const Json& record, double f, double ax, double ay) {
  Json out = record;
  const std::string kind = zf::text_or(record, "kind", "");
  out["x"] = zf::finite_or_null(ax + (zf::number_or(record, "x", 0) - ax) * f);
  out["y"] = zf::finite_or_null(ay + (zf::number_or(record, "y", 0) - ay) * f);
  out["width"] = zf::finite_or_null(zf::number_or(record, "width", 0) * f);
  out["height"] = zf::finite_or_null(zf::number_or(record, "height", 0) * f);
  // A key that is there but no number counts 0.
  if (record.contains("strokeWidth")) {
    out["strokeWidth"] = zf::finite_or_null(zf::number_or(record, "strokeWidth", 0) * f);
  } else if (kind == "line" || kind == "arrow" || kind == "freedraw") {
    out["strokeWidth"] = zf::finite_or_null(2 * f);
  }
  if (record.contains("cornerRadius")) {
    out["cornerRadius"] = zf::finite_or_null(zf::number_or(record, "cornerRadius", 0) * f);
  }
  if (kind == "vector") {
    if (const std::optional<vector::VectorNetwork> net = vector::network(record)) {
      const float k = zf::to_f32(f);
      vector::put(out, net->transformed(Affine{k, 0, 0, k, 0, 0}));
    }
  }
  if (Json* points = out.contains("points") ? &out["points"] : nullptr; points && points->is_array()) {
    for (Json& p : *points) {
      if (p.is_array()) {
        for (std::size_t i = 0; i < 2 && i < p.size(); ++i) {
          if (p[i].is_number()) p[i] = zf::finite_or_null(p[i].get<double>() * f);
        }
      } else if (p.is_object()) {
        scale_member(p, "x", f);
        scale_member(p, "y", f);
      }
    }
  }
  if (kind == "text" || kind == "note" || record.contains("text")) {
    out["fontSize"] = zf::finite_or_null(zf::number_or(record, "fontSize", 20) * f);
    out["letterSpacing"] = zf::finite_or_null(zf::number_or(record, "letterSpacing", 0) * f);
    out["paragraphSpacing"] = zf::finite_or_null(zf::number_or(record, "paragraphSpacing", 0) * f);
    scale_line_height(out, f);
    if (Json* runs = out.contains("textRuns") ? &out["textRuns"] : nullptr; runs && runs->is_array()) {
      for (Json& run : *runs) {
        if (!run.is_object() || !run.contains("style") || !run["style"].is_object()) continue;
        Json& style = run["style"];
        scale_member(style, "size", f);
        scale_member(style, "letterSpacing", f);
        scale_line_height(style, f);
      }
    }
  }
  return out;
}

Json scale(Session& s, Request& r) {
  const double f = zf::number_or(r.json, "factor", 1);
  const std::vector<NodeId> targets = unlocked_targets(s, r);
  if (!(f > 0) || std::fabs(f - 1) <= 1e-9 || targets.empty()) return answer_selected(s, r);

  double ax = 0;
  double ay = 0;
  if (const Json* anchor = zf::member(r.json, "anchor"); anchor && anchor->is_array()) {
    const auto item = [&](std::size_t i) {
      return i < anchor->size() ? zf::number_of((*anchor)[i]).value_or(0) : 0.0;
    };
    ax = item(0);
    ay = item(1);
  } else {
    float lx = std::numeric_limits<float>::infinity();
    float ly = lx;
    for (const NodeId id : targets) {
      const Rect b = world_aabb(s.doc, id);
      lx = std::min(lx, b.x);
      ly = std::min(ly, b.y);
    }
    ax = lx;
    ay = ly;
  }

  const std::vector<NodeId> group = group_list(s, targets);
  Json records = Json::array();
  for (const NodeId id : group) {
    if (const std::optional<Json> record = element_of(s, id)) {
      records.push_back(scaled(*record, f, ax, ay));
    }
  }
  if (s.patch(records)) return answer_selected(s, r);

  const float k = zf::to_f32(f);
  for (const NodeId id : group) {
    const Node* n = s.doc.get(id);
    if (!n || !layout::auto_layout_of(*n)) continue;
    qd::node::AutoLayout& al = *qd::node::frame_props(*s.doc.get_mut(id))->auto_layout;
    for (float& p : al.padding) p *= k;
    al.item_spacing *= k;
    al.counter_spacing *= k;
  }
  for (const NodeId id : group) fit_text_node(s, id);
  std::vector<NodeId> settled = group;
  const std::vector<NodeId> parents = parents_of(s, targets);
  settled.insert(settled.end(), parents.begin(), parents.end());
  s.settle(settled, {});
  return answer_selected(s, r);
}

Json flipped(const Json& record, bool horizontal, double cx, double cy) {
  Json out = record;
  const std::string kind = zf::text_or(record, "kind", "");
  const double x = zf::number_or(record, "x", 0);
  const double y = zf::number_or(record, "y", 0);
  const double w = zf::number_or(record, "width", 0);
  const double h = zf::number_or(record, "height", 0);
  if (horizontal) {
    out["x"] = zf::finite_or_null(2 * cx - x - w);
  } else {
    out["y"] = zf::finite_or_null(2 * cy - y - h);
  }
  out["angle"] = zf::finite_or_null(-zf::number_or(record, "angle", 0));
  if (kind == "gif" || kind == "image" || kind == "video") {
    const char* key = horizontal ? "flipX" : "flipY";
    out[key] = !zf::flag(record, key);
  }
  if (const std::optional<vector::VectorNetwork> net = vector::network(record)) {
    const Affine mirror = horizontal ? Affine{-1, 0, 0, 1, zf::to_f32(w), 0}
                                     : Affine{1, 0, 0, -1, 0, zf::to_f32(h)};
    vector::put(out, net->transformed(mirror));
  }
  if (const Json* points = zf::member(record, "points"); points && points->is_array() && !points->empty()) {
    Json mirrored = Json::array();
    for (const Json& p : *points) {
      std::optional<double> px;
      std::optional<double> py;
      if (p.is_array() && p.size() >= 2) {
        px = zf::number_of(p[0]);
        py = zf::number_of(p[1]);
      } else if (p.is_object()) {
        px = zf::number(p, "x");
        py = zf::number(p, "y");
      }
      if (!px || !py) continue;
      mirrored.push_back(horizontal ? Json::array({zf::finite_or_null(w - *px), *py})
                                    : Json::array({*px, zf::finite_or_null(h - *py)}));
    }
    out["points"] = std::move(mirrored);
  }
  return out;
}

Json flip(Session& s, Request& r) {
  const bool horizontal = zf::text_or(r.json, "axis", "") != "vertical";
  const std::vector<NodeId> targets = unlocked_targets(s, r);
  if (targets.empty()) return answer_selected(s, r);
  float lx = std::numeric_limits<float>::infinity();
  float ly = lx;
  float hx = -lx;
  float hy = -lx;
  for (const NodeId id : targets) {
    const Rect b = world_aabb(s.doc, id);
    lx = std::min(lx, b.x);
    ly = std::min(ly, b.y);
    hx = std::max(hx, b.x + b.w);
    hy = std::max(hy, b.y + b.h);
  }
  const double cx = (lx + hx) * 0.5f;
  const double cy = (ly + hy) * 0.5f;
  Json records = Json::array();
  for (const NodeId id : group_list(s, targets)) {
    if (const std::optional<Json> record = element_of(s, id)) {
      records.push_back(flipped(*record, horizontal, cx, cy));
    }
  }
  if (!s.patch(records)) s.settle(parents_of(s, targets), {});
  return answer_selected(s, r);
}

}  // namespace

void add_scale_ops(Table& table) {
  table.named.emplace("scale", &scale);
  table.named.emplace("flip", &flip);
}

}  // namespace zefra_core::session::ops
