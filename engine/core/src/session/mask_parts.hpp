// Small readers the mask operation and the pixel layers share.
#pragma once

#include <optional>
#include <string_view>

#include "session/containers.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session::mask {

// The node an element id names, when it is still in the document.
std::optional<NodeId> live_node(const Session& s, std::string_view id);
// The cached element order no longer holds: the next answer walks the tree again.
void drop_order(Session& s);

}  // namespace zefra_core::session::mask
