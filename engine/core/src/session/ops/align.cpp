// "align" and "distribute": the selected layers lined up on an edge or centre line, or spaced
// evenly along one axis. Both work on world bounding boxes, so rotated and nested layers line
// up as they are seen, and move the layers through the placement service, so containers and
// connectors follow as for any move.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Rect;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

struct Item {
  std::string id;
  NodeId node;
  Rect box;
};

// The selected layers that exist and are not locked, in board tree order, with their boxes.
std::vector<Item> align_items(const Session& s, const Request& r) {
  std::vector<NodeId> nodes;
  for (const NodeId id : resolved(s, r.selection_ids)) {
    const Node* n = s.doc.get(id);
    if (n && !n->locked) nodes.push_back(id);
  }
  std::vector<Item> out;
  for (const NodeId id : s.in_tree_order(std::move(nodes))) {
    if (std::optional<std::string> eid = s.element_id(id)) {
      out.push_back({std::move(*eid), id, world_aabb(s.doc, id)});
    }
  }
  return out;
}

// The frame a single layer is aligned to: its container past any group nodes; none at the
// board's top level or under a container that is not a frame.
std::optional<Rect> frame_box(const Session& s, NodeId node) {
  const Node* n = s.doc.get(node);
  std::optional<NodeId> at = n ? n->parent : std::nullopt;
  for (std::size_t steps = 0; at && steps <= s.doc.nodes().size(); ++steps) {
    const Node* c = s.doc.get(*at);
    if (!c || !is_group_node(*c)) break;
    at = c->parent;
  }
  const Node* c = at ? s.doc.get(*at) : nullptr;
  if (!c || *at == s.root || !c->kind.is<NodeKind::Frame>()) return std::nullopt;
  return world_aabb(s.doc, *at);
}

// The move of one item by an offset taken on its box, onto its record's own "x" and "y".
void add_move(const Session& s, const Item& item, float dx, float dy,
              std::vector<MoveTo>& out) {
  if (dx == 0 && dy == 0) return;
  const std::optional<Json> record = element_of(s, item.node);
  if (!record) return;
  out.push_back({item.id, zf::number_or(*record, "x", 0) + static_cast<double>(dx),
                 zf::number_or(*record, "y", 0) + static_cast<double>(dy)});
}

std::vector<MoveTo> aligned(const Session& s, const Request& r,
                                const std::vector<Item>& items) {
  std::optional<Rect> reference;
  if (items.size() == 1) {
    reference = frame_box(s, items[0].node);
  } else {
    float lx = items[0].box.x, ly = items[0].box.y;
    float hx = lx + items[0].box.w, hy = ly + items[0].box.h;
    for (const Item& item : items) {
      lx = std::min(lx, item.box.x);
      ly = std::min(ly, item.box.y);
      hx = std::max(hx, item.box.x + item.box.w);
      hy = std::max(hy, item.box.y + item.box.h);
    }
    reference = Rect{lx, ly, hx - lx, hy - ly};
  }
  if (!reference) return {};
  const Rect R = *reference;
  const std::string to = zf::text_or(r.json, "to", "left");
  std::vector<MoveTo> moves;
  for (const Item& item : items) {
    const Rect& b = item.box;
    float dx = 0;
    float dy = 0;
    if (to == "right") {
      dx = (R.x + R.w) - (b.x + b.w);
    } else if (to == "top") {
      dy = R.y - b.y;
    } else if (to == "bottom") {
      dy = (R.y + R.h) - (b.y + b.h);
    } else if (to == "centerX") {
      dx = (R.x + R.w * 0.5f) - (b.x + b.w * 0.5f);
    } else if (to == "centerY") {
      dy = (R.y + R.h * 0.5f) - (b.y + b.h * 0.5f);
    } else {
      dx = R.x - b.x;
    }
    add_move(s, item, dx, dy, moves);
  }
  return moves;
}

std::vector<MoveTo> distributed(const Session& s, const Request& r, std::vector<Item> items) {
  if (items.size() < 3) return {};
  const bool vertical = zf::text_or(r.json, "axis", "") == "vertical";
  const auto at = [&](const Item& i) { return vertical ? i.box.y : i.box.x; };
  const auto length = [&](const Item& i) { return vertical ? i.box.h : i.box.w; };
  std::stable_sort(items.begin(), items.end(),
                   [&](const Item& a, const Item& b) { return at(a) < at(b); });
  const float span = at(items.back()) + length(items.back()) - at(items.front());
  float total = 0;
  for (const Item& item : items) total += length(item);
  const float gap = (span - total) / static_cast<float>(items.size() - 1);
  std::vector<MoveTo> moves;
  float t = at(items.front());
  for (const Item& item : items) {
    const float d = t - at(item);
    add_move(s, item, vertical ? 0 : d, vertical ? d : 0, moves);
    t = t + length(item) + gap;
  }
  return moves;
}

Json align(Session& s, Request& r) {
  const std::vector<Item> items = align_items(s, r);
  if (items.empty()) return answer_selected(s, r);
  const std::vector<MoveTo> moves =
      r.op_name == "distribute" ? distributed(s, r, items) : aligned(s, r, items);
  if (!moves.empty()) move_elements(s, moves);
  return answer_selected(s, r);
}

}  // namespace

void add_align_ops(Table& table) {
  table.named.emplace("align", &align);
  table.named.emplace("distribute", &align);
}

}  // namespace zefra_core::session::ops
