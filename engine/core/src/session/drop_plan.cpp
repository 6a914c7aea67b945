// Drop plans and drop previews for the shell's drag feedback: where dragged elements would land
// and the boxes a drop would give them, answered without changing the board.
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/places.hpp"
#include "session/structural.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/compact.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace {

// The dragged nodes and the drop context of a request; unknown ids are passed over.
struct DropAsk {
  std::vector<NodeId> dragged;
  edit::DropContext context;
};

DropAsk drop_ask(const Session& s, const Json& request, bool stack) {
  DropAsk ask;
  ask.context.stack = stack;
  if (!request.is_object()) return ask;
  if (const auto sel = request.find("selection"); sel != request.end() && sel->is_array()) {
    for (const Json& id : *sel) {
      if (!id.is_string()) continue;
      if (const std::optional<NodeId> n = s.node(id.get<std::string>()); n && s.doc.get(*n)) {
        ask.dragged.push_back(*n);
      }
    }
  }
  if (const auto near = request.find("near"); near != request.end()) {
    ask.context.only = s.near_set(*near);
  }
  if (const auto start = request.find("start");
      start != request.end() && start->is_array() && start->size() == 2 &&
      (*start)[0].is_number() && (*start)[1].is_number()) {
    ask.context.start = qd::geom::Vec2{(*start)[0].get<float>(), (*start)[1].get<float>()};
  }
  if (const auto tol = request.find("tol"); tol != request.end() && tol->is_number()) {
    ask.context.pad = tol->get<float>();
  }
  return ask;
}

Json box_json(const qd::geom::Rect& r) {
  return Json::array({r.x, r.y, r.w, r.h});
}

}  // namespace

Json Session::drop_plan(const Json& request, bool stack, double x, double y) {
  DropAsk ask = drop_ask(*this, request, stack);
  edit::Ops ops{std::move(ask.dragged), doc};
  const edit::DropPlan plan =
      edit::plan_drop(ops, root, ask.context, static_cast<float>(x), static_cast<float>(y));
  switch (plan.kind) {
    case edit::DropPlan::Kind::Stay:
      return Json{{"kind", "stay"}};
    case edit::DropPlan::Kind::Into:
      return Json{{"kind", "into"}, {"rect", box_json(world_aabb(doc, plan.container))}};
    case edit::DropPlan::Kind::Slot:
      break;
  }
  const auto& l = plan.line;
  Json slot = Json::array({element_id(plan.container).value_or(""),
                           plan.before ? element_id(*plan.before).value_or("") : ""});
  return Json{{"kind", "slot"},
              {"line", Json::array({Json::array({l[0], l[1]}), Json::array({l[2], l[3]})})},
              {"rect", box_json(world_aabb(doc, plan.container))},
              {"slot", std::move(slot)}};
}

std::optional<Json> Session::preview_drop(const Json& request, double x, double y) {
  if (doc.journal) return std::nullopt;
  const auto stack = request.is_object() ? request.find("stack") : request.end();
  DropAsk ask = drop_ask(*this, request, stack != request.end() && stack->is_boolean() &&
                                             stack->get<bool>());
  edit::Ops ops{ask.dragged, doc};
  const edit::DropPlan plan =
      edit::plan_drop(ops, root, ask.context, static_cast<float>(x), static_cast<float>(y));
  std::vector<NodeId> shown = ask.dragged;
  if (plan.kind != edit::DropPlan::Kind::Stay) {
    if (const qd::node::Node* c = doc.get(plan.container)) {
      for (const NodeId child : c->children) {
        if (std::find(shown.begin(), shown.end(), child) == shown.end()) shown.push_back(child);
      }
    }
  }
  std::string packed;
  doc.begin_journal();
  try {
    edit::drop_at(ops, root, ask.context, static_cast<float>(x), static_cast<float>(y));
    for (const NodeId n : shown) {
      const std::optional<std::string> id = element_id(n);
      if (!id || !doc.get(n)) continue;
      const qd::geom::Rect b = world_aabb(doc, n);
      encode_geo_raw(packed, *id, {b.x, b.y, b.w, b.h, 0}, std::nullopt, std::nullopt);
    }
  } catch (...) {
    recover_from_panic();
    throw;
  }
  recover_from_panic();
  return Json{{"geo", base64(packed)}};
}

}  // namespace zefra_core::session
