// Element ids of nodes, the element-id index and the walks over the board's tree. Every walk uses
// an explicit stack and visits a node at most once, so neither the depth nor a damaged child list
// of a stored board can exhaust the call stack or make a walk endless.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "quadrel_doc/json_io.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

const std::string* data_of(const qd::node::Node& node, std::string_view key) {
  const auto it = node.plugin_data.find(std::string(key));
  return it == node.plugin_data.end() ? nullptr : &it->second;
}

bool has_role(const qd::node::Node& node, std::string_view role) {
  const std::string* r = data_of(node, kRoleKey);
  return r && *r == role;
}

std::optional<std::string> frame_element_id(const qd::node::Node& node) {
  const std::optional<Json> v = zefra::stored_json(data_of(node, kFrameElementKey));
  if (!v || !v->is_object()) return std::nullopt;
  const auto it = v->find("id");
  if (it == v->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string plain_id(const qd::node::Node& node) {
  return node.source_id ? *node.source_id : "n" + std::to_string(node.id.value);
}

std::size_t depth_of(const qd::Document& doc, NodeId id) {
  std::size_t depth = 0;
  const qd::node::Node* n = doc.get(id);
  while (n && n->parent && depth <= doc.nodes().size()) {
    ++depth;
    n = doc.get(*n->parent);
  }
  return depth;
}

std::optional<std::string> Session::element_id(NodeId id) const {
  const qd::node::Node* n = doc.get(id);
  if (!n) return std::nullopt;
  if (has_role(*n, kGroup)) return std::nullopt;
  if (has_role(*n, kLayoutGroup)) return frame_element_id(*n);
  return plain_id(*n);
}

std::optional<NodeId> Session::node(std::string_view element_id) const {
  const auto it = by_source_.find(std::string(element_id));
  if (it == by_source_.end()) return std::nullopt;
  return it->second;
}

void Session::index() {
  std::vector<std::pair<std::string, NodeId>> given;
  const auto unnamed = [](const qd::node::Node& n) {
    return !n.source_id && !n.kind.is<qd::node::NodeKind::Page>();
  };
  if (std::any_of(doc.nodes().begin(), doc.nodes().end(),
                  [&](const auto& entry) { return unnamed(entry.second); })) {
    std::unordered_set<std::string> taken;
    for (const auto& [id, n] : doc.nodes()) {
      if (n.source_id) taken.insert(*n.source_id);
    }
    std::vector<NodeId> to_name;
    for (const auto& [id, n] : doc.nodes()) {
      if (unnamed(n)) to_name.push_back(id);
    }
    for (const NodeId id : to_name) {
      std::string candidate = free_name(id, taken);
      taken.insert(candidate);
      doc.name_node(id, candidate);
      given.emplace_back(std::move(candidate), id);
    }
  }

  std::size_t with_id = 0;
  for (const auto& [id, n] : doc.nodes()) {
    if (n.source_id) ++with_id;
  }
  const bool current = !by_source_.empty() && with_id == by_source_.size() + given.size() &&
                       std::all_of(by_source_.begin(), by_source_.end(), [&](const auto& entry) {
                         const qd::node::Node* n = doc.get(entry.second);
                         return n && n->source_id == entry.first;
                       });
  if (current) {
    for (auto& [key, id] : given) by_source_.insert_or_assign(std::move(key), id);
    return;
  }
  by_source_.clear();
  by_source_.reserve(with_id);
  // Ascending NodeId order, so of two nodes sharing an id the later one wins.
  for (const auto& [id, n] : doc.nodes()) {
    if (n.source_id) by_source_.insert_or_assign(*n.source_id, id);
  }
}

std::vector<NodeId> Session::tree_ids() const {
  std::vector<NodeId> out;
  out.reserve(std::max<std::size_t>(16, sent_order_.size()));
  std::unordered_set<NodeId> seen;
  std::vector<NodeId> stack{root};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    out.push_back(id);
    if (const qd::node::Node* n = doc.get(id)) {
      stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
  }
  return out;
}

namespace walk_elements_of {

void visit(const Session& session, NodeId node, const ElementVisitor& visitor) {
  std::unordered_set<NodeId> seen;
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    const qd::node::Node* n = session.doc.get(id);
    if (!n || !seen.insert(id).second) continue;
    bool descend = true;
    if (has_role(*n, kGroup)) {
      // Not an element itself; its children are.
    } else if (has_role(*n, kLayoutGroup)) {
      if (const auto fid = frame_element_id(*n)) visitor(id, *fid);
    } else {
      visitor(id, plain_id(*n));
      // Only a frame's children are board elements; a vector's or a text's are not.
      descend = n->kind.is<qd::node::NodeKind::Frame>();
    }
    if (descend) stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
  }
}

}  // namespace walk_elements_of

void Session::walk_elements(const ElementVisitor& visitor) const {
  const qd::node::Node* r = doc.get(root);
  if (!r) return;
  for (const NodeId child : r->children) walk_elements_of::visit(*this, child, visitor);
}

std::vector<std::pair<NodeId, std::string>> Session::element_nodes() const {
  std::vector<std::pair<NodeId, std::string>> out;
  walk_elements([&](NodeId id, const std::string& eid) { out.emplace_back(id, eid); });
  return out;
}

std::vector<std::pair<NodeId, std::string>> element_nodes_of(const Session& session) {
  return session.element_nodes();
}

void Session::under(NodeId node, std::vector<NodeId>& out) const {
  std::unordered_set<NodeId> seen;
  std::vector<NodeId> stack{node};
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    out.push_back(id);
    if (const qd::node::Node* n = doc.get(id)) {
      stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
    }
  }
}

std::vector<std::string> Session::element_ids_under(const std::vector<NodeId>& nodes) const {
  std::vector<std::string> out;
  for (const NodeId start : nodes) {
    std::unordered_set<NodeId> seen;
    std::vector<NodeId> stack{start};
    while (!stack.empty()) {
      const NodeId id = stack.back();
      stack.pop_back();
      const qd::node::Node* n = doc.get(id);
      if (!n || !seen.insert(id).second) continue;
      if (has_role(*n, kGroup)) {
        stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
      } else if (auto eid = element_id(id)) {
        out.push_back(std::move(*eid));
      }
    }
  }
  return out;
}

std::vector<NodeId> Session::in_tree_order(std::vector<NodeId> nodes) const {
  if (nodes.size() < 2) return nodes;
  // Pre-order is the order of the paths of child indices from the root, a node's own path
  // before its descendants'. Only the child lists on the nodes' ancestor chains are read, so a
  // few nodes are ordered without walking a large board.
  std::vector<std::vector<NodeId>> chains(nodes.size());
  std::unordered_map<NodeId, std::unordered_set<NodeId>> wanted;
  std::vector<char> in_tree(nodes.size(), 0);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    NodeId cur = nodes[i];
    for (std::size_t steps = 0; doc.get(cur) && steps <= doc.nodes().size(); ++steps) {
      if (cur == root) {
        in_tree[i] = 1;
        break;
      }
      const qd::node::Node* n = doc.get(cur);
      if (!n->parent) break;
      chains[i].push_back(cur);
      wanted[*n->parent].insert(cur);
      cur = *n->parent;
    }
  }
  std::unordered_map<NodeId, std::size_t> index;
  for (const auto& [parent, kids] : wanted) {
    const qd::node::Node* p = doc.get(parent);
    if (!p) continue;
    for (std::size_t k = 0; k < p->children.size(); ++k) {
      if (kids.count(p->children[k]) > 0) index.emplace(p->children[k], k);
    }
  }
  // Nodes outside the tree go last, keeping their order.
  std::vector<std::pair<std::vector<std::size_t>, std::size_t>> keyed(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    keyed[i].second = i;
    for (auto it = chains[i].rbegin(); in_tree[i] && it != chains[i].rend(); ++it) {
      const auto found = index.find(*it);
      if (found == index.end()) {
        in_tree[i] = 0;
        break;
      }
      keyed[i].first.push_back(found->second);
    }
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& l, const auto& r) {
    if (in_tree[l.second] != in_tree[r.second]) return in_tree[l.second] > in_tree[r.second];
    return in_tree[l.second] && l.first < r.first;
  });
  std::vector<NodeId> out;
  out.reserve(nodes.size());
  for (const auto& entry : keyed) out.push_back(nodes[entry.second]);
  return out;
}

NodeId Session::top_in_parent(NodeId node) const {
  NodeId cur = node;
  // Bounded by the node count, so a parent loop in a damaged tree ends the climb.
  for (std::size_t steps = 0; steps <= doc.nodes().size(); ++steps) {
    const qd::node::Node* n = doc.get(cur);
    if (!n || !n->parent) break;
    const qd::node::Node* p = doc.get(*n->parent);
    if (!p || !has_role(*p, kGroup)) break;
    cur = p->id;
  }
  return cur;
}

std::optional<std::pair<NodeId, std::size_t>> parent_and_index(const qd::Document& doc,
                                                               NodeId node) {
  const qd::node::Node* n = doc.get(node);
  if (!n || !n->parent) return std::nullopt;
  const qd::node::Node* p = doc.get(*n->parent);
  if (!p) return std::nullopt;
  // From the back: new elements go to the front of the stack, the end of the list.
  const auto it = std::find(p->children.rbegin(), p->children.rend(), node);
  if (it == p->children.rend()) return std::nullopt;
  return std::pair{p->id, static_cast<std::size_t>(p->children.rend() - it - 1)};
}

std::optional<std::vector<std::size_t>> Session::path_of(NodeId node) const {
  std::vector<std::size_t> path;
  NodeId cur = node;
  if (!doc.get(cur)) return std::nullopt;
  for (std::size_t steps = 0; cur != root; ++steps) {
    if (steps > doc.nodes().size()) return std::nullopt;
    const auto at = parent_and_index(doc, cur);
    if (!at) return std::nullopt;
    path.push_back(at->second);
    cur = at->first;
  }
  std::reverse(path.begin(), path.end());
  return path;
}

Chain chain_of(const Session& session, NodeId node) {
  Chain chain;
  const qd::node::Node* n = session.doc.get(node);
  if (!n) return chain;
  std::optional<NodeId> up = n->parent;
  for (std::size_t steps = 0; up && steps <= session.doc.nodes().size(); ++steps) {
    const qd::node::Node* a = session.doc.get(*up);
    if (!a) break;
    if (has_role(*a, kGroup)) {
      if (!chain.layout_group_id) chain.group_ids.push_back(a->source_id.value_or(""));
    } else if (has_role(*a, kLayoutGroup)) {
      if (!chain.layout_group_id && a->source_id) chain.layout_group_id = a->source_id;
    } else if (a->kind.is<qd::node::NodeKind::Frame>()) {
      chain.frame_id = a->source_id;
      break;
    }
    up = a->parent;
  }
  return chain;
}

}  // namespace zefra_core::session
