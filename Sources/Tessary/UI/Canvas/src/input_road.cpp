// The canvas's side of the input records: one CeEvent per event built from the view's state, sent
// along the input road, and the answer applied (selection, carried rows, gesture, live transform,
// drag offset, camera, gesture begin and end).
#include <cstring>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

namespace {

std::set<std::string> idsOfRows(const std::vector<tessary_core::CanvasElement>& rows,
                                const std::uint32_t* list, std::uint64_t count) {
  std::set<std::string> ids;
  for (std::uint64_t i = 0; list && i < count; ++i) {
    if (list[i] < rows.size()) ids.insert(rows[list[i]].id());
  }
  return ids;
}

}  // namespace

std::uint64_t CanvasView::inputContext() const {
  std::uint64_t c = 0;
  auto bit = [&c](bool on, std::uint64_t v) {
    if (on) c |= v;
  };
  bit(editor.viewOnly, CE_CTX_VIEW_ONLY);
  bit(editor.snapEnabled, CE_CTX_SNAP);
  bit(editor.showGrid, CE_CTX_GRID);
  bit(!editor.wheelZooms, CE_CTX_WHEEL_PANS);
  bit(editor.rightDragPans, CE_CTX_SECONDARY_PANS);
  bit(editor.showShortcuts, CE_CTX_SHORTCUTS);
  bit(editor.zen, CE_CTX_ZEN);
  bit(editor.scaleTool, CE_CTX_SCALE_MODE);
  bit(scene_.coreShadow() != nullptr, CE_CTX_LIVE_LAYOUT);
  bit(moved_, CE_CTX_SHELL_MOVE);
  bit(xform_.has_value(), CE_CTX_SHELL_PREVIEW);
  return c;
}

CeEvent CanvasView::record(int kind, int stage, tessary_core::Point view, std::uint64_t mods,
                           int clicks, std::uint32_t button) const {
  CeEvent e{};
  e.kind = kind;
  e.stage = stage;
  e.button = button;
  e.clicks = clicks < 0 ? 0 : clicks;
  e.tool = editor.tool;
  e.view[0] = view.x;
  e.view[1] = view.y;
  const tessary_core::Camera& c = scene_.camera();
  e.camera[0] = c.originX;
  e.camera[1] = c.originY;
  e.zoom = c.zoom;
  e.size[0] = width();
  e.size[1] = height();
  e.mods = mods & 0xFFFF0000ull;
  e.context = inputContext();
  e.selected = scene_.selection().size();
  e.label = -1;
  return e;
}

CeAnswer CanvasView::send(const CeEvent& event, const std::string& text) {
  CeAnswer answer;
  std::memset(&answer, 0, sizeof answer);
  answer.cursor = -1;
  answer.tool_switch = -1;
  answer.selection_mode = -1;
  if (!inputRoad || !inputRoad(event, text.c_str(), answer)) return answer;
  applyAnswer(answer);
  return answer;
}

void CanvasView::setXFormShown(const std::optional<XForm>& x) {
  if (!engine_) return;
  if (x) {
    ce_set_xf(engine_, 1, x->ax, x->ay, x->th, x->sx, x->sy, x->px, x->py, x->phi);
  } else {
    ce_set_xf(engine_, 0, 0, 0, 0, 1, 1, 0, 0, 0);
  }
}

void CanvasView::applyAnswer(const CeAnswer& a) {
  const std::uint32_t f = a.flags;
  if (f & CE_ANSWER_SELECTION_ROWS) {
    const std::set<std::string> rows = idsOfRows(sent_, a.selection_rows, a.selection_count);
    std::set<std::string> next = scene_.selection();
    switch (a.selection_mode) {
      case 1: next.insert(rows.begin(), rows.end()); break;
      case 2:
        for (const std::string& id : rows) next.erase(id);
        break;
      case 3:
        for (const std::string& id : rows) {
          if (!next.erase(id)) next.insert(id);
        }
        break;
      default: next = rows; break;
    }
    if (next != scene_.selection()) scene_.setSelection(std::move(next));
    sync();
  }
  if (f & CE_ANSWER_CARRIED) carried_ = idsOfRows(sent_, a.carried, a.carried_count);

  switch (a.gesture) {
    case 1: drag_ = Drag::move; break;
    case 2: drag_ = Drag::marquee; break;
    case 3: drag_ = Drag::pan; break;
    case 11: drag_ = Drag::resize; break;
    case 12: drag_ = Drag::rotate; break;
    case 13: drag_ = Drag::spacing; break;
    case 14: drag_ = Drag::smartGap; break;
    case 15: drag_ = Drag::smartRing; break;
    case 16: drag_ = Drag::cornerRadius; break;
    default:
      switch (drag_) {
        case Drag::endpoint:
        case Drag::flow:
        case Drag::bend:
        case Drag::gradient:
        case Drag::pathPoint: break;  // the view's own drags
        default: drag_ = Drag::none; break;
      }
  }
  if (f & CE_ANSWER_TRANSFORM) {
    const double* t = a.transform;
    xform_ = XForm{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]};
  }
  if (f & CE_ANSWER_SELECTION_TRANSFORM) {
    const double* t = a.selection_transform;
    setXFormShown(XForm{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]});
  }
  toolPan_ = a.gesture == 4;
  if (f & CE_ANSWER_DRAG_OFFSET) {
    dragOffset_ = {a.drag_offset[0], a.drag_offset[1]};
    if (engine_) ce_set_drag(engine_, dragOffset_.x, dragOffset_.y);
  }
  if (f & CE_ANSWER_CAMERA) applyCamera({a.camera[0], a.camera[1], a.camera[2]});
  if (f & CE_ANSWER_HAS_SPACE_PAN) spaceHeld_ = (f & CE_ANSWER_SPACE_PAN) != 0;
  if (a.tool_switch >= 0 && a.tool_switch < 24 && a.tool_switch != editor.tool) {
    editor.tool = a.tool_switch;
    if (editor.changed) editor.changed();
  }
  if (f & CE_ANSWER_HAS_SCALE_MODE) {
    editor.scaleTool = (f & CE_ANSWER_SCALE_MODE) != 0;
    if (editor.changed) editor.changed();
  }
  if ((f & CE_ANSWER_BEGAN) && a.gesture_name) gestureBegin(a.gesture_name);
  if (f & CE_ANSWER_ENDED) gestureEnd();
}

}  // namespace tessary_canvas
