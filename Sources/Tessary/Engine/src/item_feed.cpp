// The board index feed: one CeAppItem per element row with its text line, points and layout guide
// numbers, sent whole, or as bare boxes when nothing else the index reads has changed.
#include <string>

#include "tessary_core/core_layout.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary::engine {

namespace {

using Kind = CanvasElement::Kind;
using tessary_core::CoreAutoLayout;
using tessary_core::CoreLayoutChild;
using tessary_core::CoreLayoutGuide;

bool core_mentions(const CanvasElement& e, std::string_view word) {
  return e.core() && e.core()->find(word) != std::string::npos;
}

// A text element whose runs carry a link.
bool has_text_links(const CanvasElement& e) {
  if (e.kind() != Kind::text) return false;
  for (const auto& run : e.textRuns())
    if (run.style.link) return true;
  return false;
}

bool no_fill_shows(const CanvasElement& e) {
  if (const auto& fills = e.fills()) {
    for (const auto& p : *fills)
      if (p.visible.value_or(true)) return false;
    return true;
  }
  return e.fillColor().a == 0;
}

bool is_link_set(const CanvasElement& e) { return e.link() && !e.link()->empty(); }

uint32_t item_flags(const CanvasElement& e, bool auto_layout) {
  uint32_t f = 0;
  Kind k = e.kind();
  if (e.locked()) f |= 0x1;
  if (e.hidden()) f |= 0x2;
  if (no_fill_shows(e)) f |= 0x4;
  if (e.strokeColor().a == 0) f |= 0x8;
  if (e.text().empty()) f |= 0x10;
  if (auto_layout) f |= 0x20;
  if (e.booleanOp()) f |= 0x40;
  if (e.booleanOf()) f |= 0x80;
  if (e.keepsAspect()) f |= 0x100;
  if (e.isShape() && !e.text().empty()) f |= 0x200;
  if (core_mentions(e, "absolute") && CoreLayoutChild::from(e.core()).absolute) f |= 0x400;
  if (is_link_set(e)) f |= 0x800;
  if (has_text_links(e)) f |= 0x1000;
  if (k == Kind::line || k == Kind::arrow) {
    if (e.route() == CanvasElement::Route::elbow) f |= 0x2000;
    if (e.route() == CanvasElement::Route::round) f |= 0x4000;
  }
  return f;
}

void add_item(ItemBatch& out, const CanvasElement& e) {
  CeAppItem it{};
  it.x = e.x(), it.y = e.y(), it.w = e.width(), it.h = e.height();
  it.angle = e.angle();
  it.stroke_w = e.strokeWidth();
  it.kind = uint32_t(e.kind());
  it.npoints = uint32_t(e.points().size());
  if (const auto& radii = e.cornerRadii()) {
    for (size_t i = 0; i < 4 && i < radii->size(); ++i) it.radii[i] = (*radii)[i];
  } else {
    for (double& r : it.radii) r = e.cornerRadius();
  }
  bool frame = e.kind() == Kind::frame;
  std::optional<CoreAutoLayout> al;
  if (frame && core_mentions(e, "auto_layout")) al = CoreAutoLayout::from(e.core());
  if (al) {
    it.al_dir = 1 + uint32_t(al->direction);
    it.al_wrap = al->wrap ? 1 : 0;
    it.al_gap = al->gap;
    for (size_t i = 0; i < 4 && i < al->padding.size(); ++i) it.padding[i] = al->padding[i];
  }
  it.flags = item_flags(e, al.has_value());
  std::vector<CoreLayoutGuide> guides;
  if (frame && core_mentions(e, "grids")) guides = CoreLayoutGuide::list(e.core());
  it.nguides = uint32_t(guides.size());
  out.items.push_back(it);

  out.text += e.id();
  out.text += '\t';
  out.text += e.frameId().value_or("");
  out.text += '\t';
  out.text += e.startBinding().value_or("");
  out.text += '\t';
  out.text += e.endBinding().value_or("");
  for (const std::string& g : e.groupIds()) out.text += '\t' + g;
  out.text += '\n';
  for (const auto& p : e.points()) out.points.insert(out.points.end(), {p.x, p.y});
  // The index reads the three measures as size, gutter, offset.
  for (const CoreLayoutGuide& g : guides)
    out.guides.insert(out.guides.end(),
                      {double(g.kind), double(g.count), g.size, g.gutter, g.offset,
                       double(g.alignment), g.color.r / 255.0, g.color.g / 255.0,
                       g.color.b / 255.0, g.color.a / 255.0, g.visible ? 1.0 : 0.0});
}

}  // namespace

ItemBatch Feeder::item_batch(std::span<const CanvasElement> elements, std::span<const size_t> rows) {
  ItemBatch out;
  for (size_t r : rows)
    if (r < elements.size()) add_item(out, elements[r]);
  return out;
}

bool Feeder::index_box_only(const CanvasElement& now, const CanvasElement& before) {
  const auto &a = now.fields(), &b = before.fields();
  return a.id == b.id && a.kind == b.kind && a.locked == b.locked && a.hidden == b.hidden &&
         (a.fillColor.a == 0) == (b.fillColor.a == 0) &&
         (a.strokeColor.a == 0) == (b.strokeColor.a == 0) && a.text.empty() == b.text.empty() &&
         a.core == b.core && a.booleanOp.has_value() == b.booleanOp.has_value() &&
         a.frameId == b.frameId && a.groupIds == b.groupIds && a.points == b.points &&
         a.startBinding == b.startBinding && a.endBinding == b.endBinding &&
         is_link_set(now) == is_link_set(before) && has_text_links(now) == has_text_links(before) &&
         a.cornerRadius == b.cornerRadius && a.cornerRadii == b.cornerRadii &&
         a.aspectLocked == b.aspectLocked && a.booleanOf.has_value() == b.booleanOf.has_value();
}

ItemPlan Feeder::item_plan(std::span<const CanvasElement> elements, std::span<const size_t> indices,
                           const std::vector<CanvasElement>* previous) {
  ItemPlan plan;
  for (size_t i : indices) {
    if (i >= elements.size()) continue;
    if (!previous || previous->size() != elements.size() ||
        !index_box_only(elements[i], (*previous)[i])) {
      plan.full.push_back(i);
      continue;
    }
    const CanvasElement& e = elements[i];
    plan.box_rows.push_back(uint32_t(i));
    plan.boxes.insert(plan.boxes.end(),
                      {e.x(), e.y(), e.width(), e.height(), e.angle(), e.strokeWidth()});
  }
  return plan;
}

void Feeder::send_items(std::span<const CanvasElement> elements, std::span<const size_t> rows,
                        const std::vector<size_t>* at, size_t start) {
  std::vector<size_t> valid;
  std::vector<uint32_t> at32;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k] >= elements.size() || (at && k >= at->size())) continue;
    valid.push_back(rows[k]);
    if (at) at32.push_back(uint32_t((*at)[k]));
  }
  ItemBatch batch = item_batch(elements, valid);
  if (batch.items.empty()) return;
  ce_app_items(engine_, at ? 0 : uint32_t(start), at ? at32.data() : nullptr, batch.items.size(),
               batch.items.data(), batch.text.c_str(), batch.points.data(), batch.guides.data());
}

void Feeder::send_items(std::span<const CanvasElement> elements, std::span<const size_t> indices,
                        const std::vector<CanvasElement>* previous) {
  ItemPlan plan = item_plan(elements, indices, previous);
  if (!plan.box_rows.empty())
    ce_app_boxes(engine_, plan.box_rows.data(), plan.box_rows.size(), plan.boxes.data());
  send_items(elements, plan.full, &plan.full, 0);
}

}  // namespace tessary::engine
