// The context menu of a secondary click (the pick, "Select Layer", Quick Look's removal, when it
// shows) and the board commands the canvas answers from menus.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QVariant>

#include "canvas_fixtures.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/context_menu.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {
namespace context_menu_test {
namespace {

using tessary_core::CanvasElement;
using tessary_core::Point;
using Kind = CanvasElement::Kind;

CanvasElement filled(const std::string& id, Kind kind, double x, double y) {
  CanvasElement e(id, kind);
  e.set_x(x), e.set_y(y), e.set_width(40), e.set_height(30);
  e.set_fillColor(tessary_core::RGBA{20, 120, 20, 255});
  return e;
}

// 35 boxes stacked at (500, 500), the last a locked "Logo" with an unnamed freehand drawing under
// it; r: a box alone at (0, 0).
tessary_core::BoardDocument stackBoard() {
  tessary_core::BoardDocument b;
  b.elements.push_back(filled("r", Kind::rectangle, 0, 0));
  for (int i = 0; i < 33; ++i) b.elements.push_back(filled("s" + std::to_string(i), Kind::rectangle, 500, 500));
  CanvasElement draw = filled("d", Kind::freedraw, 500, 500);
  b.elements.push_back(draw);
  CanvasElement logo = filled("logo", Kind::rectangle, 500, 500);
  logo.set_name(std::string("Logo"));
  logo.set_locked(true);
  b.elements.push_back(logo);
  return b;
}

QAction* item(const QMenu& menu, const char* action) {
  for (QAction* a : menu.actions()) {
    if (a->property(kMenuActionProperty).toString() == QLatin1String(action)) return a;
  }
  return nullptr;
}

QAction* add(QMenu& menu, const char* title, const char* action, int tag = 0) {
  QAction* a = menu.addAction(QString::fromUtf8(title));
  a->setProperty(kMenuActionProperty, QString::fromUtf8(action));
  a->setData(tag);
  return a;
}

struct Menued {
  QApplication& application = canvas_fixtures::app();
  tessary_core::SceneStore scene;
  CanvasView view{scene, true};
  std::vector<bool> forms;  // the selection flag of each menu built
  explicit Menued(tessary_core::BoardDocument board = stackBoard()) {
    scene.load(std::move(board));
    scene.setCoreMode({true, false});
    view.resize(800, 800);
    view.show();
    view.sync();
    view.contextMenu = [this](bool selection) {
      forms.push_back(selection);
      auto* m = new QMenu();
      add(*m, selection ? "Cut" : "Paste Here", selection ? "cut:" : "pasteHere:");
      add(*m, "Quick Look", "quickLook:");
      return m;
    };
  }
  ~Menued() { tessary_core::MainPump::flush(); }
};

TEST(ContextMenu, SelectLayerListsAtMostThirtyElementsUnderThePointer) {
  Menued s;
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  const std::unique_ptr<QMenu> menu = s.view.menuFor({510, 510}, 0);
  ASSERT_TRUE(menu);
  const QList<QAction*> items = menu->actions();
  ASSERT_GE(items.size(), 3);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Select Layer"));
  EXPECT_TRUE(items[1]->isSeparator());
  ASSERT_TRUE(items[0]->menu());
  const QList<QAction*> layers = items[0]->menu()->actions();
  ASSERT_EQ(layers.size(), 30);
  // Top-most first: the locked logo with its padlock, then the unnamed drawing by its kind.
  EXPECT_EQ(layers[0]->text().toStdString(), "Logo  \U0001F512");
  EXPECT_EQ(layers[1]->text().toStdString(), "Freedraw");
  EXPECT_EQ(layers[2]->text().toStdString(), "Rectangle");
  // Nothing backs the selection with a file the canvas can show: Quick Look is gone.
  EXPECT_EQ(item(*menu, "quickLook:"), nullptr);
  EXPECT_TRUE(s.view.pointerCanvas());
  EXPECT_DOUBLE_EQ(s.view.pointerCanvas()->x, 510);

  // Choosing a layer selects exactly that element.
  layers[2]->trigger();
  EXPECT_EQ(s.scene.selection(), (tessary_core::IdSet{"s32"}));
}

TEST(ContextMenu, TheFormFollowsWhatThePickLeavesSelected) {
  Menued s;
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  // Empty board with nothing selected: the empty-board form and no layer list.
  std::unique_ptr<QMenu> menu = s.view.menuFor({300, 300}, 0);
  ASSERT_TRUE(menu);
  EXPECT_EQ(s.forms, (std::vector<bool>{false}));
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Paste Here"));
  // A click on the lone box selects it and gets the selection form.
  menu = s.view.menuFor({10, 10}, 0);
  EXPECT_EQ(s.scene.selection(), (tessary_core::IdSet{"r"}));
  EXPECT_EQ(s.forms.back(), true);
  // Without a menu builder there is no menu.
  s.view.contextMenu = nullptr;
  EXPECT_FALSE(s.view.menuFor({10, 10}, 0));
}

CeAnswer answerWith(std::uint32_t handled, std::uint32_t action) {
  CeAnswer a;
  std::memset(&a, 0, sizeof a);
  a.cursor = -1;
  a.handled = handled;
  a.action = action;
  return a;
}

TEST(ContextMenu, ShowsOnPressUnlessTheStateMachineTakesItThenOnRelease) {
  Menued s;
  std::deque<CeAnswer> answers;
  s.view.inputRoad = [&](const CeEvent&, const char*, CeAnswer& out) {
    out = answers.empty() ? answerWith(0, 0) : answers.front();
    if (!answers.empty()) answers.pop_front();
    return true;
  };
  int shown = 0;
  s.view.onMenuShown = [&](QMenu& m) {
    ++shown;
    m.close();
  };
  auto click = [&](QEvent::Type type) {
    QMouseEvent e(type, QPointF(300, 300), QPointF(300, 300), Qt::RightButton,
                  type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&s.view, &e);
  };
  // Not taken: the menu shows on press.
  click(QEvent::MouseButtonPress);
  EXPECT_EQ(shown, 1);
  click(QEvent::MouseButtonRelease);
  EXPECT_EQ(shown, 1);
  // Taken on press (a right-drag pan may follow); the release asks for the menu.
  answers = {answerWith(1, 0), answerWith(1, CE_ACTION_CONTEXT_MENU)};
  click(QEvent::MouseButtonPress);
  EXPECT_EQ(shown, 1);
  click(QEvent::MouseButtonRelease);
  EXPECT_EQ(shown, 2);
  // Taken on both without asking: no menu.
  answers = {answerWith(1, 0), answerWith(1, 0)};
  click(QEvent::MouseButtonPress);
  click(QEvent::MouseButtonRelease);
  EXPECT_EQ(shown, 2);
}

TEST(ContextMenu, CanvasColoursSetTheBackgroundAndTickTheirEntry) {
  Menued s;
  QMenu colours;
  std::vector<QAction*> entries;
  for (int i = 0; i < 6; ++i) entries.push_back(add(colours, canvasColors()[std::size_t(i)].title, "setCanvasColor:", i));
  auto ticked = [&] {
    std::vector<int> on;
    for (int i = 0; i < 6; ++i) {
      s.view.validateCommand("setCanvasColor:", *entries[std::size_t(i)]);
      if (entries[std::size_t(i)]->isChecked()) on.push_back(i);
    }
    return on;
  };
  EXPECT_EQ(ticked(), (std::vector<int>{0}));
  const std::int64_t revision = s.scene.revision;
  s.view.performCommand("setCanvasColor:", 3);
  ASSERT_TRUE(s.scene.doc.background);
  EXPECT_EQ(*s.scene.doc.background, (tessary_core::RGBA{0xF4, 0xEF, 0xE6, 0xFF}));
  EXPECT_GT(s.scene.revision, revision);  // the board is saved again
  EXPECT_EQ(ticked(), (std::vector<int>{3}));
  s.view.performCommand("setCanvasColor:", 9);  // no such entry: nothing changes
  EXPECT_EQ(ticked(), (std::vector<int>{3}));
  s.view.performCommand("setCanvasColor:", 0);
  EXPECT_FALSE(s.scene.doc.background);
}

TEST(ContextMenu, BoardCommandsAreNamedStepsEnabledByTheSelectionAndViewOnly) {
  Menued s;
  if (!s.view.engine()) GTEST_SKIP() << "no renderer on this machine";
  QMenu menu;
  QAction* del = add(menu, "Delete", "delete:");
  QAction* zoomIn = add(menu, "Zoom In", "zoomIn:");
  QAction* grid = add(menu, "Grid", "toggleGrid:");
  EXPECT_FALSE(s.view.answersCommand("pasteHere:"));  // no pasteboard service yet
  EXPECT_TRUE(s.view.answersCommand("delete:"));

  s.view.validateCommand("delete:", *del);
  EXPECT_FALSE(del->isEnabled());
  s.view.performCommand("delete:", 0);
  EXPECT_EQ(s.scene.undo().undoCount(), 0u);  // nothing selected: nothing done

  s.scene.setSelection({"r"});
  s.view.validateCommand("delete:", *del);
  EXPECT_TRUE(del->isEnabled());
  s.view.performCommand("convertShape:", 1);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Convert Ellipse");
  EXPECT_EQ(s.scene.doc.elements.front().kind(), Kind::ellipse);
  s.view.performCommand("bringToFront:", 0);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Bring to Front");
  EXPECT_EQ(s.scene.doc.elements.back().id(), "r");
  s.view.performCommand("delete:", 0);
  EXPECT_EQ(s.scene.undo().undoActionName(), "Delete");
  EXPECT_EQ(s.scene.doc.elements.size(), 35u);
  s.scene.undo().undo();
  EXPECT_EQ(s.scene.doc.elements.size(), 36u);

  s.view.performCommand("toggleGrid:", 0);
  EXPECT_TRUE(s.view.editor.showGrid);
  s.view.validateCommand("toggleGrid:", *grid);
  EXPECT_TRUE(grid->isChecked());

  // View only: the board commands go dark, zooming and the view toggles stay.
  s.view.editor.viewOnly = true;
  s.view.validateCommand("delete:", *del);
  s.view.validateCommand("zoomIn:", *zoomIn);
  s.view.validateCommand("toggleGrid:", *grid);
  EXPECT_FALSE(del->isEnabled());
  EXPECT_TRUE(zoomIn->isEnabled());
  EXPECT_TRUE(grid->isEnabled());
  s.view.performCommand("delete:", 0);  // a key equivalent: refused all the same
  EXPECT_EQ(s.scene.doc.elements.size(), 36u);
}

}  // namespace
}  // namespace context_menu_test
}  // namespace tessary_canvas
