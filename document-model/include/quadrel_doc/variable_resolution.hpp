// Variable resolution into node properties: the node as it reads once every bound property
// carries the current value of its variable. Layout asks for the resolved node before it reads
// visibility, sizes or auto-layout settings; the stored node never changes.
// The choice of mode and the following of aliases are `Document::variable_mode` and
// `Document::resolve_variable`.
#pragma once

#include <optional>
#include <string_view>

#include "quadrel_doc/document.hpp"

namespace quadrel_doc::variables_apply {

// The stored node itself, or a resolved copy of it; both read the same way.
class ResolvedNode {
 public:
  static ResolvedNode borrowed(const node::Node& stored) { return ResolvedNode(&stored, {}); }
  static ResolvedNode owned(node::Node copy) { return ResolvedNode(nullptr, std::move(copy)); }

  const node::Node& get() const { return copy_ ? *copy_ : *stored_; }
  const node::Node& operator*() const { return get(); }
  const node::Node* operator->() const { return &get(); }
  bool is_copy() const { return copy_.has_value(); }

 private:
  ResolvedNode(const node::Node* stored, std::optional<node::Node> copy)
      : stored_(stored), copy_(std::move(copy)) {}

  const node::Node* stored_;
  std::optional<node::Node> copy_;
};

// Applies the node's bindings for the modes in force at it, in ascending order of property name.
// No copy is made unless at least one variable resolves. `node` belongs to `doc` and must outlive
// the result.
ResolvedNode resolve_node(const Document& doc, const node::Node& node);

// Writes one variable value into the named property; a name, value or node that does not fit
// leaves the node as it was.
void set_bound_property(node::Node& node, std::string_view name,
                        const variables::VariableValue& value);

}  // namespace quadrel_doc::variables_apply
