// The canvas's side of the input records: one CeEvent per event built from the view's state, sent
// along the input road, and the answer applied (selection, carried rows, gesture, live transform,
// drag offset, camera, gesture begin and end).
#include <algorithm>
#include <cstring>

#include <QGuiApplication>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/input_record.hpp"
#include "tessary_core/scene_store.hpp"
#include "zefra_engine/ce_app.h"

namespace tessary_canvas {

namespace {

// Row numbers of an answer list as ids; rows past the table name nothing.
std::set<std::string> idsOfRows(const std::vector<tessary_core::CanvasElement>& rows,
                                const std::vector<double>& list) {
  std::set<std::string> ids;
  for (const double r : list) {
    if (r >= 0 && r < double(rows.size())) ids.insert(rows[std::size_t(r)].id());
  }
  return ids;
}

}  // namespace

std::uint64_t CanvasView::inputContext() const {
  ContextState state;
  state.viewOnly = editor.viewOnly;
  state.snapEnabled = editor.snapEnabled;
  state.showGrid = editor.showGrid;
  state.wheelZooms = editor.wheelZooms;
  state.rightDragPans = editor.rightDragPans;
  state.showShortcuts = editor.showShortcuts;
  state.zen = editor.zen;
  state.scaleTool = editor.scaleTool;
  state.coreMirror = scene_.coreShadow() != nullptr;
  state.moved = moved_;
  state.xform = xform_.has_value();
  return tessary_canvas::inputContext(state);
}

InputArgs CanvasView::inputArgs(InputKind kind, InputStage stage, tessary_core::Point view) const {
  InputArgs a;
  a.kind = kind;
  a.stage = stage;
  a.tool = Tool(std::uint32_t(std::max(editor.tool, 0)));
  a.view = QPointF(view.x, view.y);
  const tessary_core::Camera& c = scene_.camera();
  a.cameraX = c.originX;
  a.cameraY = c.originY;
  a.zoom = c.zoom;
  a.viewSize = QSizeF(width(), height());
  a.keyboardMods = modifierBits(QGuiApplication::keyboardModifiers());
  a.context = inputContext();
  a.selectionCount = scene_.selection().size();
  return a;
}

CeAnswer CanvasView::send(const InputArgs& args) {
  const BuiltRecord r = buildRecord(args);
  CeAnswer answer;
  std::memset(&answer, 0, sizeof answer);
  answer.cursor = -1;
  pushSelection();
  if (!inputRoad || !inputRoad(r.event, r.text.c_str(), answer)) return answer;
  applyAnswer(answer);
  return answer;
}

void CanvasView::pushSelection() {
  tessary_canvas::pushSelection(engine_, {scene_.selectionVersion, sentRevision_, sentLoad_},
                                inputSelKey_, [this] { return selectedIndices(); });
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
  if (f & CE_FLAG_SELECTION) {
    const std::set<std::string> rows = idsOfRows(sent_, fetchList(engine_, CE_LIST_SELECTION));
    std::set<std::string> next = scene_.selection();
    switch ((f & CE_FLAG_SELECTION_MODE_MASK) >> CE_FLAG_SELECTION_MODE_SHIFT) {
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
    scene_.setSelection(std::move(next));
    // The state machine already holds this selection.
    inputSelKey_ = SelectionKey{scene_.selectionVersion, sentRevision_, sentLoad_};
    if (a.gesture == 0 && drag_ == Drag::marquee) sentSelection_ = -1;
    sync();
  }
  if (f & CE_FLAG_CARRIED) carried_ = idsOfRows(sent_, fetchList(engine_, CE_LIST_CARRIED));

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
  if (a.xform_state & 1) {
    const double* t = a.xform;
    xform_ = (a.xform_state & 2)
                 ? std::optional<XForm>(XForm{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]})
                 : std::nullopt;
  }
  toolPan_ = a.gesture == 4;
  if (f & CE_FLAG_DRAG) dragOffset_ = {a.drag[0], a.drag[1]};
  if (f & CE_FLAG_CAMERA) applyCamera({a.camera[0], a.camera[1], a.camera[2]});
  if (f & CE_FLAG_HOVER) {
    hoverShape_ = chrome::hoverShape(fetchList(engine_, CE_LIST_HOVER), (f & CE_FLAG_HOVER_CLOSED) != 0);
    if (onViewChange) onViewChange();
  }
  if (f & CE_FLAG_MEASURES) {
    measures_ = chrome::measures(fetchList(engine_, CE_LIST_MEASURES));
    if (onViewChange) onViewChange();
  }
  if (f & CE_FLAG_SET_SPACE) spaceHeld_ = (f & CE_FLAG_SPACE) != 0;
  if ((f & CE_FLAG_TOOL) && a.tool < 24 && int(a.tool) != editor.tool) {
    editor.tool = int(a.tool);
    if (editor.changed) editor.changed();
  }
  if (f & CE_FLAG_SET_SCALE_TOOL) {
    editor.scaleTool = (f & CE_FLAG_SCALE_TOOL) != 0;
    if (editor.changed) editor.changed();
  }
  if (a.cursor >= 0) setCursorCode(a.cursor);
  if (f & CE_FLAG_GESTURE_BEGIN) {
    gestureBegin(std::string(a.gesture_name, strnlen(a.gesture_name, sizeof a.gesture_name)));
  }
  if (f & CE_FLAG_GESTURE_END) gestureEnd();
}

}  // namespace tessary_canvas
