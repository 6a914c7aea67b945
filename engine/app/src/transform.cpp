// Resize and rotate gestures through the selection frame's grips, the snapping context of moves
// and resizes, distance measures and layout-guide boxes.
#include <algorithm>
#include <cmath>

#include "zefra_app/input.hpp"

namespace zefra_app::input {

using board::Rect;

namespace {
constexpr double kStep15 = 0.2617993877991494;

snap::Box to_box(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

snap::LayoutGuide to_guide(const board::GuideSpec& g) {
  return {g.count, g.size, g.gutter, g.offset, g.kind, g.align};
}
}  // namespace

void App::begin_transform(const InputEvent& e, const board::Grip& g, Answer& a) {
  const board::SelFrame& f = g.frame;
  const Point p = e.board_point();
  Drag d;
  if (g.kind == board::Grip::Kind::Rotate) {
    d.kind = Drag::Kind::Rotate;
    d.press = {f.cx, f.cy};
    d.start_angle = std::atan2(p.y - f.cy, p.x - f.cx);
    d.base_angle = e.selected == 1 ? f.angle : 0;
    drag_ = d;
    a.gesture_name = "rotate " + std::to_string(e.selected);
    a.action.kind = Action::Kind::Op;
    a.action.name = "transformBegin";
    a.action.numbers = {1, 0};
    return;
  }
  std::vector<uint32_t> sel = board.selected_indices();
  int live = 0;
  if (e.selected == 1 && sel.size() == 1 && e.ctx(CE_CTX_LIVE_LAYOUT)) {
    const board::Item& it = board.items[sel[0]];
    if (it.kind == board::kText) {
      live = 1;
    } else if (it.kind == board::kFrame && it.angle == 0) {
      size_t n = frames::children(board, sel).size();
      if (n >= 1 && n <= 300) {
        live = 2;
        live_frame_ = std::array<double, 5>{it.x, it.y, it.w, it.h, it.angle};
      }
    }
  }
  d.kind = Drag::Kind::Resize;
  d.live = live;
  d.row = sel.size() == 1 ? sel[0] : 0;
  d.frame = f;
  d.corner = g.kind == board::Grip::Kind::Corner;
  d.grip = g.index;
  d.text = sel.size() == 1 && board.items[sel[0]].kind == board::kText;
  drag_ = d;
  begin_snap_context(e);
  a.began = true;
  a.gesture_name = "resize " + std::to_string(e.selected);
  a.action.kind = Action::Kind::Op;
  a.action.name = "transformBegin";
  a.action.numbers = {0, double(live)};
}

void App::resize_drag(const InputEvent& e, Drag& d, Answer& a) {
  static const double cu[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  static const double eu[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const board::SelFrame& f = d.frame;
  const double s = std::sin(f.angle), c = std::cos(f.angle);
  const double ux = d.corner ? cu[d.grip][0] : eu[d.grip][0];
  const double uy = d.corner ? cu[d.grip][1] : eu[d.grip][1];
  const double vx = e.option() ? 0 : -ux, vy = e.option() ? 0 : -uy;
  const double ax = f.cx + c * f.hw * vx - s * f.hh * vy, ay = f.cy + s * f.hw * vx + c * f.hh * vy;
  const double spx = f.hw * (ux - vx), spy = f.hh * (uy - vy);
  const Point p = e.board_point();
  const double dx = p.x - ax, dy = p.y - ay;
  const double lx = c * dx + s * dy, ly = c * dy - s * dx;

  bool keep;
  std::vector<uint32_t> sel = board.selected_indices();
  if (e.ctx(CE_CTX_SCALE_MODE)) keep = true;
  else if (e.control()) keep = false;
  else if (e.shift()) keep = true;
  else keep = std::any_of(sel.begin(), sel.end(), [&](uint32_t r) { return board.items[r].has(board::kKeepAspect); });
  if (e.selected > 1 && std::any_of(sel.begin(), sel.end(), [&](uint32_t r) { return board.items[r].angle != 0; }))
    keep = true;

  double sx, sy;
  if (ux == 0) {
    sy = ly / spy;
    sx = keep ? std::abs(sy) : 1;
  } else if (uy == 0) {
    sx = lx / spx;
    sy = keep ? std::abs(sx) : 1;
  } else if (!keep) {
    sx = lx / spx;
    sy = ly / spy;
  } else {
    sx = sy = (spx * lx + spy * ly) / std::max(spx * spx + spy * spy, 1e-9);
  }
  // A degenerate span keeps that axis at 1 instead of dividing by zero. An edge handle has no
  // span across its edge; that axis keeps the scale the aspect rule gave it.
  if ((ux != 0 && std::abs(spx) < 1e-9) || std::abs(f.hw) < 1e-9) sx = 1;
  if ((uy != 0 && std::abs(spy) < 1e-9) || std::abs(f.hh) < 1e-9) sy = 1;
  const double m = 1 / std::max(2 * std::min(f.hw, f.hh), 1.0);
  auto floor_scale = [m](double v) {
    if (std::abs(v) < m || std::isnan(v)) return std::signbit(v) && v != 0 ? -m : m;
    return v;
  };
  sx = floor_scale(sx);
  sy = floor_scale(sy);

  if (snapper_stale_) {
    make_snapper();
    snapper_stale_ = false;
  }
  if (!e.control() && f.angle == 0 && e.ctx(CE_CTX_SNAP) && snapper_) {
    snap::ResizeSnap r = snapper_->resize(ax, ay, spx, spy, sx, sy, ux, uy, keep, m, 8 / e.zoom,
                                           2 / e.zoom);
    sx = r.sx, sy = r.sy;
    a.guides = std::move(r.guides);
  } else {
    a.guides = std::vector<double>{};
  }
  std::array<double, 8> rec{ax, ay, f.angle, sx, sy, 0, 0, 0};
  xf_ = rec;
  a.transform = rec;
  if (d.live == 0) {
    a.selection_transform = rec;
  } else if (d.live == 1) {
    a.action.kind = Action::Kind::Op;
    a.action.name = "liveText";
    a.action.numbers = {ax, ay, f.angle, sx, sy};
  } else {
    std::array<double, 5> box;
    if (live_frame_) {
      box = *live_frame_;
    } else if (d.row < board.size()) {
      const board::Item& it = board.items[d.row];
      box = {it.x, it.y, it.w, it.h, it.angle};
    } else {
      return;
    }
    const double b = box[4];
    const double turns = (b - f.angle) / M_PI;
    double wf, hf;
    if (std::abs(turns - std::round(turns)) * M_PI < 1e-6 || std::abs(sx - sy) < 1e-9) {
      wf = std::abs(sx), hf = std::abs(sy);
    } else {
      wf = hf = std::sqrt(std::abs(sx * sy));
    }
    const double w2 = box[2] * wf, h2 = box[3] * hf;
    const double bcx = box[0] + box[2] / 2 - ax, bcy = box[1] + box[3] / 2 - ay;
    const double fx = (c * bcx + s * bcy) * sx, fy = (c * bcy - s * bcx) * sy;
    const double ncx = ax + c * fx - s * fy, ncy = ay + s * fx + c * fy;
    a.selection_transform.reset();
    a.action.kind = Action::Kind::Op;
    a.action.name = "liveFrame";
    a.action.numbers = {ncx - w2 / 2, ncy - h2 / 2, w2, h2, e.command() ? 1.0 : 0.0};
  }
}

void App::rotate_drag(const InputEvent& e, Drag& d, Answer& a) {
  const Point p = e.board_point();
  double r = std::atan2(p.y - d.press.y, p.x - d.press.x) - d.start_angle;
  if (e.shift()) r = std::round((d.base_angle + r) / kStep15) * kStep15 - d.base_angle;
  std::array<double, 8> rec{0, 0, 0, 1, 1, d.press.x, d.press.y, r};
  xf_ = rec;
  a.transform = rec;
  a.selection_transform = rec;
}

void App::transform_up(const InputEvent& e, Drag& d, Answer& a) {
  double end = d.kind == Drag::Kind::Rotate ? 1 : d.live == 0 ? 0 : d.live == 1 ? 2 : 3;
  a.action.kind = Action::Kind::Op;
  a.action.name = "transformEnd";
  a.action.numbers = {end, e.command() ? 1.0 : 0.0};
  a.guides = std::vector<double>{};
  xf_.reset();
  snapper_.reset();
  snapper_stale_ = false;
  live_frame_.reset();
}

void App::make_snapper() {
  snapper_.reset();
  if (!snap_provider) return;
  const double vw = capture_.w / capture_.zoom, vh = capture_.h / capture_.zoom;
  Rect q = Rect{capture_.x - vw / 2, capture_.y - vh / 2, 2 * vw, 2 * vh}.normalized();
  if (std::isinf(capture_.x) || std::isinf(capture_.y) || std::isnan(vw) || std::isnan(vh))
    q = Rect::empty();
  std::vector<uint32_t> sel = board.selected_indices();
  std::optional<std::string> scope;
  if (!sel.empty()) scope = board.items[sel[0]].frame;
  std::vector<snap::Box> boxes;
  if (scope)
    if (auto pr = board.index_of(*scope)) boxes.push_back(to_box(board::bounding_box(board.items[*pr])));
  std::vector<uint32_t> carried = carried_;
  std::sort(carried.begin(), carried.end());
  if (!q.is_empty()) {
    for (uint32_t r : board.grid.query(q)) {
      if (boxes.size() > 20000) break;
      if (r >= board.size() || board.selected[r]) continue;
      if (std::binary_search(carried.begin(), carried.end(), r)) continue;
      const board::Item& it = board.items[r];
      if (it.frame != scope || it.has(board::kHidden)) continue;
      boxes.push_back(to_box(board::bounding_box(it)));
    }
  }
  snapper_ = snap_provider->make(std::move(boxes), snap_guides_, layout_lines_);
}

void App::set_snap_targets(std::vector<snap::GuideLine> guides) {
  snap_guides_ = std::move(guides);
  if (drag_ && drag_->kind == Drag::Kind::Move) {
    make_snapper();
    snapper_stale_ = false;
  }
}

std::vector<snap::LayoutLine> App::layout_lines() {
  std::vector<snap::LayoutLine> out;
  if (!snap_provider) return out;
  std::vector<uint32_t> parents;
  for (uint32_t r : board.selected_indices())
    if (auto p = board.parent(r)) parents.push_back(*p);
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (uint32_t p : parents) {
    const board::Item& it = board.items[p];
    if (it.angle != 0 || board.selected[p] || it.guides.empty()) continue;
    std::vector<snap::LayoutGuide> gs;
    for (const auto& g : it.guides) gs.push_back(to_guide(g));
    auto lines = snap_provider->guide_lines({it.x, it.y, it.w, it.h}, gs);
    out.insert(out.end(), lines.begin(), lines.end());
  }
  return out;
}

void App::update_measures(const InputEvent& e, std::optional<Point> pointer, bool option, Answer& a) {
  const bool busy = e.ctx(CE_CTX_SHELL_DRAG) ||
                    (drag_ && !(drag_->kind == Drag::Kind::Zoom ||
                                (drag_->kind == Drag::Kind::Pan && drag_->pan_kind != 2)));
  const bool moving = drag_ && drag_->kind == Drag::Kind::Move;
  bool wanted = option && e.selected != 0 && pointer && (!busy || moving);
  if (e.ctx(CE_CTX_CROP) || e.ctx(CE_CTX_TEXT_EDIT)) wanted = false;
  std::vector<double> next;
  std::vector<uint32_t> sel = board.selected_indices();
  if (wanted && !sel.empty() && snap_provider) {
    Rect sb = Rect::empty();
    for (uint32_t r : sel) sb = board::unite(sb, board::bounding_box(board.items[r]));
    if (moving && moved_) sb.x += move_offset_.x, sb.y += move_offset_.y;
    std::optional<snap::Box> hover, parent;
    if (auto r = board.hit(pointer->x, pointer->y, e.zoom)) {
      if (auto l = board.pick_target(*r, e.command(), false)) {
        std::vector<uint32_t> rows = board.members(*l);
        if (std::any_of(rows.begin(), rows.end(), [&](uint32_t x) { return !board.selected[x]; })) {
          Rect u = Rect::empty();
          for (uint32_t x : rows) u = board::unite(u, board::bounding_box(board.items[x]));
          hover = to_box(u);
        }
      }
    }
    if (auto p = board.parent(sel[0])) parent = to_box(board::bounding_box(board.items[*p]));
    next = snap_provider->measures(to_box(sb), hover, parent);
  }
  const std::vector<double> none;
  const std::vector<double>& last = measures_sent_ ? *measures_sent_ : none;
  if (next == last) return;
  if (next.empty()) measures_sent_.reset();
  else measures_sent_ = next;
  a.measures = std::move(next);
}

std::vector<double> App::guide_boxes(bool show, double zoom) {
  std::vector<double> out;
  if (!show) return out;
  for (uint32_t r = 0; r < board.size(); ++r) {
    const board::Item& f = board.items[r];
    if (f.kind != board::kFrame || f.guides.empty() || f.has(board::kHidden)) continue;
    const double c = std::cos(f.angle), s = std::sin(f.angle);
    const double fcx = f.x + f.w / 2, fcy = f.y + f.h / 2;
    auto emit = [&](double x0, double y0, double x1, double y1, const double* col, double alpha) {
      x0 = std::clamp(x0, 0.0, std::max(f.w, 0.0)), x1 = std::clamp(x1, 0.0, std::max(f.w, 0.0));
      y0 = std::clamp(y0, 0.0, std::max(f.h, 0.0)), y1 = std::clamp(y1, 0.0, std::max(f.h, 0.0));
      if (!(x1 > x0) || !(y1 > y0)) return;
      double lx = (x0 + x1) / 2 - f.w / 2, ly = (y0 + y1) / 2 - f.h / 2;
      out.insert(out.end(), {fcx + c * lx - s * ly, fcy + s * lx + c * ly, (x1 - x0) / 2,
                             (y1 - y0) / 2, f.angle, board.selected[r] ? 1.0 : 0.0, col[0],
                             col[1], col[2], alpha});
    };
    for (const board::GuideSpec& g : f.guides) {
      if (!g.visible) continue;
      if (g.kind == 1 || g.kind == 2) {
        if (!snap_provider) continue;
        const bool cols = g.kind == 1;
        for (auto [off, size] : snap_provider->bands(to_guide(g), cols ? f.w : f.h)) {
          double a0 = size < 0 ? off + size : off, a1 = a0 + std::abs(size);
          if (cols) emit(a0, 0, a1, f.h, g.colour, g.colour[3]);
          else emit(0, a0, f.w, a1, g.colour, g.colour[3]);
        }
      } else if (g.kind == 0) {
        const double sz = g.size;
        if (!(sz >= 1) || !(zoom * sz >= 2) || !(f.w / sz + f.h / sz < 4000)) continue;
        const double alpha = std::min(g.colour[3] * 2.5, 1.0);
        for (double x = sz; x < f.w; x += sz) emit(x - 0.5, 0, x + 0.5, f.h, g.colour, alpha);
        for (double y = sz; y < f.h; y += sz) emit(0, y - 0.5, f.w, y + 0.5, g.colour, alpha);
      }
    }
  }
  return out;
}

}  // namespace zefra_app::input
