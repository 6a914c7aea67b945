// The structural edit the shell's mirror worked out by comparing its board before and after a
// change: groups and elements placed, records patched, elements removed and children reordered.
// An edit that cannot be applied as asked fails as a whole: what it already changed is rolled
// back, so the caller finds the document as it was.
#include <cmath>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Affine;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

Structural unknown(const std::string& id) { return {Structural::Kind::Unknown, id}; }
Structural moved(const std::string& id) { return {Structural::Kind::Moved, id}; }

std::optional<NodeId> live_node(const Session& s, const std::string& id) {
  const std::optional<NodeId> n = s.node(id);
  return n && s.doc.get(*n) ? n : std::nullopt;
}

bool group_element(const Session& s, const std::string& id) {
  const std::optional<NodeId> n = live_node(s, id);
  return n && has_role(*s.doc.get(*n), kGroup);
}

bool frame_element(const Session& s, const std::string& id) {
  const std::optional<NodeId> n = live_node(s, id);
  return n && s.doc.get(*n)->kind.is<NodeKind::Frame>();
}

// Takes the node out of its parent and puts it into `container`: first without "after", right
// behind a child of the container named by "after", at the end for any other element.
void put_after(Session& s, NodeId node, NodeId container, const Json* after) {
  const Node* n = s.doc.get(node);
  if (n->parent) {
    if (Node* p = s.doc.get_mut(*n->parent)) erase(p->children, node);
  }
  Node* c = s.doc.get_mut(container);
  std::size_t at = 0;
  if (after && after->is_string()) {
    if (const auto a = live_node(s, after->get<std::string>())) {
      const auto it = std::find(c->children.begin(), c->children.end(), *a);
      at = it == c->children.end() ? c->children.size()
                                   : static_cast<std::size_t>(it - c->children.begin()) + 1;
    }
  }
  c->children.insert(c->children.begin() + static_cast<std::ptrdiff_t>(at), node);
  s.doc.get_mut(node)->parent = container;
}

struct Edit {
  Session& s;
  std::vector<NodeId> settle;
};

std::optional<Structural> place_group(Edit& e, const Json& entry) {
  Session& s = e.s;
  const std::string gid = entry["group"].get<std::string>();
  NodeId container = s.root;
  if (const auto pg = zf::text(entry, "parentGroup")) {
    if (!group_element(s, *pg)) return unknown(*pg);
    container = *s.node(*pg);
  } else if (const auto pf = zf::text(entry, "parentFrame")) {
    if (!frame_element(s, *pf)) return unknown(*pf);
    container = *s.node(*pf);
  }
  NodeId g;
  if (group_element(s, gid)) {
    g = *s.node(gid);
    if (const auto p = s.doc.get(g)->parent) e.settle.push_back(*p);
  } else {
    const qd::DocResult<NodeId> made = s.doc.insert(container, group_node(s.doc, gid));
    if (!made.ok()) return unknown(gid);
    g = *made;
    s.index_source(gid, g);
  }
  if (g == container || is_in(s, container, g)) return moved(gid);
  const Affine world = s.doc.world_transform(g);
  put_after(s, g, container, zf::member(entry, "after"));
  s.hold_world(g, world);
  e.settle.push_back(g);
  return std::nullopt;
}

std::optional<Structural> place_element(Edit& e, const Json& entry) {
  Session& s = e.s;
  const Json& record = entry[0];
  const std::string id = record["id"].get<std::string>();
  const std::string kind = zf::text_or(record, "kind", "image");
  NodeId container = s.root;
  const std::vector<std::string> groups = zf::id_list(record, "groupIds");
  if (!groups.empty()) {
    if (!group_element(s, groups.front())) return unknown(groups.front());
    container = *s.node(groups.front());
  } else if (const auto f = zf::text(record, "frameId")) {
    if (!frame_element(s, *f)) return unknown(*f);
    container = *s.node(*f);
  }
  if (container != s.root && !s.doc.get(container)) return moved(id);
  const Affine target = zf::world_affine(
      zf::number_or(record, "x", 0), zf::number_or(record, "y", 0),
      zf::number_or(record, "width", 0), zf::number_or(record, "height", 0),
      zf::number_or(record, "angle", 0));
  NodeId node;
  if (const auto existing = s.node(id)) {
    node = *existing;
    if (Node* n = s.doc.get_mut(node)) {
      Node fresh = zf::element_node_with(node, record, id, kind);
      fresh.parent = n->parent;
      fresh.children = std::move(n->children);
      fresh.transform = n->transform;
      *n = std::move(fresh);
      if (n->parent) e.settle.push_back(*n->parent);
    }
  } else {
    const qd::DocResult<NodeId> made =
        s.doc.insert(container, zf::element_node(s.doc, record, id, kind));
    if (!made.ok()) return unknown(id);
    node = *made;
    s.index_source(id, node);
  }
  if (!s.doc.get(node)) return moved(id);
  if (node == container || is_in(s, container, node)) return moved(id);
  const Affine world = s.doc.world_transform(node);
  put_after(s, node, container, entry.size() > 1 ? &entry[1] : nullptr);
  s.hold_world(node, world);
  s.set_world(node, target);
  e.settle.push_back(node);
  if (container != s.root) e.settle.push_back(container);
  return std::nullopt;
}

void reorder_children(Edit& e, const Json& orders) {
  Session& s = e.s;
  for (const auto& [key, value] : orders.items()) {
    // The key is a two-byte prefix followed by the container's element id.
    if (key.size() <= 2 || (static_cast<unsigned char>(key[2]) & 0xC0) == 0x80) continue;
    const std::optional<NodeId> c = live_node(s, key.substr(2));
    if (!c || !value.is_array()) continue;
    std::vector<NodeId> order;
    std::unordered_set<NodeId> taken;
    for (const Json& item : value) {
      if (!item.is_string()) continue;
      const std::optional<NodeId> n = live_node(s, item.get<std::string>());
      if (n && s.doc.get(*n)->parent == *c && taken.insert(*n).second) order.push_back(*n);
    }
    const std::vector<NodeId>& kids = s.doc.get(*c)->children;
    for (const NodeId k : kids) {
      if (taken.count(k) == 0) order.push_back(k);
    }
    if (order == kids) continue;
    s.doc.get_mut(*c)->children = std::move(order);
    e.settle.push_back(*c);
  }
}

void remove_elements(Edit& e, const std::vector<std::string>& removed) {
  Session& s = e.s;
  const std::unordered_set<std::string> doomed(removed.begin(), removed.end());
  for (const std::string& id : removed) {
    const std::optional<NodeId> found = live_node(s, id);
    if (!found) continue;
    const Node* n = s.doc.get(*found);
    if (n->parent && *n->parent != s.root) e.settle.push_back(*n->parent);
    if (n->parent && n->kind.is<NodeKind::Frame>()) {
      const NodeId parent = *n->parent;
      std::vector<NodeId> kept;
      std::vector<Affine> worlds;
      for (const NodeId k : n->children) {
        const Node* kn = s.doc.get(k);
        if (!kn || (kn->source_id && doomed.count(*kn->source_id) > 0)) continue;
        kept.push_back(k);
        worlds.push_back(s.doc.world_transform(k));
      }
      if (!kept.empty()) {
        const std::unordered_set<NodeId> moving(kept.begin(), kept.end());
        erase_if(s.doc.get_mut(*found)->children,
                      [&](NodeId k) { return moving.count(k) > 0; });
        Node* p = s.doc.get_mut(parent);
        const auto at = std::find(p->children.begin(), p->children.end(), *found);
        p->children.insert(at == p->children.end() ? at : at + 1, kept.begin(), kept.end());
        for (std::size_t i = 0; i < kept.size(); ++i) {
          s.doc.get_mut(kept[i])->parent = parent;
          s.hold_world(kept[i], worlds[i]);
          e.settle.push_back(kept[i]);
        }
      }
    }
    const qd::DocResult<std::vector<Node>> gone = s.doc.remove(*found);
    if (!gone.ok()) continue;
    for (const Node& g : *gone) {
      if (!g.source_id) continue;
      s.unindex_source(*g.source_id, g.id);
      s.forget_sent_hash(*g.source_id);
    }
  }
}

std::optional<Structural> edit_steps(Edit& e, const Json& request) {
  Session& s = e.s;
  static const Json kEmpty = Json::array();
  const Json* placed = zf::member(request, "placed");
  if (!placed || !placed->is_array()) placed = &kEmpty;
  const Json* changed = zf::member(request, "changed");
  if (!changed || !changed->is_array()) changed = &kEmpty;
  const std::vector<std::string> removed = zf::id_list(request, "removed");

  const auto element_entry = [](const Json& entry) {
    return entry.is_array() && !entry.empty() && entry[0].is_object() &&
           zf::text(entry[0], "id").has_value();
  };
  for (const Json& entry : *placed) {
    if (!entry.is_array() || entry.empty() || !entry[0].is_object()) continue;
    const Json& record = entry[0];
    const std::string id = zf::text_or(record, "id", "");
    if (zf::text(record, "autoLayoutGroupId") || zf::text(record, "layoutFrameOf")) {
      return moved(id);
    }
    if (const auto n = live_node(s, id)) {
      const Node* node = s.doc.get(*n);
      if (has_role(*node, kLayoutGroup) || data_of(*node, kFrameElementKey)) return moved(id);
    }
  }
  for (const Json& entry : *placed) {
    if (entry.is_object() && zf::text(entry, "group")) {
      if (auto failed = place_group(e, entry)) return failed;
    }
  }
  for (const Json& entry : *placed) {
    if (element_entry(entry)) {
      if (auto failed = place_element(e, entry)) return failed;
    }
  }
  if (const Json* orders = zf::member(request, "orders"); orders && orders->is_object()) {
    reorder_children(e, *orders);
  }
  if (!changed->empty()) {
    if (auto failed = s.patch(*changed)) return failed;
    for (const Json& record : *changed) {
      if (const auto n = live_node(s, zf::text_or(record, "id", ""))) e.settle.push_back(*n);
    }
  }
  remove_elements(e, removed);
  return std::nullopt;
}

}  // namespace

std::optional<Structural> Session::edit(const Json& request, Json& answer) {
  const std::uint64_t since = doc.dirty.revision;
  // The edit runs in a journal of its own, so a failure can put back exactly what it changed;
  // on success that journal joins the one around the call.
  std::optional<qd::Journal> outer = std::move(doc.journal);
  doc.begin_journal();
  Edit e{*this, {}};
  std::optional<Structural> failed;
  try {
    failed = edit_steps(e, request.is_object() ? request : Json::object());
  } catch (...) {
    qd::Journal mine = std::move(*doc.journal);
    doc.journal = std::move(outer);
    (void)doc.restore(std::move(mine));
    index();
    throw;
  }
  qd::Journal mine = std::move(*doc.journal);
  doc.journal = std::move(outer);
  if (failed) {
    (void)doc.restore(std::move(mine));
    index();
    return failed;
  }
  if (doc.journal) {
    doc.journal->absorb(std::move(mine));
  }
  std::unordered_set<NodeId> placed_set;
  if (const Json* placed = zf::member(request, "placed"); placed && placed->is_array()) {
    for (const Json& entry : *placed) {
      std::optional<std::string> id;
      if (entry.is_object()) id = zf::text(entry, "group");
      if (entry.is_array() && !entry.empty()) id = zf::text(entry[0], "id");
      if (const auto n = id ? live_node(*this, *id) : std::nullopt) placed_set.insert(*n);
    }
  }
  settle(std::move(e.settle), placed_set);
  sent_order_ = tree_ids();
  follow_connectors(since);
  answer = delta(since, {}, false);
  return std::nullopt;
}

}  // namespace zefra_core::session
