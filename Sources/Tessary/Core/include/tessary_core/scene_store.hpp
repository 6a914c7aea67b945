// SceneStore: the shell's one board on the main thread. It holds the BoardDocument the interface
// reads, the selection, the undo stack and the counters and marks through which the rest of the
// shell learns what changed. In core mode the board library's session is the authority: every
// edit goes to it as a named operation through the core mirror (CoreShadow), the answer rewrites
// the shell's elements, and each user-visible change becomes one named undo step. Shell-side
// changes reach the session lazily through the edit sync. Gestures stay provisional (live core
// steps or a draft) until they are committed as one step or dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/core_shadow.hpp"
#include "tessary_core/scene_undo.hpp"
#include "tessary_core/selection.hpp"

namespace tessary_core {

// The mark a caller takes when a gesture starts.
struct BoardMark {
  std::int64_t revision = 0;
  std::int64_t count = 0;
};

// A state of the element list an undo step returns to: the whole list, or, for a step that
// moved no element, the elements at the positions it changed.
struct ListState {
  ListState() = default;
  ListState(std::vector<CanvasElement> list) : whole(std::move(list)) {}  // a whole list converts
  std::vector<CanvasElement> whole;
  std::optional<std::vector<std::pair<std::int64_t, CanvasElement>>> at;
};

class SceneStore {
 public:
  struct CoreMode {
    bool on = false;
    bool verify = false;
  };
  struct Draft {
    bool inCore = false;
    std::map<std::string, CanvasElement> els;
    std::map<std::string, CanvasElement> bases;
    std::vector<std::string> added;
    IdSet removed;
    std::vector<std::pair<std::int64_t, CanvasElement>> removedAt;
    std::optional<std::vector<CanvasElement>> baseList;
  };
  struct Live {
    std::optional<std::uint64_t> step;
    bool changed = false;
    bool broken = false;
    std::optional<std::set<std::int64_t>> touched = std::set<std::int64_t>{};
    std::vector<std::uint64_t> steps;
    std::optional<std::vector<CanvasElement>> before;
  };
  struct Pending {
    std::string name;
    std::int64_t selectionVersion = 0;
    bool clean = false;
    std::shared_ptr<PumpBox<CoreShadow::Answer>> box;
  };
  struct LastMove {
    std::int64_t revision = 0;
    IdSet ids;
    double dx = 0, dy = 0;
  };
  struct Touched {
    std::int64_t revision = 0;
    std::vector<std::int64_t> indices;
  };
  struct Changed {
    std::int64_t revision = 0;
    IdSet ids;
  };
  struct Splice {
    std::int64_t revision = 0;
    std::int64_t was = 0;
    std::vector<std::int64_t> order;
  };
  struct Gathered {
    std::vector<std::pair<std::string, std::string>> take;
    std::vector<std::pair<std::string, std::string>> layers;
  };

  SceneStore();
  ~SceneStore();
  SceneStore(const SceneStore&) = delete;
  SceneStore& operator=(const SceneStore&) = delete;

  // ---- state ----
  BoardDocument doc;
  std::function<void()> willChangeSelection;
  std::function<void()> onChange;
  std::function<void()> onEdit;
  std::function<void()> onCoreMade;
  std::function<std::optional<std::int64_t>(const std::string&)> indexHint;
  std::function<std::shared_ptr<const IndexTable>()> indexTable;

  std::int64_t revision = 0;
  std::int64_t queryRevision = 0;
  bool liveStep = false;
  std::optional<LastMove> lastMove;
  std::int64_t selectionVersion = 0;
  std::optional<IdSet> moveNote;
  std::optional<IdSet> moveHint;
  bool hintPoisoned = false;
  std::int64_t viewsVersion = 0;
  std::int64_t viewsSent = -1;
  bool shadowPending = false;
  bool gestureLive = false;
  std::optional<Draft> draft;
  bool coreRebuildNext = false;
  bool revisionPending = false;
  Live live;
  bool opBusy = false;
  std::shared_ptr<Pending> pending;
  std::int64_t coreRevision = -1;
  std::optional<std::pair<std::uint64_t, std::string>> joinNext;
  std::map<std::uint64_t, std::vector<CanvasElement>> joinedAfter;
  std::int64_t shellChangesKept = 0;
  std::int64_t coreUndos = 0;
  bool lastUndoByCore = false;
  std::int64_t viaCoreCount = 0;
  std::int64_t viaShellCount = 0;
  std::int64_t loadGeneration = 0;
  std::optional<Touched> lastTouched;
  bool lastTouchedByCore = false;
  std::optional<Splice> lastSplice;
  std::map<std::int64_t, IdSet> changedLog;

  SceneUndoManager& undo() { return undo_; }
  CoreShadow* coreShadow() { return shadow_.get(); }
  const IdSet& selection() const { return selection_; }
  void setSelection(IdSet ids);
  const std::optional<Changed>& lastChanged() const { return lastChanged_; }
  void setLastChanged(std::int64_t rev, IdSet ids);

  CoreMode coreMode() const { return mode_; }
  void setCoreMode(CoreMode mode);
  void load(BoardDocument board, CeSession* session = nullptr);
  const Camera& camera() const { return doc.camera; }
  void setCamera(const Camera& c);

  // ---- shared steps ----
  void bump();  // the edit bump
  void markInStep();
  bool inStep() const;
  bool coreInStep();
  void noteForShadow();
  void shadowChanged();
  void runShadow();
  void foldDraft();
  void pruneSelection(bool byCore);
  std::optional<IdSet> changedSince(std::int64_t r) const;
  std::vector<std::int64_t> indices(const IdSet& ids) const;
  std::optional<std::int64_t> place(const std::string& id, const std::vector<CanvasElement>& in);
  IdSet existing(const IdSet& ids);
  std::vector<CanvasElement> gestureElements(const IdSet& ids) const;
  std::optional<CanvasElement> currentElement(const std::string& id);
  std::vector<CanvasElement> currentElementsAnyOrder(const std::vector<std::string>& ids);
  // ---- board queries through the core ----
  // The board as the session holds it once pending edits have landed, each answer cached until
  // the session's board may have changed. Failures answer empty. Without a mirror,
  // coreElement answers the shell's element.
  std::optional<CanvasElement> coreElement(const std::string& id);
  std::vector<CanvasElement> coreElements(const std::vector<std::string>& ids, bool withChildren);
  std::vector<CanvasElement> coreElementsOfKinds(const std::vector<std::string>& kinds,
                                                 bool withText);
  // In the given order; ids the session lacks are left out.
  std::vector<CanvasElement> coreElementsAnyOrder(const std::vector<std::string>& ids);
  std::vector<CanvasElement> coreElementsAsGiven(const std::vector<std::string>& ids);
  std::vector<CanvasElement> coreBoard();
  // A few fields of the elements (by ids, else all), as the session writes them.
  std::vector<nlohmann::json> coreFacts(
      const std::vector<std::string>& fields,
      const std::optional<std::vector<std::string>>& ids = std::nullopt,
      const std::optional<std::vector<std::string>>& kinds = std::nullopt,
      const std::optional<std::vector<std::string>>& notKinds = std::nullopt);
  std::vector<std::string> coreIds();
  // Elements holding only the asked fields (and their kind).
  std::vector<CanvasElement> coreThin(
      const std::vector<std::string>& fields,
      const std::optional<std::vector<std::string>>& ids = std::nullopt,
      const std::optional<std::vector<std::string>>& kinds = std::nullopt,
      const std::optional<std::vector<std::string>>& notKinds = std::nullopt);
  std::vector<Search::Hit> coreSearch(const std::string& query);
  std::optional<std::string> captureViewData(const std::string& id, const std::string& name);
  // The capture runs on the core queue while the caller goes on; the waiter yields the view
  // (waiting, on the main thread pumping events, until it landed) and may be called again.
  std::function<std::optional<BoardView>()> captureViewLater(const std::string& id,
                                                             const std::string& name);
  std::int64_t queriesAsked = 0;  // requests the queries above sent to the session
  BoardMark mark() const { return {revision, static_cast<std::int64_t>(doc.elements.size())}; }

  // ---- core routes ----
  bool applyCore(const std::string& name, nlohmann::json request,
                 const std::optional<std::vector<CanvasElement>>& undoFrom = std::nullopt,
                 bool keepSelection = false, const std::optional<IdSet>& shifted = std::nullopt);
  bool applyCoreLater(const std::string& name, nlohmann::json request);
  // The answer text of a question; none without a mirror or an answer.
  std::optional<std::string> askCoreData(const nlohmann::json& request);
  bool askCore(const nlohmann::json& request, bool sync, nlohmann::json& answer);
  template <class T>
  std::optional<T> withCore(std::function<std::optional<T>(CeSession*)> body);
  std::optional<Gathered> gather(const std::optional<std::vector<std::string>>& ids);
  void drainCore();
  // Drains a plug-in run's board requests into the session (one pump step); the edit they made
  // becomes one undo step under the answer's "label" ("Plugin" without one). The answer object;
  // none without a mirror, while an operation runs, or when the pump answered nothing.
  std::optional<nlohmann::json> pumpPlugin(CePluginRun* run, const std::optional<Rect>& view);
  // Hands the board views to the session when they changed since the last time.
  void viewsToCore();

  // ---- undo registration ----
  void registerUndo(const std::string& name, ListState before, ListState after);
  void registerShellChange(const std::string& name, std::vector<CanvasElement> before);
  void registerCoreStep(std::uint64_t step, bool redo, std::optional<IdSet> shifted,
                        ListState after, ListState before, const std::string& name);

  // ---- shell edits ----
  void add(const std::string& name, const std::vector<CanvasElement>& elements, bool bottom = false);
  void edit(const std::string& name, const IdSet& ids,
            const std::function<void(CanvasElement&)>& body);
  void remove(const std::string& name, const IdSet& ids);
  void replaceAll(const std::string& name, std::vector<CanvasElement> elements);
  void move(const IdSet& ids, double dx, double dy);
  void quietAdd(const std::vector<CanvasElement>& elements);
  void quietRemove(const IdSet& ids);
  void quietEdit(const IdSet& ids, const std::function<void(CanvasElement&)>& body);
  void setStyles(std::vector<BoardStyle> styles);
  void setGroupName(const std::string& id, const std::optional<std::string>& name);

  // ---- gestures ----
  bool liveCore(nlohmann::json request);
  void liveAdd(const std::vector<CanvasElement>& elements);
  void liveEdit(const IdSet& ids, const std::function<void(CanvasElement&)>& body);
  void liveRemove(const IdSet& ids);
  void liveMoveMade(const std::string& id, const std::optional<std::string>& before);
  void commit(const std::string& name, const BoardMark& mark);
  void commitMade(const std::string& name, const BoardMark& mark, const IdSet& above);
  void commitCore(const std::string& name, const BoardMark& mark);
  void dropLive(const BoardMark& mark);
  void restoreLive(const BoardMark& mark);

 private:
  struct Taken {
    ListState before;
    std::vector<std::string> selection;
    bool inPlace = false;
  };
  struct Where {
    std::int64_t revision = -1;
    std::int64_t count = -1;
    std::unordered_map<std::string, std::int64_t> at;
    bool fresh = false;
  };

  std::optional<IdSet> takeHint();
  std::shared_ptr<const IndexTable> lookup() const;
  nlohmann::json withSelection(nlohmann::json request) const;
  std::optional<Taken> runCore(nlohmann::json request, const std::optional<IdSet>& shifted);
  std::optional<Taken> takeAnswer(std::optional<CoreShadow::OpResult> answer,
                                  const std::optional<IdSet>& changed,
                                  const std::optional<std::vector<std::int64_t>>& order,
                                  const std::optional<IdSet>& shifted);
  void moveInPlace(const CoreDelta::Shift& shift, const IdSet& ids);
  void finishPending(const std::shared_ptr<Pending>& p);
  void registerInGroup(const std::string& name, std::function<void()> action);
  void coreStepAction(std::uint64_t step, std::uint64_t generation, bool redo,
                      std::optional<IdSet> shifted, ListState after, ListState before,
                      const std::string& name);
  // The list as it stands, in the form of `like`: whole, or at the same positions.
  ListState stateLike(const ListState& like) const;
  // Whether the list as it stands differs from `state`.
  bool differsFrom(const ListState& state) const;
  void restore(const ListState& state);
  void moveStepAction(IdSet ids, std::map<std::string, Point> from, const std::string& name,
                      std::map<std::string, Point> to);
  void apply(const std::string& name, const std::optional<std::vector<std::int64_t>>& touched,
             const std::function<void(std::vector<CanvasElement>&)>& body);
  bool viaCoreTry(const std::string& name, const std::vector<CanvasElement>& before,
                  const std::vector<CanvasElement>& after,
                  const std::optional<std::vector<std::int64_t>>& touched);
  void quiet(const std::function<void(std::vector<CanvasElement>&)>& body);
  void keepSelectionExisting();
  void takeElements(std::vector<CanvasElement> elements);
  // gestures
  void liveBody(const std::function<void()>& body);
  void openDraft();
  void revertDraft(const Draft& d);
  void reapplyDraft(const Draft& d);
  void undoLiveCore(const Live& l);
  void shellCommit(const std::string& name, std::vector<CanvasElement> before);
  void runPendingSync();
  void later(std::function<void()> block);

  struct QueryCache;
  // Brings the session level with the shell before a query.
  void settle();
  QueryCache& queryCache();
  std::vector<CanvasElement> elementsAnswer(const nlohmann::json& request);

  SceneUndoManager undo_;
  std::shared_ptr<QueryCache> queries_;
  IdSet selection_;
  CoreMode mode_;
  std::unique_ptr<CoreShadow> shadow_;
  std::optional<Changed> lastChanged_;
  Where where_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

template <class T>
std::optional<T> SceneStore::withCore(std::function<std::optional<T>(CeSession*)> body) {
  drainCore();
  if (!shadow_) return body(nullptr);
  const bool clean = inStep() || opBusy || CoreShadow::pumping;
  std::optional<T> out = shadow_->withSession<T>(doc, clean, body);
  if (!clean) markInStep();
  return out;
}

}  // namespace tessary_core
