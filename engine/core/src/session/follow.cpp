// Connector following: after an edit, the connectors whose own chain or whose bound elements'
// chains changed are routed again and written back. The list of the board's connectors is kept
// between operations and brought up to date from the change log.
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/roles.hpp"
#include "zefra_core/connectors.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace {

bool is_connector(const qd::Document& doc, NodeId id) {
  const qd::node::Node* n = doc.get(id);
  if (!n) return false;
  const std::string* kind = data_of(*n, "zefra.kind");
  return kind && (*kind == "arrow" || *kind == "line");
}

// True when the node or one of its ancestors below the page root is in `changed` or shifted.
bool chain_touched(const Session& s, NodeId id, const std::unordered_set<NodeId>& changed) {
  std::size_t guard = s.doc.nodes().size() + 1;
  std::optional<NodeId> cur = id;
  while (cur && *cur != s.root && guard-- > 0) {
    if (changed.count(*cur) > 0 || s.shifted().count(*cur) > 0) return true;
    const qd::node::Node* n = s.doc.get(*cur);
    if (!n) return false;
    cur = n->parent;
  }
  return false;
}

// The node the element-id index gives, when it is still in the document.
std::optional<NodeId> indexed(const Session& s, const std::string& id) {
  const auto it = s.by_source().find(id);
  if (it == s.by_source().end() || !s.doc.get(it->second)) return std::nullopt;
  return it->second;
}

}  // namespace

// From the cache when the change log can bring it up to date.
std::vector<NodeId> Session::connector_list() {
  Session& s = *this;
  const std::uint64_t r = s.doc.dirty.revision;
  std::optional<std::vector<NodeId>> list = std::move(s.connector_cache_);
  s.connector_cache_.reset();
  if (list && s.connector_cache_rev_ != r) {
    std::vector<NodeId> changed;
    std::vector<NodeId> removed;
    if (!s.doc.dirty_changes_since(s.connector_cache_rev_, changed, removed)) {
      list.reset();
    } else if (!changed.empty() || !removed.empty()) {
      std::vector<NodeId> kept;
      std::unordered_set<NodeId> seen;
      for (const NodeId id : *list) {
        if (is_connector(s.doc, id) && seen.insert(id).second) kept.push_back(id);
      }
      for (const NodeId id : changed) {
        if (is_connector(s.doc, id) && seen.insert(id).second) kept.push_back(id);
      }
      list = std::move(kept);
    }
  }
  if (!list) {
    list.emplace();
    for (const auto& [id, node] : s.doc.nodes()) {
      if (is_connector(s.doc, id)) list->push_back(id);
    }
  }
  s.connector_cache_ = *list;
  s.connector_cache_rev_ = r;
  return std::move(*list);
}


std::vector<NodeId> Session::follow_connectors(std::uint64_t since) {
  const std::vector<NodeId> list = connector_list();
  if (list.empty() || doc.dirty.revision == since) return {};

  std::vector<NodeId> changed_list;
  std::vector<NodeId> removed;
  const bool reaches = doc.dirty_changes_since(since, changed_list, removed);
  const std::unordered_set<NodeId> changed(changed_list.begin(), changed_list.end());
  const bool all = !reaches || !removed.empty();

  const connectors::Lookup lookup = [this](const std::string& id) -> std::optional<Json> {
    const std::optional<NodeId> n = indexed(*this, id);
    return n ? element_of(*this, *n) : std::nullopt;
  };
  std::vector<std::pair<NodeId, Json>> routed;
  for (const NodeId c : list) {
    const std::optional<Json> record = element_of(*this, c);
    if (!record || !connectors::follows(*record)) continue;
    bool due = all || by_source_.empty() || chain_touched(*this, c, changed);
    for (const std::string& bound : connectors::bindings(*record)) {
      if (due) break;
      const std::optional<NodeId> n = indexed(*this, bound);
      due = !n || chain_touched(*this, *n, changed);
    }
    if (!due) continue;
    if (std::optional<Json> next = connectors::reroute(*record, lookup)) {
      routed.emplace_back(c, std::move(*next));
    }
  }

  std::vector<NodeId> out;
  for (auto& [node, record] : routed) {
    if (!patch(Json::array({std::move(record)}))) out.push_back(node);
  }
  return out;
}

}  // namespace zefra_core::session
