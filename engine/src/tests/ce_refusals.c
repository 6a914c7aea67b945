/* Every export that reads text refuses what the call frame refuses: a null pointer, bytes that
 * are not UTF-8 and, where it reads JSON, text that is not one JSON value; a session is left as
 * it was. Also: what the frame does accept, null handles, the free exports, and the
 * caller-buffer exports given nothing to work on. */
#include <math.h>
#include <stdint.h>

#include "ce_check.h"

static CeSession* session;

static char* op(const char* t) {
  return ce_core_op(session, t);
}
static char* edit(const char* t) {
  return ce_core_edit(session, t);
}
static char* patch(const char* t) {
  return ce_core_patch(session, t);
}
static char* move_to(const char* t) {
  return ce_core_move_to(session, t);
}
static char* smart(const char* t) {
  return ce_core_smart(session, t);
}
static char* drop_plan(const char* t) {
  return ce_core_drop_plan(session, t, false, 0, 0);
}
static char* preview_drop(const char* t) {
  return ce_core_preview_drop(session, t, 0, 0);
}
static char* open_as_text(const char* t) {
  CeSession* s = ce_core_open(t);
  ce_core_close(s);
  return s ? (char*)"opened" : NULL;
}
static char* open_file_as_text(const char* t) {
  CeSession* s = ce_core_open_file(t);
  ce_core_close(s);
  return s ? (char*)"opened" : NULL;
}
static char* patch_quiet(const char* t) {
  return ce_core_patch_quiet(session, t) ? (char*)"patched" : NULL;
}
static char* rebuild(const char* t) {
  return ce_core_rebuild(session, t) ? (char*)"rebuilt" : NULL;
}
static char* set_views(const char* t) {
  return ce_core_set_views(session, t) ? (char*)"set" : NULL;
}
static char* workspace_call(const char* t) {
  CeWorkspace* w = ce_workspace_open(NULL);
  char* answer = ce_workspace_call(w, t);
  ce_workspace_free(w);
  return answer;
}
static char* save_target(const char* t) {
  return ce_board_save_target_since(t, 0);
}

struct Export {
  const char* name;
  char* (*call)(const char*);
  /* Takes plain text: only null and bad UTF-8 are refused. */
  int plain;
};

static const struct Export kExports[] = {
    {"ce_core_open", open_as_text, 0},
    {"ce_core_open_file", open_file_as_text, 0},
    {"ce_core_op", op, 0},
    {"ce_core_edit", edit, 0},
    {"ce_core_patch", patch, 0},
    {"ce_core_patch_quiet", patch_quiet, 0},
    {"ce_core_rebuild", rebuild, 0},
    {"ce_core_set_views", set_views, 0},
    {"ce_core_board_to_file", ce_core_board_to_file, 0},
    {"ce_core_file_to_board", ce_core_file_to_board, 0},
    {"ce_core_migrate", ce_core_migrate, 0},
    {"ce_core_move_to", move_to, 1},
    {"ce_core_smart", smart, 1},
    {"ce_core_drop_plan", drop_plan, 1},
    {"ce_core_preview_drop", preview_drop, 1},
    {"ce_workspace_call", workspace_call, 0},
    {"ce_workspace_names", ce_workspace_names, 0},
    {"ce_board_save_target_since", save_target, 1},
    {"ce_import", ce_import, 0},
    {"ce_media_peek", ce_media_peek, 0},
    {"ce_link_info", ce_link_info, 1},
    {"ce_link_page", ce_link_page, 0},
    {"ce_export_plan", ce_export_plan, 0},
    {"ce_export_rows", ce_export_rows, 0},
    {"ce_svg_needs", ce_svg_needs, 0},
    {"ce_svg_export", ce_svg_export, 0},
    {"ce_svg_import", ce_svg_import, 0},
    {"ce_shape_network", ce_shape_network, 0},
    {"ce_vector_svg", ce_vector_svg, 0},
    {"ce_path_box", ce_path_box, 0},
    {"ce_connector_route", ce_connector_route, 0},
};

struct Bad {
  const char* what;
  const char* text;
  /* Refused by plain-text exports too. */
  int not_utf8;
};

static const struct Bad kBad[] = {
    {"null", NULL, 1},
    {"a lone continuation byte", "{\"op\":\"\x80\"}", 1},
    {"a truncated sequence", "{\"op\":\"set\xC3\"}", 1},
    {"an overlong slash", "{\"op\":\"\xC0\xAF\"}", 1},
    {"a surrogate", "{\"op\":\"\xED\xA0\x80\"}", 1},
    {"a code point beyond U+10FFFF", "{\"op\":\"\xF4\x90\x80\x80\"}", 1},
    {"not JSON", "op set", 0},
    {"nothing", "", 0},
    {"only blanks", "  \n ", 0},
    {"trailing text", "{\"op\":\"set\"} x", 0},
    {"two values", "{} {}", 0},
    {"an unclosed object", "{\"op\":\"set\"", 0},
};

static void every_export_refuses_unreadable_text(void) {
  const size_t exports = sizeof kExports / sizeof kExports[0];
  const size_t bads = sizeof kBad / sizeof kBad[0];
  for (size_t e = 0; e < exports; ++e) {
    for (size_t b = 0; b < bads; ++b) {
      if (kExports[e].plain && !kBad[b].not_utf8) continue;
      char* answer = kExports[e].call(kBad[b].text);
      if (answer) {
        fprintf(stderr, "%s answered %s\n", kExports[e].name, kBad[b].what);
        ++ce_failures;
      }
    }
  }
}

static void the_frame_reads_one_value_with_blanks_around_it(void) {
  static const char* const kReadable[] = {
      " \t\n{\"op\":\"elements\",\"all\":true}\r\n ",
      "5",
      "null",
      "\"set\"",
      "[]",
      "true",
      "{\"op\":\"set\",\"note\":\"caf\xC3\xA9 \xF0\x9F\x8E\xA8\"}",
  };
  for (size_t i = 0; i < sizeof kReadable / sizeof kReadable[0]; ++i) {
    char* answer = ce_core_op(session, kReadable[i]);
    CHECK(answer != NULL);
    ce_core_string_free(answer);
  }
  /* Nesting deeper than the reader's limit is refused, not recursed into. */
  char deep[4001];
  memset(deep, '[', 2000);
  memset(deep + 2000, ']', 2000);
  deep[4000] = '\0';
  CHECK(ce_core_op(session, deep) == NULL);
}

static void null_handles_answer_the_failure_result(void) {
  CHECK(ce_core_op(NULL, "{\"op\":\"set\"}") == NULL);
  CHECK(!ce_core_patch_quiet(NULL, "[]"));
  CHECK(!ce_core_rebuild(NULL, "{}"));
  CHECK(ce_core_undo(NULL, 1, false) == NULL);
  CHECK(ce_core_board(NULL) == NULL);
  CHECK(ce_core_document(NULL) == NULL);
  CHECK(ce_core_file_board(NULL) == NULL);
  CHECK(ce_workspace_call(NULL, "{\"op\":\"tree\"}") == NULL);
  ce_core_close(NULL);
  ce_workspace_free(NULL);
  ce_core_string_free(NULL);
  ce_gm_free(NULL);
  ce_doubles_free(NULL, 3);
  /* A count of 0 frees nothing, even for a pointer: this one is not the library's. */
  double mine[2] = {1, 2};
  ce_doubles_free(mine, 0);
}

static void a_workspace_opens_from_anything(void) {
  static const char* const kIndexes[] = {NULL, "", "not json", "{\"op\":\"\x80\"}", "{}"};
  for (size_t i = 0; i < sizeof kIndexes / sizeof kIndexes[0]; ++i) {
    CeWorkspace* w = ce_workspace_open(kIndexes[i]);
    CHECK(w != NULL);
    ce_workspace_free(w);
  }
}

static void buffer_exports_given_nothing_write_nothing(void) {
  double out[20];
  for (int i = 0; i < 20; ++i) out[i] = -7;
  const double sizes[2] = {10, 20};
  const double moving[4] = {0, 0, 10, 10};
  const double nan_moving[4] = {0, NAN, 10, 10};
  ce_import_plan(sizes, 1, false, NULL, 0, NULL, 0, 0, 100);
  ce_import_plan(NULL, 0, true, NULL, 0, out, 0, 0, 100);
  CHECK(ce_measures(NULL, NULL, NULL, out) == 0);
  CHECK(ce_measures(moving, NULL, NULL, NULL) == 0);
  CHECK(ce_measures(nan_moving, moving, moving, out) == 0);
  const uint8_t pixels[4] = {255, 0, 0, 255};
  CHECK(ce_picture_facts(pixels, 1, 1, NULL) == 0);
  CHECK(ce_picture_facts(NULL, 1, 1, out) == 0);
  for (int i = 0; i < 20; ++i) CHECK(out[i] == -7);
}

int main(void) {
  session = ce_core_open(
      "{\"elements\":[{\"id\":\"A\",\"kind\":\"rectangle\",\"x\":1,\"y\":2,"
      "\"width\":3,\"height\":4}]}");
  CHECK(session != NULL);
  every_export_refuses_unreadable_text();
  the_frame_reads_one_value_with_blanks_around_it();
  null_handles_answer_the_failure_result();
  a_workspace_opens_from_anything();
  buffer_exports_given_nothing_write_nothing();
  /* Nothing above changed the board. */
  char* board = ce_core_board(session);
  CHECK(board && strstr(board, "\"x\":1.0,"));
  ce_core_string_free(board);
  ce_core_close(session);
  return ce_report();
}
