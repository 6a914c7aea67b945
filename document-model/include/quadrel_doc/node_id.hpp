// NodeId: the identifier of a node in a design document, one unsigned 64-bit number compared and
// ordered as that number. Nodes, component links, guides and the document store refer to nodes
// only through it; in JSON it is a plain decimal integer.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc {

struct NodeId {
  std::uint64_t value = 0;

  constexpr NodeId() = default;
  constexpr explicit NodeId(std::uint64_t v) : value(v) {}

  friend constexpr bool operator==(NodeId, NodeId) = default;
  friend constexpr std::strong_ordering operator<=>(NodeId, NodeId) = default;
};

// Diagnostic form: "NodeId(42)".
std::string to_string(NodeId id);
std::ostream& operator<<(std::ostream& os, NodeId id);

// JSON: an integer from 0 to 2^64 − 1. A negative integer fails with "invalid value", a fraction
// or any other JSON type with "invalid type".
void read_into(const nlohmann::json& v, NodeId& out);
void write_text(json_io::TextWriter& w, NodeId id);
nlohmann::json to_tree(NodeId id);

}  // namespace quadrel_doc

template <>
struct std::hash<quadrel_doc::NodeId> {
  std::size_t operator()(quadrel_doc::NodeId id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value);
  }
};
