// The canvas's renderer rows joined with board elements: which element a row holds, its element
// as the board is now, its box as drawn, and the boxes of every row.
#include <algorithm>
#include <unordered_map>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary_canvas {

using tessary_core::CanvasElement;

namespace {

constexpr std::uint32_t kFrameFlag = 4;

tessary_core::Rect rectOf(const CeElement& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

std::optional<std::string> CanvasView::boardId(std::int64_t row) const {
  if (!feeder_ || row < 0 || std::uint64_t(row) >= sent_.size()) return std::nullopt;
  const std::int64_t rows[] = {row};
  return feeder_->ids(rows).front();
}

std::vector<std::optional<std::string>> CanvasView::boardIdsAligned(std::span<const std::int64_t> rows) const {
  if (!feeder_) return std::vector<std::optional<std::string>>(rows.size());
  std::vector<std::int64_t> asked(rows.begin(), rows.end());
  for (std::int64_t& r : asked)
    if (r >= 0 && std::uint64_t(r) >= sent_.size()) r = -1;
  return feeder_->ids(asked);
}

std::vector<std::optional<CanvasElement>> CanvasView::boardElements(std::span<const std::int64_t> rows) {
  std::vector<std::optional<CanvasElement>> out(rows.size());
  if (!feeder_) return out;
  std::vector<std::optional<std::string>> ids = boardIdsAligned(rows);
  std::vector<std::string> present;
  for (const auto& id : ids)
    if (id) present.push_back(*id);
  if (present.empty()) return out;
  std::vector<CanvasElement> found = scene_.currentElementsAnyOrder(present);
  std::unordered_map<std::string, const CanvasElement*> byId;
  for (const CanvasElement& e : found) byId.emplace(e.id(), &e);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!ids[i]) continue;
    if (const auto it = byId.find(*ids[i]); it != byId.end()) out[i] = *it->second;
  }
  return out;
}

std::optional<CanvasElement> CanvasView::boardElement(std::int64_t row) {
  std::optional<std::string> id = boardId(row);
  if (!id) return std::nullopt;
  return scene_.coreElement(*id);
}

std::optional<CanvasView::RowRect> CanvasView::boardRect(std::int64_t row) const {
  if (!engine_ || row < 0 || std::uint64_t(row) >= sent_.size()) return std::nullopt;
  CeElement r{};
  if (!ce_record_at(engine_, std::size_t(row), &r)) return std::nullopt;
  return RowRect{rectOf(r), r.angle};
}

std::vector<CanvasView::RowBox> CanvasView::boardBoxes() const {
  std::vector<RowBox> out;
  if (!feeder_ || sent_.empty()) return out;
  std::size_t n = ce_copy_elements(engine_, nullptr, 0);
  std::vector<CeElement> records(n, CeElement{});
  std::size_t now = ce_copy_elements(engine_, records.data(), n);
  std::size_t m = std::min({now, sent_.size(), n});
  std::vector<std::int64_t> rows(m);
  for (std::size_t i = 0; i < m; ++i) rows[i] = std::int64_t(i);
  std::vector<std::optional<std::string>> ids = feeder_->ids(rows);
  for (std::size_t i = 0; i < m; ++i) {
    if (!ids[i]) continue;
    out.push_back({std::move(*ids[i]), rectOf(records[i]), (records[i].flags & kFrameFlag) != 0});
  }
  return out;
}

}  // namespace tessary_canvas
