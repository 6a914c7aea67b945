// The last mode-switch counts that the grid and map modes keep for the renderer's statistics:
// the flights a planned switch gave a stagger delay and the elements in view at its start or end.
#pragma once

#include <cstdint>
#include <utility>

namespace zefra_engine::core_ffi {

// Stores the counts of the switch just planned.
void store_flights(std::uint64_t staggered, std::uint64_t in_view) noexcept;
// Takes the counts and sets both to 0, so each pair is reported once. Leaving grid or map mode
// resets them the same way.
std::pair<std::uint64_t, std::uint64_t> last_flights() noexcept;

}  // namespace zefra_engine::core_ffi
