// Sizing rules of auto-layout children: the inspector's sizing choice per axis, keyboard
// reordering inside auto-layout frames, and the rules that follow a hand edit of sizes (`Hug`
// and `Fill` turn `Fixed`, a child resized to fill its room turns `Fill`, the children of a
// resized container follow their constraints). Board operations call them inside their journal.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::rules {

using quadrel_doc::Document;
using quadrel_doc::NodeId;
using quadrel_doc::node::Sizing;

// How a node stood before a geometry edit.
struct Was {
  // For containers, every existing child with its transform, in child order.
  std::vector<std::pair<NodeId, quadrel_doc::geom::Affine>> children;
  quadrel_doc::geom::Vec2 size;
  Sizing horizontal = Sizing::Fixed;
  Sizing vertical = Sizing::Fixed;
  friend bool operator==(const Was&, const Was&) = default;
};

using WasMap = std::map<NodeId, Was>;

// `Hug` for an auto-layout frame hugging that axis, else the node's child sizing.
Sizing effective_sizing(const quadrel_doc::node::Node& n, bool horizontal);

// Sets the sizing of one axis (width when `horizontal`) of each node; returns the nodes changed,
// with a hugging parent that had to become fixed before its child.
std::vector<NodeId> set_sizing(Document& doc, const edit::Edit& edit,
                               const std::vector<NodeId>& ids, bool horizontal, Sizing sizing);

struct Reordered {
  std::vector<NodeId> handled;
  // Each parent once.
  std::vector<NodeId> parents;
};

// Moves each node one flow place forward (a positive step) or back among the children of its
// auto-layout parent; masonry walls and absolute nodes are left alone.
Reordered reorder_by_keys(Document& doc, const std::vector<NodeId>& ids, double dx, double dy);

// The state of each existing node before an edit.
WasMap remember(const Document& doc, const std::vector<NodeId>& ids);

// Applies the hand-edit rules to every remembered node whose size changed; returns the
// containers whose children were put back and constrained.
std::vector<NodeId> resized_by_hand(Document& doc, const edit::Edit& edit, const WasMap& was,
                                    bool keep_children, const std::set<NodeId>& edited);

}  // namespace zefra_core::rules
