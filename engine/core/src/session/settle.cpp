// Settling the board after an edit: emptied groups go, groups fit their children again and the
// auto-layout frames around what changed are laid out. Every write goes through the journalled
// node store, so settling belongs to the operation's undo step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "session/roles.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/rules.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/layout_hooks.hpp"

namespace zefra_core::layout {

void layout_node(session::Session& session, edit::Tx& tx, NodeId frame) {
  layout_node(session.doc, tx.edit, frame);
}

void relayout_up(session::Session& session, edit::Tx& tx, NodeId node) {
  relayout_up(session.doc, tx.edit, node);
}

void relayout_up_many(session::Session& session, edit::Tx& tx, const std::vector<NodeId>& nodes) {
  relayout_up_many(session.doc, tx.edit, nodes);
}

}  // namespace zefra_core::layout

namespace zefra_core::session {

namespace qd = quadrel_doc;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

bool is_auto_layout_frame(const Node& n) {
  return layout::auto_layout_of(n) != nullptr;
}

}  // namespace

void Session::settle(std::vector<NodeId> touched,
                     const std::unordered_set<NodeId>& protected_nodes) {
  // Rounds until nothing is removed: a group emptied by the removal of its last child group
  // goes in the next round.
  for (bool removed = true; removed;) {
    removed = false;
    std::vector<NodeId> emptied;
    for (const NodeId id : touched) {
      const Node* n = doc.get(id);
      if (n && n->children.empty() && has_role(*n, kGroup)) emptied.push_back(id);
    }
    for (const NodeId id : emptied) {
      const Node* n = doc.get(id);
      if (!n) continue;  // listed twice and already gone
      const std::optional<NodeId> parent = n->parent;
      const std::optional<std::string> source = n->source_id;
      if (!doc.remove(id)) continue;
      removed = true;
      if (parent) touched.push_back(*parent);
      if (source) {
        const auto it = by_source_.find(*source);
        if (it != by_source_.end() && it->second == id) by_source_.erase(it);
      }
    }
    std::erase_if(touched, [&](NodeId id) { return doc.get(id) == nullptr; });
  }

  // Deepest first, so a group fits children that already fit theirs.
  std::vector<NodeId> fitted;
  std::unordered_set<NodeId> seen;
  for (const NodeId id : touched) {
    std::optional<NodeId> cur = id;
    while (cur && seen.insert(*cur).second) {
      fitted.push_back(*cur);
      const Node* n = doc.get(*cur);
      cur = n && *cur != root ? n->parent : std::nullopt;
    }
  }
  std::vector<std::pair<std::size_t, NodeId>> by_depth;
  by_depth.reserve(fitted.size());
  for (const NodeId id : fitted) by_depth.emplace_back(depth_of(doc, id), id);
  std::stable_sort(by_depth.begin(), by_depth.end(),
                   [](const auto& l, const auto& r) { return l.first > r.first; });
  for (const auto& entry : by_depth) refit(entry.second);

  // A frame whose children the caller placed itself keeps them where they were put.
  std::unordered_set<NodeId> held;
  if (!protected_nodes.empty()) {
    for (const NodeId id : touched) {
      const Node* n = doc.get(id);
      if (!n || !is_auto_layout_frame(*n) || n->children.empty()) continue;
      const bool all = std::all_of(n->children.begin(), n->children.end(),
                                   [&](NodeId c) { return protected_nodes.count(c) > 0; });
      if (all) held.insert(id);
    }
  }

  std::vector<NodeId> laid_out;
  std::unordered_set<NodeId> listed;
  for (const NodeId id : touched) {
    const Node* n = doc.get(id);
    if (!n || held.count(id) > 0 || (n->parent && held.count(*n->parent) > 0)) continue;
    if (listed.insert(id).second) laid_out.push_back(id);
  }
  // Each touched frame is laid out once, innermost first: a frame inside another touched frame
  // is laid out by the outer one's walk, and the walk upward starts above each laid-out frame.
  std::unordered_set<NodeId> frames;
  for (const NodeId id : laid_out) {
    const Node* n = doc.get(id);
    if (n && is_auto_layout_frame(*n)) frames.insert(id);
  }
  // The outermost touched frame at or above the node, if any.
  const auto cover = [&](NodeId id) {
    std::optional<NodeId> top;
    const Node* n = doc.get(id);
    for (std::size_t steps = 0; n && steps <= kMaxDepth; ++steps) {
      if (frames.count(n->id) > 0) top = n->id;
      n = n->parent && n->id != root ? doc.get(*n->parent) : nullptr;
    }
    return top;
  };
  std::vector<std::pair<std::size_t, NodeId>> outermost;
  for (const NodeId id : frames) {
    if (cover(id) == id) outermost.emplace_back(depth_of(doc, id), id);
  }
  std::sort(outermost.begin(), outermost.end(), [](const auto& l, const auto& r) {
    return l.first != r.first ? l.first > r.first : l.second < r.second;
  });
  edit::Tx tx;
  for (const auto& entry : outermost) layout::layout_node(*this, tx, entry.second);
  std::vector<NodeId> starts;
  starts.reserve(laid_out.size());
  for (const NodeId id : laid_out) starts.push_back(cover(id).value_or(id));
  layout::relayout_up_many(*this, tx, starts);
}

void Session::settle_moved_parents(std::set<NodeId> parents) {
  std::erase_if(parents, [&](NodeId id) {
    const Node* n = doc.get(id);
    return id == root || !n || is_auto_layout_frame(*n);
  });
  for (const NodeId parent : parents) refit_up(*this, parent);
  edit::Tx tx;
  for (const NodeId parent : parents) {
    layout::layout_node(*this, tx, parent);
    layout::relayout_up(*this, tx, parent);
  }
}

void Session::hand_edited(const std::map<NodeId, rules::Was>& was, bool keep_children,
                          const std::vector<NodeId>& edited) {
  const edit::Edit edit;
  rules::resized_by_hand(doc, edit, was, keep_children,
                         std::set<NodeId>(edited.begin(), edited.end()));
}

void refit_up(Session& s, NodeId from) {
  NodeId cur = from;
  for (std::size_t steps = 0; cur != s.root && steps <= s.doc.nodes().size(); ++steps) {
    s.refit(cur);
    const Node* n = s.doc.get(cur);
    if (!n || !n->parent) break;
    cur = *n->parent;
  }
}

void Session::refit(NodeId node) {
  const Node* n = doc.get(node);
  if (!n || n->children.empty()) return;
  const bool fits = n->kind.is<NodeKind::Group>() ||
                    (has_role(*n, kLayoutGroup) && !data_of(*n, kFrameElementKey));
  if (!fits) return;

  constexpr float kInf = std::numeric_limits<float>::infinity();
  float min_x = kInf;
  float min_y = kInf;
  float max_x = -kInf;
  float max_y = -kInf;
  for (const NodeId child : n->children) {
    const Node* c = doc.get(child);
    if (!c) continue;
    const qd::geom::Affine world = doc.world_transform(child);
    const qd::geom::Vec2 corners[] = {
        {0, 0}, {c->size.x, 0}, {c->size.x, c->size.y}, {0, c->size.y}};
    for (const qd::geom::Vec2 corner : corners) {
      const qd::geom::Vec2 p = world.apply(corner);
      // Written as plain comparisons so that a NaN corner value never wins.
      if (p.x < min_x) min_x = p.x;
      if (p.x > max_x) max_x = p.x;
      if (p.y < min_y) min_y = p.y;
      if (p.y > max_y) max_y = p.y;
    }
  }
  // No existing child, or none with a number in its corners: nothing to fit to.
  if (!(min_x <= max_x) || !(min_y <= max_y)) return;

  const qd::geom::Affine box = qd::geom::Affine::translate(min_x, min_y);
  const qd::geom::Vec2 size{max_x - min_x, max_y - min_y};
  // A fitted group stays out of the journal and the change log, and its children with it.
  if (doc.world_transform(node) == box && n->size == size) return;
  set_world(node, box);
  doc.get_mut(node)->size = size;
}

}  // namespace zefra_core::session
