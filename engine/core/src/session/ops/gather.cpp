// "gather": the gather lists of the named elements (or of the whole board), answered as info;
// the board is not changed.
#include <nlohmann/json.hpp>

#include "session/gather.hpp"
#include "session/ops/ops.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;

Json info_answer(Json info) {
  return Json{{"changed", Json::array()}, {"removed", Json::array()}, {"info", std::move(info)}};
}

Json gather_op(Session& s, const Json& request) {
  const Json* ids = zf::member(request, "ids");
  std::optional<std::vector<std::string>> list;
  if (ids && ids->is_array()) list = zf::id_list(request, "ids");
  return info_answer(gather(s, list));
}

namespace {

Json gather_named(Session& s, Request& r) { return gather_op(s, r.json); }

}  // namespace

void add_gather_ops(Table& table) { table.named.emplace("gather", &gather_named); }

}  // namespace zefra_core::session::ops
