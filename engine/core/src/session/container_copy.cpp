#include <nlohmann/json.hpp>

#include "session/containers.hpp"

namespace zefra_core::session {

namespace {

// The record of an element node with an element id; none for any other node.
std::optional<Json> element_record(const Session& s, NodeId node) {
  if (!s.element_id(node)) return std::nullopt;
  return element_of(s, node);
}

// The membership record a new element made from `source` takes.
std::optional<Json> membership(const Session& s, NodeId source) {
  if (std::optional<Json> own = element_record(s, source)) return own;
  const quadrel_doc::node::Node* n = s.doc.get(source);
  if (!n) return std::nullopt;
  const std::optional<std::string> container =
      n->source_id ? n->source_id : s.element_id(source);
  if (!container) return std::nullopt;

  // The topmost element inside, depth first from the last child.
  std::vector<NodeId> stack(n->children.begin(), n->children.end());
  std::optional<Json> record;
  for (std::size_t steps = 0; !stack.empty() && steps <= s.doc.nodes().size(); ++steps) {
    const NodeId at = stack.back();
    stack.pop_back();
    if ((record = element_record(s, at))) break;
    if (const quadrel_doc::node::Node* c = s.doc.get(at)) {
      stack.insert(stack.end(), c->children.begin(), c->children.end());
    }
  }
  if (!record) return std::nullopt;

  // Only the groups around the container count: drop it and the groups inside it.
  if (record->is_object()) {
    const auto groups = record->find("groupIds");
    if (groups != record->end() && groups->is_array()) {
      Json rest = Json::array();
      bool found = false;
      for (const Json& g : *groups) {
        if (found) {
          rest.push_back(g);
        } else if (g.is_string() && g.get<std::string>() == *container) {
          found = true;
        }
      }
      if (!found) rest = *groups;
      if (rest.empty()) {
        record->erase("groupIds");
      } else {
        (*record)["groupIds"] = std::move(rest);
      }
    }
  }
  return record;
}

void copy_key(const Json& from, Json& to, const char* key) {
  const auto it = from.is_object() ? from.find(key) : from.end();
  if (from.is_object() && it != from.end()) {
    to[key] = *it;
  } else {
    to.erase(key);
  }
}

}  // namespace

void copy_container(const Session& s, Json& target, NodeId source) {
  if (!target.is_object()) return;
  const std::optional<Json> record = membership(s, source);
  if (!record) return;
  copy_key(*record, target, "groupIds");
  copy_key(*record, target, "frameId");
}

}  // namespace zefra_core::session
