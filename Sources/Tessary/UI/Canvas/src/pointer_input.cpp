// Pointer input of the canvas: presses ask the input state machine its press questions in a fixed
// order, drags and releases go to it by the running gesture, and a released move lands through
// the board library (or moves the selection in the scene store). Scrolls, pinches and the other
// buttons are records of their own.
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/cursors.hpp"
#include "tessary_canvas/input_record.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

using tessary_core::Point;

namespace {

Point viewPoint(const QPointF& p) { return {p.x(), p.y()}; }

double eventSeconds(const QInputEvent* e) { return double(e->timestamp()) / 1000; }

}  // namespace

InputArgs CanvasView::pointerArgs(InputKind kind, InputStage stage, const QMouseEvent& event,
                                  std::uint32_t button, int clicks) const {
  InputArgs a = inputArgs(kind, stage, viewPoint(event.position()));
  a.hasEvent = true;
  a.button = button;
  a.clickCount = clicks;
  a.eventMods = modifierBits(event.modifiers());
  return a;
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
  const std::uint32_t button = buttonCode(event->button());
  pressButton_ = button;
  if (button == 0) {
    press(event, 1);
    return;
  }
  // Right and other presses are single records; a right press the state machine does not take
  // shows the context menu at once.
  const CeAnswer a = send(pointerArgs(InputKind::press, InputStage::general, *event, button));
  if (button == 1 && !a.handled) popUpMenu(event);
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
  auto ask = [&](InputStage stage) {
    return send(pointerArgs(InputKind::press, stage, *event, 0, clicks));
  };

  ask(InputStage::opening);
  setFocus(Qt::MouseFocusReason);
  ask(InputStage::link);
  if (ask(InputStage::early).handled) return;
  if (clicks == 2 && gripDoubleClick(viewPoint(event->position()), modifierBits(event->modifiers()))) {
    return;
  }
  if (clicks == 2 && ask(InputStage::doubleClick).handled) return;

  moved_ = false;
  xform_.reset();
  const CeAnswer handles = ask(InputStage::handles);
  if (handles.handled) {
    runOp(handles);
    return;
  }
  // The add-frame control beside the one selected frame: notice 15 names the new frame's box.
  constexpr std::uint32_t kAddFrameNotice = 15;
  if (frameAddTarget()) {
    const CeAnswer plus = ask(InputStage::frameAdd);
    if (plus.action == CE_ACTION_DRAW && plus.action_code == kAddFrameNotice) {
      addFrameBeside(plus.box[0], plus.box[1], plus.box[2], plus.box[3]);
      return;
    }
  }
  // Stage 12 is the press question once no gradient handle took the press.
  if (ask(InputStage::afterGradient).handled) return;
  ask(InputStage::lineHandle);
  const CeAnswer general = ask(InputStage::general);
  if (general.action == CE_ACTION_OPERATION) {
    runOp(general);
  } else {
    pressed(general);
  }
}

void CanvasView::pressed(const CeAnswer& answer) {
  if (drag_ != Drag::move) return;
  dragOffset_ = {};
  sync();
  if (answer.flags & CE_FLAG_SNAP_TARGETS) sendSnapTargets();
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) {
    if (inputLocked) {
      updateHoverOutline(std::nullopt);
      setCursor(lockedCursor.value_or(cursors::pointer()));
      return;
    }
    const Point v = viewPoint(event->position());
    pointerCanvas_ = scene_.camera().toCanvas(v);
    const std::optional<std::size_t> label =
        drag_ == Drag::none ? hoverLabelAt(v) : std::nullopt;
    InputArgs args = pointerArgs(InputKind::move, InputStage::general, *event, 0);
    if (label) args.label = std::int64_t(*label);
    send(args);
    return;
  }
  if (pressButton_ == 1) {
    send(pointerArgs(InputKind::drag, InputStage::general, *event, 1));
    return;
  }
  dragged(event);
}

void CanvasView::dragged(QMouseEvent* event) {
  auto drag = [&] { return send(pointerArgs(InputKind::drag, InputStage::general, *event, 0)); };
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
  if (button == 1) {
    const CeAnswer a = send(pointerArgs(InputKind::release, InputStage::general, *event, 1));
    if (!a.handled) {
      QWidget::mouseReleaseEvent(event);
    } else if (a.action == CE_ACTION_CONTEXT_MENU) {
      popUpMenu(event);  // a press the state machine took shows its menu on release
    }
    return;
  }
  if (button == 2) {
    // The other buttons' drags run as primary drags; their release is a record of its own.
    send(pointerArgs(InputKind::release, InputStage::general, *event, 2));
    endGesture(v);
    return;
  }
  released(event);
}

void CanvasView::released(QMouseEvent* event) {
  const Point v = viewPoint(event->position());
  const std::uint64_t mods = modifierBits(event->modifiers());
  auto release = [&] {
    return send(pointerArgs(InputKind::release, InputStage::general, *event, 0));
  };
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

void CanvasView::endGesture(Point view) {
  drag_ = Drag::none;
  toolPan_ = false;
  if (onViewChange) onViewChange();
  gestureEnd();
  updateCursor(view);
}

void CanvasView::wheelEvent(QWheelEvent* event) {
  stopCameraGlide();
  const Qt::ScrollPhase phase = event->phase();
  const bool momentum = phase == Qt::ScrollMomentum;
  gestureTick(phase == Qt::ScrollEnd ? std::nullopt : std::optional<std::string>("scroll"),
              phase == Qt::ScrollEnd);
  const WheelDelta d = wheelDelta(*event);
  InputArgs a = inputArgs(InputKind::scroll, InputStage::general, viewPoint(event->position()));
  a.mods = modifierBits(event->modifiers());
  a.delta = d.delta;
  a.wheel = d.wheel;
  if (!d.wheel) {
    Point& pan = momentum ? panMomentum_ : panFingers_;
    pan.x += d.delta.x();
    pan.y += d.delta.y();
  }
  send(a);
  event->accept();
}

bool CanvasView::event(QEvent* event) {
  if (event->type() != QEvent::NativeGesture) return QWidget::event(event);
  auto* g = static_cast<QNativeGestureEvent*>(event);
  if (g->gestureType() == Qt::ZoomNativeGesture) {
    stopCameraGlide();
    gestureTick("pinch", false);
    InputArgs a = inputArgs(InputKind::magnify, InputStage::general, viewPoint(g->position()));
    a.mods = modifierBits(g->modifiers());
    a.delta = QPointF(g->value(), 0);
    send(a);
  } else if (g->gestureType() == Qt::EndNativeGesture && gestureName_ == "pinch") {
    gestureTick(std::nullopt, true);
  }
  return true;
}

}  // namespace tessary_canvas
