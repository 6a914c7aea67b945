// Menus: the program's command vocabulary. The command groups are fixed lists shared by the main
// menu and the canvas's context menu, so a command has one title, one key and one action in
// both. Actions are named by their selector text ("copy:"); whoever receives them (the canvas
// for board commands, the application for documents and windows) is asked through a
// `MenuTarget`. Ctrl stands for the original's Command key, Meta for its Control key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace tessary_app::Menus {

enum Mod : std::uint8_t { cmd = 1, shift = 2, opt = 4, ctrl = 8 };

struct Command {
  std::string title;
  std::string action;
  std::string key;  // one character, or empty for none
  std::uint8_t mods = cmd;
  int tag = 0;
};

const std::vector<Command>& clipboard();
const std::vector<Command>& select();
const std::vector<Command>& styles();
const std::vector<Command>& arrange();
const std::vector<Command>& vector();
const std::vector<Command>& order();
const std::vector<Command>& flip();
const std::vector<Command>& text();
const std::vector<Command>& align();
const std::vector<Command>& zoom();
const std::vector<Command>& toggles();

// The key sequence text of a command ("Ctrl+Shift+Z"); empty without a key.
std::string shortcut(const Command& c);

struct MenuTarget {
  // Whether a receiver answers the action; an action nobody answers shows disabled.
  std::function<bool(std::string_view action)> answers;
  // Performs the action (the command's tag passed along).
  std::function<void(std::string_view action, int tag)> perform;
  // Sets enabled state, tick and title before a menu shows or a key is looked up; optional.
  std::function<void(std::string_view action, QAction& item)> validate;
};

// Appends each command of the group as an item (title, key, action); no separators.
void add(const std::vector<Command>& group, QMenu& menu, const MenuTarget& target);
// "Canvas Colour" with one item per canvas colour (tags 0-5), and "Convert To" with the three
// shape kinds (tags 0-2); the caller owns the menus.
QMenu* canvasColorMenu(const MenuTarget& target);
QMenu* convertMenu(const MenuTarget& target);
// The canvas's context menu: the form for a selection, or the one for empty board. The caller
// owns it; each submenu belongs to it.
QMenu* context(bool selection, const MenuTarget& target);
// Builds the whole menu bar into `bar`.
void buildMainMenu(QMenuBar& bar, const MenuTarget& target);
// The action selector an item sends (stored on the item).
std::string actionOf(const QAction& item);

}  // namespace tessary_app::Menus
