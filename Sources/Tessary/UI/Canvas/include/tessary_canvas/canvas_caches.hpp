// Per-canvas caches of values derived from the selection (the selected elements, their export
// rows and the export offer). One entry per canvas for the process's life, main thread only; the
// entry is made again whenever its key differs from the one it was made under.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/export_row.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

class CanvasView;

// The key the selection caches are filled under: selection version, revision, load generation.
inline std::vector<std::int64_t> selectionCacheKey(const tessary_core::SceneStore& scene) {
  return {scene.selectionVersion, scene.revision, scene.loadGeneration};
}

template <class Value, class Tag>
struct CanvasCache {
  struct Entry {
    std::vector<std::int64_t> key;
    Value value;
  };
  static inline std::unordered_map<const CanvasView*, Entry> byCanvas;

  // The canvas's value under `key`; `make()` fills it when there is none under that key.
  template <class Make>
  static const Value& of(const CanvasView* canvas, const std::vector<std::int64_t>& key, Make&& make) {
    auto it = byCanvas.find(canvas);
    if (it != byCanvas.end() && it->second.key == key) return it->second.value;
    Entry fresh{key, make()};
    if (it == byCanvas.end()) return byCanvas.emplace(canvas, std::move(fresh)).first->second.value;
    it->second = std::move(fresh);
    return it->second.value;
  }
};

using ExportOfferCache =
    CanvasCache<std::pair<std::vector<std::string>, tessary_core::ExportRow>, struct ExportOfferTag>;
using ExportRowsCache = CanvasCache<std::vector<tessary_core::CanvasElement>, struct ExportRowsTag>;
using SelectedElementsCache = CanvasCache<std::vector<tessary_core::CanvasElement>, struct SelectedElementsTag>;

}  // namespace tessary_canvas
