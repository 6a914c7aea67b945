#include "tessary_app/menus.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QVariant>

#include "tessary_canvas/context_menu.hpp"

namespace tessary_app::Menus {

namespace {

constexpr std::uint8_t SC = shift | cmd;
constexpr std::uint8_t OC = opt | cmd;
constexpr std::uint8_t OS = opt | shift;
constexpr std::uint8_t OSC = opt | shift | cmd;
constexpr std::uint8_t CC = ctrl | cmd;
constexpr std::uint8_t CO = ctrl | opt;

constexpr const char* kActionProperty = tessary_canvas::kMenuActionProperty;

QAction* item(QMenu& menu, const Command& c, const MenuTarget& target) {
  QAction* a = menu.addAction(QString::fromStdString(c.title));
  a->setProperty(kActionProperty, QString::fromStdString(c.action));
  a->setData(c.tag);
  if (!c.key.empty()) a->setShortcut(QKeySequence::fromString(QString::fromStdString(shortcut(c))));
  const std::string action = c.action;
  const int tag = c.tag;
  QObject::connect(a, &QAction::triggered, [target, action, tag] {
    if (target.perform) target.perform(action, tag);
  });
  return a;
}

// Before a menu shows: an unanswered action is disabled, the others follow the validation.
void validateMenu(QMenu& menu, const MenuTarget& target) {
  for (QAction* a : menu.actions()) {
    if (a->menu()) continue;
    const std::string action = actionOf(*a);
    if (action.empty()) continue;
    const bool answered = target.answers && target.answers(action);
    a->setEnabled(answered);
    if (answered && target.validate) target.validate(action, *a);
  }
}

// Once the menu closes, every answered item is enabled again, so a key equivalent reaches its
// receiver, which then acts on the state of that moment.
void reopenKeys(QMenu& menu, const MenuTarget& target) {
  for (QAction* a : menu.actions()) {
    const std::string action = actionOf(*a);
    if (!a->menu() && !action.empty()) a->setEnabled(target.answers && target.answers(action));
  }
}

QMenu* watched(QMenu* m, const MenuTarget& target) {
  QObject::connect(m, &QMenu::aboutToShow, [m, target] { validateMenu(*m, target); });
  QObject::connect(m, &QMenu::aboutToHide, [m, target] { reopenKeys(*m, target); });
  return m;
}

QMenu* submenu(QMenuBar& bar, const char* title, const MenuTarget& target) {
  return watched(bar.addMenu(QString::fromUtf8(title)), target);
}

QMenu* submenu(QMenu& parent, const char* title, const MenuTarget& target) {
  return watched(parent.addMenu(QString::fromUtf8(title)), target);
}

// Adds a menu made on its own as a submenu of `parent`, which then owns it.
void adopt(QMenu& parent, QMenu* sub) {
  sub->setParent(&parent, sub->windowFlags());
  parent.addAction(sub->menuAction());
}

void plain(QMenu& menu, const char* title, const char* action, const char* key,
           const MenuTarget& target, std::uint8_t mods = cmd) {
  item(menu, Command{title, action, key, mods, 0}, target);
}

}  // namespace

std::string shortcut(const Command& c) {
  if (c.key.empty()) return {};
  std::string s;
  if (c.mods & ctrl) s += "Meta+";
  if (c.mods & cmd) s += "Ctrl+";
  if (c.mods & opt) s += "Alt+";
  if (c.mods & shift) s += "Shift+";
  s += c.key == "+" ? std::string("Plus") : c.key;
  return s;
}

std::string actionOf(const QAction& a) {
  return a.property(kActionProperty).toString().toStdString();
}

const std::vector<Command>& clipboard() {
  static const std::vector<Command> g{
      {"Cut", "cut:", "x"},
      {"Copy", "copy:", "c"},
      {"Paste", "paste:", "v"},
      {"Duplicate", "duplicate:", "d"},
      {"Paste over Selection", "pasteOverSelection:", "v", SC},
      {"Paste to Replace", "pasteToReplace:", "r", SC},
      {"Delete", "delete:", ""},
  };
  return g;
}

const std::vector<Command>& select() {
  static const std::vector<Command> g{
      {"Select Inverse", "selectInverse:", "a", SC},
      {"Select Matching Layers", "selectMatching:", "a", OC},
      {"Select Children  \u21A9", "selectChildren:", ""},
      {"Select Parent  \u21E7\u21A9", "selectParent:", ""},
      {"Rename", "renameSelection:", "r"},
  };
  return g;
}

const std::vector<Command>& styles() {
  static const std::vector<Command> g{
      {"Copy Styles", "copyStyles:", "c", OC},
      {"Paste Styles", "pasteStyles:", "v", OC},
      {"Copy as PNG", "copyAsPNG:", "c", SC},
      {"Copy as SVG / to Figma", "copyAsSVG:", "c", OSC},
  };
  return g;
}

const std::vector<Command>& arrange() {
  static const std::vector<Command> g{
      {"Group", "groupSelection:", "g"},
      {"Ungroup", "ungroupSelection:", "g", SC},
      {"Lock / Unlock", "toggleLock:", "l", SC},
      {"Hide / Show", "toggleHidden:", "h", SC},
      {"Place Image\u2026", "importFromPanel:", "k", SC},
      {"Add Link", "editLink:", "u", SC},
      {"Link\u2026", "editLink:", "l"},
      {"Add to Library", "addToLibrary:", ""},
      {"Frame Selection", "wrapInFrame:", "g", OC},
      {"Use as Mask", "useAsMask:", "m", CC},
      {"Select All in Frame", "selectFrameChildren:", ""},
      {"Remove from Frame", "removeFromFrame:", ""},
      {"Remove Frame, Keep Contents  \u2318\u232B", "removeFrameKeepContents:", ""},
      {"Resize to Fit", "resizeToFit:", "r", OSC},
      {"Add Auto Layout  \u21E7A", "toggleAutoLayout:", ""},
      {"Masonry Layout  \u21E7M", "masonryLayout:", ""},
      {"Remove Auto Layout  \u21E7\u2325A", "removeAutoLayout:", ""},
  };
  return g;
}

const std::vector<Command>& order() {
  static const std::vector<Command> g{
      {"Bring to Front  ]", "bringToFront:", "]", OC},
      {"Bring Forward", "bringForward:", "]"},
      {"Send Backward", "sendBackward:", "["},
      {"Send to Back  [", "sendToBack:", "[", OC},
  };
  return g;
}

const std::vector<Command>& flip() {
  static const std::vector<Command> g{
      {"Flip Horizontal  \u21E7H", "flipHorizontal:", ""},
      {"Flip Vertical  \u21E7V", "flipVertical:", ""},
      {"Straighten", "straighten:", ""},
      {"Crop  \u21A9", "cropSelection:", ""},
      {"Remove Background", "removeBackground:", ""},
      {"Play / Pause  Space", "playPause:", ""},
      {"Extract Frame", "extractFrame:", "e", opt},
      {"Create Palette", "createPalette:", ""},
      {"Identify Typeface", "identifyFont:", ""},
      {"View Source", "viewSource:", ""},
      {"Create Shades", "createShades:", ""},
      {"Refresh Web Preview", "refreshWebPreview:", ""},
      {"Reload Web Page", "reloadWebPage:", ""},
      {"Focus Web Page", "focusWebPage:", ""},
      {"Open in Browser", "openWebInBrowser:", ""},
  };
  return g;
}

const std::vector<Command>& vector() {
  static const std::vector<Command> g{
      {"Union Selection", "booleanUnion:", "u", OS},
      {"Subtract Selection", "booleanSubtract:", "s", OS},
      {"Intersect Selection", "booleanIntersect:", "i", OS},
      {"Exclude Selection", "booleanExclude:", "e", OS},
      {"Flatten", "flattenSelection:", "f", OS},
      {"Outline Stroke", "outlineStroke:", "o", OC},
      {"Shape Builder  \u21E7S", "shapeBuilderCommand:", ""},
      {"Simplify Vector", "simplifyVectorCommand:", ""},
      {"Crop Image Fill", "cropImageFill:", ""},
      {"Edit Object  \u21A9", "editVectorObject:", ""},
  };
  return g;
}

const std::vector<Command>& text() {
  static const std::vector<Command> g{
      {"Bold", "textBold:", "b"},
      {"Italic", "textItalic:", "i"},
      {"Underline", "textUnderline:", "u"},
      {"Strikethrough", "textStrikethrough:", "x", SC},
      {"Increase Font Size", "textSizeUp:", ">", SC},
      {"Decrease Font Size", "textSizeDown:", "<", SC},
      {"Increase Font Weight", "textWeightUp:", ".", OC},
      {"Decrease Font Weight", "textWeightDown:", ",", OC},
      {"Bulleted List", "textBulletList:", "8", SC},
      {"Numbered List", "textNumberedList:", "7", SC},
      {"Align Text Left", "textAlignLeft:", "l", OC},
      {"Align Text Center", "textAlignCenter:", "t", OC},
      {"Align Text Right", "textAlignRight:", "r", OC},
      {"Justify Text", "textAlignJustify:", "j", OC},
  };
  return g;
}

const std::vector<Command>& align() {
  static const std::vector<Command> g{
      {"Align Left  \u2325A", "alignLeft:", ""},
      {"Align Centre  \u2325H", "alignCenterX:", ""},
      {"Align Right  \u2325D", "alignRight:", ""},
      {"Align Top  \u2325W", "alignTop:", ""},
      {"Align Middle  \u2325V", "alignCenterY:", ""},
      {"Align Bottom  \u2325S", "alignBottom:", ""},
      {"Distribute Horizontally  \u21E7\u2325H", "distributeHorizontally:", ""},
      {"Distribute Vertically  \u21E7\u2325V", "distributeVertically:", ""},
      {"Tidy Up", "tidyUp:", ""},
      {"Arrange as Grid", "arrangeAsGrid:", "t", CO},
  };
  return g;
}

const std::vector<Command>& zoom() {
  static const std::vector<Command> g{
      {"Zoom In", "zoomIn:", "="},
      {"Zoom Out", "zoomOut:", "-"},
      {"Actual Size", "zoomToActual:", "0"},
      {"Zoom to Fit  \u21E71", "zoomToFitAll:", ""},
      {"Zoom to Selection  \u21E72", "zoomToSelection:", ""},
      {"Show Boards", "toggleSidebar:", "\\", OC},
      {"Hide / Show UI", "toggleZen:", "\\"},
      {"Show Properties", "toggleInspector:", "\\", SC},
      {"Find\u2026", "toggleSearch:", "f"},
      {"Zen Mode  \u2325Z", "toggleZen:", ""},
      {"Floating Canvas  \u2325Space", "toggleFloatingCanvas:", ""},
      {"View Only  \u21E7\u2325R", "toggleViewOnly:", ""},
      {"Keyboard Shortcuts  ?", "showShortcuts:", ""},
  };
  return g;
}

const std::vector<Command>& toggles() {
  static const std::vector<Command> g{
      {"Grid", "toggleGrid:", "'"},
      {"Pixel Grid", "togglePixelGrid:", ""},
      {"Rulers  \u21E7R", "toggleRulers:", ""},
      {"Layout Guides  \u21E7G", "toggleLayoutGuides:", ""},
      {"Clear Guides", "clearGuides:", ""},
      {"Snap to Objects", "toggleSnap:", "s", OC},
      {"Mouse Wheel Zooms", "toggleWheelZoom:", ""},
      {"Right-drag Pans", "toggleRightDragPan:", ""},
      {"Play Videos on Hover", "toggleVideosOnHover:", ""},
      {"Read New Pictures Ahead", "toggleReadAhead:", ""},
  };
  return g;
}

void add(const std::vector<Command>& group, QMenu& menu, const MenuTarget& target) {
  for (const Command& c : group) item(menu, c, target);
}

QMenu* canvasColorMenu(const MenuTarget& target) {
  auto* menu = watched(new QMenu(QStringLiteral("Canvas Colour")), target);
  const auto& colours = tessary_canvas::canvasColors();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    item(*menu, Command{colours[i].title, "setCanvasColor:", "", cmd, int(i)}, target);
  }
  return menu;
}

QMenu* convertMenu(const MenuTarget& target) {
  auto* menu = watched(new QMenu(QStringLiteral("Convert To")), target);
  const char* titles[] = {"Rectangle", "Ellipse", "Diamond"};
  for (int i = 0; i < 3; ++i) item(*menu, Command{titles[i], "convertShape:", "", cmd, i}, target);
  return menu;
}

QMenu* context(bool selection, const MenuTarget& target) {
  auto* menu = watched(new QMenu(), target);
  if (selection) {
    plain(*menu, "Research Similar\u2026", "researchSimilar:", "", target);
    for (const auto* group : {&clipboard(), &styles(), &arrange(), &order(), &flip()}) {
      menu->addSeparator();
      add(*group, *menu, target);
    }
    auto* aligns = watched(new QMenu(QStringLiteral("Align")), target);
    add(align(), *aligns, target);
    adopt(*menu, aligns);
    adopt(*menu, convertMenu(target));
    plain(*menu, "Edit Points", "editPoints:", "", target);
    plain(*menu, "Copy Text", "copyText:", "", target);
    menu->addSeparator();
    plain(*menu, "Quick Look", "quickLook:", "", target);
    plain(*menu, "Open in Default App", "openInDefaultApp:", "", target);
    plain(*menu, "Show in Finder", "revealMedia:", "", target);
    plain(*menu, "Add to Eagle\u2026", "addToEagle:", "", target);
  } else {
    plain(*menu, "Paste Here", "pasteHere:", "", target);
    plain(*menu, "Add Selected from Eagle", "addSelectedFromEagle:", "", target);
    plain(*menu, "Select All", "selectAll:", "a", target);
    plain(*menu, "Unlock All", "unlockAll:", "", target);
    menu->addSeparator();
    add(zoom(), *menu, target);
    menu->addSeparator();
    add(toggles(), *menu, target);
    adopt(*menu, canvasColorMenu(target));
  }
  return menu;
}

void buildMainMenu(QMenuBar& bar, const MenuTarget& target) {
  QMenu& app = *submenu(bar, "Zefra", target);
  plain(app, "About Zefra", "showAbout:", "", target);
  app.addSeparator();
  plain(app, "Settings\u2026", "showSettings:", ",", target);
  plain(app, "Storage\u2026", "showStorage:", "", target);
  app.addSeparator();
  plain(app, "Hide Zefra", "hide:", "h", target);
  // The quit's own key filter takes Ctrl+Q first, also while dialogs run.
  plain(app, "Quit", "quit:", "q", target);

  QMenu& file = *submenu(bar, "File", target);
  plain(file, "New Board", "newDocument:", "n", target);
  plain(file, "Open\u2026", "openDocument:", "o", target);
  file.addSeparator();
  plain(file, "Save", "saveDocument:", "s", target);
  plain(file, "Save As\u2026", "saveDocumentAs:", "s", target, SC);
  plain(file, "Show in Finder", "revealBoard:", "", target);
  file.addSeparator();
  plain(file, "Import Files\u2026", "importFromPanel:", "i", target, SC);
  plain(file, "Insert Web Page\u2026", "insertWebPage:", "", target);
  plain(file, "Import from Eagle\u2026", "importFromEagle:", "", target);
  plain(file, "Sign in to Pinterest\u2026", "signInToPinterest:", "", target);
  plain(file, "Export\u2026", "exportMarked:", "e", target, SC);
  plain(file, "Export SVG\u2026", "exportSVG:", "", target);

  QMenu& edit = *submenu(bar, "Edit", target);
  plain(edit, "Undo", "undo:", "z", target);
  plain(edit, "Redo", "redo:", "z", target, SC);
  edit.addSeparator();
  add(clipboard(), edit, target);
  plain(edit, "Select All", "selectAll:", "a", target);
  add(select(), edit, target);
  edit.addSeparator();
  add(styles(), edit, target);

  QMenu& object = *submenu(bar, "Object", target);
  add(arrange(), object, target);
  plain(object, "Unlock All", "unlockAll:", "", target);
  object.addSeparator();
  add(order(), object, target);
  object.addSeparator();
  add(flip(), object, target);
  object.addSeparator();
  add(vector(), object, target);
  object.addSeparator();
  add(align(), *submenu(object, "Align", target), target);

  add(text(), *submenu(bar, "Text", target), target);

  QMenu& view = *submenu(bar, "View", target);
  plain(view, "Actions\u2026", "showPalette:", "k", target);
  view.addSeparator();
  add(zoom(), view, target);
  view.addSeparator();
  add(toggles(), view, target);
  adopt(view, canvasColorMenu(target));
  plain(view, "Stats  \u2325/", "toggleStats:", "", target);
  view.addSeparator();
  QMenu& toolsets = *submenu(view, "Toolsets", target);
  const char* sets[] = {"Arrange", "Annotate", "Design"};
  for (int i = 0; i < 3; ++i) item(toolsets, Command{sets[i], "toggleToolset:", "", cmd, i}, target);

  submenu(bar, "Plugins", target);

  QMenu& help = *submenu(bar, "Help", target);
  plain(help, "Welcome to Zefra", "showWelcome:", "", target);
  plain(help, "Play Intro", "playIntro:", "", target);
  plain(help, "Keyboard Shortcuts", "showShortcuts:", "", target);
  help.addSeparator();
  plain(help, "Open Source Licenses", "showLicenses:", "", target);

  // Items nobody answers stay disabled, so their keys do nothing.
  for (QAction* top : bar.actions()) {
    if (QMenu* m = top->menu()) {
      reopenKeys(*m, target);
      for (QAction* sub : m->actions()) {
        if (sub->menu()) reopenKeys(*sub->menu(), target);
      }
    }
  }
}

}  // namespace tessary_app::Menus
