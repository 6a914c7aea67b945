// SceneUndoManager: the scene store's undo stack. Steps are explicit groups with an action name;
// an action registered while undoing becomes the redo step of the one being undone (and while
// redoing, the undo step again), so actions that register their own inverse alternate without
// limit. Keeps a fixed number of levels and does not group by event. `willUse` runs before the
// stack is read or used, so work in flight lands first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tessary_core {

class SceneUndoManager {
 public:
  explicit SceneUndoManager(std::size_t levels = 20) : levels_(levels) {}

  std::function<void()> willUse;

  void beginGroup();
  void endGroup();
  int groupingLevel() const { return level_; }
  // Adds an action to the open group (a group of its own when none is open).
  void registerAction(std::function<void()> action);
  // Names the open group, or else the step last registered.
  void setActionName(const std::string& name);

  void undo();
  void redo();
  bool canUndo();
  bool canRedo();
  // Empty when there is nothing to undo (or redo).
  std::string undoActionName();
  std::string redoActionName();
  std::string undoMenuItemTitle();
  bool isUndoing() const { return state_ == State::undoing; }
  bool isRedoing() const { return state_ == State::redoing; }
  void removeAllActions();
  std::size_t undoCount() const { return undo_.size(); }

 private:
  struct Group {
    std::string name;
    std::vector<std::function<void()>> actions;
  };
  enum class State { idle, undoing, redoing };
  void hook() const {
    if (willUse) willUse();
  }
  void close(Group g);
  void run(std::vector<Group>& from, State state);

  std::size_t levels_;
  std::vector<Group> undo_;
  std::vector<Group> redo_;
  Group open_;
  int level_ = 0;
  State state_ = State::idle;
};

}  // namespace tessary_core
