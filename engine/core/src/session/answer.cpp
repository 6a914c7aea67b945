// The answer of an operation: everything changed since the revision its handler started from,
// with the element order and the element-id index kept up to date, and the shift of elements
// the operation moved out of the way.
#include <chrono>
#include <cmath>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/derive.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/order.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace zf = zefra_core::zefra;

std::optional<std::vector<NodeId>> derived_order(
    const Session& s, std::uint64_t mark,
    const std::vector<std::pair<NodeId, std::optional<qd::node::Node>>>& before,
    std::optional<std::unordered_set<NodeId>>* inserted) {
  const std::optional<TreeShape> shape = shape_from(s.doc, mark, before);
  if (!shape) return s.tree_ids();
  if (shape->kind == TreeShape::Kind::Unchanged) return std::nullopt;
  if (shape->kind == TreeShape::Kind::Removed) {
    std::vector<NodeId> out;
    out.reserve(s.sent_order().size());
    for (const NodeId id : s.sent_order()) {
      if (shape->ids.count(id) == 0) out.push_back(id);
    }
    return out;
  }
  if (std::optional<std::vector<NodeId>> placed = s.tree_inserting(shape->ids)) {
    if (inserted) *inserted = shape->ids;
    return std::move(*placed);
  }
  return s.tree_ids();
}

Json Session::answer(std::uint64_t since) {
  if (fault_hook) fault_hook("answer");
  const auto start = std::chrono::steady_clock::now();

  full_ids_.clear();
  if (full_nodes_) {
    std::vector<NodeId> work = std::move(*full_nodes_);
    full_nodes_.reset();
    std::unordered_set<NodeId> seen;
    while (!work.empty()) {
      const NodeId id = work.back();
      work.pop_back();
      const qd::node::Node* n = doc.get(id);
      if (!n || !seen.insert(id).second) continue;
      work.insert(work.end(), n->children.begin(), n->children.end());
      if (auto eid = element_id(id)) full_ids_.insert(std::move(*eid));
    }
  }
  if (order_touched_) {
    std::vector<NodeId> touched = std::move(*order_touched_);
    order_touched_.reset();
    std::unordered_set<std::string> ids;
    for (const NodeId id : touched) {
      std::vector<NodeId> below;
      under(id, below);
      for (const NodeId b : below) {
        if (auto eid = element_id(b)) ids.insert(std::move(*eid));
      }
    }
    order_pending_ = std::move(ids);
  }

  const bool reorder = order_changed_;
  order_changed_ = false;
  // The answer sends the whole order then: the order step need not place anything first.
  order_whole_ = reorder;
  Json out;
  try {
    out = answer_inner(since);
  } catch (...) {
    order_whole_ = false;
    throw;
  }
  order_whole_ = false;
  if (reorder && since != doc.dirty.revision && !out.contains("order") && !out.contains("full") &&
      !out.contains("exact")) {
    out.erase("place");
    out["order"] = order();
  }
  answer_ms_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return out;
}

Json Session::answer_inner(std::uint64_t since) {
  if (since == doc.dirty.revision)
    return Json{{"changed", Json::array()}, {"removed", Json::array()}};
  follow_connectors(since);

  std::optional<std::unordered_set<NodeId>> inserted;
  std::optional<std::vector<NodeId>> derived;
  // Inserted nodes go into the order last sent in place, without copying it: the answer's order
  // step then places them precisely and never compares the old order with the new one.
  bool in_place = false;
  if (order_rev_ == since && doc.journal) {
    const std::optional<TreeShape> shape = shape_from(doc, since, doc.journal->before);
    if (shape && shape->kind == TreeShape::Kind::Inserted &&
        place_inserted(shape->ids, sent_order_)) {
      in_place = true;
      inserted = shape->ids;
      derived.emplace();
    } else {
      derived = derived_order(*this, since, doc.journal->before, &inserted);
    }
  } else {
    derived = tree_ids();
  }
  if (!derived || (!in_place && *derived == sent_order_)) {
    Json out = delta(since, {}, false);
    order_rev_ = doc.dirty.revision;
    return out;
  }

  std::vector<NodeId> changed;
  std::vector<NodeId> removed;
  const bool reaches = doc.dirty_changes_since(since, changed, removed);

  // A removed node is gone from the document; its id comes from the index as it still stands,
  // found through the journal's before-image when there is one.
  std::unordered_map<NodeId, std::string> removed_ids;
  std::vector<NodeId> unnamed;
  std::unordered_map<NodeId, const std::string*> named_before;
  if (doc.journal && !removed.empty()) {
    for (const auto& [bid, image] : doc.journal->before) {
      if (image && image->source_id) named_before.emplace(bid, &*image->source_id);
    }
  }
  for (const NodeId id : removed) {
    const auto before = named_before.find(id);
    const auto it =
        before == named_before.end() ? by_source_.end() : by_source_.find(*before->second);
    if (it != by_source_.end() && it->second == id) {
      removed_ids.emplace(id, it->first);
    } else {
      unnamed.push_back(id);
    }
  }
  if (!unnamed.empty()) {
    const std::unordered_set<NodeId> wanted(unnamed.begin(), unnamed.end());
    for (const auto& [key, id] : by_source_) {
      if (wanted.count(id) > 0) removed_ids.emplace(id, key);
    }
  }

  if (!by_source_.empty() && reaches) {
    for (const NodeId id : removed) {
      const auto named = removed_ids.find(id);
      if (named == removed_ids.end()) continue;
      const auto it = by_source_.find(named->second);
      if (it != by_source_.end() && it->second == id) by_source_.erase(it);
    }
    for (const NodeId id : changed) {
      const auto found = doc.nodes().find(id);
      if (found == doc.nodes().end()) continue;
      const qd::node::Node* n = &found->second;
      if (n->kind.is<qd::node::NodeKind::Page>()) continue;
      if (!n->source_id) {
        std::string candidate = free_name(id, by_source_);
        doc.name_node(id, candidate);
        by_source_.emplace(std::move(candidate), id);
        continue;
      }
      by_source_.insert_or_assign(*n->source_id, id);
    }
  } else {
    index();
  }

  std::vector<NodeId> now = std::move(*derived);
  Json out = delta_in_order(since, removed_ids, in_place ? &sent_order_ : &now, std::move(inserted));
  if (!in_place) sent_order_ = std::move(now);
  order_rev_ = doc.dirty.revision;
  return out;
}

void Session::answer_shift(Json& answer, const Shift& shift, bool forward) const {
  // Only an object can carry the shift; a handler's other answers are passed on as they are.
  if (!answer.is_object() && !answer.is_null()) return;
  if (compact_ && shift.answer) {
    const double dx = forward ? shift.dx : -shift.dx;
    const double dy = forward ? shift.dy : -shift.dy;
    Json exact = Json::array();
    for (const Placed& p : shift.placed) {
      const auto& start = forward ? p.old_position : p.new_position;
      const auto& end = forward ? p.new_position : p.old_position;
      if (start[0] + dx == end[0] && start[1] + dy == end[1]) continue;
      const std::optional<std::string> id = element_id(p.node);
      if (!id) continue;
      exact.push_back(Json::array({*id, zf::finite_or_null(end[0]), zf::finite_or_null(end[1])}));
    }
    answer["shift"] = Json{{"by", Json::array({zf::finite_or_null(dx), zf::finite_or_null(dy)})},
                           {"exact", std::move(exact)},
                           {"skip", shift.missing}};
    return;
  }
  std::unordered_set<std::string> listed;
  const auto changed = answer.is_object() ? answer.find("changed") : answer.end();
  const bool has_list = changed != answer.end() && changed->is_array();
  if (has_list) {
    for (const Json& record : *changed) {
      if (!record.is_object()) continue;
      const auto id = record.find("id");
      if (id != record.end() && id->is_string()) listed.insert(id->get<std::string>());
    }
  }
  Json kept = Json::array();
  for (const Placed& p : shift.placed) {
    std::optional<Json> record = element_of(*this, p.node);
    if (!record || !record->is_object()) continue;
    const auto id = record->find("id");
    // A node placed twice is listed once.
    if (id == record->end() || !id->is_string() || !listed.insert(id->get<std::string>()).second) {
      continue;
    }
    kept.push_back(std::move(*record));
  }
  if (has_list) {
    for (Json& record : kept) changed->push_back(std::move(record));
  } else {
    answer["changed"] = std::move(kept);
  }
}

}  // namespace zefra_core::session
