// Undo steps made by kept calls, the trimming of the history, the replay of in-place moves and
// the recovery of a session after a call failed midway.
#include <algorithm>
#include <unordered_set>

#include "session/roles.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

std::size_t step_size(const qd::Journal& journal) {
  return journal.before.size() + (journal.styles_before ? 1 : 0);
}

void Session::keep_journal() {
  qd::Journal journal = doc.journal ? std::move(*doc.journal) : qd::Journal{};
  doc.journal.reset();
  const std::size_t size = step_size(journal);
  if (size == 0) return;
  if (size > kMaxStepSize) {
    drop_history();
    return;
  }
  const std::uint64_t id = next_step_++;
  undo_steps_.emplace_back(id, std::move(journal));
  // Trimmed before the redo steps go, so their sizes still count towards the total.
  trim_steps();
  redo_steps_.clear();
  last_kept_step_ = id;
}

void Session::drop_history() {
  undo_steps_.clear();
  redo_steps_.clear();
  step_shifts_.clear();
}

void Session::trim_steps() {
  std::size_t total = 0;
  for (const auto& step : undo_steps_) total += step_size(step.second);
  for (const auto& step : redo_steps_) total += step_size(step.second);
  std::size_t drop = 0;
  while (undo_steps_.size() - drop >= 2 &&
         (undo_steps_.size() - drop > kMaxUndoSteps || total > kMaxHistorySize)) {
    total -= step_size(undo_steps_[drop].second);
    ++drop;
  }
  undo_steps_.erase(undo_steps_.begin(), undo_steps_.begin() + static_cast<std::ptrdiff_t>(drop));
  std::unordered_set<std::uint64_t> held;
  for (const auto& step : undo_steps_) held.insert(step.first);
  for (const auto& step : redo_steps_) held.insert(step.first);
  std::erase_if(step_shifts_, [&](const auto& entry) { return held.count(entry.first) == 0; });
}

void Session::note_shifted(const std::vector<Placed>& placed) {
  ++doc.dirty.revision;
  std::unordered_set<NodeId> moved;
  for (const Placed& p : placed) moved.insert(p.node);
  std::unordered_set<NodeId> seen;
  std::vector<NodeId> stack;
  for (const Placed& p : placed) {
    if (const qd::node::Node* n = doc.get(p.node)) {
      stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
  }
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const qd::node::Node* n = doc.get(id);
    if (!n || moved.count(id) > 0 || !seen.insert(id).second) continue;
    doc.mark_node_dirty(id);
    stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
  }
  shifted_.insert(moved.begin(), moved.end());
}

void Session::put_shift(const std::vector<Placed>& placed, bool forward) {
  const std::string key(kGeometryKey);
  for (const Placed& p : placed) {
    // Written in place: a shift is recorded with its step instead of in the journal.
    qd::node::Node* const found = doc.unjournaled(p.node);
    if (!found) continue;
    qd::node::Node& n = *found;
    if (forward) {
      n.transform = p.new_transform;
      n.plugin_data[key] = p.geometry;
    } else {
      n.transform = p.old_transform;
      if (p.previous_geometry) {
        n.plugin_data[key] = *p.previous_geometry;
      } else {
        n.plugin_data.erase(key);
      }
    }
  }
  note_shifted(placed);
}

void Session::recover_from_panic() {
  if (doc.journal) {
    qd::Journal journal = std::move(*doc.journal);
    doc.journal.reset();
    (void)doc.restore(std::move(journal));
  }
  // The running operation's in-place moves bypassed the journal; without this replay the failed
  // call would leave those elements moved while everything around them was rolled back.
  if (pending_shift_) put_shift(pending_shift_->placed, false);
  pending_shift_.reset();
  shifted_.clear();
  keep_next_ = false;
  doc.structural_reset();
  index();
  reset_order();
}

}  // namespace zefra_core::session
