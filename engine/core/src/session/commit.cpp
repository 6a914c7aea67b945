// Commits of edited element records: the pairs that changed are written back into their nodes
// through the patch, the board is settled around them and the change is answered.
#include <array>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/layout/rules.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace {

// Keys whose change may resize or move an element, which the hand-edit rules then follow.
constexpr std::array<std::string_view, 5> kGeometryKeys{"x", "y", "width", "height", "angle"};

void add_changed_keys(const Json& before, const Json& after, std::set<std::string>& keys) {
  if (!before.is_object() || !after.is_object()) return;
  for (const auto& [key, value] : before.items()) {
    const auto other = after.find(key);
    if (other == after.end() || *other != value) keys.insert(key);
  }
  for (const auto& [key, value] : after.items()) {
    if (!before.contains(key)) keys.insert(key);
  }
}

// A text record measured again by its resize mode: an automatic width takes the measured width,
// an automatic height the height measured at the record's width.
void refit_text(Json& record) {
  if (zf::text_or(record, "kind", "") != "text") return;
  const std::string resize = zf::text_or(record, "textResize", "widthAndHeight");
  const bool auto_width = resize == "widthAndHeight";
  const bool auto_height = resize == "height";
  if (!auto_width && !auto_height) return;
  const quadrel_doc::node::TextProps props = zf::text_props(record);
  const double width = zf::number_or(record, "width", 0);
  const char* key = auto_width ? "width" : "height";
  double measured = 0;
  if (auto_width) {
    measured = hooks::measure_text(props, std::nullopt).x;
  } else {
    measured = std::max(1.0, static_cast<double>(
                                 hooks::measure_text(props, static_cast<float>(width)).y));
  }
  measured = std::trunc(measured * 10000) / 10000;
  if (!std::isfinite(measured)) return;
  if (std::fabs(measured - zf::number_or(record, key, 0)) > 0.001) record[key] = measured;
}

}  // namespace

Json Session::commit_edited(std::uint64_t since, const std::vector<std::string>& selection,
                            const std::vector<Json>& old_records, std::vector<Json> new_records) {
  return commit_edited_with(since, selection, old_records, std::move(new_records), false, {}, {});
}

Json Session::commit_edited_with(std::uint64_t since, const std::vector<std::string>& selection,
                                 const std::vector<Json>& old_records,
                                 std::vector<Json> new_records, bool refit,
                                 std::vector<Json> partial, std::set<std::string> keys) {
  for (std::size_t i = 0; i < old_records.size() && i < new_records.size(); ++i) {
    if (old_records[i] == new_records[i]) continue;
    if (refit) refit_text(new_records[i]);
    add_changed_keys(old_records[i], new_records[i], keys);
    partial.push_back(std::move(new_records[i]));
  }
  return commit_elements(since, selection, std::move(partial), keys);
}

Json Session::commit_elements(std::uint64_t since, const std::vector<std::string>& selection,
                              std::vector<Json> records, const std::set<std::string>& keys) {
  std::vector<NodeId> ids;
  for (const Json& record : records) {
    if (const auto found = node(zf::text_or(record, "id", ""))) ids.push_back(*found);
  }
  bool geometry = false;
  for (const std::string_view key : kGeometryKeys) geometry = geometry || keys.count(std::string(key));
  const rules::WasMap was = geometry ? rules::remember(doc, ids) : rules::WasMap{};

  if (!records.empty()) {
    if (const std::optional<Structural> failed = patch(Json(std::move(records)))) {
      return Json{{"error", "cannot change in place: " + to_string(*failed)}};
    }
    if (geometry) hand_edited(was, false, ids);
    settle(ids, {});
  }
  Json out = answer(since);
  out["selection"] = selection;
  return out;
}

}  // namespace zefra_core::session
