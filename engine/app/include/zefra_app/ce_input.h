/* Input and answer records of the canvas input call. The shell fills one CeEvent per pointer,
 * scroll, magnify, key, tool or refresh event; the engine's input export hands it to the input
 * state machine and copies the answer into a CeAnswer. Plain C, little-endian, 8-byte aligned;
 * the engine's C header includes this one, so the layouts below are part of the C interface.
 *
 * Index: event kinds and stages; modifier and context bits; CeEvent; CeAction; CeAnswer. */
#ifndef ZEFRA_APP_CE_INPUT_H
#define ZEFRA_APP_CE_INPUT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event kinds (CeEvent.kind). Values above 12 behave as CE_KIND_CURSOR. */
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

/* Action kinds (CeAction.kind). */
enum {
  CE_ACTION_NONE = 0,
  CE_ACTION_OP = 1,
  CE_ACTION_DUPLICATE = 2,
  CE_ACTION_MOVED = 3,
  CE_ACTION_OPEN = 4,
  CE_ACTION_CONTEXT_MENU = 5,
  CE_ACTION_COMMAND = 6,
  CE_ACTION_KEY_PASSED = 7,
  CE_ACTION_TOOL = 8,
  CE_ACTION_CROP = 9,
  CE_ACTION_PIXEL = 10
};

/* The one thing the shell is asked to do. Op and Command carry `name` and `numbers`; Moved carries
 * numbers (x, y, dx, dy, live); Open carries the row in numbers[0]; Tool and Crop carry their
 * output in first, second, box, angle, code and list (absent indexes written as -1); Pixel carries
 * the sub-event in `code` and numbers (phase, modifiers, clicks, x, y, pressed, row). */
typedef struct CeAction {
  int32_t kind;
  int32_t code;
  char name[32];
  double numbers[8];
  double first;
  double second;
  double box[4];
  double angle;
  const double* list; /* owned by the answer */
  uint64_t list_count;
} CeAction;

/* CeAnswer.flags */
#define CE_ANSWER_HANDLED 0x1u
#define CE_ANSWER_SELECT_CURSOR 0x2u
#define CE_ANSWER_ENDED 0x4u
#define CE_ANSWER_BEGAN 0x8u
#define CE_ANSWER_CAMERA 0x10u
#define CE_ANSWER_MOVED_BY 0x20u
#define CE_ANSWER_DRAG_OFFSET 0x40u
#define CE_ANSWER_MARQUEE_VIEW 0x80u
#define CE_ANSWER_TRANSFORM 0x100u
#define CE_ANSWER_SELECTION_TRANSFORM 0x200u
#define CE_ANSWER_MEASURES 0x400u
#define CE_ANSWER_GUIDES 0x800u
#define CE_ANSWER_CARRIED 0x1000u
#define CE_ANSWER_TOOL_CHROME 0x2000u
#define CE_ANSWER_MARQUEE 0x4000u
#define CE_ANSWER_MARQUEE_ROWS 0x8000u
#define CE_ANSWER_HAS_SCALE_MODE 0x10000u
#define CE_ANSWER_SCALE_MODE 0x20000u
#define CE_ANSWER_HAS_SPACE_PAN 0x40000u
#define CE_ANSWER_SPACE_PAN 0x80000u
#define CE_ANSWER_SELECTION_ROWS 0x100000u

/* The answer to one event. Every pointer points into the answer object the input state machine
 * returned and stays valid until that object is dropped (the engine keeps it until the next
 * input call). Chrome paths are encoded as runs of numbers: point count n, packed colour, width,
 * then n x, y pairs. */
typedef struct CeAnswer {
  uint32_t flags;
  int32_t cursor;  /* -1 unchanged */
  int32_t gesture; /* gesture code */
  int32_t tool_switch; /* -1 none */
  double point[2];
  double camera[3];
  double moved_by[2];
  double drag_offset[2];
  double marquee_view[4];
  double marquee[4];
  double transform[8];
  double selection_transform[8];
  int32_t laser;           /* 0 none, 1 begin, 2 move, 3 end */
  int32_t selection_mode;  /* -1 no change, 0 replace, 1 add, 2 remove, 3 toggle */
  double laser_point[2];
  int32_t hover;           /* 0 unchanged, 1 cleared, 2 new outline */
  int32_t hover_closed;
  const double* hover_points; /* x, y pairs */
  uint64_t hover_count;       /* numbers, twice the point count */
  const uint32_t* selection_rows;
  uint64_t selection_count;
  const double* measures;
  uint64_t measures_count;
  const double* guides;
  uint64_t guides_count;
  const uint32_t* carried;
  uint64_t carried_count;
  const uint32_t* marquee_rows;
  uint64_t marquee_rows_count;
  const uint32_t* ring_marks;
  uint64_t ring_marks_count;
  const double* tool_chrome;
  uint64_t tool_chrome_count;
  const char* gesture_name; /* null when absent */
  CeAction action;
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

CE_INPUT_ASSERT(offsetof(CeAction, name) == 8, "CeAction.name");
CE_INPUT_ASSERT(offsetof(CeAction, numbers) == 40, "CeAction.numbers");
CE_INPUT_ASSERT(offsetof(CeAction, first) == 104, "CeAction.first");
CE_INPUT_ASSERT(offsetof(CeAction, box) == 120, "CeAction.box");
CE_INPUT_ASSERT(offsetof(CeAction, angle) == 152, "CeAction.angle");
CE_INPUT_ASSERT(offsetof(CeAction, list) == 160, "CeAction.list");
CE_INPUT_ASSERT(sizeof(CeAction) == 176, "CeAction is 176 bytes");

CE_INPUT_ASSERT(offsetof(CeAnswer, point) == 16, "CeAnswer.point");
CE_INPUT_ASSERT(offsetof(CeAnswer, camera) == 32, "CeAnswer.camera");
CE_INPUT_ASSERT(offsetof(CeAnswer, transform) == 152, "CeAnswer.transform");
CE_INPUT_ASSERT(offsetof(CeAnswer, laser) == 280, "CeAnswer.laser");
CE_INPUT_ASSERT(offsetof(CeAnswer, hover) == 304, "CeAnswer.hover");
CE_INPUT_ASSERT(offsetof(CeAnswer, hover_points) == 312, "CeAnswer.hover_points");
CE_INPUT_ASSERT(offsetof(CeAnswer, gesture_name) == 440, "CeAnswer.gesture_name");
CE_INPUT_ASSERT(offsetof(CeAnswer, action) == 448, "CeAnswer.action");
CE_INPUT_ASSERT(sizeof(CeAnswer) == 624, "CeAnswer is 624 bytes");

#undef CE_INPUT_ASSERT

#ifdef __cplusplus
}
#endif

#endif
