// Double clicks on a grip of the one selected element: a text box hugs its content along the
// grip's axis; an element in or with an auto layout hugs or fills along it.
#include <nlohmann/json.hpp>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/core_layout.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

using Json = nlohmann::json;
using Kind = tessary_core::CanvasElement::Kind;

bool CanvasView::gripDoubleClick(tessary_core::Point view, std::uint64_t mods) {
  if (scene_.selection().size() != 1) return false;
  const std::string id = *scene_.selection().begin();
  const std::optional<tessary_core::CanvasElement> e = scene_.coreElement(id);
  if (!e) return false;
  const bool option = (mods & CE_MOD_OPTION) != 0;
  if (e->kind() == Kind::text) {
    const std::optional<GripHit> g = gripHit(view);
    if (g && !option && g->grip.kind != Grip::Kind::rotate) {
      fitTextBox(id, g->grip.kind == Grip::Kind::edge, g->grip.index);
      return true;
    }
  }
  if (!scene_.coreShadow()) return false;
  const std::optional<GripHit> g = gripHit(view);
  if (!g) return false;
  bool laidOut = e->kind() == Kind::text || tessary_core::CoreAutoLayout::from(e->core());
  if (!laidOut && e->frameId()) {
    const std::optional<tessary_core::CanvasElement> parent = scene_.coreElement(*e->frameId());
    laidOut = parent && tessary_core::CoreAutoLayout::from(parent->core());
  }
  if (!laidOut || g->grip.kind == Grip::Kind::rotate) return false;
  const char* axis = g->grip.kind == Grip::Kind::corner ? "both"
                     : g->grip.index % 2 == 1          ? "width"
                                                       : "height";
  coreOp(option ? "Fill Container" : "Hug Contents", "setSizing",
         Json{{"axis", axis}, {"sizing", option ? "fill" : "hug"}});
  return true;
}

}  // namespace tessary_canvas
