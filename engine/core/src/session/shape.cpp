// The tree shape of the changes since a journal mark: from the change log and the before-images
// alone, without walking the tree, so that an answer can update its cached node order cheaply.
#include <unordered_map>

#include "zefra_core/session/order.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

std::optional<TreeShape> shape_from(
    const qd::Document& doc, std::uint64_t mark,
    const std::vector<std::pair<NodeId, std::optional<qd::node::Node>>>& before) {
  std::vector<NodeId> changed;
  std::vector<NodeId> removed;
  if (!doc.dirty_changes_since(mark, changed, removed)) return std::nullopt;

  // Null: the node did not exist at the mark. The first image of an id is the one at the mark.
  std::unordered_map<NodeId, const qd::node::Node*> at_mark;
  at_mark.reserve(before.size());
  for (const auto& [id, image] : before) at_mark.emplace(id, image ? &*image : nullptr);
  const auto existed = [&](NodeId id) {
    const auto it = at_mark.find(id);
    return it != at_mark.end() && it->second != nullptr;
  };
  const auto is_new = [&](NodeId id) {
    const auto it = at_mark.find(id);
    return it != at_mark.end() && it->second == nullptr;
  };

  std::unordered_set<NodeId> gone;
  for (const NodeId id : removed) {
    if (existed(id)) gone.insert(id);
  }

  std::unordered_set<NodeId> added;
  for (const NodeId id : changed) {
    const qd::node::Node* now = doc.get(id);
    if (!now) continue;
    const auto it = at_mark.find(id);
    if (it == at_mark.end()) return std::nullopt;
    const qd::node::Node* then = it->second;
    if (!then) {
      added.insert(id);
      continue;
    }
    if (then->parent != now->parent) return std::nullopt;
    if (then->children == now->children) continue;
    std::vector<NodeId> kept_then;
    for (const NodeId c : then->children) {
      if (gone.count(c) == 0) kept_then.push_back(c);
    }
    std::vector<NodeId> kept_now;
    for (const NodeId c : now->children) {
      if (!is_new(c)) kept_now.push_back(c);
    }
    if (kept_then != kept_now) return std::nullopt;
  }

  for (const NodeId id : added) {
    const qd::node::Node* n = doc.get(id);
    if (!n || !n->parent) return std::nullopt;
  }

  if (!gone.empty() && !added.empty()) return std::nullopt;
  if (!gone.empty()) return TreeShape{TreeShape::Kind::Removed, std::move(gone)};
  if (!added.empty()) return TreeShape{TreeShape::Kind::Inserted, std::move(added)};
  return TreeShape{};
}

}  // namespace zefra_core::session
