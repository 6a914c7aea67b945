// Node queries and small tree edits shared by the board operations.
#include "session/places.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "session/roles.hpp"
#include "zefra_core/layout/layout.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
using qd::geom::Affine;
using qd::geom::Rect;
using qd::geom::Vec2;
using qd::node::Node;
using qd::node::NodeKind;

Rect world_aabb(const qd::Document& doc, NodeId id) {
  const Node* n = doc.get(id);
  if (!n) return {};
  const Affine world = doc.world_transform(id);
  const Vec2 corners[] = {{0, 0}, {n->size.x, 0}, {n->size.x, n->size.y}, {0, n->size.y}};
  Vec2 lo = world.apply(corners[0]);
  Vec2 hi = lo;
  for (const Vec2 corner : corners) {
    const Vec2 p = world.apply(corner);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool box_inside(const Rect& inner, const Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

namespace {

bool frame_like(const Node& n) {
  return n.kind.is<NodeKind::Frame>() || n.kind.is<NodeKind::Component>() ||
         n.kind.is<NodeKind::ComponentSet>() || n.kind.is<NodeKind::Instance>();
}

bool receives(const Node& n) {
  return n.kind.is<NodeKind::Frame>() || n.kind.is<NodeKind::Section>() ||
         n.kind.is<NodeKind::Component>() || n.kind.is<NodeKind::ComponentSet>();
}

bool searched(const Node& n) {
  return n.kind.is<NodeKind::Page>() || n.kind.is<NodeKind::Group>() ||
         n.kind.is<NodeKind::BooleanOp>() || n.kind.is<NodeKind::Instance>();
}

}  // namespace

std::optional<NodeId> container_at(const qd::Document& doc, NodeId node, const Affine& transform,
                                   const std::set<NodeId>& skip,
                                   const std::optional<std::set<NodeId>>& only, float x, float y,
                                   float pad) {
  // An explicit stack of (node, its world, next child position from the back), so deep boards
  // cannot exhaust the call stack.
  struct Level {
    NodeId id;
    Affine world;
    std::size_t left;
  };
  const Node* start = doc.get(node);
  if (!start) return std::nullopt;
  std::vector<Level> stack{{node, transform, start->children.size()}};
  std::optional<NodeId> found;
  while (!stack.empty() && stack.size() <= kMaxDepth + 2) {
    Level& level = stack.back();
    const Node* parent = doc.get(level.id);
    if (!parent || level.left == 0 || level.left > parent->children.size()) {
      stack.pop_back();
      continue;
    }
    const NodeId child = parent->children[--level.left];
    const Affine above = level.world;
    const Node* c = doc.get(child);
    if (!c || skip.count(child) > 0 || (only && only->count(child) == 0)) continue;
    if (!c->visible || c->locked) continue;
    const bool receiving = receives(*c);
    if (!receiving && !(searched(*c) && !c->children.empty())) continue;
    const Affine world = above * c->transform;
    if (std::fabs(world.a * world.d - world.b * world.c) < 1e-12f) continue;
    const float m = frame_like(*c) && layout::auto_layout_of(*c) ? pad : 0.0f;
    const Vec2 p = world.invert().value_or(Affine::identity()).apply({x, y});
    const bool inside = -m <= p.x && p.x <= c->size.x + m && -m <= p.y && p.y <= c->size.y + m;
    if (receiving) {
      if (!inside) continue;
      // The deepest receiving container wins: search below it, dropping the rest of this level.
      found = child;
      stack.push_back({child, world, c->children.size()});
      // Everything below belongs to this container alone.
      stack.erase(stack.begin(), stack.end() - 1);
      continue;
    }
    if (inside || c->size.x <= 0 || c->size.y <= 0) {
      stack.push_back({child, world, c->children.size()});
    }
  }
  return found;
}

bool is_group_node(const Node& n) { return has_role(n, kGroup); }

bool is_auto_layout_container(const Node& n) {
  return frame_like(n) && layout::auto_layout_of(n) != nullptr;
}

bool is_in(const Session& s, NodeId node, NodeId ancestor) {
  const Node* n = s.doc.get(node);
  for (std::size_t steps = 0; n && n->parent && steps <= s.doc.nodes().size(); ++steps) {
    if (*n->parent == ancestor) return true;
    n = s.doc.get(*n->parent);
  }
  return false;
}

NodeId owning_container(const Session& s, NodeId node) {
  const Node* n = s.doc.get(node);
  for (std::size_t steps = 0; n && n->parent && steps <= s.doc.nodes().size(); ++steps) {
    const Node* p = s.doc.get(*n->parent);
    if (!p) break;
    if (!is_group_node(*p)) return p->id;
    n = p;
  }
  return s.root;
}

std::optional<std::size_t> child_index(const qd::Document& doc, NodeId node) {
  const std::optional<std::pair<NodeId, std::size_t>> at = parent_and_index(doc, node);
  if (!at) return std::nullopt;
  return at->second;
}

NodeId new_node_id(qd::Document& doc) {
  constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();
  if (doc.next_id != kUnset && doc.next_id + 1 != kUnset && !doc.get(NodeId{doc.next_id + 1})) {
    doc.next_id += 1;
    return NodeId{doc.next_id};
  }
  const NodeId id = doc.next_gap_id();
  if (doc.next_id != kUnset) doc.next_id = std::max(doc.next_id, id.value);
  return id;
}

Node group_node(qd::Document& doc, const std::string& id) {
  Node g = Node::make(new_node_id(doc), NodeKind::Group{});
  g.name = "Group";
  g.source_id = id;
  g.plugin_data.emplace(std::string(kRoleKey), std::string(kGroup));
  return g;
}

std::optional<NodeId> clone_into_noting(Session& s, NodeId source, NodeId parent,
                                        std::unordered_map<std::string, std::string>& noted) {
  if (!s.doc.get(source) || !s.doc.get(parent)) return std::nullopt;
  // Copies first, top-down, so a refused insertion leaves nothing behind.
  struct Pending {
    NodeId from;
    NodeId under;
  };
  std::vector<Pending> work{{source, parent}};
  std::optional<NodeId> top;
  std::vector<std::pair<std::string, NodeId>> entered;
  while (!work.empty()) {
    const Pending p = work.back();
    work.pop_back();
    const Node* from = s.doc.get(p.from);
    if (!from) continue;
    Node copy = *from;
    copy.id = new_node_id(s.doc);
    copy.parent.reset();
    copy.children.clear();
    const bool has_element_id = from->source_id.has_value();
    if (has_element_id) copy.source_id = fresh_id();
    const std::vector<NodeId> kids = from->children;
    const qd::DocResult<NodeId> put = s.doc.insert(p.under, std::move(copy));
    if (!put.ok()) {
      if (!top) return std::nullopt;
      continue;
    }
    if (!top) top = *put;
    if (has_element_id) {
      const std::string fresh = *s.doc.get(*put)->source_id;
      noted[*from->source_id] = fresh;
      entered.emplace_back(fresh, *put);
    }
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) work.push_back({*it, *put});
  }
  for (auto& [id, node] : entered) s.index_source(id, node);
  return top;
}

}  // namespace zefra_core::session
