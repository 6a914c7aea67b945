/* The canvas input road: one CeEvent per pointer, scroll, magnify, key and tool event goes to the
 * engine's input state machine through ce_input, which fills a CeAnswer and keeps number lists for
 * ce_app_answer_list; the board index the state machine hit-tests against is filled and asked
 * through the ce_app_* exports below. Usable from C11.
 *
 * Every export takes the engine handle made by ce_create (except ce_app_zoom), is called from the
 * main thread, and holds the engine's input lock for its own call only. Caller buffers: the
 * export returns the full count and copies at most `cap` values; a null buffer copies nothing.
 * Rows are positions in the renderer's element table. "None" is all ones.
 *
 * Families: input events and answer lists; board index; picking and queries; carrying, grips and
 * zoom; back to content. */
#ifndef ZEFRA_ENGINE_CE_APP_H
#define ZEFRA_ENGINE_CE_APP_H

#include "zefra_app/ce_input.h"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_render.h"

CE_BEGIN_DECLS

/* One board element as the board index knows it (152 bytes, C layout, little-endian). */
typedef struct CeAppItem {
  double x, y, w, h; /* box, board units */
  double angle;      /* radians */
  double stroke_w;
  uint32_t kind;     /* element kind: image 0, video 1, gif 2, rectangle 3, ellipse 4, diamond 5,
                        line 6, arrow 7, freedraw 8, text 9, note 10, frame 11, web 12, audio 13,
                        vector 14, polygon 15, star 16, file 17, model 18 */
  uint32_t flags;    /* 0x1 locked, 0x2 hidden, 0x4 no fill, 0x8 no stroke, 0x10 no text,
                        0x20 auto layout, 0x40 boolean result, 0x80 boolean source, 0x100 keeps
                        aspect, 0x200 shape with text, 0x400 absolute child, 0x800 link,
                        0x1000 text links, 0x2000 elbow route, 0x4000 round route */
  uint32_t npoints;  /* x, y pairs this item takes from the points array */
  uint32_t pad;
  double radii[4];   /* corner radii */
  uint32_t al_dir;   /* auto layout: 0 none, 1 horizontal, 2 vertical, 3 grid */
  uint32_t al_wrap;
  double al_gap;
  double padding[4];
  uint32_t nguides;  /* layout guides this item takes from the guides array (11 numbers each:
                        type, count, three measures, alignment, red, green, blue, alpha,
                        visible) */
  uint32_t pad2;
} CeAppItem;

#ifdef __cplusplus
static_assert(sizeof(CeAppItem) == 152, "CeAppItem is 152 bytes");
#else
_Static_assert(sizeof(CeAppItem) == 152, "CeAppItem is 152 bytes");
#endif

/* ---- Input events and answer lists ------------------------------------------------------- */

/* Feeds one event (chars: the key characters, NUL-terminated UTF-8 or null; invalid bytes are
 * replaced) and fills the whole *out. Returns the state machine's own handled decision; false,
 * touching nothing, when event or out is null. */
CE_API bool ce_input(CeEngine* engine, const CeEvent* event, const char* chars, CeAnswer* out);
/* Full length of answer list `which` (CE_LIST_*; any number but 0-4 and 50 is the action's list);
 * copies the first min(cap, length) numbers to dst when dst is not null. A list keeps its content
 * until an answer replaces it. */
CE_API size_t ce_app_answer_list(CeEngine* engine, uint32_t which, double* dst, size_t cap);

/* ---- Board index ------------------------------------------------------------------------- */

/* Writes n items into the index at rows[i] (rows null: start, start + 1, ...). ids holds one
 * line per item: id, parent frame id, start id, end id, then group ids, separated by tabs (empty
 * fields mean none). points and guides are consumed in item order. Null ids or items, or n 0,
 * do nothing; fewer lines than n build only that many items. */
CE_API void ce_app_items(CeEngine* engine, uint32_t start, const uint32_t* rows, size_t n,
                         const CeAppItem* items, const char* ids, const double* points,
                         const double* guides);
/* Moves and resizes rows: six numbers per row (x, y, w, h, angle, stroke width). Rows beyond
 * the index are ignored. */
CE_API void ce_app_boxes(CeEngine* engine, const uint32_t* rows, size_t n, const double* boxes);
/* Replaces the index's selection (null: none). */
CE_API void ce_app_select(CeEngine* engine, const uint32_t* rows, size_t n);
/* Sends n (flag, position) pairs the move snaps to; a nonzero flag marks the guide's axis. */
CE_API void ce_app_snap_targets(CeEngine* engine, const double* values, size_t n);

/* ---- Picking and queries ----------------------------------------------------------------- */

/* Top-most row at the board point within the tolerance, or all ones. */
CE_API uint64_t ce_app_hit(CeEngine* engine, double x, double y, double tolerance);
/* Rows a click on `row` selects (mode < 0: the next element below; 0 single, 1 double click),
 * count returned; all ones when the row is out of range or nothing is picked. */
CE_API uint64_t ce_app_pick(CeEngine* engine, size_t row, uint32_t deep, int32_t mode,
                            uint32_t* dst, size_t cap);
/* Rows the grid finds near the rectangle (origin and size, board units). */
CE_API size_t ce_app_near(CeEngine* engine, uint32_t* dst, size_t cap, double x, double y,
                          double width, double height);
/* Rows under the board point, in the index's order. */
CE_API size_t ce_app_layers_under(CeEngine* engine, uint32_t* dst, size_t cap, double x, double y,
                                  double zoom);
/* Bounds of all content (x, y, width, height, width and height positive); false, out untouched,
 * without content or with a null out. */
CE_API bool ce_app_bounds(CeEngine* engine, double* out);
/* Lines and arrows attached to a carried element and not carried themselves. */
CE_API size_t ce_app_followers(CeEngine* engine, uint32_t* dst, size_t cap);
/* One chrome query for the record `event` (its text empty): type 0 corner-radius dots (8
 * numbers), 1 spacing pills (5 each), 2 the tidy-up rectangle (4), 3 layout-guide boxes (10 each;
 * key 1 asks for shown guides), 4 spacing values (7; key 1 a gap, label the gap index or padding
 * side, delta x the value), any other type one number: 1 when layout guides follow the zoom.
 * Returns the count (0 for none, and for a null event). */
CE_API int64_t ce_app_query(CeEngine* engine, int32_t type, const CeEvent* event, double* dst,
                            size_t cap);
/* The row of the frame beside which an add-frame control shows for a selection of `count`
 * elements, or all ones. */
CE_API int64_t ce_app_plus_frame(CeEngine* engine, size_t count);

/* One small-tool step `op` (null op: -2) with its numbers, text (null: empty) and rows: at most
 * cap numbers go to dst, the text to out_text cut to out_size - 1 bytes on a UTF-8 boundary and
 * NUL-terminated. Returns the step's code. */
CE_API int64_t ce_app_small(CeEngine* engine, const char* op, const double* nums, size_t n,
                            const char* text, const uint32_t* ints, size_t m, double* dst,
                            size_t cap, char* out_text, size_t out_size);

/* ---- Carrying, grips and zoom ------------------------------------------------------------ */

/* Starts carrying the selection (with frame children); the carried rows. */
CE_API size_t ce_app_carry(CeEngine* engine, uint32_t* dst, size_t cap);
/* Grip under view point (x, y) for camera (x, y, zoom) and the element count: 0-3 kind 0,
 * 4-7 kind 1, 8 kind 2; its five numbers go to out when not null. All ones without a camera or
 * a grip. */
CE_API uint32_t ce_app_grip(CeEngine* engine, const double* camera, size_t count, double* out,
                            double x, double y);
/* The camera (x, y, zoom) after zooming by factor about view point (x, y); zoom stays in
 * [0.002, 40]. Nothing happens when either pointer is null. */
CE_API void ce_app_zoom(const double* camera, double* out, double factor, double x, double y);

/* ---- Back to content --------------------------------------------------------------------- */

/* Lays out the pill (out: x, y, width, height, icon centre x, y, label left, label top);
 * returns the hovered flag. */
CE_API uint8_t ce_app_back_layout(CeEngine* engine, double* out, double view_width,
                                  double view_height, double bottom_inset, double label_width,
                                  double label_height);
/* Pointer over the pill (type 0 move, 1 press, 2 release, 3 leave): bit 0x1 over, 0x2 hover
 * changed, 0x4 pressed changed, 0x8 clicked. */
CE_API uint32_t ce_app_back_pointer(CeEngine* engine, int32_t type, double x, double y);
/* Decides whether the pill shows for camera (x, y, zoom): bit 0x1 shown, 0x2 shown changed. */
CE_API uint32_t ce_app_back_view(CeEngine* engine, const double* camera, uint32_t enabled,
                                 uint32_t appear, double view_width, double view_height);
/* The camera (x, y, zoom) that brings content back into view; returns its kind (0 nothing,
 * 4 all content, other the recent elements' kind). */
CE_API uint32_t ce_app_back_target(CeEngine* engine, double* out, double view_width,
                                   double view_height);
/* Ids of the recently touched elements joined by line feeds, cut to cap - 1 bytes and
 * NUL-terminated; returns the kind noted with them. */
CE_API uint8_t ce_app_back_recent(CeEngine* engine, char* dst, size_t cap);

CE_END_DECLS

#endif
