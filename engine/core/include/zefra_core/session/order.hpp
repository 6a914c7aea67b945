// Element order of the board session: which nodes kept their stacking order across an edit, the
// element a node's subtree ends with, and the tree shape of the changes since a journal mark.
// The delta's order step and the operation answer use them to tell the shell the new order
// without walking the whole tree after every edit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/node.hpp"
#include "quadrel_doc/node_id.hpp"

namespace zefra_core::session {

using quadrel_doc::NodeId;
class Session;

// The nodes regarded as not moved between two stacking orders. A NodeId comes from a stored
// file and may be any 64-bit number, so the kept nodes are a set rather than a list indexed by
// id; ids not listed read as not kept.
class KeptFlags {
 public:
  bool operator[](NodeId id) const { return kept_.count(id) > 0; }
  void keep(NodeId id) { kept_.insert(id); }
  std::size_t count() const { return kept_.size(); }

 private:
  std::unordered_set<NodeId> kept_;
};

// Marks the common prefix and suffix of `old_order` and `new_order` kept and, in between, the
// longest run whose old order is unchanged. Nodes for which `pinned` holds and whose old order
// among themselves is unchanged bound that run: an unpinned node that crossed a pinned one is not
// kept.
KeptFlags kept_in_order_pinned(const std::vector<NodeId>& old_order,
                               const std::vector<NodeId>& new_order,
                               const std::function<bool(NodeId)>& pinned);

namespace place_fresh {
// The last element of the node's subtree in stacking order: inside frames, layout groups and
// groups the last child that has one, else the node itself when it is an element; none for a
// group without elements and for a node without element id.
std::optional<NodeId> last_in(const Session& session, NodeId node);
}  // namespace place_fresh

// How the node tree changed since a journal mark, when one of three simple forms describes it.
struct TreeShape {
  enum class Kind {
    // Only node properties changed; the tree order stands.
    Unchanged,
    // `ids` were removed, nothing else moved.
    Removed,
    // `ids` were inserted, nothing else moved.
    Inserted,
  };
  Kind kind = Kind::Unchanged;
  std::unordered_set<NodeId> ids;
  friend bool operator==(const TreeShape&, const TreeShape&) = default;
};

// Classifies the changes of `doc` since revision `mark` from the nodes' before-images at the
// mark (none for a node that did not exist then). None when the change log no longer reaches the
// mark, a changed node has no before-image, a node changed parent or its children were reordered,
// or nodes were both inserted and removed; the caller then walks the whole tree.
std::optional<TreeShape> shape_from(
    const quadrel_doc::Document& doc, std::uint64_t mark,
    const std::vector<std::pair<NodeId, std::optional<quadrel_doc::node::Node>>>& before);

}  // namespace zefra_core::session
