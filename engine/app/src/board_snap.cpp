// The snapping provider backed by the board library's snapping geometry.
#include <memory>

#include "zefra_app/snap.hpp"
#include "zefra_core/snap.hpp"

namespace zefra_app::snap {

namespace {

namespace core = zefra_core::snap;

core::R core_box(const Box& b) { return {b.x, b.y, b.w, b.h}; }

std::vector<double> flat_segments(const std::vector<core::Segment>& lines) {
  std::vector<double> out;
  out.reserve(lines.size() * 4);
  for (const core::Segment& s : lines) out.insert(out.end(), s.begin(), s.end());
  return out;
}

std::vector<double> flat_measures(const std::vector<core::Measure>& marks) {
  std::vector<double> out;
  out.reserve(marks.size() * 5);
  for (const core::Measure& m : marks) out.insert(out.end(), m.begin(), m.end());
  return out;
}

core::LayoutGuide core_guide(const LayoutGuide& g) {
  return {g.count, g.gutter, g.offset, g.size, g.kind, g.align};
}

class BoardSnapper final : public Snapper {
 public:
  explicit BoardSnapper(core::Snapper s) : snapper_(std::move(s)) {}

  DragSnap drag_measured(const Box& selection, double dx, double dy, bool lock_x, bool lock_y,
                         double tolerance, double measure_distance) override {
    const core::DragSnap d = snapper_.drag_measured(core_box(selection), dx, dy, lock_x, lock_y,
                                                    tolerance, measure_distance);
    return {d.dx, d.dy, flat_segments(d.lines), flat_measures(d.marks)};
  }

  ResizeSnap resize(double ax, double ay, double span_x, double span_y, double sx, double sy,
                    double ux, double uy, bool keep_aspect, double min_scale, double tolerance,
                    double measure_distance) override {
    const core::ResizeSnap r = snapper_.resize(ax, ay, span_x, span_y, sx, sy, ux, uy,
                                               keep_aspect, min_scale, tolerance,
                                               measure_distance);
    return {r.sx, r.sy, flat_segments(r.lines)};
  }

 private:
  core::Snapper snapper_;
};

class BoardProvider final : public Provider {
 public:
  std::unique_ptr<Snapper> make(std::vector<Box> boxes, std::vector<GuideLine> guides,
                                std::vector<LayoutLine> layout_lines) override {
    std::vector<core::R> rects;
    rects.reserve(boxes.size());
    for (const Box& b : boxes) rects.push_back(core_box(b));
    std::vector<core::BoardGuide> board_guides;
    board_guides.reserve(guides.size());
    for (const GuideLine& g : guides) board_guides.push_back({g.vertical, g.pos});
    std::vector<core::GuideLine> lines;
    lines.reserve(layout_lines.size());
    for (const LayoutLine& l : layout_lines) {
      lines.push_back({l.pos, l.vertical, {l.extra[0], l.extra[1], l.extra[2], l.extra[3]}});
    }
    return std::make_unique<BoardSnapper>(core::Snapper(rects, board_guides, lines));
  }

  std::vector<double> measures(const Box& selection, const std::optional<Box>& hover,
                               const std::optional<Box>& parent) override {
    std::optional<core::R> h;
    if (hover) h = core_box(*hover);
    std::optional<core::R> p;
    if (parent) p = core_box(*parent);
    return flat_measures(core::measures(core_box(selection), h, p));
  }

  std::vector<LayoutLine> guide_lines(const Box& frame,
                                      const std::vector<LayoutGuide>& guides) override {
    std::vector<core::LayoutGuide> gs;
    gs.reserve(guides.size());
    for (const LayoutGuide& g : guides) gs.push_back(core_guide(g));
    std::vector<LayoutLine> out;
    for (const core::GuideLine& l : core::guide_lines(core_box(frame), gs)) {
      out.push_back({l.pos, l.vertical, {l.frame.x, l.frame.y, l.frame.width, l.frame.height}});
    }
    return out;
  }

  std::vector<std::pair<double, double>> bands(const LayoutGuide& guide, double extent) override {
    return core_guide(guide).bands(extent);
  }
};

}  // namespace

std::shared_ptr<Provider> board_provider() { return std::make_shared<BoardProvider>(); }

}  // namespace zefra_app::snap
