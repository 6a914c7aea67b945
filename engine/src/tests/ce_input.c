/* The canvas input road from C: a small board written into the index, a move gesture (press,
 * drag, release) through ce_input with its answers and answer lists, the record's edge values,
 * and the list buffer rules. */
#include <math.h>
#include <stdint.h>

#include "ce_check.h"

/* Two 100 x 100 rectangles, rows 0 (at 0, 0) and 1 (at 300, 0). */
static CeEngine* small_board(void) {
  CeEngine* e = ce_create(NULL, 64, 64, 1, 60);
  if (!e) return NULL;
  CeElement rows[2];
  memset(rows, 0, sizeof rows);
  for (int i = 0; i < 2; ++i) {
    rows[i].x = 300.0 * i;
    rows[i].w = rows[i].h = 100;
    rows[i].opacity = 1;
    rows[i].shape = 1;
  }
  ce_set_elements(e, rows, 2);
  CeAppItem items[2];
  memset(items, 0, sizeof items);
  for (int i = 0; i < 2; ++i) {
    items[i].x = 300.0 * i;
    items[i].w = items[i].h = 100;
    items[i].kind = 3;
  }
  ce_app_items(e, 0, NULL, 2, items, "A\nB", NULL, NULL);
  return e;
}

static CeEvent event(int32_t kind, double x, double y) {
  CeEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.kind = kind;
  ev.stage = CE_STAGE_SELECT;
  ev.clicks = 1;
  ev.view[0] = x;
  ev.view[1] = y;
  ev.zoom = 1;
  ev.size[0] = 800;
  ev.size[1] = 600;
  ev.label = -1;
  ev.context = CE_CTX_LIVE_LAYOUT;
  return ev;
}

/* Reads list `which` the way the shell does: its length first, then the numbers. */
static size_t read_list(CeEngine* e, uint32_t which, double* dst, size_t cap) {
  size_t n = ce_app_answer_list(e, which, NULL, 0);
  CHECK(n <= cap);
  if (n > cap) return 0;
  CHECK(ce_app_answer_list(e, which, dst, n) == n);
  return n;
}

static void move_gesture(void) {
  CeEngine* e = small_board();
  CHECK(e != NULL);
  if (!e) return;
  CeAnswer a;
  double list[16];

  /* The press on row 1 selects it and begins a move, asking for the snap targets. */
  CeEvent ev = event(CE_KIND_DOWN, 350, 50);
  ev.selected = 0;
  CHECK(ce_input(e, &ev, NULL, &a));
  CHECK(a.handled == 1);
  CHECK(a.gesture == 1);
  CHECK(a.flags & CE_FLAG_SELECTION);
  CHECK(((a.flags & CE_FLAG_SELECTION_MODE_MASK) >> CE_FLAG_SELECTION_MODE_SHIFT) == 0);
  CHECK(a.flags & CE_FLAG_GESTURE_BEGIN);
  CHECK(a.flags & CE_FLAG_SNAP_TARGETS);
  CHECK(a.at[0] == 350 && a.at[1] == 50);
  CHECK(a.action == CE_ACTION_NONE && a.action_code == UINT32_MAX);
  CHECK(read_list(e, CE_LIST_SELECTION, list, 16) == 1 && list[0] == 1);

  /* Each drag step moves by the pointer's travel. */
  ev = event(CE_KIND_DRAG, 360, 70);
  ev.selected = 1;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.gesture == 1);
  CHECK(a.flags & CE_FLAG_DRAG);
  CHECK(a.drag[0] == 10 && a.drag[1] == 20);
  CHECK(!(a.flags & CE_FLAG_SELECTION));
  ev = event(CE_KIND_DRAG, 380, 90);
  ev.selected = 1;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.drag[0] == 30 && a.drag[1] == 40);

  /* The release ends the move at its board point with the offset, committed through the board
   * library (context bit 15). */
  ev = event(CE_KIND_UP, 380, 90);
  ev.selected = 1;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.action == CE_ACTION_MOVE_ENDED);
  CHECK(a.box[0] == 380 && a.box[1] == 90 && a.box[2] == 30 && a.box[3] == 40);
  CHECK(a.value == 0);
  CHECK(a.flags & CE_FLAG_MOVE_CORE);
  CHECK(a.flags & CE_FLAG_GESTURE_END);
  /* List 0 still holds the selection of the press. */
  CHECK(read_list(e, CE_LIST_SELECTION, list, 16) == 1 && list[0] == 1);

  /* Without context bit 15 the move end does not ask for the board library. */
  ev = event(CE_KIND_DOWN, 350, 50);
  ev.selected = 1;
  ev.context = 0;
  ce_input(e, &ev, NULL, &a);
  ev.kind = CE_KIND_DRAG;
  ev.view[0] = 355;
  ce_input(e, &ev, NULL, &a);
  ev.kind = CE_KIND_UP;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.action == CE_ACTION_MOVE_ENDED && !(a.flags & CE_FLAG_MOVE_CORE));
  ce_destroy(e);
}

static void odd_records(void) {
  CeEngine* e = small_board();
  CHECK(e != NULL);
  if (!e) return;
  CeAnswer a;
  memset(&a, 0x5A, sizeof a);
  CeEvent ev = event(CE_KIND_MOVE, 10, 10);
  /* Null event or answer: false, nothing touched. */
  CHECK(!ce_input(e, NULL, NULL, &a));
  CHECK(a.handled == 0x5A5A5A5Au);
  CHECK(!ce_input(e, &ev, NULL, NULL));

  /* Out-of-range kinds and stages read as a cursor query at the general stage: a hover on an
   * empty spot does nothing, and the record is filled whole. */
  ev = event(20, 600, 500);
  ev.stage = 30;
  ce_input(e, &ev, "\xff", &a);
  CHECK(a.action == CE_ACTION_NONE && a.action_code == UINT32_MAX);
  CHECK(a.pad == 0 && a.xform_state == CE_XFORM_LEAVE);
  CHECK(a.name[0] == 0 && a.gesture_name[0] == 0);

  /* A board point given in the record wins over camera + view / zoom. */
  ev = event(CE_KIND_MOVE, 10, 10);
  ev.camera[0] = 100;
  ev.zoom = 2;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.at[0] == 105 && a.at[1] == 5);
  ev.has_at = 1;
  ev.at[0] = -7;
  ev.at[1] = 3;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.at[0] == -7 && a.at[1] == 3);

  /* A scroll pans the camera. */
  ev = event(CE_KIND_SCROLL, 10, 10);
  ev.delta[0] = -5;
  ev.delta[1] = -10;
  ev.context = CE_CTX_WHEEL_PANS;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.flags & CE_FLAG_CAMERA);
  CHECK(a.camera[2] == 1);
  ce_destroy(e);
}

static void list_buffers(void) {
  CeEngine* e = small_board();
  CHECK(e != NULL);
  if (!e) return;
  CeAnswer a;
  CeEvent ev = event(CE_KIND_DOWN, 50, 50);
  ce_input(e, &ev, NULL, &a);
  ev = event(CE_KIND_UP, 50, 50);
  ev.selected = 1;
  ce_input(e, &ev, NULL, &a);
  /* Select both rows through a shift press on row 1. */
  ev = event(CE_KIND_DOWN, 350, 50);
  ev.mods = CE_MOD_SHIFT;
  ev.selected = 1;
  ce_input(e, &ev, NULL, &a);
  CHECK(a.flags & CE_FLAG_SELECTION);
  size_t n = ce_app_answer_list(e, CE_LIST_SELECTION, NULL, 0);
  CHECK(n >= 1);
  /* A short buffer gets only its capacity; the full length is still returned. */
  double one[2] = {-1, -1};
  CHECK(ce_app_answer_list(e, CE_LIST_SELECTION, one, 1) == n);
  CHECK(one[1] == -1);
  /* A null buffer with a capacity copies nothing. */
  CHECK(ce_app_answer_list(e, CE_LIST_SELECTION, NULL, 100) == n);
  /* Unknown lists read the action's list; draw and crop lists start empty. */
  CHECK(ce_app_answer_list(e, 77, NULL, 0) == ce_app_answer_list(e, CE_LIST_ACTION, NULL, 0));
  CHECK(ce_app_answer_list(e, CE_LIST_DRAW, NULL, 0) == 0);
  CHECK(ce_app_answer_list(e, CE_LIST_CROP, NULL, 0) == 0);
  /* No engine: nothing. */
  CHECK(ce_app_answer_list(NULL, 0, one, 2) == 0);
  CHECK(!ce_input(NULL, &ev, NULL, &a));
  ce_destroy(e);
}

int main(void) {
  move_gesture();
  odd_records();
  list_buffers();
  return ce_report();
}
