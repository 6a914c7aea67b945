// The workspace and board-move exports. The workspace record, its naming requests and the move
// log belong to the board library's workspace; the other handlers a names request reaches belong
// to the picture-library, pocket, lens and direction services. Until each is in, its route
// answers as for an unusable request.
#include "core_ffi/workspace.hpp"

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core_ffi/frame.hpp"
#include "zefra_core/workspace/moves.hpp"
#include "zefra_core/workspace/names.hpp"
#include "zefra_engine/ce_workspace.h"

namespace zefra_engine::core_ffi {

NamesRoute names_route(const Json& request) {
  if (!request.is_object()) return NamesRoute::Names;
  const auto op = request.find("op");
  if (op == request.end() || !op->is_string()) return NamesRoute::Names;
  const std::string& name = op->get_ref<const std::string&>();
  if (name == "zefraPlan") return NamesRoute::ZefraPlan;
  if (name.size() >= 5 && name.starts_with("eagle")) return NamesRoute::Eagle;
  if (name == "pocket" || name == "pocketLayout") return NamesRoute::Pocket;
  if (name == "lensNav") return NamesRoute::LensNav;
  if (name == "direction") return NamesRoute::Direction;
  static constexpr std::array<std::string_view, 5> kLens{"lens", "lensBoard", "lensLayout",
                                                         "lensFilter", "lensAnatomy"};
  for (const std::string_view lens : kLens) {
    if (name == lens) return NamesRoute::Lens;
  }
  return NamesRoute::Names;
}

namespace {

// The answer of the routed handler; none while that handler is not in the board library.
std::optional<Json> answer_names(NamesRoute route, const Json& request) {
  if (route == NamesRoute::Names) return zefra_core::workspace::names(request);
  return std::nullopt;
}

}  // namespace

}  // namespace zefra_engine::core_ffi

namespace ffi = zefra_engine::core_ffi;

extern "C" {

CE_API CeWorkspace* ce_workspace_open(const char* index_json) {
  return zefra_engine::contained(static_cast<CeWorkspace*>(nullptr), [&] {
    auto* w = new CeWorkspace();
    w->workspace = zefra_core::workspace::Workspace::from_index(ffi::text_input(index_json));
    return w;
  });
}

CE_API char* ce_workspace_call(CeWorkspace* workspace, const char* request_json) {
  if (!workspace) return nullptr;
  return zefra_engine::contained(static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<ffi::Json> request = ffi::input(request_json);
    if (!request) return nullptr;
    return ffi::answer(workspace->workspace.call(*request));
  });
}

CE_API void ce_workspace_free(CeWorkspace* workspace) {
  delete workspace;
}

CE_API char* ce_workspace_names(const char* request_json) {
  return zefra_engine::contained(static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<ffi::Json> request = ffi::input(request_json);
    if (!request) return nullptr;
    const std::optional<ffi::Json> answer = ffi::answer_names(ffi::names_route(*request), *request);
    return answer ? ffi::answer(*answer) : nullptr;
  });
}

CE_API uint64_t ce_board_move_count(void) {
  return zefra_engine::contained(std::uint64_t{0}, [] { return zefra_core::workspace::move_count(); });
}

CE_API void ce_board_moved(const char* from, const char* to) {
  (void)zefra_engine::contained(0, [&] {
    const std::optional<std::string_view> old = ffi::text_input(from);
    if (!old) return 0;
    zefra_core::workspace::note_moved(*old, to ? ffi::text_input(to) : std::nullopt);
    return 0;
  });
}

CE_API char* ce_board_save_target_since(const char* path, uint64_t since) {
  return zefra_engine::contained(static_cast<char*>(nullptr), [&]() -> char* {
    const std::optional<std::string_view> at = ffi::text_input(path);
    if (!at) return nullptr;
    const std::optional<std::string> target = zefra_core::workspace::save_target_since(*at, since);
    return target ? ffi::output(*target) : nullptr;
  });
}

}  // extern "C"
