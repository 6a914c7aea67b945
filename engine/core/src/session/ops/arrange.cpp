// "tidyUp", "smartGap", "smartMove", "smartRemove", "smartRelay" and "smartDuplicate": sibling
// elements in a row, a column or a grid kept in their arrangement while it changes. The smart
// module detects and re-lays the arrangement; these handlers collect the boxes and turn the new
// positions into moves.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/smart.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::Node;

namespace ops {

smart::B box_of_node(const qd::Document& doc, NodeId node) {
  const qd::geom::Rect r = world_aabb(doc, node);
  return {r.x, r.y, r.w, r.h};
}

std::optional<SmartItems> smart_items(const Session& s, const std::vector<std::string>& ids) {
  if (ids.size() < 2) return std::nullopt;
  SmartItems out;
  std::optional<NodeId> parent;
  for (const std::string& id : ids) {
    const std::optional<NodeId> node = s.node(id);
    const Node* n = node ? s.doc.get(*node) : nullptr;
    if (!n || n->locked) return std::nullopt;
    if (!out.nodes.empty() && n->parent != parent) return std::nullopt;
    parent = n->parent;
    out.nodes.push_back(*node);
  }
  const Node* p = parent ? s.doc.get(*parent) : nullptr;
  if (p && is_auto_layout_container(*p)) return std::nullopt;
  out.ids = ids;
  for (const NodeId n : out.nodes) out.boxes.push_back(box_of_node(s.doc, n));
  return out;
}

std::vector<MoveTo> moves_to(const Session& s, const std::vector<std::string>& ids,
                             const std::vector<NodeId>& nodes, const std::vector<smart::B>& boxes,
                             const std::vector<smart::Point>& places) {
  std::vector<MoveTo> out;
  const std::size_t n = std::min({ids.size(), nodes.size(), boxes.size(), places.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = places[i].first - boxes[i].x;
    const double dy = places[i].second - boxes[i].y;
    // The target differs from the record's place exactly when the new place differs from the
    // box, so elements already in place are left out either way.
    if (std::fabs(dx) <= 1e-6 && std::fabs(dy) <= 1e-6) continue;
    const std::optional<Json> record = element_of(s, nodes[i]);
    if (!record) continue;
    const double x = zf::number_or(*record, "x", 0);
    const double y = zf::number_or(*record, "y", 0);
    out.push_back({ids[i], x + dx, y + dy});
  }
  return out;
}

namespace arrange_ops {
namespace {

Json answer_selection(Session& s, const Request& r) {
  Json answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  return answer;
}

// The first item index of `id`.
std::optional<std::size_t> index_of(const SmartItems& items, const std::string& id) {
  const auto it = std::find(items.ids.begin(), items.ids.end(), id);
  if (it == items.ids.end()) return std::nullopt;
  return static_cast<std::size_t>(it - items.ids.begin());
}

// Item indices of the texts of `value`, in its order; ids that are no items are left out.
std::vector<std::size_t> indices_of(const SmartItems& items, const Json& value) {
  std::vector<std::size_t> out;
  if (!value.is_array()) return out;
  for (const Json& id : value) {
    if (!id.is_string()) continue;
    if (const auto i = index_of(items, id.get<std::string>())) out.push_back(*i);
  }
  return out;
}

// The lines after m takes t's place, and whether the two were exchanged.
std::pair<smart::Rows, bool> moved_lines(const smart::Rows& lines, std::size_t m, std::size_t t,
                                         const Json& request) {
  const bool single =
      lines.size() == 1 ||
      std::all_of(lines.begin(), lines.end(), [](const auto& l) { return l.size() == 1; });
  const Json* swap = zf::member(request, "swap");
  const bool exchange = swap && swap->is_boolean() ? !single || swap->get<bool>() : !single;
  smart::Rows out = lines;
  if (exchange) {
    for (auto& line : out) {
      for (std::size_t& i : line) {
        if (i == m) {
          i = t;
        } else if (i == t) {
          i = m;
        }
      }
    }
    return {out, true};
  }
  std::vector<std::size_t> flat;
  for (const auto& line : lines) flat.insert(flat.end(), line.begin(), line.end());
  const auto target = std::find(flat.begin(), flat.end(), t);
  const std::size_t p = target == flat.end() ? 0 : static_cast<std::size_t>(target - flat.begin());
  std::erase(flat, m);
  flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(std::min(p, flat.size())), m);
  if (lines.size() == 1) return {{flat}, false};
  out.clear();
  for (const std::size_t i : flat) out.push_back({i});
  return {out, false};
}

Json arrange(Session& s, Request& r) {
  const std::optional<SmartItems> items = smart_items(s, r.selection_ids);
  if (!items) return answer_selection(s, r);
  std::vector<smart::Point> places;
  std::vector<std::size_t> removed;
  if (r.op_name == "tidyUp") {
    std::optional<std::vector<smart::Point>> tidied = smart::tidy(items->boxes);
    if (!tidied) return answer_selection(s, r);
    places = std::move(*tidied);
  } else {
    const std::optional<smart::Arrangement> a = smart::arrangement(items->boxes);
    if (!a) return answer_selection(s, r);
    if (r.op_name == "smartGap") {
      const double g = std::round(std::max(zf::number_or(r.json, "gap", 0), 0.0));
      const bool vertical = zf::text_or(r.json, "axis", "x") == "y";
      places = smart::relay(items->boxes, a->rows, !vertical, vertical, *a, g, g);
    } else if (r.op_name == "smartMove") {
      const std::optional<std::string> id = zf::text(r.json, "id");
      const std::optional<std::string> target = zf::text(r.json, "target");
      const auto m = id ? index_of(*items, *id) : std::nullopt;
      const auto t = target ? index_of(*items, *target) : std::nullopt;
      if (!m || !t) return answer_selection(s, r);
      const auto [lines, exchanged] = moved_lines(a->rows, *m, *t, r.json);
      const bool grid = a->rows.size() > 1 && std::any_of(a->rows.begin(), a->rows.end(),
                                                           [](const auto& l) { return l.size() > 1; });
      if (exchanged && grid) {
        // Rows keep each item's offset from the row's top as measured on its box, so two items
        // exchanged across rows would carry their old rows' offsets along and break the grid.
        // Laid out from the boxes with the two places exchanged, every slot reads as before.
        std::vector<smart::B> boxes = items->boxes;
        std::swap(boxes[*m].x, boxes[*t].x);
        std::swap(boxes[*m].y, boxes[*t].y);
        const smart::Arrangement had{a->gap_x, a->gap_y, lines};
        places = smart::relay(boxes, lines, false, false, had, 0, 0);
      } else {
        places = smart::relay(items->boxes, lines, false, false, *a, 0, 0);
      }
    } else {
      const Json* marked = zf::member(r.json, "marked");
      removed = indices_of(*items, marked ? *marked : Json());
      smart::Rows lines;
      for (const auto& line : a->rows) {
        std::vector<std::size_t> kept;
        for (const std::size_t i : line) {
          if (std::find(removed.begin(), removed.end(), i) == removed.end()) kept.push_back(i);
        }
        if (!kept.empty()) lines.push_back(std::move(kept));
      }
      places = smart::relay(items->boxes, lines, false, false, *a, 0, 0);
    }
  }
  move_elements(s, moves_to(s, items->ids, items->nodes, items->boxes, places));
  if (r.op_name == "smartRemove") {
    // Only marked items are deleted: a marked id outside the selection is not part of the
    // arrangement being closed up.
    std::vector<NodeId> doomed;
    for (const std::size_t i : removed) doomed.push_back(items->nodes[i]);
    if (!doomed.empty()) s.command("delete", Json::object(), doomed);
  }
  return answer_selection(s, r);
}

Json relay_rows(Session& s, Request& r) {
  const Json* rows = zf::member(r.json, "rows");
  if (!rows || !rows->is_array()) return answer_selection(s, r);
  std::vector<std::vector<std::string>> given;
  std::vector<std::string> all;
  for (const Json& row : *rows) {
    given.emplace_back();
    if (!row.is_array()) continue;
    for (const Json& id : row) {
      if (!id.is_string()) continue;
      given.back().push_back(id.get<std::string>());
      all.push_back(id.get<std::string>());
    }
  }
  const std::optional<SmartItems> items = smart_items(s, all);
  if (!items) return answer_selection(s, r);
  smart::Arrangement a;
  for (const auto& row : given) {
    std::vector<std::size_t> line;
    for (const std::string& id : row) {
      if (const auto i = index_of(*items, id)) line.push_back(*i);
    }
    if (!line.empty()) a.rows.push_back(std::move(line));
  }
  a.gap_x = zf::number(r.json, "gapX");
  a.gap_y = zf::number(r.json, "gapY");
  const std::vector<smart::Point> places =
      smart::relay(items->boxes, a.rows, false, false, a, 0, 0);
  move_elements(s, moves_to(s, items->ids, items->nodes, items->boxes, places));
  return answer_selection(s, r);
}

Json duplicate_in_place(Session& s, Request& r) {
  std::optional<SmartItems> items = smart_items(s, r.selection_ids);
  if (!items) return Json{{"error", "not a smart selection"}};
  const std::optional<smart::Arrangement> a = smart::arrangement(items->boxes);
  if (!a) return Json{{"error", "not evenly spaced"}};
  const Json* marked_json = zf::member(r.json, "marked");
  const std::vector<std::size_t> marked =
      marked_json && marked_json->is_array() ? indices_of(*items, *marked_json)
                                             : std::vector<std::size_t>{};
  if (marked.empty()) return Json{{"error", "nothing marked"}};

  std::vector<NodeId> sources;
  for (const std::size_t k : marked) sources.push_back(items->nodes[k]);
  const CommandResult made = s.command("duplicate", Json::object(), sources);
  std::vector<std::string> copies;
  std::vector<NodeId> copy_nodes;
  for (const NodeId n : made.nodes) {
    if (auto id = s.element_id(n)) {
      copies.push_back(std::move(*id));
      copy_nodes.push_back(n);
    }
  }
  if (copies.size() == marked.size()) {
    std::vector<std::string> ids = items->ids;
    std::vector<NodeId> nodes = items->nodes;
    std::vector<smart::B> boxes = items->boxes;
    std::unordered_map<std::size_t, std::size_t> copy_of;
    for (std::size_t j = 0; j < marked.size(); ++j) {
      copy_of.emplace(marked[j], boxes.size());
      ids.push_back(copies[j]);
      nodes.push_back(copy_nodes[j]);
      boxes.push_back(items->boxes[marked[j]]);
    }
    smart::Rows lines;
    for (const auto& line : a->rows) {
      lines.emplace_back();
      for (const std::size_t i : line) {
        lines.back().push_back(i);
        if (const auto it = copy_of.find(i); it != copy_of.end()) lines.back().push_back(it->second);
      }
    }
    const std::vector<smart::Point> places = smart::relay(boxes, lines, false, false, *a, 0, 0);
    move_elements(s, moves_to(s, ids, nodes, boxes, places));
  }
  Json answer = s.answer(r.rev0);
  Json selection = items->ids;
  for (const std::string& c : copies) selection.push_back(c);
  answer["selection"] = std::move(selection);
  answer["marked"] = copies;
  return answer;
}

}  // namespace
}  // namespace arrange_ops

void add_arrange_ops(Table& table) {
  using namespace arrange_ops;
  for (const std::string_view name : {"tidyUp", "smartGap", "smartMove", "smartRemove"}) {
    table.named.emplace(name, arrange);
  }
  table.named.emplace("smartRelay", relay_rows);
  table.named.emplace("smartDuplicate", duplicate_in_place);
}

}  // namespace ops
}  // namespace zefra_core::session
