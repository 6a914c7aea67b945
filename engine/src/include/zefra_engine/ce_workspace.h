/* Workspace and board-move exports: the tree of boards and folders behind a CeWorkspace handle,
 * the naming and planning requests that need no handle, and the process-wide log of board
 * packages that moved on disk, so a board open under an old path is saved where it now lives.
 * Strings returned here are freed with ce_core_string_free; paths are UTF-8 text. */
#ifndef ZEFRA_ENGINE_CE_WORKSPACE_H
#define ZEFRA_ENGINE_CE_WORKSPACE_H

#include "zefra_engine/ce_base.h"

CE_BEGIN_DECLS

/* One workspace; made by ce_workspace_open, released by ce_workspace_free. */
typedef struct CeWorkspace CeWorkspace;

/* ---- Workspace ------------------------------------------------------------------------------- */

/* The workspace of an index file's text; null or unreadable text gives an empty workspace. Never
 * null. Free with ce_workspace_free. */
CE_API CeWorkspace* ce_workspace_open(const char* index_json);
/* Answers one workspace request {"op": ...} (unknown ops get an error answer), or null. Free with
 * ce_core_string_free. */
CE_API char* ce_workspace_call(CeWorkspace* workspace, const char* request_json);
/* Releases the workspace; null does nothing. */
CE_API void ce_workspace_free(CeWorkspace* workspace);
/* Answers a naming, picture-library, pocket, lens or direction request by its "op", or null. Free
 * with ce_core_string_free. */
CE_API char* ce_workspace_names(const char* request_json);

/* ---- Board moves ----------------------------------------------------------------------------- */

/* The number of board moves recorded so far; keep it as a board's "since" mark. */
CE_API uint64_t ce_board_move_count(void);
/* Records that the board at from moved to to (null: the board went away). */
CE_API void ce_board_moved(const char* from, const char* to);
/* Where a board last known at path (moves up to since already followed) must be saved now, or null
 * when it went away. Free with ce_core_string_free. */
CE_API char* ce_board_save_target_since(const char* path, uint64_t since);

CE_END_DECLS

#endif
