// Node queries and small tree edits the board operations share: boxes in board space, the
// container under a point, owning containers, new node ids and group nodes, and deep copies of
// subtrees. Reads never change the session; the edits go through the journalled node store.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/geom.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {

// The axis-aligned board box of the node's rectangle under its world transform; (0, 0, 0, 0) for
// an unknown id.
quadrel_doc::geom::Rect world_aabb(const quadrel_doc::Document& doc, NodeId id);

// Whether `inner` lies inside `outer`, edges included.
bool box_inside(const quadrel_doc::geom::Rect& inner, const quadrel_doc::geom::Rect& outer);

// The deepest container below `node` (world transform `transform`) that can receive elements at
// (x, y): frames, sections, components and component sets receive; pages, groups, boolean groups
// and instances are searched through. `skip` nodes are passed over, and with `only` every node
// outside it. A frame-like node with auto layout counts `pad` around its box. None when no
// container holds the point.
std::optional<NodeId> container_at(const quadrel_doc::Document& doc, NodeId node,
                                   const quadrel_doc::geom::Affine& transform,
                                   const std::set<NodeId>& skip,
                                   const std::optional<std::set<NodeId>>& only, float x, float y,
                                   float pad);

// A node of kind Group marked as a board group.
bool is_group_node(const quadrel_doc::node::Node& n);
// A frame-like node (Frame, Component, ComponentSet, Instance) that lays out its children.
bool is_auto_layout_container(const quadrel_doc::node::Node& n);
// Whether `node` lies somewhere below `ancestor`.
bool is_in(const Session& s, NodeId node, NodeId ancestor);
// The nearest ancestor that is not a group node; the session's page when the climb runs out.
NodeId owning_container(const Session& s, NodeId node);
// The node's index among its parent's children; none without a parent that lists it.
std::optional<std::size_t> child_index(const quadrel_doc::Document& doc, NodeId node);

// The id the next new node takes: `next_id` + 1 (stored back) while the counter is set and that
// id is free, else the first free id.
NodeId new_node_id(quadrel_doc::Document& doc);
// A new board group node with that element id, not yet inserted.
quadrel_doc::node::Node group_node(quadrel_doc::Document& doc, const std::string& id);

// Copies `source` with its subtree under `parent` (appended), with new node ids and fresh element
// ids entered in the element-id index; `noted` maps every copied element id to its copy's. None
// when the source is missing or the parent refuses the copy, and then nothing was added.
std::optional<NodeId> clone_into_noting(Session& s, NodeId source, NodeId parent,
                                        std::unordered_map<std::string, std::string>& noted);

}  // namespace zefra_core::session
