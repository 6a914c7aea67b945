// "newGroup": new elements gathered at once into a masonry frame on a free spot of the board.
// "withChildren": the element ids of the named elements and everything nested under them, in
// board order; the board is not changed.
#include <cmath>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "session/structural.hpp"
#include "zefra_core/layout/smart.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;

Json with_children_op(Session& s, const Json& request) {
  std::vector<NodeId> below;
  for (const std::string& id : zf::id_list(request, "ids")) {
    if (const std::optional<NodeId> node = s.node(id)) s.under(*node, below);
  }
  const std::unordered_set<NodeId> wanted(below.begin(), below.end());
  Json ids = Json::array();
  std::unordered_set<NodeId> listed;
  s.walk_elements([&](NodeId node, const std::string& id) {
    if (wanted.count(node) > 0 && listed.insert(node).second) ids.push_back(id);
  });
  return info_answer(Json{{"ids", std::move(ids)}});
}

Json new_group_op(Session& s, const Json& request, std::uint64_t rev0) {
  const auto selected = [&](std::optional<NodeId> frame) {
    Json answer = s.answer(rev0);
    const std::optional<std::string> id = frame ? s.element_id(*frame) : std::nullopt;
    answer["selection"] = id ? Json::array({*id}) : Json::array();
    return answer;
  };
  if (!request.is_object()) return selected(std::nullopt);
  // A failed insert inserts nothing; its message is not passed on.
  const CommandResult made = s.command("insert", request, {});
  std::vector<NodeId> nodes;
  for (const std::string& id : made.ids.value_or(std::vector<std::string>{})) {
    if (const std::optional<NodeId> node = s.node(id)) nodes.push_back(*node);
  }
  if (nodes.empty()) return selected(std::nullopt);

  edit::Ops o{{}, s.doc};
  std::optional<std::uint32_t> columns;
  if (const std::optional<std::uint64_t> n = zf::count(request, "columns")) {
    columns = static_cast<std::uint32_t>(*n);
  }
  edit::masonry_group(o, nodes, s.root, columns, std::nullopt, false, 0);
  if (o.ids.empty()) return selected(std::nullopt);
  const NodeId frame = o.ids.front();

  if (const Json* name = zf::member(request, "name"); name && name->is_string()) {
    const std::string text = name->get<std::string>();
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first != std::string::npos) {
      const auto last = text.find_last_not_of(" \t\n\r\f\v");
      s.doc.get_mut(frame)->name = text.substr(first, last - first + 1);
    }
  }

  const qd::geom::Rect box = world_aabb(s.doc, frame);
  const double gap = zf::number(request, "pad").value_or(96);
  smart::B want{box.x, box.y, box.w, box.h};
  if (const Json* near = zf::member(request, "near"); near && near->is_array()) {
    const auto entry = [&](std::size_t i) {
      return i < near->size() ? zf::number_of((*near)[i]).value_or(0) : 0.0;
    };
    want.x = entry(0) + entry(2) + gap;
    want.y = entry(1);
  }
  std::vector<smart::B> others;
  for (const NodeId child : s.doc.get(s.root)->children) {
    const qd::node::Node* n = s.doc.get(child);
    if (child == frame || !n || !n->visible) continue;
    const qd::geom::Rect r = world_aabb(s.doc, child);
    others.push_back({r.x, r.y, r.w, r.h});
  }
  const smart::B spot = smart::nearest_free(want, others, gap);
  edit::Ops one{{frame}, s.doc};
  edit::place_row(one, {frame}, static_cast<float>(std::round(spot.x)),
                  static_cast<float>(std::round(spot.y)), 0);
  s.mark_order_changed();
  return selected(frame);
}

namespace {

Json with_children_named(Session& s, Request& r) { return with_children_op(s, r.json); }
Json new_group_named(Session& s, Request& r) { return new_group_op(s, r.json, r.rev0); }

}  // namespace

void add_group_ops(Table& table) {
  table.named.emplace("withChildren", &with_children_named);
  table.named.emplace("newGroup", &new_group_named);
}

}  // namespace zefra_core::session::ops
