// Putting new elements where their sources are: a node wrapped into a new group in place, and the
// group and frame membership of a source copied onto a new element's record before it is
// inserted. The pixel-layer and mask edits use both; "newGroup" and the layer edits use the wrap.
#pragma once

#include <optional>
#include <string>

#include "zefra_core/session.hpp"

namespace zefra_core::session {

// Wraps the node into a new board group at its place among its parent's children, keeping every
// world position; the group takes the node's layout-child settings, constraints and size. None
// when the node has no parent that lists it or the group cannot be inserted; then nothing changed.
std::optional<NodeId> wrap_in_group(Session& s, NodeId node, const std::string& name);

// Gives `target` (a new element's record) the "groupIds" and "frameId" of `source`: the source's
// own when it is an element, else those of the topmost element inside the source container,
// less the container and the groups inside it. `target` is left alone when it is not an object,
// or when the source is unknown or holds no element.
void copy_container(const Session& s, Json& target, NodeId source);

}  // namespace zefra_core::session
