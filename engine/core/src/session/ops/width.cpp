// The width profile of the selected strokes ("widthProfile"): one profile edit applied to every
// selected vector, star or polygon element.
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/width.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;

Json width_profile_op(Session& s, Request& r) {
  std::vector<std::string> ids;
  if (const std::optional<std::string> id = zf::text(r.json, "id")) {
    ids.push_back(*id);
  } else {
    ids = r.selection_ids;
  }
  Json records = Json::array();
  Json info;
  std::optional<std::string> failure;
  for (const std::string& id : ids) {
    const std::optional<NodeId> node = s.node(id);
    std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
    if (!record) continue;
    const std::string kind = zf::text_or(*record, "kind", "");
    if (kind != "vector" && kind != "star" && kind != "polygon") continue;
    quadrel_doc::Result<Json> edited = width::edit(*record, r.json);
    if (!edited) {
      failure = edited.error();
      continue;
    }
    info = std::move(*edited);
    records.push_back(std::move(*record));
  }
  if (records.empty()) return Json{{"error", failure.value_or("no stroke to vary")}};
  (void)s.patch(records);
  Json answer = s.answer(r.rev0);
  answer["info"] = std::move(info);
  const Json* selection = zf::member(r.json, "selection");
  answer["selection"] = selection ? *selection : Json(ids);
  return answer;
}

void add_width_ops(Table& table) { table.named.emplace("widthProfile", &width_profile_op); }

}  // namespace zefra_core::session::ops
