// The structural commands: inserting element records, grouping and ungrouping, wrapping a
// selection in a frame and releasing it, the layer order, duplicating and deleting. Every command
// keeps what it moves where it is drawn, collects the containers whose children changed (settled
// afterwards) and the nodes the answer must send whole, and never refuses: what it cannot use is
// skipped.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/connectors.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Affine;
using qd::geom::Rect;
using qd::node::Node;
using qd::node::NodeKind;

namespace structure {
namespace {

// One command's run: the request, the containers to settle and the nodes to send whole.
struct Run {
  Session& s;
  const Json& request;
  std::vector<NodeId> changed;
  std::vector<NodeId> full;
  // False on the early ends, which leave the board untouched and skip the settling.
  bool close = true;

  // A container whose child order changed: the page's order goes whole with the answer.
  void reordered(NodeId container) {
    if (container == s.root) {
      s.mark_order_changed();
    } else {
      changed.push_back(container);
    }
  }
};

// The node an element id names, when it still exists.
std::optional<NodeId> live(const Session& s, const std::string& id) {
  const std::optional<NodeId> n = s.node(id);
  return n && s.doc.get(*n) ? n : std::nullopt;
}

std::vector<NodeId> live_list(const Session& s, const std::vector<std::string>& ids) {
  std::vector<NodeId> out;
  for (const std::string& id : ids) {
    if (const auto n = live(s, id)) out.push_back(*n);
  }
  return out;
}

bool frame_kind(const Node& n) {
  return n.kind.is<NodeKind::Frame>() || n.kind.is<NodeKind::Component>() ||
         n.kind.is<NodeKind::ComponentSet>() || n.kind.is<NodeKind::Instance>();
}

// Whether `node` is `of` or one of its ancestors.
bool is_ancestor_or_self(const Session& s, NodeId node, NodeId of) {
  const Node* n = s.doc.get(of);
  for (std::size_t steps = 0; n && steps <= s.doc.nodes().size(); ++steps) {
    if (n->id == node) return true;
    n = n->parent ? s.doc.get(*n->parent) : nullptr;
  }
  return false;
}

// Moves a node under `parent` at `index` and keeps it, with its subtree, where it is drawn.
bool move_keeping(Session& s, NodeId node, NodeId parent, std::size_t index) {
  const Affine world = s.doc.world_transform(node);
  if (!s.doc.reparent_at(node, parent, index, std::nullopt).ok()) return false;
  s.hold_world(node, world);
  return true;
}

void enter(Session& s, const std::string& id, NodeId node) {
  s.index_source(id, node);
}

// ---- insert ----

bool stroke_kind(const std::string& kind) {
  return kind == "freedraw" || kind == "vector" || kind == "line" || kind == "arrow";
}

NodeId parent_or_root(const Session& s, NodeId node) {
  const Node* n = s.doc.get(node);
  return n && n->parent ? *n->parent : s.root;
}

// The new frame takes in the unlocked, visible elements inside its box: first its siblings, then
// the elements stacked in front of its branch at every level above.
void adopt(Run& run, NodeId frame, NodeId container) {
  Session& s = run.s;
  const Rect box = world_aabb(s.doc, frame);
  const auto fits = [&](const Node& c) {
    return !c.locked && c.visible && box_inside(world_aabb(s.doc, c.id), box);
  };
  std::vector<NodeId> taken;
  std::optional<std::size_t> first;
  if (const Node* c = s.doc.get(container)) {
    for (std::size_t i = 0; i < c->children.size(); ++i) {
      const Node* k = s.doc.get(c->children[i]);
      if (!k || k->id == frame || !fits(*k)) continue;
      if (!first) first = i;
      taken.push_back(k->id);
    }
  }
  NodeId cur = container;
  for (std::size_t steps = 0; steps <= kMaxDepth; ++steps) {
    const Node* n = s.doc.get(cur);
    if (!n || !n->parent) break;
    const Node* p = s.doc.get(*n->parent);
    if (!p) break;
    const auto at = std::find(p->children.begin(), p->children.end(), cur);
    for (auto it = at == p->children.end() ? at : at + 1; it != p->children.end(); ++it) {
      const Node* k = s.doc.get(*it);
      if (!k || !fits(*k) || (frame_kind(*k) && data_of(*k, kRoleKey))) continue;
      taken.push_back(k->id);
    }
    cur = p->id;
  }
  for (const NodeId k : taken) {
    const std::optional<NodeId> old = s.doc.get(k)->parent;
    const std::size_t end = s.doc.get(frame)->children.size();
    if (!move_keeping(s, k, frame, end)) continue;
    run.full.push_back(k);
    if (old && *old != s.root && *old != container) run.changed.push_back(*old);
  }
  const Node* c = s.doc.get(container);
  if (first && c && c->children.size() > *first + 1) {
    (void)s.doc.reparent_at(frame, container, *first, std::nullopt);
  }
}

// The new node goes directly above the highest "above" element on the board page.
void stack_above(Run& run, NodeId node) {
  Session& s = run.s;
  std::optional<std::size_t> highest;
  for (const std::string& id : zf::id_list(run.request, "above")) {
    const std::optional<NodeId> a = live(s, id);
    if (!a || *a == node) continue;
    NodeId cur = *a;
    bool counts = false;
    for (std::size_t steps = 0; steps <= s.doc.nodes().size(); ++steps) {
      const Node* n = s.doc.get(cur);
      if (!n || !n->parent) break;
      if (*n->parent == s.root) {
        counts = true;
        break;
      }
      const Node* p = s.doc.get(*n->parent);
      if (!p || !is_group_node(*p)) break;
      cur = p->id;
    }
    if (!counts) continue;
    if (const auto i = child_index(s.doc, cur)) highest = std::max(highest.value_or(0), *i);
  }
  const Node* page = s.doc.get(s.root);
  if (highest && page && page->children.size() > *highest + 2) {
    (void)s.doc.reparent_at(node, s.root, *highest + 1, std::nullopt);
  }
}

CommandResult insert(Run& run) {
  Session& s = run.s;
  const bool place = zf::flag(run.request, "place");
  std::vector<std::string> ids;
  const Json* elements = zf::member(run.request, "elements");
  if (!elements || !elements->is_array()) return {{}, std::move(ids)};
  for (const Json& record : *elements) {
    if (!record.is_object()) continue;
    const std::optional<std::string> id = zf::text(record, "id");
    if (!id || live(s, *id)) continue;
    const std::string kind = zf::text_or(record, "kind", "image");
    const std::optional<std::string> frame_id = zf::text(record, "frameId");
    const double x = zf::number_or(record, "x", 0);
    const double y = zf::number_or(record, "y", 0);
    const double w = zf::number_or(record, "width", 0);
    const double h = zf::number_or(record, "height", 0);

    NodeId container = s.root;
    if (!place || frame_id) {
      if (const auto f = frame_id ? live(s, *frame_id) : std::nullopt;
          f && s.doc.get(*f)->kind.is<NodeKind::Frame>()) {
        container = *f;
      }
    } else {
      const float cx = zf::to_f32(x + 0.5 * w);
      const float cy = zf::to_f32(y + 0.5 * h);
      container = container_at(s.doc, s.root, Affine::identity(), {}, std::nullopt, cx, cy, 0)
                      .value_or(s.root);
      if (stroke_kind(kind)) {
        while (container != s.root && is_auto_layout_container(*s.doc.get(container))) {
          container = parent_or_root(s, container);
        }
      } else if (kind == "frame") {
        const Rect box{zf::to_f32(x), zf::to_f32(y), zf::to_f32(w), zf::to_f32(h)};
        while (container != s.root && box_inside(world_aabb(s.doc, container), box)) {
          container = parent_or_root(s, container);
        }
      }
    }

    std::vector<std::string> groups = zf::id_list(record, "groupIds");
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
      if (const auto g = live(s, *it)) {
        // An id held by a node that is no group cannot name a new group: the walk stops.
        if (!is_group_node(*s.doc.get(*g))) break;
        container = *g;
        continue;
      }
      const qd::DocResult<NodeId> made = s.doc.insert(container, group_node(s.doc, *it));
      if (!made.ok()) break;
      enter(s, *it, *made);
      container = *made;
    }

    const qd::DocResult<NodeId> put =
        s.doc.insert(container, zf::element_node(s.doc, record, *id, kind));
    if (!put.ok()) continue;
    const NodeId node = *put;
    enter(s, *id, node);
    s.set_world(node, zf::world_affine(x, y, w, h, zf::number_or(record, "angle", 0)));
    run.changed.push_back(node);
    run.full.push_back(node);
    if (container != s.root) run.changed.push_back(container);

    if (place) {
      if (kind == "frame" && !is_auto_layout_container(*s.doc.get(container))) {
        adopt(run, node, container);
      } else if (container == s.root) {
        stack_above(run, node);
      }
    }
    ids.push_back(*id);
  }
  // The answer places only what was made or taken into a new frame.
  s.place_only(run.full);
  return {{}, std::move(ids)};
}

// ---- group, ungroup, frame selection, release ----

CommandResult group(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  std::vector<NodeId> t = s.normalize(targets);
  run.close = false;
  if (t.size() < 2) return {t, std::nullopt};
  // Tree order by the path of child indices from the page; a node off the tree sorts first.
  std::unordered_map<NodeId, std::vector<std::size_t>> paths;
  for (const NodeId id : t) paths.emplace(id, s.path_of(id).value_or(std::vector<std::size_t>{}));
  std::stable_sort(t.begin(), t.end(),
                   [&](NodeId l, NodeId r) { return paths.at(l) < paths.at(r); });
  const Node* last = s.doc.get(t.back());
  if (!last || !last->parent || !s.doc.get(*last->parent)) return {t, std::nullopt};
  const NodeId parent = *last->parent;
  // A target holding the new group's parent would end up inside itself.
  std::erase_if(t, [&](NodeId id) { return is_ancestor_or_self(s, id, parent); });
  if (t.size() < 2) return {t, std::nullopt};
  const std::size_t i = child_index(s.doc, t.back()).value_or(0);

  const std::string gid = fresh_id();
  const qd::DocResult<NodeId> made = s.doc.insert(parent, group_node(s.doc, gid));
  if (!made.ok()) return {t, std::nullopt};
  run.close = true;
  const NodeId g = *made;
  enter(s, gid, g);
  (void)s.doc.reparent_at(g, parent, std::min(i, s.doc.get(parent)->children.size()),
                          std::nullopt);
  for (const NodeId id : t) {
    const Node* n = s.doc.get(id);
    if (!n) continue;
    const Affine world = s.doc.world_transform(id);
    if (const std::optional<NodeId> old = n->parent) {
      if (*old != parent) run.changed.push_back(*old);
      if (Node* o = s.doc.get_mut(*old)) erase(o->children, id);
    }
    s.doc.get_mut(g)->children.push_back(id);
    s.doc.get_mut(id)->parent = g;
    s.hold_world(id, world);
  }
  run.changed.push_back(g);
  run.full.push_back(g);
  run.reordered(parent);
  return {{g}, std::nullopt};
}

CommandResult ungroup(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  CommandResult out;
  for (const NodeId g : s.normalize(targets)) {
    const Node* n = s.doc.get(g);
    if (!n) continue;
    if (!is_group_node(*n)) {
      out.nodes.push_back(g);
      continue;
    }
    if (!n->parent || !s.doc.get(*n->parent)) continue;
    const NodeId parent = *n->parent;
    const std::vector<NodeId> kids = n->children;
    std::vector<Affine> worlds;
    for (const NodeId k : kids) worlds.push_back(s.doc.world_transform(k));
    const std::size_t i = child_index(s.doc, g).value_or(0);
    const std::optional<std::string> gid = n->source_id;
    s.doc.get_mut(g)->children.clear();
    Node* p = s.doc.get_mut(parent);
    p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(i), kids.begin(),
                       kids.end());
    for (std::size_t k = 0; k < kids.size(); ++k) {
      s.doc.get_mut(kids[k])->parent = parent;
      s.hold_world(kids[k], worlds[k]);
      out.nodes.push_back(kids[k]);
      run.full.push_back(kids[k]);
    }
    if (gid) {
      s.unindex_source(*gid, g);
    }
    (void)s.doc.remove(g);
    run.reordered(parent);
  }
  return out;
}

// The ancestor of `node` (or itself) whose parent is `container`.
std::optional<NodeId> top_under(const Session& s, NodeId node, NodeId container) {
  const Node* n = s.doc.get(node);
  for (std::size_t steps = 0; n && n->parent && steps <= s.doc.nodes().size(); ++steps) {
    if (*n->parent == container) return n->id;
    n = s.doc.get(*n->parent);
  }
  return std::nullopt;
}

CommandResult frame_selection(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  run.close = false;
  std::vector<NodeId> t = s.normalize(targets);
  if (t.empty()) return {t, std::nullopt};
  const NodeId container = owning_container(s, t.front());
  std::erase_if(t, [&](NodeId id) {
    const Node* n = s.doc.get(id);
    return !n || n->locked || owning_container(s, id) != container;
  });
  const Node* c = s.doc.get(container);
  if (t.empty() || !c || c->children.empty()) return {t, std::nullopt};
  const std::vector<NodeId>& kids = c->children;
  const auto index_of = [&](NodeId id) -> std::optional<std::size_t> {
    const std::optional<NodeId> top = top_under(s, id, container);
    if (!top) return std::nullopt;
    const auto it = std::find(kids.begin(), kids.end(), *top);
    if (it == kids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - kids.begin());
  };
  std::unordered_map<NodeId, std::size_t> key;
  for (const NodeId id : t) key.emplace(id, index_of(id).value_or(kids.size()));
  std::stable_sort(t.begin(), t.end(), [&](NodeId l, NodeId r) { return key[l] < key[r]; });
  const std::optional<std::size_t> j = index_of(t.front());
  if (!j) return {t, std::nullopt};

  const double pad = zf::number_or(run.request, "padding", 0);
  double min_x = INFINITY;
  double min_y = INFINITY;
  double max_x = -INFINITY;
  double max_y = -INFINITY;
  for (const NodeId id : t) {
    const Rect b = world_aabb(s.doc, id);
    min_x = std::min(min_x, static_cast<double>(b.x) - pad);
    min_y = std::min(min_y, static_cast<double>(b.y) - pad);
    max_x = std::max(max_x, static_cast<double>(b.x) + b.w + pad);
    max_y = std::max(max_y, static_cast<double>(b.y) + b.h + pad);
  }
  const Json* given = zf::member(run.request, "frame");
  Json record = given && given->is_object() ? *given : Json::object();
  const std::optional<std::string> own = zf::text(record, "id");
  // A frame id that already names an element is refused, as insert refuses it: the index keeps
  // one node per id.
  if (own && live(s, *own)) return {t, std::nullopt};
  const std::string id = own.value_or(fresh_id());
  record["id"] = id;
  record["kind"] = "frame";
  record["x"] = zf::finite_or_null(min_x);
  record["y"] = zf::finite_or_null(min_y);
  record["width"] = zf::finite_or_null(max_x - min_x);
  record["height"] = zf::finite_or_null(max_y - min_y);
  const qd::DocResult<NodeId> made =
      s.doc.insert(container, zf::element_node(s.doc, record, id, "frame"));
  if (!made.ok()) return {t, std::nullopt};
  run.close = true;
  const NodeId frame = *made;
  enter(s, id, frame);
  s.set_world(frame, Affine::translate(zf::to_f32(min_x), zf::to_f32(min_y)));
  (void)s.doc.reparent_at(frame, container, *j, std::nullopt);
  for (const NodeId id_t : t) {
    const std::optional<NodeId> old = s.doc.get(id_t)->parent;
    if (!move_keeping(s, id_t, frame, s.doc.get(frame)->children.size())) continue;
    run.full.push_back(id_t);
    // A group left behind is refitted, or removed when emptied.
    if (old && *old != container) run.changed.push_back(*old);
  }
  run.reordered(container);
  run.changed.push_back(frame);
  run.full.push_back(frame);
  return {{frame}, std::vector<std::string>{id}};
}

CommandResult release(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  CommandResult out;
  for (const NodeId t : s.normalize(targets)) {
    const Node* n = s.doc.get(t);
    if (!n) continue;
    const NodeId c = owning_container(s, t);
    if (c == s.root || n->locked) continue;
    const std::optional<NodeId> old = n->parent;
    const std::optional<NodeId> top = top_under(s, t, s.root);
    const std::size_t i = top ? child_index(s.doc, *top).value_or(0) + 1 : 0;
    if (!move_keeping(s, t, s.root, i)) continue;
    run.full.push_back(t);
    out.nodes.push_back(t);
    run.changed.push_back(c);
    if (old && *old != c) run.changed.push_back(*old);
  }
  s.mark_order_changed();
  return out;
}

// ---- layer order ----

CommandResult reorder(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  const std::vector<NodeId> t = s.normalize(targets);
  const std::unordered_set<NodeId> selected(t.begin(), t.end());
  const std::string to = zf::text_or(run.request, "to", "front");
  std::vector<NodeId> parents;
  std::unordered_set<NodeId> seen;
  for (const NodeId id : t) {
    const Node* n = s.doc.get(id);
    if (n && n->parent && seen.insert(*n->parent).second) parents.push_back(*n->parent);
  }
  const auto in = [&](NodeId id) { return selected.count(id) > 0; };
  for (const NodeId p : parents) {
    const Node* pn = s.doc.get(p);
    if (!pn || is_auto_layout_container(*pn)) continue;
    const std::vector<NodeId>& kids = pn->children;
    std::vector<NodeId> order = kids;
    const std::size_t n = order.size();
    if (to == "forward") {
      for (std::size_t i = n >= 2 ? n - 1 : 0; i-- > 0;) {
        if (in(order[i]) && !in(order[i + 1])) std::swap(order[i], order[i + 1]);
      }
    } else if (to == "backward") {
      for (std::size_t i = 1; i < n; ++i) {
        if (in(order[i]) && !in(order[i - 1])) std::swap(order[i], order[i - 1]);
      }
    } else {
      const bool back = to == "back";
      std::stable_partition(order.begin(), order.end(),
                            [&](NodeId id) { return in(id) == back; });
    }
    if (order == kids) continue;
    s.doc.get_mut(p)->children = std::move(order);
    for (const NodeId id : t) {
      (void)s.doc.get_mut(id);
      run.full.push_back(id);
    }
    if (p != s.root) {
      run.changed.push_back(p);
    } else if (to != "front") {
      s.mark_order_changed();
    }
  }
  return {t, std::nullopt};
}

CommandResult order_as(Run& run) {
  Session& s = run.s;
  std::vector<NodeId> listed;
  std::unordered_set<NodeId> once;
  // A repeated id counts at its first place, so no child list holds a node twice.
  for (const NodeId id : live_list(s, zf::id_list(run.request, "ids"))) {
    if (once.insert(id).second) listed.push_back(id);
  }
  std::vector<std::pair<NodeId, std::vector<NodeId>>> by_parent;
  for (const NodeId id : listed) {
    const Node* n = s.doc.get(id);
    if (!n || !n->parent || !s.doc.get(*n->parent)) continue;
    auto it = std::find_if(by_parent.begin(), by_parent.end(),
                           [&](const auto& e) { return e.first == *n->parent; });
    if (it == by_parent.end()) it = by_parent.insert(by_parent.end(), {*n->parent, {}});
    it->second.push_back(id);
  }
  for (auto& [p, wanted] : by_parent) {
    const std::vector<NodeId>& kids = s.doc.get(p)->children;
    const std::unordered_set<NodeId> kid_set(kids.begin(), kids.end());
    std::erase_if(wanted, [&](NodeId id) { return kid_set.count(id) == 0; });
    const std::unordered_set<NodeId> set(wanted.begin(), wanted.end());
    if (kids.empty() || set.empty()) continue;
    const auto first =
        std::find_if(kids.begin(), kids.end(), [&](NodeId id) { return set.count(id) > 0; });
    if (first == kids.end()) continue;
    const std::size_t f = static_cast<std::size_t>(first - kids.begin());
    std::vector<NodeId> order;
    order.reserve(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
      if (i == f) order.insert(order.end(), wanted.begin(), wanted.end());
      if (set.count(kids[i]) == 0) order.push_back(kids[i]);
    }
    if (order == kids) continue;
    s.doc.get_mut(p)->children = std::move(order);
    run.full.insert(run.full.end(), wanted.begin(), wanted.end());
    run.reordered(p);
  }
  return {listed, std::nullopt};
}

CommandResult move_layers(Run& run) {
  Session& s = run.s;
  const Json* rows_json = zf::member(run.request, "rows");
  if (!run.request.is_object() || !rows_json || !rows_json->is_array()) {
    run.close = false;
    return {};
  }
  const std::optional<std::string> into = zf::text(run.request, "into");
  const NodeId container = (into ? live(s, *into) : std::nullopt).value_or(s.root);
  std::vector<NodeId> rows;
  std::unordered_set<NodeId> once;
  for (const NodeId id : live_list(s, zf::id_list(run.request, "rows"))) {
    if (is_ancestor_or_self(s, id, container) || !once.insert(id).second) continue;
    rows.push_back(id);
  }
  if (rows.empty()) {
    run.close = false;
    return {};
  }
  std::optional<NodeId> anchor;
  if (const auto below = zf::text(run.request, "below")) {
    if (std::optional<NodeId> a = live(s, *below)) {
      for (std::size_t steps = 0; steps <= s.doc.nodes().size(); ++steps) {
        const Node* n = s.doc.get(*a);
        if (!n || !n->parent || *n->parent == container || !s.doc.get(*n->parent)) break;
        a = *n->parent;
      }
      anchor = a;
    }
  }
  const bool top = zf::flag(run.request, "top");
  std::vector<std::pair<Affine, std::optional<NodeId>>> before;
  for (const NodeId r : rows) before.emplace_back(s.doc.world_transform(r), s.doc.get(r)->parent);
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const NodeId row = *it;
    const std::vector<NodeId>& kids = s.doc.get(container)->children;
    const std::size_t others =
        kids.size() - static_cast<std::size_t>(std::count(kids.begin(), kids.end(), row));
    std::size_t index = 0;
    if (top) {
      index = others;
    } else if (anchor && once.count(*anchor) == 0) {
      std::size_t pos = 0;
      bool found = false;
      for (const NodeId k : kids) {
        if (k == row) continue;
        if (k == *anchor) {
          found = true;
          break;
        }
        ++pos;
      }
      index = found ? pos + 1 : 0;
    }
    (void)s.doc.reparent_at(row, container, index, std::nullopt);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    s.hold_world(rows[i], before[i].first);
    run.full.push_back(rows[i]);
    const std::optional<NodeId> old = before[i].second;
    if (old && *old != s.root && s.doc.get(*old)) run.changed.push_back(*old);
  }
  run.reordered(container);
  return {rows, std::nullopt};
}

// ---- duplicate and delete ----

// The explicit offset of "offset" or "inPlace".
std::optional<std::pair<double, double>> explicit_offset(const Json& request) {
  const Json* offset = zf::member(request, "offset");
  if (offset && offset->is_array()) {
    const auto at = [&](std::size_t i) {
      return i < offset->size() ? zf::number_of((*offset)[i]).value_or(0) : 0.0;
    };
    return std::pair{at(0), at(1)};
  }
  if (zf::flag(request, "inPlace")) return std::pair{0.0, 0.0};
  return std::nullopt;
}

// The step between the last copies and their sources, when exactly those copies are duplicated
// again and all were moved by one step.
std::optional<std::pair<double, double>> repeated_offset(const Session& s,
                                                         const std::vector<NodeId>& targets) {
  std::set<std::string> given;
  for (const NodeId t : targets) {
    const Node* n = s.doc.get(t);
    if (n && n->source_id) given.insert(*n->source_id);
  }
  const auto& pairs = s.last_duplicate();
  if (pairs.empty() || pairs.size() != given.size()) return std::nullopt;
  std::optional<std::pair<double, double>> step;
  for (const auto& [copy, source] : pairs) {
    if (given.count(copy) == 0) return std::nullopt;
    const std::optional<NodeId> c = live(s, copy);
    const std::optional<NodeId> o = live(s, source);
    if (!c || !o) return std::nullopt;
    const Affine cw = s.doc.world_transform(*c);
    const Affine ow = s.doc.world_transform(*o);
    const std::pair<double, double> d{static_cast<double>(cw.tx) - ow.tx,
                                      static_cast<double>(cw.ty) - ow.ty};
    if (!step) {
      step = d;
    } else if (std::fabs(d.first - step->first) > 0.001 ||
               std::fabs(d.second - step->second) > 0.001) {
      return std::nullopt;
    }
  }
  if (!step || (std::fabs(step->first) <= 0.001 && std::fabs(step->second) <= 0.001)) {
    return std::nullopt;
  }
  return step;
}

// Moves the stored exact box of every node of a copied subtree by the copy's offset.
void shift_geometry(Session& s, NodeId top, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  std::vector<NodeId> nodes;
  s.under(top, nodes);
  for (const NodeId id : nodes) {
    Node* n = s.doc.get_mut(id);
    const std::string* text = n ? data_of(*n, kGeometryKey) : nullptr;
    if (!text) continue;
    std::optional<zf::ExactGeometry> g = zf::parse_geometry(*text);
    if (!g) continue;
    (*g)[0] += dx;
    (*g)[1] += dy;
    n->plugin_data[std::string(kGeometryKey)] = zf::geometry_text(*g);
  }
}

// Connector ends bound to copied elements name the copies; ends bound elsewhere are dropped.
void rebind_copies(Session& s, const std::unordered_map<std::string, std::string>& noted) {
  Json records = Json::array();
  for (const auto& [old_id, new_id] : noted) {
    const std::optional<NodeId> c = live(s, new_id);
    std::optional<Json> record = c ? element_of(s, *c) : std::nullopt;
    if (!record || !record->is_object()) continue;
    const std::string kind = zf::text_or(*record, "kind", "");
    if ((kind != "arrow" && kind != "line") ||
        (!record->contains("startBinding") && !record->contains("endBinding"))) {
      continue;
    }
    connectors::remap(*record, noted);
    records.push_back(std::move(*record));
  }
  if (!records.empty()) (void)s.patch(records);
}

CommandResult duplicate(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  std::optional<std::pair<double, double>> offset = explicit_offset(run.request);
  if (!offset) offset = repeated_offset(s, targets);
  std::unordered_map<std::string, std::string> noted;
  std::vector<std::pair<std::string, std::string>> pairs;
  CommandResult out;
  for (const NodeId t : s.normalize(targets)) {
    const Node* n = s.doc.get(t);
    if (!n || !n->parent) continue;
    std::pair<double, double> by = offset.value_or(std::pair{0.0, 0.0});
    if (!offset && *n->parent == s.root && n->kind.is<NodeKind::Frame>() &&
        !data_of(*n, kRoleKey)) {
      by = {static_cast<double>(n->size.x) + 100, 0};
    }
    const NodeId container = owning_container(s, t);
    const bool direct = *n->parent == container;
    const std::optional<std::string> source_id = n->source_id;
    const std::optional<NodeId> made = clone_into_noting(s, t, container, noted);
    if (!made) continue;
    const NodeId copy = *made;
    if (const auto& cid = s.doc.get(copy)->source_id; cid && source_id) {
      pairs.emplace_back(*cid, *source_id);
    }
    if (direct) {
      if (const auto i = child_index(s.doc, t)) {
        (void)s.doc.reparent_at(copy, container, *i + 1, std::nullopt);
      }
    }
    Affine world = s.doc.world_transform(t);
    world.tx = zf::to_f32(world.tx + by.first);
    world.ty = zf::to_f32(world.ty + by.second);
    s.doc.get_mut(copy)->transform =
        inverse_or_identity(s.doc.world_transform(container)) * world;
    shift_geometry(s, copy, by.first, by.second);
    run.changed.push_back(copy);
    if (container != s.root) run.changed.push_back(container);
    out.nodes.push_back(copy);
    run.full.push_back(copy);
  }
  rebind_copies(s, noted);
  s.set_last_duplicate(std::move(pairs));
  return out;
}

CommandResult erase(Run& run, const std::vector<NodeId>& targets) {
  Session& s = run.s;
  const bool keep = zf::flag(run.request, "keepContents");
  std::vector<NodeId> work;
  std::unordered_set<NodeId> doomed;
  for (NodeId t : targets) {
    const Node* n = s.doc.get(t);
    if (n && n->parent) {
      const Node* p = s.doc.get(*n->parent);
      if (p && data_of(*p, "zefra.pixelOf")) t = p->id;
    }
    if (doomed.insert(t).second) work.push_back(t);
  }
  std::vector<NodeId> kept;
  for (const NodeId d : work) {
    const Node* n = s.doc.get(d);
    if (!n || n->locked) continue;
    if (n->parent && s.doc.get(*n->parent)) {
      const NodeId parent = *n->parent;
      if (parent != s.root) run.changed.push_back(parent);
      if (n->kind.is<NodeKind::Frame>() && keep) {
        std::vector<NodeId> kids;
        std::vector<Affine> worlds;
        for (const NodeId k : n->children) {
          if (doomed.count(k) > 0 || !s.doc.get(k)) continue;
          kids.push_back(k);
          worlds.push_back(s.doc.world_transform(k));
        }
        const std::optional<std::size_t> at = child_index(s.doc, d);
        const std::unordered_set<NodeId> moving(kids.begin(), kids.end());
        erase_if(s.doc.get_mut(d)->children, [&](NodeId k) { return moving.count(k) > 0; });
        Node* p = s.doc.get_mut(parent);
        const std::size_t index = std::min(p->children.size(), at ? *at + 1 : 1);
        p->children.insert(p->children.begin() + static_cast<std::ptrdiff_t>(index), kids.begin(),
                           kids.end());
        for (std::size_t i = 0; i < kids.size(); ++i) {
          s.doc.get_mut(kids[i])->parent = parent;
          s.hold_world(kids[i], worlds[i]);
        }
        if (parent == s.root && !kids.empty()) s.mark_order_changed();
        run.full.insert(run.full.end(), kids.begin(), kids.end());
        kept.insert(kept.end(), kids.begin(), kids.end());
      }
    }
    (void)s.doc.remove(d);
  }
  return {{}, keep ? s.element_ids_under(kept) : std::vector<std::string>{}};
}

}  // namespace
}  // namespace structure

CommandResult Session::command(std::string_view name, const Json& request,
                               const std::vector<NodeId>& targets) {
  static const Json kNoKeys = Json::object();
  structure::Run run{*this, request.is_object() ? request : kNoKeys, {}, {}, true};
  CommandResult result;
  if (name == "insert") {
    result = structure::insert(run);
  } else if (name == "group") {
    result = structure::group(run, targets);
  } else if (name == "ungroup") {
    result = structure::ungroup(run, targets);
  } else if (name == "frameSelection") {
    result = structure::frame_selection(run, targets);
  } else if (name == "release") {
    result = structure::release(run, targets);
  } else if (name == "reorder") {
    result = structure::reorder(run, targets);
  } else if (name == "orderAs") {
    result = structure::order_as(run);
  } else if (name == "moveLayers") {
    result = structure::move_layers(run);
  } else if (name == "duplicate") {
    result = structure::duplicate(run, targets);
  } else if (name == "delete") {
    result = structure::erase(run, targets);
  } else {
    result.nodes = targets;
  }
  if (!run.close) return result;
  settle(std::move(run.changed), {});
  full_nodes_ = std::move(run.full);
  return result;
}

namespace ops {

namespace {

// "ids", else "selection": an array of element ids; any other value names nothing.
std::vector<NodeId> command_targets(const Session& s, const Json& request) {
  const Json* ids = zf::member(request, "ids");
  const char* key = ids ? "ids" : "selection";
  return structure::live_list(s, zf::id_list(request, key));
}

Json structural(Session& s, Request& r) {
  const CommandResult result = s.command(r.op_name, r.json, command_targets(s, r.json));
  Json answer = s.answer(r.rev0);
  answer["selection"] = result.ids ? Json(*result.ids) : Json(s.element_ids_under(result.nodes));
  return answer;
}

}  // namespace

void add_structure_ops(Table& table) {
  for (const std::string_view name : {"insert", "group", "ungroup", "frameSelection", "release",
                                      "reorder", "orderAs", "moveLayers", "duplicate", "delete"}) {
    table.named.emplace(name, &structural);
  }
}

}  // namespace ops
}  // namespace zefra_core::session
