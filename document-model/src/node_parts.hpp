// Typed access to the properties that one node kind carries, for the library's own sources.
#pragma once

#include "quadrel_doc/node.hpp"

namespace quadrel_doc {

// The text properties of a Text node, or null for other kinds.
inline node::TextProps* text_of(node::Node& n) {
  auto* t = n.kind.get_if<node::NodeKind::Text>();
  return t ? &t->props : nullptr;
}

}  // namespace quadrel_doc
