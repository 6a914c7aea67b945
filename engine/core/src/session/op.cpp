// The operation entry: every request runs inside a change journal, and the journal becomes one
// numbered undo step, is folded into the step the request names, or is dropped.
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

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

// Only an object answer can carry the step; a handler's other answers pass as they are.
void put(Json& answer, const char* key, Json value) {
  if (answer.is_object() || answer.is_null()) answer[key] = std::move(value);
}

}  // namespace

Json Session::op(const Json& request) {
  const bool journalled = !is_op(request, "applyView");
  if (journalled) doc.begin_journal();
  pending_shift.reset();
  shifted.clear();

  Json answer = op_inner(request);

  shifted.clear();
  // The shift stays pending until its step is recorded, so that a failure before then still
  // finds it and moves the elements back.
  if (pending_shift) answer_shift(answer, *pending_shift, true);
  if (compact) clear_echoed_selection(request, answer);
  if (!journalled) {
    pending_shift.reset();
    return answer;
  }
  if (fault_hook) fault_hook("record");

  const bool has_shift = pending_shift.has_value();
  const bool empty = !doc.journal || doc.journal->changed_nothing(doc);
  const std::size_t size = empty ? 0 : step_size(*doc.journal);
  // A step id to join: a JSON integer of zero or more.
  const std::optional<std::uint64_t> join = zf::count(request, "join");
  const bool joins = join && !has_shift && redo_steps.empty() && !undo_steps.empty() &&
                     undo_steps.back().first == *join;

  quadrel_doc::Journal journal;
  if (!empty) journal = std::move(*doc.journal);
  doc.journal.reset();

  if (size == 0 && !has_shift) {
    pending_shift.reset();
    return answer;
  }
  if (size > 0 && joins) {
    undo_steps.back().second.absorb(std::move(journal));
    trim_steps();
    put(answer, "step", *join);
    put(answer, "joined", true);
    pending_shift.reset();
    return answer;
  }
  if (size > kMaxStepSize) {
    pending_shift.reset();
    drop_history();
    return answer;
  }
  const std::uint64_t id = next_step++;
  undo_steps.emplace_back(id, std::move(journal));
  if (pending_shift) step_shifts.insert_or_assign(id, std::move(*pending_shift));
  pending_shift.reset();
  redo_steps.clear();
  trim_steps();
  put(answer, "step", id);
  return answer;
}

}  // namespace zefra_core::session
