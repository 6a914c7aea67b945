// The board session behind a CeSession handle, and the frame of the guarded session exports,
// which also repairs the session after a contained fault.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core_ffi/frame.hpp"
#include "zefra_core/session.hpp"
#include "zefra_engine/ce_core.h"

struct CeSession {
  zefra_core::session::Session session;
  // The "board" value of the stored file the session was opened from, until
  // ce_core_file_board takes it.
  std::unique_ptr<nlohmann::json> extras;
  // The board views the shell handed over (a JSON list of view objects); kept across rebuilds.
  std::unique_ptr<nlohmann::json> views;

  explicit CeSession(zefra_core::session::Session opened);
  ~CeSession();
};

namespace zefra_engine::core_ffi {

// Rolls the session back from its open journal and repairs it after a contained fault; a fault
// during the repair itself is dropped.
void repair(CeSession& handle) noexcept;

// `guarded` for an export on a session: after a fault the session is repaired and the export
// answers `failure`. A body that refuses by answering `failure` itself counts as a result.
template <class R, class Body>
R guarded_session(std::string_view name, CeSession* handle, R failure, Body&& body) noexcept {
  std::optional<R> outcome = guarded(name, std::optional<R>(),
                                     [&] { return std::optional<R>(std::forward<Body>(body)()); });
  if (outcome) return *outcome;
  if (handle) repair(*handle);
  return failure;
}

}  // namespace zefra_engine::core_ffi
