// Input records of the canvas: the codes that travel in a CeEvent (kinds, stages, tools,
// context bits), the translation of the toolkit's modifier, key, button and wheel values into the
// input state machine's own (Ctrl stands for Command), the record builder, the answer with its
// number lists, and the selection push that precedes every record. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <Qt>

#include "zefra_engine/ce_app.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace tessary_canvas {

enum class InputKind : std::uint32_t {
  press = 0, drag, release, move, scroll, magnify, keyDown, keyUp, flags, tool, cursorQuery,
  hoverQuery, measureQuery
};

enum class InputStage : std::uint32_t {
  early = 0, handPress, frameLabel, doubleClick, general, opening, toolPress, lineHandle,
  frameAdd, shapeBuilder, pixel, handles, afterGradient, link, flowHandle,
  crop = 50, fillCrop = 51, gradientHandle = 52
};

// The editor's tools in their code order; 24 stands for no tool and is never sent.
enum class Tool : std::uint32_t {
  select = 0, hand, draw, emoji, laser, eraser, frame, note, rectangle, ellipse, diamond, arrow,
  line, text, web, pen, polygon, star, maskBrush, spotHeal, cloneStamp, connector, zoom, plugin
};
inline constexpr std::uint32_t kNoTool = 24;

// ---- translation of the toolkit's values ----

// Modifier bits as the state machine reads them: Shift, Ctrl as Command, Alt as Option, Meta as
// Control, the keypad as the numeric-pad bit.
std::uint64_t modifierBits(Qt::KeyboardModifiers mods);
// The state machine's key code for a toolkit key (US layout positions; keypad keys with the
// keypad modifier); none for keys it has no code for.
std::optional<std::uint16_t> keyCode(int key, Qt::KeyboardModifiers mods);
// Modifier bits a key adds by itself: numeric pad and function for the arrows, function for the
// navigation and function keys.
std::uint64_t keyModifierBits(int key);
// The key's characters ignoring every modifier but Shift (UTF-8); `text` is the toolkit's text of
// the event, used for keys outside the ASCII range.
std::string keyCharacters(int key, Qt::KeyboardModifiers mods, const std::string& text);
// 0 left, 1 right, 2 any other button.
std::uint32_t buttonCode(Qt::MouseButton button);

// A scroll as the state machine reads it: trackpad pixel deltas as they come, wheel notches as
// lines with the wheel flag.
struct WheelDelta {
  QPointF delta;
  bool wheel = false;
};
WheelDelta wheelDelta(QPointF pixelDelta, QPoint angleDelta);
WheelDelta wheelDelta(const QWheelEvent& event);

// Counts clicks of one button at one spot within the double-click interval: 1, 2, 3 ...
class ClickCounter {
 public:
  // `interval` in milliseconds, `slop` in view points.
  explicit ClickCounter(int interval = 400, double slop = 4) : interval_(interval), slop_(slop) {}
  int press(Qt::MouseButton button, QPointF at, std::uint64_t timestampMs);

 private:
  int interval_;
  double slop_;
  int count_ = 0;
  Qt::MouseButton button_ = Qt::NoButton;
  QPointF at_;
  std::uint64_t time_ = 0;
};

// ---- context bits ----

struct ContextState {
  bool viewOnly = false, snapEnabled = false, showGrid = false, wheelZooms = true,
       rightDragPans = false, dropPreview = false, cropSession = false, pointEdit = false,
       pointSelected = false, layersVisible = false, showShortcuts = false, zen = false,
       scaleTool = false, gpuForStills = false, textSession = false, coreMirror = false,
       viewDrag = false, toolDrag = false, moved = false, xform = false, fillCrop = false,
       shapeBuilder = false, gradientHandles = false;
};
// Bits 0-17 and 22-26 of the record's context.
std::uint64_t inputContext(const ContextState& state);

// ---- the record ----

// What one record is built from. `hasEvent` says whether a toolkit event stands behind it (its
// click count, key code, modifiers and characters).
struct InputArgs {
  InputKind kind = InputKind::cursorQuery;
  InputStage stage = InputStage::general;
  std::uint32_t button = 0;
  bool hasEvent = false;
  int clickCount = 1;                 // the event's
  std::uint16_t eventKeyCode = 0;     // the key event's
  bool autoRepeat = false;            // the key event's
  std::string eventText;              // the key event's characters ignoring modifiers
  std::optional<std::uint64_t> mods;  // the `mods` argument
  std::uint64_t eventMods = 0;        // the event's modifier bits
  std::uint64_t keyboardMods = 0;     // the keyboard's current modifier bits
  std::optional<Tool> newTool;
  std::optional<std::int32_t> key;    // the record's key field where a query uses it as a flag
  std::optional<Tool> tool;           // the editor's current tool; none without editor
  QPointF view;                       // view point (0, 0 without one)
  std::optional<QPointF> at;          // explicit board point
  bool noPointer = false, wheel = false;
  std::optional<std::int64_t> label;
  QPointF delta;
  double cameraX = 0, cameraY = 0, zoom = 1;
  QSizeF viewSize;
  std::uint64_t context = 0;          // inputContext
  std::uint64_t selectionCount = 0;
};

struct BuiltRecord {
  CeEvent event;
  std::string text;  // passed beside the record
};
BuiltRecord buildRecord(const InputArgs& args);

// The event fields of a key record (hasEvent, key code, characters, modifiers, auto-repeat).
void takeKeyEvent(InputArgs& args, const QKeyEvent& event);
// The event fields of a pointer record: button, the given click count, modifiers, view point.
void takeMouseEvent(InputArgs& args, const QMouseEvent& event, int clicks);

// The neutral record of a chrome query: a cursor query at the general stage.
InputArgs queryArgs(const InputArgs& base);

// ---- the answer ----

struct InputAnswer {
  CeAnswer raw{};

  std::vector<double> nums() const { return {raw.nums, raw.nums + 8}; }
  std::uint32_t selectionMode() const {
    return (raw.flags & CE_FLAG_SELECTION_MODE_MASK) >> CE_FLAG_SELECTION_MODE_SHIFT;
  }
  bool has(std::uint32_t flag) const { return (raw.flags & flag) != 0; }
};

// Sends one record; an all-zero answer without an engine.
InputAnswer sendRecord(CeEngine* engine, const BuiltRecord& record);
// Fetches answer list `which`: its length with a null buffer, then the numbers.
std::vector<double> fetchList(CeEngine* engine, std::uint32_t which);
// Row indexes of a list of whole numbers.
std::vector<std::uint32_t> rowsOf(const std::vector<double>& list);

// ---- the selection push ----

// [selection version, sent revision, sent load]: the selection is sent again only when it moves.
struct SelectionKey {
  std::int64_t version = 0, revision = 0, load = 0;
  bool operator==(const SelectionKey&) const = default;
};

// Sends the rows when `key` differs from `sent` and stores it; true when sent.
bool pushSelection(CeEngine* engine, const SelectionKey& key, std::optional<SelectionKey>& sent,
                   const std::function<std::vector<std::uint32_t>()>& rows);

}  // namespace tessary_canvas
