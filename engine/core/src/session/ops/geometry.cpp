// The positional edits of the selection: arrow-key nudges ("nudge"), moves by an offset
// ("moveBy"), resizes by a size delta ("resizeBy"), free transforms from the transform handles
// ("transform"), straightening ("straighten"), the sizing rule in auto layout ("setSizing") and
// frames shrunk to their content ("resizeToFit"). None of them refuses: ids that name nothing or
// elements that cannot change are skipped, and each answers the change with the request's
// selection.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/text_fit.hpp"
#include "zefra_core/session/xform.hpp"
#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/rules.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Affine;
using qd::geom::Vec2;
using qd::node::Node;
using qd::node::NodeKind;

Json answer_selected(Session& s, const Request& r) {
  Json answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  return answer;
}

std::vector<NodeId> resolved(const Session& s, const std::vector<std::string>& ids) {
  std::vector<NodeId> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    if (const auto found = s.node(id)) out.push_back(*found);
  }
  return out;
}

void move_elements(Session& s, const std::vector<MoveTo>& moves) {
  const std::uint64_t since = s.doc.dirty.revision;
  (void)s.place_all(moves);
  s.follow_connectors(since);
}

namespace {

// The element record of an id, or none.
std::optional<Json> record_of(const Session& s, const std::string& id) {
  const std::optional<NodeId> node = s.node(id);
  return node ? element_of(s, *node) : std::nullopt;
}

// Writes the records, then fits texts, applies the hand-edit rules and settles; nothing of that
// follows a patch that failed.
void patch_and_settle(Session& s, Json records, const std::vector<NodeId>& nodes,
                      const rules::WasMap& was, bool keep_children) {
  if (s.patch(records)) return;
  for (const NodeId node : nodes) fit_text_node(s, node);
  s.hand_edited(was, keep_children, nodes);
  s.settle(nodes, {});
}

Json nudge(Session& s, Request& r) {
  const double dx = zf::number_or(r.json, "dx", 0);
  const double dy = zf::number_or(r.json, "dy", 0);
  const std::vector<NodeId> nodes = resolved(s, r.selection_ids);
  const rules::Reordered reordered = rules::reorder_by_keys(s.doc, nodes, dx, dy);
  if (!reordered.parents.empty()) {
    s.mark_order_changed();
    s.settle(reordered.parents, {});
  }
  const std::set<NodeId> handled(reordered.handled.begin(), reordered.handled.end());
  std::vector<MoveTo> targets;
  for (const std::string& id : r.selection_ids) {
    const std::optional<NodeId> node = s.node(id);
    if (!node || handled.count(*node) > 0) continue;
    const std::optional<Json> record = element_of(s, *node);
    if (!record) continue;
    targets.push_back(
        {id, zf::number_or(*record, "x", 0) + dx, zf::number_or(*record, "y", 0) + dy});
  }
  move_elements(s, targets);
  return answer_selected(s, r);
}

Json move_by_op(Session& s, Request& r) {
  const double dx = zf::number_or(r.json, "dx", 0);
  const double dy = zf::number_or(r.json, "dy", 0);
  const Json* each = zf::member(r.json, "each");
  if (each && !each->is_object()) each = nullptr;
  std::vector<MoveTo> targets;
  for (const std::string& id : r.selection_ids) {
    const std::optional<Json> record = record_of(s, id);
    if (!record) continue;
    double ox = dx;
    double oy = dy;
    if (const Json* own = each ? zf::member(*each, id) : nullptr; own && own->is_array()) {
      const auto item = [&](std::size_t i) {
        return i < own->size() ? zf::number_of((*own)[i]).value_or(0) : 0.0;
      };
      ox = item(0);
      oy = item(1);
    }
    targets.push_back(
        {id, zf::number_or(*record, "x", 0) + ox, zf::number_or(*record, "y", 0) + oy});
  }
  move_elements(s, targets);
  return answer_selected(s, r);
}

Json resize_by(Session& s, Request& r) {
  const double dw = zf::number_or(r.json, "dw", 0);
  const double dh = zf::number_or(r.json, "dh", 0);
  Json records = Json::array();
  for (const std::string& id : r.selection_ids) {
    const std::optional<Json> record = record_of(s, id);
    if (!record || zf::flag(*record, "locked")) continue;
    const double x = zf::number_or(*record, "x", 0);
    const double y = zf::number_or(*record, "y", 0);
    const double w = zf::number_or(*record, "width", 0);
    const double h = zf::number_or(*record, "height", 0);
    XForm t;
    t.ax = x;
    t.ay = y;
    t.sx = std::max(w + dw, 1.0) / std::max(w, 1e-9);
    t.sy = std::max(h + dh, 1.0) / std::max(h, 1e-9);
    Json resized = t.apply(*record);
    // The top-left corner stays where it was.
    resized["x"] = x;
    resized["y"] = y;
    records.push_back(std::move(resized));
  }
  const std::vector<NodeId> nodes = resolved(s, r.selection_ids);
  const rules::WasMap was = rules::remember(s.doc, nodes);
  patch_and_settle(s, std::move(records), nodes, was, false);
  return answer_selected(s, r);
}

Json transform_op(Session& s, Request& r) {
  const XForm t = XForm::from(r.json);
  // The records as the gesture found them, so every step starts from the same state.
  std::unordered_map<std::string, const Json*> base;
  if (const Json* given = zf::member(r.json, "base"); given && given->is_array()) {
    for (const Json& item : *given) {
      if (const Json* id = item.is_object() ? zf::member(item, "id") : nullptr;
          id && id->is_string()) {
        base[id->get<std::string>()] = &item;
      }
    }
  }
  Json records = Json::array();
  for (const std::string& id : r.selection_ids) {
    // A base record of an element gone since the gesture began cannot be written, and the
    // patch would refuse the whole gesture for it.
    if (!s.node(id)) continue;
    if (const auto it = base.find(id); it != base.end()) {
      records.push_back(t.apply(*it->second));
    } else if (const std::optional<Json> record = record_of(s, id)) {
      records.push_back(t.apply(*record));
    }
  }
  const std::vector<NodeId> nodes = resolved(s, r.selection_ids);
  const rules::WasMap was = rules::remember(s.doc, nodes);
  const Json* keep = zf::member(r.json, "keepChildren");
  patch_and_settle(s, std::move(records), nodes, was, keep && keep->is_boolean() && keep->get<bool>());
  return answer_selected(s, r);
}

Json straighten(Session& s, Request& r) {
  const std::vector<NodeId> nodes = resolved(s, r.selection_ids);
  std::vector<NodeId> walk;
  std::vector<NodeId> stack = nodes;
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const Node* n = s.doc.get(id);
    if (!n || n->locked) continue;
    walk.push_back(id);
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
  Json records = Json::array();
  for (const NodeId id : walk) {
    std::optional<Json> record = element_of(s, id);
    if (!record || std::fabs(zf::number_or(*record, "angle", 0)) <= 1e-9) continue;
    (*record)["angle"] = 0;
    records.push_back(std::move(*record));
  }
  if (!records.empty() && !s.patch(records)) {
    std::vector<NodeId> parents;
    for (const NodeId id : nodes) {
      if (const Node* n = s.doc.get(id); n && n->parent) parents.push_back(*n->parent);
    }
    s.settle(parents, {});
  }
  return answer_selected(s, r);
}

Json set_sizing(Session& s, Request& r) {
  const std::string axis = zf::text_or(r.json, "axis", "");
  const std::string word = zf::text_or(r.json, "sizing", "");
  const qd::node::Sizing sizing = word == "fill"  ? qd::node::Sizing::Fill
                                  : word == "hug" ? qd::node::Sizing::Hug
                                                  : qd::node::Sizing::Fixed;
  std::vector<bool> passes;
  if (axis == "both") {
    passes = {true, false};
  } else {
    passes = {axis != "height"};
  }
  const std::vector<NodeId> nodes = resolved(s, r.selection_ids);
  std::vector<NodeId> changed;
  for (const bool horizontal : passes) {
    const std::vector<NodeId> some = rules::set_sizing(s.doc, edit::Edit{}, nodes, horizontal, sizing);
    changed.insert(changed.end(), some.begin(), some.end());
  }
  for (const NodeId node : changed) fit_text_node(s, node);
  std::vector<NodeId> settled = changed;
  for (const NodeId id : nodes) {
    if (const Node* n = s.doc.get(id); n && n->parent) settled.push_back(*n->parent);
  }
  s.settle(settled, {});
  return answer_selected(s, r);
}

Json resize_to_fit(Session& s, Request& r) {
  std::vector<NodeId> fitted;
  for (const NodeId id : resolved(s, r.selection_ids)) {
    const Node* n = s.doc.get(id);
    if (!n || !n->kind.is<NodeKind::Frame>() || n->children.empty()) continue;
    if (layout::auto_layout_of(*n)) {
      // The auto layout sizes the frame when it is settled.
      std::optional<qd::node::AutoLayout>& al = qd::node::frame_props(*s.doc.get_mut(id))->auto_layout;
      al->primary_sizing = qd::node::Sizing::Hug;
      al->counter_sizing = qd::node::Sizing::Hug;
      fitted.push_back(id);
      continue;
    }
    Vec2 lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Vec2 hi{-lo.x, -lo.y};
    for (const NodeId child : n->children) {
      const Node* c = s.doc.get(child);
      if (!c) continue;
      for (const Vec2 corner : {Vec2{0, 0}, Vec2{c->size.x, 0}, Vec2{0, c->size.y}, c->size}) {
        const Vec2 p = c->transform.apply(corner);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
      }
    }
    if (lo.x > hi.x || lo.y > hi.y) continue;
    s.set_world(id, s.doc.world_transform(id) * Affine::translate(lo.x, lo.y));
    s.doc.get_mut(id)->size = {hi.x - lo.x, hi.y - lo.y};
    fitted.push_back(id);
  }
  s.settle(fitted, {});
  return answer_selected(s, r);
}

}  // namespace

void add_geometry_ops(Table& table) {
  table.named.emplace("nudge", &nudge);
  table.named.emplace("moveBy", &move_by_op);
  table.named.emplace("resizeBy", &resize_by);
  table.named.emplace("transform", &transform_op);
  table.named.emplace("straighten", &straighten);
  table.named.emplace("setSizing", &set_sizing);
  table.named.emplace("resizeToFit", &resize_to_fit);
}

}  // namespace zefra_core::session::ops
