// "tidyBoard" and "arrangeGrid": many elements rearranged at once. Tidying the board collects
// the lone elements into one wall and moves clusters of elements apart; the grid puts the
// selection into a near-square grid in reading order.
#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "session/structural.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/smart.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Rect;
using qd::node::Node;
using qd::node::NodeKind;

namespace ops {
namespace tidy_ops {
namespace {

// Most clusters laid out on one line of the board.
constexpr std::size_t kClustersPerRow = 10;

struct Candidates {
  std::vector<NodeId> nodes;
  std::vector<smart::B> boxes;
  std::vector<bool> frames;
};

Candidates board_candidates(const Session& s) {
  Candidates c;
  const Node* page = s.doc.get(s.root);
  if (!page) return c;
  for (const NodeId id : page->children) {
    const Node* n = s.doc.get(id);
    if (!n || !n->visible || n->locked || !n->source_id) continue;
    c.nodes.push_back(id);
    c.boxes.push_back(box_of_node(s.doc, id));
    c.frames.push_back(n->kind.is<NodeKind::Frame>());
  }
  return c;
}

smart::B cluster_box(const std::vector<std::size_t>& members, const std::vector<smart::B>& boxes) {
  double left = INFINITY;
  double top = INFINITY;
  double right = -INFINITY;
  double bottom = -INFINITY;
  for (const std::size_t i : members) {
    const smart::B& b = boxes[i];
    // fmin and fmax pass over NaN.
    left = std::fmin(left, b.x);
    top = std::fmin(top, b.y);
    right = std::fmax(right, b.x + b.w);
    bottom = std::fmax(bottom, b.y + b.h);
  }
  return {left, top, right - left, bottom - top};
}

Json tidy_board(Session& s, Request& r) {
  Candidates c = board_candidates(s);
  std::vector<NodeId> loose;
  for (const auto& members : smart::clusters(c.boxes, c.frames)) {
    if (members.size() == 1 && !c.frames[members.front()]) {
      loose.push_back(c.nodes[members.front()]);
    }
  }
  if (loose.size() >= 2) {
    edit::Ops o{{}, s.doc};
    edit::masonry_group(o, loose, s.root, std::nullopt, true, false, 0);
    const Node* wall = o.ids.size() == 1 ? s.doc.get(o.ids.front()) : nullptr;
    if (wall && layout::is_masonry(*wall) && wall->parent == s.root) {
      s.doc.get_mut(wall->id)->name = "Others";
    }
    // The wall needs its element id before it can be moved as a candidate.
    s.index();
    c = board_candidates(s);
  }
  const smart::Rows clusters = smart::clusters(c.boxes, c.frames);
  std::vector<smart::B> boxes;
  for (const auto& members : clusters) boxes.push_back(cluster_box(members, c.boxes));
  const std::vector<smart::Point> offsets = smart::lay_clusters(boxes, kClustersPerRow);
  std::vector<MoveTo> moves;
  for (std::size_t i = 0; i < std::min(clusters.size(), offsets.size()); ++i) {
    const auto [dx, dy] = offsets[i];
    if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) continue;
    for (const std::size_t k : clusters[i]) {
      const std::optional<std::string> id = s.element_id(c.nodes[k]);
      const std::optional<Json> record = id ? element_of(s, c.nodes[k]) : std::nullopt;
      if (!record) continue;
      moves.push_back(
          {*id, zf::number_or(*record, "x", 0) + dx, zf::number_or(*record, "y", 0) + dy});
    }
  }
  move_elements(s, moves);
  Json answer = s.answer(r.rev0);
  answer["selection"] = Json::array();
  return answer;
}

// The whole-number ceiling of the square root of n.
std::size_t root_up(std::size_t n) {
  auto c = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  while (c * c < n) ++c;
  while (c > 1 && (c - 1) * (c - 1) >= n) --c;
  return std::max<std::size_t>(c, 1);
}

Json arrange_grid(Session& s, Request& r) {
  const float gap = static_cast<float>(zf::number(r.json, "gap").value_or(32));
  std::vector<NodeId> targets;
  for (const std::string& id : r.selection_ids) {
    const std::optional<NodeId> node = s.node(id);
    const Node* n = node ? s.doc.get(*node) : nullptr;
    if (n && !n->locked) targets.push_back(*node);
  }
  targets = s.in_tree_order(std::move(targets));
  Json answer;
  if (targets.size() >= 2) {
    struct Item {
      NodeId node;
      Rect box;
    };
    std::vector<Item> items;
    items.reserve(targets.size());
    float ox = INFINITY;
    float oy = INFINITY;
    for (const NodeId id : targets) {
      items.push_back({id, world_aabb(s.doc, id)});
      ox = std::min(ox, items.back().box.x);
      oy = std::min(oy, items.back().box.y);
    }
    // The reading order is no strict weak order (rows are told apart by the items' own
    // heights), so a merge sort, which stays inside the range whatever the comparisons say.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (std::fabs(a.box.y - b.box.y) > std::min(a.box.h, b.box.h) / 2) return a.box.y < b.box.y;
      return a.box.x < b.box.x;
    });
    const std::size_t cols = root_up(items.size());
    float widest = 0;
    for (const Item& it : items) widest = std::max(widest, it.box.w);
    const float step = widest + gap;
    std::vector<MoveTo> moves;
    moves.reserve(items.size());
    float y = oy;
    float tallest = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0 && i % cols == 0) {
        y += tallest + gap;
        tallest = 0;
      }
      const Item& it = items[i];
      tallest = std::max(tallest, it.box.h);
      const float x = ox + static_cast<float>(i % cols) * step;
      const std::optional<std::string> id = s.element_id(it.node);
      const std::optional<Json> record = id ? element_of(s, it.node) : std::nullopt;
      if (!record) continue;
      moves.push_back({*id, zf::number_or(*record, "x", 0) + (x - it.box.x),
                       zf::number_or(*record, "y", 0) + (y - it.box.y)});
    }
    move_elements(s, moves);
  }
  answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  return answer;
}

}  // namespace
}  // namespace tidy_ops

void add_tidy_ops(Table& table) {
  table.named.emplace("tidyBoard", tidy_ops::tidy_board);
  table.named.emplace("arrangeGrid", tidy_ops::arrange_grid);
}

}  // namespace ops
}  // namespace zefra_core::session
