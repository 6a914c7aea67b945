#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessary_core/scene_undo.hpp"

namespace tessary_core {
namespace scene_undo_test {
namespace {

// A counter whose steps register their own inverse, as the store's actions do.
struct Counter {
  SceneUndoManager undo;
  int value = 0;
  void add(int d, const std::string& name) {
    value += d;
    undo.beginGroup();
    undo.registerAction([this, d, name] { add(-d, name); });
    undo.setActionName(name);
    undo.endGroup();
  }
};

TEST(SceneUndo, ARegistrationWhileUndoingBecomesTheRedoStep) {
  Counter c;
  c.add(5, "Five");
  c.add(2, "Two");
  EXPECT_EQ(c.undo.undoActionName(), "Two");
  EXPECT_EQ(c.undo.undoMenuItemTitle(), "Undo Two");
  c.undo.undo();
  EXPECT_EQ(c.value, 5);
  EXPECT_TRUE(c.undo.canRedo());
  EXPECT_EQ(c.undo.redoActionName(), "Two");
  c.undo.redo();
  EXPECT_EQ(c.value, 7);
  for (int i = 0; i < 3; ++i) {
    c.undo.undo();
    c.undo.redo();
  }
  EXPECT_EQ(c.value, 7);
  c.undo.undo();
  c.undo.undo();
  EXPECT_EQ(c.value, 0);
  EXPECT_FALSE(c.undo.canUndo());
  EXPECT_EQ(c.undo.undoActionName(), "");
  EXPECT_EQ(c.undo.undoMenuItemTitle(), "");
  // A new step after an undo drops the redo steps.
  c.undo.redo();
  c.add(1, "One");
  EXPECT_FALSE(c.undo.canRedo());
}

TEST(SceneUndo, KeepsTwentyLevels) {
  Counter c;
  for (int i = 0; i < 25; ++i) c.add(1, "Step");
  int undone = 0;
  while (c.undo.canUndo()) {
    c.undo.undo();
    ++undone;
  }
  EXPECT_EQ(undone, 20);
  EXPECT_EQ(c.value, 5);
}

TEST(SceneUndo, NestedGroupsMakeOneStepAndTheHookRunsFirst) {
  Counter c;
  int hooks = 0;
  c.undo.willUse = [&] { ++hooks; };
  c.undo.beginGroup();
  EXPECT_EQ(c.undo.groupingLevel(), 1);
  c.add(1, "A");
  c.add(1, "B");
  c.undo.endGroup();
  EXPECT_EQ(c.undo.undoCount(), 1u);
  EXPECT_EQ(c.undo.undoActionName(), "B");
  c.undo.undo();
  EXPECT_EQ(c.value, 0);
  EXPECT_GE(hooks, 2);
}

}  // namespace
}  // namespace scene_undo_test
}  // namespace tessary_core
