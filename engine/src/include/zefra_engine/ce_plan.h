/* Planning and measuring exports: plain numbers through caller buffers instead of JSON. Every
 * buffer belongs to the caller and is used during the call only; a null buffer writes nothing. */
#ifndef ZEFRA_ENGINE_CE_PLAN_H
#define ZEFRA_ENGINE_CE_PLAN_H

#include "zefra_engine/ce_base.h"

CE_BEGIN_DECLS

/* Places count dropped items (sizes: count (width, height) pairs) around (x, y) within width:
 * centred there when exact, else at the nearest place clear of the occupied rectangles (x, y,
 * width, height each; NaN ones skipped). Writes rectangle i at out[4i]; nothing else is touched. */
CE_API void ce_import_plan(const double* sizes, uint64_t count, bool exact, const double* occupied,
                           uint64_t occupied_count, double* out, double x, double y, double width);
/* The measure lines shown while moving (x, y, width, height) is dragged near target and inside
 * container (either may be null): writes up to 4 lines of (x1, y1, x2, y2, length) into out
 * (20 doubles) and returns how many. */
CE_API uint64_t ce_measures(const double* moving, const double* target, const double* container,
                            double* out);
/* The hue, chroma, light, contrast, saturation and edges of width x height premultiplied RGBA
 * pixels into out (6 doubles); 1 when written, 0 otherwise. */
CE_API int32_t ce_picture_facts(const uint8_t* pixels, uint64_t width, uint64_t height,
                                double* out);

CE_END_DECLS

#endif
