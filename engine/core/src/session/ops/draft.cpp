// Live drafts: while a gesture is under way the shell reports its provisional changes, which the
// session records beside the document without touching it. A commit turns the draft into one
// ordinary operation ("insert", "set" or "delete") so the gesture is one undo step; a drop
// answers what the shell must put back.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

struct Draft {
  struct Edit {
    std::string id;
    Json base;
    Json el;
  };
  struct Removed {
    std::string id;
    std::optional<Json> base;
  };
  std::vector<Edit> edits;
  std::vector<Json> added;
  std::vector<Removed> removed;
  std::uint64_t rev = 0;

  bool empty() const { return edits.empty() && added.empty() && removed.empty(); }
};

Draft& Session::draft_for_gesture() {
  if (!draft_) draft_ = std::make_shared<Draft>();
  return *draft_;
}

namespace ops {
namespace {

constexpr std::size_t kMaxChanges = 500;
constexpr std::size_t kMaxAdded = 2000;

std::optional<std::string> id_of(const Json& v) {
  return v.is_object() ? zf::text(v, "id") : std::nullopt;
}

std::vector<Json>::iterator added_with(Draft& d, const std::string& id) {
  return std::find_if(d.added.begin(), d.added.end(),
                      [&](const Json& r) { return id_of(r) == id; });
}

Json draft(Session& s, const Json& request) {
  Draft& d = s.draft_for_gesture();
  if (d.empty()) d.rev = s.doc.dirty.revision;
  Json taken = Json::array();
  Json gone = Json::array();

  if (const Json* add = zf::member(request, "add"); add && add->is_array()) {
    for (const Json& item : *add) {
      const std::optional<std::string> id = id_of(item);
      if (!id) continue;
      if (const auto it = added_with(d, *id); it != d.added.end()) {
        *it = item;
      } else {
        d.added.push_back(item);
      }
      taken.push_back(item);
    }
  }
  if (const Json* set = zf::member(request, "set"); set && set->is_array()) {
    for (const Json& item : *set) {
      const Json* el = item.is_object() ? zf::member(item, "el") : nullptr;
      const std::optional<std::string> id = el ? id_of(*el) : std::nullopt;
      if (!id) continue;
      const auto edit = std::find_if(d.edits.begin(), d.edits.end(),
                                     [&](const Draft::Edit& e) { return e.id == *id; });
      if (const auto it = added_with(d, *id); it != d.added.end()) {
        *it = *el;
      } else if (edit != d.edits.end()) {
        edit->el = *el;
      } else {
        const Json* base = zf::member(item, "base");
        d.edits.push_back({*id, base ? *base : Json(), *el});
      }
      taken.push_back(*el);
    }
  }
  if (const Json* remove = zf::member(request, "remove"); remove && remove->is_array()) {
    for (const Json& item : *remove) {
      const std::optional<std::string> id =
          item.is_string() ? std::optional<std::string>(item.get<std::string>()) : id_of(item);
      if (!id) continue;
      if (const auto it = added_with(d, *id); it != d.added.end()) {
        d.added.erase(it);
      } else {
        std::optional<Json> base;
        const auto edit = std::find_if(d.edits.begin(), d.edits.end(),
                                       [&](const Draft::Edit& e) { return e.id == *id; });
        if (edit != d.edits.end()) {
          base = std::move(edit->base);
          d.edits.erase(edit);
        } else if (const Json* given = item.is_object() ? zf::member(item, "base") : nullptr) {
          base = *given;
        }
        const bool listed = std::any_of(d.removed.begin(), d.removed.end(),
                                        [&](const Draft::Removed& r) { return r.id == *id; });
        if (!listed) d.removed.push_back({*id, std::move(base)});
      }
      gone.push_back(*id);
    }
  }
  return Json{{"draft", std::move(taken)}, {"removed", std::move(gone)}};
}

Json drop_draft(Session& s, const Json&) {
  const std::shared_ptr<Draft> d = s.take_draft();
  Json back = Json::array();
  Json gone = Json::array();
  if (d) {
    for (const Draft::Edit& e : d->edits) back.push_back(e.base);
    for (const Draft::Removed& r : d->removed) {
      if (r.base) back.push_back(*r.base);
    }
    for (const Json& a : d->added) gone.push_back(zf::text_or(a, "id", ""));
  }
  return Json{{"back", std::move(back)}, {"gone", std::move(gone)}};
}

// Keys a "set" change cannot carry: they move the element in the tree.
bool structural_key(const std::string& key) {
  return key == "id" || key == "kind" || key == "frameId" || key == "groupIds" ||
         key == "autoLayoutGroupId";
}

// A "set" of what the edits changed; null for nothing to commit, none for not committable.
std::optional<Json> edits_command(const Session& s, const Draft& d) {
  std::vector<std::pair<std::optional<std::vector<std::size_t>>, const Draft::Edit*>> order;
  for (const Draft::Edit& e : d.edits) {
    const std::optional<NodeId> n = s.node(e.id);
    order.emplace_back(n ? s.path_of(*n) : std::nullopt, &e);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto& l, const auto& r) {
    if (!l.first || !r.first) return l.first.has_value() && !r.first.has_value();
    return *l.first < *r.first;
  });
  Json changes = Json::array();
  for (const auto& entry : order) {
    const Draft::Edit& e = *entry.second;
    if (!e.base.is_object() || !e.el.is_object()) continue;
    std::vector<std::string> keys;
    for (const auto& item : e.base.items()) keys.push_back(item.key());
    for (const auto& item : e.el.items()) keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Json change{{"id", e.id}};
    for (const std::string& key : keys) {
      const auto b = e.base.find(key);
      const auto l = e.el.find(key);
      if (b != e.base.end() && l != e.el.end() && *b == *l) continue;
      if (structural_key(key)) return std::nullopt;
      change[key] = l != e.el.end() ? *l : Json();
    }
    if (change.size() > 1) changes.push_back(std::move(change));
  }
  if (changes.size() > kMaxChanges) return std::nullopt;
  if (changes.empty()) return Json();
  return Json{{"op", "set"}, {"changes", std::move(changes)}};
}

std::optional<Json> draft_command(const Session& s, const Draft& d, const Json& request) {
  // Placing only the added elements would leave the draft's edits and removals applied in the
  // shell but not on the board: such a draft is not one operation.
  if (zf::flag(request, "place") && !d.added.empty() && d.edits.empty() && d.removed.empty()) {
    const Json* above = zf::member(request, "above");
    return Json{{"op", "insert"},
                {"elements", d.added},
                {"place", true},
                {"above", above ? *above : Json::array()}};
  }
  if (!d.edits.empty() && (!d.added.empty() || !d.removed.empty())) return std::nullopt;
  if (!d.edits.empty()) return edits_command(s, d);
  if (!d.added.empty()) {
    if (d.added.size() > kMaxAdded || !d.removed.empty()) return std::nullopt;
    return Json{{"op", "insert"}, {"elements", d.added}};
  }
  if (!d.removed.empty()) {
    Json ids = Json::array();
    for (const Draft::Removed& r : d.removed) {
      const std::optional<NodeId> n = s.node(r.id);
      const auto* node = n ? s.doc.get(*n) : nullptr;
      if (node && node->locked) return std::nullopt;
      ids.push_back(r.id);
    }
    return Json{{"op", "delete"}, {"ids", std::move(ids)}};
  }
  return Json();
}

Json commit_draft(Session& s, const Json& request) {
  const Json nothing{{"changed", Json::array()}, {"removed", Json::array()}};
  const Json fallback{{"changed", Json::array()}, {"removed", Json::array()}, {"fallback", true}};
  const std::shared_ptr<Draft> d = s.take_draft();
  if (!d) return nothing;
  if (d->rev != s.doc.dirty.revision && !d->empty()) return fallback;
  std::optional<Json> command = draft_command(s, *d, request);
  if (!command) return fallback;
  if (command->is_null()) return nothing;
  const Json* selection = zf::member(request, "selection");
  (*command)["selection"] = selection ? *selection : Json::array();
  return s.op_inner(*command);
}

}  // namespace

void add_draft_ops(Table& table) {
  table.early.emplace("draft", &draft);
  table.early.emplace("dropDraft", &drop_draft);
  table.early.emplace("commitDraft", &commit_draft);
}

}  // namespace ops
}  // namespace zefra_core::session
