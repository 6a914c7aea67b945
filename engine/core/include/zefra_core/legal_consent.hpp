// The rules of the terms-of-use consent exchange: building one event record, picking the events of
// one person that are due for upload, settling the queue after an upload, and deciding whether the
// terms notice must be shown. Four pure JSON functions; the shell keeps the queue, the install id
// and the accepted and shown lists, and performs the upload.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::legal_consent {

// How long an event stays queued: 90 days, in milliseconds.
inline constexpr double kMaxAgeMs = 7'776'000'000.0;
// The most events one upload carries.
inline constexpr std::size_t kBatchMax = 20;

// {"name", "surface", "eventId", "installId", "sessionId", "userId", "now", "appVersion",
// "osVersion", "arch"} -> the event record, or {"error": "unknown event" | "bad <key>" | "no
// time"}.
nlohmann::json event(const nlohmann::json& input);

// {"userId", "now", "queue"} -> {"body": {"schema_version": 1, "events": [...]}, "ids": [...]},
// or {"body": null, "ids": []} when nothing of that person is due.
nlohmann::json batch(const nlohmann::json& input);

// {"status", "now", "ids", "queue"} -> {"queue": [the events still to send]}.
nlohmann::json sent(const nlohmann::json& input);

// {"userId", "signedIn", "accepted", "shown"} -> {"show", "version": "v1", "sendShown"}.
nlohmann::json show(const nlohmann::json& input);

}  // namespace zefra_core::legal_consent
