// The two forms of the canvas's context menu: their items in order, the submenus they carry, and
// the one key equivalent among the items added one by one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "app_fixtures.hpp"
#include "tessary_app/menus.hpp"

namespace tessary_app {
namespace context_forms_test {
namespace {

std::vector<std::string> titles(const QMenu& menu) {
  std::vector<std::string> out;
  for (const QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

const QAction* named(const QMenu& menu, const char* title) {
  for (const QAction* a : menu.actions()) {
    if (a->text() == QString::fromUtf8(title)) return a;
  }
  return nullptr;
}

TEST(ContextForms, SelectionAndEmptyBoardFormsInOrder) {
  app_test::qtApp();
  const Menus::MenuTarget target;
  std::unique_ptr<QMenu> selection(Menus::context(true, target));
  const std::vector<std::string> sel = titles(*selection);
  ASSERT_FALSE(sel.empty());
  EXPECT_EQ(sel.front(), "Research Similar\u2026");
  EXPECT_EQ(sel[1], "-");
  EXPECT_EQ(sel[2], "Cut");
  EXPECT_EQ(sel.back(), "Add to Eagle\u2026");
  const QAction* convert = named(*selection, "Convert To");
  ASSERT_TRUE(convert && convert->menu());
  EXPECT_EQ(titles(*convert->menu()), (std::vector<std::string>{"Rectangle", "Ellipse", "Diamond"}));
  EXPECT_EQ(convert->menu()->actions()[2]->data().toInt(), 2);
  const QAction* align = named(*selection, "Align");
  ASSERT_TRUE(align && align->menu());
  EXPECT_EQ(align->menu()->actions().size(), qsizetype(Menus::align().size()));
  EXPECT_TRUE(named(*selection, "Quick Look"));

  std::unique_ptr<QMenu> empty(Menus::context(false, target));
  const std::vector<std::string> board = titles(*empty);
  ASSERT_GE(board.size(), 5u);
  EXPECT_EQ((std::vector<std::string>(board.begin(), board.begin() + 5)),
            (std::vector<std::string>{"Paste Here", "Add Selected from Eagle", "Select All",
                                      "Unlock All", "-"}));
  EXPECT_EQ(board.back(), "Canvas Colour");
  const QAction* colours = named(*empty, "Canvas Colour");
  ASSERT_TRUE(colours && colours->menu());
  EXPECT_EQ(titles(*colours->menu()),
            (std::vector<std::string>{"Default", "White", "Light Grey", "Warm Paper", "Dark Grey",
                                      "Black"}));
  // Of the items added one by one only Select All has a key.
  EXPECT_EQ(named(*empty, "Select All")->shortcut().toString(), QStringLiteral("Ctrl+A"));
  EXPECT_TRUE(named(*empty, "Paste Here")->shortcut().isEmpty());
  EXPECT_TRUE(named(*empty, "Unlock All")->shortcut().isEmpty());
}

TEST(ContextForms, UnansweredItemsShowDisabled) {
  app_test::qtApp();
  Menus::MenuTarget target;
  target.answers = [](std::string_view a) { return a == "selectAll:"; };
  std::unique_ptr<QMenu> empty(Menus::context(false, target));
  Q_EMIT empty->aboutToShow();
  EXPECT_TRUE(named(*empty, "Select All")->isEnabled());
  EXPECT_FALSE(named(*empty, "Paste Here")->isEnabled());
}

}  // namespace
}  // namespace context_forms_test
}  // namespace tessary_app
