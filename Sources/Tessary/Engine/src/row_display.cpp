// How existing rows show, without a structural change: rows sent again with or without their
// frames' clip, box animations, and the per-table settings (selection, carried rows, guide lines,
// mask relations, background-blur groups) with their read-backs.
#include <cmath>

#include "tessary_engine/feeder.hpp"

namespace tessary::engine {

namespace {

std::vector<uint32_t> rows32(std::span<const size_t> rows) { return {rows.begin(), rows.end()}; }

void push_box(std::vector<double>& out, const Rect& r) {
  double x = r.width < 0 ? r.x + r.width : r.x, y = r.height < 0 ? r.y + r.height : r.y;
  out.insert(out.end(), {x, y, std::fabs(r.width), std::fabs(r.height)});
}

bool same_masks(const tessary_core::masks::MaskRows& a, const tessary_core::masks::MaskRows& b) {
  return a.maskOf == b.maskOf && a.kind == b.kind;
}

}  // namespace

void Feeder::set_uncut(std::span<const std::pair<size_t, CanvasElement>> pairs, bool uncut) {
  if (pairs.empty()) return;
  std::vector<uint32_t> rows;
  std::vector<CeElement> records;
  for (const auto& [row, e] : pairs) {
    std::optional<Rect> clip;
    if (!uncut)
      if (auto it = cut_of_.find(e.id()); it != cut_of_.end()) clip = it->second;
    rows.push_back(uint32_t(row));
    records.push_back(rec(e, clip));
  }
  ce_update_elements(engine_, rows.data(), records.data(), rows.size());
}

void Feeder::set_uncut(std::span<const std::pair<size_t, std::string>> records, bool uncut) {
  std::vector<uint32_t> rows;
  std::vector<CeElement> out;
  for (const auto& [row, id] : records) {
    CeElement r{};
    if (!ce_record_at(engine_, row, &r)) continue;
    r.clip_x0 = r.clip_y0 = r.clip_x1 = r.clip_y1 = 0;
    auto it = cut_of_.find(id);
    if (!uncut && it != cut_of_.end()) {
      const Rect& c = it->second;
      r.clip_x0 = float(c.x), r.clip_y0 = float(c.y);
      r.clip_x1 = float(c.x + c.width), r.clip_y1 = float(c.y + c.height);
    }
    rows.push_back(uint32_t(row));
    out.push_back(r);
  }
  if (!rows.empty()) ce_update_elements(engine_, rows.data(), out.data(), rows.size());
}

namespace {

// The rows of motions with their start and end boxes, as the renderer's animation calls take them.
struct MotionLists {
  std::vector<uint32_t> rows;
  std::vector<double> from, to;

  explicit MotionLists(std::span<const Motion> motions) {
    for (const Motion& m : motions) {
      rows.push_back(uint32_t(m.row));
      push_box(from, m.from);
      push_box(to, m.to);
    }
  }
};

}  // namespace

void Feeder::animate(std::span<const Motion> motions, std::span<const double> delays,
                     double duration) {
  if (motions.empty() || motions.size() != delays.size()) return;
  const MotionLists l(motions);
  ce_animate_to_staggered(engine_, l.rows.data(), l.from.data(), l.to.data(), delays.data(),
                          l.rows.size(), duration);
}

void Feeder::animate(std::span<const Motion> motions, double duration) {
  if (motions.empty()) return;
  const MotionLists l(motions);
  ce_animate_to(engine_, l.rows.data(), l.from.data(), l.to.data(), l.rows.size(), duration);
}

void Feeder::animate(std::span<const std::pair<size_t, Rect>> rows, double duration, bool pending) {
  if (rows.empty()) return;
  std::vector<uint32_t> at;
  std::vector<double> boxes;
  for (const auto& [row, box] : rows) {
    at.push_back(uint32_t(row));
    push_box(boxes, box);
  }
  ce_animate(engine_, at.data(), boxes.data(), at.size(), pending ? 1 : 0, duration);
}

void Feeder::set_selection(std::span<const size_t> rows) {
  std::vector<uint32_t> at = rows32(rows);
  ce_set_selection(engine_, at.data(), at.size());
}

std::vector<size_t> Feeder::selection() const {
  size_t n = ce_selection(engine_, nullptr, 0);
  std::vector<uint32_t> rows(n);
  rows.resize(std::min(n, ce_selection(engine_, rows.data(), rows.size())));
  return {rows.begin(), rows.end()};
}

void Feeder::set_carry(std::span<const size_t> rows) {
  std::vector<uint32_t> at = rows32(rows);
  ce_set_carry(engine_, at.data(), at.size());
}

std::optional<std::string> Feeder::id_at(size_t row) const {
  char buffer[256] = {};
  int64_t n = ce_id_at(engine_, row, buffer, sizeof buffer);
  if (n < 0 || n > 255) return std::nullopt;
  return std::string(buffer);
}

void Feeder::set_guides(const std::vector<std::vector<double>>& guides) {
  std::vector<double> numbers;
  for (const auto& g : guides) numbers.insert(numbers.end(), g.begin(), g.end());
  // The renderer reads four numbers per guide: a short list is padded rather than overrun.
  numbers.resize(std::max(numbers.size(), 4 * guides.size()), 0);
  ce_set_guides(engine_, numbers.data(), guides.size());
}

bool Feeder::send_masks(const tessary_core::masks::MaskRows& masks, bool force) {
  if (!force && same_masks(masks, sent_masks_)) return false;
  sent_masks_ = masks;
  size_t n = std::min(masks.maskOf.size(), masks.kind.size());
  ce_set_masks(engine_, masks.maskOf.data(), masks.kind.data(), n);
  return true;
}

bool Feeder::send_blur_groups(const tessary_core::masks::Relations& relations, size_t count,
                              const tessary_core::masks::RowOf& index) {
  tessary_core::masks::BlurRows b = tessary_core::masks::blurIndices(relations, count, index);
  if (b.of == sent_blur_.of && b.roots == sent_blur_.roots && b.radius == sent_blur_.radius)
    return false;
  sent_blur_ = b;
  ce_set_blur_groups(engine_, b.of.data(), b.of.size(), b.roots.data(), b.radius.data(),
                     std::min(b.roots.size(), b.radius.size()));
  return true;
}

}  // namespace tessary::engine
