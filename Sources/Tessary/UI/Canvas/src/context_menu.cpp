// The context menu of a secondary click and the board commands the canvas answers from menus.
// Every command that changes the board is one named operation with its undo label; commands
// whose services the canvas does not have are not answered, so their items show disabled.
#include "tessary_canvas/context_menu.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QVariant>

#include <nlohmann/json.hpp>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"
#include "zefra_engine/ce_app.h"

namespace tessary_canvas {

using Json = nlohmann::json;
using tessary_core::Point;

const std::array<CanvasColor, 6>& canvasColors() {
  static const std::array<CanvasColor, 6> table{{
      {"Default", std::nullopt},
      {"White", tessary_core::RGBA{0xFF, 0xFF, 0xFF, 0xFF}},
      {"Light Grey", tessary_core::RGBA{0xF0, 0xF0, 0xEE, 0xFF}},
      {"Warm Paper", tessary_core::RGBA{0xF4, 0xEF, 0xE6, 0xFF}},
      {"Dark Grey", tessary_core::RGBA{0x26, 0x26, 0x26, 0xFF}},
      {"Black", tessary_core::RGBA{0x00, 0x00, 0x00, 0xFF}},
  }};
  return table;
}

namespace {

constexpr std::size_t kLayerItems = 30;

std::string actionOfItem(const QAction& a) {
  return a.property(kMenuActionProperty).toString().toStdString();
}

// The layer item's title: its name, else its kind with a capital; a padlock when locked.
std::string layerTitle(const tessary_core::CanvasElement& e) {
  std::string title = e.name().value_or("");
  if (title.empty()) {
    title = std::string(tessary_core::nameOf(e.kind()));
    if (!title.empty()) title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
  }
  if (e.locked()) title += "  \U0001F512";
  return title;
}

// A board operation a menu selector runs: its undo label, operation and one parameter.
struct BoardCommand {
  const char* action;
  const char* label;
  const char* op;
  const char* key;
  const char* value;
  bool needsSelection;
};

constexpr BoardCommand kBoardCommands[] = {
    {"delete:", "Delete", "delete", nullptr, nullptr, true},
    {"duplicate:", "Duplicate", "duplicate", nullptr, nullptr, true},
    {"bringToFront:", "Bring to Front", "reorder", "to", "front", true},
    {"sendToBack:", "Send to Back", "reorder", "to", "back", true},
    {"bringForward:", "Bring Forward", "reorder", "to", "forward", true},
    {"sendBackward:", "Send Backward", "reorder", "to", "backward", true},
    {"groupSelection:", "Group", "group", nullptr, nullptr, true},
    {"ungroupSelection:", "Ungroup", "ungroup", nullptr, nullptr, true},
    {"removeFromFrame:", "Remove from Frame", "release", nullptr, nullptr, true},
    {"unlockAll:", "Unlock All", "unlockAll", nullptr, nullptr, false},
    {"flipHorizontal:", "Flip Horizontal", "flip", "axis", "horizontal", true},
    {"flipVertical:", "Flip Vertical", "flip", "axis", "vertical", true},
    {"straighten:", "Straighten", "straighten", nullptr, nullptr, true},
    {"alignLeft:", "Align", "align", "to", "left", true},
    {"alignCenterX:", "Align", "align", "to", "centerX", true},
    {"alignRight:", "Align", "align", "to", "right", true},
    {"alignTop:", "Align", "align", "to", "top", true},
    {"alignCenterY:", "Align", "align", "to", "centerY", true},
    {"alignBottom:", "Align", "align", "to", "bottom", true},
    {"distributeHorizontally:", "Distribute", "distribute", "axis", "horizontal", true},
    {"distributeVertically:", "Distribute", "distribute", "axis", "vertical", true},
    {"arrangeAsGrid:", "Arrange as Grid", "arrangeGrid", nullptr, nullptr, true},
};

const BoardCommand* boardCommand(std::string_view action) {
  for (const BoardCommand& c : kBoardCommands) {
    if (action == c.action) return &c;
  }
  return nullptr;
}

// The editor switch a view toggle flips.
bool CanvasSettings::*toggleOf(std::string_view action) {
  if (action == "toggleSnap:") return &CanvasSettings::snapEnabled;
  if (action == "toggleGrid:") return &CanvasSettings::showGrid;
  if (action == "toggleRulers:") return &CanvasSettings::showRulers;
  if (action == "toggleWheelZoom:") return &CanvasSettings::wheelZooms;
  if (action == "toggleRightDragPan:") return &CanvasSettings::rightDragPans;
  if (action == "toggleViewOnly:") return &CanvasSettings::viewOnly;
  if (action == "toggleZen:") return &CanvasSettings::zen;
  if (action == "showShortcuts:") return &CanvasSettings::showShortcuts;
  if (action == "toggleStats:") return &CanvasSettings::showStats;
  if (action == "showPalette:") return &CanvasSettings::showPalette;
  return nullptr;
}

constexpr std::string_view kZooms[] = {"zoomIn:", "zoomOut:", "zoomToActual:"};

// What view-only mode leaves enabled, of the selectors answered here.
constexpr std::string_view kViewOnly[] = {
    "zoomIn:",         "zoomOut:",           "zoomToActual:",       "toggleZen:",
    "toggleViewOnly:", "toggleWheelZoom:",   "toggleGrid:",         "toggleRulers:",
    "showShortcuts:",  "toggleRightDragPan:"};

bool inList(std::string_view action, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), action) != list.end();
}

}  // namespace

std::optional<std::string> CanvasView::menuPick(Point board, bool deep) {
  if (!engine_) return std::nullopt;
  pushSelection();
  const double numbers[7] = {board.x, board.y, scene_.camera().zoom, deep ? 1.0 : 0.0,
                             double(scene_.selection().size()), 0, 0};
  std::vector<double> out(sent_.size() + 1);
  const std::int64_t n = ce_app_small(engine_, "menu", numbers, 7, "", nullptr, 0, out.data(),
                                      out.size(), nullptr, 0);
  if (n >= 0) {
    tessary_core::IdSet picked;
    for (std::int64_t i = 1; i <= n && std::size_t(i) < out.size(); ++i) {
      const double r = out[std::size_t(i)];
      if (r >= 0 && r < double(sent_.size())) picked.insert(sent_[std::size_t(r)].id());
    }
    scene_.setSelection(std::move(picked));
    sync();
  }
  const double row = out[0];
  if (row >= 0 && row < double(sent_.size())) return sent_[std::size_t(row)].id();
  return std::nullopt;
}

void CanvasView::selectLayerItem(const std::string& id) {
  if (!scene_.coreElement(id)) return;
  scene_.setSelection({id});
  sync();
}

std::unique_ptr<QMenu> CanvasView::menuFor(Point view, std::uint64_t mods) {
  const Point board = scene_.camera().toCanvas(view);
  pointerCanvas_ = board;
  const std::optional<std::string> match = menuPick(board, (mods & CE_MOD_COMMAND) != 0);
  if (!contextMenu) return nullptr;
  std::unique_ptr<QMenu> menu(contextMenu(!scene_.selection().empty()));
  if (!menu) return nullptr;

  // No element of a selection is backed by a file the canvas can show: no Quick Look.
  for (QAction* a : menu->actions()) {
    if (actionOfItem(*a) == "quickLook:") {
      menu->removeAction(a);
      delete a;
      break;
    }
  }
  auto insertFirst = [&](QAction* a) {
    const QList<QAction*> items = menu->actions();
    menu->insertAction(items.isEmpty() ? nullptr : items.front(), a);
  };
  if (match) {
    // Matching colours needs the picture tools, which this canvas does not have yet.
    auto* separator = new QAction(menu.get());
    separator->setSeparator(true);
    insertFirst(separator);
    auto* item = new QAction(QStringLiteral("Match Colours to This"), menu.get());
    item->setProperty(kMenuActionProperty, QStringLiteral("matchToThisItem:"));
    item->setData(QString::fromStdString(*match));
    item->setEnabled(false);
    insertFirst(item);
  }

  const std::vector<std::size_t> rows = layersUnder(board);
  if (rows.empty()) return menu;
  auto* layers = new QMenu(QStringLiteral("Select Layer"), menu.get());
  for (std::size_t i = 0; i < std::min(rows.size(), kLayerItems); ++i) {
    if (rows[i] >= sent_.size()) continue;
    const tessary_core::CanvasElement& e = sent_[rows[i]];
    QAction* item = layers->addAction(QString::fromStdString(layerTitle(e)));
    item->setProperty(kMenuActionProperty, QStringLiteral("selectLayerItem:"));
    item->setData(QString::fromStdString(e.id()));
    item->setEnabled(!editor.viewOnly);
    const std::string id = e.id();
    std::weak_ptr<int> alive = alive_;
    QObject::connect(item, &QAction::triggered, [this, alive, id] {
      if (!alive.expired()) selectLayerItem(id);
    });
  }
  auto* separator = new QAction(menu.get());
  separator->setSeparator(true);
  insertFirst(separator);
  insertFirst(layers->menuAction());
  return menu;
}

void CanvasView::popUpMenu(QMouseEvent* event) {
  std::unique_ptr<QMenu> menu =
      menuFor({event->position().x(), event->position().y()}, modifierBits(event->modifiers()));
  if (!menu) return;
  QMenu* shown = menu.release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->popup(event->globalPosition().toPoint());
  if (onMenuShown) onMenuShown(*shown);
}

// ---- board commands ------------------------------------------------------------------------

bool CanvasView::answersCommand(std::string_view action) const {
  return boardCommand(action) || toggleOf(action) ||
         inList(action, kZooms) || action == "setCanvasColor:" || action == "convertShape:";
}

void CanvasView::validateCommand(std::string_view action, QAction& item) const {
  if (!answersCommand(action)) return;
  const bool selected = !scene_.selection().empty();
  bool enabled = true;
  if (const BoardCommand* c = boardCommand(action)) enabled = !c->needsSelection || selected;
  if (action == "convertShape:") {
    // Only boxes of the three shape kinds convert.
    enabled = selected;
    for (const std::string& id : scene_.selection()) {
      const auto it = indexOf_->find(id);
      if (it == indexOf_->end() || it->second >= std::int64_t(sent_.size())) continue;
      const auto kind = sent_[std::size_t(it->second)].kind();
      using Kind = tessary_core::CanvasElement::Kind;
      if (kind != Kind::rectangle && kind != Kind::ellipse && kind != Kind::diamond) enabled = false;
    }
  }
  if (editor.viewOnly && !inList(action, kViewOnly)) enabled = false;
  item.setEnabled(enabled);
  if (bool CanvasSettings::*flag = toggleOf(action)) {
    item.setCheckable(true);
    item.setChecked(editor.*flag);
  }
  if (action == "setCanvasColor:") {
    const int tag = item.data().isValid() ? item.data().toInt() : -1;
    item.setCheckable(true);
    item.setChecked(tag >= 0 && tag < int(canvasColors().size()) &&
                    canvasColors()[std::size_t(tag)].color == scene_.doc.background);
  }
}

void CanvasView::performCommand(std::string_view action, int tag) {
  // Key equivalents reach here whatever the menu showed: view-only mode is checked again.
  if (!answersCommand(action) || (editor.viewOnly && !inList(action, kViewOnly))) return;
  if (const BoardCommand* c = boardCommand(action)) {
    if (c->needsSelection && scene_.selection().empty()) return;
    coreOp(c->label, c->op, c->key ? Json{{c->key, c->value}} : Json::object());
  } else if (bool CanvasSettings::*flag = toggleOf(action)) {
    editor.*flag = !(editor.*flag);
    if (editor.changed) editor.changed();
  } else if (inList(action, kZooms)) {
    perform(std::string(action.substr(0, action.size() - 1)), 0, 0);
  } else if (action == "setCanvasColor:") {
    if (tag < 0 || tag >= int(canvasColors().size())) return;
    scene_.doc.background = canvasColors()[std::size_t(tag)].color;
    scene_.bump();
    if (engine_) ce_set_background(engine_, canvasColor());
  } else if (action == "convertShape:") {
    if (tag < 0 || tag >= int(kConvertKinds.size()) || scene_.selection().empty()) return;
    std::string label = kConvertKinds[std::size_t(tag)];
    label[0] = char(std::toupper(static_cast<unsigned char>(label[0])));
    coreOp("Convert " + label, "convert", Json{{"kind", kConvertKinds[std::size_t(tag)]}});
  }
}

}  // namespace tessary_canvas
