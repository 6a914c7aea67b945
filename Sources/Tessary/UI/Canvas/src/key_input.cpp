// Keyboard input of the canvas: key presses go to the input state machine as key records with
// the board's hardware key codes (the standard layout's), and its answer either runs a canvas
// action or passes the key on. Releases of Z and Space, and modifier changes, are records too.
#include <cstring>

#include <QKeyEvent>

#include "input_codes.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

namespace {

constexpr int kCodeZ = 6, kCodeSpace = 49;

struct KeyCode {
  int key;
  int code;
};

// The toolkit's keys as hardware codes of the standard layout; shifted symbols share their key.
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4},
    {Qt::Key_G, 5}, {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9},
    {Qt::Key_B, 11}, {Qt::Key_Q, 12}, {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15},
    {Qt::Key_Y, 16}, {Qt::Key_T, 17}, {Qt::Key_1, 18}, {Qt::Key_Exclam, 18}, {Qt::Key_2, 19},
    {Qt::Key_At, 19}, {Qt::Key_3, 20}, {Qt::Key_NumberSign, 20}, {Qt::Key_4, 21},
    {Qt::Key_Dollar, 21}, {Qt::Key_6, 22}, {Qt::Key_AsciiCircum, 22}, {Qt::Key_5, 23},
    {Qt::Key_Percent, 23}, {Qt::Key_Equal, 24}, {Qt::Key_Plus, 24}, {Qt::Key_9, 25},
    {Qt::Key_ParenLeft, 25}, {Qt::Key_7, 26}, {Qt::Key_Ampersand, 26}, {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27}, {Qt::Key_8, 28}, {Qt::Key_Asterisk, 28}, {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29}, {Qt::Key_BracketRight, 30}, {Qt::Key_BraceRight, 30},
    {Qt::Key_O, 31}, {Qt::Key_U, 32}, {Qt::Key_BracketLeft, 33}, {Qt::Key_BraceLeft, 33},
    {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_Return, 36}, {Qt::Key_L, 37}, {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39}, {Qt::Key_QuoteDbl, 39}, {Qt::Key_K, 40}, {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Bar, 42}, {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43}, {Qt::Key_Slash, 44}, {Qt::Key_Question, 44}, {Qt::Key_N, 45},
    {Qt::Key_M, 46}, {Qt::Key_Period, 47}, {Qt::Key_Greater, 47}, {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48}, {Qt::Key_Space, 49}, {Qt::Key_QuoteLeft, 50},
    {Qt::Key_AsciiTilde, 50}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},
    {Qt::Key_Enter, 76}, {Qt::Key_F5, 96}, {Qt::Key_F6, 97}, {Qt::Key_F7, 98},
    {Qt::Key_F3, 99}, {Qt::Key_F8, 100}, {Qt::Key_F9, 101}, {Qt::Key_F11, 103},
    {Qt::Key_F10, 109}, {Qt::Key_F12, 111}, {Qt::Key_Home, 115}, {Qt::Key_PageUp, 116},
    {Qt::Key_Delete, 117}, {Qt::Key_F4, 118}, {Qt::Key_End, 119}, {Qt::Key_F2, 120},
    {Qt::Key_PageDown, 121}, {Qt::Key_F1, 122}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124},
    {Qt::Key_Down, 125}, {Qt::Key_Up, 126},
};

bool modifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta ||
         key == Qt::Key_Alt || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

}  // namespace

int boardKeyCode(int qtKey) {
  for (const KeyCode& k : kKeyCodes) {
    if (k.key == qtKey) return k.code;
  }
  return 0;
}

std::string keyCharacters(const QKeyEvent* event) {
  const int key = event->key();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    return std::string(1, char((shift ? 'A' : 'a') + (key - Qt::Key_A)));
  }
  if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return std::string(1, char(key));
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint()) return text.toStdString();
  return {};
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
  scene_.drainCore();
  const std::uint64_t mods = modifierBits(event->modifiers());
  if (modifierKey(event->key())) {
    flagsChanged(mods);
    QWidget::keyPressEvent(event);
    return;
  }
  const QPoint at = mapFromGlobal(QCursor::pos());
  CeEvent e = record(CE_KIND_KEY, CE_STAGE_SELECT, {double(at.x()), double(at.y())}, mods);
  e.key = boardKeyCode(event->key());
  if (event->isAutoRepeat()) e.context |= CE_CTX_KEY_REPEAT;
  const CeAnswer a = send(e, keyCharacters(event));
  if (a.action == CE_ACTION_PASS_KEY) {
    QWidget::keyPressEvent(event);
  } else if (a.action == CE_ACTION_PERFORM) {
    perform(std::string(a.name, strnlen(a.name, sizeof a.name)), a.pair[0], a.pair[1]);
  }
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
  const std::uint64_t mods = modifierBits(event->modifiers());
  if (modifierKey(event->key())) {
    flagsChanged(mods);
  } else if (!event->isAutoRepeat()) {
    const int code = boardKeyCode(event->key());
    const std::string chars = keyCharacters(event);
    if (code == kCodeZ || code == kCodeSpace || chars == "z" || chars == "Z") {
      const QPoint at = mapFromGlobal(QCursor::pos());
      CeEvent e = record(CE_KIND_KEY_UP, CE_STAGE_SELECT, {double(at.x()), double(at.y())}, mods);
      e.key = code;
      const CeAnswer a = send(e, chars);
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
