// The "set" operation: merges partial element records into the elements' current records and
// writes them back in one patch. Light changes (names, notes, flags, a few colours) are answered
// from the written records at once; anything else settles the board and answers the change.
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/layout/rules.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/compact.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;

namespace {

constexpr std::array<std::string_view, 3> kDevelopKeys{"develop", "grade", "id"};
constexpr std::array<std::string_view, 14> kLightKeys{
    "id",      "name",      "note",      "tags",        "link",  "rating", "locked",
    "opacity", "autoNamed", "fillColor", "strokeColor", "flipX", "flipY",  "devMode"};

template <std::size_t N>
bool keys_among(const Json& change, const std::array<std::string_view, N>& keys) {
  if (!change.is_object()) return false;
  for (const auto& [key, value] : change.items()) {
    bool listed = false;
    for (const std::string_view k : keys) listed = listed || k == key;
    if (!listed) return false;
  }
  return true;
}

}  // namespace

Json set_records(Session& s, Request& r) {
  const Json& request = r.json;
  const Json* changes = zf::member(request, "changes");
  if (changes && !changes->is_array()) changes = nullptr;

  // What the shell holds of a changed element is stale unless only its development changed.
  if (changes) {
    for (const Json& change : *changes) {
      const auto id = zf::text(change, "id");
      if (id && !keys_among(change, kDevelopKeys)) s.forget_sent_hash(*id);
    }
  }

  Json records = Json::array();
  std::vector<NodeId> ids;
  if (changes) {
    for (const Json& change : *changes) {
      const auto id = zf::text(change, "id");
      if (!id) continue;
      const std::optional<NodeId> n = s.node(*id);
      if (!n) continue;
      std::optional<Json> record = element_of(s, *n);
      if (!record || !record->is_object()) continue;
      for (const auto& [key, value] : change.items()) {
        if (value.is_null()) {
          record->erase(key);
        } else {
          (*record)[key] = value;
        }
      }
      records.push_back(std::move(*record));
      ids.push_back(*n);
    }
  }

  bool light = changes != nullptr;
  if (changes) {
    for (const Json& change : *changes) light = light && keys_among(change, kLightKeys);
  }

  // What the hand-edit rules compare with once the records are written.
  const rules::WasMap was = light ? rules::WasMap{} : rules::remember(s.doc, ids);
  const Json selection = r.selection_ids;
  const bool order_current = s.order_current();
  if (const std::optional<Structural> failed = s.patch(records)) {
    // Nothing was written: the patch checks every record first. Saying so keeps a refused
    // change from looking applied.
    const bool range = failed->kind == Structural::Kind::Range;
    return Json{{"error", (range ? "value out of range: " : "cannot change in place: ") +
                              to_string(*failed)}};
  }

  const bool relabelled = !s.moodboard_after_set(ids).empty();
  if (light && !relabelled) {
    // A patch never moves a node in the tree, so an order that was current still is.
    if (order_current) s.confirm_order();
    Json changed = Json::array();
    for (const NodeId id : ids) {
      std::optional<Json> record = element_of(s, id);
      if (!record) continue;
      const auto rid = record->is_object() ? record->find("id") : record->end();
      if (rid != record->end() && rid->is_string()) {
        s.note_sent_hash(rid->get<std::string>(), rest_hash(*record));
      }
      changed.push_back(std::move(*record));
    }
    return Json{
        {"changed", std::move(changed)}, {"removed", Json::array()}, {"selection", selection}};
  }

  if (!light) {
    const Json* keep = zf::member(request, "keepChildren");
    s.hand_edited(was, keep && keep->is_boolean() && keep->get<bool>(), ids);
  }
  s.settle(ids, {});
  Json answer = s.answer(r.rev0);
  answer["selection"] = selection;
  return answer;
}

void add_set_ops(Table& table) { table.named.emplace("set", &set_records); }

}  // namespace zefra_core::session::ops
