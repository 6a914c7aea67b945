#include "core_ffi/plugin.hpp"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "core_ffi/session.hpp"

namespace ffi = zefra_engine::core_ffi;
using Json = nlohmann::json;

namespace zefra_engine::core_ffi {

void request(CePluginRun& run, std::string label, Json op) {
  std::lock_guard<std::mutex> g(run.lock);
  run.requests.push_back({std::move(label), std::move(op)});
}

}  // namespace zefra_engine::core_ffi

namespace {

void plugin_selection(CePluginRun& run, const char* text) {
  const std::optional<std::string_view> given = ffi::text_input(text);
  if (!given || (run.lastSelection && *run.lastSelection == *given)) return;
  std::vector<std::string> ids;
  if (const std::optional<Json> list = ffi::input(text); list && list->is_array()) {
    for (const Json& id : *list) {
      if (id.is_string()) ids.push_back(id.get<std::string>());
    }
  }
  run.selection = std::move(ids);
  ++run.selectionCounter;
  run.lastSelection = std::string(*given);
}

void plugin_view(CePluginRun& run, const char* text) {
  const std::optional<Json> list = ffi::input(text);
  if (!list || !list->is_array() || list->size() != 4) return;
  std::vector<double> view;
  for (const Json& v : *list) {
    if (!v.is_number()) return;
    view.push_back(v.get<double>());
  }
  run.view = std::move(view);
}

Json plugin_number(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

}  // namespace

CE_API CePluginRun* ce_plugin_run(const char* folder, const char* /*settings_json*/) {
  auto* run = new CePluginRun;
  if (!folder) {
    run->error = Json{{"code", "E_BAD_ARG"}, {"message", "no folder"}};
  } else {
    // Scripts need the plug-in runtime, which this build does not have.
    run->error = Json{{"code", "E_CORE"}, {"message", "no plug-in runtime"}};
  }
  return run;
}

CE_API char* ce_plugin_pump(CePluginRun* run, CeSession* session, const char* selection_json,
                            const char* view_json) {
  if (!run || !session) return nullptr;
  return ffi::guarded_session("ce_plugin_pump", session, static_cast<char*>(nullptr),
                              [&]() -> char* {
    plugin_selection(*run, selection_json);
    plugin_view(*run, view_json);
    Json out = Json::object();
    // One step: requests in order until one of them changed the board.
    for (;;) {
      CePluginRun::Request next;
      {
        std::lock_guard<std::mutex> g(run->lock);
        if (run->requests.empty()) break;
        next = std::move(run->requests.front());
        run->requests.pop_front();
      }
      Json answer = session->session.op(next.op);
      if (answer.is_object() && answer.contains("step")) {
        out["delta"] = std::move(answer);
        out["label"] = next.label;
        break;
      }
    }
    {
      std::lock_guard<std::mutex> g(run->lock);
      out["logs"] = std::move(run->logs);
      run->logs.clear();
    }
    out["panel_open"] = false;
    out["answer_ms"] = 0;
    out["done"] = run->error.has_value();
    if (run->error) {
      out["outcome"] = Json{{"error", std::move(*run->error)}};
      out["name"] = run->name;
      out["longest_answer_ms"] = 0;
      run->error.reset();
    }
    out["ms"] = plugin_number(std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - run->started)
                                  .count());
    return ffi::answer(out);
  });
}

CE_API bool ce_plugin_waiting(CePluginRun* run) {
  if (!run) return false;
  std::lock_guard<std::mutex> g(run->lock);
  return !run->requests.empty() || run->error.has_value() || !run->logs.empty();
}

CE_API void ce_plugin_free(CePluginRun* run) { delete run; }

CE_API void ce_plugin_string_free(char* text) { std::free(text); }
