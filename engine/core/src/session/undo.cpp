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

using Ids = std::vector<NodeId>;
using IdSpan = std::pair<Ids::const_iterator, Ids::const_iterator>;

// The parts of two child lists between their shared prefix and suffix. A child list holds each id
// once, so an id of one middle is in the other list only if it is in the other middle.
std::pair<IdSpan, IdSpan> middles(const Ids& a, const Ids& b) {
  auto a_first = a.begin(), a_last = a.end();
  auto b_first = b.begin(), b_last = b.end();
  while (a_first != a_last && b_first != b_last && *a_first == *b_first) ++a_first, ++b_first;
  while (a_first != a_last && b_first != b_last && *(a_last - 1) == *(b_last - 1)) --a_last, --b_last;
  return {{a_first, a_last}, {b_first, b_last}};
}

// True when the children both lists hold are not in the same relative order.
bool common_order_differs(const Ids& a, const Ids& b) {
  const auto [ma, mb] = middles(a, b);
  const std::unordered_set<NodeId> in_a(ma.first, ma.second);
  const std::unordered_set<NodeId> in_b(mb.first, mb.second);
  std::vector<NodeId> x;
  std::vector<NodeId> y;
  for (auto it = ma.first; it != ma.second; ++it) {
    if (in_b.count(*it) > 0) x.push_back(*it);
  }
  for (auto it = mb.first; it != mb.second; ++it) {
    if (in_a.count(*it) > 0) y.push_back(*it);
  }
  return x != y;
}

// True when `image` holds a child `now` lacks while its last child is still in `now`: restored
// children would then land inside the list rather than at its end.
bool restores_inside(const Ids& now, const Ids& image) {
  const auto [mn, mi] = middles(now, image);
  const std::unordered_set<NodeId> present(mn.first, mn.second);
  const bool some_missing = std::any_of(mi.first, mi.second,
                                        [&](NodeId c) { return present.count(c) == 0; });
  // The last child lies in the shared suffix, or else in the image's middle.
  const bool last_present = mi.second != image.end() || present.count(image.back()) > 0;
  return some_missing && last_present;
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
    } else if (nid == root && !image->children.empty() &&
               restores_inside(now->children, image->children)) {
      order_moved = true;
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
