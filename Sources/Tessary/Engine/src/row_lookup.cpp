// Which element each renderer row holds, and the rows' records, read back for many rows at once.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "tessary_engine/feeder.hpp"
#include "zefra_engine/ce_core.h"

namespace tessary::engine {

namespace {

constexpr int64_t kTopRow = std::numeric_limits<uint32_t>::max();

// The renderer's form of a row: negative rows ask for row 0, larger ones for the last row number.
std::vector<uint32_t> engine_rows(std::span<const int64_t> rows) {
  std::vector<uint32_t> out(rows.size());
  std::transform(rows.begin(), rows.end(), out.begin(),
                 [](int64_t r) { return uint32_t(std::clamp<int64_t>(r, 0, kTopRow)); });
  return out;
}

}  // namespace

std::vector<std::optional<std::string>> Feeder::ids(std::span<const int64_t> rows) const {
  std::vector<std::optional<std::string>> out(rows.size());
  if (rows.empty()) return out;
  std::vector<uint32_t> asked = engine_rows(rows);
  char* text = ce_ids_of(engine_, asked.data(), asked.size());
  if (!text) return out;
  std::string_view all(text);
  size_t i = 0;
  for (size_t at = 0; i < rows.size(); ++i) {
    size_t end = std::min(all.find('\n', at), all.size());
    if (end > at && rows[i] >= 0) out[i] = std::string(all.substr(at, end - at));
    if (end == all.size()) break;
    at = end + 1;
  }
  ce_core_string_free(text);
  return out;
}

std::vector<CeElement> Feeder::records(std::span<const int64_t> rows) const {
  std::vector<CeElement> out(rows.size(), CeElement{});
  if (rows.empty()) return out;
  std::vector<uint32_t> asked = engine_rows(rows);
  ce_records_at(engine_, asked.data(), asked.size(), out.data());
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] < 0) out[i] = CeElement{};
  return out;
}

}  // namespace tessary::engine
