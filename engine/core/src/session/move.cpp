// Moves of elements by an offset and to a position. Elements that carry their exact geometry are
// rewritten in place, outside the journal, and the whole move becomes the operation's pending
// shift; all others are placed one by one through the journalled node store.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Affine;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

// The parsed "zefra.geometry" of an exact element: no role, and no children unless a frame.
std::optional<zf::ExactGeometry> exact_geometry_of(const Node& n) {
  if (data_of(n, kRoleKey)) return std::nullopt;
  if (!n.children.empty() && !n.kind.is<NodeKind::Frame>()) return std::nullopt;
  const std::string* text = data_of(n, kGeometryKey);
  return text ? zf::parse_geometry(*text) : std::nullopt;
}

struct Row {
  NodeId node;
  std::optional<zf::ExactGeometry> exact;
  std::array<double, 2> at{};
};

double kept_or(double stored, double computed) {
  return std::fabs(computed - stored) <= std::fabs(stored) * 0.000002 + 0.001 ? stored : computed;
}

}  // namespace

void Session::move_by(const std::vector<std::string>& ids, bool answer, double dx, double dy) {
  std::vector<Row> rows;
  std::vector<std::string> missing;
  const Node* page = doc.get(root);
  const bool page_is_identity = page && page->transform == Affine::identity();
  std::unordered_set<NodeId> listed;
  for (const std::string& id : ids) {
    const std::optional<NodeId> node_id = node(id);
    const Node* n = node_id ? doc.get(*node_id) : nullptr;
    if (!n) {
      missing.push_back(id);
      continue;
    }
    // A second row of one node would be written twice in place, and undoing the shift in its
    // order would restore the first write instead of the state before the move.
    if (!listed.insert(*node_id).second) continue;
    if (std::optional<zf::ExactGeometry> g = exact_geometry_of(*n)) {
      const Affine world =
          n->parent == root && page_is_identity ? n->transform : doc.world_transform(*node_id);
      const zf::BoxPlace computed = zf::zefra_geometry(world, n->size.x, n->size.y);
      rows.push_back(
          Row{*node_id, g, {kept_or((*g)[0], computed.x), kept_or((*g)[1], computed.y)}});
      continue;
    }
    const std::optional<Json> record = element_of(*this, *node_id);
    if (!record) {
      missing.push_back(id);
      continue;
    }
    rows.push_back(Row{
        *node_id, std::nullopt, {zf::number_or(*record, "x", 0), zf::number_or(*record, "y", 0)}});
  }

  // Parents before their descendants, so a child's new place is taken under its moved parent.
  const bool nested = std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
    const Node* n = doc.get(r.node);
    return !n || n->parent != root;
  });
  if (rows.size() > 1 && nested) {
    std::vector<std::pair<std::size_t, Row>> keyed;
    keyed.reserve(rows.size());
    for (Row& r : rows) keyed.emplace_back(depth_of(doc, r.node), std::move(r));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    rows.clear();
    for (auto& entry : keyed) rows.push_back(std::move(entry.second));
  }

  // Filled as the rows are written, so a failure midway can still undo what was moved in place.
  pending_shift_ = Shift{{}, std::move(missing), dx, dy, answer};
  std::set<NodeId> moved_parents;
  for (const Row& row : rows) {
    double x = row.at[0] + dx;
    double y = row.at[1] + dy;
    if (!row.exact) {
      place_one(row.node, x, y, moved_parents);
      continue;
    }
    Node* const found = doc.unjournaled(row.node);
    if (!found) continue;
    Node& n = *found;
    if (n.kind.is<NodeKind::Frame>()) {
      x = std::round(x);
      y = std::round(y);
    }
    const zf::ExactGeometry& g = *row.exact;
    const Affine world = zf::world_affine(x, y, g[2], g[3], g[4]);
    const Affine local =
        n.parent == root ? world : inverse_or_identity(doc.world_transform(*n.parent)) * world;
    const std::string geometry = zf::geometry_text({x, y, g[2], g[3], g[4], g[5]});
    const std::string* previous = data_of(n, kGeometryKey);
    pending_shift_->placed.push_back(
        Placed{geometry,
               previous ? std::optional<std::string>(*previous) : std::nullopt,
               row.node,
               n.transform,
               local,
               row.at,
               {x, y}});
    // In place on purpose: the shift is filed with the step and replayed by undo and redo.
    n.transform = local;
    n.plugin_data[std::string(kGeometryKey)] = geometry;
    if (n.parent && *n.parent != root) moved_parents.insert(*n.parent);
  }

  settle_moved_parents(std::move(moved_parents));
  note_shifted(pending_shift_->placed);
}

std::optional<Affine> Session::place_one(NodeId node, double x, double y,
                                         std::set<NodeId>& moved_parents) {
  const Node* n = doc.get(node);
  if (!n) return std::nullopt;
  const Affine current = doc.world_transform(node);
  double angle =
      zf::round_to(std::atan2(static_cast<double>(current.b), static_cast<double>(current.a)), 6);
  if (angle == 0) angle = 0;  // no negative zero in the stored text
  double w = zf::round_to(n->size.x, 4);
  double h = zf::round_to(n->size.y, 4);
  double opacity = zf::round_to(n->opacity, 4);
  if (const std::string* text = data_of(*n, kGeometryKey)) {
    if (const std::optional<zf::ExactGeometry> g = zf::parse_geometry(*text)) {
      w = (*g)[2];
      h = (*g)[3];
      angle = (*g)[4];
      opacity = (*g)[5];
    }
  }
  if (n->kind.is<NodeKind::Frame>() && !data_of(*n, kRoleKey)) {
    x = std::round(x);
    y = std::round(y);
  }
  const bool carries_children = n->kind.is<NodeKind::Frame>() && !n->children.empty();
  const std::optional<NodeId> parent = n->parent;

  doc.get_mut(node)->plugin_data[std::string(kGeometryKey)] =
      zf::geometry_text({x, y, w, h, angle, opacity});
  if (parent) moved_parents.insert(*parent);

  const Affine world = zf::world_affine(x, y, w, h, angle);
  if (carries_children) {
    hold_world(node, world);
  } else {
    set_world(node, world);
  }
  return world;
}

namespace {

bool differs(const Affine& l, const Affine& r) {
  const auto far = [](float a, float b) { return !(std::fabs(a - b) <= 0.001f); };
  return far(l.a, r.a) || far(l.b, r.b) || far(l.c, r.c) || far(l.d, r.d) || far(l.tx, r.tx) ||
         far(l.ty, r.ty);
}

}  // namespace

std::unordered_map<NodeId, Affine> Session::place_all(const std::vector<MoveTo>& moves) {
  std::vector<std::pair<std::size_t, std::pair<NodeId, const MoveTo*>>> rows;
  for (const MoveTo& m : moves) {
    const std::optional<NodeId> n = node(m.id);
    if (!n || !doc.get(*n)) continue;
    rows.push_back({depth_of(doc, *n), {*n, &m}});
  }
  // Parents before their descendants, so a child lands where it was asked under its moved parent.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  std::unordered_map<NodeId, Affine> put;
  std::set<NodeId> moved_parents;
  for (const auto& [depth, row] : rows) {
    const auto& [n, m] = row;
    if (const std::optional<Affine> world = place_one(n, m->x, m->y, moved_parents)) {
      put.insert_or_assign(n, *world);
    }
  }
  settle_moved_parents(std::move(moved_parents));
  return put;
}

Json Session::move_to(const std::vector<MoveTo>& moves) {
  const std::uint64_t since = doc.dirty.revision;
  std::vector<NodeId> targets;
  for (const MoveTo& m : moves) {
    const std::optional<NodeId> n = node(m.id);
    if (n && doc.get(*n)) targets.push_back(*n);
  }
  const WorldSnapshot before = worlds_in(targets);
  const std::unordered_map<NodeId, Affine> put = place_all(moves);
  const WorldSnapshot after = worlds_in(targets);

  // In subtree order of the targets, so the answer does not depend on hashing.
  std::vector<NodeId> reached;
  std::unordered_set<NodeId> seen;
  for (const NodeId t : targets) {
    std::vector<NodeId> below;
    under(t, below);
    for (const NodeId b : below) {
      if (seen.insert(b).second) reached.push_back(b);
    }
  }
  Json changed = Json::array();
  std::unordered_set<NodeId> listed;
  for (const NodeId id : reached) {
    const auto now = after.find(id);
    if (now == after.end()) continue;
    const auto was = before.find(id);
    bool moved = was == before.end() || differs(now->second.first, was->second.first) ||
                 std::fabs(now->second.second.x - was->second.second.x) > 0.001f ||
                 std::fabs(now->second.second.y - was->second.second.y) > 0.001f;
    // A moved element also counts when settling put it elsewhere than it was asked to go.
    if (const auto asked = put.find(id); asked != put.end()) {
      moved = moved || differs(now->second.first, asked->second);
    }
    if (!moved) continue;
    if (std::optional<Json> record = element_of(*this, id)) {
      changed.push_back(std::move(*record));
      listed.insert(id);
    }
  }

  const std::uint64_t settled = doc.dirty.revision;
  follow_connectors(since);
  std::vector<NodeId> rerouted;
  std::vector<NodeId> gone;
  if (doc.dirty.revision != settled && doc.dirty_changes_since(settled, rerouted, gone)) {
    for (const NodeId id : rerouted) {
      if (listed.count(id) > 0) continue;
      if (std::optional<Json> record = element_of(*this, id)) changed.push_back(std::move(*record));
    }
  }
  return Json{{"changed", std::move(changed)}, {"removed", Json::array()}};
}

}  // namespace zefra_core::session
