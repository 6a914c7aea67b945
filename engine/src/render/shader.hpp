// GLSL sources of the canvas program and its helpers: the instance stage with the picture, text,
// mask, shape and paint fragments, the outline stage, the two grids and the separable blur.
// Texture units and buffer bindings follow the canvas binding table (units 2-21 as the bind
// group numbers them; storage buffers 0 paints, 1 paths, 2 instances, 3 outlines, 4 blur).
#pragma once

#include <string>

namespace zefra_engine::shader {

enum class Entry { kShade, kPicture, kMasked, kMaskedLum, kOutline, kGrid, kPixelGrid, kBlur };

// Vertex and fragment sources of one pipeline.
struct Source {
  std::string vertex;
  std::string fragment;
};

Source source(Entry entry);

}  // namespace zefra_engine::shader
