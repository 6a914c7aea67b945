/* Input and answer records of the canvas input call. The shell fills one CeEvent per pointer,
 * scroll, magnify, key, tool or refresh event; the engine's input export hands it to the input
 * state machine and copies the answer into a CeAnswer, keeping its number lists for
 * ce_app_answer_list. Plain C, little-endian, 8-byte aligned; the engine's C header includes this
 * one, so the layouts below are part of the C interface.
 *
 * Index: event kinds and stages; modifier and context bits; CeEvent; actions, flags and lists;
 * CeAnswer. */
#ifndef ZEFRA_APP_CE_INPUT_H
#define ZEFRA_APP_CE_INPUT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event kinds (CeEvent.kind). Values above 12 (and negative ones) behave as CE_KIND_CURSOR. */
enum {
  CE_KIND_DOWN = 0,
  CE_KIND_DRAG = 1,
  CE_KIND_UP = 2,
  CE_KIND_MOVE = 3,
  CE_KIND_SCROLL = 4,
  CE_KIND_MAGNIFY = 5,
  CE_KIND_KEY = 6,
  CE_KIND_KEY_UP = 7,
  CE_KIND_FLAGS = 8,
  CE_KIND_TOOL = 9,
  CE_KIND_CURSOR = 10,
  CE_KIND_HOVER = 11,
  CE_KIND_MEASURE = 12
};

/* Press handlers the shell chooses (CeEvent.stage). Other values behave as CE_STAGE_SELECT. */
enum {
  CE_STAGE_NAVIGATE = 0,
  CE_STAGE_HAND = 1,
  CE_STAGE_ELEMENT = 2,
  CE_STAGE_DEEPER = 3,
  CE_STAGE_SELECT = 4,
  CE_STAGE_RESET = 5,
  CE_STAGE_DRAW = 6,
  CE_STAGE_LINE_END = 7,
  CE_STAGE_PLUS = 8,
  CE_STAGE_BUILDER = 9,
  CE_STAGE_PIXEL = 10,
  CE_STAGE_SPACING = 11,
  CE_STAGE_CORNER = 12,
  CE_STAGE_LINK = 13,
  CE_STAGE_FLOW = 14,
  CE_STAGE_CROP = 50,
  CE_STAGE_FILL_CROP = 51,
  CE_STAGE_GRADIENT = 52
};

/* Device-independent modifier bits (CeEvent.mods). */
#define CE_MOD_CAPS 0x10000ull
#define CE_MOD_SHIFT 0x20000ull
#define CE_MOD_CONTROL 0x40000ull
#define CE_MOD_OPTION 0x80000ull
#define CE_MOD_COMMAND 0x100000ull
#define CE_MOD_NUMPAD 0x200000ull
#define CE_MOD_HELP 0x400000ull
#define CE_MOD_FUNCTION 0x800000ull

/* The shell's context bits (CeEvent.context). */
#define CE_CTX_VIEW_ONLY 0x1ull
#define CE_CTX_SNAP 0x2ull
#define CE_CTX_GRID 0x4ull
#define CE_CTX_WHEEL_PANS 0x8ull
#define CE_CTX_SECONDARY_PANS 0x10ull
#define CE_CTX_DROP_MANY 0x20ull
#define CE_CTX_CROP 0x40ull
#define CE_CTX_POINT_EDIT 0x80ull
#define CE_CTX_POINT_SELECTED 0x100ull
#define CE_CTX_LAYERS_PANEL 0x200ull
#define CE_CTX_SHORTCUTS 0x400ull
#define CE_CTX_ZEN 0x800ull
#define CE_CTX_SCALE_MODE 0x1000ull
#define CE_CTX_GPU_DEVELOP 0x2000ull
#define CE_CTX_TEXT_EDIT 0x4000ull
#define CE_CTX_LIVE_LAYOUT 0x8000ull
#define CE_CTX_SHELL_DRAG 0x10000ull
#define CE_CTX_TOOL_DRAG 0x20000ull
#define CE_CTX_MOUSE_WHEEL 0x40000ull
#define CE_CTX_KEY_REPEAT 0x80000ull
#define CE_CTX_NO_POINTER 0x100000ull
#define CE_CTX_SHELL_MOVE 0x400000ull
#define CE_CTX_SHELL_PREVIEW 0x800000ull
#define CE_CTX_FILL_CROP 0x1000000ull
#define CE_CTX_BUILDER 0x2000000ull
#define CE_CTX_GRADIENT 0x4000000ull

/* One input event, 152 bytes. The event's text travels beside it as UTF-8 (may be null). */
typedef struct CeEvent {
  int32_t kind;
  int32_t stage;
  uint32_t button; /* 0 primary, 1 secondary, 2 middle */
  int32_t clicks;
  int32_t key;  /* key code, or the new tool's index for a tool event */
  int32_t tool; /* current tool index */
  double view[2];
  double delta[2];
  double camera[2];
  double zoom;
  double size[2];
  uint64_t mods;
  uint64_t context;
  uint64_t selected;
  int64_t label; /* -1 when absent */
  int32_t has_at;
  int32_t pad0;
  double at[2];
} CeEvent;

/* Actions the shell performs (CeAnswer.action). */
enum {
  CE_ACTION_NONE = 0,
  CE_ACTION_DUPLICATE = 2,     /* duplicate the selection; the move goes on with the copies */
  CE_ACTION_MOVE_ENDED = 3,    /* box: release point x, y, drag offset dx, dy */
  CE_ACTION_RENAME_FRAME = 4,  /* action_code: row of the double-clicked label */
  CE_ACTION_CONTEXT_MENU = 5,
  CE_ACTION_PERFORM = 6,       /* name, pair */
  CE_ACTION_PASS_KEY = 7,
  CE_ACTION_DRAW = 8,          /* action_code, box, value, pair; numbers in list 4 */
  CE_ACTION_PIXEL = 9,         /* action_code: 0 pointer, 4 key, 1-3 other steps */
  CE_ACTION_OPERATION = 10,    /* name, nums; further numbers in the action list */
  CE_ACTION_CROP = 50          /* action_code, box, value, pair; numbers in list 50 */
};

/* CeAnswer.flags */
#define CE_FLAG_CAMERA 0x1u
#define CE_FLAG_DRAG 0x2u
#define CE_FLAG_HOVER 0x4u
#define CE_FLAG_HOVER_CLOSED 0x8u
#define CE_FLAG_MEASURES 0x10u
#define CE_FLAG_SELECTION 0x20u
#define CE_FLAG_GESTURE_BEGIN 0x40u
#define CE_FLAG_GESTURE_END 0x80u
#define CE_FLAG_SNAP_TARGETS 0x100u
#define CE_FLAG_TOOL 0x200u
#define CE_FLAG_SET_SCALE_TOOL 0x400u
#define CE_FLAG_SCALE_TOOL 0x800u
#define CE_FLAG_SET_SPACE 0x1000u
#define CE_FLAG_SPACE 0x2000u
#define CE_FLAG_MOVE_CORE 0x4000u
#define CE_FLAG_CARRIED 0x8000u
#define CE_FLAG_SELECTION_MODE_SHIFT 16
#define CE_FLAG_SELECTION_MODE_MASK 0xFF0000u
#define CE_FLAG_BRUSH_FX 0x100000u
#define CE_FLAG_BRUSH_STROKE 0x200000u

/* CeAnswer.xform_state */
#define CE_XFORM_LEAVE 0u
#define CE_XFORM_CLEAR 1u
#define CE_XFORM_SET 3u

/* Answer lists (ce_app_answer_list): 0 selection rows, 1 hover outline (x, y pairs), 2 measures
 * (a.x, a.y, b.x, b.y, value), 3 carried rows, 4 draw numbers, 50 crop numbers, any other number
 * the action's list. */
#define CE_LIST_SELECTION 0u
#define CE_LIST_HOVER 1u
#define CE_LIST_MEASURES 2u
#define CE_LIST_CARRIED 3u
#define CE_LIST_DRAW 4u
#define CE_LIST_ACTION 5u
#define CE_LIST_CROP 50u

/* The answer to one event, 344 bytes. Fields the action and flags do not name are 0, except
 * action_code (all ones without a code) and cursor. Texts are NUL-terminated, at most 31 bytes. */
typedef struct CeAnswer {
  uint32_t handled;
  uint32_t action;
  uint32_t action_code;
  uint32_t gesture;      /* 0 none, 1 move, 2 marquee, 3 pan, 4 hand pan, 11 resize, 12 rotate,
                            13 spacing, 14 smart gap, 15 smart ring, 16 corner radius */
  int32_t cursor;        /* negative: leave the cursor */
  uint32_t cursor_hover; /* the select tool's hover test chose the cursor */
  uint32_t flags;
  uint32_t tool;         /* tool to switch to (CE_FLAG_TOOL) */
  double camera[3];      /* x, y, zoom (CE_FLAG_CAMERA) */
  double drag[2];        /* drag offset (CE_FLAG_DRAG) */
  double at[2];          /* the event's board point */
  double box[4];
  double value;
  double pair[2];
  char name[32];
  char gesture_name[32]; /* CE_FLAG_GESTURE_BEGIN */
  double nums[8];
  double xform[8];       /* ax, ay, th, sx, sy, px, py, phi */
  uint32_t xform_state;  /* CE_XFORM_* */
  uint32_t pad;
} CeAnswer;

#ifdef __cplusplus
#define CE_INPUT_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CE_INPUT_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

CE_INPUT_ASSERT(sizeof(CeEvent) == 152, "CeEvent is 152 bytes");
CE_INPUT_ASSERT(offsetof(CeEvent, stage) == 4, "CeEvent.stage");
CE_INPUT_ASSERT(offsetof(CeEvent, button) == 8, "CeEvent.button");
CE_INPUT_ASSERT(offsetof(CeEvent, clicks) == 12, "CeEvent.clicks");
CE_INPUT_ASSERT(offsetof(CeEvent, key) == 16, "CeEvent.key");
CE_INPUT_ASSERT(offsetof(CeEvent, tool) == 20, "CeEvent.tool");
CE_INPUT_ASSERT(offsetof(CeEvent, view) == 24, "CeEvent.view");
CE_INPUT_ASSERT(offsetof(CeEvent, delta) == 40, "CeEvent.delta");
CE_INPUT_ASSERT(offsetof(CeEvent, camera) == 56, "CeEvent.camera");
CE_INPUT_ASSERT(offsetof(CeEvent, zoom) == 72, "CeEvent.zoom");
CE_INPUT_ASSERT(offsetof(CeEvent, size) == 80, "CeEvent.size");
CE_INPUT_ASSERT(offsetof(CeEvent, mods) == 96, "CeEvent.mods");
CE_INPUT_ASSERT(offsetof(CeEvent, context) == 104, "CeEvent.context");
CE_INPUT_ASSERT(offsetof(CeEvent, selected) == 112, "CeEvent.selected");
CE_INPUT_ASSERT(offsetof(CeEvent, label) == 120, "CeEvent.label");
CE_INPUT_ASSERT(offsetof(CeEvent, has_at) == 128, "CeEvent.has_at");
CE_INPUT_ASSERT(offsetof(CeEvent, at) == 136, "CeEvent.at");

CE_INPUT_ASSERT(offsetof(CeAnswer, cursor) == 16, "CeAnswer.cursor");
CE_INPUT_ASSERT(offsetof(CeAnswer, camera) == 32, "CeAnswer.camera");
CE_INPUT_ASSERT(offsetof(CeAnswer, drag) == 56, "CeAnswer.drag");
CE_INPUT_ASSERT(offsetof(CeAnswer, at) == 72, "CeAnswer.at");
CE_INPUT_ASSERT(offsetof(CeAnswer, box) == 88, "CeAnswer.box");
CE_INPUT_ASSERT(offsetof(CeAnswer, value) == 120, "CeAnswer.value");
CE_INPUT_ASSERT(offsetof(CeAnswer, pair) == 128, "CeAnswer.pair");
CE_INPUT_ASSERT(offsetof(CeAnswer, name) == 144, "CeAnswer.name");
CE_INPUT_ASSERT(offsetof(CeAnswer, gesture_name) == 176, "CeAnswer.gesture_name");
CE_INPUT_ASSERT(offsetof(CeAnswer, nums) == 208, "CeAnswer.nums");
CE_INPUT_ASSERT(offsetof(CeAnswer, xform) == 272, "CeAnswer.xform");
CE_INPUT_ASSERT(offsetof(CeAnswer, xform_state) == 336, "CeAnswer.xform_state");
CE_INPUT_ASSERT(sizeof(CeAnswer) == 344, "CeAnswer is 344 bytes");

#undef CE_INPUT_ASSERT

#ifdef __cplusplus
}
#endif

#endif
