// The operation entry: every request runs inside a change journal, and the journal becomes one
// numbered undo step, is folded into the step the request names, or is dropped.
#include <set>
#include <unordered_set>
#include <string>

#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;

namespace {

bool is_op(const Json& request, std::string_view name) {
  return zf::text(request, "op") == name;
}

std::set<std::string> strings_in(const Json& obj, std::string_view key) {
  const std::vector<std::string> list = zf::id_list(obj, key);
  return {list.begin(), list.end()};
}

// In compact mode a shifted drop that selects exactly what the shell already selected answers an
// empty selection.
void clear_echoed_selection(const Json& request, Json& answer) {
  if (!answer.is_object() || !is_op(request, "drop") || !zf::flag(request, "shift")) return;
  const auto selection = answer.find("selection");
  if (selection == answer.end() || !selection->is_array()) return;
  if (strings_in(request, "selection") == strings_in(answer, "selection")) {
    *selection = Json::array();
  }
}

// The first node the running operation moved or resized whose box, in world units, is no longer
// finite or lies beyond the stored range; the nodes below a moved container count too. Only the
// changed nodes are looked at, so the check follows the change, not the board.
std::optional<NodeId> out_of_range(const Session& s) {
  const qd::Document& doc = s.doc;
  std::vector<NodeId> moved;
  if (doc.journal) {
    for (const auto& [id, before] : doc.journal->before) {
      const qd::node::Node* n = doc.get(id);
      if (!n) continue;
      if (!before || before->transform != n->transform || before->size != n->size) {
        moved.push_back(id);
      }
    }
  }
  if (const auto& shift = s.pending_shift()) {
    for (const Placed& p : shift->placed) moved.push_back(p.node);
  }
  std::unordered_set<NodeId> seen;
  std::vector<std::pair<NodeId, qd::geom::Affine>> stack;
  for (const NodeId id : moved) {
    if (!seen.insert(id).second || !doc.get(id)) continue;
    stack.emplace_back(id, doc.world_transform(id));
    while (!stack.empty()) {
      const auto [node, world] = stack.back();
      stack.pop_back();
      const qd::node::Node* n = doc.get(node);
      if (!n) continue;
      const zf::BoxPlace box = zf::zefra_geometry(world, n->size.x, n->size.y);
      for (const double v : {box.x, box.y, double(n->size.x), double(n->size.y),
                             double(world.a), double(world.b), double(world.c), double(world.d)}) {
        if (!zf::in_stored_range(v)) return node;
      }
      for (const NodeId child : n->children) {
        if (seen.insert(child).second) stack.emplace_back(child, world * doc.get(child)->transform);
      }
    }
  }
  return std::nullopt;
}

// Only an object answer can carry the step; a handler's other answers pass as they are.
void put(Json& answer, const char* key, Json value) {
  if (answer.is_object() || answer.is_null()) answer[key] = std::move(value);
}

}  // namespace

Json Session::op(const Json& request) {
  const bool journalled = !is_op(request, "applyView");
  if (journalled) doc.begin_journal();
  pending_shift_.reset();
  shifted_.clear();

  Json answer = op_inner(request);

  // A box pushed beyond the stored range would be written as null or clamped on the next read,
  // and the element would drift on every round trip: refuse the whole operation.
  if (journalled) {
    if (const std::optional<NodeId> bad = out_of_range(*this)) {
      const std::optional<std::string> id = element_id(*bad);
      recover_from_panic();
      return Json{{"error", "out of range: the operation would move or size " +
                                (id ? "\"" + *id + "\"" : std::string("an element")) +
                                " beyond the stored range"}};
    }
  }

  shifted_.clear();
  // The shift stays pending until its step is recorded, so that a failure before then still
  // finds it and moves the elements back.
  if (pending_shift_) answer_shift(answer, *pending_shift_, true);
  if (compact_) clear_echoed_selection(request, answer);
  if (!journalled) {
    pending_shift_.reset();
    return answer;
  }
  if (fault_hook) fault_hook("record");

  const bool has_shift = pending_shift_.has_value();
  const bool empty = !doc.journal || doc.journal->changed_nothing(doc);
  const std::size_t size = empty ? 0 : step_size(*doc.journal);
  // A step id to join: a JSON integer of zero or more.
  const std::optional<std::uint64_t> join = zf::count(request, "join");
  const bool joins = join && !has_shift && redo_steps_.empty() && !undo_steps_.empty() &&
                     undo_steps_.back().first == *join;

  quadrel_doc::Journal journal;
  if (!empty) journal = std::move(*doc.journal);
  doc.journal.reset();

  if (size == 0 && !has_shift) {
    pending_shift_.reset();
    return answer;
  }
  if (size > 0 && joins) {
    undo_steps_.back().second.absorb(std::move(journal));
    trim_steps();
    put(answer, "step", *join);
    put(answer, "joined", true);
    pending_shift_.reset();
    return answer;
  }
  if (size > kMaxStepSize) {
    pending_shift_.reset();
    drop_history();
    return answer;
  }
  const std::uint64_t id = next_step_++;
  undo_steps_.emplace_back(id, std::move(journal));
  if (pending_shift_) step_shifts_.insert_or_assign(id, std::move(*pending_shift_));
  pending_shift_.reset();
  redo_steps_.clear();
  trim_steps();
  put(answer, "step", id);
  return answer;
}

}  // namespace zefra_core::session
