#include "tessary_core/board_setters.hpp"

#include <gtest/gtest.h>

namespace tessary_core {
namespace {

// Records the change sequence and keeps undo and redo stacks the way the undo manager does:
// actions registered while undoing go to the redo stack.
struct Store {
  BoardSetters s;
  std::vector<std::string> calls;
  std::vector<BoardSetters::UndoAction> undos, redos;
  bool undoing = false;

  Store() {
    s.noteForShadow = [this] { calls.push_back("note"); };
    s.onEdit = [this] { calls.push_back("edit"); };
    s.shadowChanged = [this] { calls.push_back("shadow"); };
    s.onChange = [this] { calls.push_back("change"); };
    s.registerUndo = [this](BoardSetters::UndoAction a) { (undoing ? redos : undos).push_back(std::move(a)); };
  }
  void undo() { run(undos, true); }
  void redo() { run(redos, false); }
  void run(std::vector<BoardSetters::UndoAction>& stack, bool asUndo) {
    ASSERT_FALSE(stack.empty());
    BoardSetters::UndoAction a = std::move(stack.back());
    stack.pop_back();
    undoing = asUndo;
    a(s);
    undoing = false;
  }
};

BoardView view(const std::string& id) { return BoardView{id, "View " + id, {}, {}}; }

using Calls = std::vector<std::string>;

TEST(BoardSetters, EqualValuesChangeNothing) {
  Store st;
  st.s.doc.guides = {Guide{"g", true, 10}};
  st.s.doc.background = RGBA{1, 2, 3, 255};
  st.s.doc.views = {view("a")};
  st.s.doc.view = "a";
  st.s.doc.maps = {MapLayout{"colour", {}}};
  st.s.doc.mapFacet = "colour";
  st.s.setGuides({Guide{"g", true, 10}});
  st.s.setBackground(RGBA{1, 2, 3, 255});
  st.s.setViews({view("a")}, "a", true);
  st.s.setMap(std::nullopt);
  st.s.setMap(MapLayout{"colour", {}});
  st.s.setLensMaps({}, std::nullopt);
  EXPECT_TRUE(st.calls.empty());
  EXPECT_EQ(st.s.revision, 0);
  EXPECT_EQ(st.s.viewsVersion, 0);
  EXPECT_TRUE(st.undos.empty());
}

TEST(BoardSetters, ChangeSequenceAndObservers) {
  Store st;
  st.s.setGuides({Guide{"g", false, 3}});
  EXPECT_EQ(st.calls, (Calls{"note", "edit", "shadow", "change"}));
  st.calls.clear();
  st.s.liveStep = true;
  st.s.setBackground(std::nullopt);  // already none
  st.s.setBackground(RGBA{0, 0, 0, 255});
  EXPECT_EQ(st.calls, (Calls{"note", "edit", "shadow", "change"}));
  EXPECT_EQ(st.s.revision, 2);
  EXPECT_EQ(st.s.queryRevision, 1);  // a live step leaves queries alone
  st.calls.clear();
  st.s.liveStep = false;
  st.s.setLensMaps({LensMap{"L", "Lens", {}, {}, {}, {}, {}, {}, {}, {}, {}}}, "L");
  EXPECT_EQ(st.calls, (Calls{"note", "edit", "shadow"}));  // no onChange
  EXPECT_EQ(st.s.doc.lensMap, "L");
}

TEST(BoardSetters, SetMapReplacesTheSameFacetOrAppends) {
  Store st;
  const MapLayout::Group warm{"g1", "Warm", {"p"}, true};
  st.s.setMap(MapLayout{"colour", {}});
  st.s.setMap(MapLayout{"date", {}});
  st.s.setMap(MapLayout{"colour", {warm}});
  ASSERT_EQ(st.s.doc.maps.size(), 2u);
  EXPECT_EQ(st.s.doc.maps[0], (MapLayout{"colour", {warm}}));
  EXPECT_EQ(st.s.doc.mapFacet, "colour");
  EXPECT_EQ(st.s.revision, 3);
  // The current map is already this one, but its facet must still be made current.
  st.s.doc.mapFacet.reset();
  st.s.setMap(MapLayout{"colour", {warm}});
  EXPECT_EQ(st.s.doc.mapFacet, "colour");
  EXPECT_EQ(st.s.revision, 4);
}

TEST(BoardSetters, NewCurrentViewAloneKeepsTheViewsVersionUntilUndone) {
  Store st;
  st.s.doc.views = {view("a"), view("b")};
  st.s.doc.view = "a";
  st.s.setViews({view("a"), view("b")}, "b", true);
  EXPECT_EQ(st.s.doc.view, "b");
  EXPECT_EQ(st.s.viewsVersion, 0);
  ASSERT_EQ(st.undos.size(), 1u);
  EXPECT_EQ(st.calls, (Calls{"note", "edit", "shadow"}));
  st.calls.clear();
  st.undo();
  EXPECT_EQ(st.s.doc.view, "a");
  EXPECT_EQ(st.s.viewsVersion, 1);
  EXPECT_EQ(st.calls, (Calls{"note", "edit", "shadow", "change"}));
  EXPECT_EQ(st.redos.size(), 1u);
}

TEST(BoardSetters, ViewsUndoAndRedoAlternate) {
  Store st;
  st.s.doc.views = {view("old")};
  st.s.setViews({view("new")}, "new", true);
  EXPECT_EQ(st.s.viewsVersion, 1);
  st.undo();
  EXPECT_EQ(st.s.doc.views, (std::vector<BoardView>{view("old")}));
  EXPECT_EQ(st.s.doc.view, std::nullopt);
  st.redo();
  EXPECT_EQ(st.s.doc.views, (std::vector<BoardView>{view("new")}));
  EXPECT_EQ(st.s.doc.view, "new");
  st.undo();
  EXPECT_EQ(st.s.doc.views, (std::vector<BoardView>{view("old")}));
  EXPECT_EQ(st.s.viewsVersion, 4);

  st.s.setViews({view("x")}, std::nullopt, false);
  EXPECT_EQ(st.undos.size(), 0u);  // not undoable: nothing registered
}

}  // namespace
}  // namespace tessary_core
