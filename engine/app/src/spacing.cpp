// Select-tool chrome beside the selection: the tidy-up button, smart spacing handles and reorder
// rings, the padding and gap pills of an auto-layout frame and the corner-radius dots, with their
// press, drag and release steps and the chrome queries the shell draws them from.
#include <algorithm>
#include <cmath>

#include "zefra_app/input.hpp"

namespace zefra_app::input {

using board::Rect;

namespace {

void op(Answer& a, const char* name, std::vector<double> numbers = {}) {
  a.action.kind = Action::Kind::Op;
  a.action.name = name;
  a.action.numbers = std::move(numbers);
}

bool in_rect(double x, double y, double w, double h, Point p) {
  return transform::inside(x, y, w, h, p.x, p.y);
}

}  // namespace

void App::set_smart(bool handles, bool tidy, const std::vector<double>& rings,
                    const std::vector<double>& handle_triples, double h_spacing, double v_spacing) {
  if (!handles && !tidy) {
    smart.reset();
    return;
  }
  Smart s;
  if (!std::isnan(h_spacing)) s.h_spacing = h_spacing;
  if (!std::isnan(v_spacing)) s.v_spacing = v_spacing;
  for (size_t i = 0; i + 2 < rings.size(); i += 3) s.rings.push_back({rings[i], rings[i + 1], rings[i + 2] != 0});
  for (size_t i = 0; i + 2 < handle_triples.size(); i += 3) {
    const double axis = handle_triples[i];
    const uint8_t ax = !(axis > 0) ? 0 : axis >= 255 ? 255 : uint8_t(axis);
    s.handles.push_back({handle_triples[i + 1], handle_triples[i + 2], ax});
  }
  s.handles_shown = handles;
  s.tidy_shown = tidy;
  smart = std::move(s);
}

bool App::chrome_idle() const {
  return !drag_ || drag_->kind == Drag::Kind::Zoom ||
         (drag_->kind == Drag::Kind::Pan && drag_->pan_kind != 2);
}

std::optional<Rect> App::tidy_rect(const InputEvent& e) const {
  if (e.ctx(CE_CTX_VIEW_ONLY) || !chrome_idle() || !smart || !smart->tidy_shown) return std::nullopt;
  Rect b = board.selection_bounds();
  if (!std::isfinite(b.x) || !std::isfinite(b.y)) return std::nullopt;
  b = b.normalized();
  const double L = (b.x - e.cam_x) * e.zoom, R = (b.x + b.w - e.cam_x) * e.zoom;
  const double B = (b.y + b.h - e.cam_y) * e.zoom;
  if (R - L < 220) return Rect{(L + R) / 2 - 31, B + 32, 62, 18};
  return Rect{R - 62, B + 8, 62, 18};
}

std::optional<std::pair<uint32_t, std::vector<uint32_t>>> App::auto_layout_target(uint64_t count) const {
  if (count != 1) return std::nullopt;
  std::vector<uint32_t> sel = board.selected_indices();
  if (sel.size() != 1) return std::nullopt;
  const board::Item& f = board.items[sel[0]];
  if (f.kind != board::kFrame || f.has(board::kLocked) || !f.auto_layout) return std::nullopt;
  std::vector<uint32_t> kids;
  for (uint32_t i = 0; i < board.size(); ++i) {
    const board::Item& it = board.items[i];
    if (it.frame && *it.frame == f.id && !it.has(board::kAbsoluteChild)) kids.push_back(i);
  }
  return std::pair{sel[0], std::move(kids)};
}

std::vector<Pill> App::spacing_pills(const InputEvent& e) const {
  std::vector<Pill> out;
  auto t = auto_layout_target(e.selected);
  if (!t || e.ctx(CE_CTX_VIEW_ONLY)) return out;
  if (!chrome_idle() && drag_->kind != Drag::Kind::Spacing) return out;
  const board::Item& f = board.items[t->first];
  const board::AutoLayout& al = *f.auto_layout;
  if (al.dir == 2 || e.zoom < 0.5 || e.zoom * f.w < 32 || e.zoom * f.h < 32) return out;
  const double m = 4 / e.zoom;
  const double* p = al.padding;
  out.push_back({0, f.x + f.w / 2, f.y + std::max(p[0] / 2, m), 0, 0});
  out.push_back({1, f.x + std::max(f.w - std::max(p[1] / 2, m), 0.0), f.y + f.h / 2, 0, 1});
  out.push_back({2, f.x + f.w / 2, f.y + std::max(f.h - std::max(p[2] / 2, m), 0.0), 0, 0});
  out.push_back({3, f.x + std::max(p[3] / 2, m), f.y + f.h / 2, 0, 1});
  const auto& kids = t->second;
  for (size_t i = 0; i + 1 < kids.size(); ++i) {
    const board::Item& a = board.items[kids[i]];
    const board::Item& b = board.items[kids[i + 1]];
    if (al.dir == 0) {
      if (al.wrap && b.x < a.x + a.w) continue;
      out.push_back({int(i), (a.x + a.w + b.x) / 2, (a.y + a.h / 2 + b.y + b.h / 2) / 2, 1, 1});
    } else {
      if (al.wrap && b.y < a.y + a.h) continue;
      out.push_back({int(i), (a.x + a.w / 2 + b.x + b.w / 2) / 2, (a.y + a.h + b.y) / 2, 1, 0});
    }
  }
  return out;
}

std::optional<Pill> App::spacing_hit(const InputEvent& e) const {
  for (const Pill& p : spacing_pills(e)) {
    const double px = (p.x - e.cam_x) * e.zoom, py = (p.y - e.cam_y) * e.zoom;
    const bool hit = p.orientation == 0 ? in_rect(px - 9, py - 4.5, 18, 9, e.view)
                                        : in_rect(px - 4.5, py - 9, 9, 18, e.view);
    if (hit) return p;
  }
  return std::nullopt;
}

std::optional<std::array<double, 7>> App::spacing_values(const InputEvent& e, bool gap, int index,
                                                         double value) const {
  auto t = auto_layout_target(e.selected);
  if (!t) return std::nullopt;
  const board::AutoLayout& al = *board.items[t->first].auto_layout;
  if (gap) {
    const double v = std::clamp(value, -200.0, 2000.0);
    return std::array<double, 7>{1, v, 0, 0, 0, v, al.gap};
  }
  const double v = std::max(value, 0.0);
  const int k = std::clamp(index, 0, 3);
  double pad[4] = {al.padding[0], al.padding[1], al.padding[2], al.padding[3]};
  if (e.option() && e.shift()) {
    std::fill_n(pad, 4, v);
  } else if (e.option()) {
    pad[k % 2] = pad[k % 2 + 2] = v;
  } else {
    pad[k] = v;
  }
  return std::array<double, 7>{0, pad[0], pad[1], pad[2], pad[3], v, al.padding[k]};
}

std::optional<uint32_t> App::corner_target(uint64_t count) const {
  if (count != 1) return std::nullopt;
  std::vector<uint32_t> sel = board.selected_indices();
  if (sel.size() != 1) return std::nullopt;
  const board::Item& it = board.items[sel[0]];
  if (it.has(board::kLocked) || it.has(board::kShapeText)) return std::nullopt;
  if (it.kind > board::kRectangle && it.kind != board::kFrame) return std::nullopt;
  return sel[0];
}

std::optional<std::array<Point, 4>> App::corner_dots(const InputEvent& e) const {
  auto r = corner_target(e.selected);
  const uint64_t blocked = CE_CTX_CROP | CE_CTX_TEXT_EDIT | CE_CTX_SHELL_MOVE | CE_CTX_SHELL_PREVIEW |
                           CE_CTX_FILL_CROP | CE_CTX_BUILDER | CE_CTX_GRADIENT;
  if (!r || (e.context & blocked) || e.zoom < 0.5) return std::nullopt;
  const board::Item& it = board.items[*r];
  const double c = std::cos(it.angle), s = std::sin(it.angle);
  const double cx = it.x + it.w / 2, cy = it.y + it.h / 2;
  const double hx[4] = {-1, 1, 1, -1}, hy[4] = {-1, -1, 1, 1};
  Point P[4];
  for (int i = 0; i < 4; ++i) {
    const double ox = hx[i] * it.w / 2, oy = hy[i] * it.h / 2;
    P[i] = {(cx + c * ox - s * oy - e.cam_x) * e.zoom, (cy + s * ox + c * oy - e.cam_y) * e.zoom};
  }
  const double a = std::hypot(P[1].x - P[0].x, P[1].y - P[0].y);
  const double b = std::hypot(P[3].x - P[0].x, P[3].y - P[0].y);
  if (!(a >= 48) || !(b >= 48)) return std::nullopt;
  const Point u{(P[1].x - P[0].x) / a, (P[1].y - P[0].y) / a};
  const Point v{(P[3].x - P[0].x) / b, (P[3].y - P[0].y) / b};
  const double cap = std::max(0.42 * std::min(a, b), 10.0);
  double in[4];
  for (int i = 0; i < 4; ++i)
    in[i] = std::min(std::min(std::max(e.zoom * std::max(it.radii[i], 0.0), 10.0), 28.0), cap);
  return std::array<Point, 4>{
      Point{P[0].x + (u.x + v.x) * in[0], P[0].y + (u.y + v.y) * in[0]},
      Point{P[1].x + (-u.x + v.x) * in[1], P[1].y + (-u.y + v.y) * in[1]},
      Point{P[2].x - (u.x + v.x) * in[2], P[2].y - (u.y + v.y) * in[2]},
      Point{P[3].x + (u.x - v.x) * in[3], P[3].y + (u.y - v.y) * in[3]}};
}

void App::press_spacing(const InputEvent& e, Answer& a) {
  reset_press();
  duplicate_pending_ = false;
  const Point p = e.board_point();
  if (auto t = tidy_rect(e)) {
    Rect r = t->normalized();
    if (in_rect(r.x, r.y, r.w, r.h, e.view)) {
      a.handled = true;
      op(a, "tidyUp");
      return;
    }
  }
  if (smart && smart->handles_shown) {
    for (const Smart::Handle& h : smart->handles) {
      const double hx = (h.x - e.cam_x) * e.zoom, hy = (h.y - e.cam_y) * e.zoom;
      const bool hit = h.axis != 0 ? in_rect(hx - 9, hy - 4, 18, 8, e.view)
                                   : in_rect(hx - 4, hy - 9, 8, 18, e.view);
      if (!hit) continue;
      Drag d;
      d.kind = Drag::Kind::SmartGap;
      d.press = p;
      d.axis = h.axis;
      d.start_value = (h.axis != 0 ? smart->v_spacing : smart->h_spacing).value_or(0);
      drag_ = d;
      a.handled = true;
      return;
    }
    auto& rings = smart->rings;
    for (size_t i = 0; i < rings.size(); ++i) {
      const double rx = (rings[i].x - e.cam_x) * e.zoom, ry = (rings[i].y - e.cam_y) * e.zoom;
      if (std::hypot(rx - e.view.x, ry - e.view.y) > 7) continue;
      if (e.clicks >= 2) {
        for (auto& r : rings) r.marked = true;
      } else if (e.shift()) {
        rings[i].marked = !rings[i].marked;
      } else if (!rings[i].marked) {
        for (auto& r : rings) r.marked = false;
        rings[i].marked = true;
      }
      for (uint32_t k = 0; k < rings.size(); ++k)
        if (rings[k].marked) a.ring_marks.push_back(k);
      op(a, "smartMarked");
      Drag d;
      d.kind = Drag::Kind::SmartSlot;
      d.dragged = int(i);
      drag_ = d;
      a.handled = true;
      return;
    }
  }
  auto pill = spacing_hit(e);
  auto t = auto_layout_target(e.selected);
  if (!pill || !t) return;
  const board::AutoLayout& al = *board.items[t->first].auto_layout;
  Drag d;
  d.kind = Drag::Kind::Spacing;
  d.press = p;
  d.pill = pill->index;
  d.pill_kind = pill->kind;
  d.start_value = pill->kind == 1 ? al.gap : al.padding[std::min(pill->index, 3)];
  drag_ = d;
  a.handled = true;
}

void App::press_corner(const InputEvent& e, Answer& a) {
  auto dots = corner_dots(e);
  if (!dots) return;
  for (int i = 0; i < 4; ++i) {
    if (std::hypot((*dots)[i].x - e.view.x, (*dots)[i].y - e.view.y) > 4.5) continue;
    Drag d;
    d.kind = Drag::Kind::CornerRadius;
    d.row = *corner_target(e.selected);
    d.corner_index = i;
    drag_ = d;
    a.handled = true;
    return;
  }
}

void App::chrome_drag(const InputEvent& e, Drag& d, Answer& a) {
  a.handled = true;
  const Point p = e.board_point();
  const double step = e.shift() ? 10 : 1;
  switch (d.kind) {
    case Drag::Kind::CornerRadius: {
      if (d.row >= board.size()) return;
      const board::Item& it = board.items[d.row];
      const double c = std::cos(it.angle), s = std::sin(it.angle);
      const double dx0 = p.x - (it.x + it.w / 2), dy0 = p.y - (it.y + it.h / 2);
      const double lx = c * dx0 + s * dy0 + it.w / 2, ly = -s * dx0 + c * dy0 + it.h / 2;
      const double dx = (d.corner_index == 0 || d.corner_index == 3) ? lx : it.w - lx;
      const double dy = (d.corner_index == 0 || d.corner_index == 1) ? ly : it.h - ly;
      const double r = std::round(std::min(std::max(std::min(dx, dy), 0.0), std::max(std::min(it.w, it.h) / 2, 0.0)));
      op(a, "cornerRadius", {r, double(d.corner_index), e.option() && it.kind == board::kRectangle ? 1.0 : 0.0});
      return;
    }
    case Drag::Kind::Spacing: {
      const double dx = p.x - d.press.x, dy = p.y - d.press.y;
      double delta;
      if (d.pill_kind == 1) {
        auto t = auto_layout_target(e.selected);
        const bool vertical = t && board.items[t->first].auto_layout->dir == 1;
        delta = vertical ? dy : dx;
      } else {
        const double deltas[4] = {dy, -dx, -dy, dx};
        delta = deltas[std::clamp(d.pill, 0, 3)];
      }
      const double value = step * std::round((d.start_value + delta) / step);
      if (auto v = spacing_values(e, d.pill_kind == 1, d.pill, value)) {
        d.changed = true;
        op(a, "spacing", {(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5], p.x, p.y});
      }
      return;
    }
    case Drag::Kind::SmartGap: {
      const double delta = d.axis == 0 ? p.x - d.press.x : p.y - d.press.y;
      const double value = std::max(step * std::round((d.start_value + delta) / step), 0.0);
      d.changed = true;
      op(a, "smartGap", {double(d.axis), value, p.x, p.y});
      return;
    }
    case Drag::Kind::SmartSlot: {
      d.has_target = false;
      if (smart && smart->handles_shown && !smart->rings.empty()) {
        const auto& rings = smart->rings;
        auto vdist = [&](const Smart::Ring& r) {
          return std::hypot((r.x - e.cam_x) * e.zoom - e.view.x, (r.y - e.cam_y) * e.zoom - e.view.y);
        };
        const size_t dragged = std::min<size_t>(size_t(std::max(d.dragged, 0)), rings.size() - 1);
        std::optional<size_t> best;
        for (size_t i = 0; i < rings.size(); ++i)
          if (int(i) != d.dragged && (!best || vdist(rings[i]) < vdist(rings[*best]))) best = i;
        if (best && vdist(rings[*best]) < vdist(rings[dragged])) {
          d.has_target = true;
          d.target = int(*best);
        }
      }
      op(a, "smartTarget", {d.has_target ? double(d.target) : -1.0});
      return;
    }
    default: return;
  }
}

void App::chrome_up(const InputEvent& e, Drag& d, Answer& a) {
  switch (d.kind) {
    case Drag::Kind::CornerRadius: op(a, "cornerRadiusEnd"); return;
    case Drag::Kind::Spacing: {
      const double gap = d.pill_kind == 1 ? 1 : 0;
      if (d.changed) {
        op(a, "spacingEnd", {gap});
      } else if (auto t = auto_layout_target(e.selected)) {
        const board::AutoLayout& al = *board.items[t->first].auto_layout;
        op(a, "typeSpacing", {gap, double(d.pill), gap == 1 ? al.gap : al.padding[std::clamp(d.pill, 0, 3)]});
      }
      return;
    }
    case Drag::Kind::SmartGap: op(a, "smartGapEnd"); return;
    case Drag::Kind::SmartSlot:
      op(a, "smartRingEnd", {double(d.dragged), d.has_target ? double(d.target) : -1.0,
                             e.command() ? 1.0 : 0.0});
      return;
    default: return;
  }
}

std::vector<double> App::query(int type, const InputEvent& e) {
  std::vector<double> out;
  switch (type) {
    case 0:
      if (auto d = corner_dots(e))
        for (const Point& p : *d) out.insert(out.end(), {p.x, p.y});
      return out;
    case 1:
      for (const Pill& p : spacing_pills(e))
        out.insert(out.end(), {double(p.kind), double(p.index), p.x, p.y, double(p.orientation)});
      return out;
    case 2:
      if (auto r = tidy_rect(e)) out = {r->x, r->y, r->w, r->h};
      return out;
    case 3: return guide_boxes(e.key == 1, e.zoom);
    case 4: {
      const int index = e.label ? int(std::clamp<int64_t>(*e.label, 0, 1 << 30)) : 0;
      if (auto v = spacing_values(e, e.key == 1, index, e.delta.x)) out.assign(v->begin(), v->end());
      return out;
    }
    default: {
      bool grid = false;
      for (const board::Item& it : board.items)
        for (const board::GuideSpec& g : it.guides)
          if (it.kind == board::kFrame && g.kind == 0) grid = true;
      return {grid ? 1.0 : 0.0};
    }
  }
}

}  // namespace zefra_app::input
