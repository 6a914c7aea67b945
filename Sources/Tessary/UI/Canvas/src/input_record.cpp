#include "tessary_canvas/input_record.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace tessary_canvas {

namespace {

constexpr std::uint64_t kModifierMask = 0xFFFF0000ull;

struct KeyEntry {
  int key;
  std::uint16_t code;
};

// Key codes of the keys outside the letters: positions on a US keyboard.
constexpr KeyEntry kKeyCodes[] = {
    {Qt::Key_1, 18},          {Qt::Key_2, 19},           {Qt::Key_3, 20},
    {Qt::Key_4, 21},          {Qt::Key_5, 23},           {Qt::Key_6, 22},
    {Qt::Key_7, 26},          {Qt::Key_8, 28},           {Qt::Key_9, 25},
    {Qt::Key_0, 29},          {Qt::Key_Exclam, 18},      {Qt::Key_At, 19},
    {Qt::Key_NumberSign, 20}, {Qt::Key_Dollar, 21},      {Qt::Key_Percent, 23},
    {Qt::Key_AsciiCircum, 22}, {Qt::Key_Ampersand, 26},  {Qt::Key_Asterisk, 28},
    {Qt::Key_ParenLeft, 25},  {Qt::Key_ParenRight, 29},  {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24},       {Qt::Key_Minus, 27},       {Qt::Key_Underscore, 27},
    {Qt::Key_BracketRight, 30}, {Qt::Key_BraceRight, 30}, {Qt::Key_BracketLeft, 33},
    {Qt::Key_BraceLeft, 33},  {Qt::Key_Apostrophe, 39},  {Qt::Key_QuoteDbl, 39},
    {Qt::Key_Semicolon, 41},  {Qt::Key_Colon, 41},       {Qt::Key_Backslash, 42},
    {Qt::Key_Bar, 42},        {Qt::Key_Comma, 43},       {Qt::Key_Less, 43},
    {Qt::Key_Slash, 44},      {Qt::Key_Question, 44},    {Qt::Key_Period, 47},
    {Qt::Key_Greater, 47},    {Qt::Key_QuoteLeft, 50},   {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Return, 36},     {Qt::Key_Enter, 76},       {Qt::Key_Tab, 48},
    {Qt::Key_Backtab, 48},    {Qt::Key_Space, 49},       {Qt::Key_Backspace, 51},
    {Qt::Key_Escape, 53},     {Qt::Key_Control, 55},     {Qt::Key_Shift, 56},
    {Qt::Key_CapsLock, 57},   {Qt::Key_Alt, 58},         {Qt::Key_Meta, 59},
    {Qt::Key_F17, 64},        {Qt::Key_F18, 79},         {Qt::Key_F19, 80},
    {Qt::Key_F5, 96},         {Qt::Key_F6, 97},          {Qt::Key_F7, 98},
    {Qt::Key_F3, 99},         {Qt::Key_F8, 100},         {Qt::Key_F9, 101},
    {Qt::Key_F11, 103},       {Qt::Key_F13, 105},        {Qt::Key_F16, 106},
    {Qt::Key_F14, 107},       {Qt::Key_F10, 109},        {Qt::Key_F12, 111},
    {Qt::Key_F15, 113},       {Qt::Key_Help, 114},       {Qt::Key_Insert, 114},
    {Qt::Key_Home, 115},      {Qt::Key_PageUp, 116},     {Qt::Key_Delete, 117},
    {Qt::Key_F4, 118},        {Qt::Key_End, 119},        {Qt::Key_F2, 120},
    {Qt::Key_PageDown, 121},  {Qt::Key_F1, 122},         {Qt::Key_Left, 123},
    {Qt::Key_Right, 124},     {Qt::Key_Down, 125},       {Qt::Key_Up, 126},
};

// Letters A to Z.
constexpr std::uint16_t kLetterCodes[26] = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                            45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};

// Keypad keys (with the keypad modifier).
constexpr KeyEntry kKeypadCodes[] = {
    {Qt::Key_0, 82},        {Qt::Key_1, 83},     {Qt::Key_2, 84},        {Qt::Key_3, 85},
    {Qt::Key_4, 86},        {Qt::Key_5, 87},     {Qt::Key_6, 88},        {Qt::Key_7, 89},
    {Qt::Key_8, 91},        {Qt::Key_9, 92},     {Qt::Key_Period, 65},   {Qt::Key_Asterisk, 67},
    {Qt::Key_Plus, 69},     {Qt::Key_Clear, 71}, {Qt::Key_Slash, 75},    {Qt::Key_Enter, 76},
    {Qt::Key_Minus, 78},    {Qt::Key_Equal, 81},
};

// Characters the original's keyboard gives for keys without text.
struct KeyText {
  int key;
  char32_t ch;
};
constexpr KeyText kKeyTexts[] = {
    {Qt::Key_Return, U'\r'},  {Qt::Key_Enter, U'\x03'}, {Qt::Key_Tab, U'\t'},
    {Qt::Key_Backtab, U'\x19'}, {Qt::Key_Escape, U'\x1b'}, {Qt::Key_Backspace, U'\x7f'},
    {Qt::Key_Up, 0xF700},     {Qt::Key_Down, 0xF701},   {Qt::Key_Left, 0xF702},
    {Qt::Key_Right, 0xF703},  {Qt::Key_Delete, 0xF728}, {Qt::Key_Home, 0xF729},
    {Qt::Key_End, 0xF72B},    {Qt::Key_PageUp, 0xF72C}, {Qt::Key_PageDown, 0xF72D},
};

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | (c >> 6));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xE0 | (c >> 12));
    s += char(0x80 | ((c >> 6) & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
  return s;
}

void copyText(std::string& out, const std::string& in) {
  // The record's text is a C string: it ends at the first NUL.
  out = in.substr(0, in.find('\0'));
}

}  // namespace

std::uint64_t modifierBits(Qt::KeyboardModifiers mods) {
  std::uint64_t bits = 0;
  if (mods & Qt::ShiftModifier) bits |= CE_MOD_SHIFT;
  if (mods & Qt::ControlModifier) bits |= CE_MOD_COMMAND;
  if (mods & Qt::AltModifier) bits |= CE_MOD_OPTION;
  if (mods & Qt::MetaModifier) bits |= CE_MOD_CONTROL;
  if (mods & Qt::KeypadModifier) bits |= CE_MOD_NUMPAD;
  return bits;
}

std::optional<std::uint16_t> keyCode(int key, Qt::KeyboardModifiers mods) {
  if (mods & Qt::KeypadModifier)
    for (const KeyEntry& k : kKeypadCodes)
      if (k.key == key) return k.code;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return kLetterCodes[key - Qt::Key_A];
  for (const KeyEntry& k : kKeyCodes)
    if (k.key == key) return k.code;
  return std::nullopt;
}

std::uint64_t keyModifierBits(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: return CE_MOD_NUMPAD | CE_MOD_FUNCTION;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Delete:
    case Qt::Key_Help: return CE_MOD_FUNCTION;
    default: return key >= Qt::Key_F1 && key <= Qt::Key_F35 ? CE_MOD_FUNCTION : 0;
  }
}

std::string keyCharacters(int key, Qt::KeyboardModifiers mods, const std::string& text) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    const char c = char('a' + (key - Qt::Key_A));
    return std::string(1, (mods & Qt::ShiftModifier) ? char(c - 'a' + 'A') : c);
  }
  if (key >= 0x20 && key < 0x7F) return std::string(1, char(key));
  for (const KeyText& k : kKeyTexts)
    if (k.key == key) return utf8(k.ch);
  // Outside ASCII the toolkit's text, unless it is a control character.
  if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7F) return text;
  return {};
}

std::uint32_t buttonCode(Qt::MouseButton button) {
  if (button == Qt::LeftButton) return 0;
  if (button == Qt::RightButton) return 1;
  return 2;
}

WheelDelta wheelDelta(QPointF pixelDelta, QPoint angleDelta) {
  if (!pixelDelta.isNull()) return {pixelDelta, false};
  // 120 eighths of a degree make one notch: one line.
  return {QPointF(angleDelta.x() / 120.0, angleDelta.y() / 120.0), true};
}

WheelDelta wheelDelta(const QWheelEvent& event) {
  return wheelDelta(event.pixelDelta(), event.angleDelta());
}

int ClickCounter::press(Qt::MouseButton button, QPointF at, std::uint64_t timestampMs) {
  const bool again = count_ > 0 && button == button_ && timestampMs >= time_ &&
                     timestampMs - time_ <= std::uint64_t(interval_) &&
                     std::abs(at.x() - at_.x()) <= slop_ && std::abs(at.y() - at_.y()) <= slop_;
  count_ = again ? count_ + 1 : 1;
  button_ = button;
  at_ = at;
  time_ = timestampMs;
  return count_;
}

std::uint64_t inputContext(const ContextState& s) {
  const bool bits[27] = {s.viewOnly,      s.snapEnabled, s.showGrid,     !s.wheelZooms,
                         s.rightDragPans, s.dropPreview, s.cropSession,  s.pointEdit,
                         s.pointSelected, s.layersVisible, s.showShortcuts, s.zen,
                         s.scaleTool,     s.gpuForStills, s.textSession, s.coreMirror,
                         s.viewDrag,      s.toolDrag,    false,          false,
                         false,           false,         s.moved,        s.xform,
                         s.fillCrop,      s.shapeBuilder, s.gradientHandles};
  std::uint64_t out = 0;
  for (int i = 0; i < 27; ++i)
    if (bits[i]) out |= std::uint64_t(1) << i;
  return out;
}

BuiltRecord buildRecord(const InputArgs& a) {
  BuiltRecord r{};
  CeEvent& e = r.event;
  const auto kind = std::uint32_t(a.kind);
  const bool keyRecord = a.kind == InputKind::keyDown || a.kind == InputKind::keyUp;
  e.kind = std::int32_t(kind);
  e.stage = std::int32_t(a.stage);
  e.button = a.button;
  if (kind >= 4 && kind <= 8) e.clicks = 1;
  else e.clicks = a.hasEvent ? std::max(a.clickCount, 0) : 1;
  if (a.newTool) e.key = std::int32_t(*a.newTool);
  else if (a.key) e.key = *a.key;
  else if (keyRecord && a.hasEvent) e.key = a.eventKeyCode;
  e.tool = std::int32_t(a.tool ? std::uint32_t(*a.tool) : 0u);
  e.view[0] = a.view.x(), e.view[1] = a.view.y();
  e.delta[0] = a.delta.x(), e.delta[1] = a.delta.y();
  e.camera[0] = a.cameraX, e.camera[1] = a.cameraY;
  e.zoom = a.zoom;
  e.size[0] = a.viewSize.width(), e.size[1] = a.viewSize.height();
  const std::uint64_t mods = a.mods ? *a.mods : a.hasEvent ? a.eventMods : a.keyboardMods;
  e.mods = mods & kModifierMask;
  e.context = a.context | (a.wheel ? CE_CTX_MOUSE_WHEEL : 0) |
              (a.noPointer ? CE_CTX_NO_POINTER : 0) |
              (keyRecord && a.hasEvent && a.autoRepeat ? CE_CTX_KEY_REPEAT : 0);
  e.selected = a.selectionCount;
  e.label = a.label ? *a.label : -1;
  if (a.at) {
    e.has_at = 1;
    e.at[0] = a.at->x(), e.at[1] = a.at->y();
  }
  if (keyRecord && a.hasEvent) copyText(r.text, a.eventText);
  return r;
}

void takeKeyEvent(InputArgs& a, const QKeyEvent& event) {
  a.hasEvent = true;
  a.eventKeyCode = keyCode(event.key(), event.modifiers()).value_or(0);
  a.eventText = keyCharacters(event.key(), event.modifiers(), event.text().toStdString());
  a.eventMods = modifierBits(event.modifiers()) | keyModifierBits(event.key());
  a.autoRepeat = event.isAutoRepeat();
}

void takeMouseEvent(InputArgs& a, const QMouseEvent& event, int clicks) {
  a.hasEvent = true;
  a.button = buttonCode(event.button());
  a.clickCount = clicks;
  a.eventMods = modifierBits(event.modifiers());
  a.view = event.position();
}

InputArgs queryArgs(const InputArgs& base) {
  InputArgs q;
  q.kind = InputKind::cursorQuery;
  q.stage = InputStage::general;
  q.tool = base.tool;
  q.cameraX = base.cameraX, q.cameraY = base.cameraY, q.zoom = base.zoom;
  q.viewSize = base.viewSize;
  q.keyboardMods = base.keyboardMods;
  q.context = base.context;
  q.selectionCount = base.selectionCount;
  return q;
}

InputAnswer sendRecord(CeEngine* engine, const BuiltRecord& record) {
  InputAnswer answer;
  if (!engine) return answer;
  ce_input(engine, &record.event, record.text.c_str(), &answer.raw);
  return answer;
}

std::vector<double> fetchList(CeEngine* engine, std::uint32_t which) {
  if (!engine) return {};
  std::vector<double> out(ce_app_answer_list(engine, which, nullptr, 0));
  if (!out.empty()) out.resize(std::min(out.size(), ce_app_answer_list(engine, which, out.data(), out.size())));
  return out;
}

std::vector<std::uint32_t> rowsOf(const std::vector<double>& list) {
  std::vector<std::uint32_t> out;
  out.reserve(list.size());
  for (double v : list)
    if (v >= 0 && v < 4294967296.0) out.push_back(std::uint32_t(v));
  return out;
}

bool pushSelection(CeEngine* engine, const SelectionKey& key, std::optional<SelectionKey>& sent,
                   const std::function<std::vector<std::uint32_t>()>& rows) {
  if (!engine || (sent && *sent == key)) return false;
  const std::vector<std::uint32_t> r = rows ? rows() : std::vector<std::uint32_t>();
  ce_app_select(engine, r.data(), r.size());
  sent = key;
  return true;
}

}  // namespace tessary_canvas
