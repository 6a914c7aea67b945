// The run behind a CePluginRun handle: the plug-in's board requests waiting for the host, the
// selection and view it was last given, its log lines and the error that kept it from starting.
// The plug-in runtime's thread queues requests through `request`.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zefra_engine/ce_plugin.h"

struct CePluginRun {
  struct Request {
    std::string label;
    nlohmann::json op;
  };
  std::mutex lock;                // guards `requests` and `logs`
  std::deque<Request> requests;   // in the order the plug-in asked
  std::vector<std::string> logs;  // written and not yet taken
  std::string name;
  std::optional<nlohmann::json> error;
  std::optional<std::string> lastSelection;
  std::vector<std::string> selection;
  std::optional<std::vector<double>> view;
  std::uint64_t selectionCounter = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

namespace zefra_engine::core_ffi {

// Queues one board request (an operation request of the session) under its undo label.
void request(CePluginRun& run, std::string label, nlohmann::json op);

}  // namespace zefra_engine::core_ffi
