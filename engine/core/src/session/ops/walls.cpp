// "masonry", "masonryMany" and "drop": masonry walls from the selection or from groups of
// elements, and the end of a drag that puts the dragged elements into the container under the
// pointer. All three run after the fallback's "offset" move.
#include <algorithm>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/structural.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace ops {
namespace walls_ops {
namespace {

// A JSON unsigned integer as a column count; counts past 32 bits saturate.
std::optional<std::uint32_t> column_count(const Json& v) {
  const std::optional<std::uint64_t> n = zf::count_of(v);
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(*n, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<bool> natural_of(const Json& request) {
  const Json* v = zf::member(request, "natural");
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Entry i of an array as a single-precision number; 0 when missing or not a number.
float entry(const Json& list, std::size_t i) {
  return i < list.size() ? zf::f32_of(list[i]).value_or(0.0f) : 0.0f;
}

Json answer_with(Session& s, std::uint64_t rev0, const std::vector<NodeId>& selection) {
  Json answer = s.answer(rev0);
  answer["selection"] = element_ids_json(s, selection);
  return answer;
}

std::vector<NodeId> known_nodes(const Session& s, const Json& list) {
  std::vector<NodeId> out;
  if (!list.is_array()) return out;
  for (const Json& id : list) {
    if (!id.is_string()) continue;
    const std::optional<NodeId> node = s.node(id.get<std::string>());
    if (node && s.doc.get(*node)) out.push_back(*node);
  }
  return out;
}

Json masonry(Session& s, Request& r) {
  const Json* columns = zf::member(r.json, "columns");
  edit::Ops o{r.targets, s.doc};
  edit::masonry_core(o, columns ? column_count(*columns) : std::nullopt, natural_of(r.json),
                     false);
  return answer_with(s, r.rev0, o.ids);
}

Json masonry_many(Session& s, Request& r) {
  std::vector<std::vector<NodeId>> groups;
  if (const Json* list = zf::member(r.json, "groups"); list && list->is_array()) {
    for (const Json& group : *list) groups.push_back(known_nodes(s, group));
  }
  const std::optional<bool> natural = natural_of(r.json);
  const Json* width_json = zf::member(r.json, "width");
  const std::optional<float> width = width_json ? zf::f32_of(*width_json) : std::nullopt;
  const Json* columns = zf::member(r.json, "columns");
  edit::Ops o{{}, s.doc};
  std::vector<NodeId> walls;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].empty()) continue;
    const std::optional<std::uint32_t> count =
        columns && columns->is_array() && i < columns->size() ? column_count((*columns)[i])
                                                              : std::nullopt;
    edit::masonry_group(o, groups[i], s.root, count, natural, width.has_value(),
                        width.value_or(0));
    walls.insert(walls.end(), o.ids.begin(), o.ids.end());
  }
  if (const Json* place = zf::member(r.json, "place"); place && place->is_array()) {
    edit::place_row(o, walls, entry(*place, 0), entry(*place, 1), entry(*place, 2));
  }
  if (const Json* empty = zf::member(r.json, "dropEmpty")) {
    const std::vector<NodeId> containers = known_nodes(s, *empty);
    if (!containers.empty()) edit::remove_empty(o, containers);
  }
  return answer_with(s, r.rev0, walls);
}

Json drop(Session& s, Request& r) {
  edit::Ops o{r.targets, s.doc};
  const Json* point = zf::member(r.json, "point");
  if (zf::flag(r.json, "keepParent") || !point || !point->is_array()) {
    return answer_with(s, r.rev0, o.ids);
  }
  edit::DropContext context;
  context.only = r.near_ids;
  if (const Json* start = zf::member(r.json, "start");
      start && start->is_array() && start->size() == 2 && (*start)[0].is_number() &&
      (*start)[1].is_number()) {
    context.start = quadrel_doc::geom::Vec2{entry(*start, 0), entry(*start, 1)};
  }
  context.pad = zf::f32_or(r.json, "tol", 0);
  context.absolute = zf::flag(r.json, "absolute");
  context.stack = !zf::flag(r.json, "noStack");
  edit::drop_at(o, s.root, context, entry(*point, 0), entry(*point, 1));
  return answer_with(s, r.rev0, o.ids);
}

}  // namespace
}  // namespace walls_ops

void add_wall_ops(Table& table) {
  table.after_move.emplace("masonry", walls_ops::masonry);
  table.after_move.emplace("masonryMany", walls_ops::masonry_many);
  table.after_move.emplace("drop", walls_ops::drop);
}

}  // namespace ops
}  // namespace zefra_core::session
