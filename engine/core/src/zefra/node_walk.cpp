#include "zefra_core/zefra/node_walk.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"
#include "zefra_core/zefra/paint.hpp"

namespace zefra_core::zefra {

namespace {

using quadrel_doc::NodeId;
using quadrel_doc::geom::Affine;
using quadrel_doc::node::Node;

const std::string* data(const Node& node, const std::string& key) {
  const auto it = node.plugin_data.find(key);
  return it == node.plugin_data.end() ? nullptr : &it->second;
}

// The record that stands for a layout group's frame: the stored record with the box the node
// has now, keeping each stored number that the single-precision node still agrees with.
Json layout_frame_element(const Node& node, const Affine& world, Json stored) {
  if (!stored.is_object()) stored = Json::object();
  const Json box = given_geometry(stored);
  const BoxPlace place = zefra_geometry(world, node.size.x, node.size.y);
  // Adding zero turns an angle of -0 into 0.
  const double angle = place.angle + 0.0;
  const ExactGeometry g =
      exact_geometry(box, place.x, place.y, round_to(node.size.x, 4), round_to(node.size.y, 4),
                     angle, number_or(stored, "opacity", 1));
  stored["x"] = finite_or_null(g[0]);
  stored["y"] = finite_or_null(g[1]);
  stored["width"] = finite_or_null(g[2]);
  stored["height"] = finite_or_null(g[3]);
  stored["angle"] = finite_or_null(g[4]);
  stored["fillColor"] = fill_hex(node.fills);
  stored["cornerRadius"] = num4(node.corner_radii[0]);
  write_stroke(stored, node.stroke);
  return stored;
}

}  // namespace

namespace to_board {

void visit(const quadrel_doc::Document& doc, NodeId id, const Ctx& ctx, Json& elements,
           Json& groups) {
  if (!elements.is_array()) elements = Json::array();
  if (!groups.is_object()) groups = Json::object();

  // Group paths share their tails: each link is a group id and the index of the next outer
  // link (-1 ends the path), so entering a group costs one link however deep it lies.
  std::vector<std::pair<std::string, std::ptrdiff_t>> links;
  std::ptrdiff_t start_path = -1;
  for (auto it = ctx.group_path.rbegin(); it != ctx.group_path.rend(); ++it) {
    links.emplace_back(*it, start_path);
    start_path = static_cast<std::ptrdiff_t>(links.size()) - 1;
  }
  const auto path_of = [&](std::ptrdiff_t at) {
    std::vector<std::string> path;
    for (; at >= 0; at = links[static_cast<std::size_t>(at)].second) {
      path.push_back(links[static_cast<std::size_t>(at)].first);
    }
    return path;
  };

  struct Step {
    NodeId id;
    std::ptrdiff_t path;
    std::optional<std::string> frame_id;
    std::optional<std::string> layout_group_id;
    // The parent's world transform; the node's own is this times its transform, the same
    // product, in the same order, as the document's world transform.
    Affine parent_world;
  };
  const Node* first = doc.get(id);
  std::vector<Step> stack;
  if (first) {
    const Affine parent_world =
        first->parent ? doc.world_transform(*first->parent) : Affine::identity();
    stack.push_back({id, start_path, ctx.frame_id, ctx.layout_group_id, parent_world});
  }
  std::set<NodeId> seen;
  // Children go on the stack last-first so that they come off in child order.
  const auto push_children =
      [&](const Node& node, std::ptrdiff_t path, const std::optional<std::string>& frame_id,
          const std::optional<std::string>& layout_group_id, const Affine& world) {
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
          stack.push_back({*it, path, frame_id, layout_group_id, world});
        }
      };
  while (!stack.empty()) {
    Step here = std::move(stack.back());
    stack.pop_back();
    const Node* node = doc.get(here.id);
    if (!node || !seen.insert(here.id).second) continue;
    const Affine world = here.parent_world * node->transform;
    const std::string* role = data(*node, "zefra.role");
    if (role && *role == "group") {
      links.emplace_back(element_id(*node), here.path);
      push_children(*node, static_cast<std::ptrdiff_t>(links.size()) - 1, here.frame_id,
                    here.layout_group_id, world);
    } else if (role && *role == "layoutGroup") {
      const std::string gid = element_id(*node);
      if (auto record = stored_json(data(*node, "zefra.layoutGroup"))) {
        groups[gid] = std::move(*record);
      }
      if (auto frame = stored_json(data(*node, "zefra.frameElement"))) {
        elements.push_back(layout_frame_element(*node, world, std::move(*frame)));
      }
      push_children(*node, -1, here.frame_id, gid, world);
    } else {
      elements.push_back(
          element_json(*node, world, here.frame_id, here.layout_group_id, path_of(here.path)));
      if (node->kind.is<quadrel_doc::node::NodeKind::Frame>()) {
        push_children(*node, -1, element_id(*node), std::nullopt, world);
      }
    }
  }
}

}  // namespace to_board

namespace to_document {

void fit(const quadrel_doc::Document& doc, NodeId id, std::map<NodeId, Affine>& world) {
  // (node, children done): a node is fitted when it comes off the stack the second time.
  std::vector<std::pair<NodeId, bool>> stack{{id, false}};
  std::set<NodeId> seen;
  while (!stack.empty()) {
    const auto [node_id, children_done] = stack.back();
    stack.pop_back();
    const Node* node = doc.get(node_id);
    if (!node) continue;
    if (!children_done) {
      if (!seen.insert(node_id).second) continue;
      stack.emplace_back(node_id, true);
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
        stack.emplace_back(*it, false);
      }
      continue;
    }
    if (world.contains(node_id) || node->children.empty()) continue;
    std::optional<quadrel_doc::geom::Vec2> corner;
    for (const NodeId child_id : node->children) {
      const Node* child = doc.get(child_id);
      const auto entry = world.find(child_id);
      if (!child || entry == world.end()) continue;
      const float w = child->size.x;
      const float h = child->size.y;
      for (const quadrel_doc::geom::Vec2 p :
           {quadrel_doc::geom::Vec2{0, 0}, {w, 0}, {w, h}, {0, h}}) {
        const auto q = entry->second.apply(p);
        corner = corner
                     ? quadrel_doc::geom::Vec2{std::min(corner->x, q.x), std::min(corner->y, q.y)}
                     : q;
      }
    }
    if (corner) world[node_id] = Affine::translate(corner->x, corner->y);
  }
}

}  // namespace to_document

ElementIndex element_index(const Json& elements) {
  ElementIndex index;
  if (!elements.is_array()) return index;
  // No copies: a board's elements are most of its text.
  index.reserve(elements.size());
  for (const Json& e : elements) {
    const Json* id = member(e, "id");
    if (id && id->is_string()) index.insert_or_assign(id->get_ref<const std::string&>(), &e);
  }
  return index;
}

}  // namespace zefra_core::zefra
