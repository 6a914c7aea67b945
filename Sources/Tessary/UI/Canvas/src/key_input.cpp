// Keyboard input of the canvas: key presses go to the input state machine as key records with
// the board's hardware key codes (the standard layout's), and its answer either runs a canvas
// action or passes the key on. Releases of Z and Space, and modifier changes, are records too.
#include <cstring>

#include <QKeyEvent>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/input_record.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

namespace {

constexpr int kCodeZ = 6, kCodeSpace = 49;

bool modifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta ||
         key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

tessary_core::Point pointerInView(const QWidget& view) {
  const QPoint at = view.mapFromGlobal(QCursor::pos());
  return {double(at.x()), double(at.y())};
}

}  // namespace

void CanvasView::keyPressEvent(QKeyEvent* event) {
  scene_.drainCore();
  if (modifierKey(event->key())) {
    flagsChanged(modifierBits(event->modifiers()));
    QWidget::keyPressEvent(event);
    return;
  }
  InputArgs args = inputArgs(InputKind::keyDown, InputStage::general, pointerInView(*this));
  takeKeyEvent(args, *event);
  const CeAnswer a = send(args);
  if (a.action == CE_ACTION_PASS_KEY) {
    QWidget::keyPressEvent(event);
  } else if (a.action == CE_ACTION_PERFORM) {
    perform(std::string(a.name, strnlen(a.name, sizeof a.name)), a.pair[0], a.pair[1]);
  }
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
  if (modifierKey(event->key())) {
    flagsChanged(modifierBits(event->modifiers()));
  } else if (!event->isAutoRepeat()) {
    InputArgs args = inputArgs(InputKind::keyUp, InputStage::general, pointerInView(*this));
    takeKeyEvent(args, *event);
    const std::uint16_t code = args.eventKeyCode;
    if (code == kCodeZ || code == kCodeSpace || args.eventText == "z" || args.eventText == "Z") {
      const CeAnswer a = send(args);
      if (code == kCodeSpace && a.action == CE_ACTION_PERFORM) {
        perform(std::string(a.name, strnlen(a.name, sizeof a.name)), a.pair[0], a.pair[1]);
      }
    }
  }
  QWidget::keyReleaseEvent(event);
}

void CanvasView::flagsChanged(std::uint64_t mods) {
  tessary_core::Point view{};
  if (pointerCanvas_) view = scene_.camera().toView(*pointerCanvas_);
  InputArgs args = inputArgs(InputKind::flags, InputStage::general, view);
  args.mods = mods;
  if (pointerCanvas_) {
    args.at = QPointF(pointerCanvas_->x, pointerCanvas_->y);
  } else {
    args.noPointer = true;
  }
  send(args);
}

}  // namespace tessary_canvas
