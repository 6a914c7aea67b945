// Frame layout of the board library: auto-layout frames placed and sized by the document
// model's flex and grid solvers, masonry frames (masonry.hpp), groups fitted to their children
// and the children of resized containers moved by their constraints; and the walk that carries a
// change up through the ancestors. Board operations call these inside their own journal; every
// write goes through the edit handle and is skipped when nothing moved by more than 0.001.
#pragma once

#include <cstddef>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/layout_solver.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::layout {

using quadrel_doc::Document;
using quadrel_doc::NodeId;
using quadrel_doc::layout_solver::ChildIn;

// Geometry counts as changed when it moves by more than this.
inline constexpr float kTolerance = 0.001f;
// Deepest nesting the recursive walks descend; a deeper subtree is left as it is.
inline constexpr std::size_t kMaxNesting = 256;

// Page, Frame, Group, Section, BooleanOp, Component, ComponentSet and Instance.
bool is_container(const quadrel_doc::node::Node& n);
// The auto layout of a frame-like node; null for other kinds and frames without one.
const quadrel_doc::node::AutoLayout* auto_layout_of(const quadrel_doc::node::Node& n);
// An auto-layout frame in the Grid direction that carries the masonry data key.
bool is_masonry(const quadrel_doc::node::Node& n);

// Lays out the container's inner containers, depth first, then the container itself.
void layout_node(Document& doc, const edit::Edit& edit, NodeId node);
// Lays out one auto-layout or masonry frame; true when its own size changed.
bool layout_self(Document& doc, const edit::Edit& edit, NodeId frame);
// Lays out the parent of the node and each ancestor above it while their sizes change; stops at
// a frame without auto layout and at any kind that is neither a frame nor a group.
void relayout_up(Document& doc, const edit::Edit& edit, NodeId node);
// The same from several nodes: deepest ancestors first, each at most once.
void relayout_up_many(Document& doc, const edit::Edit& edit, const std::vector<NodeId>& nodes);
// The solver input of a child; a neutral one of the node's size for a node outside the flow.
ChildIn child_in(const Document& doc, NodeId node, bool horizontal);

// Moves and resizes the children of a resized container by their constraints (only absolute
// children in an auto-layout frame), then the children of every child whose size changed.
void apply_constraints(Document& doc, const edit::Edit& edit, NodeId node, float old_w,
                       float old_h, float new_w, float new_h);
// Fits a group's box to its children, keeping them in place on the board; true when it moved.
bool fit_group(Document& doc, const edit::Edit& edit, NodeId group);

}  // namespace zefra_core::layout
