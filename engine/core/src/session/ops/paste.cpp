// "paste": copies of the clipboard's element records placed by mode, each copy of the whole set
// with fresh ids, inserted through the structural insert; "replace" deletes the layers it pasted
// over. One request is one undo step.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Rect;
using qd::node::Node;
using qd::node::NodeKind;

namespace ops {
namespace {

// One place a copy of the whole set goes: its top-left lands at (x, y).
struct Placement {
  std::optional<std::string> frame;
  double x = 0;
  double y = 0;
  // Stacks the copies directly above the anchor.
  std::optional<NodeId> anchor;
};

struct Box {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

bool overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;
}

Box box_of(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

// The numbers of an array key, missing or non-number items 0; none when the key is no array.
std::optional<std::vector<double>> numbers(const Json& request, const char* key, std::size_t n) {
  const Json* v = zf::member(request, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<double> out(n, 0);
  for (std::size_t i = 0; i < n && i < v->size(); ++i) out[i] = zf::number_of((*v)[i]).value_or(0);
  return out;
}

// The element id of the nearest frame above the node, below the page.
std::optional<std::string> enclosing_frame(const Session& s, NodeId node) {
  const Node* n = s.doc.get(node);
  for (std::size_t steps = 0; n && n->parent && steps <= s.doc.nodes().size(); ++steps) {
    if (*n->parent == s.root) break;
    n = s.doc.get(*n->parent);
    if (n && n->kind.is<NodeKind::Frame>()) return s.element_id(n->id);
  }
  return std::nullopt;
}

std::optional<NodeId> frame_node(const Session& s, const std::optional<std::string>& id) {
  return id ? s.node(*id) : std::nullopt;
}

std::vector<Placement> placements(Session& s, const Json& request,
                                  const std::vector<NodeId>& selected,
                                  const std::unordered_set<std::string>& pasted, const Box& b,
                                  const std::optional<std::vector<double>>& view,
                                  const std::optional<std::pair<double, double>>& inside) {
  const double tx = view ? (*view)[0] + (*view)[2] / 2 - b.w / 2 : b.x;
  const double ty = view ? (*view)[1] + (*view)[3] / 2 - b.h / 2 : b.y;
  const std::string mode = zf::text_or(request, "mode", "paste");
  std::vector<Placement> out;
  if (mode == "replace") {
    for (const NodeId n : selected) {
      const Rect r = world_aabb(s.doc, n);
      out.push_back({enclosing_frame(s, n), r.x, r.y, n});
    }
    return out;
  }
  if (mode == "over") {
    if (selected.empty()) return out;
    const NodeId n = selected.front();
    std::optional<std::string> frame = enclosing_frame(s, n);
    NodeId anchor = n;
    for (std::optional<NodeId> f = frame_node(s, frame);
         f && s.doc.get(*f) && is_auto_layout_container(*s.doc.get(*f));
         f = frame_node(s, frame)) {
      anchor = *f;
      frame = enclosing_frame(s, *f);
    }
    const Rect r = world_aabb(s.doc, n);
    out.push_back({frame, r.x, r.y, anchor});
    return out;
  }
  if (mode == "here") {
    const std::vector<double> point =
        numbers(request, "point", 2).value_or(std::vector<double>{tx, ty});
    NodeId c = container_at(s.doc, s.root, qd::geom::Affine::identity(), {}, std::nullopt,
                            zf::to_f32(point[0]), zf::to_f32(point[1]), 0)
                   .value_or(s.root);
    while (c != s.root && is_auto_layout_container(*s.doc.get(c))) {
      const Node* n = s.doc.get(c);
      c = n->parent && s.doc.get(*n->parent) ? *n->parent : s.root;
    }
    out.push_back(
        {c == s.root ? std::nullopt : s.element_id(c), point[0], point[1], std::nullopt});
    return out;
  }
  // The copied layers still selected: the copy lands on them, a top-level frame beside it.
  for (const NodeId n : selected) {
    const std::optional<std::string> id = s.element_id(n);
    if (!id || pasted.count(*id) == 0) continue;
    const Node* node = s.doc.get(n);
    const double t = node->parent == s.root && node->kind.is<NodeKind::Frame>() ? b.w + 100 : 0;
    out.push_back({enclosing_frame(s, n), b.x + t, b.y, s.top_in_parent(n)});
    return out;
  }
  const std::optional<Box> seen = view ? std::optional<Box>(Box{(*view)[0], (*view)[1],
                                                                (*view)[2], (*view)[3]})
                                       : std::nullopt;
  for (const NodeId n : selected) {
    const Node* node = s.doc.get(n);
    if (!node->kind.is<NodeKind::Frame>() || node->locked) continue;
    const Box f = box_of(world_aabb(s.doc, n));
    if (seen) {
      const Box grown{seen->x - seen->w / 4, seen->y - seen->h / 4, seen->w * 1.5,
                      seen->h * 1.5};
      if (!overlaps(f, grown)) {
        out.push_back({std::nullopt, tx, ty, std::nullopt});
        continue;
      }
    }
    const auto along = [](std::optional<double> off, double set, double room) {
      return off && *off >= 0 && *off + set <= room ? *off : (room - set) / 2;
    };
    const double ox = along(inside ? std::optional(inside->first) : std::nullopt, b.w, f.w);
    const double oy = along(inside ? std::optional(inside->second) : std::nullopt, b.h, f.h);
    out.push_back({s.element_id(n), f.x + ox, f.y + oy, std::nullopt});
  }
  if (!out.empty()) return out;
  double x = b.x;
  double y = b.y;
  if (seen && !overlaps(b, *seen)) {
    x = tx;
    y = ty;
  }
  if (selected.empty()) {
    out.push_back({std::nullopt, x, y, std::nullopt});
  } else {
    const NodeId n = selected.front();
    out.push_back({enclosing_frame(s, n), x, y, s.top_in_parent(n)});
  }
  return out;
}

// The node's index among its parent's children, not counting `without`.
std::optional<std::size_t> index_without(const Session& s, NodeId node, NodeId without) {
  const Node* n = s.doc.get(node);
  const Node* p = n && n->parent ? s.doc.get(*n->parent) : nullptr;
  if (!p) return std::nullopt;
  std::size_t i = 0;
  for (const NodeId k : p->children) {
    if (k == node) return i;
    if (k != without) ++i;
  }
  return std::nullopt;
}

// Moves the new top-level copies directly above the anchor's top node, in pasted order.
void stack_over(Session& s, NodeId anchor, const std::vector<std::string>& ids) {
  const NodeId top = s.top_in_parent(anchor);
  const Node* t = s.doc.get(top);
  if (!t || !t->parent) return;
  const NodeId parent = *t->parent;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    std::optional<NodeId> cur = s.node(*it);
    while (cur) {
      const Node* n = s.doc.get(*cur);
      if (!n || !n->parent) {
        cur.reset();
      } else if (*n->parent == parent) {
        break;
      } else {
        cur = *n->parent;
      }
    }
    if (!cur || *cur == top) continue;
    if (const auto at = index_without(s, top, *cur)) {
      (void)s.doc.reparent_at(*cur, parent, *at + 1, std::nullopt);
    }
  }
  if (parent == s.root) s.mark_order_changed();
}

Json paste(Session& s, Request& r) {
  const Json* elements = zf::member(r.json, "elements");
  if (!elements || !elements->is_array() || elements->empty()) {
    Json answer = s.answer(r.rev0);
    answer["selection"] = Json::array();
    return answer;
  }
  std::vector<const Json*> records;
  std::unordered_set<std::string> pasted;
  for (const Json& e : *elements) {
    if (!e.is_object()) continue;
    records.push_back(&e);
    if (const auto id = zf::text(e, "id")) pasted.insert(*id);
  }
  const auto top_level = [&](const Json& e) {
    const std::optional<std::string> frame = zf::text(e, "frameId");
    return !frame || pasted.count(*frame) == 0;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double min_x = kInf;
  double min_y = kInf;
  double max_x = -kInf;
  double max_y = -kInf;
  for (const Json* e : records) {
    if (!top_level(*e)) continue;
    const double x = zf::number_or(*e, "x", 0);
    const double y = zf::number_or(*e, "y", 0);
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x + zf::number_or(*e, "width", 0));
    max_y = std::max(max_y, y + zf::number_or(*e, "height", 0));
  }
  const Box b = min_x <= max_x ? Box{min_x, min_y, max_x - min_x, max_y - min_y} : Box{};
  const std::optional<std::vector<double>> view = numbers(r.json, "view", 4);
  std::optional<std::pair<double, double>> inside;
  if (const auto source = numbers(r.json, "source", 2)) {
    inside = std::pair{b.x - (*source)[0], b.y - (*source)[1]};
  }
  std::vector<NodeId> selected;
  for (const std::string& id : r.selection_ids) {
    const std::optional<NodeId> n = s.node(id);
    if (n && s.doc.get(*n)) selected.push_back(*n);
  }

  Json selection = Json::array();
  std::vector<NodeId> replaced;
  std::vector<NodeId> full;
  const bool replacing = zf::text_or(r.json, "mode", "paste") == "replace";
  for (const Placement& p : placements(s, r.json, selected, pasted, b, view, inside)) {
    const double dx = p.x - b.x;
    const double dy = p.y - b.y;
    std::unordered_map<std::string, std::string> fresh;
    for (const Json* e : records) {
      if (const auto id = zf::text(*e, "id")) fresh.emplace(*id, fresh_id());
    }
    std::unordered_map<std::string, std::string> groups;
    Json copies = Json::array();
    std::vector<std::string> tops;
    for (const Json* e : records) {
      Json copy = *e;
      if (const auto id = zf::text(*e, "id")) copy["id"] = fresh.at(*id);
      copy["x"] = zf::number_or(*e, "x", 0) + dx;
      copy["y"] = zf::number_or(*e, "y", 0) + dy;
      if (!top_level(*e)) {
        copy["frameId"] = fresh.at(*zf::text(*e, "frameId"));
      } else if (p.frame) {
        copy["frameId"] = *p.frame;
      } else {
        copy.erase("frameId");
      }
      if (Json* g = copy.contains("groupIds") ? &copy["groupIds"] : nullptr; g && g->is_array()) {
        for (Json& item : *g) {
          if (!item.is_string()) continue;
          auto [it, made] = groups.try_emplace(item.get<std::string>());
          if (made) it->second = fresh_id();
          item = it->second;
        }
      }
      if (top_level(*e) && copy["id"].is_string()) tops.push_back(copy["id"].get<std::string>());
      copies.push_back(std::move(copy));
    }
    const CommandResult inserted =
        s.command("insert", Json{{"elements", std::move(copies)}}, {});
    if (const auto& whole = s.full_nodes()) full.insert(full.end(), whole->begin(), whole->end());
    std::erase_if(tops, [&](const std::string& id) {
      return !inserted.ids || std::find(inserted.ids->begin(), inserted.ids->end(), id) ==
                                  inserted.ids->end();
    });
    if (p.anchor) stack_over(s, *p.anchor, tops);
    // Only a layer something was pasted over is replaced.
    if (replacing && p.anchor && !tops.empty()) replaced.push_back(*p.anchor);
    for (std::string& id : tops) selection.push_back(std::move(id));
  }
  if (!replaced.empty()) {
    (void)s.command("delete", Json::object(), replaced);
    if (const auto& whole = s.full_nodes()) full.insert(full.end(), whole->begin(), whole->end());
  }
  s.send_whole(full);
  Json answer = s.answer(r.rev0);
  answer["selection"] = std::move(selection);
  return answer;
}

}  // namespace

void add_paste_ops(Table& table) { table.named.emplace("paste", &paste); }

}  // namespace ops
}  // namespace zefra_core::session
