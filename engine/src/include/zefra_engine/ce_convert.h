/* Converter exports: one-shot calls that need no handle. Each takes one text, hands it to one
 * function of the board library (imports, links, media probing, SVG, export planning, shape
 * networks, connectors) and returns its answer, a new string freed with ce_core_string_free, or
 * null when the input is unreadable or the function has no answer. */
#ifndef ZEFRA_ENGINE_CE_CONVERT_H
#define ZEFRA_ENGINE_CE_CONVERT_H

#include "zefra_engine/ce_base.h"

CE_BEGIN_DECLS

/* ---- Import and links ------------------------------------------------------------------------ */

/* Answers one import-flow request (failures inside the answer), or null. Free with
 * ce_core_string_free. */
CE_API char* ce_import(const char* request_json);
/* The tracks and first frame of the video media a request names, or null. Free with
 * ce_core_string_free. */
CE_API char* ce_media_peek(const char* request_json);
/* The facts of a link's site; the link is plain text, not JSON. Null on failure. Free with
 * ce_core_string_free. */
CE_API char* ce_link_info(const char* link);
/* The media links of a fetched site page, or null. Free with ce_core_string_free. */
CE_API char* ce_link_page(const char* request_json);

/* ---- Export planning and SVG ----------------------------------------------------------------- */

/* The export plan of the layers a request selects, or null. Free with ce_core_string_free. */
CE_API char* ce_export_plan(const char* request_json);
/* The rows of an export list, or null. Free with ce_core_string_free. */
CE_API char* ce_export_rows(const char* request_json);
/* What an SVG export of the requested elements needs, or null. Free with ce_core_string_free. */
CE_API char* ce_svg_needs(const char* request_json);
/* The SVG text (not JSON) of the requested elements, or null when there is nothing to write. Free
 * with ce_core_string_free. */
CE_API char* ce_svg_export(const char* request_json);
/* Imports {"svg", "name", "x", "y", "width"} as elements: {"elements": [...]}, {"error": ...} or
 * {"error": ..., "refused": true}; null only for unreadable input. Free with
 * ce_core_string_free. */
CE_API char* ce_svg_import(const char* request_json);

/* ---- Shapes and connectors ------------------------------------------------------------------- */

/* The vector network of an element record, or null for kinds without an outline. Free with
 * ce_core_string_free. */
CE_API char* ce_shape_network(const char* element_json);
/* The element of {"element", "points"} refitted around the points, or null. Free with
 * ce_core_string_free. */
CE_API char* ce_path_box(const char* request_json);
/* The connector of {"connector", "targets", "ends", "bendTo"} bent or rerouted, or null. Free with
 * ce_core_string_free. */
CE_API char* ce_connector_route(const char* request_json);

CE_END_DECLS

#endif
