// Board operations by family. Each family lives in its own file of this folder as free functions
// taking the session, and adds its names to the operation table through its `add_*` function;
// dispatch.cpp holds the table and the order in which names are tried. To find an operation
// from its name, search this folder for the quoted name.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zefra_core/session.hpp"

namespace zefra_core::session::ops {

// What the dispatch works out for the handlers of stages 2 to 4 before the name decides.
struct Request {
  const Json& json;
  // The request's "selection" resolved through the element-id index and normalised.
  std::vector<NodeId> targets;
  std::optional<std::set<NodeId>> near_ids;
  // The document's revision before the handler ran; answers cover everything since.
  std::uint64_t rev0 = 0;
  std::string op_name;
  // The string items of "selection", unresolved, in request order.
  std::vector<std::string> selection_ids;
};

// Early names read the request themselves, before targets exist.
using EarlyHandler = Json (*)(Session&, const Json& request);
using Handler = Json (*)(Session&, Request&);

// Every operation name with its handler, by the stage that tries it.
struct Table {
  // Stage 1: only for an object request with at least one key.
  std::unordered_map<std::string_view, EarlyHandler> early;
  // Stage 2: per-element edits.
  std::unordered_map<std::string_view, Handler> element;
  // Stage 3: names by length.
  std::unordered_map<std::string_view, Handler> named;
  // Stage 4: names the fallback runs after its "offset" move.
  std::unordered_map<std::string_view, Handler> after_move;
};

// The families. Each adds its own names; a name belongs to exactly one family. Handlers that
// tests call directly are declared with their family.

// elements.cpp: the "elements" query.
void add_query_ops(Table& table);
Json elements(Session& s, const Json& request);

// set.cpp: "set", partial element records merged into the elements.
void add_set_ops(Table& table);

// vector.cpp: "vector", "vectorHit", "toVector" and "simplify".
void add_vector_ops(Table& table);
Json simplify_op(Session& s, Request& r);

// boolean.cpp: "boolean", "flatten" and "booleanOp".
void add_boolean_ops(Table& table);

// The element ids of nodes, in the given order; nodes without an element id are left out.
Json element_ids_json(const Session& s, const std::vector<NodeId>& nodes);

}  // namespace zefra_core::session::ops
