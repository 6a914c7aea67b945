/* The canvas renderer's C interface: an engine handle that owns a render thread and its GPU
 * context, the element table the shell keeps in step with the board, hit and selection queries,
 * and statistics. Usable from C11. Exports never report errors: null arrays and zero counts mean
 * empty, rows out of range are skipped, and nothing unwinds into the caller.
 *
 * Families: lifecycle; element table; table edits; reconciliation; queries; statistics and
 * read-back; mode hand-over; paints, masks and blurred layers; camera, drag and animations;
 * texture streaming.
 */
#ifndef ZEFRA_ENGINE_CE_RENDER_H
#define ZEFRA_ENGINE_CE_RENDER_H

#include "zefra_engine/ce_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One canvas renderer; made by ce_create, freed by ce_destroy. */
typedef struct CeEngine CeEngine;

/* A native window to draw into: an X11 Display* and Window. */
typedef struct CeNativeWindow {
  void* display;
  uint64_t window;
} CeNativeWindow;

/* One board element as the renderer draws it (128 bytes, C layout, little-endian). */
typedef struct CeElement {
  double x, y, w, h;     /* unturned box, board points */
  double angle;          /* radians about the box centre */
  float opacity;
  uint32_t flags;        /* 1 video or animated picture, 2 text, 4 frame, 8 line or arrow */
  uint32_t shape;        /* 0 picture or no vector shape, 1 rect, 2 ellipse, 3 diamond, 4 path */
  uint32_t fill, stroke; /* packed RGBA, red in the low byte */
  float stroke_w, radius;
  uint32_t stroke_style; /* 0 solid, 1 dashed, 2 dotted */
  uint32_t flip;         /* bit 0 mirror in x, bit 1 mirror in y */
  float crop_x, crop_y, crop_w, crop_h; /* shown part of the source in 0..1; set when crop_w > 0 */
  float clip_x0, clip_y0, clip_x1, clip_y1; /* x0 >= x1 or y0 >= y1: no clip */
  float crop_angle;
  float clip_r[4];
} CeElement;

/* Renderer statistics (144 bytes). */
typedef struct CeStats {
  uint64_t frames;
  uint64_t dropped;
  uint64_t active_frames;
  double cpu_ms_last;
  double cpu_ms_max;
  double interval_ms_max;
  uint32_t drawn;
  uint32_t blank;
  uint64_t blank_frames;
  uint32_t inflight;
  uint32_t demand;
  uint32_t warm_left;
  uint32_t pool_used[5];
  uint32_t pool_cap[5];
  double upload_mb;
  double gpu_mb;
  uint32_t soft;
} CeStats;

/* One paint-trace entry (12 bytes). */
typedef struct CePaintTrace {
  uint32_t frame;
  int32_t code;
  uint32_t value;
} CePaintTrace;

/* What ce_mode_probe fills (64 bytes). */
typedef struct CeModeProbe {
  uint64_t pictures;
  uint64_t opaque;
  uint64_t animations;
  double hidden;
  double cam_x, cam_y, zoom;
  uint64_t rows;
} CeModeProbe;

/* One texture demand: the row and the tier it lacks (8 bytes). */
typedef struct CeDemand {
  uint32_t elem;
  uint32_t tier;
} CeDemand;

/* ---- Lifecycle ---------------------------------------------------------------------------- */

/* New engine drawing into `window` (null: an offscreen surface). Returns null when no GPU context
 * can be made; free with ce_destroy. Size 0 is taken as 1; a refresh rate not above 0 as 60. */
CE_API CeEngine* ce_create(const CeNativeWindow* window, uint32_t width, uint32_t height,
                              double scale, double refresh_hz);
/* Stops and joins the render thread and frees the engine; null is ignored. */
CE_API void ce_destroy(CeEngine* engine);
/* New drawable size in device pixels (at least 1) and scale (kept unless positive and finite). */
CE_API void ce_resize(CeEngine* engine, uint32_t width, uint32_t height, double scale);
/* Marks the rows' textures stale so they are fetched again. */
CE_API void ce_invalidate(CeEngine* engine, const uint32_t* rows, size_t count);
/* Canvas background, RGBA bytes with red in the low byte. */
CE_API void ce_set_background(CeEngine* engine, uint32_t rgba);
/* Application rest level: 0 awake, 1 resting, 2 deep rest (above 2 is 2). */
CE_API void ce_set_rest(CeEngine* engine, uint32_t level);

/* ---- Element table ------------------------------------------------------------------------ */

/* Replaces the whole table with n rows and remakes the texture pools. */
CE_API void ce_set_elements(CeEngine* engine, const CeElement* records, size_t n);
/* Appends n rows. */
CE_API void ce_append_elements(CeEngine* engine, const CeElement* records, size_t n);
/* records[i] replaces row rows[i]; rows out of range are skipped. */
CE_API void ce_update_elements(CeEngine* engine, const uint32_t* rows, const CeElement* records,
                                  size_t n);
/* Copies row `row` to *out; false when out is null or the row does not exist. */
CE_API bool ce_record_at(CeEngine* engine, size_t row, CeElement* out);
/* out[i] receives row rows[i] when it exists; other entries are left untouched. */
CE_API void ce_records_at(CeEngine* engine, const uint32_t* rows, size_t n, CeElement* out);
/* Copies the first min(capacity, rows) rows; returns the row count. */
CE_API size_t ce_copy_elements(CeEngine* engine, CeElement* out, size_t capacity);
/* Line-feed separated ids for rows[i] (or first + i when rows is null) with their kinds. */
CE_API void ce_set_ids(CeEngine* engine, size_t first, const uint32_t* rows, size_t n,
                          const char* ids, const uint8_t* kinds);
/* Row rows[i] shows the textures of targets[i]; target 0xFFFFFFFF or itself removes it. */
CE_API void ce_alias(CeEngine* engine, const uint32_t* rows, const uint32_t* targets, size_t n);
/* Hides the element table (no frames are drawn while hidden). */
CE_API void ce_set_hidden(CeEngine* engine, bool hidden);
/* Rows that move with a drag without being selected; an empty list clears them. */
CE_API void ce_set_carry(CeEngine* engine, const uint32_t* rows, size_t n);

/* ---- Table edits -------------------------------------------------------------------------- */

/* Row start + i takes old row perm[i] (records, when given, overwrite the range in new order). */
CE_API void ce_permute_range(CeEngine* engine, size_t start, const uint32_t* perm,
                                const CeElement* records, size_t count);
/* Drops the rows from n on. */
CE_API void ce_truncate_elements(CeEngine* engine, size_t n);
/* Sets the boxes (x, y, w, h per row) of the given rows; end_drag also ends the live drag. */
CE_API void ce_move_elements(CeEngine* engine, const uint32_t* rows, const double* boxes,
                                size_t n, bool end_drag);

/* ---- Reconciliation ----------------------------------------------------------------------- */

/* New table of n rows; order[i] is the old row new row i continues (else a new row). */
CE_API void ce_reconcile(CeEngine* engine, const int64_t* order, const CeElement* records,
                            size_t n);
/* As ce_reconcile, but records holds only the k new rows; too few records change nothing. */
CE_API void ce_splice(CeEngine* engine, const int64_t* order, size_t n,
                         const CeElement* records, size_t k);

/* ---- Queries ------------------------------------------------------------------------------ */

/* Replaces the selection with the valid rows, sorted and without duplicates. */
CE_API void ce_set_selection(CeEngine* engine, const uint32_t* rows, size_t n);
/* Copies the first min(capacity, length) selected rows; returns the selection's length. */
CE_API size_t ce_selection(CeEngine* engine, uint32_t* out, size_t capacity);
/* Row of the top-most picture below `limit` under (px, py), or -1; out gets its (u, v). */
CE_API int64_t ce_picture_at(CeEngine* engine, size_t limit, double px, double py,
                                double* out);
/* Length of the row's id, or -1 without an id entry; writes id and NUL when length < capacity. */
CE_API int64_t ce_id_at(CeEngine* engine, size_t row, char* buffer, size_t capacity);
/* New text of the rows' ids joined by line feeds; null when an id holds a NUL byte. The caller
 * frees it with free() (the same as ce_core_string_free). */
CE_API char* ce_ids_of(CeEngine* engine, const uint32_t* rows, size_t n);

/* ---- Statistics and read-back ------------------------------------------------------------- */

/* Copies the statistics into *out (pool_used read live). */
CE_API void ce_stats(CeEngine* engine, CeStats* out);
/* Zeroes the statistics except warm_left, pool_cap and gpu_mb. */
CE_API void ce_reset_stats(CeEngine* engine);
/* Renders the next frame and copies its BGRA pixels; false on a short buffer or after 10 s. */
CE_API bool ce_snapshot(CeEngine* engine, uint8_t* dst, size_t dst_len, uint32_t* out_width,
                           uint32_t* out_height);
/* Drops any paint trace; `on` starts a new one from row `first_row`. */
CE_API void ce_paint_trace(CeEngine* engine, uint64_t first_row, bool on);
/* Moves up to cap trace entries to out (null out: count only); returns the number copied. */
CE_API size_t ce_paint_trace_take(CeEngine* engine, CePaintTrace* out, size_t cap);
/* Flat dump of kind 0 (glyphs per row); returns the total, copies min(cap, total) values. */
CE_API size_t ce_audit_drawn(CeEngine* engine, uint32_t kind, double* out, size_t cap);
/* Test switch: while on, the render thread acquires no drawable. */
CE_API void ce_test_no_drawables(CeEngine* engine, bool on);

/* ---- Mode hand-over ----------------------------------------------------------------------- */

/* Starts a mode switch; returns its id (1 for the first). */
CE_API uint64_t ce_mode_switch_begin(CeEngine* engine);
/* True when no later switch has begun since `id`. */
CE_API bool ce_mode_switch_live(CeEngine* engine, uint64_t id);
/* Counts the pictures in the view; out may be null. */
CE_API void ce_mode_probe(CeEngine* engine, CeModeProbe* out, double view_width,
                             double view_height);

/* ---- Paints, masks and blurred layers ------------------------------------------------------ */

/* Sets the row's paint block (floor(count / 4) four-float records); fewer than 12 floats or a
 * null array clears it. Rows beyond the table are ignored. */
CE_API void ce_set_paint(CeEngine* engine, uint32_t row, const float* floats, size_t count);
/* Per row: the masking row (-1 none) and the row's own mask kind (0 none, 2 luminance, other
 * coverage). A null array clears both lists. */
CE_API void ce_set_masks(CeEngine* engine, const int32_t* mask_of, const uint8_t* kinds,
                            size_t count);
/* Per row the blurred layer it belongs to (-1 none), and each layer's radius in board points
 * (a later pair of one id wins). */
CE_API void ce_set_blur_groups(CeEngine* engine, const int32_t* groups, size_t group_count,
                                  const uint32_t* ids, const float* radii, size_t pair_count);
/* The row whose image fill shows its whole picture behind the crop (no row: none). */
CE_API void ce_set_fill_ghost(CeEngine* engine, uint32_t row);
/* Dims the rows below row_count except `spared`: listed rows at `flagged_opacity`, the others at
 * `other_opacity`; row_count 0 ends dimming. */
CE_API void ce_set_dim(CeEngine* engine, uint32_t row_count, uint32_t spared,
                          const uint32_t* flagged, size_t flagged_count, float flagged_opacity,
                          float other_opacity);

/* ---- Camera, drag and animations ---------------------------------------------------------- */

/* Sets the camera (top-left board point, zoom) at once; the running glide's own target lets the
 * glide go on, any other value ends it. */
CE_API void ce_set_camera(CeEngine* engine, double x, double y, double zoom);
/* Glides from the camera to target (x, y, zoom; null: nothing) in `seconds` for a view of the
 * given size in points; a duration or view size not above 0 jumps. */
CE_API void ce_camera_glide(CeEngine* engine, const double* target, double seconds,
                               double view_width, double view_height);
/* Steps the glide and copies the camera (x, y, zoom) to out (may be null); true while a glide
 * runs. */
CE_API bool ce_camera_now(CeEngine* engine, double* out);
/* Steps and ends the glide where it is; copies the camera out; true when one was running. */
CE_API bool ce_camera_stop(CeEngine* engine, double* out);
/* Replaces the guide lines with count segments (x0, y0, x1, y1 each); 0 or null clears them. */
CE_API void ce_set_guides(CeEngine* engine, const double* segments, size_t count);
/* Live move offset of the dragged and carried rows, board points. */
CE_API void ce_set_drag(CeEngine* engine, double dx, double dy);
/* Live transform of the dragged rows: pivot, scale-axis angle, scales, rotation centre and
 * angle; present 0 removes it. */
CE_API void ce_set_xf(CeEngine* engine, uint32_t present, double px, double py, double axis,
                         double sx, double sy, double rx, double ry, double angle);
/* Writes the final rows of a drag and ends the live drag (offset, transform, guides). */
CE_API void ce_commit_drag(CeEngine* engine, const uint32_t* rows, const CeElement* records,
                              size_t count);
/* Animates the rows from the given boxes (x, y, w, h each) to their own; bit 0 of hold waits
 * for ce_animate_go. */
CE_API void ce_animate(CeEngine* engine, const uint32_t* rows, const double* from, size_t count,
                          uint32_t hold, double seconds);
/* Animates the rows from `from` to `to` boxes. */
CE_API void ce_animate_to(CeEngine* engine, const uint32_t* rows, const double* from,
                             const double* to, size_t count, double seconds);
/* As ce_animate_to with a per-row delay in seconds and a quintic ease. */
CE_API void ce_animate_to_staggered(CeEngine* engine, const uint32_t* rows, const double* from,
                                       const double* to, const double* delays, size_t count,
                                       double seconds);
/* Fades the rows in at their own boxes after a per-row delay. */
CE_API void ce_animate_fade(CeEngine* engine, const uint32_t* rows, const double* delays,
                               size_t count, double seconds);
/* Starts every held animation now. */
CE_API void ce_animate_go(CeEngine* engine);
/* Removes every animation. */
CE_API void ce_animate_cancel(CeEngine* engine);

/* ---- Texture streaming -------------------------------------------------------------------- */

/* Hands out up to capacity demands with tiers in [lowest, highest], most urgent first; 0 while
 * resting. Each is answered once: ce_upload, ce_upload_failed or ce_upload_dropped. */
CE_API size_t ce_poll_demand_tiers(CeEngine* engine, CeDemand* out, size_t capacity,
                                      uint32_t lowest, uint32_t highest);
/* Whether a handed-out demand is still wanted (tiers 0 and 1 always); false releases it. */
CE_API bool ce_still_wanted(CeEngine* engine, uint32_t row, uint32_t tier);
/* Queues a picture texture (BGRA, premultiplied) for a demand in flight; a picture larger than
 * the tier's slot marks the row failed. */
CE_API void ce_upload(CeEngine* engine, uint32_t row, uint32_t tier, uint32_t width,
                         uint32_t height, const uint8_t* pixels, size_t bytes_per_row);
/* Queues a 256 x 256 sprite sheet of columns x rows frames. */
CE_API void ce_upload_sprite(CeEngine* engine, uint32_t row, uint32_t columns, uint32_t rows,
                                const uint8_t* pixels, size_t bytes_per_row);
/* Queues one video frame (luma plane and interleaved chroma plane at half size); high 1 uses
 * the large video pool. Odd sizes are rounded down; zero, too large or missing planes are
 * ignored. */
CE_API void ce_upload_video(CeEngine* engine, uint32_t row, uint32_t high, uint32_t width,
                               uint32_t height, const uint8_t* luma, size_t luma_bytes_per_row,
                               const uint8_t* chroma, size_t chroma_bytes_per_row);
/* The texture will never come: the row is not asked again until invalidated. */
CE_API void ce_upload_failed(CeEngine* engine, uint32_t row, uint32_t tier);
/* The demand is given up; it may be asked again. */
CE_API void ce_upload_dropped(CeEngine* engine, uint32_t row, uint32_t tier);

#ifdef __cplusplus
}
#endif

#endif
