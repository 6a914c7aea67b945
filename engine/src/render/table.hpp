// The element table's operations on the frame state: replacing, appending and updating rows, the
// per-row ids, kinds, aliases and carried set, the structural edits (permute, truncate, move,
// reconcile), the selection and the hit queries. Every function here is called with the state
// lock held and keeps each per-row side table at one entry per row.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state.hpp"

namespace zefra_engine {

// ---- rows ----
void set_elements(State& st, std::vector<CeElement> rows);
void append_elements(State& st, std::span<const CeElement> rows);
void apply_updates(State& st, std::span<const uint32_t> rows, std::span<const CeElement> records);
// apply_updates, then running animations of the rows aim at their new boxes.
void update_elements(State& st, std::span<const uint32_t> rows, std::span<const CeElement> records);
// `rows` null: piece i goes to row first + i.
void set_ids(State& st, size_t first, const uint32_t* rows, size_t n, std::string_view text,
             const uint8_t* kinds);
void alias_rows(State& st, std::span<const uint32_t> rows, std::span<const uint32_t> targets);
void set_carry_in(State& st, std::span<const uint32_t> rows);
void set_hidden(State& st, bool hidden);
void invalidate_rows(State& st, std::span<const uint32_t> rows);
// The process-wide invalidation counter; an upload is stamped with its value when staged.
std::atomic<uint64_t>& invalidations();

// ---- structural edits ----
// False (nothing changed) when the range or a perm entry lies outside the table.
bool permute_range(State& st, size_t start, std::span<const uint32_t> perm,
                   const CeElement* records);
void truncate_rows(State& st, size_t n);
// boxes: x, y, w, h per row.
void move_rows(State& st, std::span<const uint32_t> rows, const double* boxes);
// order[i]: the old row new row i continues; any value that names no old row makes a new row.
void reconcile_into(State& st, std::span<const int64_t> order, std::vector<CeElement> records,
                    bool keep_boxes);
// The new rows of a splice: continuing rows copied from the table, new rows taken from
// `records` in order; none when the records run out.
std::optional<std::vector<CeElement>> splice_rows(const State& st, std::span<const int64_t> order,
                                                  std::span<const CeElement> records);

// ---- selection and queries ----
size_t select_rect_in(State& st, std::span<const uint32_t> extra, double x0, double y0, double x1,
                      double y1);
void set_selection(State& st, std::span<const uint32_t> rows);
// Top-most picture row below `limit` under the point, or -1; `out` gets its (u, v).
int64_t picture_at(State& st, size_t limit, double px, double py, double* out);
// The rows' ids joined by line feeds; none when an id holds a NUL byte.
std::optional<std::string> ids_of(const State& st, std::span<const uint32_t> rows);

}  // namespace zefra_engine
