// Drops of dragged elements: into the frame under the pointer, into a slot of an auto-layout or
// masonry frame, or out onto the page. Planning reads the board only; the drop carries the plan
// out in one transaction and balances a masonry wall it dropped into.
#include <algorithm>
#include <set>
#include <unordered_set>

#include "session/places.hpp"
#include "session/structural.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/masonry.hpp"
#include "zefra_core/layout/reorder.hpp"

namespace zefra_core::edit {

namespace qd = quadrel_doc;
using qd::Command;
using qd::geom::Affine;
using qd::geom::Rect;
using qd::node::Node;

namespace {

// Moves of a tall column's last item to the shortest column, at most this many per drop.
constexpr int kMaxBalancing = 64;

NodeId container_or_root(const qd::Document& doc, NodeId root, const std::set<NodeId>& skip,
                         const std::optional<std::set<NodeId>>& only, float x, float y,
                         float pad) {
  return session::container_at(doc, root, Affine::identity(), skip, only, x, y, pad)
      .value_or(root);
}

bool holds(const qd::Document& doc, NodeId target, const Rect& u) {
  const Node* t = doc.get(target);
  if (t && session::is_auto_layout_container(*t)) return true;
  const Rect b = session::world_aabb(doc, target);
  return b.w + 0.5f >= u.w && b.h + 0.5f >= u.h;
}

// Whether `node` is `of` or lies above it.
bool above_or_self(const qd::Document& doc, NodeId node, NodeId of) {
  const Node* n = doc.get(of);
  for (std::size_t steps = 0; n && steps <= doc.nodes().size(); ++steps) {
    if (n->id == node) return true;
    n = n->parent ? doc.get(*n->parent) : nullptr;
  }
  return false;
}

void lay_out_and_up(qd::Document& doc, Tx& tx, NodeId frame) {
  layout::layout_node(doc, tx.edit, frame);
  layout::relayout_up(doc, tx.edit, frame);
}

void pin_column(Tx& tx, qd::Document& doc, NodeId id, std::uint16_t column) {
  const Node* n = doc.get(id);
  if (!n || n->layout_child->grid_column == column) return;
  tx.edit.node(doc, id)->layout_child->grid_column = column;
}

// Moves the last item of the tallest column to the shortest while that shortens the tallest
// column; the dropped elements stay where they were put.
void balance(qd::Document& doc, Tx& tx, NodeId wall, const std::unordered_set<NodeId>& dropped) {
  for (int round = 0; round < kMaxBalancing; ++round) {
    const std::optional<layout::MasonryNow> now = layout::masonry_now(doc, wall);
    if (!now || now->bottoms.size() < 2) return;
    std::size_t tallest = 0;
    std::size_t shortest = 0;
    for (std::size_t c = 0; c < now->bottoms.size(); ++c) {
      if (now->bottoms[c] >= now->bottoms[tallest]) tallest = c;
      if (now->bottoms[c] < now->bottoms[shortest]) shortest = c;
    }
    if (tallest == shortest) return;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < std::min(now->items.size(), now->item_columns.size()); ++i) {
      if (now->item_columns[i] == tallest) last = i;
    }
    if (!last || *last >= now->rects.size() || dropped.count(now->items[*last]) > 0) return;
    const Node* w = doc.get(wall);
    const qd::node::AutoLayout* a = w ? layout::auto_layout_of(*w) : nullptr;
    const float gap = a ? std::max(a->item_spacing, 0.0f) : 0.0f;
    if (gap + now->bottoms[shortest] + now->rects[*last].h >= now->bottoms[tallest] - 0.5f) return;
    const std::size_t end = w->children.empty() ? 0 : w->children.size() - 1;
    const NodeId item = now->items[*last];
    if (!tx.cmd(doc, Command{Command::Move{item, wall, end}}).ok()) return;
    pin_column(tx, doc, item, static_cast<std::uint16_t>(shortest));
    lay_out_and_up(doc, tx, wall);
  }
}

// The dragged elements lying on the page below the page-level branch of the container under the
// point move to just above that branch, keeping their order among themselves.
void stack_over(qd::Document& doc, Tx& tx, NodeId root, const std::vector<NodeId>& dragged,
                const DropContext& context, float x, float y) {
  const std::set<NodeId> skip(dragged.begin(), dragged.end());
  NodeId top = container_or_root(doc, root, skip, context.only, x, y, context.pad);
  for (std::size_t steps = 0; top != root && steps <= doc.nodes().size(); ++steps) {
    const Node* n = doc.get(top);
    if (!n || !n->parent) return;
    if (*n->parent == root) break;
    top = *n->parent;
  }
  if (top == root) return;
  const auto index_in_page = [&](NodeId id) -> std::optional<std::size_t> {
    const Node* page = doc.get(root);
    const auto it = std::find(page->children.begin(), page->children.end(), id);
    if (it == page->children.end()) return std::nullopt;
    return static_cast<std::size_t>(it - page->children.begin());
  };
  std::vector<std::pair<std::size_t, NodeId>> below;
  const std::optional<std::size_t> top_at = index_in_page(top);
  if (!top_at) return;
  for (const NodeId id : dragged) {
    const std::optional<std::size_t> at = index_in_page(id);
    if (at && *at < *top_at) below.emplace_back(*at, id);
  }
  std::sort(below.begin(), below.end());
  std::size_t moved = 0;
  for (const auto& [at, id] : below) {
    // Taken out from below, the element goes in after the branch and those moved before it.
    const std::optional<std::size_t> now = index_in_page(top);
    if (!now) return;
    if (tx.cmd(doc, Command{Command::Move{id, root, *now + moved}}).ok()) ++moved;
  }
}

}  // namespace

DropPlan plan_drop(const Ops& ops, NodeId root, const DropContext& context, float x, float y) {
  const qd::Document& doc = ops.doc;
  const std::vector<NodeId> dragged = top_selection(ops);
  if (dragged.empty()) return {};
  const std::set<NodeId> skip(dragged.begin(), dragged.end());
  const NodeId under = container_or_root(doc, root, skip, context.only, x, y, context.pad);

  std::optional<NodeId> shared;
  bool same = true;
  for (const NodeId id : dragged) {
    const Node* n = doc.get(id);
    if (!n || !n->parent || (shared && *shared != *n->parent)) {
      same = false;
      break;
    }
    shared = n->parent;
  }
  const std::optional<NodeId> parent = same ? shared : std::nullopt;

  NodeId target = under;
  if (parent && context.start && *parent != root && under != *parent) {
    const auto [sx, sy] = *context.start;
    const NodeId t2 = container_or_root(doc, root, skip, std::nullopt, sx, sy, context.pad);
    if (t2 == under) {
      const NodeId t3 = container_or_root(doc, root, skip, context.only, x, y, 0);
      if (t3 != under) {
        target = *parent;
      } else {
        const NodeId t4 = container_or_root(doc, root, skip, std::nullopt, sx, sy, 0);
        target = t4 == under ? *parent : under;
      }
    }
  }

  Rect u = session::world_aabb(doc, dragged.front());
  for (const NodeId id : dragged) {
    const Rect b = session::world_aabb(doc, id);
    const float right = std::max(u.x + u.w, b.x + b.w);
    const float bottom = std::max(u.y + u.h, b.y + b.h);
    u.x = std::min(u.x, b.x);
    u.y = std::min(u.y, b.y);
    u.w = right - u.x;
    u.h = bottom - u.y;
  }
  for (std::size_t steps = 0; steps <= doc.nodes().size(); ++steps) {
    if (target == root || (parent && target == *parent) || holds(doc, target, u)) break;
    const Node* t = doc.get(target);
    target = t && t->parent && doc.get(*t->parent) ? *t->parent : root;
  }

  const Node* t = doc.get(target);
  if (t && session::is_auto_layout_container(*t)) {
    const std::optional<reorder::Insertion> at =
        reorder::insertion_at(doc, target, dragged.front(), x, y);
    if (!at) return {};
    DropPlan plan{DropPlan::Kind::Slot, target, std::nullopt, at->line, at->column};
    std::vector<NodeId> kept;
    for (const NodeId c : t->children) {
      if (c != dragged.front()) kept.push_back(c);
    }
    for (std::size_t j = at->index; j < kept.size(); ++j) {
      if (skip.count(kept[j]) == 0) {
        plan.before = kept[j];
        break;
      }
    }
    return plan;
  }
  const bool all_in = std::all_of(dragged.begin(), dragged.end(), [&](NodeId id) {
    const Node* n = doc.get(id);
    return n && n->parent == target;
  });
  if (all_in) return {};
  return DropPlan{DropPlan::Kind::Into, target, std::nullopt, {}, std::nullopt};
}

void drop_at(Ops& ops, NodeId root, const DropContext& context, float x, float y) {
  DropPlan plan = plan_drop(ops, root, context, x, y);
  if (plan.kind == DropPlan::Kind::Slot && context.absolute) {
    plan = DropPlan{DropPlan::Kind::Into, plan.container, std::nullopt, {}, std::nullopt};
  }
  qd::Document& doc = ops.doc;
  const std::vector<NodeId> dragged = top_selection(ops);
  Tx tx;
  if (plan.kind == DropPlan::Kind::Stay) {
    const bool on_page = std::all_of(dragged.begin(), dragged.end(), [&](NodeId id) {
      const Node* n = doc.get(id);
      return n && n->parent == root;
    });
    if (!context.stack || dragged.empty() || !on_page) return;
    stack_over(doc, tx, root, dragged, context, x, y);
    (void)tx.commit(doc);
    return;
  }
  std::set<NodeId> emptied;
  const NodeId target = plan.container;

  if (plan.kind == DropPlan::Kind::Into) {
    for (const NodeId id : dragged) {
      const Node* e = doc.get(id);
      if (!e) continue;
      if (e->parent == target) {
        if (context.absolute) tx.edit.node(doc, id)->layout_child->absolute = true;
        continue;
      }
      if (above_or_self(doc, id, target)) continue;
      const std::optional<NodeId> old_parent = e->parent;
      const std::optional<Affine> kept = keep_world(doc, id, target);
      const Node* t = doc.get(target);
      const std::size_t end = t ? t->children.size() : 0;
      if (!tx.cmd(doc, Command{Command::Move{id, target, end}}).ok()) continue;
      Node* w = tx.edit.node(doc, id);
      if (kept) {
        w->transform = *kept;
        w->layout_child->grid_column.reset();
      }
      if (context.absolute) w->layout_child->absolute = true;
      if (old_parent) emptied.insert(*old_parent);
    }
  } else {
    if (plan.column) {
      if (const std::optional<layout::MasonryNow> now = layout::masonry_now(doc, target)) {
        for (std::size_t i = 0; i < std::min(now->items.size(), now->item_columns.size()); ++i) {
          pin_column(tx, doc, now->items[i], now->item_columns[i]);
        }
      }
    }
    for (const NodeId id : dragged) {
      const Node* e = doc.get(id);
      const Node* c = doc.get(target);
      if (!e || !c || above_or_self(doc, id, target)) continue;
      const std::optional<NodeId> old_parent = e->parent;
      const std::optional<Affine> kept = keep_world(doc, id, target);
      std::vector<NodeId> others;
      for (const NodeId k : c->children) {
        if (k != id) others.push_back(k);
      }
      std::size_t index = others.size();
      if (plan.before) {
        const auto it = std::find(others.begin(), others.end(), *plan.before);
        if (it != others.end()) index = static_cast<std::size_t>(it - others.begin());
      }
      if (!tx.cmd(doc, Command{Command::Move{id, target, index}}).ok()) continue;
      Node* w = tx.edit.node(doc, id);
      if (kept) w->transform = *kept;
      if (plan.column) w->layout_child->grid_column = *plan.column;
      if (old_parent && *old_parent != target) emptied.insert(*old_parent);
    }
  }

  for (const NodeId p : emptied) {
    if (doc.get(p)) lay_out_and_up(doc, tx, p);
  }
  if (plan.kind == DropPlan::Kind::Slot && plan.column) {
    balance(doc, tx, target, std::unordered_set<NodeId>(dragged.begin(), dragged.end()));
  }
  lay_out_and_up(doc, tx, target);
  if (context.stack && target == root) stack_over(doc, tx, root, dragged, context, x, y);
  (void)tx.commit(doc);
}

}  // namespace zefra_core::edit
