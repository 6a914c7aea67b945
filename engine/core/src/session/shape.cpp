// The tree shape of the changes since a journal mark: from the change log and the before-images
// alone, without walking the tree, so that an answer can update its cached node order cheaply.
#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "zefra_core/session/order.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace {

// The smallest and largest of a set of ids: an id outside them is not in the set.
struct ShapeIdBounds {
  std::uint64_t low = UINT64_MAX;
  std::uint64_t high = 0;

  ShapeIdBounds() = default;
  template <class It>
  ShapeIdBounds(It first, It last) {
    for (; first != last; ++first) add(*first);
  }
  void add(NodeId id) {
    low = std::min(low, id.value);
    high = std::max(high, id.value);
  }
  bool may_hold(NodeId id) const { return low <= id.value && id.value <= high; }
};

}  // namespace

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
  // Most children are neither gone nor new: an id outside the bounds of a set skips its lookup.
  const ShapeIdBounds gone_bounds(gone.begin(), gone.end());
  ShapeIdBounds fresh_bounds;
  for (const auto& [id, image] : at_mark) {
    if (!image) fresh_bounds.add(id);
  }
  const auto is_gone = [&](NodeId id) { return gone_bounds.may_hold(id) && gone.count(id) > 0; };
  const auto is_fresh = [&](NodeId id) { return fresh_bounds.may_hold(id) && is_new(id); };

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
    const std::vector<NodeId>& was = then->children;
    const std::vector<NodeId>& is = now->children;
    if (was == is) continue;
    // The lists must agree once gone and new children are left out. A common head and tail
    // that holds neither is compared as it stands; only the rest is filtered.
    const std::size_t shorter = std::min(was.size(), is.size());
    std::size_t head = 0;
    while (head < shorter && was[head] == is[head] && !is_gone(was[head]) && !is_fresh(was[head])) {
      ++head;
    }
    std::size_t tail = 0;
    while (tail < shorter - head && was[was.size() - 1 - tail] == is[is.size() - 1 - tail] &&
           !is_gone(is[is.size() - 1 - tail]) && !is_fresh(is[is.size() - 1 - tail])) {
      ++tail;
    }
    std::vector<NodeId> kept_then;
    for (std::size_t i = head; i < was.size() - tail; ++i) {
      if (!is_gone(was[i])) kept_then.push_back(was[i]);
    }
    std::vector<NodeId> kept_now;
    for (std::size_t i = head; i < is.size() - tail; ++i) {
      if (!is_fresh(is[i])) kept_now.push_back(is[i]);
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
