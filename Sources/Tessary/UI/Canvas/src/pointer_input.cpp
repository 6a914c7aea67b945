// Pointer input of the canvas: presses ask the input state machine its press questions in a fixed
// order, drags and releases go to it by the running gesture, and a released move lands through
// the board library (or moves the selection in the scene store). Scrolls, pinches and the other
// buttons are records of their own.
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/input_record.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

using tessary_core::Point;

namespace {

Point viewPoint(const QPointF& p) { return {p.x(), p.y()}; }

double eventSeconds(const QInputEvent* e) { return double(e->timestamp()) / 1000; }

}  // namespace

void CanvasView::mousePressEvent(QMouseEvent* event) {
  const std::uint32_t button = buttonCode(event->button());
  pressButton_ = button;
  if (button == 0) {
    press(event, 1);
    return;
  }
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  // Right and other presses are single records; an unhandled right press is left to the
  // toolkit's context menu.
  const CeAnswer a = send(record(CE_KIND_DOWN, CE_STAGE_SELECT, v, mods, 1, button));
  if (button == 1 && !a.handled) QWidget::mousePressEvent(event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
  pressButton_ = buttonCode(event->button());
  if (pressButton_ == 0) {
    press(event, 2);
  } else {
    mousePressEvent(event);
  }
}

void CanvasView::press(QMouseEvent* event, int clicks) {
  scene_.drainCore();
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  auto ask = [&](int stage) { return send(record(CE_KIND_DOWN, stage, v, mods, clicks)); };

  ask(CE_STAGE_RESET);
  setFocus(Qt::MouseFocusReason);
  ask(CE_STAGE_LINK);
  if (ask(CE_STAGE_NAVIGATE).handled) return;
  if (clicks == 2 && ask(CE_STAGE_DEEPER).handled) return;

  moved_ = false;
  xform_.reset();
  const CeAnswer handles = ask(CE_STAGE_SPACING);
  if (handles.handled) {
    runOp(handles);
    return;
  }
  // Stage 12 is the press question once no gradient handle took the press.
  if (ask(CE_STAGE_CORNER).handled) return;
  ask(CE_STAGE_LINE_END);
  const CeAnswer general = ask(CE_STAGE_SELECT);
  if (general.action == CE_ACTION_OPERATION) {
    runOp(general);
  } else {
    pressed(general);
  }
}

void CanvasView::pressed(const CeAnswer&) {
  if (drag_ != Drag::move) return;
  dragOffset_ = {};
  sync();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  if (event->buttons() == Qt::NoButton) {
    pointerCanvas_ = scene_.camera().toCanvas(v);
    send(record(CE_KIND_MOVE, CE_STAGE_SELECT, v, mods));
    return;
  }
  if (pressButton_ == 1) {
    send(record(CE_KIND_DRAG, CE_STAGE_SELECT, v, mods, 1, 1));
    return;
  }
  dragged(event);
}

void CanvasView::dragged(QMouseEvent* event) {
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  auto drag = [&] { return send(record(CE_KIND_DRAG, CE_STAGE_SELECT, v, mods, 1)); };
  gestureEvent(eventSeconds(event));
  if (toolPan_) {
    drag();
    return;
  }
  switch (drag_) {
    case Drag::none: return;
    case Drag::move: {
      if (drag().action == CE_ACTION_DUPLICATE) {
        duplicateSelection();
        drag();
      }
      moved_ = true;
      if (onViewChange) onViewChange();
      return;
    }
    case Drag::resize:
    case Drag::rotate:
      moved_ = true;
      runOp(drag());
      return;
    case Drag::spacing:
    case Drag::smartGap:
    case Drag::smartRing:
    case Drag::cornerRadius: runOp(drag()); return;
    default: drag(); return;
  }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
  const std::uint32_t button = buttonCode(event->button());
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  if (button == 1) {
    const CeAnswer a = send(record(CE_KIND_UP, CE_STAGE_SELECT, v, mods, 1, 1));
    if (!a.handled) QWidget::mouseReleaseEvent(event);
    return;
  }
  if (button == 2) {
    // The other buttons' drags run as primary drags; their release is a record of its own.
    send(record(CE_KIND_UP, CE_STAGE_SELECT, v, mods, 1, 2));
    endGesture(v);
    return;
  }
  released(event);
}

void CanvasView::released(QMouseEvent* event) {
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  auto release = [&] { return send(record(CE_KIND_UP, CE_STAGE_SELECT, v, mods, 1)); };
  if (toolPan_) {
    release();
    endGesture(v);
    return;
  }
  switch (drag_) {
    case Drag::none: return;
    case Drag::move: {
      const CeAnswer a = release();
      if (a.action == CE_ACTION_MOVE_ENDED) {
        if ((a.flags & CE_FLAG_MOVE_CORE) && scene_.coreShadow()) {
          endCoreMove(a.box[0], a.box[1], mods);
        } else {
          pendingCommit_ = true;
          const Point d = std::exchange(dragOffset_, Point{});
          std::set<std::string> moving = scene_.selection();
          moving.insert(carried_.begin(), carried_.end());
          scene_.move(moving, d.x, d.y);
        }
      }
      carried_.clear();
      dragOffset_ = {};
      sync();
      break;
    }
    case Drag::marquee: release(); break;
    case Drag::pan: break;
    case Drag::resize:
    case Drag::rotate:
    case Drag::spacing:
    case Drag::smartGap:
    case Drag::smartRing:
    case Drag::cornerRadius: runOp(release()); break;
    default: release(); break;
  }
  endGesture(v);
}

void CanvasView::endGesture(Point) {
  drag_ = Drag::none;
  toolPan_ = false;
  if (onViewChange) onViewChange();
  gestureEnd();
}

void CanvasView::wheelEvent(QWheelEvent* event) {
  stopCameraGlide();
  const Qt::ScrollPhase phase = event->phase();
  const bool momentum = phase == Qt::ScrollMomentum;
  gestureTick(phase == Qt::ScrollEnd ? std::nullopt : std::optional<std::string>("scroll"),
              phase == Qt::ScrollEnd);
  const WheelDelta d = wheelDelta(*event);
  CeEvent e = record(CE_KIND_SCROLL, CE_STAGE_SELECT, viewPoint(event->position()),
                     modifierBits(event->modifiers()));
  e.delta[0] = d.delta.x();
  e.delta[1] = d.delta.y();
  if (d.wheel) {
    e.context |= CE_CTX_MOUSE_WHEEL;
  } else {
    Point& pan = momentum ? panMomentum_ : panFingers_;
    pan.x += e.delta[0];
    pan.y += e.delta[1];
  }
  send(e);
  event->accept();
}

bool CanvasView::event(QEvent* event) {
  if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
  auto* g = static_cast<QNativeGestureEvent*>(event);
  if (g->gestureType() == Qt::ZoomNativeGesture) {
    stopCameraGlide();
    gestureTick("pinch", false);
    CeEvent e = record(CE_KIND_MAGNIFY, CE_STAGE_SELECT, viewPoint(g->position()),
                       modifierBits(g->modifiers()));
    e.delta[0] = g->value();
    send(e);
  } else if (g->gestureType() == Qt::EndNativeGesture && gestureName_ == "pinch") {
    gestureTick(std::nullopt, true);
  }
  return true;
}

}  // namespace tessary_canvas
