#include "zefra_core/workspace/moves.hpp"

#include <algorithm>

#include "workspace/unicode.hpp"

namespace zefra_core::workspace {

void Moves::note(std::string_view from, std::optional<std::string_view> to) {
  std::string key = unicode::nfc(from);
  std::optional<std::string> dest;
  if (to) dest = unicode::nfc(*to);
  const std::lock_guard lock(mutex_);
  ++counter_;
  lists_[std::move(key)].push_back(Move{counter_, std::move(dest)});
}

std::uint64_t Moves::count() const {
  const std::lock_guard lock(mutex_);
  return counter_;
}

std::optional<std::string> Moves::target_since(std::string_view path, std::uint64_t mark) const {
  std::string current = unicode::nfc(path);
  std::uint64_t since = mark;
  const std::lock_guard lock(mutex_);
  // Each hop takes a move with a later step than the one before, so no chain is longer than the
  // record; the bound only guards that reasoning.
  for (std::uint64_t hops = 0; hops < counter_; ++hops) {
    const auto list = lists_.find(current);
    if (list == lists_.end()) break;
    const std::vector<Move>& moves = list->second;
    const auto next = std::partition_point(moves.begin(), moves.end(),
                                           [since](const Move& m) { return m.step <= since; });
    if (next == moves.end()) break;
    if (!next->to) return std::nullopt;
    current = *next->to;
    since = next->step;
  }
  return current;
}

Moves& moves() {
  static Moves record;
  return record;
}

void note_moved(std::string_view from, std::optional<std::string_view> to) {
  moves().note(from, to);
}

std::uint64_t move_count() {
  return moves().count();
}

std::optional<std::string> save_target_since(std::string_view path, std::uint64_t mark) {
  return moves().target_since(path, mark);
}

}  // namespace zefra_core::workspace
