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

// The key's record fields: its code (0 without one), characters and modifier bits.
struct KeyFields {
  int code;
  std::string chars;
  std::uint64_t mods;
};

KeyFields keyFields(const QKeyEvent& event) {
  return {keyCode(event.key(), event.modifiers()).value_or(0),
          keyCharacters(event.key(), event.modifiers(), event.text().toStdString()),
          modifierBits(event.modifiers()) | keyModifierBits(event.key())};
}

}  // namespace

void CanvasView::keyPressEvent(QKeyEvent* event) {
  scene_.drainCore();
  if (modifierKey(event->key())) {
    flagsChanged(modifierBits(event->modifiers()));
    QWidget::keyPressEvent(event);
    return;
  }
  const KeyFields k = keyFields(*event);
  const QPoint at = mapFromGlobal(QCursor::pos());
  CeEvent e = record(CE_KIND_KEY, CE_STAGE_SELECT, {double(at.x()), double(at.y())}, k.mods);
  e.key = k.code;
  if (event->isAutoRepeat()) e.context |= CE_CTX_KEY_REPEAT;
  const CeAnswer a = send(e, k.chars);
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
    const KeyFields k = keyFields(*event);
    if (k.code == kCodeZ || k.code == kCodeSpace || k.chars == "z" || k.chars == "Z") {
      const QPoint at = mapFromGlobal(QCursor::pos());
      CeEvent e = record(CE_KIND_KEY_UP, CE_STAGE_SELECT, {double(at.x()), double(at.y())}, k.mods);
      e.key = k.code;
      const CeAnswer a = send(e, k.chars);
      if (k.code == kCodeSpace && a.action == CE_ACTION_PERFORM) {
        perform(std::string(a.name, strnlen(a.name, sizeof a.name)), a.pair[0], a.pair[1]);
      }
    }
  }
  QWidget::keyReleaseEvent(event);
}

void CanvasView::flagsChanged(std::uint64_t mods) {
  tessary_core::Point view{};
  if (pointerCanvas_) view = scene_.camera().toView(*pointerCanvas_);
  CeEvent e = record(CE_KIND_FLAGS, CE_STAGE_SELECT, view, mods);
  if (pointerCanvas_) {
    e.has_at = 1;
    e.at[0] = pointerCanvas_->x;
    e.at[1] = pointerCanvas_->y;
  } else {
    e.context |= CE_CTX_NO_POINTER;
  }
  send(e);
}

}  // namespace tessary_canvas
