#include "zefra_core/session/smart_info.hpp"

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/layout/smart.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace {

nlohmann::json smart_handle(const char* axis, double x, double y) {
  return nlohmann::json{{"axis", axis}, {"x", zf::finite_or_null(x)}, {"y", zf::finite_or_null(y)}};
}

nlohmann::json smart_gap(const std::optional<double>& gap) {
  return gap ? zf::finite_or_null(*gap) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json smart_info(const Session& s, const std::vector<std::string>& ids) {
  const std::optional<ops::SmartItems> items = ops::smart_items(s, ids);
  if (!items) return Json::object();
  const std::vector<smart::B>& boxes = items->boxes;
  const std::optional<smart::Arrangement> a = smart::arrangement(boxes);
  if (!a) return Json{{"tidy", boxes.size() < 100}};
  const smart::Rows& rows = a->rows;
  const bool singles =
      std::all_of(rows.begin(), rows.end(), [](const auto& row) { return row.size() == 1; });
  const char* kind = rows.size() == 1 ? "row" : rows.size() >= 2 && singles ? "column" : "grid";

  Json gaps = Json::array();
  for (const auto& row : rows) {
    for (std::size_t k = 1; k < row.size(); ++k) {
      const smart::B& l = boxes[row[k - 1]];
      const smart::B& r = boxes[row[k]];
      gaps.push_back(smart_handle("x", (l.x + l.w + r.x) / 2,
                                  ((l.y + l.h / 2) + (r.y + r.h / 2)) / 2));
    }
  }
  for (std::size_t k = 1; rows.size() >= 2 && k < rows.size(); ++k) {
    const auto& upper = rows[k - 1];
    const auto& lower = rows[k];
    for (std::size_t i = 0; i < upper.size() && i < lower.size(); ++i) {
      const smart::B& u = boxes[upper[i]];
      const smart::B& l = boxes[lower[i]];
      gaps.push_back(smart_handle("y", ((u.x + u.w / 2) + (l.x + l.w / 2)) / 2,
                                  (u.y + u.h + l.y) / 2));
    }
  }
  Json centres = Json::array();
  for (std::size_t i = 0; i < items->ids.size() && i < boxes.size(); ++i) {
    const smart::B& b = boxes[i];
    centres.push_back(Json{{"id", items->ids[i]},
                           {"x", zf::finite_or_null(b.x + b.w / 2)},
                           {"y", zf::finite_or_null(b.y + b.h / 2)}});
  }
  Json named = Json::array();
  for (const auto& row : rows) {
    Json out = Json::array();
    for (const std::size_t i : row) {
      if (i < items->ids.size()) out.push_back(items->ids[i]);
    }
    named.push_back(std::move(out));
  }
  return Json{{"gapX", smart_gap(a->gap_x)}, {"gapY", smart_gap(a->gap_y)},
              {"gaps", std::move(gaps)},     {"items", std::move(centres)},
              {"kind", kind},                {"rows", std::move(named)}};
}

}  // namespace zefra_core::session
