// The toolkit's keys and modifiers in the input records' terms.
#pragma once

#include <cstdint>
#include <string>

#include <QKeyEvent>

namespace tessary_canvas {

// Modifier bits of the records. Linux keyboards: Control is the shortcut key (the board's
// Command) and Meta its Control.
std::uint64_t modifierBits(Qt::KeyboardModifiers m);
// The standard layout's hardware key code of a toolkit key; 0 for keys without one.
int boardKeyCode(int qtKey);
// The key's characters as if no modifier but Shift were held.
std::string keyCharacters(const QKeyEvent* event);

}  // namespace tessary_canvas
