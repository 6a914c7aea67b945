/* What every family of the engine's C interface shares: the export macro, C linkage, and the call
 * frame (freeing what the library returns, and the shell's text callbacks).
 *
 * The rules every export keeps:
 * - Text in is NUL-terminated UTF-8 that the library reads during the call only. A null pointer,
 *   bytes that are not UTF-8, or (where JSON is expected) anything but one JSON value with only
 *   whitespace around it is refused with the export's failure result.
 * - Text out is a new NUL-terminated string: compact JSON with object keys in ascending byte order,
 *   unless the export says otherwise. The caller hands it back to ce_core_string_free once.
 * - Handles are opaque; a null handle is accepted everywhere and answers the failure result.
 * - Failure results are null, false, 0 or no effect. No failure unwinds into the caller; an
 *   export that contains an internal fault writes one line to standard error:
 *   "engine: <export> failed (a panic, caught): <message>".
 * - Caller buffers hold 64-bit doubles without padding; a buffer is only used during the call. */
#ifndef ZEFRA_ENGINE_CE_BASE_H
#define ZEFRA_ENGINE_CE_BASE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#define CE_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define CE_BEGIN_DECLS extern "C" {
#define CE_END_DECLS }
#else
#define CE_BEGIN_DECLS
#define CE_END_DECLS
#endif

CE_BEGIN_DECLS

/* ---- Call frame ------------------------------------------------------------------------------ */

/* The shell's text measure: writes the width and height of the element (a JSON text element
 * record) laid out at most max_width wide (-1: no limit). What it leaves unwritten counts 0. */
typedef void (*CeTextMeasureFn)(const char* element_json, double max_width, double* out_width,
                                double* out_height);
/* The shell's first baseline of the element in a box of that size. What it leaves unwritten
 * counts as the box height. */
typedef void (*CeTextBaselineFn)(const char* element_json, double box_width, double box_height,
                                 double* out_baseline);

/* Releases a string the library returned. Null does nothing. */
CE_API void ce_core_string_free(char* text);
/* The same as ce_core_string_free. */
CE_API void ce_gm_free(char* text);
/* Releases an array of doubles the library returned, given its count. Null or 0 does nothing. */
CE_API void ce_doubles_free(double* items, uint64_t count);
/* Lays out board text with the shell's measure from now on. Only the first registration counts;
 * register before the first session opens. */
CE_API void ce_core_set_text_measure(CeTextMeasureFn measure);
/* Takes first baselines from the shell from now on. Only the first registration counts. */
CE_API void ce_core_set_text_baseline(CeTextBaselineFn baseline);

CE_END_DECLS

#endif
