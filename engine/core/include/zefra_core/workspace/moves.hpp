// The process-wide record of board file moves. Work that writes a board later (saves, imports)
// takes the move count as its mark when it is scheduled; when it writes, it asks where the board
// last known at a path now lives, following only the moves recorded after the mark. The shell
// reports moves from the main thread and asks from its save work, so the record is guarded.
// Paths are compared as exact NFC text.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zefra_core::workspace {

// One recorded move: its step number and where the board went (none: removed).
struct Move {
  std::uint64_t step = 0;
  std::optional<std::string> to;
};

// A record of moves. Every member takes the record's lock for its whole run.
class Moves {
 public:
  // Records that the board at `from` went to `to`, or was removed when `to` is none.
  void note(std::string_view from, std::optional<std::string_view> to);
  // The step number of the last move; 0 before any.
  std::uint64_t count() const;
  // Where to write a board known at `path` when `mark` was the move count: the path reached by
  // following each first move after the last step taken, or none when the chain ends in a
  // removal. A path without later moves answers itself in NFC.
  std::optional<std::string> target_since(std::string_view path, std::uint64_t mark) const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t counter_ = 0;
  std::unordered_map<std::string, std::vector<Move>> lists_;
};

// The one record of the process, made on first use.
Moves& moves();

// The record's members, on the process-wide record.
void note_moved(std::string_view from, std::optional<std::string_view> to);
std::uint64_t move_count();
std::optional<std::string> save_target_since(std::string_view path, std::uint64_t mark);

}  // namespace zefra_core::workspace
