// The line export of the renderer: a line's or arrow's outlines as the vector source of its row.
#include <memory>
#include <utility>

#include "core_ffi/vector.hpp"
#include "export_util.hpp"
#include "vector_src.hpp"
#include "zefra_engine/ce_vector.h"

extern "C" {

void ce_set_line(CeEngine* e, uint32_t index, const double* points, size_t count, int32_t curved,
                 uint32_t start_cap, uint32_t end_cap, double width, double w, double h) {
  namespace fx = zefra_engine;
  if (!e) return;
  fx::ex::guarded([&] {
    std::shared_ptr<const fx::vector::Src> src;
    if (std::optional<zefra_core::lines::Paths> geometry = fx::core_ffi::line_geometry(
            points, count, curved, start_cap, end_cap, width)) {
      auto made = std::make_shared<fx::vector::Src>();
      made->first = std::move(geometry->body);
      made->third = std::move(geometry->heads);
      made->width = w;
      made->height = h;
      made->miter = 4;
      made->style = {1, 0, 2, 2};
      src = std::move(made);
    }
    fx::ex::edit(e, [&](fx::State& s) {
      if (index < s.vectors.size()) s.vectors[index] = std::move(src);
    });
  });
}

}  // extern "C"
