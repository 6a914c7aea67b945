// The converter exports. Each hands one request to one function of the board library: imports,
// links and media probing, export planning and SVG, shape networks and connectors. Until a
// function is in the board library, its export answers as for an unusable request.
#include "zefra_engine/ce_convert.h"

extern "C" {

CE_API char* ce_import(const char*) {
  return nullptr;
}

CE_API char* ce_media_peek(const char*) {
  return nullptr;
}

CE_API char* ce_link_info(const char*) {
  return nullptr;
}

CE_API char* ce_link_page(const char*) {
  return nullptr;
}

CE_API char* ce_export_plan(const char*) {
  return nullptr;
}

CE_API char* ce_export_rows(const char*) {
  return nullptr;
}

CE_API char* ce_svg_needs(const char*) {
  return nullptr;
}

CE_API char* ce_svg_export(const char*) {
  return nullptr;
}

CE_API char* ce_svg_import(const char*) {
  return nullptr;
}

CE_API char* ce_shape_network(const char*) {
  return nullptr;
}

CE_API char* ce_path_box(const char*) {
  return nullptr;
}

CE_API char* ce_connector_route(const char*) {
  return nullptr;
}

}  // extern "C"
