// Load repair: the report of `Document::validate_and_repair`, which makes a document just read
// from a file a consistent tree without failing, and the one-line summary the board session
// writes to standard error when it opened a damaged board.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quadrel_doc {

// What the repair changed; each count is of entries or links repaired.
struct RepairReport {
  std::uint64_t dangling = 0;
  std::uint64_t duplicate_claims = 0;
  std::uint64_t too_deep = 0;
  std::uint64_t wrong_parents = 0;
  std::uint64_t mismatched_ids = 0;
  bool next_id_raised = false;
  bool ids_near_max = false;

  // One line naming every non-zero count, or none when there is nothing to say.
  std::optional<std::string> structural_summary() const;
  friend bool operator==(const RepairReport&, const RepairReport&) = default;
};

}  // namespace quadrel_doc
