// Keeps the input state machine's board index in step with the rows sent to the renderer, so
// that hit tests, picks and carried rows see the board the person sees.
#include <string>
#include <vector>

#include "tessary_canvas/canvas_view.hpp"
#include "zefra_engine/ce_app.h"

namespace tessary_canvas {

namespace {

// The index's flag bits (locked, hidden, no fill, no stroke).
constexpr std::uint32_t kIndexLocked = 0x1, kIndexHidden = 0x2, kIndexNoFill = 0x4,
                        kIndexNoStroke = 0x8;

}  // namespace

void CanvasView::sendIndex() {
  if (!engine_ || sent_.empty()) return;
  std::vector<CeAppItem> items(sent_.size());
  std::vector<double> points;
  std::string ids;
  for (std::size_t i = 0; i < sent_.size(); ++i) {
    const tessary_core::CanvasElement& e = sent_[i];
    CeAppItem& it = items[i];
    it.x = e.x(), it.y = e.y(), it.w = e.width(), it.h = e.height();
    it.angle = e.angle();
    it.stroke_w = e.strokeWidth();
    it.kind = std::uint32_t(e.kind());
    if (e.locked()) it.flags |= kIndexLocked;
    if (e.hidden()) it.flags |= kIndexHidden;
    if (e.fillColor().a == 0) it.flags |= kIndexNoFill;
    if (e.strokeWidth() <= 0 || e.strokeColor().a == 0) it.flags |= kIndexNoStroke;
    it.radii[0] = it.radii[1] = it.radii[2] = it.radii[3] = e.cornerRadius();
    it.npoints = std::uint32_t(e.points().size());
    for (const tessary_core::Point& p : e.points()) points.insert(points.end(), {p.x, p.y});
    // id, parent frame, start and end bindings, then the groups; tab-separated, one line each.
    ids += e.id();
    ids += '\t';
    ids += e.frameId().value_or("");
    ids += '\t';
    ids += e.startBinding().value_or("");
    ids += '\t';
    ids += e.endBinding().value_or("");
    for (const std::string& g : e.groupIds()) ids += '\t' + g;
    ids += '\n';
  }
  ce_app_items(engine_, 0, nullptr, items.size(), items.data(), ids.c_str(),
               points.empty() ? nullptr : points.data(), nullptr);
}

}  // namespace tessary_canvas
