// Commits of edited element records: the pairs that changed are written back into their nodes
// through the patch. A commit that cannot change any size is answered from the records at hand;
// any other settles the board around them and answers the change.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/layout/rules.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/compact.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace {

// Keys whose change cannot alter any size: a commit of only these needs no sizing rules.
constexpr std::array<std::string_view, 14> kAppearanceKeys{
    "id",      "name",     "note",      "tags",      "link",      "rating", "locked",
    "opacity", "devMode",  "autoNamed", "fillColor", "strokeColor", "flipX", "flipY"};
// Keys whose change leaves the rest of the record as it was.
constexpr std::array<std::string_view, 7> kPaintKeys{
    "fills", "strokes", "opacity", "effects", "fillColor", "blendMode", "strokeColor"};
// Keys that leave the rest of a compact answer's record as it was.
constexpr std::array<std::string_view, 2> kGradingKeys{"develop", "grade"};

template <std::size_t N>
bool all_in(const std::set<std::string>& keys, const std::array<std::string_view, N>& list) {
  return std::all_of(keys.begin(), keys.end(), [&](const std::string& k) {
    return std::find(list.begin(), list.end(), k) != list.end();
  });
}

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

bool is_swatch(const Json& record) {
  const Json* mood = zf::member(record, "mood");
  return mood && mood->is_object() &&
         zf::text(*mood, "role") == std::optional<std::string>("swatch");
}

double to_4(double v) {
  return std::round(v * 10000) / 10000;
}

// The size a text takes by its resize mode: the unwrapped size for an automatic width and
// height, the height wrapped at `width` (at least 1) for an automatic height; none otherwise.
std::optional<quadrel_doc::geom::Vec2> measured(const quadrel_doc::node::TextProps& props,
                                                float width) {
  using Resize = quadrel_doc::paint::TextAutoResize;
  if (props.auto_resize == Resize::WidthAndHeight) return hooks::measure_text(props, std::nullopt);
  if (props.auto_resize == Resize::Height) {
    const float h = hooks::measure_text(props, width).y;
    return quadrel_doc::geom::Vec2{width, std::max(h, 1.0f)};
  }
  return std::nullopt;
}

// A text record brought to the size its resize mode gives it.
void refit_text(Json& record) {
  if (zf::text(record, "kind") != std::optional<std::string>("text")) return;
  const double width = zf::number_or(record, "width", 0);
  const double height = zf::number_or(record, "height", 0);
  const auto size = measured(zf::text_props(record), zf::to_f32(width));
  if (!size) return;
  const double w = to_4(size->x);
  const double h = to_4(size->y);
  if (!(std::fabs(w - width) <= 0.001)) record["width"] = zf::finite_or_null(w);
  if (!(std::fabs(h - height) <= 0.001)) record["height"] = zf::finite_or_null(h);
}

}  // namespace

void Session::collect_under(NodeId node, std::vector<NodeId>& out) const {
  std::unordered_set<NodeId> listed(out.begin(), out.end());
  std::vector<NodeId> work{node};
  while (!work.empty()) {
    const NodeId id = work.back();
    work.pop_back();
    const quadrel_doc::node::Node* n = doc.get(id);
    // A listed node is skipped with everything below it.
    if (!n || listed.count(id) > 0) continue;
    if (n->source_id) {
      out.push_back(id);
      listed.insert(id);
    }
    work.insert(work.end(), n->children.rbegin(), n->children.rend());
  }
}

Json Session::commit_edited(std::uint64_t since, const std::vector<std::string>& selection,
                            const std::vector<Json>& old_records, std::vector<Json> new_records) {
  return commit_edited_with(since, selection, old_records, std::move(new_records), false, {}, {});
}

Json Session::commit_edited_with(std::uint64_t since, const std::vector<std::string>& selection,
                                 const std::vector<Json>& old_records,
                                 std::vector<Json> new_records, bool refit,
                                 std::vector<Json> partial, std::set<std::string> keys,
                                 std::vector<PatchStep> prepared) {
  for (std::size_t i = 0; i < old_records.size() && i < new_records.size(); ++i) {
    // Measured first, so a text whose content grew counts as changed by its new size.
    if (refit) refit_text(new_records[i]);
    if (old_records[i] == new_records[i]) continue;
    add_changed_keys(old_records[i], new_records[i], keys);
    partial.push_back(std::move(new_records[i]));
  }
  return commit_elements(since, selection, std::move(partial), keys, refit, std::move(prepared));
}

Json Session::commit_elements(std::uint64_t since, const std::vector<std::string>& selection,
                              std::vector<Json> records, const std::set<std::string>& keys,
                              bool refit, std::vector<PatchStep> prepared) {
  if (!all_in(keys, kGradingKeys)) {
    for (const Json& record : records) sent_parts_.erase(zf::text_or(record, "id", ""));
  }
  std::vector<NodeId> ids;
  ids.reserve(records.size());
  std::vector<NodeId> swatches;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Json& record = records[i];
    // A prepared step that wrote a node has looked its id up already.
    const bool known = i < prepared.size() && prepared[i].fresh;
    const auto found = known ? std::optional<NodeId>(prepared[i].node)
                             : node(zf::text_or(record, "id", ""));
    if (!found) continue;
    ids.push_back(*found);
    if (is_swatch(record)) swatches.push_back(*found);
  }
  const bool sizing = !all_in(keys, kAppearanceKeys);
  const rules::WasMap was = sizing ? rules::remember(doc, ids) : rules::WasMap{};

  if (!records.empty()) {
    const bool order_current = order_rev_ == doc.dirty.revision;
    Json written(std::move(records));
    if (const std::optional<Structural> failed = patch(written, std::move(prepared))) {
      return Json{{"error", "cannot change in place: " + to_string(*failed)}};
    }
    const bool relabelled = !swatches.empty() && !moodboard_after_set(swatches).empty();
    if (!sizing && !relabelled) {
      // A patch never moves a node in the tree, so an order that was current still is.
      if (order_current) order_rev_ = doc.dirty.revision;
      return short_answer(std::move(written), all_in(keys, kPaintKeys), ids, selection);
    }
    if (sizing && refit) {
      for (const NodeId id : ids) {
        const quadrel_doc::node::Node* n = doc.get(id);
        const auto* text = n ? n->kind.get_if<quadrel_doc::node::NodeKind::Text>() : nullptr;
        if (!text) continue;
        const auto size = measured(text->props, n->size.x);
        if (size && (std::fabs(size->x - n->size.x) > 0.001f ||
                     std::fabs(size->y - n->size.y) > 0.001f)) {
          doc.get_mut(id)->size = *size;
        }
      }
    }
    if (sizing) hand_edited(was, false, ids);
    settle(ids, {});
  }
  Json out = answer(since);
  out["selection"] = selection;
  return out;
}

Json Session::short_answer(Json written, bool paint_only, const std::vector<NodeId>& nodes,
                           const std::vector<std::string>& selection) {
  if (fault_hook) fault_hook("answer");
  Json changed = Json::array();
  if (paint_only) {
    // The written records stand as they are, except that a shared style may fill in more.
    changed.get_ref<Json::array_t&>().reserve(written.size());
    for (Json& record : written) {
      if (!record.is_object() || !record.contains("styleRefs")) {
        changed.push_back(std::move(record));
      } else if (const auto n = node(zf::text_or(record, "id", ""))) {
        if (std::optional<Json> fresh = element_of(*this, *n)) changed.push_back(std::move(*fresh));
      }
    }
  } else {
    for (const NodeId n : nodes) {
      if (std::optional<Json> fresh = element_of(*this, n)) changed.push_back(std::move(*fresh));
    }
  }

  Json kept = Json::object();
  for (Json& record : changed) {
    if (!record.is_object() || zf::text(record, "kind") != std::optional<std::string>("vector") ||
        record.contains("vector")) {
      continue;
    }
    const std::string id = zf::text_or(record, "id", "");
    if (const auto sent = sent_vector_keys_.find(id); compact_ && sent != sent_vector_keys_.end()) {
      kept[id] = vector_key_text(sent->second);
      continue;
    }
    const auto n = node(id);
    const std::optional<Json> fresh = n ? element_of(*this, *n) : std::nullopt;
    if (const Json* vector = fresh ? zf::member(*fresh, "vector") : nullptr) {
      record["vector"] = *vector;
    }
  }
  Json vector_map = Json::object();
  if (compact_) {
    auto [keys, more] = vector_keys(changed);
    vector_map = std::move(keys);
    for (auto& [id, key] : more.items()) kept[id] = std::move(key);
  }
  Json out{{"changed", std::move(changed)}, {"removed", Json::array()}, {"selection", selection}};
  if (!vector_map.empty()) out["vectorKeys"] = std::move(vector_map);
  if (!kept.empty()) out["vectorKept"] = std::move(kept);
  return out;
}

}  // namespace zefra_core::session
