#include <algorithm>
#include <unordered_set>

#include "session/containers.hpp"
#include "session/places.hpp"
#include "session/roles.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

std::optional<NodeId> wrap_in_group(Session& s, NodeId node, const std::string& name) {
  const std::optional<std::pair<NodeId, std::size_t>> at = parent_and_index(s.doc, node);
  if (!at) return std::nullopt;
  const auto [parent, index] = *at;
  const qd::node::Node* n = s.doc.get(node);
  const auto layout_child = n->layout_child;
  const auto constraints = n->constraints;
  const qd::geom::Vec2 size = n->size;
  const qd::geom::Affine world = s.doc.world_transform(node);

  const std::string id = fresh_id();
  qd::node::Node group = group_node(s.doc, id);
  group.name = name;
  group.layout_child = layout_child;
  group.constraints = constraints;
  group.size = size;
  const qd::DocResult<NodeId> made = s.doc.insert(parent, std::move(group));
  if (!made.ok()) return std::nullopt;
  const NodeId g = *made;
  s.index_source(id, g);

  std::vector<NodeId>& children = s.doc.get_mut(parent)->children.edit();
  std::erase_if(children, [&](NodeId c) { return c == g || c == node; });
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())),
                  g);
  s.doc.get_mut(g)->children.push_back(node);
  qd::node::Node* moved = s.doc.get_mut(node);
  moved->parent = g;
  moved->layout_child = qd::node::LayoutChild{};
  s.doc.get_mut(g)->transform = inverse_or_identity(s.doc.world_transform(parent)) * world;
  s.hold_world(node, world);

  if (parent == s.root) {
    s.settle({g}, {});
    s.mark_order_changed();
  } else {
    s.settle({g, parent}, {});
  }
  return g;
}

}  // namespace zefra_core::session
