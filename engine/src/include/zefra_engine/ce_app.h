/* The board index of the canvas input state machine: one index row per row of the renderer's
 * element table, kept the same length and order by the table exports; the shell fills the rows'
 * contents. Usable from C11.
 *
 * Families: records; filling the index.
 */
#ifndef ZEFRA_ENGINE_CE_APP_H
#define ZEFRA_ENGINE_CE_APP_H

#include "zefra_engine/ce_render.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ------------------------------------------------------------------------------ */

/* One board index row (152 bytes, C layout, little-endian). Its text fields, points and layout
 * guides travel beside a batch of records (see ce_app_items). */
typedef struct CeAppItem {
  double x, y, w, h;   /* box, board units */
  double angle;        /* radians */
  double stroke_w;
  uint32_t kind;       /* element kind: image 0 ... model 18 */
  uint32_t flags;      /* 0x1 locked, 0x2 hidden, 0x4 no fill, 0x8 no stroke, 0x10 no text,
                          0x20 auto layout, 0x40 boolean result, 0x80 boolean source, 0x100 keeps
                          aspect, 0x200 shape with text, 0x400 absolute child, 0x800 link,
                          0x1000 text links, 0x2000 elbow route, 0x4000 round route */
  uint32_t npoints;    /* points this row takes from the points buffer */
  uint32_t pad;
  double radii[4];     /* corner radii */
  uint32_t al_dir;     /* auto layout: 0 none, 1 horizontal, 2 vertical, 3 grid */
  uint32_t al_wrap;
  double al_gap;
  double padding[4];
  uint32_t nguides;    /* layout guides this row takes from the guide buffer */
  uint32_t pad2;
} CeAppItem;

/* ---- Filling the index -------------------------------------------------------------------- */

/* Writes count index rows: items[k] goes to rows[k], or to start + k when rows is null. `text`
 * holds one line per item: id, frame id, start binding, end binding, then group ids, separated
 * by tabs (empty: none). `points` holds 2 x npoints numbers per item and `guides` 11 x nguides
 * (kind, count, size, gutter, offset, alignment, red, green, blue, alpha, visible), in item
 * order. Nothing happens when count is 0 or text or items is null; rows outside the index are
 * skipped. */
CE_API void ce_app_items(CeEngine* engine, uint32_t start, const uint32_t* rows, size_t count,
                         const CeAppItem* items, const char* text, const double* points,
                         const double* guides);
/* Sets the boxes of existing index rows: six numbers per row (x, y, w, h, angle, stroke width).
 * Nothing happens when rows or boxes is null while count is not 0. */
CE_API void ce_app_boxes(CeEngine* engine, const uint32_t* rows, size_t count,
                         const double* boxes);

#ifdef __cplusplus
}
#endif

#endif
