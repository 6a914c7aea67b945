// The vector operations: one vector action on one element ("vector"), the hit test under the
// vector editor's pointer ("vectorHit"), shapes and drawn elements converted to vector elements
// ("toVector") and the point reduction of selected vectors ("simplify").
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;

namespace {

// An edited live boolean becomes a plain vector element.
void drop_boolean_keys(Json& record) {
  record.erase("booleanOp");
  record.erase("booleanSources");
  record.erase("booleanBox");
}

std::optional<NodeId> parent_of(const Session& s, NodeId node) {
  const quadrel_doc::node::Node* n = s.doc.get(node);
  return n ? n->parent : std::nullopt;
}

Json vector_edit(Session& s, Request& r) {
  const std::string id = zf::text_or(r.json, "id", "");
  const std::optional<NodeId> node = s.node(id);
  std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
  if (!record) return Json{{"error", "no such vector"}};
  const Json* given = zf::member(r.json, "action");
  const Json action = given ? *given : Json();

  quadrel_doc::Result<Json> info = vector::act(*record, action);
  if (!info) return Json{{"error", info.error()}};
  if (zf::flag(r.json, "preview")) {
    return Json{{"element", std::move(*record)}, {"info", std::move(*info)}};
  }
  Json changed = std::move(*record);
  drop_boolean_keys(changed);
  const std::optional<NodeId> parent = parent_of(s, *node);

  const std::optional<vector::VectorNetwork> left = vector::network(changed);
  if (zf::text_or(action, "action", "") == "erase" && left && left->vertices.empty()) {
    if (s.doc.remove(*node)) {
      s.unindex_source(id, *node);
    }
    if (parent && *parent != s.root) s.settle({*parent}, {});
    Json answer = s.answer(r.rev0);
    answer["info"] = std::move(*info);
    answer["selection"] = Json::array();
    return answer;
  }

  (void)s.patch(Json::array({std::move(changed)}));
  if (parent) s.settle({*parent}, {});
  Json answer = s.answer(r.rev0);
  answer["info"] = std::move(*info);
  answer["selection"] = Json::array({id});
  return answer;
}

Json vector_hit(Session& s, Request& r) {
  const std::optional<NodeId> node = s.node(zf::text_or(r.json, "id", ""));
  const std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
  if (!record) return nullptr;
  const Json* at = zf::member(r.json, "at");
  const auto coordinate = [&](std::size_t i) {
    if (!at || !at->is_array() || i >= at->size()) return 0.0f;
    return zf::to_f32(zf::number_of((*at)[i]).value_or(0));
  };
  const float tolerance = zf::to_f32(zf::number_or(r.json, "tol", 4));
  return Json{{"hit", vector::hit(*record, coordinate(0), coordinate(1),
                                   vector::index_list(r.json, "handles"), tolerance)}};
}

Json to_vector(Session& s, Request& r) {
  Json converted = Json::array();
  for (const std::string& id : r.selection_ids) {
    const std::optional<NodeId> node = s.node(id);
    std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
    if (!record || !record->is_object()) continue;
    const std::optional<vector::VectorNetwork> network = vector::from_element(*record);
    if (!network) continue;
    const std::string kind = zf::text_or(*record, "kind", "");
    (*record)["kind"] = "vector";
    if (kind == "ellipse" || kind == "diamond") record->erase("cornerRadius");
    if (kind == "line" || kind == "arrow" || kind == "freedraw") {
      (*record)["strokeAlign"] = "center";
      (*record)["fillColor"] = "#00000000";
      record->erase("points");
      if (kind == "freedraw") {
        (*record)["strokeCap"] = "round";
        (*record)["strokeJoin"] = "round";
      }
    }
    vector::put(*record, *network);
    vector::fit(*record);
    converted.push_back(std::move(*record));
  }
  if (!converted.empty()) (void)s.patch(converted);
  Json answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  return answer;
}

}  // namespace

Json simplify_op(Session& s, Request& r) {
  Json action{{"action", "simplify"}};
  for (const char* key : {"amount", "tolerance"}) {
    if (const Json* v = zf::member(r.json, key)) action[key] = *v;
  }
  const Json* base = zf::member(r.json, "base");
  Json records = Json::array();
  std::uint64_t removed = 0;
  for (const std::string& id : r.selection_ids) {
    const std::optional<NodeId> node = s.node(id);
    std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
    if (!record || zf::text_or(*record, "kind", "") != "vector" || zf::flag(*record, "locked")) {
      continue;
    }
    // A slider sends the records it started from, so each step simplifies those.
    if (const Json* from = base ? zf::member(*base, id) : nullptr; from && from->is_object()) {
      for (const char* key : {"x", "y", "width", "height", "vector"}) {
        if (const Json* v = zf::member(*from, key)) (*record)[key] = *v;
      }
    }
    const quadrel_doc::Result<Json> info = vector::act(*record, action);
    if (!info) continue;
    drop_boolean_keys(*record);
    removed += zf::count(*info, "removed").value_or(0);
    records.push_back(std::move(*record));
  }
  if (records.empty()) return Json{{"error", "no vector to simplify"}};
  if (zf::flag(r.json, "preview")) {
    return Json{{"elements", std::move(records)}, {"pointsRemoved", removed}};
  }
  (void)s.patch(records);
  Json answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  answer["pointsRemoved"] = removed;
  return answer;
}

void add_vector_ops(Table& table) {
  table.named.emplace("vector", &vector_edit);
  table.named.emplace("vectorHit", &vector_hit);
  table.named.emplace("toVector", &to_vector);
  table.named.emplace("simplify", &simplify_op);
}

}  // namespace zefra_core::session::ops
