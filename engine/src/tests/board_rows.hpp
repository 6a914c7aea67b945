// Test boards for a headless engine: 100 x 100 rows side by side, 300 apart from x 0, in the
// renderer's table and the board index alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "zefra_engine/ce.h"
#include "zefra_engine/ce_app.h"

namespace zefra_engine::test_rows {

// One row per kind; names are the board index's names, one per line.
inline void put(CeEngine* engine, std::initializer_list<uint32_t> kinds, const char* names) {
  std::vector<CeElement> rows(kinds.size());
  std::vector<CeAppItem> items(kinds.size());
  std::size_t i = 0;
  for (const uint32_t kind : kinds) {
    rows[i].x = items[i].x = 300.0 * static_cast<double>(i);
    rows[i].w = rows[i].h = items[i].w = items[i].h = 100;
    rows[i].opacity = 1;
    items[i].kind = kind;
    ++i;
  }
  ce_set_elements(engine, rows.data(), rows.size());
  ce_app_items(engine, 0, nullptr, items.size(), items.data(), names, nullptr, nullptr);
}

}  // namespace zefra_engine::test_rows
