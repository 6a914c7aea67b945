// Migration of boards written by earlier versions, which kept auto-layout arrangements as layout
// groups (a top-level "groups" object and members tagged "autoLayoutGroupId" or "layoutFrameOf"),
// into frames with auto layout. A pure JSON-to-JSON step that never fails; the C export that loads
// older boards runs it before it opens a session on the result.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/node_layout.hpp"

namespace zefra_core::migrate {

// True when the board is an object whose "groups" object has an entry, or one of whose
// "elements" objects has the key "autoLayoutGroupId" or "layoutFrameOf".
bool needs_migration(const nlohmann::json& board);

// The board with every layout group that has members turned into a frame element (and, for
// "rows", one row frame per non-empty row), "elements" rebuilt and "groups" emptied. A board that
// needs no migration comes back as an unchanged copy.
nlohmann::json migrate_layout_groups(const nlohmann::json& board);

// Compact JSON text of {"frame": <frame properties with this auto layout>}.
std::string core_json(const quadrel_doc::node::AutoLayout& layout);

// The most columns (or rows) a migrated group gets: a layout child's grid column is 16-bit, so
// columns beyond this could not be addressed, and the count must not size an allocation.
inline constexpr double kMaxColumns = 65536;

}  // namespace zefra_core::migrate
