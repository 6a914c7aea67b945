/* Plug-in run exports: one run of one plug-in command behind a CePluginRun handle. The board
 * requests the run queues are drained into an open board session by ce_plugin_pump, one edit per
 * pump, in the order they were queued. Strings returned here are freed with
 * ce_plugin_string_free. */
#ifndef ZEFRA_ENGINE_CE_PLUGIN_H
#define ZEFRA_ENGINE_CE_PLUGIN_H

#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_core.h"

CE_BEGIN_DECLS

typedef struct CePluginRun CePluginRun;

/* A run of the plug-in in `folder` with its settings (a JSON object, every key optional); never
 * null: a run that cannot start holds its error and its first pump reports it as ended. Free
 * with ce_plugin_free. */
CE_API CePluginRun* ce_plugin_run(const char* folder, const char* settings_json);
/* Drains the run's queued board requests into the session until one edit made a change; the
 * answer object carries "delta" and "label" for that edit, the logs, and "done". Null when run
 * or session is null. */
CE_API char* ce_plugin_pump(CePluginRun* run, CeSession* session, const char* selection_json,
                            const char* view_json);
/* True when the next pump has something to report; false for null. */
CE_API bool ce_plugin_waiting(CePluginRun* run);
/* Releases the run; null does nothing. */
CE_API void ce_plugin_free(CePluginRun* run);
CE_API void ce_plugin_string_free(char* text);

CE_END_DECLS

#endif
