// Shell edits routed through the core ("set", "insert", "delete" when the difference is that
// plain, else kept as a shell change), the plain move, edits without undo, and the live
// gestures: live core steps, drafts and their commits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tessary_core/element_json.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_core {

using Json = nlohmann::json;

namespace {

constexpr std::size_t kMaxSetChanges = 500;
constexpr std::size_t kMaxInserted = 2000;
constexpr std::size_t kMaxTrackedMove = 1000;

bool editsDebug() { return std::getenv("ZEFRA_CMD_DEBUG") != nullptr; }

bool editsSame(const std::vector<CanvasElement>& a, const std::vector<CanvasElement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool forbiddenKey(const std::string& k) {
  return k == "frameId" || k == "groupIds" || k == "autoLayoutGroupId" || k == "id" || k == "kind";
}

// The keys of one element's change, or none when a key a "set" may not carry changed.
std::optional<Json> changeOf(const CanvasElement& before, const CanvasElement& after) {
  Result<Json> a = elementTree(before);
  Result<Json> b = elementTree(after);
  if (!a || !b) return std::nullopt;
  Json change{{"id", after.id()}};
  std::set<std::string> keys;
  for (auto it = a.value().begin(); it != a.value().end(); ++it) keys.insert(it.key());
  for (auto it = b.value().begin(); it != b.value().end(); ++it) keys.insert(it.key());
  for (const std::string& k : keys) {
    const auto l = a.value().find(k);
    const auto r = b.value().find(k);
    if (l != a.value().end() && r != b.value().end() && *l == *r) continue;
    if (forbiddenKey(k)) return std::nullopt;
    change[k] = r != b.value().end() ? *r : Json(nullptr);
  }
  return change;
}

class EditLaps {
 public:
  EditLaps(bool on) : on_(on) {}
  void lap(const char* label) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    std::printf("    apply %s: %.0f ms\n", label,
                std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }

 private:
  bool on_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace

// ---- edits through the core ----

bool SceneStore::viaCoreTry(const std::string& name, const std::vector<CanvasElement>& before,
                            const std::vector<CanvasElement>& after,
                            const std::optional<std::vector<std::int64_t>>& touched) {
  if (!shadow_ || opBusy || CoreShadow::pumping) return false;
  Json request;
  if (before.size() == after.size()) {
    std::vector<std::size_t> noted;
    const auto visit = [&](std::size_t i) {
      if (before[i].id() != after[i].id()) return false;
      if (before[i] == after[i]) return true;
      noted.push_back(i);
      return noted.size() <= kMaxSetChanges;
    };
    if (touched) {
      for (const std::int64_t t : *touched) {
        if (t < 0 || t >= static_cast<std::int64_t>(after.size())) continue;
        if (!visit(static_cast<std::size_t>(t))) return false;
      }
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (before[i].id() != after[i].id()) return false;
      }
    } else {
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (!visit(i)) return false;
      }
    }
    Json changes = Json::array();
    for (const std::size_t i : noted) {
      std::optional<Json> c = changeOf(before[i], after[i]);
      if (!c) return false;
      changes.push_back(std::move(*c));
    }
    if (changes.empty()) return false;
    request = Json{{"op", "set"}, {"changes", std::move(changes)}};
  } else if (after.size() > before.size()) {
    if (after.size() - before.size() > kMaxInserted) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (!(before[i] == after[i])) return false;
    }
    Json elements = Json::array();
    for (std::size_t i = before.size(); i < after.size(); ++i) {
      Result<Json> e = elementTree(after[i]);
      if (!e) return false;
      elements.push_back(std::move(e).value());
    }
    request = Json{{"op", "insert"}, {"elements", std::move(elements)}};
  } else {
    IdSet kept;
    for (const CanvasElement& e : after) kept.insert(e.id());
    Json ids = Json::array();
    std::size_t j = 0;
    for (const CanvasElement& e : before) {
      if (!kept.count(e.id())) {
        if (e.locked()) return false;
        ids.push_back(e.id());
        continue;
      }
      if (j >= after.size() || !(after[j] == e)) return false;
      ++j;
    }
    if (j != after.size()) return false;
    request = Json{{"op", "delete"}, {"ids", std::move(ids)}};
  }
  // `before` is the shell's list as it stands, which is what the route takes as the before-state
  // without an explicit one; passing none saves copying the list.
  return applyCore(name, std::move(request), std::nullopt, true);
}

void SceneStore::apply(const std::string& name,
                       const std::optional<std::vector<std::int64_t>>& touched,
                       const std::function<void(std::vector<CanvasElement>&)>& body) {
  drainCore();
  if (opBusy || CoreShadow::pumping) return;
  EditLaps laps(CoreShadow::timing() && doc.elements.size() > 5000);
  std::vector<CanvasElement> before = doc.elements;
  gestureLive = false;
  foldDraft();
  std::vector<CanvasElement> edited = before;
  body(edited);
  laps.lap("change");
  if (viaCoreTry(name, before, edited, touched)) {
    ++viaCoreCount;
    laps.lap("core");
    return;
  }
  if (shadow_) {
    ++viaShellCount;
    if (editsDebug()) std::printf("viaCore: %s taken by the shell\n", name.c_str());
  }
  takeElements(std::move(edited));
  bump();
  laps.lap("revision observers");
  if (touched && before.size() == doc.elements.size()) {
    if (touched->empty()) return;
    bool differs = false;
    for (const std::int64_t t : *touched) {
      if (t >= 0 && t < static_cast<std::int64_t>(before.size()) && !(before[t] == doc.elements[t])) {
        differs = true;
        break;
      }
    }
    if (!differs) return;
    lastTouched = Touched{revision, *touched};
    lastTouchedByCore = false;
  } else if (editsSame(before, doc.elements)) {
    return;
  }
  laps.lap("compare");
  registerShellChange(name, std::move(before));
  keepSelectionExisting();
  laps.lap("undo + selection");
  if (onChange) onChange();
  laps.lap("onChange");
}

void SceneStore::add(const std::string& name, const std::vector<CanvasElement>& elements,
                     bool bottom) {
  apply(name, std::nullopt, [&](std::vector<CanvasElement>& list) {
    list.insert(bottom ? list.begin() : list.end(), elements.begin(), elements.end());
  });
}

void SceneStore::edit(const std::string& name, const IdSet& ids,
                      const std::function<void(CanvasElement&)>& body) {
  const std::vector<std::int64_t> at = indices(ids);
  // A few elements edited in place go to the core as one "set" without copying the whole list;
  // what the core does not take runs the general route.
  if (shadow_ && !opBusy && !CoreShadow::pumping && at.size() <= kMaxSetChanges) {
    drainCore();
    std::vector<std::pair<std::int64_t, CanvasElement>> edited;
    Json changes = Json::array();
    bool expressible = !opBusy && !CoreShadow::pumping;
    for (const std::int64_t i : at) {
      if (!expressible) break;
      CanvasElement e = doc.elements[i];
      body(e);
      if (e == doc.elements[i]) continue;
      std::optional<Json> c = changeOf(doc.elements[i], e);
      if (!c) expressible = false;
      else changes.push_back(std::move(*c));
      edited.emplace_back(i, std::move(e));
    }
    if (expressible && !changes.empty()) {
      gestureLive = false;
      foldDraft();
      if (applyCore(name, Json{{"op", "set"}, {"changes", std::move(changes)}}, std::nullopt,
                    true)) {
        ++viaCoreCount;
        return;
      }
    }
  }
  apply(name, at, [&](std::vector<CanvasElement>& list) {
    for (const std::int64_t i : at) body(list[i]);
  });
}

void SceneStore::remove(const std::string& name, const IdSet& ids) {
  apply(name, std::nullopt, [&](std::vector<CanvasElement>& list) {
    std::erase_if(list, [&](const CanvasElement& e) { return ids.count(e.id()) > 0; });
  });
}

void SceneStore::replaceAll(const std::string& name, std::vector<CanvasElement> elements) {
  apply(name, std::nullopt, [&](std::vector<CanvasElement>& list) { list = std::move(elements); });
}

void SceneStore::move(const IdSet& ids, double dx, double dy) {
  drainCore();
  if ((dx == 0 && dy == 0) || ids.empty() || opBusy || CoreShadow::pumping) return;
  gestureLive = false;
  foldDraft();
  const bool tracked = shadow_ && ids.size() <= kMaxTrackedMove;
  std::vector<CanvasElement> before;
  if (tracked) before = doc.elements;
  std::map<std::string, Point> from, to;
  for (const std::int64_t i : indices(ids)) {
    auto& f = doc.elements[i].edit();
    from[f.id] = {f.x, f.y};
    f.x += dx;
    f.y += dy;
    to[f.id] = {f.x, f.y};
  }
  moveNote = ids;
  bump();
  moveNote.reset();
  lastMove = LastMove{revision, ids, dx, dy};
  if (tracked) {
    registerShellChange("Move", std::move(before));
  } else {
    std::weak_ptr<int> alive = alive_;
    registerInGroup("Move", [this, alive, ids, from, to] {
      if (!alive.expired()) moveStepAction(ids, from, "Move", to);
    });
  }
  if (onChange) onChange();
}

void SceneStore::quiet(const std::function<void(std::vector<CanvasElement>&)>& body) {
  drainCore();
  if (opBusy || CoreShadow::pumping) return;
  std::vector<CanvasElement> before = doc.elements;
  body(doc.elements);
  if (editsSame(before, doc.elements)) return;
  foldDraft();
  bump();
  if (onChange) onChange();
}

void SceneStore::quietAdd(const std::vector<CanvasElement>& elements) {
  quiet([&](std::vector<CanvasElement>& list) { list.insert(list.end(), elements.begin(), elements.end()); });
}

void SceneStore::quietRemove(const IdSet& ids) {
  quiet([&](std::vector<CanvasElement>& list) {
    std::erase_if(list, [&](const CanvasElement& e) { return ids.count(e.id()) > 0; });
  });
}

void SceneStore::quietEdit(const IdSet& ids, const std::function<void(CanvasElement&)>& body) {
  const std::vector<std::int64_t> at = indices(ids);
  quiet([&](std::vector<CanvasElement>& list) {
    for (const std::int64_t i : at) body(list[i]);
  });
}

void SceneStore::setStyles(std::vector<BoardStyle> styles) {
  if (styles == doc.styles) return;
  doc.styles = std::move(styles);
  bump();
  if (onChange) onChange();
}

void SceneStore::setGroupName(const std::string& id, const std::optional<std::string>& name) {
  const auto it = doc.groupNames.find(id);
  const std::optional<std::string> old =
      it == doc.groupNames.end() ? std::nullopt : std::optional<std::string>(it->second);
  if (old == name) return;
  if (name) doc.groupNames[id] = *name;
  else doc.groupNames.erase(id);
  std::weak_ptr<int> alive = alive_;
  registerInGroup("Rename", [this, alive, id, old] {
    if (!alive.expired()) setGroupName(id, old);
  });
  bump();
  if (onChange) onChange();
}

// ---- live gestures ----

void SceneStore::liveBody(const std::function<void()>& body) {
  drainCore();
  gestureLive = true;
  body();
  liveStep = true;
  bump();
  liveStep = false;
  if (onChange) onChange();
}

bool SceneStore::liveCore(Json request) {
  drainCore();
  if (live.step) request["join"] = *live.step;
  std::vector<CanvasElement> before = doc.elements;
  if (!runCore(std::move(request), std::nullopt)) return false;
  const std::optional<std::uint64_t> step = shadow_ ? shadow_->lastStep : std::nullopt;
  if (!live.changed) live.before = std::move(before);
  if (!live.step) live.step = step;
  else if (step != live.step) live.broken = true;
  if (step && std::find(live.steps.begin(), live.steps.end(), *step) == live.steps.end()) {
    live.steps.push_back(*step);
  }
  if (lastTouched && lastTouched->revision == revision && live.touched) {
    live.touched->insert(lastTouched->indices.begin(), lastTouched->indices.end());
  } else {
    live.touched.reset();
  }
  live.changed = true;
  if (onChange) onChange();
  return true;
}

void SceneStore::openDraft() {
  if (draft) return;
  bool inCore = false;
  const bool couldAsk = shadow_ && !opBusy && !CoreShadow::pumping;
  if (couldAsk) {
    drainCore();
    if (!inStep() || shadowPending) {
      const bool wasLive = gestureLive;
      gestureLive = false;
      shadowPending = false;
      runShadow();
      gestureLive = wasLive;
      if (draft) foldDraft();
    }
    inCore = inStep() && !opBusy;
    if (inCore) shadow_->dropDraftLater();
    else if (editsDebug()) std::printf("draft: the core not in step — the shell's draft\n");
  }
  draft = Draft{};
  draft->inCore = inCore;
  draft->baseList = doc.elements;
}

void SceneStore::liveAdd(const std::vector<CanvasElement>& elements) {
  openDraft();
  for (const CanvasElement& e : elements) {
    draft->els.insert_or_assign(e.id(), e);
    draft->added.push_back(e.id());
  }
  if (draft->inCore && shadow_) shadow_->draftLater({}, elements, {});
  liveBody([&] { doc.elements.insert(doc.elements.end(), elements.begin(), elements.end()); });
}

void SceneStore::liveEdit(const IdSet& ids, const std::function<void(CanvasElement&)>& body) {
  openDraft();
  drainCore();
  const std::vector<std::int64_t> at = indices(ids);
  std::vector<CoreShadow::DraftEdit> edits;
  liveBody([&] {
    for (const std::int64_t i : at) {
      const CanvasElement was = doc.elements[i];
      body(doc.elements[i]);
      const CanvasElement& now = doc.elements[i];
      if (was == now) continue;
      std::optional<CanvasElement> base;
      if (!draft->els.count(now.id())) {
        draft->bases.insert_or_assign(now.id(), was);
        base = was;
      }
      edits.push_back({std::move(base), now});
      draft->els.insert_or_assign(now.id(), now);
    }
  });
  if (!edits.empty() && draft && draft->inCore && shadow_) shadow_->draftLater(std::move(edits), {}, {});
}

void SceneStore::liveRemove(const IdSet& ids) {
  openDraft();
  drainCore();
  const std::vector<std::int64_t> at = indices(ids);
  std::vector<std::string> noted;
  for (auto it = at.rbegin(); it != at.rend(); ++it) {
    const CanvasElement& e = doc.elements[*it];
    noted.push_back(e.id());
    draft->els.erase(e.id());
    const auto added = std::find(draft->added.begin(), draft->added.end(), e.id());
    if (added != draft->added.end()) {
      draft->added.erase(added);
      continue;
    }
    draft->removed.insert(e.id());
    const auto base = draft->bases.find(e.id());
    if (base != draft->bases.end()) {
      draft->removedAt.emplace_back(*it, base->second);
      draft->bases.erase(base);
    } else {
      draft->removedAt.emplace_back(*it, e);
    }
  }
  if (!noted.empty() && draft->inCore && shadow_) shadow_->draftLater({}, {}, noted);
  liveBody([&] {
    std::erase_if(doc.elements, [&](const CanvasElement& e) { return ids.count(e.id()) > 0; });
  });
}

void SceneStore::liveMoveMade(const std::string& id, const std::optional<std::string>& before) {
  if (!draft || std::find(draft->added.begin(), draft->added.end(), id) == draft->added.end()) return;
  const auto find = [&](const std::string& x) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < doc.elements.size(); ++i) {
      if (doc.elements[i].id() == x) return i;
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> at = find(id);
  if (!at) return;
  const std::size_t last = doc.elements.size() - 1;
  if (before) {
    const std::optional<std::size_t> anchor = find(*before);
    if (anchor && *anchor == *at + 1) return;
    if (!anchor && *at == last) return;
  } else if (*at == last) {
    return;
  }
  liveBody([&] {
    CanvasElement e = doc.elements[*at];
    doc.elements.erase(doc.elements.begin() + static_cast<std::ptrdiff_t>(*at));
    const std::optional<std::size_t> anchor = before ? find(*before) : std::nullopt;
    doc.elements.insert(anchor ? doc.elements.begin() + static_cast<std::ptrdiff_t>(*anchor)
                               : doc.elements.end(),
                        std::move(e));
  });
}

void SceneStore::revertDraft(const Draft& d) {
  if (d.baseList) {
    doc.elements = *d.baseList;
    return;
  }
  const IdSet added(d.added.begin(), d.added.end());
  const std::vector<std::int64_t> at = indices(added);
  for (auto it = at.rbegin(); it != at.rend(); ++it) doc.elements.erase(doc.elements.begin() + *it);
  for (const auto& [id, base] : d.bases) {
    for (const std::int64_t i : indices({id})) doc.elements[i] = base;
  }
  for (auto it = d.removedAt.rbegin(); it != d.removedAt.rend(); ++it) {
    const auto pos = std::min<std::size_t>(static_cast<std::size_t>(it->first), doc.elements.size());
    doc.elements.insert(doc.elements.begin() + static_cast<std::ptrdiff_t>(pos), it->second);
  }
}

void SceneStore::reapplyDraft(const Draft& d) {
  std::erase_if(doc.elements, [&](const CanvasElement& e) { return d.removed.count(e.id()) > 0; });
  for (CanvasElement& e : doc.elements) {
    if (const auto it = d.els.find(e.id()); it != d.els.end()) e = it->second;
  }
  for (const std::string& id : d.added) {
    if (const auto it = d.els.find(id); it != d.els.end()) doc.elements.push_back(it->second);
  }
}

void SceneStore::undoLiveCore(const Live& l) {
  if (!l.changed || !shadow_ || l.steps.empty()) return;
  for (auto it = l.steps.rbegin(); it != l.steps.rend(); ++it) {
    drainCore();
    runPendingSync();
    std::optional<CoreShadow::UndoResult> answer =
        shadow_->undoStep(*it, false, doc, inStep(), std::nullopt, lookup());
    if (answer) {
      CoreShadow::takeElements(doc.elements, answer->board, answer->replaced);
      doc.textStyles = std::move(answer->board.textStyles);
      coreRevision = revision + 1;
      ++queryRevision;
      moveHint.reset();
      hintPoisoned = false;
    } else if (l.before) {
      takeElements(*l.before);
    }
  }
}

void SceneStore::dropLive(const BoardMark& /*mark*/) {
  drainCore();
  const Live l = std::exchange(live, Live{});
  std::optional<Draft> d = std::exchange(draft, std::nullopt);
  if (d) {
    if (d->inCore && shadow_) shadow_->dropDraftLater();
    revertDraft(*d);
  }
  gestureLive = false;
  undoLiveCore(l);
  bump();
}

void SceneStore::restoreLive(const BoardMark& /*mark*/) {
  drainCore();
  const Live l = std::exchange(live, Live{});
  if (draft) {
    const Draft old = *draft;
    draft = Draft{};
    draft->inCore = old.inCore;
    draft->baseList = old.baseList;
    if (old.inCore && shadow_) shadow_->dropDraftLater();
    revertDraft(old);
  }
  undoLiveCore(l);
  liveBody([] {});
}

void SceneStore::commitCore(const std::string& name, const BoardMark& /*mark*/) {
  drainCore();
  const Live l = std::exchange(live, Live{});
  if (!l.changed || !l.before) return;
  if (l.touched && l.before->size() == doc.elements.size()) {
    bool differs = false;
    for (const std::int64_t t : *l.touched) {
      if (t >= 0 && t < static_cast<std::int64_t>(doc.elements.size()) &&
          !((*l.before)[t] == doc.elements[t])) {
        differs = true;
        break;
      }
    }
    if (!differs) return;
  } else if (editsSame(*l.before, doc.elements)) {
    return;
  }
  if (l.broken || !l.step) registerUndo(name, *l.before, doc.elements);
  else registerCoreStep(*l.step, false, std::nullopt, doc.elements, *l.before, name);
}

void SceneStore::shellCommit(const std::string& name, std::vector<CanvasElement> before) {
  drainCore();
  gestureLive = false;
  foldDraft();
  std::vector<CanvasElement> after = doc.elements;
  takeElements(before);
  if (viaCoreTry(name, before, after, std::nullopt)) {
    ++viaCoreCount;
    return;
  }
  if (shadow_) {
    ++viaShellCount;
    if (editsDebug()) std::printf("viaCore: %s taken by the shell\n", name.c_str());
  }
  takeElements(std::move(after));
  if (!editsSame(doc.elements, before)) registerShellChange(name, std::move(before));
  shadowChanged();
  if (onChange) onChange();
}

void SceneStore::commit(const std::string& name, const BoardMark& mark) {
  (void)mark;
  drainCore();
  if (!draft) {
    gestureLive = false;
    shadowChanged();
    return;
  }
  const Draft d = *std::exchange(draft, std::nullopt);
  gestureLive = false;
  revertDraft(d);
  if (d.inCore) {
    if (applyCore(name, Json{{"op", "commitDraft"}}, std::nullopt, true)) {
      ++viaCoreCount;
      if (editsDebug()) std::printf("draft: %s committed by the core\n", name.c_str());
      return;
    }
    if (shadow_) shadow_->dropDraftLater();
  }
  std::vector<CanvasElement> before = doc.elements;
  reapplyDraft(d);
  if (!d.inCore) {
    shellCommit(name, std::move(before));
    return;
  }
  if (shadow_) ++viaShellCount;
  if (!editsSame(doc.elements, before)) registerShellChange(name, std::move(before));
  shadowChanged();
  if (onChange) onChange();
}

void SceneStore::commitMade(const std::string& name, const BoardMark& mark, const IdSet& above) {
  drainCore();
  if (!draft || draft->added.empty()) {
    commit(name, mark);
    return;
  }
  const Draft d = *std::exchange(draft, std::nullopt);
  gestureLive = false;
  revertDraft(d);
  std::vector<CanvasElement> before = doc.elements;
  const Json aboveIds(std::vector<std::string>(above.begin(), above.end()));
  if (d.inCore) {
    if (applyCore(name, Json{{"op", "commitDraft"}, {"place", true}, {"above", aboveIds}})) {
      if (editsDebug()) std::printf("draft: %s placed by the core\n", name.c_str());
      return;
    }
    if (shadow_) shadow_->dropDraftLater();
  }
  if (shadow_) {
    Json elements = Json::array();
    bool encoded = true;
    for (const std::string& id : d.added) {
      const auto it = d.els.find(id);
      if (it == d.els.end()) continue;
      Result<Json> e = elementTree(it->second);
      if (!e) {
        encoded = false;
        break;
      }
      elements.push_back(std::move(e).value());
    }
    if (encoded && applyCore(name, Json{{"op", "insert"}, {"elements", std::move(elements)},
                                        {"place", true}, {"above", aboveIds}})) {
      return;
    }
  }
  reapplyDraft(d);
  shellCommit(name, std::move(before));
}

}  // namespace tessary_core
