// Pixel layers: the pictures the pixel tools paint (a mask, edge colours, retouching), stacked on
// their picture inside the picture's pixel group. The group is made with the first layer and
// dissolved with the last; layers that lost their group are found again by their file names,
// which start with the picture's element id followed by "-" + role + "-".
#include <algorithm>
#include <set>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/mask_parts.hpp"
#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/mask.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::mask {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::Error;
using qd::node::Node;

namespace {

constexpr std::string_view kRoleMask = "mask";

std::optional<Json> record_of(const Session& s, std::string_view id) {
  const std::optional<NodeId> n = live_node(s, id);
  return n ? element_of(s, *n) : std::nullopt;
}

// The pixel group a node lies in directly, with the picture it names.
const Node* pixel_group_of(const Session& s, const Node& n) {
  if (!n.parent) return nullptr;
  const Node* p = s.doc.get(*n.parent);
  return p && data_of(*p, kPixelOfKey) ? p : nullptr;
}

std::string group_name(const Json& picture) {
  const std::string name = zf::text_or(picture, "name", "");
  return name.empty() ? "Picture" : name;
}

Json id_or_null(const std::optional<std::string>& id) { return id ? Json(*id) : Json(nullptr); }

// The "id" of the first child of the group whose "pixelRole" is `role` and that has one.
std::optional<std::string> first_of_role(const Session& s, const std::optional<std::string>& group,
                                         std::string_view role) {
  const std::optional<NodeId> g = group ? live_node(s, *group) : std::nullopt;
  if (!g) return std::nullopt;
  for (const NodeId child : s.doc.get(*g)->children) {
    const std::optional<Json> rec = element_of(s, child);
    if (!rec || zf::text(*rec, "pixelRole") != role) continue;
    if (std::optional<std::string> id = zf::text(*rec, "id")) return id;
  }
  return std::nullopt;
}

Json string_or_null(const std::optional<Json>& record, std::string_view key) {
  const std::optional<std::string> v = record ? zf::text(*record, key) : std::nullopt;
  return id_or_null(v);
}

Json copied(const std::optional<Json>& record, std::string_view key) {
  const Json* v = record ? zf::member(*record, key) : nullptr;
  return v ? *v : Json(nullptr);
}

}  // namespace

std::optional<NodeId> live_node(const Session& s, std::string_view id) {
  const std::optional<NodeId> n = s.node(id);
  return n && s.doc.get(*n) ? n : std::nullopt;
}

void drop_order(Session& s) { s.forget_order(); }

std::optional<PixelLayers> pixel_layers(const Session& s, std::string_view id) {
  const std::optional<NodeId> n = live_node(s, id);
  if (!n) return std::nullopt;
  const Node& node = *s.doc.get(*n);
  if (const Node* g = pixel_group_of(s, node)) {
    PixelLayers out{*data_of(*g, kPixelOfKey), g->source_id, std::nullopt, std::nullopt};
    for (const NodeId child : g->children) {
      const std::optional<Json> rec = element_of(s, child);
      if (!rec) continue;
      const std::optional<std::string> role = zf::text(*rec, "pixelRole");
      if (role == "mask") out.mask = zf::text(*rec, "id");
      if (role == "retouch") out.retouch = zf::text(*rec, "id");
    }
    return out;
  }
  const std::optional<Json> own = element_of(s, *n);
  if (own && zf::text(*own, "kind") == "image") return PixelLayers{std::string(id), {}, {}, {}};
  return std::nullopt;
}

Json pixel_info(const Session& s, std::string_view id) {
  const std::optional<PixelLayers> pl = pixel_layers(s, id);
  if (!pl) return nullptr;
  const std::optional<Json> picture = record_of(s, pl->picture);
  const std::optional<Json> mask = pl->mask ? record_of(s, *pl->mask) : std::nullopt;
  const std::optional<Json> retouch = pl->retouch ? record_of(s, *pl->retouch) : std::nullopt;
  Json box = nullptr;
  Json locked = nullptr;
  if (picture) {
    box = Json::array();
    for (const char* key : {"x", "y", "width", "height", "angle"}) {
      box.push_back(zf::finite_or_null(zf::number_or(*picture, key, 0)));
    }
    locked = zf::bool_or(*picture, "locked", false);
  }
  return Json{{"picture", pl->picture},
              {"group", id_or_null(pl->group)},
              {"mask", id_or_null(pl->mask)},
              {"retouch", id_or_null(pl->retouch)},
              {"colour", id_or_null(first_of_role(s, pl->group, "colour"))},
              {"pictureFile", string_or_null(picture, "file")},
              {"locked", std::move(locked)},
              {"box", std::move(box)},
              {"maskFile", string_or_null(mask, "file")},
              {"maskSource", copied(mask, "maskSource")},
              {"refine", copied(mask, "refine")},
              {"retouchFile", string_or_null(retouch, "file")}};
}

void put_beside(Session& s, NodeId node, NodeId beside, bool after) {
  const Node* n = s.doc.get(node);
  const Node* b = s.doc.get(beside);
  if (node == beside || !n || !b || !n->parent || n->parent != b->parent) return;
  Node* parent = s.doc.get_mut(*n->parent);
  if (!parent) return;
  std::vector<NodeId>& kids = parent->children.edit();
  std::erase(kids, node);
  const auto at = std::find(kids.begin(), kids.end(), beside);
  if (at == kids.end()) {
    kids.push_back(node);
  } else {
    kids.insert(after ? at + 1 : at, node);
  }
}

qd::Result<Json> set_pixels(Session& s, const std::string& id, const std::string& role,
                            const std::string& file) {
  if (role != "mask" && role != "colour" && role != "retouch") return Error{"role?"};
  const std::optional<PixelLayers> pl = pixel_layers(s, id);
  if (!pl) return Error{"not a picture"};
  const std::optional<std::string> existing =
      role == "mask"     ? pl->mask
      : role == "colour" ? first_of_role(s, pl->group, "colour")
                         : pl->retouch;

  if (existing) {
    std::optional<Json> rec = record_of(s, *existing);
    if (!rec) return Error{"no layer"};
    (*rec)["file"] = file;
    if (std::optional<Structural> refused = s.patch(Json::array({std::move(*rec)}))) {
      return Error{to_string(*refused)};
    }
    return Json{{"layer", *existing}, {"group", id_or_null(pl->group)}, {"picture", pl->picture}};
  }

  const std::optional<NodeId> picture = live_node(s, pl->picture);
  std::optional<Json> rec = picture ? element_of(s, *picture) : std::nullopt;
  if (!rec) return Error{"no picture"};
  std::optional<std::string> group = pl->group;
  if (!group) {
    const std::optional<NodeId> g = wrap_in_group(s, *picture, group_name(*rec));
    if (!g) return Error{"could not group"};
    Node* made = s.doc.get_mut(*g);
    made->plugin_data[std::string(kPixelOfKey)] = pl->picture;
    group = made->source_id;
    rec = element_of(s, *picture);
    if (!rec) return Error{"no picture"};
  }

  const std::string fresh = fresh_id();
  Json layer = layer_json(*rec, fresh, role, file);
  copy_container(s, layer, *picture);
  const CommandResult inserted =
      s.command("insert", Json{{"elements", Json::array({std::move(layer)})}}, {});
  const std::optional<NodeId> node =
      inserted.ids && !inserted.ids->empty() ? live_node(s, inserted.ids->front()) : std::nullopt;
  if (!node) return Error{"could not add the layer"};
  put_beside(s, *node, *picture, role != kRoleMask);
  if (Node* n = s.doc.get_mut(*node)) n->is_mask = role == kRoleMask;
  drop_order(s);
  return Json{{"layer", fresh}, {"group", id_or_null(group)}, {"picture", pl->picture}};
}

qd::Result<Json> set_pixels_req(Session& s, const std::string& id, const Json& request) {
  qd::Result<Json> out = set_pixels(s, id, zf::text_or(request, "role", "mask"),
                                    zf::text_or(request, "file", ""));
  const Json* source = zf::member(request, "source");
  const Json* refine = zf::member(request, "refine");
  if (!out || (!source && !refine)) return out;
  std::optional<Json> layer = record_of(s, zf::text_or(*out, "layer", ""));
  if (!layer) return out;
  if (source) (*layer)["maskSource"] = *source;
  if (refine) (*layer)["refine"] = *refine;
  if (std::optional<Structural> refused = s.patch(Json::array({std::move(*layer)}))) {
    return Error{to_string(*refused)};
  }
  return out;
}

qd::Result<void> remove_pixels(Session& s, const std::string& id, const std::string& role) {
  const std::optional<PixelLayers> pl = pixel_layers(s, id);
  if (!pl) return Error{"not a picture"};
  const std::optional<std::string> target = role == "mask"      ? pl->mask
                                            : role == "retouch" ? pl->retouch
                                                                : first_of_role(s, pl->group, role);
  if (!target) return {};
  if (const std::optional<NodeId> layer = live_node(s, *target)) {
    (void)s.doc.remove(*layer);
    s.unindex_source(*target);
  }

  const std::optional<NodeId> group = pl->group ? live_node(s, *pl->group) : std::nullopt;
  const std::optional<NodeId> picture = live_node(s, pl->picture);
  const Node* g = group ? s.doc.get(*group) : nullptr;
  if (g && picture && g->parent && g->children.size() == 1 && g->children.front() == *picture) {
    const NodeId parent = *g->parent;
    const std::size_t at = child_index(s.doc, *group).value_or(0);
    const qd::geom::Affine world = s.doc.world_transform(*picture);
    const auto layout_child = g->layout_child;
    const auto constraints = g->constraints;
    // The picture takes the group's place: inserted below it, then the emptied group goes.
    if (s.doc.reparent_at(*picture, parent, std::min(at, s.doc.get(parent)->children.size()),
                          std::nullopt)
            .ok()) {
      Node* p = s.doc.get_mut(*picture);
      p->layout_child = layout_child;
      p->constraints = constraints;
      s.hold_world(*picture, world);
      s.unindex_source(*pl->group);
      (void)s.doc.remove(*group);
      if (parent == s.root) {
        s.mark_order_changed();
      } else {
        s.settle({parent}, {});
      }
    }
  }
  drop_order(s);
  return {};
}

std::size_t repair_pixels(Session& s) {
  struct Candidate {
    std::string role;
    NodeId layer;
    std::string prefix;
  };
  std::vector<Candidate> found;
  for (const auto& [id, n] : s.doc.nodes()) {
    const std::string* extras = data_of(n, "zefra");
    if (!extras || extras->find("\"pixelRole\"") == std::string::npos) continue;
    if (pixel_group_of(s, n)) continue;
    const std::optional<Json> rec = element_of(s, id);
    if (!rec) continue;
    const std::optional<std::string> role = zf::text(*rec, "pixelRole");
    const std::optional<std::string> file = zf::text(*rec, "file");
    if (!role || !file) continue;
    const std::size_t slash = file->rfind('/');
    const std::string name = slash == std::string::npos ? *file : file->substr(slash + 1);
    const std::size_t cut = name.find("-" + *role + "-");
    if (cut == std::string::npos) continue;
    found.push_back({*role, id, name.substr(0, cut)});
  }

  std::size_t repaired = 0;
  std::vector<NodeId> settle;
  for (const Candidate& c : found) {
    const std::optional<NodeId> picture = live_node(s, c.prefix);
    if (!picture || *picture == c.layer) continue;
    const std::optional<Json> rec = element_of(s, *picture);
    if (!rec || zf::text(*rec, "kind") != "image" || zf::text(*rec, "pixelRole")) continue;
    const Node* layer = s.doc.get(c.layer);
    // A layer without a parent cannot move, and one that holds the picture cannot go inside
    // the picture's group: both are left before anything is wrapped.
    if (!layer || !layer->parent || !s.doc.get(*layer->parent) || is_in(s, *picture, c.layer)) {
      continue;
    }
    const NodeId old_parent = *layer->parent;

    NodeId group;
    if (const Node* g = pixel_group_of(s, *s.doc.get(*picture))) {
      const bool taken = std::any_of(g->children.begin(), g->children.end(), [&](NodeId k) {
        const std::optional<Json> kr = element_of(s, k);
        return kr && zf::text(*kr, "pixelRole") == c.role;
      });
      if (taken) continue;
      group = g->id;
    } else {
      const std::optional<NodeId> wrapped = wrap_in_group(s, *picture, group_name(*rec));
      if (!wrapped) continue;
      s.doc.get_mut(*wrapped)->plugin_data[std::string(kPixelOfKey)] = c.prefix;
      group = *wrapped;
    }

    const qd::geom::Affine world = s.doc.world_transform(*picture);
    const qd::geom::Vec2 size = s.doc.get(*picture)->size;
    erase(s.doc.get_mut(old_parent)->children, c.layer);
    s.doc.get_mut(group)->children.push_back(c.layer);
    Node* moved = s.doc.get_mut(c.layer);
    moved->parent = group;
    moved->layout_child.reset();
    moved->size = size;
    moved->is_mask = c.role == kRoleMask;
    s.hold_world(c.layer, world);
    put_beside(s, c.layer, *picture, c.role != kRoleMask);

    if (std::optional<Json> lr = element_of(s, c.layer)) {
      for (const char* key : {"x", "y", "width", "height", "angle"}) {
        (*lr)[key] = zf::finite_or_null(zf::number_or(*rec, key, 0));
      }
      (void)s.patch(Json::array({std::move(*lr)}));
    }
    if (old_parent != s.root && std::find(settle.begin(), settle.end(), old_parent) == settle.end()) {
      settle.push_back(old_parent);
    }
    ++repaired;
  }
  if (repaired > 0) {
    if (!settle.empty()) s.settle(settle, {});
    s.mark_order_changed();
    drop_order(s);
  }
  return repaired;
}

}  // namespace zefra_core::session::mask
