// The plan for bringing an older ".zefra" workspace over: which folders to create and under which
// parent (every parent before its children), which canvases and notes go into which folder, and
// which one to open afterwards. Pure data, reached through the "zefraPlan" request; the shell
// carries it out.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::workspace {

// {"nodes": [{"id", "kind", "name", "parent"}], "last": id} ->
// {"folders": [{"node", "name", "parent"}], "items": [{"node", "kind", "name", "folder"}],
//  "open": id or null}. Never fails; parent links that form a cycle still make each folder once.
nlohmann::json zefra_plan(const nlohmann::json& request);

}  // namespace zefra_core::workspace
