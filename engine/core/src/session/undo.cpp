// Undo and redo of one step: a consistency check of the step against the board as it stands,
// the restore of its before-images, the replay of its shift and the answer of what changed.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/derive.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace {

// True when every before-image of the journal can be put back without breaking a link: its id
// is not taken by another node and its children and parent are restored by the step or stay.
bool fits(const Session& s, const qd::Journal& journal) {
  std::unordered_set<NodeId> restored;
  std::unordered_set<NodeId> dropped;
  for (const auto& [id, image] : journal.before) {
    (image ? restored : dropped).insert(id);
  }
  const auto present = [&](NodeId id) {
    return restored.count(id) > 0 || (s.doc.get(id) && dropped.count(id) == 0);
  };
  for (const auto& [id, image] : journal.before) {
    if (!image) continue;
    if (image->source_id) {
      const auto it = s.by_source().find(*image->source_id);
      if (it != s.by_source().end() && it->second != id) return false;
    }
    for (const NodeId child : image->children) {
      if (!present(child)) return false;
    }
    if (image->parent && !present(*image->parent)) return false;
  }
  return true;
}

// True when the children both lists hold are not in the same relative order.
bool common_order_differs(const std::vector<NodeId>& a, const std::vector<NodeId>& b) {
  const std::unordered_set<NodeId> in_a(a.begin(), a.end());
  const std::unordered_set<NodeId> in_b(b.begin(), b.end());
  std::vector<NodeId> x;
  std::vector<NodeId> y;
  for (const NodeId id : a) {
    if (in_b.count(id) > 0) x.push_back(id);
  }
  for (const NodeId id : b) {
    if (in_a.count(id) > 0) y.push_back(id);
  }
  return x != y;
}

}  // namespace

std::optional<Json> Session::undo_step(std::uint64_t id, bool redo) {
  std::vector<Step>& stack = redo ? redo_steps_ : undo_steps_;
  const auto found = std::find_if(stack.rbegin(), stack.rend(),
                                  [&](const Step& step) { return step.first == id; });
  if (found == stack.rend()) return std::nullopt;
  const auto at = std::prev(found.base());
  qd::Journal journal = std::move(at->second);
  for (auto it = at + 1; it != stack.end(); ++it) step_shifts_.erase(it->first);
  stack.erase(at, stack.end());

  std::optional<Shift> shift;
  if (const auto filed = step_shifts_.find(id); filed != step_shifts_.end()) {
    shift = std::move(filed->second);
    step_shifts_.erase(filed);
  }
  if (!fits(*this, journal)) return std::nullopt;
  if (shift) {
    for (const Placed& p : shift->placed) {
      if (!doc.get(p.node)) return std::nullopt;
    }
  }

  const std::uint64_t rev0 = doc.dirty.revision;
  shifted_.clear();
  if (redo && shift) put_shift(shift->placed, true);

  for (const auto& [nid, image] : journal.before) {
    if (image && image->source_id) sent_hashes_.erase(*image->source_id);
  }

  // Everything below is read from the board before the restore.
  std::unordered_map<NodeId, std::string> removed_ids;
  std::vector<std::pair<std::string, NodeId>> added;
  std::vector<NodeId> moved;
  bool order_moved = false;
  for (const auto& [nid, image] : journal.before) {
    const qd::node::Node* now = doc.get(nid);
    if (now && now->source_id && !(image && image->source_id == now->source_id)) {
      removed_ids.emplace(nid, *now->source_id);
    }
    if (image && image->source_id) added.emplace_back(*image->source_id, nid);
    if ((now != nullptr) != image.has_value() || (now && image && now->parent != image->parent)) {
      moved.push_back(nid);
    }
    if (!now || !image || now->children == image->children) continue;
    if (common_order_differs(now->children, image->children)) {
      order_moved = true;
    } else if (nid == root && !image->children.empty()) {
      // Restored children would land inside the root's list rather than at its end.
      const std::unordered_set<NodeId> present(now->children.begin(), now->children.end());
      const bool some_missing = std::any_of(image->children.begin(), image->children.end(),
                                            [&](NodeId c) { return present.count(c) == 0; });
      if (some_missing && present.count(image->children.back()) > 0) order_moved = true;
    }
  }
  const bool styles_changed = journal.styles_before.has_value();

  qd::Journal opposite = doc.restore(std::move(journal));

  std::optional<std::vector<NodeId>> new_order =
      order_rev_ == rev0 && !shift ? derived_order(*this, rev0, opposite.before, nullptr)
                                  : std::optional<std::vector<NodeId>>(tree_ids());
  if (!redo && shift) put_shift(shift->placed, false);
  shifted_.clear();

  (redo ? undo_steps_ : redo_steps_).emplace_back(id, std::move(opposite));

  std::unordered_set<std::string> pending;
  for (const NodeId nid : moved) {
    if (!doc.get(nid)) continue;
    if (auto eid = element_id(nid)) pending.insert(std::move(*eid));
  }
  order_pending_ = std::move(pending);

  // Unchanged, the order last sent stands; with `order_pending` set the delta never needs it.
  Json answer =
      delta_in_order(rev0, removed_ids, new_order ? &*new_order : nullptr, std::nullopt);
  if (new_order) sent_order_ = std::move(*new_order);

  for (const auto& [nid, key] : removed_ids) by_source_.erase(key);
  for (auto& [key, nid] : added) by_source_.insert_or_assign(std::move(key), nid);
  order_rev_ = doc.dirty.revision;

  if (order_moved && !answer.contains("order") && !answer.contains("full") &&
      !answer.contains("exact")) {
    answer.erase("place");
    answer["order"] = order();
  }
  if (styles_changed) answer["textStyles"] = zefra::text_styles_json(doc);
  if (shift) {
    answer_shift(answer, *shift, redo);
    step_shifts_.insert_or_assign(id, std::move(*shift));
  }
  return answer;
}

}  // namespace zefra_core::session
