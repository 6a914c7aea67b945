#include "tessary_core/core_shadow.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tessary_core/element_json.hpp"

namespace tessary_core {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Timing laps: each prints its label and the milliseconds since the previous one.
class Laps {
 public:
  explicit Laps(const char* format) : format_(format), on_(CoreShadow::timing()) {}
  void lap(const std::string& label) {
    if (!on_) return;
    std::printf(format_, label.c_str(), msSince(last_));
    std::printf("\n");
    last_ = Clock::now();
  }

 private:
  const char* format_;
  bool on_;
  Clock::time_point last_ = Clock::now();
};

// The answer text, freed after it is copied.
std::optional<std::string> taken(char* text) {
  if (!text) return std::nullopt;
  std::string out(text);
  ce_core_string_free(text);
  return out;
}

bool finite(const Json& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_structured()) {
    for (const Json& e : v) {
      if (!finite(e)) return false;
    }
  }
  return true;
}

std::string opName(const Json& request) {
  const auto it = request.find("op");
  return it != request.end() && it->is_string() ? it->get<std::string>() : "?";
}

std::optional<CoreDelta> delta(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  const auto start = Clock::now();
  Result<CoreDelta> d = readCoreDelta(*text);
  if (!d) return std::nullopt;
  if (CoreShadow::timing()) {
    const CoreDelta& v = d.value();
    std::printf("  delta read: %.1f ms, %d KB (%d whole, order %d, geo %d KB)\n", msSince(start),
                static_cast<int>(text->size() / 1024),
                static_cast<int>(v.changed ? v.changed->size() : 0),
                static_cast<int>(v.order ? v.order->size() : 0),
                static_cast<int>(v.geo ? v.geo->size() / 1024 : 0));
  }
  return std::move(d).value();
}

IndexHint hintOf(std::shared_ptr<const IndexTable> table) {
  if (!table) return {};
  return [table](const std::string& id) -> std::optional<std::int64_t> {
    const auto it = table->find(id);
    if (it == table->end()) return std::nullopt;
    return it->second;
  };
}

bool sameList(const std::vector<CanvasElement>& a, const std::vector<CanvasElement>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

std::optional<BoardDocument> boardBody(CeSession* s) {
  const std::optional<std::string> text = taken(ce_core_board(s));
  if (!text) return std::nullopt;
  Result<BoardRead> read = readBoard(*text);
  if (!read) return std::nullopt;
  return std::move(read.value().board);
}

// What the shell takes of an applied answer, and the ids it reports.
struct Recorded {
  BoardDocument board;
  std::optional<std::vector<std::int64_t>> touched;
};

// The parent path of an element: frame, then groups from the outermost.
std::string parentPath(const CanvasElement& e) {
  std::string out = e.frameId().value_or("");
  out += "/";
  const auto& groups = e.groupIds();
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (it != groups.rbegin()) out += "/";
    out += *it;
  }
  return out;
}

std::map<std::string, std::vector<std::string>> siblings(const std::vector<CanvasElement>& list) {
  std::map<std::string, std::vector<std::string>> out;
  for (const CanvasElement& e : list) out[parentPath(e)].push_back(e.id());
  return out;
}

std::string joined(const std::vector<std::string>& ids, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < std::min(to, ids.size()); ++i) {
    if (i > from) out += ",";
    out += ids[i];
  }
  return out;
}

std::string plain(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

}  // namespace

bool CoreShadow::timing() {
  static const bool on = std::getenv("ZEFRA_TIMING") != nullptr;
  return on;
}

std::optional<std::string> CoreShadow::coreForm(const BoardDocument& board) {
  BoardDocument core = board;
  core.maps.clear();
  core.views.clear();
  core.lensMaps.clear();
  core.mapFacet.reset();
  core.view.reset();
  core.lensMap.reset();
  Result<std::string> text = boardJson(core);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

std::unique_ptr<CoreShadow> CoreShadow::open(const BoardDocument& board, bool verify) {
  const std::optional<std::string> text = coreForm(board);
  if (!text) return nullptr;
  textMeasure();
  CeSession* session = ce_core_open(text->c_str());
  if (!session) return nullptr;
  std::unique_ptr<CoreShadow> shadow(new CoreShadow(session, board, verify));
  if (verify) shadow->audit(board);
  return shadow;
}

CoreShadow::CoreShadow(CeSession* session, const BoardDocument& board, bool verifying)
    : verify(verifying), session_(session), synced_(board) {}

CoreShadow::~CoreShadow() {
  queue_.drain();
  ce_core_close(session_);
}

void CoreShadow::noteRan(Clock::time_point queued, Clock::time_point ran) {
  if (!timing()) return;
  std::printf("  core thread: queued %.0f ms, ran %.0f ms\n",
              std::chrono::duration<double, std::milli>(ran - queued).count(), msSince(ran));
}

void CoreShadow::waitOn(const PumpSignal& signal, Clock::time_point start) {
  if (!MainPump::isMainThread()) {
    signal.wait();
    return;
  }
  if (!signal.waitFor(std::chrono::milliseconds(12))) {
    ++longWaits;
    pumping = true;
    MainPump::pump(signal);
    pumping = false;
  }
  ++waits;
  const double ms = msSince(start);
  if (timing()) std::printf("  core thread: answer on main after %.0f ms\n", ms);
  waitedMs += ms;
}

void CoreShadow::later(std::function<void(CeSession*)> work) {
  {
    std::lock_guard<std::mutex> g(pendingLock_);
    ++pendingCount_;
  }
  queue_.async([this, work = std::move(work)] {
    if (session_) work(session_);
    std::lock_guard<std::mutex> g(pendingLock_);
    --pendingCount_;
  });
}

BoardDocument CoreShadow::synced() const {
  std::lock_guard<std::mutex> g(syncedLock_);
  return synced_;
}

void CoreShadow::noteAnswer(const CoreDelta& d, const std::set<std::string>& same,
                            const std::optional<std::vector<std::int64_t>>& order, bool lacks) {
  const bool exact = d.exact.value_or(false);
  if (!d.full && !(exact && d.order) && !lacks) {
    IdSet ids;
    for (const std::string& id : d.ids()) {
      if (!same.count(id)) ids.insert(id);
    }
    lastChangedIds = std::move(ids);
  }
  lastOrder = order;
  if (!d.full && !exact && !lacks) {
    lastRemoved = d.removed ? IdSet(d.removed->begin(), d.removed->end()) : IdSet{};
  }
}

void CoreShadow::noteApplied(const CoreDelta& d, CoreApplied& applied, bool lacks,
                             CeSession* s) {
  if (d.textStyles) applied.board.textStyles = *d.textStyles;
  noteAnswer(d, applied.same, applied.order, lacks);
  setSynced(applied.board);
  if (verify) check(applied.board, s);
}

void CoreShadow::shiftedOutside() {
  std::lock_guard<std::mutex> g(syncedLock_);
  syncedWhole_ = false;
}

void CoreShadow::setSynced(const BoardDocument& board) {
  std::lock_guard<std::mutex> g(syncedLock_);
  synced_ = board;
  syncedWhole_ = true;
}

std::optional<CoreShadow::OpResult> CoreShadow::replacedBody(CoreDelta& d,
                                                             const BoardDocument& board,
                                                             const IndexHint& hint,
                                                             CeSession* s) {
  std::optional<CoreReplaced> r = replacedInPlace(d, board.elements, hint);
  if (!r) return std::nullopt;
  BoardDocument styles;
  styles.textStyles = d.textStyles ? *d.textStyles : board.textStyles;
  {
    std::lock_guard<std::mutex> g(syncedLock_);
    auto& list = synced_.elements;
    if (!syncedWhole_ || list.size() != board.elements.size()) return std::nullopt;
    for (const auto& [i, e] : r->at) {
      if (list[static_cast<std::size_t>(i)].id() != e.id()) return std::nullopt;
    }
    for (const auto& [i, e] : r->at) list[static_cast<std::size_t>(i)] = e;
    synced_.textStyles = styles.textStyles;
  }
  noteAnswer(d, r->same, std::nullopt, false);
  if (verify) check(synced(), s);
  std::vector<std::int64_t> touched;
  touched.reserve(r->at.size());
  for (const auto& [i, e] : r->at) touched.push_back(i);
  return OpResult{std::move(styles), d.selection.value_or(std::vector<std::string>{}),
                  std::move(touched), std::nullopt, std::move(r->at)};
}

// ---- operations ----

void CoreShadow::takeElements(std::vector<CanvasElement>& list, BoardDocument& board,
                              std::optional<Replacements>& replaced) {
  if (!replaced) {
    list = std::move(board.elements);
    return;
  }
  for (auto& [i, e] : *replaced) {
    if (i >= 0 && i < static_cast<std::int64_t>(list.size())) {
      list[static_cast<std::size_t>(i)] = std::move(e);
    }
  }
}

std::optional<CoreShadow::OpResult> CoreShadow::op(const Json& request, const BoardDocument& on,
                                                   const std::optional<IdSet>& moved, bool clean,
                                                   const std::optional<IdSet>& shifted,
                                                   std::shared_ptr<const IndexTable> table) {
  const IndexHint hint = hintOf(std::move(table));
  return onCore<OpResult>([&, hint](CeSession* s) {
    return opBody(request, on, moved, clean, shifted, hint, s);
  });
}

std::shared_ptr<PumpBox<CoreShadow::Answer>> CoreShadow::opLater(
    const Json& request, const BoardDocument& on, const std::optional<IdSet>& moved, bool clean,
    std::shared_ptr<const IndexTable> table, std::function<void()> landed) {
  auto box = std::make_shared<PumpBox<Answer>>();
  queue_.async([this, box, request, on, moved, clean, hint = hintOf(std::move(table)),
                landed = std::move(landed)] {
    Answer a;
    if (session_) {
      a.result = opBody(request, on, moved, clean, std::nullopt, hint, session_);
      if (a.result) a.step = lastStep;
    }
    a.changed = lastChangedIds;
    a.removed = lastRemoved;
    a.order = lastOrder;
    box->put(std::move(a));
    MainPump::post(landed);
  });
  return box;
}

std::optional<CoreShadow::OpResult> CoreShadow::opBody(const Json& request,
                                                       const BoardDocument& board,
                                                       const std::optional<IdSet>& moved,
                                                       bool clean,
                                                       const std::optional<IdSet>& shifted,
                                                       const IndexHint& hint, CeSession* s) {
  Laps laps("  core op %s: %.0f ms");
  lastChangedIds.reset();
  lastRemoved.reset();
  lastOrder.reset();
  lastWalls.reset();
  // The board the answer applies to: the caller's, or the one the sync handed back.
  std::optional<BoardDocument> own;
  if (!clean) own = syncBody(board, moved, s);
  const BoardDocument& working = own ? *own : board;
  laps.lap("sync before");
  if (!finite(request)) {
    std::printf("core op %s: not finite %s\n", opName(request).c_str(),
                request.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    return std::nullopt;
  }
  std::string text;
  try {
    text = request.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  std::optional<std::string> answer = taken(ce_core_op(s, text.c_str()));
  if (!answer) {
    std::printf("core op %s: the core could not do it\n", opName(request).c_str());
    rebuildBody(working, s);
    return std::nullopt;
  }
  std::optional<CoreDelta> d = delta(std::move(answer));
  if (!d) return std::nullopt;
  networks(*d, working, s);
  laps.lap("core");
  lastStep = d->step;
  lastWalls = d->walls;

  if (d->shift) {
    if (shifted && d->shiftOnly() && !verify) {
      lastChangedIds.reset();
      lastRemoved = IdSet{};
      shiftedOutside();
      return OpResult{working, d->selection.value_or(std::vector<std::string>{}),
                      std::vector<std::int64_t>{}, d->shift, std::nullopt};
    }
    if (shifted) {
      if (!own) own = board;
      d->shift->apply(own->elements, *shifted);
    }
    d->shift.reset();
  }
  // An answer that keeps every element in its place is sent back as its replacements alone.
  if (!own) {
    if (std::optional<OpResult> r = replacedBody(*d, board, hint, s)) {
      laps.lap("apply (in place)");
      return r;
    }
  }
  CoreApplied applied = applyTouched(*d, own ? *own : board, hint);
  bool lacks = false;
  if (applied.lacks) {
    std::printf("core: a geometry record for an element the board lacks — reading the core's "
                "board\n");
    if (std::optional<BoardDocument> core = boardBody(s)) {
      applied.board.elements = std::move(core->elements);
      applied.touched.reset();
      lacks = true;
    }
  }
  laps.lap("apply (" + std::to_string(d->changed ? d->changed->size() : 0) + " whole" +
           (d->geoList.empty() ? "" : ", geometry records") +
           (d->order ? ", order " + std::to_string(d->order->size()) : "") +
           (d->full ? ", full" : "") +
           (d->place ? ", place " + std::to_string(d->place->size()) : "") + ")");
  noteApplied(*d, applied, lacks, s);
  return OpResult{std::move(applied.board), d->selection.value_or(std::vector<std::string>{}),
                  lacks ? std::nullopt : std::move(applied.touched), std::nullopt, std::nullopt};
}

std::optional<std::string> CoreShadow::askData(const Json& request, const BoardDocument& on,
                                               bool clean) {
  return onCore<std::string>([&](CeSession* s) -> std::optional<std::string> {
    if (!clean) syncBody(on, std::nullopt, s);
    if (!finite(request)) return std::nullopt;
    return taken(ce_core_op(s, request.dump().c_str()));
  });
}

std::optional<CoreShadow::UndoResult> CoreShadow::undoStep(std::uint64_t step, bool redo,
                                                           const BoardDocument& on, bool clean,
                                                           const std::optional<IdSet>& shifted,
                                                           std::shared_ptr<const IndexTable> table) {
  const IndexHint hint = hintOf(std::move(table));
  return onCore<UndoResult>([&](CeSession* s) -> std::optional<UndoResult> {
    Laps laps("  core undo %s: %.0f ms");
    lastChangedIds.reset();
    lastRemoved.reset();
    lastOrder.reset();
    // The board the answer applies to: the caller's, or the one the sync handed back.
    std::optional<BoardDocument> own;
    if (!clean) own = syncBody(on, std::nullopt, s);
    laps.lap("sync");
    std::optional<CoreDelta> d = delta(taken(ce_core_undo(s, step, redo)));
    if (!d) return std::nullopt;
    networks(*d, own ? *own : on, s);
    laps.lap("core");
    if (d->shift) {
      if (shifted && d->shiftOnly() && !verify) {
        lastRemoved = IdSet{};
        shiftedOutside();
        return UndoResult{own ? std::move(*own) : on, d->shift, std::nullopt};
      }
      if (shifted) {
        if (!own) own = on;
        d->shift->apply(own->elements, *shifted);
      }
      d->shift.reset();
    }
    if (!own) {
      if (std::optional<OpResult> r = replacedBody(*d, on, hint, s)) {
        laps.lap("apply (in place)");
        return UndoResult{std::move(r->board), std::nullopt, std::move(r->replaced)};
      }
    }
    CoreApplied applied = applyTouched(*d, own ? *own : on, hint);
    bool lacks = false;
    if (applied.lacks) {
      if (std::optional<BoardDocument> core = boardBody(s)) {
        applied.board.elements = std::move(core->elements);
        lacks = true;
      }
    }
    laps.lap("apply (" + std::to_string(d->changed ? d->changed->size() : 0) + " whole" +
             (d->order ? ", order" : "") +
             (d->place ? ", place " + std::to_string(d->place->size()) : "") + ")");
    noteApplied(*d, applied, lacks, s);
    return UndoResult{std::move(applied.board), std::nullopt, std::nullopt};
  });
}

// ---- plug-in requests ----

std::optional<CoreShadow::PluginResult> CoreShadow::plugin(CePluginRun* run,
                                                           const std::string& selection,
                                                           const std::optional<std::string>& view,
                                                           const BoardDocument& on, bool clean) {
  const IndexHint hint = hintOf(indexTable ? indexTable() : nullptr);
  return onCore<PluginResult>([&](CeSession* s) -> std::optional<PluginResult> {
    std::optional<BoardDocument> own;
    if (!clean) own = syncBody(on, std::nullopt, s);
    const BoardDocument& board = own ? *own : on;
    char* text = ce_plugin_pump(run, s, selection.c_str(), view ? view->c_str() : nullptr);
    if (!text) return std::nullopt;
    PluginResult out{text, std::nullopt, std::nullopt};
    ce_plugin_string_free(text);
    const Json answer = Json::parse(out.answer, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    lastChangedIds.reset();
    lastRemoved.reset();
    lastOrder.reset();
    const auto member = answer.find("delta");
    if (member == answer.end() || member->is_null()) return out;
    Result<CoreDelta> read = readCoreDelta(member->dump());
    if (!read) return out;
    CoreDelta d = std::move(read).value();
    networks(d, board, s);
    CoreApplied applied = applyTouched(d, board, hint);
    bool lacks = false;
    if (applied.lacks) {
      if (std::optional<BoardDocument> core = boardBody(s)) {
        applied.board.elements = std::move(core->elements);
        applied.touched.reset();
        lacks = true;
      }
    }
    if (d.textStyles) applied.board.textStyles = *d.textStyles;
    noteAnswer(d, applied.same, applied.order, lacks);
    if (lacks) lastOrder.reset();
    lastStep = d.step;
    setSynced(applied.board);
    out.board = std::move(applied.board);
    out.touched = std::move(applied.touched);
    return out;
  });
}

// ---- edit sync ----

std::optional<BoardDocument> CoreShadow::sync(const BoardDocument& board,
                                              const std::optional<IdSet>& moved) {
  const std::vector<CanvasElement> old = synced().elements;
  std::int64_t pending = 0;
  {
    std::lock_guard<std::mutex> g(pendingLock_);
    pending = pendingCount_;
  }
  const auto& now = board.elements;
  if (pending >= 1 && old.size() == now.size()) {
    bool neutral = true;
    std::vector<CanvasElement> changed;
    for (std::size_t i = 0; i < now.size() && neutral; ++i) {
      if (old[i].id() != now[i].id() || !layoutSame(old[i], now[i])) neutral = false;
      else if (!(old[i] == now[i])) changed.push_back(now[i]);
    }
    if (neutral) {
      Result<std::string> text = elementsJson(changed);
      // A record that cannot be written is sent the waiting way, which rebuilds.
      if (text) {
        setSynced(board);
        if (!changed.empty()) {
          ++patches;
          later([t = std::move(text).value()](CeSession* s) { ce_core_patch_quiet(s, t.c_str()); });
        }
        return std::nullopt;
      }
    }
  }
  return onCore<BoardDocument>([&](CeSession* s) { return syncBody(board, moved, s); });
}

std::pair<std::optional<BoardDocument>, std::optional<std::uint64_t>> CoreShadow::syncKept(
    const BoardDocument& board, const std::optional<IdSet>& moved) {
  using Kept = std::pair<std::optional<BoardDocument>, std::optional<std::uint64_t>>;
  std::optional<Kept> out = onCore<Kept>([&](CeSession* s) {
    ce_core_keep_next(s, true);
    keeping_ = true;
    std::optional<BoardDocument> b = syncBody(board, moved, s);
    keeping_ = false;
    ce_core_keep_next(s, false);
    const std::uint64_t step = ce_core_last_step(s);
    // The session reports the last kept call's step even when this send made none.
    const bool kept = lastWay == Way::patch || lastWay == Way::quietPatch || lastWay == Way::edit;
    return Kept{std::move(b), kept && step != 0 ? std::optional<std::uint64_t>(step) : std::nullopt};
  });
  return out ? std::move(*out) : Kept{};
}

std::optional<BoardDocument> CoreShadow::syncBody(const BoardDocument& board,
                                                  const std::optional<IdSet>& moved,
                                                  CeSession* s) {
  if (moved && !moved->empty()) {
    if (std::optional<BoardDocument> b = syncMoves(*moved, board, s)) {
      if (sameList(b->elements, board.elements)) return std::nullopt;
      return b;
    }
  }
  const std::vector<CanvasElement> old = synced().elements;
  const auto& now = board.elements;
  std::optional<BoardDocument> result;
  lastWay = Way::nothing;
  bool samePlaces = old.size() == now.size();
  for (std::size_t i = 0; samePlaces && i < now.size(); ++i) samePlaces = old[i].id() == now[i].id();
  if (samePlaces) {
    std::vector<CanvasElement> changed;
    bool neutral = true;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (old[i] == now[i]) continue;
      changed.push_back(now[i]);
      if (neutral && !layoutSame(old[i], now[i])) neutral = false;
    }
    if (changed.empty()) {
      result = board;
    } else if (Result<std::string> text = elementsJson(changed); text) {
      if (neutral && ce_core_patch_quiet(s, text.value().c_str())) {
        ++patches;
        lastWay = Way::quietPatch;
        result = board;
      } else if (std::optional<CoreDelta> d = delta(taken(ce_core_patch(s, text.value().c_str())))) {
        networks(*d, board, s);
        ++patches;
        lastWay = Way::patch;
        result = applyTouched(*d, board).board;
      }
    }
  }
  // Structural differences (and failed patches) go as a structural edit, or rebuild the session
  // from the shell's board when the edit is too large or refused.
  if (!result) result = syncStructural(board, old, s);
  if (!result) {
    rebuildBody(board, s);
    result = board;
  }
  setSynced(*result);
  if (verify) check(*result, s);
  if (sameList(result->elements, board.elements)) return std::nullopt;
  return result;
}

std::optional<BoardDocument> CoreShadow::syncStructural(const BoardDocument& board,
                                                        const std::vector<CanvasElement>& old,
                                                        CeSession* s) {
  Laps laps("    edit %s: %.0f ms");
  const StructuralEdit edit = structuralEdit(old, board.elements);
  const std::size_t limit = std::max<std::size_t>(2000, board.elements.size() / 4);
  if (edit.placed.size() > limit) return std::nullopt;
  laps.lap("diff (" + std::to_string(edit.removed.size()) + " removed, " +
           std::to_string(edit.placed.size()) + " placed, " + std::to_string(edit.changed.size()) +
           " changed)");
  const std::optional<std::string> text = edit.json();
  if (!text) return std::nullopt;
  laps.lap("encode");
  // A refused patch before this took the keep flag with it.
  if (keeping_) ce_core_keep_next(s, true);
  std::optional<std::string> answer = taken(ce_core_edit(s, text->c_str()));
  laps.lap("core");
  std::optional<CoreDelta> d = delta(std::move(answer));
  if (!d) return std::nullopt;
  networks(*d, board, s);
  ++patches;
  ++structuralEdits;
  lastWay = Way::edit;
  BoardDocument out = applyTouched(*d, board).board;
  laps.lap("apply (" + std::to_string(d->changed ? d->changed->size() : 0) + " whole)");
  return out;
}

std::optional<BoardDocument> CoreShadow::syncMoves(const IdSet& moved, const BoardDocument& board,
                                                   CeSession* s) {
  const std::vector<CanvasElement> old = synced().elements;
  const auto& now = board.elements;
  if (old.size() != now.size()) return std::nullopt;
  if (verify) {
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (old[i] == now[i]) continue;
      if (!moved.count(old[i].id())) return std::nullopt;
      CanvasElement placedHere = old[i];
      placedHere.set_x(now[i].x());
      placedHere.set_y(now[i].y());
      if (!(placedHere == now[i])) return std::nullopt;
    }
  }
  std::vector<const CanvasElement*> chosen;
  if (moved.size() <= 32) {
    for (const std::string& id : moved) {
      for (const CanvasElement& e : now) {
        if (e.id() == id) {
          chosen.push_back(&e);
          break;
        }
      }
    }
  } else {
    for (const CanvasElement& e : now) {
      if (moved.count(e.id())) chosen.push_back(&e);
    }
  }
  std::string text;
  text.reserve(64 * moved.size());
  text += '[';
  char number[32];
  const auto put = [&](double v) {
    const auto r = std::to_chars(number, number + sizeof number, v);
    text.append(number, r.ptr);
  };
  for (const CanvasElement* e : chosen) {
    const std::string& id = e->id();
    if (id.find_first_of("\"\\") != std::string::npos || id.find("\r\n") != std::string::npos) return std::nullopt;
    for (const char c : id) {
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    }
    if (!std::isfinite(e->x()) || !std::isfinite(e->y())) return std::nullopt;
    if (text.size() > 1) text += ',';
    text += "[\"" + id + "\",";
    put(e->x());
    text += ',';
    put(e->y());
    text += ']';
  }
  text += ']';
  std::optional<CoreDelta> d = delta(taken(ce_core_move_to(s, text.c_str())));
  if (!d) return std::nullopt;
  networks(*d, board, s);
  BoardDocument result = board;
  if ((d->changed && !d->changed->empty()) || !d->geoList.empty() || (d->dev && !d->dev->empty())) {
    result = applyTouched(*d, board).board;
  }
  ++patches;
  lastWay = Way::patch;
  setSynced(result);
  if (verify) check(result, s);
  return result;
}

void CoreShadow::networks(CoreDelta& d, const BoardDocument& shell, CeSession* s) {
  if (!d.changed || d.changed->empty()) return;
  static const std::map<std::string, std::string> kNone;
  const auto& keys = d.vectorKeys ? *d.vectorKeys : kNone;
  const auto& kept = d.vectorKept ? *d.vectorKept : kNone;
  std::vector<std::size_t> again;
  for (std::size_t i = 0; i < d.changed->size(); ++i) {
    CanvasElement& e = (*d.changed)[i];
    if (const auto k = kept.find(e.id()); k != kept.end()) {
      const auto held = networksSent_.find(e.id());
      if (held != networksSent_.end() && held->second.first == k->second) e.set_vector(held->second.second);
      else again.push_back(i);
    } else if (e.vector()) {
      if (const auto k2 = keys.find(e.id()); k2 != keys.end()) networksSent_[e.id()] = {k2->second, *e.vector()};
      else networksSent_.erase(e.id());
    }
  }
  if (again.empty()) return;
  Json ids = Json::array();
  for (const std::size_t i : again) ids.push_back((*d.changed)[i].id());
  std::map<std::string, CanvasElement> back;
  const Json request{{"op", "panel"}, {"section", "info.elements"}, {"ids", ids}};
  if (std::optional<std::string> text = taken(ce_core_op(s, request.dump().c_str()))) {
    const Json answer = Json::parse(*text, nullptr, false);
    const auto model = answer.is_object() ? answer.find("model") : answer.end();
    if (answer.is_object() && model != answer.end() && model->is_array()) {
      for (const Json& item : *model) {
        if (!item.is_object()) continue;
        if (Result<CanvasElement> e = readElement(item.dump()); e) back.emplace(e.value().id(), e.value());
      }
    }
  }
  if (timing()) std::printf("  vector networks asked again: %d\n", static_cast<int>(again.size()));
  for (const std::size_t i : again) {
    CanvasElement& e = (*d.changed)[i];
    const std::string& key = kept.at(e.id());
    std::optional<VectorNet> net;
    if (const auto b = back.find(e.id()); b != back.end()) {
      net = b->second.vector();
    } else {
      // "Kept" means the shell holds the network: take the one on the shell's board.
      for (const CanvasElement& mine : shell.elements) {
        if (mine.id() == e.id()) {
          net = mine.vector();
          break;
        }
      }
    }
    e.set_vector(net);
    if (net) networksSent_[e.id()] = {key, *net};
    else networksSent_.erase(e.id());
  }
}

void CoreShadow::rebuildBody(const BoardDocument& board, CeSession* s) {
  lastWay = Way::rebuild;
  if (const std::optional<std::string> text = coreForm(board)) {
    ce_core_rebuild(s, text->c_str());
    ++rebuilds;
    ++generation_;
  }
  setSynced(board);
}

// ---- drafts, rebuilds, adoption ----

void CoreShadow::draftLater(std::vector<DraftEdit> edits, std::vector<CanvasElement> added,
                            std::vector<std::string> removed) {
  Json request{{"op", "draft"}, {"selection", Json::array()}};
  Json set = Json::array();
  for (const DraftEdit& e : edits) {
    Result<Json> el = elementTree(e.elt);
    if (!el) return;
    Json item{{"el", std::move(el).value()}};
    if (e.base) {
      Result<Json> base = elementTree(*e.base);
      if (!base) return;
      item["base"] = std::move(base).value();
    }
    set.push_back(std::move(item));
  }
  Json add = Json::array();
  for (const CanvasElement& e : added) {
    Result<Json> el = elementTree(e);
    if (!el) return;
    add.push_back(std::move(el).value());
  }
  request["set"] = std::move(set);
  request["add"] = std::move(add);
  request["remove"] = std::move(removed);
  later([text = request.dump()](CeSession* s) { ce_core_string_free(ce_core_op(s, text.c_str())); });
}

void CoreShadow::dropDraftLater() {
  later([](CeSession* s) {
    ce_core_string_free(ce_core_op(s, R"({"op":"dropDraft","selection":[]})"));
  });
}

void CoreShadow::rebuildLater(const BoardDocument& board) {
  later([this, board](CeSession* s) { rebuildBody(board, s); });
}

void CoreShadow::adopt(CeSession* session, const BoardDocument& board) {
  viewsGiven_.clear();  // the new session is handed every view
  auto done = std::make_shared<PumpSignal>();
  queue_.async([this, session, board, done] {
    ce_core_close(session_);
    session_ = session;
    ++generation_;
    setSynced(board);
    done->finish();
  });
  done->wait();
}

// ---- reads and verification ----

std::optional<BoardDocument> CoreShadow::coreBoard() {
  return onCore<BoardDocument>([](CeSession* s) { return boardBody(s); });
}

std::optional<std::string> CoreShadow::document(const BoardDocument& board, bool clean) {
  return onCore<std::string>([&](CeSession* s) {
    if (!clean) syncBody(board, std::nullopt, s);
    return taken(ce_core_document(s));
  });
}

std::pair<std::int64_t, std::optional<std::string>> CoreShadow::audit(const BoardDocument& board) {
  using Report = std::pair<std::int64_t, std::optional<std::string>>;
  std::optional<Report> out = onCore<Report>([&](CeSession* s) {
    const std::int64_t before = mismatches;
    check(board, s);
    return Report{mismatches - before, lastMismatch};
  });
  return out ? std::move(*out) : Report{1, std::string("no core")};
}

std::string CoreShadow::diff(const CanvasElement& shell, const CanvasElement& core) {
  const auto tree = [](const CanvasElement& e) {
    Result<Json> t = elementTree(e);
    return t ? std::move(t).value() : Json::object();
  };
  const Json a = tree(shell);
  const Json b = tree(core);
  std::set<std::string> keys;
  for (auto it = a.begin(); it != a.end(); ++it) keys.insert(it.key());
  for (auto it = b.begin(); it != b.end(); ++it) keys.insert(it.key());
  std::string out;
  for (const std::string& k : keys) {
    const std::string l = a.contains(k) ? plain(a[k]) : "–";
    const std::string r = b.contains(k) ? plain(b[k]) : "–";
    if (l == r) continue;
    if (!out.empty()) out += "\n";
    out += "  " + k + ": " + l + " → " + r;
  }
  return out;
}

void CoreShadow::check(const BoardDocument& board, CeSession* s) {
  const std::optional<BoardDocument> core = boardBody(s);
  if (!core) {
    ++mismatches;
    lastMismatch = "core board unreadable";
    return;
  }
  BoardDocument shell = board;
  if (Result<std::string> text = boardJson(board); text) {
    if (Result<BoardRead> back = readBoard(text.value()); back) shell = std::move(back.value().board);
  }
  std::unordered_map<std::string, const CanvasElement*> byId;
  for (const CanvasElement& e : core->elements) byId.emplace(e.id(), &e);
  const auto agrees = [&](const CanvasElement& e) {
    const auto it = byId.find(e.id());
    return it != byId.end() && *it->second == e;
  };
  bool elementsAgree = shell.elements.size() == core->elements.size();
  for (std::size_t i = 0; elementsAgree && i < shell.elements.size(); ++i) {
    elementsAgree = agrees(shell.elements[i]);
  }
  const auto shellSiblings = siblings(shell.elements);
  const auto coreSiblings = siblings(core->elements);
  const bool orderAgrees = shellSiblings == coreSiblings;
  if (elementsAgree && orderAgrees) return;
  ++mismatches;
  std::vector<std::string> entries;
  if (!orderAgrees) {
    std::set<std::string> paths;
    for (const auto& [p, ids] : shellSiblings) paths.insert(p);
    for (const auto& [p, ids] : coreSiblings) paths.insert(p);
    static const std::vector<std::string> kNone;
    for (const std::string& p : paths) {
      const auto si = shellSiblings.find(p);
      const auto ci = coreSiblings.find(p);
      const auto& l = si == shellSiblings.end() ? kNone : si->second;
      const auto& r = ci == coreSiblings.end() ? kNone : ci->second;
      if (l == r) continue;
      std::size_t i = 0;
      while (i < l.size() && i < r.size() && l[i] == r[i]) ++i;
      const std::size_t from = i > 0 ? i - 1 : 0;
      entries.push_back("order among siblings differs in " + p + " (" + std::to_string(l.size()) +
                        " vs " + std::to_string(r.size()) + ") at " + std::to_string(i) +
                        ": shell " + joined(l, from, i + 3) + " core " + joined(r, from, i + 3));
      break;
    }
  }
  for (const CanvasElement& e : shell.elements) {
    if (agrees(e)) continue;
    if (entries.size() > 3) break;
    const auto it = byId.find(e.id());
    if (it == byId.end()) entries.push_back(e.id() + ": missing");
    else entries.push_back(e.id() + ":\n" + diff(e, *it->second));
  }
  std::string report;
  for (const std::string& line : entries) {
    if (!report.empty()) report += "\n";
    report += line;
  }
  lastMismatch = report;
  std::fprintf(stderr, "core shadow mismatch:\n%s\n", report.c_str());
}

}  // namespace tessary_core
