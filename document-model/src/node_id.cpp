#include "quadrel_doc/node_id.hpp"

#include <limits>
#include <ostream>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc {

std::string to_string(NodeId id) {
  return "NodeId(" + std::to_string(id.value) + ")";
}

std::ostream& operator<<(std::ostream& os, NodeId id) {
  return os << to_string(id);
}

void read_into(const nlohmann::json& v, NodeId& out) {
  out = NodeId{json_io::read_u64(v, "u64", std::numeric_limits<std::uint64_t>::max())};
}

void write_text(json_io::TextWriter& w, NodeId id) {
  w.u64(id.value);
}

nlohmann::json to_tree(NodeId id) {
  return nlohmann::json(id.value);
}

}  // namespace quadrel_doc
