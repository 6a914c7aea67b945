// The add-frame control's target (the one selected top-level frame) and the frame it adds, named
// with the board's next free number.
#include <nlohmann/json.hpp>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/element_json.hpp"
#include "tessary_core/scene_store.hpp"
#include "zefra_engine/ce_app.h"

namespace tessary_canvas {

using Json = nlohmann::json;

std::optional<tessary_core::CanvasElement> CanvasView::frameAddTarget() {
  if (!engine_ || xform_ || drag_ != Drag::none || editor.tool != int(Tool::select)) {
    return std::nullopt;
  }
  pushSelection();
  const std::int64_t row = ce_app_plus_frame(engine_, scene_.selection().size());
  if (row < 0 || std::uint64_t(row) >= sent_.size()) return std::nullopt;
  const std::string& id = sent_[std::size_t(row)].id();
  for (const tessary_core::CanvasElement& e : scene_.doc.elements) {
    if (e.id() == id) return e;
  }
  return std::nullopt;
}

std::string CanvasView::uniqueName(const std::string& base) {
  Json answer;
  std::int64_t count = 0;
  if (scene_.askCore(Json{{"op", "nameCount"}, {"base", base}}, true, answer)) {
    const auto it = answer.find("count");
    if (it != answer.end() && it->is_number_integer()) count = it->get<std::int64_t>();
  }
  return base + " " + std::to_string(count + 1);
}

void CanvasView::addFrameBeside(double x, double y, double width, double height) {
  tessary_core::CanvasElement frame(tessary_core::newUuid(),
                                    tessary_core::CanvasElement::Kind::frame);
  frame.set_x(x), frame.set_y(y), frame.set_width(width), frame.set_height(height);
  frame.set_name(uniqueName("Frame"));
  const tessary_core::Result<std::string> text = tessary_core::elementsJson({&frame, 1});
  if (!text) return;
  Json list = Json::parse(text.value(), nullptr, false);
  if (!list.is_array()) return;
  coreOp("Add frame", "insert", Json{{"elements", std::move(list)}});
}

}  // namespace tessary_canvas
