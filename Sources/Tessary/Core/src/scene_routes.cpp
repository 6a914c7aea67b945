// The scene store's core operation routes and undo registration: how a named edit or a question
// reaches the board session and how its answer comes back as the shell's board and one undo step.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tessary_core/scene_store.hpp"

namespace tessary_core {

using Json = nlohmann::json;

namespace {

bool routesDebug(const char* name) { return std::getenv(name) != nullptr; }

double routesMs(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

bool sameElements(const std::vector<CanvasElement>& a, const std::vector<CanvasElement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const IndexTable> SceneStore::lookup() const {
  return indexTable ? indexTable() : nullptr;
}

Json SceneStore::withSelection(Json request) const {
  Json ids = Json::array();
  for (const std::string& id : selection_) ids.push_back(id);
  request["selection"] = std::move(ids);
  request.erase("responsive");
  return request;
}

void SceneStore::takeElements(std::vector<CanvasElement> elements) { doc.elements = std::move(elements); }

std::optional<SceneStore::Taken> SceneStore::runCore(Json request,
                                                     const std::optional<IdSet>& shifted) {
  drainCore();
  if (!shadow_ || opBusy || CoreShadow::pumping) return std::nullopt;
  if (const auto op = request.find("op"); op != request.end() && *op == "applyView") viewsToCore();
  request = withSelection(std::move(request));
  opBusy = true;
  const bool clean = inStep();
  const std::optional<IdSet> hint = takeHint();
  std::optional<CoreShadow::OpResult> answer =
      shadow_->op(request, doc, hint, clean, shifted, lookup());
  opBusy = false;
  const std::optional<IdSet> changed = shadow_->lastChangedIds;
  const std::optional<std::vector<std::int64_t>> order =
      clean ? shadow_->lastOrder : std::nullopt;
  if (!answer && !clean) markInStep();  // the mirror sent the pending changes or rebuilt
  return takeAnswer(std::move(answer), changed, order, shifted);
}

std::optional<SceneStore::Taken> SceneStore::takeAnswer(
    std::optional<CoreShadow::OpResult> answer, const std::optional<IdSet>& changed,
    const std::optional<std::vector<std::int64_t>>& order, const std::optional<IdSet>& shifted) {
  if (!answer) return std::nullopt;
  coreRevision = revision;
  ++queryRevision;
  if (answer->shift && shifted) {
    // The shell's list is replaced right after; it becomes the before-state without a copy.
    Taken t{ListState(std::move(doc.elements)), std::move(answer->selection), true};
    gestureLive = false;
    foldDraft();
    takeElements(std::move(answer->board.elements));
    moveInPlace(*answer->shift, *shifted);
    return t;
  }
  const bool stylesDiffer = answer->board.textStyles != doc.textStyles;
  const bool taken = answer->touched ? !answer->touched->empty()
                                     : !sameElements(answer->board.elements, doc.elements);
  if (!taken && !stylesDiffer) return std::nullopt;
  Taken t{{}, std::move(answer->selection), false};
  gestureLive = false;
  foldDraft();
  if (answer->replaced) {
    // The answer kept every element in its place: swap its elements in; the swapped-out ones
    // are the before-state.
    for (auto& [i, e] : *answer->replaced) {
      if (i >= 0 && i < static_cast<std::int64_t>(doc.elements.size())) {
        std::swap(doc.elements[static_cast<std::size_t>(i)], e);
      }
    }
    t.before.at = std::move(answer->replaced);
  } else {
    t.before = ListState(std::move(doc.elements));
    takeElements(std::move(answer->board.elements));
  }
  if (stylesDiffer) doc.textStyles = std::move(answer->board.textStyles);
  lastTouched.reset();
  bump();
  if (answer->touched) {
    lastTouched = Touched{revision, *answer->touched};
    lastTouchedByCore = true;
  }
  if (changed) setLastChanged(revision, *changed);
  if (order && order->size() == doc.elements.size() && !t.before.at) {
    lastSplice = Splice{revision, static_cast<std::int64_t>(t.before.whole.size()), *order};
  }
  markInStep();
  return t;
}

void SceneStore::moveInPlace(const CoreDelta::Shift& shift, const IdSet& ids) {
  const std::vector<std::int64_t> at = indices(ids);
  shift.apply(doc.elements, ids, &at);
  lastTouched.reset();
  bump();
  IdSet moved;
  for (const std::string& id : ids) {
    if (!shift.skip.count(id)) moved.insert(id);
  }
  lastMove = LastMove{revision, std::move(moved), shift.dx, shift.dy};
  markInStep();
}

bool SceneStore::applyCore(const std::string& name, Json request,
                           const std::optional<std::vector<CanvasElement>>& undoFrom,
                           bool keepSelection, const std::optional<IdSet>& shifted) {
  drainCore();
  live = Live{};
  const std::optional<std::pair<std::uint64_t, std::string>> joined = joinNext;
  joinNext.reset();
  if (joined) {
    if (undo_.willUse) undo_.willUse();
    if (!undo_.canRedo() && undo_.undoActionName() == joined->second) request["join"] = joined->first;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string op = request.value("op", "");
  const bool joins = request.contains("join");
  std::optional<Taken> taken = runCore(std::move(request), shifted);
  if (!taken) return false;
  if (!keepSelection) {
    if (!taken->selection.empty()) {
      setSelection(IdSet(taken->selection.begin(), taken->selection.end()));
    } else if (op == "delete") {
      setSelection({});
    }
  }
  if (!taken->inPlace) pruneSelection(true);
  const std::optional<std::uint64_t> step = shadow_ ? shadow_->lastStep : std::nullopt;
  if (joins && joined && step == joined->first) {
    joinedAfter.clear();
    joinedAfter.emplace(*step, doc.elements);
    if (onChange) onChange();
    return true;
  }
  ListState before = undoFrom ? ListState(*undoFrom) : std::move(taken->before);
  if (!step) {
    if (differsFrom(before)) {
      ListState after = stateLike(before);
      registerUndo(name, std::move(before), std::move(after));
    }
  } else {
    ListState after = stateLike(before);
    registerCoreStep(*step, false, shifted, std::move(after), std::move(before), name);
  }
  const double coreMs = routesMs(start);
  const auto views = std::chrono::steady_clock::now();
  if (onChange) onChange();
  if (CoreShadow::timing()) {
    std::printf("  applyCore: core and board %.1f ms, views %.1f ms\n", coreMs, routesMs(views));
  }
  return true;
}

bool SceneStore::applyCoreLater(const std::string& name, Json request) {
  drainCore();
  if (!shadow_ || opBusy || CoreShadow::pumping || joinNext) return false;
  live = Live{};
  request = withSelection(std::move(request));
  auto p = std::make_shared<Pending>();
  p->name = name;
  p->selectionVersion = selectionVersion;
  p->clean = inStep();
  const std::optional<IdSet> hint = takeHint();
  std::weak_ptr<int> alive = alive_;
  std::weak_ptr<Pending> weak = p;
  const auto start = std::chrono::steady_clock::now();
  p->box = shadow_->opLater(request, doc, hint, p->clean, lookup(), [this, alive, weak, start] {
    const std::shared_ptr<Pending> landed = weak.lock();
    if (alive.expired() || !landed || landed != pending) return;
    finishPending(landed);
    if (CoreShadow::timing()) {
      std::printf("  core op later: landed in %.1f ms (on its own)\n", routesMs(start));
    }
  });
  pending = std::move(p);
  return true;
}

void SceneStore::drainCore() {
  if (!pending || !pending->box) return;
  const std::shared_ptr<Pending> p = pending;
  if (!p->box->done()) {
    const auto start = std::chrono::steady_clock::now();
    opBusy = true;
    MainPump::pump(*p->box);
    opBusy = false;
    if (CoreShadow::timing()) std::printf("  core op later: waited for %.1f ms\n", routesMs(start));
  }
  const auto start = std::chrono::steady_clock::now();
  finishPending(p);
  if (CoreShadow::timing()) std::printf("  core op later: landed in %.1f ms\n", routesMs(start));
}

void SceneStore::finishPending(const std::shared_ptr<Pending>& p) {
  if (!p || p != pending || !p->box || !p->box->done()) return;
  pending.reset();
  std::optional<CoreShadow::Answer> answer = p->box->take();
  if (!answer) return;
  const std::optional<std::vector<std::int64_t>> order =
      p->clean ? answer->order : std::nullopt;
  // The background operation ran with the shell's board as it was; only "changed" differs.
  if (shadow_) shadow_->lastRemoved = answer->removed;
  std::optional<Taken> taken = takeAnswer(std::move(answer->result), answer->changed, order, {});
  if (!taken) return;
  if (p->selectionVersion == selectionVersion && !taken->selection.empty()) {
    setSelection(IdSet(taken->selection.begin(), taken->selection.end()));
  }
  if (!selection_.empty() && answer->removed) {
    IdSet kept;
    for (const std::string& id : selection_) {
      if (!answer->removed->count(id)) kept.insert(id);
    }
    if (kept.size() != selection_.size()) setSelection(std::move(kept));
  }
  ListState after = stateLike(taken->before);
  if (!answer->step) registerUndo(p->name, std::move(taken->before), std::move(after));
  else registerCoreStep(*answer->step, false, std::nullopt, std::move(after), std::move(taken->before), p->name);
  if (onChange) onChange();
}

std::optional<Json> SceneStore::pumpPlugin(CePluginRun* run, const std::optional<Rect>& view) {
  if (!shadow_ || opBusy || CoreShadow::pumping) return std::nullopt;
  Json ids = Json::array();
  for (const std::string& id : selection_) ids.push_back(id);
  std::optional<std::string> viewText;
  if (view) viewText = Json::array({view->x, view->y, view->width, view->height}).dump();
  std::optional<CoreShadow::PluginResult> result =
      shadow_->plugin(run, ids.dump(), viewText, doc, coreInStep());
  if (!result) return std::nullopt;
  Json answer = Json::parse(result->answer, nullptr, false);
  coreRevision = revision;
  ++queryRevision;
  if (result->board) {
    std::vector<CanvasElement> before = std::move(doc.elements);
    gestureLive = false;
    foldDraft();
    takeElements(std::move(result->board->elements));
    if (result->board->textStyles != doc.textStyles) {
      doc.textStyles = std::move(result->board->textStyles);
    }
    lastTouched.reset();
    bump();
    if (result->touched) {
      lastTouched = Touched{revision, *result->touched};
      lastTouchedByCore = true;
    }
    if (shadow_->lastChangedIds) setLastChanged(revision, *shadow_->lastChangedIds);
    if (shadow_->lastOrder && shadow_->lastOrder->size() == doc.elements.size()) {
      lastSplice = Splice{revision, static_cast<std::int64_t>(before.size()), *shadow_->lastOrder};
    }
    markInStep();
    pruneSelection(true);
    const auto label = answer.find("label");
    const std::string name =
        label != answer.end() && label->is_string() ? label->get<std::string>() : "Plugin";
    if (!shadow_->lastStep) registerUndo(name, std::move(before), doc.elements);
    else registerCoreStep(*shadow_->lastStep, false, std::nullopt, doc.elements, std::move(before), name);
    if (onChange) onChange();
  }
  return answer;
}

std::optional<std::string> SceneStore::askCoreData(const Json& request) {
  drainCore();
  if (!shadow_) return std::nullopt;
  if (gestureLive || opBusy || CoreShadow::pumping) return shadow_->askData(request, doc, true);
  const bool clean = inStep();
  std::optional<std::string> out = shadow_->askData(request, doc, clean);
  if (!clean) markInStep();
  return out;
}

bool SceneStore::askCore(const Json& request, bool sync, Json& answer) {
  drainCore();
  if (!shadow_) return false;
  std::optional<std::string> text;
  if (!sync || gestureLive || opBusy || CoreShadow::pumping) {
    text = shadow_->askData(request, doc, true);
  } else {
    text = askCoreData(request);
  }
  if (!text) return false;
  answer = Json::parse(*text, nullptr, false);
  return answer.is_object();
}

std::optional<SceneStore::Gathered> SceneStore::gather(
    const std::optional<std::vector<std::string>>& ids) {
  Json request{{"op", "gather"}};
  if (ids) request["ids"] = *ids;
  Json answer;
  if (!askCore(request, true, answer)) return std::nullopt;
  const auto info = answer.find("info");
  if (info == answer.end() || !info->is_object()) return std::nullopt;
  const auto pairs = [&](const char* key) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto list = info->find(key);
    if (list == info->end() || !list->is_array()) return out;
    for (const Json& item : *list) {
      if (item.is_array() && item.size() == 2 && item[0].is_string() && item[1].is_string()) {
        out.emplace_back(item[0].get<std::string>(), item[1].get<std::string>());
      }
    }
    return out;
  };
  return Gathered{pairs("take"), pairs("layers")};
}

// ---- undo registration ----

void SceneStore::registerInGroup(const std::string& name, std::function<void()> action) {
  undo_.beginGroup();
  undo_.registerAction(std::move(action));
  undo_.setActionName(name);
  undo_.endGroup();
}

ListState SceneStore::stateLike(const ListState& like) const {
  if (!like.at) return ListState(doc.elements);
  ListState out;
  out.at.emplace();
  out.at->reserve(like.at->size());
  for (const auto& [i, e] : *like.at) {
    if (i >= 0 && i < static_cast<std::int64_t>(doc.elements.size())) {
      out.at->emplace_back(i, doc.elements[static_cast<std::size_t>(i)]);
    }
  }
  return out;
}

bool SceneStore::differsFrom(const ListState& state) const {
  if (!state.at) return !sameElements(state.whole, doc.elements);
  for (const auto& [i, e] : *state.at) {
    if (i < 0 || i >= static_cast<std::int64_t>(doc.elements.size()) ||
        !(doc.elements[static_cast<std::size_t>(i)] == e)) {
      return true;
    }
  }
  return false;
}

void SceneStore::restore(const ListState& state) {
  if (!state.at) {
    takeElements(state.whole);
    return;
  }
  // The list has the step's positions again when its step comes back: the elements go back
  // there, or to their place when something moved them since.
  for (const auto& [i, e] : *state.at) {
    const bool there = i >= 0 && i < static_cast<std::int64_t>(doc.elements.size()) &&
                       doc.elements[static_cast<std::size_t>(i)].id() == e.id();
    if (there) {
      doc.elements[static_cast<std::size_t>(i)] = e;
    } else if (const std::optional<std::int64_t> j = place(e.id(), doc.elements)) {
      doc.elements[static_cast<std::size_t>(*j)] = e;
    }
  }
}

void SceneStore::registerUndo(const std::string& name, ListState before, ListState after) {
  if (routesDebug("ZEFRA_UNDO_DEBUG")) {
    std::printf("undo: shell '%s' at level %d\n", name.c_str(), undo_.groupingLevel());
  }
  std::weak_ptr<int> alive = alive_;
  registerInGroup(name, [this, alive, name, before = std::move(before), after = std::move(after)] {
    if (alive.expired()) return;
    gestureLive = false;
    foldDraft();
    restore(before);
    bump();
    keepSelectionExisting();
    registerUndo(name, after, before);
    if (onChange) onChange();
  });
}

void SceneStore::registerCoreStep(std::uint64_t step, bool redo, std::optional<IdSet> shifted,
                                  ListState after, ListState before, const std::string& name) {
  if (routesDebug("ZEFRA_UNDO_DEBUG")) {
    std::printf("undo: core step %llu '%s' at level %d\n", static_cast<unsigned long long>(step),
                name.c_str(), undo_.groupingLevel());
  }
  const std::uint64_t generation = shadow_ ? shadow_->generation() : 0;
  std::weak_ptr<int> alive = alive_;
  registerInGroup(name, [this, alive, step, generation, redo, shifted = std::move(shifted),
                         after = std::move(after), before = std::move(before), name] {
    if (!alive.expired()) coreStepAction(step, generation, redo, shifted, after, before, name);
  });
}

void SceneStore::coreStepAction(std::uint64_t step, std::uint64_t generation, bool redo,
                                std::optional<IdSet> shifted, ListState after, ListState before,
                                const std::string& name) {
  gestureLive = false;
  foldDraft();
  drainCore();
  runPendingSync();
  const bool clean = inStep();
  std::optional<CoreShadow::UndoResult> answer;
  // A rebuild renumbers the session's steps: an older step number names another step now.
  if (!opBusy && !CoreShadow::pumping && shadow_ && shadow_->generation() == generation) {
    answer = shadow_->undoStep(step, redo, doc, clean, shifted, lookup());
  }
  if (answer) {
    if (answer->shift && shifted) {
      takeElements(std::move(answer->board.elements));
      moveInPlace(*answer->shift, *shifted);
    } else {
      const std::int64_t was = clean ? static_cast<std::int64_t>(doc.elements.size()) : -1;
      CoreShadow::takeElements(doc.elements, answer->board, answer->replaced);
      doc.textStyles = std::move(answer->board.textStyles);
      bump();
      markInStep();
      if (shadow_->lastChangedIds) {
        setLastChanged(revision, *shadow_->lastChangedIds);
        if (shadow_->lastOrder && clean && shadow_->lastOrder->size() == doc.elements.size()) {
          lastSplice = Splice{revision, was, *shadow_->lastOrder};
        }
      }
    }
    ++coreUndos;
    lastUndoByCore = true;
    if (answer->shift && shifted) {
      if (shadow_->lastChangedIds) setLastChanged(revision, *shadow_->lastChangedIds);
    } else {
      pruneSelection(true);
    }
  } else {
    const auto joined = joinedAfter.find(step);
    if (redo && joined != joinedAfter.end()) takeElements(joined->second);
    else restore(redo ? after : before);
    bump();
    lastUndoByCore = false;
    pruneSelection(false);
  }
  const auto joined = joinedAfter.find(step);
  registerCoreStep(step, !redo, shifted,
                   joined != joinedAfter.end() ? ListState(joined->second) : std::move(after),
                   std::move(before), name);
  if (onChange) onChange();
}

void SceneStore::registerShellChange(const std::string& name, std::vector<CanvasElement> before) {
  drainCore();
  if (shadow_ && !gestureLive && !opBusy && !CoreShadow::pumping && !coreRebuildNext) {
    const std::optional<IdSet> hint = takeHint();
    auto [board, step] = shadow_->syncKept(doc, hint);
    if (board && !sameElements(board->elements, doc.elements)) {
      takeElements(std::move(board->elements));
      bump();
    }
    markInStep();
    if (step) {
      ++shellChangesKept;
      registerCoreStep(*step, false, std::nullopt, doc.elements, std::move(before), name);
      return;
    }
  }
  registerUndo(name, std::move(before), doc.elements);
}

void SceneStore::moveStepAction(IdSet ids, std::map<std::string, Point> from,
                                const std::string& name, std::map<std::string, Point> to) {
  gestureLive = false;
  foldDraft();
  for (const std::int64_t i : indices(ids)) {
    const auto p = from.find(doc.elements[i].id());
    if (p == from.end()) continue;
    auto& f = doc.elements[i].edit();
    f.x = p->second.x;
    f.y = p->second.y;
  }
  moveNote = ids;
  bump();
  moveNote.reset();
  lastMove = LastMove{revision, ids, 0, 0};
  std::weak_ptr<int> alive = alive_;
  registerInGroup(name, [this, alive, ids, from, name, to] {
    if (!alive.expired()) moveStepAction(ids, to, name, from);
  });
  if (onChange) onChange();
}

void SceneStore::viewsToCore() {
  if (!shadow_ || viewsSent == viewsVersion) return;
  if (const char* off = std::getenv("ZEFRA_CORE_VIEWS"); off && std::string_view(off) == "0") return;
  shadow_->setViews(doc.views);
  viewsSent = viewsVersion;
}

}  // namespace tessary_core
