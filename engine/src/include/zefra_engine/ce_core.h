/* Board session exports: one open board of the board library behind a CeSession handle, its
 * operations, undo and redo, the mirror's own edits as kept calls, and the conversions between
 * the shell's board JSON and the stored board file. Every string returned here is freed with
 * ce_core_string_free; "null" is the failure answer.
 *
 * Kept calls (ce_core_edit, ce_core_patch, ce_core_patch_quiet, ce_core_move_to) become one undo
 * step only when ce_core_keep_next(session, true) came before them; the first kept call consumes
 * the flag, and ce_core_last_step read right after it names the step (0 for none).
 *
 * A stored board file is {"board": <board JSON without "elements">, "document": <stored
 * document>, "format": 2}. */
#ifndef ZEFRA_ENGINE_CE_CORE_H
#define ZEFRA_ENGINE_CE_CORE_H

#include "zefra_engine/ce_base.h"

CE_BEGIN_DECLS

/* One open board; made by ce_core_open or ce_core_open_file, released by ce_core_close. */
typedef struct CeSession CeSession;

/* ---- Opening and closing --------------------------------------------------------------------- */

/* A session on board JSON, or null when it cannot be read as a board. Free with ce_core_close. */
CE_API CeSession* ce_core_open(const char* board_json);
/* A session on a stored board file (an object with "document"), or null. Free with
 * ce_core_close. */
CE_API CeSession* ce_core_open_file(const char* file_json);
/* Releases the session; null does nothing. */
CE_API void ce_core_close(CeSession* session);

/* ---- Operations and history ------------------------------------------------------------------ */

/* Runs one operation request {"op": ...} as one undo step; the answer (the change or the
 * operation's own answer, failures inside it), or null. Free with ce_core_string_free. */
CE_API char* ce_core_op(CeSession* session, const char* request_json);
/* Kept call: applies the mirror's structural edit; the change, or null when refused. Free with
 * ce_core_string_free. */
CE_API char* ce_core_edit(CeSession* session, const char* edit_json);
/* Kept call: writes a list of element patches and lays out what they touch; the change, or null
 * when refused. Free with ce_core_string_free. */
CE_API char* ce_core_patch(CeSession* session, const char* patches_json);
/* Kept call: writes a list of element patches without layout; false when refused. */
CE_API bool ce_core_patch_quiet(CeSession* session, const char* patches_json);
/* Undoes (redo false) or redoes (redo true) the step with this id; the change, or null when there
 * is no such step. Free with ce_core_string_free. */
CE_API char* ce_core_undo(CeSession* session, uint64_t step, bool redo);
/* Sets whether the next kept call becomes its own undo step. */
CE_API void ce_core_keep_next(CeSession* session, bool keep);
/* The undo step the last kept call made; 0 for none or a null session. */
CE_API uint64_t ce_core_last_step(CeSession* session);
/* Opens the session again in place from board JSON (views and answer form kept, history
 * cleared); false, with the session unchanged, when the board cannot be read. */
CE_API bool ce_core_rebuild(CeSession* session, const char* board_json);
/* Stores the board views the shell keeps; false when not stored. */
CE_API bool ce_core_set_views(CeSession* session, const char* views_json);

/* ---- Reading the board back ------------------------------------------------------------------ */

/* The board JSON of the session, or null. Free with ce_core_string_free. */
CE_API char* ce_core_board(CeSession* session);
/* The stored document JSON (fields in their record order), or null. Free with
 * ce_core_string_free. */
CE_API char* ce_core_document(CeSession* session);
/* Once per session opened from a file: the file's "board" value with the current "elements" and
 * "textStyles"; later calls start from an empty object. Null on failure. Free with
 * ce_core_string_free. */
CE_API char* ce_core_file_board(CeSession* session);

/* ---- Board files ----------------------------------------------------------------------------- */

/* The stored board file text of board JSON, or null. Free with ce_core_string_free. */
CE_API char* ce_core_board_to_file(const char* board_json);
/* The board JSON of a stored board file (as ce_core_open_file then ce_core_file_board), or null.
 * Free with ce_core_string_free. */
CE_API char* ce_core_file_to_board(const char* file_json);
/* The board migrated from an older form and laid out; null when it needs no migration (keep yours)
 * or cannot be read. Free with ce_core_string_free. */
CE_API char* ce_core_migrate(const char* board_json);

/* ---- Placement ------------------------------------------------------------------------------- */

/* Kept call: moves elements to positions given as [[id, x, y], ...]; the change, or null. Free
 * with ce_core_string_free. */
CE_API char* ce_core_move_to(CeSession* session, const char* moves_json);
/* The smart-arrangement facts of the elements with these ids ([id, ...]), or null. Free with
 * ce_core_string_free. */
CE_API char* ce_core_smart(CeSession* session, const char* ids_json);
/* Where the dragged elements ({"selection", "tol", "near", "start"}) would land when dropped at
 * (x, y); stack drops them as a stack. Null on failure. Free with ce_core_string_free. */
CE_API char* ce_core_drop_plan(CeSession* session, const char* request_json, bool stack, double x,
                               double y);
/* A preview of that drop ("stack" read from the request); the board is left unchanged. Null on
 * failure. Free with ce_core_string_free. */
CE_API char* ce_core_preview_drop(CeSession* session, const char* request_json, double x, double y);

CE_END_DECLS

#endif
