/* Usage statistics fed by the shell. Usable from C11.
 *
 * Every export may be called from any thread, does nothing while usage statistics are off or
 * before their recorder exists, and never reports failure to its caller. */
#ifndef ZEFRA_ENGINE_CE_TEL_H
#define ZEFRA_ENGINE_CE_TEL_H

#include "zefra_engine/ce_base.h"

CE_BEGIN_DECLS

/* One finished canvas gesture: its name (NUL-terminated UTF-8; null is the empty name), frames
 * the renderer drew during it, its duration in seconds, its longest frame time in milliseconds
 * (0 or less when not known) and the screen's highest refresh rate (0 without a screen). */
CE_API void ce_tel_gesture(const char* kind, uint64_t frames, double seconds, double worst_ms,
                           double max_fps);

CE_END_DECLS

#endif
