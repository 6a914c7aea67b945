#include "tessary_core/scene_undo.hpp"

#include <utility>

namespace tessary_core {

void SceneUndoManager::beginGroup() {
  if (level_++ == 0) open_ = Group{};
}

void SceneUndoManager::endGroup() {
  if (level_ == 0) return;
  if (--level_ == 0 && !open_.actions.empty()) close(std::move(open_));
  if (level_ == 0) open_ = Group{};
}

void SceneUndoManager::close(Group g) {
  switch (state_) {
    case State::undoing:
      redo_.push_back(std::move(g));
      return;
    case State::redoing:
      undo_.push_back(std::move(g));
      break;
    case State::idle:
      undo_.push_back(std::move(g));
      redo_.clear();
      break;
  }
  while (undo_.size() > levels_) undo_.erase(undo_.begin());
}

void SceneUndoManager::registerAction(std::function<void()> action) {
  if (level_ == 0) {
    Group g;
    g.actions.push_back(std::move(action));
    close(std::move(g));
    return;
  }
  open_.actions.push_back(std::move(action));
}

void SceneUndoManager::setActionName(const std::string& name) {
  if (level_ > 0) {
    open_.name = name;
    return;
  }
  std::vector<Group>& last = state_ == State::undoing ? redo_ : undo_;
  if (!last.empty()) last.back().name = name;
}

void SceneUndoManager::run(std::vector<Group>& from, State state) {
  if (from.empty() || state_ != State::idle || level_ != 0) return;
  Group g = std::move(from.back());
  from.pop_back();
  state_ = state;
  // What the actions register while they run becomes one step of the other stack.
  beginGroup();
  open_.name = g.name;
  for (auto it = g.actions.rbegin(); it != g.actions.rend(); ++it) (*it)();
  endGroup();
  state_ = State::idle;
}

void SceneUndoManager::undo() {
  hook();
  run(undo_, State::undoing);
}

void SceneUndoManager::redo() {
  hook();
  run(redo_, State::redoing);
}

bool SceneUndoManager::canUndo() {
  hook();
  return !undo_.empty();
}

bool SceneUndoManager::canRedo() {
  hook();
  return !redo_.empty();
}

std::string SceneUndoManager::undoActionName() {
  hook();
  return undo_.empty() ? std::string() : undo_.back().name;
}

std::string SceneUndoManager::redoActionName() {
  return redo_.empty() ? std::string() : redo_.back().name;
}

std::string SceneUndoManager::undoMenuItemTitle() {
  hook();
  if (undo_.empty()) return std::string();
  return undo_.back().name.empty() ? "Undo" : "Undo " + undo_.back().name;
}

void SceneUndoManager::removeAllActions() {
  undo_.clear();
  redo_.clear();
  open_ = Group{};
  level_ = 0;
}

}  // namespace tessary_core
