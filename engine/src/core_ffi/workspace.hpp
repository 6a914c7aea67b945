// The workspace exports' own logic: which handler of the board library answers a request of
// ce_workspace_names.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/workspace/workspace.hpp"

struct CeWorkspace {
  zefra_core::workspace::Workspace workspace;
};

namespace zefra_engine::core_ffi {

// The handlers a names request can reach.
enum class NamesRoute {
  ZefraPlan,
  Eagle,
  Pocket,
  LensNav,
  Direction,
  Lens,
  // Naming requests, and the error answer for any op no handler takes.
  Names,
};

// Chooses by the request's "op": "zefraPlan"; any op of 5 bytes or more beginning "eagle";
// exactly "pocket" or "pocketLayout"; "lensNav"; "direction"; the five lens ops; everything else,
// a request without a text "op" and one that is no object go to Names.
NamesRoute names_route(const nlohmann::json& request);

}  // namespace zefra_engine::core_ffi
