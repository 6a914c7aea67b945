// The change delta: what changed on the board since a revision the shell knows, as element
// records, removed ids and, when asked, the new element order. In compact mode elements the shell
// already holds travel as packed geometry or develop entries.
#include <algorithm>
#include <unordered_set>

#include <tbb/parallel_for.h>
#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"
#include "zefra_core/session/compact.hpp"
#include "zefra_core/zefra/board.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace {

// Records are built on the worker pool from this many nodes on.
constexpr std::size_t kParallelDeltaRecords = 512;

struct Built {
  std::optional<Json> record;
  std::pair<std::uint64_t, std::uint64_t> hashes{0, 0};
};

// The compact JSON text of the record's `key`, or null when it is absent or null.
Json develop_text(const Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return nullptr;
  return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json Session::delta_in_order(std::uint64_t since,
                            const std::unordered_map<NodeId, std::string>& removed_ids,
                            const std::vector<NodeId>* now,
                            std::optional<std::unordered_set<NodeId>> placed) {
  struct Clear {
    Session& s;
    ~Clear() {
      s.order_before_ = nullptr;
      s.placed_nodes_.reset();
    }
  };
  const Clear clear{*this};
  order_before_ = now;
  placed_nodes_ = std::move(placed);
  return delta(since, removed_ids, true);
}

Json Session::delta(std::uint64_t since, const std::unordered_map<NodeId, std::string>& removed_ids,
                    bool with_order) {
  const std::optional<std::unordered_set<std::string>> pending = std::move(order_pending_);
  order_pending_.reset();
  std::unordered_set<std::string> whole = std::move(full_ids_);
  full_ids_.clear();

  std::vector<NodeId> changed;
  std::vector<NodeId> removed;
  if (!doc.dirty_changes_since(since, changed, removed)) {
    if (compact_) return compact_full();
    Json answer = Json::object();
    answer["full"] = zefra::document_to_board(doc, root);
    return answer;
  }

  // A changed container brings its descendants along: their world geometry moved with it. The
  // page root brings nothing along.
  std::vector<NodeId> report;
  std::unordered_set<NodeId> seen;
  std::vector<NodeId> stack = changed;
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    if (id != root) {
      if (const qd::node::Node* n = doc.get(id)) {
        stack.insert(stack.end(), n->children.begin(), n->children.end());
      }
    }
    report.push_back(id);
  }

  std::vector<Built> built(report.size());
  const auto build = [&](std::size_t i) {
    built[i].record = element_of(*this, report[i]);
    if (compact_ && built[i].record) built[i].hashes = rest_hashes(*built[i].record);
  };
  if (report.size() >= kParallelDeltaRecords) {
    tbb::parallel_for(std::size_t{0}, report.size(), build);
  } else {
    for (std::size_t i = 0; i < report.size(); ++i) build(i);
  }

  Json changed_records = Json::array();
  Json dev = Json::array();
  std::string geo;
  std::vector<std::string> changed_ids;
  for (Built& b : built) {
    if (!b.record) continue;
    Json& record = *b.record;
    const auto rid = record.is_object() ? record.find("id") : record.end();
    const bool has_id = rid != record.end() && rid->is_string();
    if (has_id) changed_ids.push_back(rid->get<std::string>());
    if (!compact_) {
      changed_records.push_back(std::move(record));
      continue;
    }
    const std::string key = has_id ? rid->get<std::string>() : std::string();
    const auto [h_all, h_rest] = b.hashes;
    const bool send_whole = whole.count(key) > 0;
    const auto sent = sent_hashes_.find(key);
    if (!send_whole && sent != sent_hashes_.end() && sent->second == h_all) {
      encode_geo(geo, record);
      continue;
    }
    const auto parts = sent_parts_.find(key);
    const bool dev_only = !send_whole && sent != sent_hashes_.end() && parts != sent_parts_.end() &&
                          parts->second == std::pair{sent->second, h_rest};
    sent_hashes_[key] = h_all;
    sent_parts_[key] = {h_all, h_rest};
    if (dev_only) {
      encode_geo(geo, record);
      dev.push_back(
          Json::array({key, develop_text(record, "develop"), develop_text(record, "grade")}));
    } else {
      changed_records.push_back(std::move(record));
    }
  }

  Json removed_list = Json::array();
  for (const NodeId id : removed) {
    const auto it = removed_ids.find(id);
    if (it == removed_ids.end()) continue;
    removed_list.push_back(it->second);
    sent_hashes_.erase(it->second);
  }

  Json answer = Json::object();
  if (compact_) {
    auto [keys, kept] = vector_keys(changed_records);
    if (!keys.empty()) answer["vectorKeys"] = std::move(keys);
    if (!kept.empty()) answer["vectorKept"] = std::move(kept);
  }
  answer["changed"] = std::move(changed_records);
  answer["removed"] = std::move(removed_list);
  if (!geo.empty()) answer["geo"] = base64(geo);
  if (!dev.empty()) answer["dev"] = std::move(dev);
  if (with_order) {
    order_step(answer, changed_ids, pending, seen, std::exchange(placed_nodes_, std::nullopt),
               order_before_);
  }
  return answer;
}

}  // namespace zefra_core::session
