// Shared style application: which nodes refer to a shared style, and copying a style's values
// into a node for every property that refers to it. The board library's style operations (link,
// update, delete) run these inside a board operation, taking each node through the node store.
#pragma once

#include <string_view>
#include <vector>

#include "quadrel_doc/document.hpp"

namespace quadrel_doc::library_ops {

// Copies the style's values into the node for every `style_refs` key of the style's kind whose
// value is `style_id`. Does not look the style up: the caller passes the values of that id.
void apply_style_values(node::Node& node, const Style& style, std::string_view style_id);

}  // namespace quadrel_doc::library_ops

namespace quadrel_doc::styles_ops {

// Ids of the nodes that refer to the stored style, ascending, leaving out the library page and
// everything below it. Empty when the document holds no style with that id.
std::vector<NodeId> linked_style_nodes(const Document& doc, std::string_view style_id);

}  // namespace quadrel_doc::styles_ops
