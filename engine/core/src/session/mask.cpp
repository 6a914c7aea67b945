// Mask relations of the board (which mask clips which element, which layer blur lies over it),
// the records and summaries the picture tools share, and the container services the mask and
// pixel edits use to put new elements where their source is.
#include "zefra_core/session/mask.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::mask {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::Node;

// ---- relations ----

namespace relations {

void walk(const Session& s, NodeId node, const std::optional<std::string>& inherited,
          Json& mask_of, Json& kind) {
  const Node* n = s.doc.get(node);
  if (!n) return;
  const bool in_pixel_group = data_of(*n, kPixelOfKey) != nullptr;
  std::optional<std::string> current = inherited;
  for (const NodeId child : n->children) {
    const Node* c = s.doc.get(child);
    if (!c) continue;
    const std::optional<std::string> id = s.element_id(child);
    if (c->is_mask && id && c->visible) {
      const std::optional<Json> rec = element_of(s, child);
      const std::optional<std::string> type = rec ? zf::text(*rec, "maskType") : std::nullopt;
      kind[*id] = type == "vector" ? 3 : type == "luminance" ? 2 : 1;
      // A pixel mask layer outside its group clips nothing.
      if (rec && zf::text(*rec, "pixelRole") && !in_pixel_group) continue;
      if (current) mask_of[*id] = *current;
      current = id;
      continue;
    }
    if (id && current) mask_of[*id] = *current;
    walk(s, child, current, mask_of, kind);
  }
}

void blurs(const Session& s, NodeId node, const std::optional<std::string>& inherited,
           Json& blur_of, Json& blur_radius) {
  const Node* n = s.doc.get(node);
  if (!n) return;
  for (const NodeId child : n->children) {
    const Node* c = s.doc.get(child);
    if (!c || !c->visible) continue;
    const std::optional<std::string> id = s.element_id(child);
    if (inherited) {
      if (id) blur_of[*id] = *inherited;
      blurs(s, child, inherited, blur_of, blur_radius);
      continue;
    }
    std::optional<float> radius;
    for (const qd::paint::Effect& e : c->effects) {
      const auto* blur = std::get_if<qd::paint::LayerBlur>(&e);
      if (blur && blur->visible && blur->radius > 0) {
        radius = blur->radius;
        break;
      }
    }
    if (radius && id) {
      blur_radius[*id] = zf::finite_or_null(static_cast<double>(*radius));
      blur_of[*id] = *id;
      blurs(s, child, id, blur_of, blur_radius);
    } else {
      blurs(s, child, std::nullopt, blur_of, blur_radius);
    }
  }
}

}  // namespace relations

Json mask_relations(const Session& s) {
  Json mask_of = Json::object(), kind = Json::object();
  Json blur_of = Json::object(), blur_radius = Json::object();
  relations::walk(s, s.root, std::nullopt, mask_of, kind);
  relations::blurs(s, s.root, std::nullopt, blur_of, blur_radius);
  return Json{{"maskOf", std::move(mask_of)},
              {"kind", std::move(kind)},
              {"blurOf", std::move(blur_of)},
              {"blurRadius", std::move(blur_radius)}};
}

// ---- picture records and summaries ----

Json layer_json(const Json& picture, const std::string& id, const std::string& role,
                const std::string& file) {
  Json out{{"id", id},
           {"kind", "image"},
           {"file", file},
           {"pixelRole", role},
           {"name", role == "colour" ? "Edge colours" : role == "mask" ? "Mask" : "Retouch"}};
  for (const char* key : {"x", "y", "width", "height", "angle"}) {
    out[key] = zf::number_or(picture, key, 0);
  }
  if (role == "mask") out["isMask"] = true;
  for (const char* key : {"flipX", "flipY", "crop", "cropAngle"}) {
    if (const Json* v = zf::member(picture, key)) out[key] = *v;
  }
  return out;
}

Json selection_pictures(const Session& s, const std::vector<std::string>& ids, bool pictures,
                        bool masks) {
  Json listed = Json::array();
  if (pictures) {
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids) {
      const std::optional<PixelLayers> pl = pixel_layers(s, id);
      if (pl && seen.insert(pl->picture).second) listed.push_back(pl->picture);
    }
  }
  Json one = listed.size() == 1 ? listed[0] : Json(nullptr);
  Json out{{"pictures", std::move(listed)}, {"one", one}};
  if (!masks) return out;

  const std::set<std::string> chosen(ids.begin(), ids.end());
  Json found = Json::array();
  std::unordered_set<NodeId> seen;
  for (const std::string& id : ids) {
    if (chosen.empty()) break;
    const std::optional<NodeId> start = s.node(id);
    if (!start) continue;
    std::vector<NodeId> stack{*start};
    while (!stack.empty()) {
      const NodeId at = stack.back();
      stack.pop_back();
      const Node* n = s.doc.get(at);
      if (!n) continue;
      stack.insert(stack.end(), n->children.begin(), n->children.end());
      if (!n->is_mask || !seen.insert(at).second) continue;
      const std::optional<Json> rec = element_of(s, at);
      const std::optional<std::string> mid = rec ? zf::text(*rec, "id") : std::nullopt;
      if (!mid) continue;
      bool listed_here = chosen.count(*mid) > 0;
      for (const std::string& g : zf::id_list(*rec, "groupIds")) {
        listed_here = listed_here || chosen.count(g) > 0;
      }
      if (listed_here) found.push_back(Json::array({*mid, zf::text_or(*rec, "maskType", "alpha")}));
    }
  }
  out["masks"] = std::move(found);

  bool any = false;
  bool all = true;
  for (const std::string& id : ids) {
    const std::optional<NodeId> at = s.node(id);
    if (!at) continue;
    const Node* n = s.doc.get(*at);
    if (n) {
      if (n->kind.is<qd::node::NodeKind::Page>() || has_role(*n, kGroup)) continue;
      if (has_role(*n, kLayoutGroup) && !element_of(s, *at)) continue;
    }
    any = true;
    all = all && n && n->is_mask;
  }
  out["allMasks"] = any && all;
  if (!one.is_null()) out["pixel"] = pixel_info(s, one.get<std::string>());
  return out;
}

}  // namespace zefra_core::session::mask
