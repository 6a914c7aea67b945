// The node order after a change, derived from the order last sent when the tree's change has a
// simple shape, else walked afresh. The operation answer and the undo step share it.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zefra_core/session.hpp"

namespace zefra_core::session {

// `sent_order` brought up to date for the change since `mark` whose before-images are `before`;
// none when it stands unchanged. `inserted` receives the inserted nodes when the order was
// derived by placing them.
std::optional<std::vector<NodeId>> derived_order(
    const Session& s, std::uint64_t mark,
    const std::vector<std::pair<NodeId, std::optional<quadrel_doc::node::Node>>>& before,
    std::optional<std::unordered_set<NodeId>>* inserted);

}  // namespace zefra_core::session
