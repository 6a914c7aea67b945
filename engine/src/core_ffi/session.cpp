// The board session exports: opening sessions from board JSON or stored files, operations, kept
// calls, undo and redo, reading the board back and converting board files.
#include "core_ffi/session.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/session/smart_info.hpp"
#include "zefra_core/zefra/board.hpp"

using zefra_core::session::Session;
namespace ffi = zefra_engine::core_ffi;
using ffi::Json;

CeSession::CeSession(Session opened) : session(std::move(opened)) {}
CeSession::~CeSession() = default;

namespace zefra_engine::core_ffi {

void repair(CeSession& handle) noexcept {
  try {
    handle.session.recover_from_panic();
  } catch (...) {
  }
}

}  // namespace zefra_engine::core_ffi

namespace {

Json board_of(const Session& s) {
  return zefra_core::zefra::document_to_board(s.doc, s.root);
}

// The stored file's "board" value with the session's current "elements" and "textStyles"; a
// value that is not an object comes back unchanged.
Json file_board(const Session& s, Json extras) {
  if (!extras.is_object()) return extras;
  Json board = board_of(s);
  for (const char* key : {"elements", "textStyles"}) {
    if (const auto it = board.find(key); it != board.end()) extras[key] = std::move(*it);
  }
  return extras;
}

// The session on the "document" of a stored file; none when the file has none or it cannot be
// read.
std::optional<Session> from_file(const Json& file) {
  if (!file.is_object()) return std::nullopt;
  const auto document = file.find("document");
  if (document == file.end()) return std::nullopt;
  quadrel_doc::Result<Session> opened = Session::from_document(*document);
  if (!opened) return std::nullopt;
  return std::move(opened).value();
}

CeSession* handle_of(Session opened) {
  auto handle = std::make_unique<CeSession>(std::move(opened));
  handle->session.set_compact();
  return handle.release();
}

}  // namespace

extern "C" {

// ---- opening and closing ----

CE_API CeSession* ce_core_open(const char* board_json) {
  return zefra_engine::guarded("ce_core_open", static_cast<CeSession*>(nullptr),
                               [&]() -> CeSession* {
                                 const std::optional<Json> board = ffi::input(board_json);
                                 if (!board) return nullptr;
                                 quadrel_doc::Result<Session> opened = Session::open(*board);
                                 if (!opened) return nullptr;
                                 return handle_of(std::move(opened).value());
                               });
}

CE_API CeSession* ce_core_open_file(const char* file_json) {
  return zefra_engine::guarded("ce_core_open_file", static_cast<CeSession*>(nullptr),
                               [&]() -> CeSession* {
                                 std::optional<Json> file = ffi::input(file_json);
                                 if (!file) return nullptr;
                                 std::optional<Session> opened = from_file(*file);
                                 if (!opened) return nullptr;
                                 CeSession* handle = handle_of(std::move(*opened));
                                 if (const auto board = file->find("board"); board != file->end()) {
                                   handle->extras = std::make_unique<Json>(std::move(*board));
                                 }
                                 return handle;
                               });
}

CE_API void ce_core_close(CeSession* session) {
  delete session;
}

// ---- operations and history ----

CE_API char* ce_core_op(CeSession* session, const char* request_json) {
  return ffi::guarded_session("ce_core_op", session, static_cast<char*>(nullptr), [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> request = ffi::input(request_json);
    if (!request) return nullptr;
    return ffi::answer(session->session.op(*request));
  });
}

// Applies the mirror's structural edit and answers the change; an edit the session cannot apply
// as asked is refused whole with the board untouched.
CE_API char* ce_core_edit(CeSession* session, const char* edit_json) {
  return ffi::guarded_session("ce_core_edit", session, static_cast<char*>(nullptr),
                              [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> edit = ffi::input(edit_json);
    if (!edit || !edit->is_object()) return nullptr;
    const std::optional<Json> change =
        session->session.keeping([&](Session& s) -> std::optional<Json> {
          Json answer;
          if (s.edit(*edit, answer)) return std::nullopt;
          return answer;
        });
    return change ? ffi::answer(*change) : nullptr;
  });
}

// Writes the records, lays out what they resized and answers the change since; a record that
// needs a structural edit refuses the whole patch with the board untouched.
CE_API char* ce_core_patch(CeSession* session, const char* patches_json) {
  return ffi::guarded_session("ce_core_patch", session, static_cast<char*>(nullptr),
                              [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> patches = ffi::input(patches_json);
    if (!patches || !patches->is_array()) return nullptr;
    const std::optional<Json> change =
        session->session.keeping([&](Session& s) -> std::optional<Json> {
          Json answer;
          if (s.patch_and_layout(*patches, answer)) return std::nullopt;
          return answer;
        });
    return change ? ffi::answer(*change) : nullptr;
  });
}

CE_API bool ce_core_patch_quiet(CeSession* session, const char* patches_json) {
  return ffi::guarded_session("ce_core_patch_quiet", session, false, [&] {
    if (!session) return false;
    const std::optional<Json> patches = ffi::input(patches_json);
    if (!patches || !patches->is_array()) return false;
    return !session->session.keeping([&](Session& s) { return s.patch(*patches); }).has_value();
  });
}

CE_API char* ce_core_undo(CeSession* session, uint64_t step, bool redo) {
  return ffi::guarded_session("ce_core_undo", session, static_cast<char*>(nullptr), [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> change = session->session.undo_step(step, redo);
    return change ? ffi::answer(*change) : nullptr;
  });
}

CE_API void ce_core_keep_next(CeSession* session, bool keep) {
  if (session) session->session.set_keep_next(keep);
}

CE_API uint64_t ce_core_last_step(CeSession* session) {
  return session ? session->session.last_kept_step() : 0;
}

CE_API bool ce_core_rebuild(CeSession* session, const char* board_json) {
  return ffi::guarded_session("ce_core_rebuild", session, false, [&] {
    if (!session) return false;
    const std::optional<Json> board = ffi::input(board_json);
    if (!board) return false;
    return session->session.rebuild(*board).ok();
  });
}

// {"upsert": [views], "keep": [ids]} replaces or appends each upserted view by id and keeps only
// the named views; {"views": [...]} replaces them all. Anything else is refused, views unchanged.
CE_API bool ce_core_set_views(CeSession* session, const char* views_json) {
  return ffi::guarded_session("ce_core_set_views", session, false, [&] {
    if (!session) return false;
    std::optional<Json> update = ffi::input(views_json);
    if (!update || !update->is_object()) return false;
    if (const auto whole = update->find("views"); whole != update->end()) {
      if (!whole->is_array()) return false;
      session->views = std::make_unique<Json>(std::move(*whole));
      return true;
    }
    const auto upsert = update->find("upsert");
    const auto keep = update->find("keep");
    if (upsert == update->end() || keep == update->end() || !upsert->is_array() ||
        !keep->is_array()) {
      return false;
    }
    const auto id_of = [](const Json& view) -> std::optional<std::string> {
      const auto id = view.is_object() ? view.find("id") : view.end();
      if (!view.is_object() || id == view.end() || !id->is_string()) return std::nullopt;
      return id->get<std::string>();
    };
    std::set<std::string> kept;
    for (const Json& id : *keep) {
      if (!id.is_string()) return false;
      kept.insert(id.get<std::string>());
    }
    for (const Json& view : *upsert) {
      if (!id_of(view)) return false;
    }
    Json views = session->views ? *session->views : Json::array();
    for (Json& view : *upsert) {
      const std::string id = *id_of(view);
      const auto same = std::find_if(views.begin(), views.end(),
                                     [&](const Json& v) { return id_of(v) == id; });
      if (same != views.end()) *same = std::move(view);
      else views.push_back(std::move(view));
    }
    Json out = Json::array();
    for (Json& view : views) {
      if (const std::optional<std::string> id = id_of(view); id && kept.count(*id)) {
        out.push_back(std::move(view));
      }
    }
    session->views = std::make_unique<Json>(std::move(out));
    return true;
  });
}

// ---- reading the board back ----

CE_API char* ce_core_board(CeSession* session) {
  return zefra_engine::contained(static_cast<char*>(nullptr), [&]() -> char* {
    return session ? ffi::answer(board_of(session->session)) : nullptr;
  });
}

CE_API char* ce_core_document(CeSession* session) {
  return zefra_engine::contained(static_cast<char*>(nullptr), [&]() -> char* {
    if (!session) return nullptr;
    std::string text;
    quadrel_doc::json_io::TextWriter writer(text);
    write_text(writer, session->session.doc);
    return ffi::output(text);
  });
}

CE_API char* ce_core_file_board(CeSession* session) {
  return zefra_engine::guarded("ce_core_file_board", static_cast<char*>(nullptr), [&]() -> char* {
    if (!session) return nullptr;
    std::unique_ptr<Json> extras = std::move(session->extras);
    Json board = file_board(session->session, extras ? std::move(*extras) : Json::object());
    return ffi::answer(board);
  });
}

// ---- board files ----

CE_API char* ce_core_board_to_file(const char* board_json) {
  return zefra_engine::guarded(
      "ce_core_board_to_file", static_cast<char*>(nullptr), [&]() -> char* {
        std::optional<Json> board = ffi::input(board_json);
        if (!board) return nullptr;
        const quadrel_doc::Result<Session> opened = Session::open(*board);
        if (!opened) return nullptr;
        if (board->is_object()) board->erase("elements");
        return ffi::answer(Json{
            {"board", std::move(*board)}, {"document", opened.value().document()}, {"format", 2}});
      });
}

CE_API char* ce_core_file_to_board(const char* file_json) {
  return zefra_engine::guarded(
      "ce_core_file_to_board", static_cast<char*>(nullptr), [&]() -> char* {
        const std::optional<Json> file = ffi::input(file_json);
        if (!file) return nullptr;
        const std::optional<Session> opened = from_file(*file);
        if (!opened) return nullptr;
        const auto board = file->find("board");
        return ffi::answer(file_board(*opened, board != file->end() ? *board : Json::object()));
      });
}

// A migrated board is laid out again before it is answered, which needs the board layout; until
// it is in, no board is migrated and the caller keeps its own.
CE_API char* ce_core_migrate(const char*) {
  return nullptr;
}

// ---- placement ----

// Puts each named element's top-left at its (x, y), keeping its size, and answers the change.
// A list that is not all [id, x, y] triples of known elements is refused whole.
CE_API char* ce_core_move_to(CeSession* session, const char* moves_json) {
  return ffi::guarded_session("ce_core_move_to", session, static_cast<char*>(nullptr),
                              [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> moves = ffi::input(moves_json);
    if (!moves || !moves->is_array()) return nullptr;
    std::vector<zefra_core::session::MoveTo> targets;
    for (const Json& m : *moves) {
      if (!m.is_array() || m.size() != 3 || !m[0].is_string() || !m[1].is_number() ||
          !m[2].is_number()) {
        return nullptr;
      }
      std::string id = m[0].get<std::string>();
      if (!session->session.node(id)) return nullptr;
      targets.push_back({std::move(id), m[1].get<double>(), m[2].get<double>()});
    }
    return ffi::answer(
        session->session.keeping([&](Session& s) { return s.move_to(targets); }));
  });
}

CE_API char* ce_core_smart(CeSession* session, const char* ids_json) {
  if (!session || !ffi::text_input(ids_json)) return nullptr;
  // Anything but an array, or unreadable JSON, is an empty list; items other than texts are
  // skipped.
  std::vector<std::string> ids;
  if (const std::optional<Json> list = ffi::input(ids_json); list && list->is_array()) {
    for (const Json& item : *list) {
      if (item.is_string()) ids.push_back(item.get<std::string>());
    }
  }
  return ffi::answer(zefra_core::session::smart_info(session->session, ids));
}

CE_API char* ce_core_drop_plan(CeSession* session, const char* request_json, bool stack,
                               double x, double y) {
  return ffi::guarded_session("ce_core_drop_plan", session, static_cast<char*>(nullptr),
                              [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> request = ffi::input(request_json);
    if (!request || !request->is_object()) return nullptr;
    return ffi::answer(session->session.drop_plan(*request, stack, x, y));
  });
}

CE_API char* ce_core_preview_drop(CeSession* session, const char* request_json, double x,
                                  double y) {
  return ffi::guarded_session("ce_core_preview_drop", session, static_cast<char*>(nullptr),
                              [&]() -> char* {
    if (!session) return nullptr;
    const std::optional<Json> request = ffi::input(request_json);
    if (!request || !request->is_object()) return nullptr;
    const std::optional<Json> preview = session->session.preview_drop(*request, x, y);
    return preview ? ffi::answer(*preview) : nullptr;
  });
}

}  // extern "C"
