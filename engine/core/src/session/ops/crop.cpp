// "imageCrop": the interactive crop of an element's picture paint, one gesture step per request.
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/image_crop.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;

Json image_crop_op(Session& s, Request& r) {
  const std::string id = zf::text_or(r.json, "id", "");
  const std::optional<NodeId> node = s.node(id);
  std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
  if (!record) return Json{{"error", "no such layer"}};
  quadrel_doc::Result<Json> info = image_crop::act(*record, r.json);
  if (!info) return Json{{"error", info.error()}};
  // A record the board cannot take (a box beyond the stored range) is refused whole.
  if (const std::optional<Structural> refused = s.patch(Json::array({std::move(*record)}))) {
    return Json{{"error", to_string(*refused)}};
  }
  Json answer = s.answer(r.rev0);
  answer["info"] = std::move(*info);
  answer["selection"] = Json::array({id});
  return answer;
}

void add_crop_ops(Table& table) { table.named.emplace("imageCrop", &image_crop_op); }

}  // namespace zefra_core::session::ops
