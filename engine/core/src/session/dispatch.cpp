// The operation table: chooses the handler of a request by its "op" name in four stages (names
// that read the request themselves; element edits; names by length; the fallback, which moves
// by "offset" and answers the change with the selection). A name without a handler in this
// build reaches the fallback.
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace {

// What the dispatch works out for the handlers once the early names are past.
struct Request {
  const Json& json;
  std::vector<NodeId> targets;
  std::optional<std::set<NodeId>> near_ids;
  std::uint64_t rev0 = 0;
  std::string op_name;
  std::vector<std::string> selection_ids;
};

using Handler = Json (*)(Session&, Request&);

Json element_ids_json(const Session& s, const std::vector<NodeId>& nodes) {
  Json out = Json::array();
  for (const NodeId id : nodes) {
    if (auto eid = s.element_id(id)) out.push_back(std::move(*eid));
  }
  return out;
}

Json set_handler(Session& s, Request& r) {
  return s.set_op(r.json, r.selection_ids, r.rev0);
}

// The handlers of the names by length that this build has.
const std::unordered_map<std::string_view, Handler>& by_name() {
  static const std::unordered_map<std::string_view, Handler> table{
      {"set", &set_handler},
  };
  return table;
}

// The two numbers of "offset"; a missing or non-number item counts 0.
std::pair<double, double> offset_of(const Json& request) {
  const Json* offset = zf::member(request, "offset");
  if (!offset || !offset->is_array()) return {0, 0};
  const auto at = [&](std::size_t i) {
    return i < offset->size() ? zf::number_of((*offset)[i]).value_or(0) : 0.0;
  };
  return {at(0), at(1)};
}

std::vector<std::string> moved_ids(const Json& request) {
  if (zf::flag(request, "withSelection")) {
    std::vector<std::string> out = zf::id_list(request, "selection");
    const std::set<std::string> selected(out.begin(), out.end());
    for (std::string& id : zf::id_list(request, "moved")) {
      if (selected.count(id) == 0) out.push_back(std::move(id));
    }
    return out;
  }
  const Json* moved = zf::member(request, "moved");
  return zf::id_list(request, moved && moved->is_array() ? "moved" : "selection");
}

Json fallback(Session& s, Request& r) {
  const bool has_keys = r.json.is_object() && !r.json.empty();
  if (has_keys) {
    const auto [dx, dy] = offset_of(r.json);
    const std::vector<std::string> moved = moved_ids(r.json);
    if (!moved.empty() && (dx != 0 || dy != 0)) {
      s.move_by(moved, zf::flag(r.json, "shift"), dx, dy);
    }
  }
  Json answer = s.answer(r.rev0);
  answer["selection"] = element_ids_json(s, r.targets);
  return answer;
}

}  // namespace

Json Session::op_inner(const Json& request) {
  const std::string name = zf::text_or(request, "op", "");

  // Early names read the request themselves, before any target is resolved.
  if (request.is_object() && !request.empty() && name == "elements") {
    return elements_op_inner(request);
  }

  Request r{request, {}, {}, 0, name, zf::id_list(request, "selection")};
  std::vector<NodeId> selected;
  for (const std::string& id : r.selection_ids) {
    if (const auto found = node(id)) selected.push_back(*found);
  }
  r.targets = normalize(selected);
  const Json* near = zf::member(request, "near");
  r.near_ids = near_set(near ? *near : Json());
  r.rev0 = doc.dirty.revision;

  const auto& table = by_name();
  if (const auto it = table.find(name); it != table.end()) return it->second(*this, r);
  return fallback(*this, r);
}

}  // namespace zefra_core::session
