// World transforms of nodes and the target sets of operations. Writes go through the journalled
// node store, so they belong to the running operation's undo step.
#include <set>

#include "quadrel_doc/json_io.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
using qd::geom::Affine;

Affine inverse_or_identity(const Affine& t) {
  return t.invert().value_or(Affine::identity());
}

namespace {

Affine parent_world(const qd::Document& doc, const qd::node::Node& n) {
  return n.parent ? doc.world_transform(*n.parent) : Affine::identity();
}

}  // namespace

void Session::set_world(NodeId node, const Affine& world) {
  const qd::node::Node* n = doc.get(node);
  if (!n) return;
  if (n->children.empty() && n->parent == root) {
    if (n->transform != world) doc.get_mut(node)->transform = world;
    return;
  }
  std::vector<std::pair<NodeId, Affine>> kept;
  kept.reserve(n->children.size());
  for (const NodeId child : n->children) kept.emplace_back(child, doc.world_transform(child));
  const Affine local = inverse_or_identity(parent_world(doc, *n)) * world;
  doc.get_mut(node)->transform = local;
  const Affine undo = inverse_or_identity(world);
  for (const auto& [child, child_world] : kept) {
    if (qd::node::Node* c = doc.get_mut(child)) c->transform = undo * child_world;
  }
}

void Session::hold_world(NodeId node, const Affine& world) {
  const qd::node::Node* n = doc.get(node);
  if (!n) return;
  const Affine local = inverse_or_identity(parent_world(doc, *n)) * world;
  // An equal transform keeps its bits (a -0 stays -0), so a node put back where it was drawn
  // leaves the board byte for byte as it was.
  if (n->transform == local) return;
  doc.get_mut(node)->transform = local;
}

WorldSnapshot Session::worlds_in(const std::vector<NodeId>& roots) const {
  WorldSnapshot out;
  std::vector<std::pair<NodeId, Affine>> stack;
  for (const NodeId r : roots) {
    const qd::node::Node* n = doc.get(r);
    if (!n) continue;
    // Starting from the parent's world keeps a nested root's entry its true world transform.
    stack.emplace_back(r, parent_world(doc, *n));
    while (!stack.empty()) {
      const auto [id, above] = stack.back();
      stack.pop_back();
      const qd::node::Node* cur = doc.get(id);
      if (!cur || out.count(id) > 0) continue;
      const Affine world = above * cur->transform;
      out.emplace(id, std::make_pair(world, cur->size));
      for (auto it = cur->children.rbegin(); it != cur->children.rend(); ++it) {
        stack.emplace_back(*it, world);
      }
    }
  }
  return out;
}

std::vector<NodeId> Session::normalize(const std::vector<NodeId>& nodes) const {
  std::set<NodeId> s(nodes.begin(), nodes.end());
  for (bool changed = true; changed;) {
    changed = false;
    std::set<NodeId> parents;
    for (const NodeId id : s) {
      const qd::node::Node* n = doc.get(id);
      if (n && n->parent) parents.insert(*n->parent);
    }
    for (const NodeId g : parents) {
      const qd::node::Node* group = doc.get(g);
      if (!group || !has_role(*group, kGroup) || group->children.empty()) continue;
      const bool complete = std::all_of(group->children.begin(), group->children.end(),
                                        [&](NodeId c) { return s.count(c) > 0; });
      if (!complete) continue;
      for (const NodeId c : group->children) s.erase(c);
      s.insert(g);
      changed = true;
    }
  }
  return {s.begin(), s.end()};
}

std::optional<std::set<NodeId>> Session::near_set(const Json& value) const {
  if (!value.is_array()) return std::nullopt;
  std::set<NodeId> out;
  for (const Json& item : value) {
    if (!item.is_string()) continue;
    const auto id = node(item.get_ref<const std::string&>());
    if (!id) continue;
    std::optional<NodeId> cur = *id;
    while (cur && out.insert(*cur).second) {
      const qd::node::Node* n = doc.get(*cur);
      cur = n ? n->parent : std::nullopt;
    }
  }
  return out;
}

}  // namespace zefra_core::session
