/* Vector and line geometry exports: the outlines of a vector element as SVG path data for the
 * shell, and the body and head outlines of lines and arrows for the shell's rasteriser and for
 * the renderer's vector source table. */
#ifndef ZEFRA_ENGINE_CE_VECTOR_H
#define ZEFRA_ENGINE_CE_VECTOR_H

#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_render.h"

CE_BEGIN_DECLS

/* ---- Vector elements ------------------------------------------------------------------------- */

/* {"all", "evenOdd", "fill"}: the SVG path data of a vector element record's stored network
 * (its fill and every segment), or null for unreadable input or an element without a network.
 * Free with ce_core_string_free. */
CE_API char* ce_vector_svg(const char* element_json);

/* ---- Lines and arrows ------------------------------------------------------------------------ */

/* Points are `count` (x, y) pairs in the line's own coordinates; caps are the arrowhead kinds
 * (0 none, 1 arrow, 2 triangle, 3 dot, 4 bar; 5 and above read as 0); the low bit of `curved`
 * asks for a smooth curve through the points. */

/* The body's SVG path data, a line feed and the filled heads' path data (empty without heads),
 * or null with fewer than two points. Free with ce_core_string_free. */
CE_API char* ce_line_paths(const double* points, size_t count, int32_t curved, uint32_t start_cap,
                           uint32_t end_cap, double width);
/* Puts the line's outlines as the vector source of row `index` (none with fewer than two points),
 * drawn in a w by h box; an index beyond the table changes nothing. */
CE_API void ce_set_line(CeEngine* engine, uint32_t index, const double* points, size_t count,
                        int32_t curved, uint32_t start_cap, uint32_t end_cap, double width,
                        double w, double h);

CE_END_DECLS

#endif
