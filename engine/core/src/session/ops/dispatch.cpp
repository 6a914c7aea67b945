// The operation table: chooses the handler of a request by its "op" name in four stages (names
// that read the request themselves; element edits; names by length; the fallback, which moves
// by "offset" and answers the change with the selection). A name without a handler in this
// build reaches the fallback.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace ops {

Json element_ids_json(const Session& s, const std::vector<NodeId>& nodes) {
  Json out = Json::array();
  for (const NodeId id : nodes) {
    if (auto eid = s.element_id(id)) out.push_back(std::move(*eid));
  }
  return out;
}

namespace {

const Table& table() {
  static const Table t = [] {
    Table built;
    add_query_ops(built);
    add_set_ops(built);
    add_element_ops(built);
    add_style_ops(built);
    add_structure_ops(built);
    add_draft_ops(built);
    add_paste_ops(built);
    add_vector_ops(built);
    add_boolean_ops(built);
    add_shape_builder_ops(built);
    add_width_ops(built);
    add_mask_ops(built);
    add_crop_ops(built);
    add_auto_layout_ops(built);
    add_arrange_ops(built);
    add_tidy_ops(built);
    add_wall_ops(built);
    add_geometry_ops(built);
    add_scale_ops(built);
    add_align_ops(built);
    add_search_ops(built);
    add_board_queries(built);
    add_gather_ops(built);
    add_facet_ops(built);
    add_board_query_ops(built);
    add_group_ops(built);
    return built;
  }();
  return t;
}

// The two numbers of "offset"; a missing or non-number item counts 0.
std::pair<double, double> offset_of(const Json& request) {
  const Json* offset = zf::member(request, "offset");
  if (!offset || !offset->is_array()) return {0, 0};
  const auto at = [&](std::size_t i) {
    return i < offset->size() ? zf::number_of((*offset)[i]).value_or(0) : 0.0;
  };
  return {at(0), at(1)};
}

std::vector<std::string> moved_ids(const Json& request) {
  if (zf::flag(request, "withSelection")) {
    std::vector<std::string> out = zf::id_list(request, "selection");
    const std::set<std::string> selected(out.begin(), out.end());
    for (std::string& id : zf::id_list(request, "moved")) {
      if (selected.count(id) == 0) out.push_back(std::move(id));
    }
    return out;
  }
  const Json* moved = zf::member(request, "moved");
  return zf::id_list(request, moved && moved->is_array() ? "moved" : "selection");
}

Json fallback(Session& s, Request& r) {
  const bool has_keys = r.json.is_object() && !r.json.empty();
  if (has_keys) {
    const auto [dx, dy] = offset_of(r.json);
    const std::vector<std::string> moved = moved_ids(r.json);
    if (!moved.empty() && (dx != 0 || dy != 0)) {
      s.move_by(moved, zf::flag(r.json, "shift"), dx, dy);
    }
    const auto& after_move = table().after_move;
    if (const auto it = after_move.find(r.op_name); it != after_move.end()) {
      return it->second(s, r);
    }
  }
  Json answer = s.answer(r.rev0);
  answer["selection"] = element_ids_json(s, r.targets);
  return answer;
}

}  // namespace
}  // namespace ops

Json Session::op_inner(const Json& request) {
  const std::string name = zf::text_or(request, "op", "");
  const ops::Table& t = ops::table();

  if (request.is_object() && !request.empty()) {
    // "eagleUpdate" plans here only with "plan": true; otherwise it is an element edit.
    const bool early = name != "eagleUpdate" || zf::flag(request, "plan");
    if (const auto it = t.early.find(name); early && it != t.early.end()) {
      return it->second(*this, request);
    }
  }

  ops::Request r{request, {}, {}, 0, name, zf::id_list(request, "selection")};
  std::vector<NodeId> selected;
  for (const std::string& id : r.selection_ids) {
    if (const auto found = node(id)) selected.push_back(*found);
  }
  r.targets = normalize(selected);
  const Json* near = zf::member(request, "near");
  r.near_ids = near_set(near ? *near : Json());
  r.rev0 = doc.dirty.revision;

  if (const auto it = t.element.find(name); it != t.element.end()) return it->second(*this, r);
  if (const auto it = t.named.find(name); it != t.named.end()) return it->second(*this, r);
  return ops::fallback(*this, r);
}

}  // namespace zefra_core::session
