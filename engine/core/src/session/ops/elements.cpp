// The "elements" query: element ids, per-frame counts, an export summary or element records of
// chosen elements. It only reads, so the per-target work runs on the worker pool for large target
// lists, each task writing its own slot and the slots joined in target order.
#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_set>

#include <tbb/parallel_for.h>
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/panel/commands.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
namespace commands = panel::commands;

namespace {

// Below this many items the pool costs more than it saves.
constexpr std::size_t kParallelFrom = 512;

template <class F>
void for_each_index(std::size_t n, const F& f) {
  if (n < kParallelFrom) {
    for (std::size_t i = 0; i < n; ++i) f(i);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) f(i);
                    });
}

// Runs `f` for every item and keeps the results that are present, in item order.
template <class T, class F>
std::vector<Json> gather(const std::vector<T>& items, const F& f) {
  std::vector<std::optional<Json>> slots(items.size());
  for_each_index(items.size(), [&](std::size_t i) { slots[i] = f(items[i]); });
  std::vector<Json> out;
  out.reserve(items.size());
  for (auto& slot : slots) {
    if (slot) out.push_back(std::move(*slot));
  }
  return out;
}

const std::unordered_set<std::string_view> kQuickFields{"kind",   "name",    "file",   "locked",
                                                        "poster", "frameId", "exports"};

std::optional<std::unordered_set<std::string>> word_set(const Json& request, std::string_view key) {
  const Json* v = zf::member(request, key);
  if (!v || !v->is_array()) return std::nullopt;
  const std::vector<std::string> words = zf::id_list(request, key);
  return std::unordered_set<std::string>(words.begin(), words.end());
}

Json children_of_frames(const Session& s, const std::vector<std::string>& ids) {
  std::unordered_set<std::string> inside;
  for (const std::string& id : ids) {
    const auto node = s.node(id);
    if (!node) continue;
    const auto lite = commands::lite_of(s, *node);
    if (!lite || lite->kind != "frame") continue;
    std::vector<NodeId> below;
    s.under(*node, below);
    // The frame itself comes first.
    for (std::size_t i = 1; i < below.size(); ++i) {
      if (auto eid = s.element_id(below[i])) inside.insert(std::move(*eid));
    }
  }
  Json out = Json::array();
  if (!inside.empty()) {
    s.walk_elements([&](NodeId, const std::string& eid) {
      if (inside.count(eid) > 0) out.push_back(eid);
    });
  }
  return Json{{"ids", std::move(out)}};
}

std::vector<NodeId> targets_of(const Session& s, const Json& request,
                               const std::vector<std::string>& ids) {
  if (zf::flag(request, "all")) {
    std::vector<NodeId> out;
    s.walk_elements([&](NodeId node, const std::string&) { out.push_back(node); });
    return out;
  }
  if (zf::flag(request, "withChildren")) {
    std::vector<NodeId> nodes;
    for (const std::string& id : ids) {
      if (const auto node = s.node(id)) s.under(*node, nodes);
    }
    std::vector<std::string> below;
    below.reserve(nodes.size());
    for (const NodeId node : nodes) {
      if (auto eid = s.element_id(node)) below.push_back(std::move(*eid));
    }
    return commands::in_order(s, below);
  }
  return commands::in_order(s, ids);
}

Json exports_summary(const Session& s, const std::vector<NodeId>& targets) {
  const std::vector<std::string> fields{"exports"};
  const auto exports_of = [&](NodeId node) -> std::optional<Json> {
    const std::optional<Json> facts = commands::quick_facts(s, node, fields);
    if (!facts) return std::nullopt;
    const auto it = facts->find("exports");
    return it == facts->end() ? Json(nullptr) : *it;
  };
  Json first = nullptr;
  Json other = nullptr;
  if (!targets.empty()) {
    first = exports_of(targets.front()).value_or(nullptr);
    for (std::size_t i = 1; i < targets.size(); ++i) {
      const std::optional<Json> value = exports_of(targets[i]);
      if (value && *value != first) {
        other = *value;
        break;
      }
    }
  }
  return Json{{"count", targets.size()}, {"first", std::move(first)}, {"other", std::move(other)}};
}

}  // namespace

Json elements(Session& session, const Json& request) {
  const Session& s = session;
  const std::vector<std::string> ids = zf::id_list(request, "ids");
  if (zf::flag(request, "childrenOf")) return children_of_frames(s, ids);

  std::vector<NodeId> targets = targets_of(s, request, ids);

  const auto kinds = word_set(request, "kinds");
  const auto not_kinds = word_set(request, "notKinds");
  const bool with_text = zf::flag(request, "withText");
  if (kinds || not_kinds || with_text) {
    std::vector<char> keep(targets.size(), 0);
    for_each_index(targets.size(), [&](std::size_t i) {
      const NodeId node = targets[i];
      if (kinds || not_kinds) {
        const std::optional<std::string> kind = commands::kind_quick(s, node);
        if (!kind) return;
        if (kinds && kinds->count(*kind) == 0) return;
        if (not_kinds && not_kinds->count(*kind) > 0) return;
      }
      if (with_text) {
        const auto lite = commands::lite_of(s, node);
        if (!lite || !lite->text) return;
      }
      keep[i] = 1;
    });
    std::vector<NodeId> kept;
    kept.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (keep[i]) kept.push_back(targets[i]);
    }
    targets = std::move(kept);
  }

  if (zf::flag(request, "countByFrame")) {
    std::map<std::string, std::uint64_t> counts;
    for (const NodeId node : targets) {
      if (auto frame = chain_of(s, node).frame_id) ++counts[std::move(*frame)];
    }
    Json out = Json::object();
    for (auto& [frame, n] : counts) out[frame] = n;
    return Json{{"counts", std::move(out)}};
  }

  if (zf::flag(request, "exportsSummary")) return exports_summary(s, targets);

  const Json* fields_value = zf::member(request, "fields");
  const bool fields_given = fields_value && fields_value->is_array();
  const std::vector<std::string> fields = zf::id_list(request, "fields");

  std::vector<Json> elements;
  if (fields_given && fields_value->empty()) {
    elements = gather(targets, [&](NodeId node) -> std::optional<Json> {
      if (auto eid = s.element_id(node)) return Json{{"id", std::move(*eid)}};
      return std::nullopt;
    });
  } else if (fields_given && !fields.empty() &&
             std::all_of(fields.begin(), fields.end(),
                         [](const std::string& f) { return kQuickFields.count(f) > 0; })) {
    elements = gather(targets, [&](NodeId node) { return commands::quick_facts(s, node, fields); });
  } else {
    elements = gather(targets, [&](NodeId node) { return element_of(s, node); });
    if (fields_given) {
      const std::unordered_set<std::string> keep(fields.begin(), fields.end());
      for_each_index(elements.size(), [&](std::size_t i) {
        Json& rec = elements[i];
        if (!rec.is_object()) return;
        for (auto it = rec.begin(); it != rec.end();) {
          if (it.key() == "id" || keep.count(it.key()) > 0) {
            ++it;
          } else {
            it = rec.erase(it);
          }
        }
      });
    }
  }
  return Json{{"elements", std::move(elements)}};
}

void add_query_ops(Table& table) { table.early.emplace("elements", &elements); }

}  // namespace zefra_core::session::ops
