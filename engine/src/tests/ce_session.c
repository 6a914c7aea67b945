/* The board session exports driven as an outside program drives them: operations with undo and
 * redo, the kept-call protocol, stored board files and rebuilding. */
#include <stdint.h>

#include "ce_check.h"

static const char* const kBoard =
    "{\"camera\":{\"x\":0,\"y\":0,\"zoom\":1},\"elements\":["
    "{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":10,\"y\":20,\"width\":30,\"height\":40},"
    "{\"id\":\"B\",\"kind\":\"ellipse\",\"x\":100,\"y\":20,\"width\":30,\"height\":40}]}";

/* A's record with x set, as the shell's mirror would patch it. */
static const char* const kPatchA70 =
    "[{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":70,\"y\":20,\"width\":30,\"height\":40}]";
static const char* const kPatchA10 =
    "[{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":10,\"y\":20,\"width\":30,\"height\":40}]";

/* The unsigned number after "key": in the text, or 0. */
static uint64_t number_after(const char* text, const char* key) {
  const char* at = text ? strstr(text, key) : NULL;
  return at ? strtoull(at + strlen(key), NULL, 10) : 0;
}

/* The x of A as the board JSON has it; -1 when it cannot be found. */
static long x_of_a(CeSession* s) {
  char* board = ce_core_board(s);
  const char* at = board ? strstr(board, "\"id\":\"A\"") : NULL;
  long x = -1;
  if (at) {
    /* Keys are in ascending order, so the record's "x" follows its "id". */
    const char* xs = strstr(at, "\"x\":");
    if (xs) x = strtol(xs + 4, NULL, 10);
  }
  ce_core_string_free(board);
  return x;
}

static void operation_undo_and_redo(void) {
  CeSession* s = ce_core_open(kBoard);
  CHECK(s != NULL);
  char* answer =
      ce_core_op(s, "{\"op\":\"set\",\"changes\":[{\"id\":\"A\",\"x\":55}],\"selection\":[\"A\"]}");
  CHECK(answer != NULL);
  /* Compact: no blank or line break anywhere outside texts, and none of these texts has one. */
  CHECK(answer && !strchr(answer, ' ') && !strchr(answer, '\n'));
  const uint64_t step = number_after(answer, "\"step\":");
  CHECK(step != 0);
  ce_core_string_free(answer);
  CHECK(x_of_a(s) == 55);

  CHECK_HOLDS(ce_core_undo(s, step, false), "\"A\"");
  CHECK(x_of_a(s) == 10);
  CHECK_HOLDS(ce_core_undo(s, step, true), "\"A\"");
  CHECK(x_of_a(s) == 55);
  CHECK(ce_core_undo(s, step + 100, false) == NULL);
  CHECK(ce_core_undo(s, step + 100, true) == NULL);

  /* A request that is not an object still runs. */
  CHECK_HOLDS(ce_core_op(s, "  [1, 2]  "), "{");
  CHECK(x_of_a(s) == 55);
  ce_core_close(s);
}

static void answers_keep_keys_ascending(void) {
  CeSession* s = ce_core_open(kBoard);
  char* board = ce_core_board(s);
  CHECK(board != NULL);
  const char* camera = board ? strstr(board, "\"camera\"") : NULL;
  const char* elements = board ? strstr(board, "\"elements\"") : NULL;
  const char* version = board ? strstr(board, "\"version\"") : NULL;
  CHECK(camera && elements && version && camera < elements && elements < version);
  ce_core_string_free(board);
  ce_core_close(s);
}

static void kept_calls(void) {
  CeSession* s = ce_core_open(kBoard);

  /* Without the flag a kept call changes the board but makes no step. */
  CHECK(ce_core_patch_quiet(s, kPatchA70));
  CHECK(ce_core_last_step(s) == 0);
  CHECK(x_of_a(s) == 70);

  /* With the flag the first kept call becomes the step; undoing it restores the board. */
  ce_core_keep_next(s, true);
  CHECK(ce_core_patch_quiet(s, kPatchA10));
  const uint64_t step = ce_core_last_step(s);
  ce_core_keep_next(s, false);
  CHECK(step != 0);
  CHECK(x_of_a(s) == 10);
  CHECK_HOLDS(ce_core_undo(s, step, false), "\"A\"");
  CHECK(x_of_a(s) == 70);

  /* Only the first kept call after the flag can make the step. */
  ce_core_keep_next(s, true);
  CHECK(ce_core_patch_quiet(s, kPatchA10));
  CHECK(ce_core_last_step(s) != 0);
  CHECK(ce_core_patch_quiet(s, kPatchA70));
  CHECK(ce_core_last_step(s) == 0);
  ce_core_keep_next(s, false);

  /* Refused patches: not a list, an unknown element. The board stays as it was. */
  CHECK(!ce_core_patch_quiet(s, "{\"id\":\"A\",\"x\":1}"));
  CHECK(!ce_core_patch_quiet(s, "[{\"id\":\"Z\",\"kind\":\"rectangle\",\"x\":1}]"));
  CHECK(x_of_a(s) == 70);

  /* A patch answers the change; kept, it is one step that undo restores. */
  ce_core_keep_next(s, true);
  CHECK_HOLDS(ce_core_patch(s, kPatchA10), "\"changed\"");
  const uint64_t patched = ce_core_last_step(s);
  ce_core_keep_next(s, false);
  CHECK(patched != 0);
  CHECK(x_of_a(s) == 10);
  CHECK_HOLDS(ce_core_undo(s, patched, false), "\"A\"");
  CHECK(x_of_a(s) == 70);
  CHECK(ce_core_patch(s, "[{\"id\":\"Z\",\"kind\":\"rectangle\",\"x\":1}]") == NULL);
  CHECK(ce_core_patch(s, "{}") == NULL);
  CHECK(x_of_a(s) == 70);

  /* A move to a position, kept as a step; unknown ids and bad triples refuse the whole list. */
  ce_core_keep_next(s, true);
  CHECK_HOLDS(ce_core_move_to(s, "[[\"A\",35,20]]"), "{");
  const uint64_t moved = ce_core_last_step(s);
  ce_core_keep_next(s, false);
  CHECK(moved != 0);
  CHECK(x_of_a(s) == 35);
  CHECK(ce_core_move_to(s, "[[\"A\",1,2],[\"Z\",1,2]]") == NULL);
  CHECK(ce_core_move_to(s, "[[\"A\",1]]") == NULL);
  CHECK(x_of_a(s) == 35);
  CHECK_HOLDS(ce_core_undo(s, moved, false), "{");
  CHECK(x_of_a(s) == 70);

  CHECK(ce_core_last_step(NULL) == 0);
  ce_core_keep_next(NULL, true);
  ce_core_close(s);
}

static void stored_files(void) {
  char* file = ce_core_board_to_file(kBoard);
  CHECK(file != NULL);
  if (!file) return;
  /* "board", "document", "format" in this order; the board without its elements. */
  const char* document = strstr(file, ",\"document\":");
  CHECK(strncmp(file, "{\"board\":{", 10) == 0);
  CHECK(document != NULL);
  CHECK(strstr(file, "\"elements\"") == NULL || strstr(file, "\"elements\"") > document);
  CHECK(strstr(file, ",\"format\":2}") != NULL);
  const size_t length = strlen(file);
  CHECK(length > 11 && strcmp(file + length - 11, "\"format\":2}") == 0);

  CeSession* s = ce_core_open_file(file);
  CHECK(s != NULL);
  CHECK(x_of_a(s) == 10);
  /* The first answer carries the stored board's own keys, the second starts from nothing. */
  char* first = ce_core_file_board(s);
  CHECK(first && strstr(first, "\"camera\"") && strstr(first, "\"id\":\"B\""));
  ce_core_string_free(first);
  char* second = ce_core_file_board(s);
  CHECK(second && !strstr(second, "\"camera\"") && strstr(second, "\"id\":\"B\""));
  CHECK(second && strncmp(second, "{\"elements\":", 12) == 0);
  ce_core_string_free(second);
  ce_core_close(s);

  char* board = ce_core_file_to_board(file);
  CHECK(board && strstr(board, "\"camera\"") && strstr(board, "\"textStyles\"") &&
        strstr(board, "\"id\":\"A\""));
  ce_core_string_free(board);
  ce_core_string_free(file);

  /* A file without "document" opens nothing; one without "board" answers only what the board
   * converts to. */
  CHECK(ce_core_open_file("{\"board\":{}}") == NULL);
  CHECK(ce_core_file_to_board("{\"board\":{}}") == NULL);
  CHECK(ce_core_open_file("{\"document\":{}}") == NULL);
}

static void document_and_rebuild(void) {
  CeSession* s = ce_core_open(kBoard);
  char* document = ce_core_document(s);
  CHECK(document && document[0] == '{');
  ce_core_string_free(document);

  ce_core_keep_next(s, true);
  CHECK(ce_core_rebuild(s,
                        "{\"elements\":[{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":5,"
                        "\"y\":5,\"width\":1,\"height\":1}]}"));
  /* The rebuilt session starts with the flag clear. */
  CHECK(ce_core_patch_quiet(s,
                            "[{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":6,\"y\":5,"
                            "\"width\":1,\"height\":1}]"));
  CHECK(ce_core_last_step(s) == 0);
  CHECK(x_of_a(s) == 6);
  char* board = ce_core_board(s);
  CHECK(board && !strstr(board, "\"id\":\"B\""));
  ce_core_string_free(board);

  CHECK(!ce_core_rebuild(s, "{\"elements\":"));
  CHECK(x_of_a(s) == 6);
  ce_core_close(s);
}

/* A shape's outline as a vector network; kinds without one answer null. */
static void shape_networks(void) {
  CHECK_HOLDS(ce_shape_network("{\"kind\":\"diamond\",\"width\":10,\"height\":20}"),
              "\"pos\":{\"x\":5.0,\"y\":0.0}");
  CHECK(ce_shape_network("{\"kind\":\"text\",\"width\":10,\"height\":20}") == NULL);
  CHECK(ce_shape_network("{\"kind\":\"line\",\"points\":[[0,0]]}") == NULL);
}

/* Connectors routed between their targets, placed between new ends, or bent. */
static void connector_routes(void) {
  static const char* const kTargets =
      "\"targets\":{\"a\":{\"x\":0,\"y\":0,\"width\":100,\"height\":100},"
      "\"b\":{\"x\":300,\"y\":200,\"width\":100,\"height\":100}}";
  static const char* const kElbow =
      "\"connector\":{\"kind\":\"arrow\",\"route\":\"elbow\",\"x\":0,\"y\":0,"
      "\"points\":[[0,0],[1,1]],\"startBinding\":\"a\",\"endBinding\":\"b\"}";
  char request[1024];
  snprintf(request, sizeof request, "{%s,%s}", kElbow, kTargets);
  CHECK_HOLDS(ce_connector_route(request),
              "\"points\":[[22.0,22.0],[186.0,22.0],[186.0,222.0],[210.0,222.0]]");
  /* With "bendTo" the ends are not used; the longest middle leg of the route is vertical. */
  static const char* const kRouted =
      "\"connector\":{\"kind\":\"arrow\",\"route\":\"elbow\",\"x\":84,\"y\":28,"
      "\"points\":[[22,22],[186,22],[186,222],[210,222]],\"startBinding\":\"a\","
      "\"endBinding\":\"b\"}";
  snprintf(request, sizeof request, "{%s,%s,\"ends\":[[0,0],[9,9]],\"bendTo\":[200]}", kRouted,
           kTargets);
  CHECK_HOLDS(ce_connector_route(request), "\"bend\":0.5,\"bendAxis\":\"x\"");

  static const char* const kLine =
      "\"connector\":{\"kind\":\"line\",\"x\":0,\"y\":0,\"points\":[[0,0],[1,1]]}";
  snprintf(request, sizeof request, "{%s,\"ends\":[[0,0],[100,50]]}", kLine);
  CHECK_HOLDS(ce_connector_route(request), "\"points\":[[4.0,4.0],[104.0,54.0]]");
  /* Ends missing a number count as absent, and an unbound line has nothing to change. */
  snprintf(request, sizeof request, "{%s,\"ends\":[[0,0],[100]]}", kLine);
  CHECK(ce_connector_route(request) == NULL);
  CHECK(ce_connector_route("{\"targets\":{}}") == NULL);
  CHECK(ce_connector_route("[1]") == NULL);
}

int main(void) {
  shape_networks();
  connector_routes();
  operation_undo_and_redo();
  answers_keep_keys_ascending();
  kept_calls();
  stored_files();
  document_and_rebuild();
  return ce_report();
}
