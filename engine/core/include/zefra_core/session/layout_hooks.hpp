// The session's entry points into the board layout (zefra_core/layout/layout.hpp): laying out one
// auto-layout or masonry frame and laying out upward from changed nodes. Settling, patches and
// moves call them through one scratch edit record per pass.
#pragma once

#include <vector>

#include "quadrel_doc/node_id.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::layout {

using quadrel_doc::NodeId;

// Lays out the frame (masonry or auto layout), then the frames inside it.
void layout_node(session::Session& session, edit::Tx& tx, NodeId frame);
// Lays out the auto-layout or masonry parent of the node and every such ancestor upward.
void relayout_up(session::Session& session, edit::Tx& tx, NodeId node);
// The same from several nodes; each ancestor is laid out once.
void relayout_up_many(session::Session& session, edit::Tx& tx, const std::vector<NodeId>& nodes);

}  // namespace zefra_core::layout
