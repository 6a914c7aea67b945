/* The mirror's structural edits, drop plans and board views through the exports: an edit the
 * session takes is one kept undo step, one it refuses leaves the board as it was, and drop plans
 * and previews never change the board. */
#include <stdint.h>

#include "ce_check.h"

static const char* const kBoard =
    "{\"elements\":["
    "{\"id\":\"F\",\"kind\":\"frame\",\"x\":0,\"y\":0,\"width\":400,\"height\":300},"
    "{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":600,\"y\":50,\"width\":30,\"height\":40}]}";

static const char* const kAddN =
    "{\"removed\":[],\"placed\":[[{\"id\":\"N\",\"kind\":\"rectangle\",\"x\":10,\"y\":10,"
    "\"width\":20,\"height\":20,\"frameId\":\"F\"},null]],\"changed\":[],"
    "\"orders\":{\"f:F\":[\"N\"]}}";

static int board_holds(CeSession* s, const char* text) {
  char* board = ce_core_board(s);
  const int holds = board && strstr(board, text) != NULL;
  ce_core_string_free(board);
  return holds;
}

static void an_edit_is_a_kept_step_and_a_refused_one_changes_nothing(void) {
  CeSession* s = ce_core_open(kBoard);
  CHECK(s != NULL);
  ce_core_keep_next(s, true);
  CHECK_HOLDS(ce_core_edit(s, kAddN), "\"N\"");
  const uint64_t step = ce_core_last_step(s);
  CHECK(step != 0);
  CHECK(board_holds(s, "\"id\":\"N\""));
  CHECK_HOLDS(ce_core_undo(s, step, false), "{");
  CHECK(!board_holds(s, "\"id\":\"N\""));
  CHECK_HOLDS(ce_core_undo(s, step, true), "{");
  CHECK(board_holds(s, "\"id\":\"N\""));

  char* before = ce_core_document(s);
  static const char* const kRefused[] = {
      "{\"removed\":[],\"placed\":[[{\"id\":\"M\",\"kind\":\"rectangle\",\"frameId\":\"nowhere\"},"
      "null]],\"changed\":[],\"orders\":{}}",
      "[]",
  };
  for (size_t i = 0; i < sizeof kRefused / sizeof kRefused[0]; ++i) {
    CHECK(ce_core_edit(s, kRefused[i]) == NULL);
    char* after = ce_core_document(s);
    CHECK(before && after && strcmp(before, after) == 0);
    ce_core_string_free(after);
  }
  ce_core_string_free(before);
  CHECK(ce_core_edit(NULL, kAddN) == NULL);
  ce_core_close(s);
}

static const char* const kAIntoF =
    "{\"removed\":[],\"placed\":[[{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":60,\"y\":50,"
    "\"width\":30,\"height\":40,\"frameId\":\"F\"},null]],\"changed\":[],"
    "\"orders\":{\"f:F\":[\"A\"]}}";

static void a_move_into_a_frame_undoes_and_redoes(void) {
  CeSession* s = ce_core_open(kBoard);
  ce_core_keep_next(s, true);
  CHECK_HOLDS(ce_core_edit(s, kAIntoF), "{");
  const uint64_t step = ce_core_last_step(s);
  CHECK(step != 0);
  CHECK(board_holds(s, "\"frameId\":\"F\""));
  CHECK_HOLDS(ce_core_undo(s, step, false), "{");
  CHECK(!board_holds(s, "\"frameId\":\"F\""));
  CHECK_HOLDS(ce_core_undo(s, step, true), "{");
  CHECK(board_holds(s, "\"frameId\":\"F\""));
  ce_core_close(s);
}

static void drop_plans_and_previews_leave_the_board(void) {
  CeSession* s = ce_core_open(kBoard);
  char* before = ce_core_document(s);
  CHECK_HOLDS(ce_core_drop_plan(s, "{\"selection\":[\"A\"],\"tol\":0}", false, 100, 100),
              "\"kind\":\"into\"");
  CHECK_HOLDS(ce_core_drop_plan(s, "{\"selection\":[\"A\"],\"tol\":0}", false, 900, 900),
              "\"kind\":\"stay\"");
  CHECK_HOLDS(ce_core_drop_plan(s, "{\"selection\":[],\"tol\":0}", false, 100, 100),
              "\"kind\":\"stay\"");
  CHECK_HOLDS(ce_core_preview_drop(s, "{\"selection\":[\"A\"],\"tol\":0,\"stack\":false}", 100, 100),
              "\"geo\":");
  CHECK(ce_core_drop_plan(s, "[]", false, 0, 0) == NULL);
  CHECK(ce_core_preview_drop(NULL, "{}", 0, 0) == NULL);
  char* after = ce_core_document(s);
  CHECK(before && after && strcmp(before, after) == 0);
  ce_core_string_free(before);
  ce_core_string_free(after);
  /* The board still answers operations as before. */
  CHECK_HOLDS(ce_core_op(s, "{\"op\":\"set\",\"changes\":[{\"id\":\"A\",\"x\":5}]}"), "\"A\"");
  ce_core_close(s);
}

static void views_are_taken_by_upsert_and_keep(void) {
  CeSession* s = ce_core_open(kBoard);
  CHECK(ce_core_set_views(s, "{\"upsert\":[{\"id\":\"v\",\"name\":\"V\",\"places\":{},"
                             "\"frames\":[]}],\"keep\":[\"v\"]}"));
  CHECK(ce_core_set_views(s, "{\"upsert\":[],\"keep\":[]}"));
  CHECK(ce_core_set_views(s, "{\"views\":[]}"));
  CHECK(!ce_core_set_views(s, "{\"upsert\":[{\"name\":\"no id\"}],\"keep\":[]}"));
  CHECK(!ce_core_set_views(s, "{\"keep\":[]}"));
  CHECK(!ce_core_set_views(NULL, "{\"views\":[]}"));
  CHECK(ce_core_rebuild(s, kBoard));
  ce_core_close(s);
}

int main(void) {
  an_edit_is_a_kept_step_and_a_refused_one_changes_nothing();
  a_move_into_a_frame_undoes_and_redoes();
  drop_plans_and_previews_leave_the_board();
  views_are_taken_by_upsert_and_keep();
  return ce_report();
}
