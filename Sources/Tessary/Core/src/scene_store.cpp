// The scene store's state, revisions, selection, lazy sync of shell changes and core mode.
#include "tessary_core/scene_store.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tessary_core/element_json.hpp"

namespace tessary_core {

SceneStore::SceneStore() {
  std::weak_ptr<int> alive = alive_;
  undo_.willUse = [this, alive] {
    if (!alive.expired()) drainCore();
  };
}

SceneStore::~SceneStore() {
  alive_.reset();
  undo_.willUse = nullptr;
}

void SceneStore::later(std::function<void()> block) {
  std::weak_ptr<int> alive = alive_;
  MainPump::post([alive, block = std::move(block)] {
    if (!alive.expired()) block();
  });
}

void SceneStore::setSelection(IdSet ids) {
  if (ids != selection_ && willChangeSelection) willChangeSelection();
  selection_ = std::move(ids);
  ++selectionVersion;
}

void SceneStore::setCamera(const Camera& c) {
  doc.camera = c;
  if (onChange) onChange();
}

void SceneStore::setLastChanged(std::int64_t rev, IdSet ids) {
  IdSet logged = ids;
  if (shadow_ && shadow_->lastRemoved) logged.insert(shadow_->lastRemoved->begin(), shadow_->lastRemoved->end());
  changedLog[rev] = std::move(logged);
  if (changedLog.size() > 64) {
    for (auto it = changedLog.begin(); it != changedLog.end();) {
      it = it->first > revision - 32 ? std::next(it) : changedLog.erase(it);
    }
  }
  lastChanged_ = Changed{rev, std::move(ids)};
}

// ---- the edit bump and the lazy sync ----

void SceneStore::bump() {
  ++revision;
  if (!liveStep) ++queryRevision;
  noteForShadow();
  if (onEdit) onEdit();
  shadowChanged();
}

void SceneStore::markInStep() {
  coreRevision = revision;
  ++queryRevision;
  moveHint.reset();
  hintPoisoned = false;
}

bool SceneStore::inStep() const {
  return coreRevision == revision && !moveHint && !hintPoisoned;
}

void SceneStore::noteForShadow() {
  if (!shadow_) return;
  if (!moveNote || hintPoisoned) {
    hintPoisoned = true;
    moveHint.reset();
    return;
  }
  if (!moveHint) moveHint.emplace();
  moveHint->insert(moveNote->begin(), moveNote->end());
}

void SceneStore::shadowChanged() {
  if (!shadow_ || gestureLive) return;
  if (shadow_->verify) {
    runShadow();
    return;
  }
  if (shadowPending) return;
  shadowPending = true;
  later([this] {
    shadowPending = false;
    runShadow();
  });
}

std::optional<IdSet> SceneStore::takeHint() {
  std::optional<IdSet> hint = hintPoisoned ? std::nullopt : moveHint;
  moveHint.reset();
  hintPoisoned = false;
  return hint;
}

void SceneStore::runShadow() {
  if (gestureLive || inStep()) return;
  drainCore();
  if (inStep()) return;
  if (coreRebuildNext) {
    coreRebuildNext = false;
    moveHint.reset();
    hintPoisoned = false;
    if (shadow_) shadow_->rebuildLater(doc);
  } else if (!shadow_) {
    coreRevision = revision;
    ++queryRevision;
    return;
  } else {
    const std::optional<IdSet> hint = takeHint();
    if (std::optional<BoardDocument> back = shadow_->sync(doc, hint)) {
      doc.elements = std::move(back->elements);
      revisionPending = true;
      later([this] {
        revisionPending = false;
        bump();
        if (onChange) onChange();
      });
    }
  }
  coreRevision = revision;
  ++queryRevision;
}

void SceneStore::runPendingSync() {
  if (shadowPending && !opBusy && !CoreShadow::pumping) {
    shadowPending = false;
    runShadow();
  }
}

bool SceneStore::coreInStep() {
  drainCore();
  if (!shadow_ || gestureLive || opBusy || CoreShadow::pumping) return false;
  drainCore();
  runPendingSync();
  return inStep();
}

void SceneStore::setCoreMode(CoreMode mode) {
  mode_ = mode;
  shadow_.reset();
  if (mode.on) shadow_ = CoreShadow::open(doc, mode.verify);
  draft.reset();
  viewsSent = -1;
  if (!shadow_) return;
  markInStep();
  std::weak_ptr<int> alive = alive_;
  shadow_->indexTable = [this, alive]() -> std::shared_ptr<const IndexTable> {
    if (alive.expired() || !indexTable) return nullptr;
    return indexTable();
  };
  if (onCoreMade) onCoreMade();
}

void SceneStore::load(BoardDocument board, CeSession* session) {
  drainCore();
  ++loadGeneration;
  gestureLive = false;
  foldDraft();
  doc = std::move(board);
  ++viewsVersion;
  bump();
  if (session) {
    if (shadow_) {
      shadow_->adopt(session, doc);
      markInStep();
      viewsSent = -1;
    } else {
      ce_core_close(session);
    }
  }
  setSelection({});
  undo_.removeAllActions();
  if (onChange) onChange();
}

void SceneStore::foldDraft() {
  if (!draft) return;
  const bool inCore = draft->inCore;
  draft.reset();
  if (inCore && shadow_) shadow_->dropDraftLater();
  if (std::getenv("ZEFRA_CMD_DEBUG")) std::printf("draft: folded into a change of the shell's\n");
}

void SceneStore::keepSelectionExisting() {
  if (selection_.empty()) return;
  IdSet kept = existing(selection_);
  if (kept.size() != selection_.size()) setSelection(std::move(kept));
}

void SceneStore::pruneSelection(bool byCore) {
  if (selection_.empty()) return;
  if (byCore && shadow_ && shadow_->lastRemoved) {
    const IdSet& removed = *shadow_->lastRemoved;
    IdSet kept;
    for (const std::string& id : selection_) {
      if (!removed.count(id)) kept.insert(id);
    }
    if (kept.size() != selection_.size()) setSelection(std::move(kept));
    return;
  }
  keepSelectionExisting();
}

std::optional<IdSet> SceneStore::changedSince(std::int64_t r) const {
  if (r < 0 || r > revision || r < revision - 32) return std::nullopt;
  IdSet out;
  for (std::int64_t k = r + 1; k <= revision; ++k) {
    const auto it = changedLog.find(k);
    if (it == changedLog.end()) return std::nullopt;
    out.insert(it->second.begin(), it->second.end());
  }
  return out;
}

// ---- positions ----

std::vector<std::int64_t> SceneStore::indices(const IdSet& ids) const {
  std::vector<std::int64_t> out;
  const auto& list = doc.elements;
  if (ids.size() <= 64 && indexHint) {
    for (const std::string& id : ids) {
      const std::optional<std::int64_t> h = indexHint(id);
      if (h && *h >= 0 && *h < static_cast<std::int64_t>(list.size()) && list[*h].id() == id) {
        out.push_back(*h);
        continue;
      }
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id() == id) {
          out.push_back(static_cast<std::int64_t>(i));
          break;
        }
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (ids.count(list[i].id())) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

std::optional<std::int64_t> SceneStore::place(const std::string& id,
                                              const std::vector<CanvasElement>& in) {
  const auto n = static_cast<std::int64_t>(in.size());
  const auto holds = [&](std::int64_t i) { return i >= 0 && i < n && in[i].id() == id; };
  if (in.size() <= 63) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (in[i].id() == id) return i;
    }
    return std::nullopt;
  }
  if (indexHint) {
    if (const auto h = indexHint(id); h && holds(*h)) return h;
  }
  const auto fromTable = [&]() -> std::optional<std::int64_t> {
    const auto it = where_.at.find(id);
    if (it != where_.at.end() && holds(it->second)) return it->second;
    return std::nullopt;
  };
  if (where_.count == n && where_.revision != revision) {
    if (const auto p = fromTable()) return p;
  }
  if (where_.count == n && where_.revision == revision) {
    if (const auto p = fromTable()) return p;
    if (where_.fresh && !where_.at.count(id)) return std::nullopt;
  }
  where_.at.clear();
  for (std::int64_t i = 0; i < n; ++i) where_.at[in[i].id()] = i;
  where_.revision = revision;
  where_.count = n;
  where_.fresh = true;
  return fromTable();
}

IdSet SceneStore::existing(const IdSet& ids) {
  IdSet out;
  for (const std::string& id : ids) {
    if (place(id, doc.elements)) out.insert(id);
  }
  return out;
}

std::vector<CanvasElement> SceneStore::gestureElements(const IdSet& ids) const {
  std::vector<CanvasElement> out;
  for (const std::int64_t i : indices(ids)) out.push_back(doc.elements[i]);
  return out;
}

std::optional<CanvasElement> SceneStore::currentElement(const std::string& id) {
  if (!gestureLive) return coreElement(id);
  if (draft) {
    if (const auto it = draft->els.find(id); it != draft->els.end()) return it->second;
    if (draft->removed.count(id)) return std::nullopt;
  }
  std::vector<CanvasElement> found = gestureElements({id});
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<CanvasElement> SceneStore::currentElementsAnyOrder(const std::vector<std::string>& ids) {
  std::vector<CanvasElement> out;
  if (!gestureLive) return coreElementsAnyOrder(ids);
  IdSet rest;
  for (const std::string& id : ids) {
    if (draft) {
      if (const auto it = draft->els.find(id); it != draft->els.end()) {
        out.push_back(it->second);
        continue;
      }
      if (draft->removed.count(id)) continue;
    }
    rest.insert(id);
  }
  for (CanvasElement& e : gestureElements(rest)) out.push_back(std::move(e));
  return out;
}

}  // namespace tessary_core
