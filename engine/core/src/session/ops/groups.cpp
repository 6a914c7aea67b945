// "withChildren": the element ids of the named elements and everything nested under them, in
// board order; the board is not changed.
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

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

namespace {

Json with_children_named(Session& s, Request& r) { return with_children_op(s, r.json); }

}  // namespace

void add_group_ops(Table& table) { table.named.emplace("withChildren", &with_children_named); }

}  // namespace zefra_core::session::ops
