// "flowNext": grows a flow chart by one step. From a source shape it places the next shape
// beside it, clear of other elements, and joins the two with an arrow bound at both ends; or it
// joins the source to an element that already exists.
#include <array>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/connectors.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
namespace cn = zefra_core::connectors;

namespace {

constexpr double kFlowGap = 100;
constexpr double kFlowLateral = 50;
constexpr double kFlowClearance = 24;
constexpr int kFlowRounds = 6;
constexpr int kFlowFurther = 24;

bool copied_kind(const std::string& kind) {
  for (const char* k : {"note", "star", "ellipse", "diamond", "polygon", "rectangle"}) {
    if (kind == k) return true;
  }
  return false;
}

Json next_shape(const Json& source, const Json& request) {
  const std::string kind = zf::text_or(source, "kind", "");
  if (copied_kind(kind)) {
    Json shape = source;
    for (const char* key : {"name", "groupIds", "link", "source", "textRuns", "runLinks",
                            "autoLayoutGroupId", "layoutOrder", "locked", "exports",
                            "importGroupId"}) {
      shape.erase(key);
    }
    shape["text"] = "";
    return shape;
  }
  const Json* note = zf::member(request, "note");
  Json shape = note && note->is_object() ? *note
                                         : Json{{"kind", "note"}, {"width", 240}, {"height", 240}};
  shape["kind"] = "note";
  for (const char* key : {"width", "height"}) {
    const std::optional<double> v = zf::number(shape, key);
    if (!v || !(*v > 0)) shape[key] = 240;
  }
  if (const Json* frame = zf::member(source, "frameId")) shape["frameId"] = *frame;
  return shape;
}

// The boxes of visible elements that can block a new shape; connectors and frames never do.
std::vector<cn::Box> flow_obstacles(const Session& s) {
  std::vector<cn::Box> out;
  for (const auto& [id, node] : s.doc.nodes()) {
    if (!node.source_id || !node.visible) continue;
    const std::optional<Json> record = element_of(s, id);
    if (!record) continue;
    const std::string kind = zf::text_or(*record, "kind", "");
    if (kind == "arrow" || kind == "line" || kind == "frame") continue;
    out.push_back({cn::num(*record, "x"), cn::num(*record, "y"), cn::num(*record, "width"),
                   cn::num(*record, "height")});
  }
  return out;
}

cn::P free_place(const std::vector<cn::Box>& obstacles, cn::P base, cn::P step, cn::P lateral,
                 double nw, double nh) {
  const auto free = [&](cn::P p) {
    for (const cn::Box& b : obstacles) {
      if (b[0] < p.x + nw + kFlowClearance && b[0] + b[2] > p.x - kFlowClearance &&
          b[1] < p.y + nh + kFlowClearance && b[1] + b[3] > p.y - kFlowClearance) {
        return false;
      }
    }
    return true;
  };
  constexpr std::array<int, 7> kSideways{0, 1, -1, 2, -2, 3, -3};
  for (int i = 0; i < kFlowRounds; ++i) {
    for (const int k : kSideways) {
      const cn::P p{base.x + i * step.x + k * lateral.x, base.y + i * step.y + k * lateral.y};
      if (free(p)) return p;
    }
  }
  cn::P p = base;
  for (int n = 0; n < kFlowFurther && !free(p); ++n) p = {p.x + step.x, p.y + step.y};
  return p;
}

}  // namespace

Json flow_next(Session& s, Request& r) {
  const Json& request = r.json;
  const std::optional<std::string> source_id = zf::text(request, "id");
  const std::optional<NodeId> source_node = source_id ? s.node(*source_id) : std::nullopt;
  std::optional<Json> source = source_node ? element_of(s, *source_node) : std::nullopt;
  if (!request.is_object() || !source) return Json{{"error", "no such layer"}};
  const std::optional<std::string> new_id = zf::text(request, "newId");
  const std::optional<std::string> arrow_id = zf::text(request, "arrowId");
  if (!new_id || new_id->empty() || !arrow_id) return Json{{"error", "ids?"}};

  std::optional<Json> target;
  if (const std::optional<std::string> to = zf::text(request, "to")) {
    if (const std::optional<NodeId> n = s.node(*to)) target = element_of(s, *n);
  }
  Json other = target ? *target : next_shape(*source, request);
  if (!target) other["id"] = *new_id;

  const double sx = cn::num(*source, "x"), sy = cn::num(*source, "y");
  const double sw = cn::num(*source, "width"), sh = cn::num(*source, "height");
  const double nw = zf::number_or(other, "width", sw);
  const double nh = zf::number_or(other, "height", sh);
  const cn::P c1{sx + sw / 2, sy + sh / 2};
  const std::optional<std::uint64_t> side = zf::count(request, "side");

  cn::P pos{cn::num(other, "x"), cn::num(other, "y")};
  if (!target) {
    const Json* at = zf::member(request, "at");
    if (at && at->is_array() && at->size() >= 2 && (*at)[0].is_number() &&
        (*at)[1].is_number()) {
      pos = {(*at)[0].get<double>() - nw / 2, (*at)[1].get<double>() - nh / 2};
    } else {
      static constexpr std::array<cn::P, 4> kDirs{cn::P{1, 0}, cn::P{0, 1}, cn::P{-1, 0},
                                                  cn::P{0, -1}};
      const cn::P d = kDirs[side ? static_cast<std::size_t>(*side & 3) : 0];
      const cn::P base{c1.x - nw / 2 + ((sw + nw) / 2 + kFlowGap) * d.x,
                       c1.y - nh / 2 + ((sh + nh) / 2 + kFlowGap) * d.y};
      const cn::P step{(std::max(sw, nw) + kFlowGap) * d.x, (std::max(sh, nh) + kFlowGap) * d.y};
      const cn::P lateral{(nw + kFlowLateral) * std::fabs(d.y),
                          (nh + kFlowLateral) * std::fabs(d.x)};
      pos = free_place(flow_obstacles(s), base, step, lateral, nw, nh);
    }
  }
  pos = {zf::round_to(pos.x, 4), zf::round_to(pos.y, 4)};
  other["x"] = zf::finite_or_null(pos.x);
  other["y"] = zf::finite_or_null(pos.y);
  const std::string other_id = zf::text_or(other, "id", "");

  const Json* arrow_template = zf::member(request, "arrow");
  Json arrow = arrow_template && arrow_template->is_object()
                   ? *arrow_template
                   : Json{{"strokeColor", "#1E1E1EFF"}, {"strokeWidth", 2}};
  arrow["id"] = *arrow_id;
  arrow["kind"] = "arrow";
  const cn::P c2{pos.x + nw / 2, pos.y + nh / 2};
  const double ax = std::min(c1.x, c2.x), ay = std::min(c1.y, c2.y);
  arrow["x"] = ax;
  arrow["y"] = ay;
  arrow["width"] = std::fabs(c2.x - c1.x);
  arrow["height"] = std::fabs(c2.y - c1.y);
  arrow["points"] = Json::array({Json::array({c1.x - ax, c1.y - ay}),
                                 Json::array({c2.x - ax, c2.y - ay})});
  arrow["startBinding"] = *source_id;
  arrow["endBinding"] = other_id;
  if (side) {
    arrow["startMagnet"] = std::string(cn::kSideNames[*side & 3]);
    if (!target && !request.contains("at")) arrow["endMagnet"] = std::string(cn::kSideNames[(*side & 3) ^ 2]);
  }
  if (cn::magnet(request, "toMagnet")) arrow["endMagnet"] = *zf::text(request, "toMagnet");
  if (const Json* frame = zf::member(*source, "frameId")) arrow["frameId"] = *frame;

  const cn::Lookup lookup = [&](const std::string& id) -> std::optional<Json> {
    if (id == other_id) return other;
    if (id == *source_id) return *source;
    return std::nullopt;
  };
  if (std::optional<Json> routed = cn::reroute(arrow, lookup)) arrow = std::move(*routed);

  Json elements = target ? Json::array({std::move(arrow)})
                         : Json::array({std::move(other), std::move(arrow)});
  const Json insert{{"op", "insert"},
                    {"elements", std::move(elements)},
                    {"place", false},
                    {"above", Json::array()}};
  const CommandResult made = s.command("insert", insert, {});
  Json answer = s.answer(r.rev0);
  answer["made"] = made.ids ? Json(*made.ids) : Json::array();
  answer["selection"] = Json::array({target ? *source_id : *new_id});
  return answer;
}

}  // namespace zefra_core::session::ops
