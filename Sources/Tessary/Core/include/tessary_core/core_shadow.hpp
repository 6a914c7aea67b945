// CoreShadow: the shell's mirror of one open board session of the board library. It owns the
// session handle, the serial core queue every call into the session runs on, and the board the
// shell and the session last agreed on (`synced`). The scene store sends each edit through it as
// a JSON operation and gets back the board the answer makes; shell-side changes are brought to
// the session by the edit sync (quiet patch, patch, or rebuild). Only the C exports of the board
// library are called.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/core_delta.hpp"
#include "tessary_core/core_sync.hpp"
#include "tessary_core/main_pump.hpp"
#include "zefra_engine/ce_core.h"
#include "zefra_engine/ce_plugin.h"

namespace tessary_core {

using IdSet = std::set<std::string>;
using IndexTable = std::unordered_map<std::string, std::int64_t>;

class CoreShadow {
 public:
  // Elements that replace a list's at their positions.
  using Replacements = std::vector<std::pair<std::int64_t, CanvasElement>>;
  // One operation's outcome: the board after it, the selection it proposes, the positions it
  // replaced in place (none: any may have changed) and a shift the store must still apply.
  // With `replaced`, `board` carries only the text styles: the answer kept every element in its
  // place, and the elements listed replace the caller's at their positions.
  struct OpResult {
    BoardDocument board;
    std::vector<std::string> selection;
    std::optional<std::vector<std::int64_t>> touched;
    std::optional<CoreDelta::Shift> shift;
    std::optional<Replacements> replaced;
  };
  // What a background operation leaves in its box.
  struct Answer {
    std::optional<OpResult> result;
    std::optional<std::uint64_t> step;
    std::optional<IdSet> changed;
    std::optional<IdSet> removed;
    std::optional<std::vector<std::int64_t>> order;
  };
  // The board after an undo or redo step, or, as with OpResult, only its replacements.
  struct UndoResult {
    BoardDocument board;
    std::optional<CoreDelta::Shift> shift;
    std::optional<Replacements> replaced;
  };
  // A live draft's edit: the element before the draft first touched it (none when the draft
  // already knew it) and now.
  struct DraftEdit {
    std::optional<CanvasElement> base;
    CanvasElement elt;
  };
  // The way the last sync reached the session.
  enum class Way { nothing, quietPatch, patch, rebuild, edit };

  // A mirror of a new session on `board`, or null when the board library cannot open it.
  static std::unique_ptr<CoreShadow> open(const BoardDocument& board, bool verify);
  ~CoreShadow();  // waits for queued work, then closes the session
  CoreShadow(const CoreShadow&) = delete;
  CoreShadow& operator=(const CoreShadow&) = delete;

  // ---- process-wide wait figures (main thread) ----
  static inline bool pumping = false;  // the main thread pumps events inside onCore
  static inline std::int64_t waits = 0;
  static inline std::int64_t longWaits = 0;
  static inline double waitedMs = 0;
  static bool timing();  // ZEFRA_TIMING is set

  // Runs `body` with the session on the core queue and returns its result; none without a
  // session. On the main thread it waits 12 ms, then pumps events until the answer is in.
  template <class T>
  std::optional<T> onCore(std::function<std::optional<T>(CeSession*)> body) {
    if (queue_.onQueue()) return session_ ? body(session_) : std::nullopt;
    auto box = std::make_shared<PumpBox<T>>();
    const auto start = std::chrono::steady_clock::now();
    queue_.async([this, box, body = std::move(body), start] {
      const auto t0 = std::chrono::steady_clock::now();
      std::optional<T> out = session_ ? body(session_) : std::nullopt;
      noteRan(start, t0);
      box->put(std::move(out));
    });
    waitOn(*box, start);
    return box->take();
  }
  // Queues work with the session without waiting (skipped without a session).
  void later(std::function<void(CeSession*)> work);
  // Queues `job` to run after everything queued before it, with or without a session.
  void afterQueued(std::function<void()> job) { queue_.async(std::move(job)); }
  bool onQueue() const { return queue_.onQueue(); }

  // Puts an answer's elements into `list`: its replacements at their positions, or its board's
  // whole list.
  static void takeElements(std::vector<CanvasElement>& list, BoardDocument& board,
                           std::optional<Replacements>& replaced);

  // ---- operations ----
  std::optional<OpResult> op(const nlohmann::json& request, const BoardDocument& on,
                             const std::optional<IdSet>& moved, bool clean,
                             const std::optional<IdSet>& shifted,
                             std::shared_ptr<const IndexTable> table = nullptr);
  // The same operation in the background; the box fills on the core queue, then `landed` runs
  // on the main thread's event loop.
  std::shared_ptr<PumpBox<Answer>> opLater(const nlohmann::json& request, const BoardDocument& on,
                                           const std::optional<IdSet>& moved, bool clean,
                                           std::shared_ptr<const IndexTable> table,
                                           std::function<void()> landed);
  // A read-only request; the answer's raw JSON text, none on failure.
  std::optional<std::string> askData(const nlohmann::json& request, const BoardDocument& on,
                                     bool clean);
  std::optional<UndoResult> undoStep(std::uint64_t step, bool redo, const BoardDocument& on,
                                     bool clean, const std::optional<IdSet>& shifted,
                                     std::shared_ptr<const IndexTable> table = nullptr);
  // Runs `body` with the session after sending pending shell changes unless `clean`.
  template <class T>
  std::optional<T> withSession(const BoardDocument& board, bool clean,
                               std::function<std::optional<T>(CeSession*)> body) {
    return onCore<T>([this, board, clean, body = std::move(body)](CeSession* s) {
      if (!clean) syncBody(board, std::nullopt, s);
      return body(s);
    });
  }

  // ---- plug-in requests ----
  // One pump's outcome: the answer object's text, the board with its delta applied (none
  // without a delta) and the positions the delta replaced (none: any may have changed).
  struct PluginResult {
    std::string answer;
    std::optional<BoardDocument> board;
    std::optional<std::vector<std::int64_t>> touched;
  };
  // Drains the run's queued board requests into the session (one pump step); none when the
  // pump answered nothing or no object, or there is no session.
  std::optional<PluginResult> plugin(CePluginRun* run, const std::string& selection,
                                     const std::optional<std::string>& view,
                                     const BoardDocument& on, bool clean);

  // ---- edit sync ----
  // Brings the session to `board`; a board back when the core changed elements on its own.
  std::optional<BoardDocument> sync(const BoardDocument& board, const std::optional<IdSet>& moved);
  // The same send kept as one undo step of the session; the step, when one was made.
  std::pair<std::optional<BoardDocument>, std::optional<std::uint64_t>> syncKept(
      const BoardDocument& board, const std::optional<IdSet>& moved);
  // Core queue only.
  std::optional<BoardDocument> syncBody(const BoardDocument& board,
                                        const std::optional<IdSet>& moved, CeSession* s);

  // ---- structural edits ----
  // The edit that turns the element list `old` (as the session has it) into `now`; pure.
  static StructuralEdit structuralEdit(const std::vector<CanvasElement>& old,
                                       const std::vector<CanvasElement>& now);
  // The element's containment edges (container key, child key) from the outside in.
  static std::vector<std::pair<std::string, std::string>> items(const CanvasElement& e);

  // ---- read-only questions (after sending pending shell changes unless `clean`) ----
  // The answer object of a read-only operation; none for anything but an object.
  std::optional<nlohmann::json> ask(const nlohmann::json& request, const BoardDocument& on,
                                    bool clean);
  // The arrangement facts of these elements.
  std::optional<nlohmann::json> smart(const std::vector<std::string>& ids,
                                      const BoardDocument& on, bool clean);
  // Queues the fetch of the stored document; `done` runs on the core queue with its JSON text
  // (none when the session gave none), after everything queued before. Skipped without a session.
  void document(std::function<void(std::optional<std::string>)> done);

  // Installs, once per process, the callbacks through which the board library measures text
  // and finds first baselines with the shell's text layout; read before a session opens.
  static bool textMeasure();

  // ---- drop plans (the board is not changed) ----
  using Point = std::pair<double, double>;
  std::optional<DropPreview> dropPlan(const IdSet& dragged, Point at, bool stack,
                                      const BoardDocument& on, bool clean,
                                      const std::optional<std::vector<std::string>>& near,
                                      double tol, const std::optional<Point>& start);
  // The boxes the dragged elements (and the receiving container's other children) would take.
  std::optional<std::vector<std::pair<std::string, Rect>>> previewDrop(
      const IdSet& dragged, Point at, const BoardDocument& on, bool clean,
      const std::optional<std::vector<std::string>>& near, double tol, bool stack,
      const std::optional<Point>& start);

  // ---- board views ----
  // Hands the current views to the session (queued); only views that differ from those handed
  // over last time are written, with the ids of all views to keep.
  void setViews(std::vector<BoardView> views);
  // The views update {"upsert": [...], "keep": [...]}; none when it cannot be written.
  static std::optional<std::string> viewsJSON(const std::vector<BoardView>& views,
                                              const std::vector<std::string>& keep);

  // ---- drafts and rebuilds (queued, not waited for) ----
  void draftLater(std::vector<DraftEdit> edits, std::vector<CanvasElement> added,
                  std::vector<std::string> removed);
  void dropDraftLater();
  void rebuildLater(const BoardDocument& board);
  // Takes an already opened session for `board` (waits for queued work first).
  void adopt(CeSession* session, const BoardDocument& board);

  // ---- reads and verification ----
  std::optional<BoardDocument> coreBoard();
  // The session's stored document JSON, after sending pending shell changes unless `clean`.
  std::optional<std::string> document(const BoardDocument& board, bool clean);
  // Compares shell and core now: (mismatches this run added, the last report).
  std::pair<std::int64_t, std::optional<std::string>> audit(const BoardDocument& board);
  // The field differences of two records of one element, one line per key; empty when alike.
  static std::string diff(const CanvasElement& shell, const CanvasElement& core);
  // The board JSON the session is opened and rebuilt with: views, maps and lens maps left out.
  static std::optional<std::string> coreForm(const BoardDocument& board);

  BoardDocument synced() const;
  // Rebuilds change the session's step numbering; steps of an older generation are not asked.
  std::uint64_t generation() const { return generation_; }

  // ---- the last answer applied (read after the wait) ----
  std::optional<IdSet> lastChangedIds;
  std::optional<std::vector<std::int64_t>> lastOrder;
  std::optional<IdSet> lastRemoved;
  std::optional<std::uint64_t> lastStep;
  std::optional<std::vector<CoreDelta::Wall>> lastWalls;
  Way lastWay = Way::nothing;

  // ---- counters ----
  bool verify = false;
  std::int64_t patches = 0;
  std::int64_t rebuilds = 0;
  std::int64_t structuralEdits = 0;  // structural edits applied
  std::int64_t mismatches = 0;
  std::optional<std::string> lastMismatch;
  // The store's id-to-position table, taken on the main thread before each operation.
  std::function<std::shared_ptr<const IndexTable>()> indexTable;

 private:
  CoreShadow(CeSession* session, const BoardDocument& board, bool verify);
  void waitOn(const PumpSignal& signal, std::chrono::steady_clock::time_point start);
  static void noteRan(std::chrono::steady_clock::time_point queued,
                      std::chrono::steady_clock::time_point ran);
  std::optional<OpResult> opBody(const nlohmann::json& request, const BoardDocument& board,
                                 const std::optional<IdSet>& moved, bool clean,
                                 const std::optional<IdSet>& shifted, const IndexHint& hint,
                                 CeSession* s);
  void rebuildBody(const BoardDocument& board, CeSession* s);
  void setSynced(const BoardDocument& board);
  // The store moves elements the session already moved; the synced board lags until next set.
  void shiftedOutside();
  // What every applied answer updates: the text styles, the changed and removed ids, the
  // order, the synced board and, in verify mode, the check against the core.
  void noteApplied(const CoreDelta& d, CoreApplied& applied, bool lacks, CeSession* s);
  // The changed, removed and reordered ids of an applied answer.
  void noteAnswer(const CoreDelta& d, const std::set<std::string>& same,
                  const std::optional<std::vector<std::int64_t>>& order, bool lacks);
  // The answer's replacements when it keeps every element of `board` in its place and the
  // synced board is `board`; the synced board takes them in place.
  std::optional<OpResult> replacedBody(CoreDelta& d, const BoardDocument& board,
                                       const IndexHint& hint, CeSession* s);
  void check(const BoardDocument& board, CeSession* s);
  // Fills the networks the answer left out because the shell holds them.
  void networks(CoreDelta& d, const BoardDocument& shell, CeSession* s);
  std::optional<BoardDocument> syncMoves(const IdSet& moved, const BoardDocument& board,
                                         CeSession* s);

  std::optional<std::string> dropRequest(const IdSet& dragged,
                                         const std::optional<std::vector<std::string>>& near,
                                         double tol, const std::optional<Point>& start,
                                         std::optional<bool> stack) const;
  // The structural edit of `board` against `synced`; none when too large or refused.
  std::optional<BoardDocument> syncStructural(const BoardDocument& board,
                                              const std::vector<CanvasElement>& old,
                                              CeSession* s);

  CeSession* session_ = nullptr;
  std::vector<BoardView> viewsGiven_;  // main thread: the views handed over last time
  bool keeping_ = false;               // core queue: the send under way is kept as a step
  mutable std::mutex syncedLock_;
  BoardDocument synced_;
  // The synced board's elements are the last board an answer was applied to or synced from;
  // false after an answer the store applies itself (a shift).
  bool syncedWhole_ = true;
  std::mutex pendingLock_;
  std::int64_t pendingCount_ = 0;
  std::atomic<std::uint64_t> generation_{0};
  // Vector networks last received, by element id, with the session's key for each.
  std::unordered_map<std::string, std::pair<std::string, VectorNet>> networksSent_;
  CoreQueue queue_;  // last: stopped first
};

}  // namespace tessary_core
