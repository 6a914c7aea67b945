// The board session: one open board of the board library, the stored document it edits with the
// element-id index that turns the shell's element ids into nodes, the undo and redo steps and the
// state its operations keep between calls. The C interface hands a Session out as an opaque handle.
// The session holds the state and the services every operation shares (answers, deltas, patches,
// moves, settling, steps); the operations themselves are free functions by family in
// src/session/ops/, reached through `op` and `op_inner`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/journal.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/result.hpp"
#include "zefra_core/session/watch.hpp"

namespace zefra_core::rules {
struct Was;
}

namespace zefra_core::session {

using quadrel_doc::NodeId;
using Json = nlohmann::json;

// Deepest nesting below a page that a board may have; children below it are detached on opening.
inline constexpr std::size_t kMaxDepth = 128;

// One exact element moved in place by an operation, outside the journal.
struct Placed {
  std::string geometry;
  std::optional<std::string> previous_geometry;
  NodeId node;
  quadrel_doc::geom::Affine old_transform;
  quadrel_doc::geom::Affine new_transform;
  std::array<double, 2> old_position{};
  std::array<double, 2> new_position{};
  friend bool operator==(const Placed&, const Placed&) = default;
};

// The side-effect move of one operation: exact elements rewritten in place by one offset.
struct Shift {
  std::vector<Placed> placed;
  std::vector<std::string> missing;
  double dx = 0;
  double dy = 0;
  bool answer = false;
  friend bool operator==(const Shift&, const Shift&) = default;
};

// The error of element edits and patches that cannot be applied in place.
struct Structural {
  enum class Kind {
    // A named container or element does not exist as the edit requires.
    Unknown,
    // The element cannot be changed in place.
    Moved,
    // A box number of the record is not finite or lies beyond what the document stores.
    Range,
  };
  Kind kind = Kind::Unknown;
  std::string id;
  friend bool operator==(const Structural&, const Structural&) = default;
};

// One element record made ready to be written by `Session::prepare_patch`: the node it names and
// the node built from it with the world place its box asks for, or the error that refuses it. A
// layout frame's record is written from the record itself and has no node built.
struct PatchStep {
  std::optional<Structural> failed;
  std::optional<quadrel_doc::node::Node> fresh;
  NodeId node;
  quadrel_doc::geom::Affine target;
};

// `Unknown("id")` or `Moved("id")`, the id quoted with backslash escapes.
std::string to_string(const Structural& e);

// Step limits: the size of one step, of both stacks together, and the undo steps kept.
inline constexpr std::size_t kMaxStepSize = 20000;
inline constexpr std::size_t kMaxHistorySize = 100000;
inline constexpr std::size_t kMaxUndoSteps = 20;

// The size of a step: its before-images, plus one for a styles snapshot.
std::size_t step_size(const quadrel_doc::Journal& journal);

// A saved view of the board; its fields come with the board views.
struct View {};

// An undo or redo step: its id and the before-images that undo it.
using Step = std::pair<std::uint64_t, quadrel_doc::Journal>;

// World transform and size of every node of some subtrees.
using WorldSnapshot =
    std::unordered_map<NodeId, std::pair<quadrel_doc::geom::Affine, quadrel_doc::geom::Vec2>>;

// What an element record says about the containers an element lies in.
struct Chain {
  std::optional<std::string> frame_id;
  std::optional<std::string> layout_group_id;
  // Nearest group first.
  std::vector<std::string> group_ids;
  friend bool operator==(const Chain&, const Chain&) = default;
};

// An element's id with its x, y, width, height and angle.
using Place = std::pair<std::string, std::array<double, 5>>;

using ElementVisitor = std::function<void(NodeId, const std::string&)>;

// One absolute move: the element's new top-left in world units.
struct MoveTo {
  std::string id;
  double x = 0;
  double y = 0;
};

// What a structural command leaves selected: `ids` when given, else the elements under `nodes`.
struct CommandResult {
  std::vector<NodeId> nodes;
  std::optional<std::vector<std::string>> ids;
};

// The live draft of a gesture under way (src/session/ops/draft.cpp).
struct Draft;

class Session {
 public:
  // The stored document; its node map changes only through the node store and its journal.
  quadrel_doc::Document doc;
  std::vector<View> views;
  NodeId root;
  // Called with a stage name ("answer", "record") inside every operation; a test throws from it
  // to fail an operation midway. Empty in normal use.
  std::function<void(std::string_view)> fault_hook;

  // ---- session state, for reading ----

  // Element id to node; kept by `index`, the answers and the `index_source` mutators.
  const std::unordered_map<std::string, NodeId>& by_source() const { return by_source_; }
  // The node order the shell was last told, current while `order_current`.
  const std::vector<NodeId>& sent_order() const { return sent_order_; }
  bool order_current() const { return order_rev_ == doc.dirty.revision; }
  bool order_changed() const { return order_changed_; }
  const std::unordered_map<std::string, std::uint64_t>& sent_hashes() const {
    return sent_hashes_;
  }
  const std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>>& sent_parts()
      const {
    return sent_parts_;
  }
  const std::unordered_map<std::string, std::uint64_t>& sent_vector_keys() const {
    return sent_vector_keys_;
  }
  const std::vector<Step>& undo_steps() const { return undo_steps_; }
  const std::vector<Step>& redo_steps() const { return redo_steps_; }
  const std::unordered_map<std::uint64_t, Shift>& step_shifts() const { return step_shifts_; }
  // The in-place move of the running operation, none outside one.
  const std::optional<Shift>& pending_shift() const { return pending_shift_; }
  // Nodes moved in place since the last answer.
  const std::unordered_set<NodeId>& shifted() const { return shifted_; }
  std::uint64_t next_step() const { return next_step_; }
  // The step the last `keeping` call made, 0 for none.
  std::uint64_t last_kept_step() const { return last_kept_step_; }
  // The next `keeping` call makes its change one undo step.
  bool keep_next() const { return keep_next_; }
  bool compact() const { return compact_; }
  // How long the last answer took.
  double answer_ms() const { return answer_ms_; }
  // (copy id, source id) of every copy the last "duplicate" made; the next one may repeat its step.
  const std::vector<std::pair<std::string, std::string>>& last_duplicate() const {
    return last_duplicate_;
  }
  // Nodes the next answer sends whole, none when no handler asked.
  const std::optional<std::vector<NodeId>>& full_nodes() const { return full_nodes_; }
  // The gesture under way, recorded beside the document; null when no gesture is live.
  Draft* draft() const { return draft_.get(); }

  // ---- session state, named changes ----

  // Points the element id at the node.
  void index_source(const std::string& id, NodeId node) { by_source_.insert_or_assign(id, node); }
  // Forgets the element id when it names `node`.
  void unindex_source(const std::string& id, NodeId node);
  // Forgets the element id whatever node it names.
  void unindex_source(const std::string& id) { by_source_.erase(id); }
  // Marks the order last sent as that of the current revision; for callers that changed no
  // node's place since `order_current` held.
  void confirm_order() { order_rev_ = doc.dirty.revision; }
  // The next answer works the order out from the tree.
  void forget_order() { order_rev_ = 0; }
  // The next answer sends the whole element order.
  void mark_order_changed() { order_changed_ = true; }
  // The next answer sends these nodes and everything below them as whole records.
  void send_whole(const std::vector<NodeId>& nodes);
  // The next answer places only the elements under these nodes.
  void place_only(std::vector<NodeId> nodes) { order_touched_ = std::move(nodes); }
  // The shell's copy of the element is no longer the one last sent.
  void forget_sent_hash(const std::string& id) { sent_hashes_.erase(id); }
  void note_sent_hash(const std::string& id, std::uint64_t hash) { sent_hashes_[id] = hash; }
  void set_last_duplicate(std::vector<std::pair<std::string, std::string>> pairs) {
    last_duplicate_ = std::move(pairs);
  }
  // The live draft, made when there is none.
  Draft& draft_for_gesture();
  // Ends the live draft and hands it over; null when none was live.
  std::shared_ptr<Draft> take_draft() { return std::exchange(draft_, nullptr); }
  // The watch index of frames and their media elements; it refreshes itself when asked.
  watch::Watch& frame_watch() { return frame_watch_; }
  // Whether the next `keeping` call makes its change one undo step.
  void set_keep_next(bool keep) { keep_next_ = keep; }
  // Turns compact answers off; `set_compact` turns them on.
  void clear_compact() { compact_ = false; }
  // Puts the journal on the undo stack (or on the redo stack) as a new step with its shift; a
  // new undo step clears the redo stack. Nothing is trimmed.
  std::uint64_t add_step(quadrel_doc::Journal journal, std::optional<Shift> shift = {},
                         bool redo = false);

  // The answer bookkeeping an operation sets, to put back when a nested change is undone.
  struct AnswerMarks {
    std::uint64_t order_rev = 0;
    bool order_changed = false;
    std::optional<std::vector<NodeId>> full_nodes;
  };
  AnswerMarks answer_marks() const { return {order_rev_, order_changed_, full_nodes_}; }
  void put_answer_marks(AnswerMarks marks);

  // ---- opening ----

  // Converts board JSON to a stored document; a conversion error comes back unchanged.
  static quadrel_doc::Result<Session> open(const Json& board);
  // Reads and repairs a stored document; fails on unreadable JSON and on a document without page.
  static quadrel_doc::Result<Session> from_document(const Json& stored);
  // Replaces the content by a session opened from `board`, keeping the views and the compact
  // flag; on error the session is unchanged.
  quadrel_doc::Result<void> rebuild(const Json& board);
  // The stored document JSON of `doc`.
  Json document() const;
  // The first inconsistency of the tree or the element-id index, or none.
  std::optional<std::string> tree_problem() const;

  // ---- element ids and the index ----

  std::optional<std::string> element_id(NodeId node) const;
  std::optional<NodeId> node(std::string_view element_id) const;
  // Names every non-page node without a source id and brings `by_source` up to date.
  void index();

  // ---- walks ----

  // Every node reachable from `root`, depth first, children in child order.
  std::vector<NodeId> tree_ids() const;
  void walk_elements(const ElementVisitor& visitor) const;
  std::vector<std::pair<NodeId, std::string>> element_nodes() const;
  // Appends the node and all its descendants in pre-order.
  void under(NodeId node, std::vector<NodeId>& out) const;
  std::vector<std::string> element_ids_under(const std::vector<NodeId>& nodes) const;
  std::vector<NodeId> in_tree_order(std::vector<NodeId> nodes) const;
  NodeId top_in_parent(NodeId node) const;
  std::optional<std::vector<std::size_t>> path_of(NodeId node) const;

  // ---- element records ----

  std::optional<Place> place(NodeId node) const;

  // ---- world transforms and target sets ----

  // The node gets world transform `world`; its children keep theirs.
  void set_world(NodeId node, const quadrel_doc::geom::Affine& world);
  // The node gets world transform `world`; its children move with it.
  void hold_world(NodeId node, const quadrel_doc::geom::Affine& world);
  WorldSnapshot worlds_in(const std::vector<NodeId>& roots) const;
  // The given nodes with every group whose children are all given collapsed into the group.
  std::vector<NodeId> normalize(const std::vector<NodeId>& nodes) const;
  // The named elements and all their ancestors; none when `value` is not an array.
  std::optional<std::set<NodeId>> near_set(const Json& value) const;

  // ---- steps and recovery ----

  // Runs `call(*this)`; when `set_keep_next` asked for it, the journal of what it changed becomes one undo
  // step (also when the call reports a failure, so the caller can undo what it did change) and
  // `last_kept_step` names it. When the call throws, what it changed is rolled back as by
  // `recover_from_panic` before the exception goes on, so whoever catches it finds the session
  // consistent.
  template <class Call>
  auto keeping(Call&& call) -> decltype(call(*this)) {
    last_kept_step_ = 0;
    const bool keep = keep_next_;
    keep_next_ = false;
    if (!keep) return call(*this);
    doc.begin_journal();
    auto result = [&] {
      try {
        return call(*this);
      } catch (...) {
        recover_from_panic();
        throw;
      }
    }();
    keep_journal();
    return result;
  }
  // Drops the oldest undo steps while there are more than the limits allow (at least one undo
  // step stays), then the shifts of steps no longer held.
  void trim_steps();
  // Puts the session back in a consistent state after a call failed midway: the open journal is
  // restored, the running operation's in-place moves are undone, and the next answer is whole.
  void recover_from_panic();

  // Undoes (redo false) or redoes the step with this id and answers the change; none when no
  // stack holds it or it no longer fits the document, and then the step is dropped.
  std::optional<Json> undo_step(std::uint64_t id, bool redo);

  // ---- operations ----

  // Runs one operation request inside a change journal and makes it an undo step, folds it into
  // the step named by "join", or drops it when nothing changed.
  Json op(const Json& request);
  // Chooses the handler by the request's "op" name and answers what it answers. The handlers
  // live by family in src/session/ops/.
  Json op_inner(const Json& request);

  // Runs the structural command `name` ("insert", "group", "ungroup", "frameSelection",
  // "release", "reorder", "orderAs", "moveLayers", "duplicate", "delete") on `targets`, then
  // settles what it changed; never refuses, and skips what it cannot use. Any other name
  // changes nothing and selects the targets.
  CommandResult command(std::string_view name, const Json& request,
                        const std::vector<NodeId>& targets);

  // Applies the structural edit the shell's mirror worked out ("placed", "changed", "removed",
  // "orders") and sets `answer` to the change since it began. On a Structural error nothing of
  // the edit stays in the document.
  std::optional<Structural> edit(const Json& request, Json& answer);

  // ---- drop plans ----

  // Where the dragged elements ("selection", with "near", "start" and "tol") would land when
  // dropped at (x, y), stacked over the container under the point when `stack` is set: {"kind": "slot" | "into" | "stay"} with "line" ([[x, y], [x, y]]), "rect"
  // ([x, y, width, height]) and "slot" ([container id, id of the element in front of which they
  // go, "" for the end]) where they apply. Changes nothing.
  Json drop_plan(const Json& request, bool stack, double x, double y);
  // The drop done and rolled back, stacking when the request's "stack" is true: the board boxes the dragged elements and the other children of
  // the receiving container would take, as packed geometry records under "geo". None while a
  // journal is open. The document is left as it was.
  std::optional<Json> preview_drop(const Json& request, double x, double y);

  // ---- answers ----

  // The standard answer of an operation: everything changed since revision `since`.
  Json answer(std::uint64_t since);
  Json answer_inner(std::uint64_t since);
  // Adds a shift to an answer, as a compact "shift" object or as extra "changed" records.
  void answer_shift(Json& answer, const Shift& shift, bool forward) const;
  // Changed and removed element records since `since`; `removed_ids` names the ids of nodes
  // that may have been removed. "full" when the change log no longer reaches back.
  Json delta(std::uint64_t since, const std::unordered_map<NodeId, std::string>& removed_ids,
             bool with_order);
  // Re-routes the connectors whose own chain or bound elements changed since `since` and
  // answers those it wrote back, in the order of the connector list.
  std::vector<NodeId> follow_connectors(std::uint64_t since);

  // ---- compact answers ----

  // The whole board as packed geometry for what the shell holds and whole records otherwise.
  Json compact_full();
  // Turns compact answers on; every element counts as sent whole.
  void set_compact();
  // The next compact answer sends these elements whole.
  void forget_sent(const std::vector<std::string>& ids);
  // Strips vector networks the shell already holds from the records (an array) and answers
  // ("vectorKeys", "vectorKept").
  std::pair<Json, Json> vector_keys(Json& records);

  // ---- element order ----

  // Every element id in element-walk order.
  std::vector<std::string> order() const;
  // `sent_order` with the inserted nodes put in place; none when that is not cheap.
  std::optional<std::vector<NodeId>> tree_inserting(
      const std::unordered_set<NodeId>& inserted) const;
  // Writes "order" or "place" (or nothing) for the delta's changed element ids, the taken
  // `order_pending` and the nodes the delta reported. `placed` are the nodes the answer knows
  // were inserted, `now` the tree order it derived (a walk when null).
  void order_step(Json& answer, const std::vector<std::string>& changed,
                  const std::optional<std::unordered_set<std::string>>& pending,
                  const std::unordered_set<NodeId>& reported,
                  const std::optional<std::unordered_set<NodeId>>& placed = std::nullopt,
                  const std::vector<NodeId>* now = nullptr);

  // ---- patches, moves and settling ----

  // Writes element records into the nodes that stand for them; none on success, else the
  // error, and then nothing was changed.
  std::optional<Structural> patch(const Json& records);
  // The part of the patch of one record that reads the session only: the check and the node
  // built from the record. Safe to run on several threads at once while nothing writes.
  PatchStep prepare_patch(const Json& record) const;
  // The patch with the steps of its first records prepared already (in record order); the
  // others are prepared here.
  std::optional<Structural> patch(const Json& records, std::vector<PatchStep> prepared);
  // The patch, then the sizing rules for what it resized by hand, auto layout of the patched
  // frames and their ancestors and connector following; `answer` gets the delta since it began.
  // On a Structural error nothing was changed and `answer` is left alone.
  std::optional<Structural> patch_and_layout(const Json& records, Json& answer);
  // Removes emptied groups, refits groups and lays out auto-layout frames around the touched
  // nodes; `protected_nodes` were placed by the caller itself.
  void settle(std::vector<NodeId> touched, const std::unordered_set<NodeId>& protected_nodes);
  void settle_moved_parents(std::set<NodeId> parents);
  // Fits a group to its children.
  void refit(NodeId node);
  // The sizing rules after a hand edit of the nodes remembered in `was` (rules::resized_by_hand);
  // `keep_children` leaves the children of resized containers where the edit put them.
  void hand_edited(const std::map<NodeId, rules::Was>& was, bool keep_children,
                   const std::vector<NodeId>& edited);
  // Moves elements by an offset; exact elements in place, as the pending shift.
  void move_by(const std::vector<std::string>& ids, bool answer, double dx, double dy);
  // Puts one element's top-left at (x, y) in world units; none for a missing node.
  std::optional<quadrel_doc::geom::Affine> place_one(NodeId node, double x, double y,
                                                     std::set<NodeId>& moved_parents);
  // Puts each element's top-left at its (x, y), parents first, and settles the moved parents;
  // unknown ids are ignored. Gives the world transform each placed node was asked to take.
  std::unordered_map<NodeId, quadrel_doc::geom::Affine> place_all(const std::vector<MoveTo>& moves);
  // As place_all, and answers
  // {"changed", "removed": []}: the records of elements whose world place really changed
  // (a moved one also when settling put it elsewhere than asked) and of re-routed connectors.
  // Unknown ids are ignored.
  Json move_to(const std::vector<MoveTo>& moves);

  // ---- inserting placed elements ----

  // Prepares the request's "elements" ("fit", "centre", "beside"), inserts them with the
  // structural "insert" command and answers the change since `since` with "selection" (by
  // "select": "keep" `selection`, "none" nothing, else the made ids) and "made".
  Json insert_placed(const Json& request, const std::vector<std::string>& selection,
                     std::uint64_t since);
  // Places the record in free space right of the element `beside`["id"] (or of the rightmost
  // element of the import batch `beside`["tag"]), at the target's size, `beside`["gap"] apart.
  void free_beside(Json& record, const Json& beside);

  // ---- commits of edited element records ----

  // Writes the new records that differ from their old ones (same length and order) and answers
  // everything changed since `since` with "selection" set to `selection`.
  Json commit_edited(std::uint64_t since, const std::vector<std::string>& selection,
                     const std::vector<Json>& old_records, std::vector<Json> new_records);
  // As `commit_edited` for the whole pairs; `partial` records are written as they are, with the
  // top-level keys that changed in `keys`. With `refit` a changed text record is measured again
  // by its resize mode first. `prepared` holds the patch steps of the first `partial` records.
  Json commit_edited_with(std::uint64_t since, const std::vector<std::string>& selection,
                          const std::vector<Json>& old_records, std::vector<Json> new_records,
                          bool refit, std::vector<Json> partial, std::set<std::string> keys,
                          std::vector<PatchStep> prepared = {});
  // Writes the records into their elements' nodes and answers: at once when no size can have
  // changed and no swatch label followed, else after settling the board around them. A record
  // that cannot be written in place fails the whole commit with nothing written.
  // With `refit`, a commit that may change sizes measures its texts again after the write.
  Json commit_elements(std::uint64_t since, const std::vector<std::string>& selection,
                       std::vector<Json> records, const std::set<std::string>& keys,
                       bool refit = false, std::vector<PatchStep> prepared = {});
  // Appends the node when it is an element and then every element below it, depth first in
  // child order; a node already in `out` is skipped with everything below it.
  void collect_under(NodeId node, std::vector<NodeId>& out) const;
  // The answer of a commit that changed no size: the written records when only paints changed
  // (fresh ones where shared styles apply), else the fresh records of `nodes`; vectors the
  // shell already holds go by their keys.
  Json short_answer(Json written, bool paint_only, const std::vector<NodeId>& nodes,
                    const std::vector<std::string>& selection);

  // ---- moodboard swatches ----

  // The element records of the element's direct children in child order; empty for an unknown id.
  std::vector<Json> kids(const std::string& element_id) const;
  // Brings the labels of the recoloured moodboard swatches among `nodes` to their new colour's
  // name and hex text; gives the label nodes rewritten, in that order.
  std::vector<NodeId> moodboard_after_set(const std::vector<NodeId>& nodes);

  // ---- shifts ----

  // Bookkeeping after exact elements were rewritten in place: a new revision, their descendants
  // marked changed, the nodes added to `shifted`.
  void note_shifted(const std::vector<Placed>& placed);
  // Replays a shift: forward writes the new transforms and geometry, backward the old ones.
  void put_shift(const std::vector<Placed>& placed, bool forward);

 private:
  std::unordered_map<std::string, NodeId> by_source_;
  std::vector<NodeId> sent_order_;
  // The order the running answer derived, for its delta; null outside one.
  const std::vector<NodeId>* order_before_ = nullptr;
  std::optional<std::unordered_set<NodeId>> placed_nodes_;
  std::unordered_map<std::string, std::uint64_t> sent_hashes_;
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> sent_parts_;
  std::unordered_map<std::string, std::uint64_t> sent_vector_keys_;
  // Nodes a handler wants sent as whole records in this answer, and their element ids for the
  // delta; both live for one answer.
  std::optional<std::vector<NodeId>> full_nodes_;
  std::unordered_set<std::string> full_ids_;
  std::optional<std::vector<NodeId>> order_touched_;
  std::optional<std::unordered_set<std::string>> order_pending_;
  std::vector<Step> undo_steps_;
  std::vector<Step> redo_steps_;
  std::unordered_map<std::uint64_t, Shift> step_shifts_;
  std::optional<Shift> pending_shift_;
  std::unordered_set<NodeId> shifted_;
  std::optional<std::vector<NodeId>> connector_cache_;
  std::uint64_t connector_cache_rev_ = 0;
  std::vector<std::pair<std::string, std::string>> last_duplicate_;
  std::shared_ptr<Draft> draft_;
  watch::Watch frame_watch_;
  std::uint64_t order_rev_ = 0;
  std::uint64_t next_step_ = 1;
  std::uint64_t last_kept_step_ = 0;
  bool keep_next_ = false;
  bool compact_ = false;
  bool order_changed_ = false;
  // Set while an answer that sends the whole element order runs.
  bool order_whole_ = false;
  double answer_ms_ = 0;

  static Session fresh(quadrel_doc::Document doc, NodeId root);
  // The order last sent becomes the tree order of the current revision.
  void reset_order();
  // Puts the inserted nodes into `order` (the order last sent or a copy of it) after their
  // anchors; false, with `order` as it was, when that is not cheap.
  bool place_inserted(const std::unordered_set<NodeId>& inserted,
                      std::vector<NodeId>& order) const;
  // The delta with "order" or "place", given the tree order the caller derived (none for a
  // walk) and the nodes it knows were inserted.
  Json delta_in_order(std::uint64_t since,
                      const std::unordered_map<NodeId, std::string>& removed_ids,
                      const std::vector<NodeId>* now,
                      std::optional<std::unordered_set<NodeId>> placed);
  // The connectors of the board in list order, cached until the board changes.
  std::vector<NodeId> connector_list();
  // Takes the journal out of the document and makes it a kept step when it may be one.
  void keep_journal();
  // Forgets every step after a change too large to be one was left without a step: older steps
  // would restore images over it.
  void drop_history();
};

// Detaches the children of every node nested kMaxDepth or more levels below a page; returns how
// many nodes were detached.
std::size_t cap_depth(quadrel_doc::Document& doc);

// A new element id: 36 characters shaped like a random-version UUID in upper-case hexadecimal.
std::string fresh_id();

// The element walk of one subtree.
namespace walk_elements_of {
void visit(const Session& session, NodeId node, const ElementVisitor& visitor);
}

std::vector<std::pair<NodeId, std::string>> element_nodes_of(const Session& session);

// The frame, layout group and groups the node lies in.
Chain chain_of(const Session& session, NodeId node);

// Applies the auto-layout keys of an update request ("direction", "wrap", "columns", "gap",
// "counterGap", "padding", alignments, sizings, "strokeIncluded", "firstOnTop") in that order;
// a key that is absent or of another type leaves its field.
void apply_auto_layout(quadrel_doc::node::AutoLayout& layout, const Json& request);
// Applies "minW", "maxW", "minH", "maxH" (a number, at least 0, or null to remove), "absolute"
// and "constraints" of an update request to the node's child layout and constraints.
void apply_layout_child(quadrel_doc::node::Node& node, const Json& request);

// The element record of a node; none for a missing node, a page, a group or a layout group whose
// stored record is unreadable.
std::optional<Json> element_of(const Session& session, NodeId node);

}  // namespace zefra_core::session

// The handles through which structural operations change the document. Neither keeps a history:
// the journal the session opened around the operation is its undo step.
namespace zefra_core::edit {

using quadrel_doc::NodeId;

// In-place node changes; each node taken is journalled once and marked changed.
struct Edit {
  quadrel_doc::node::Node* node(quadrel_doc::Document& doc, NodeId id) const;
};

// One structural operation's transaction; every command applies at once.
struct Tx {
  Edit edit;
  quadrel_doc::DocResult<void> cmd(quadrel_doc::Document& doc, quadrel_doc::Command command);
  // Always succeeds with the changed flag set: the changes are already in the document.
  quadrel_doc::DocResult<bool> commit(quadrel_doc::Document& doc);
};

// The context of one structural operation: the nodes it works on and the document it changes.
struct Ops {
  std::vector<NodeId> ids;
  quadrel_doc::Document& doc;
};

}  // namespace zefra_core::edit
