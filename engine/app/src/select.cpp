// Selection, hover, marquee and move gestures of the select tool, and the presses on line ends, a
// frame's "+" handle and link badges.
#include <algorithm>
#include <cmath>

#include "zefra_app/input.hpp"

namespace zefra_app::input {

using board::Rect;
using pick::Layer;

namespace {

void sort_unique(std::vector<uint32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool contains(const std::vector<uint32_t>& v, uint32_t r) {
  return std::find(v.begin(), v.end(), r) != v.end();
}

// Half-open overlap per axis; nothing overlaps a box with an infinite x or y.
bool overlaps_open(const Rect& a0, const Rect& b0) {
  if (a0.is_empty() || b0.is_empty()) return false;
  Rect a = a0.normalized(), b = b0.normalized();
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

void App::reset_press() {
  moved_ = option_duplicate_ = pressed_inside_ = false;
  pending_.reset();
}

void App::change_selection(int mode, const std::vector<uint32_t>& rows, Answer& a) {
  std::vector<uint32_t> now = board.selected_indices();
  std::vector<uint32_t> next;
  switch (mode) {
    case 0: next = rows; break;
    case 1: next = now; next.insert(next.end(), rows.begin(), rows.end()); break;
    case 2:
      for (uint32_t r : now)
        if (!contains(rows, r)) next.push_back(r);
      break;
    default:
      for (uint32_t r : now)
        if (!contains(rows, r)) next.push_back(r);
      for (uint32_t r : rows)
        if (!(r < board.selected.size() && board.selected[r])) next.push_back(r);
  }
  sort_unique(next);
  board.select(next, board.selection_serial);
  a.selection_mode = mode;
  a.selection_rows = rows;
}

void App::press_element(const InputEvent& e, Answer& a) {
  if (!e.label || !board.has_row(*e.label)) return;
  const uint32_t r = uint32_t(*e.label);
  reset_press();
  a.handled = true;
  if (e.clicks == 2) {
    change_selection(0, {r}, a);
    a.action.kind = Action::Kind::Open;
    a.action.row = r;
    return;
  }
  const bool sel = board.selected[r];
  if (!e.shift()) {
    if (!sel) change_selection(0, {r}, a);
  } else if (sel) {
    pending_ = std::vector<uint32_t>{r};
  } else {
    change_selection(1, {r}, a);
  }
  begin_move(e, e.option(), a);
}

void App::press_deeper(const InputEvent& e, Answer& a) {
  if (e.clicks != 2) return;
  Point p = e.board_point();
  auto r = board.hit(p.x, p.y, e.zoom);
  if (!r) return;
  auto l = board.pick_deeper(*r);
  if (!l) return;
  change_selection(0, board.members(*l), a);
  a.handled = true;
}

void App::press_select(const InputEvent& e, Answer& a) {
  a.handled = true;
  reset_press();
  board::Grip g = board.grip_hit({e.cam_x, e.cam_y, e.zoom}, e.selected, e.view.x, e.view.y);
  if (g.kind != board::Grip::Kind::None) {
    begin_transform(e, g, a);
    return;
  }
  const Point p = e.board_point();
  std::optional<uint32_t> r = board.hit(p.x, p.y, e.zoom);
  auto start_marquee = [&](std::optional<uint32_t> origin) {
    std::vector<uint32_t> kept;
    if (!e.shift()) change_selection(0, {}, a);
    else kept = board.selected_indices();
    Drag d;
    d.kind = Drag::Kind::Marquee;
    d.origin_row = origin;
    d.kept = std::move(kept);
    d.press_view = e.view;
    drag_ = std::move(d);
    a.gesture_name = "marquee";
  };
  if (!r) {
    if (!e.shift() && e.selected >= 2 && e.selected <= 50000) {
      if (auto f = board.selection_frame()) {
        double x0 = f->cx - f->hw, y0 = f->cy - f->hh;
        Rect box = Rect{x0, y0, 2 * f->hw, 2 * f->hh}.normalized();
        if (transform::inside(box.x, box.y, box.w, box.h, p.x, p.y)) {
          pressed_inside_ = true;
          begin_move(e, e.option(), a);
          return;
        }
      }
    }
    start_marquee(std::nullopt);
    return;
  }
  std::optional<Layer> l = board.pick_target(*r, e.command(), false);
  if (!l) {
    start_marquee(*r);
    return;
  }
  std::vector<uint32_t> rows = board.members(*l);
  bool all = std::all_of(rows.begin(), rows.end(), [&](uint32_t x) { return bool(board.selected[x]); });
  if (!all) change_selection(e.shift() ? 1 : 0, rows, a);
  else if (e.shift()) pending_ = rows;
  begin_move(e, e.option(), a);
}

void App::begin_snap_context(const InputEvent& e) {
  snap_guides_.clear();
  layout_lines_ = layout_lines();
  capture_ = {e.cam_x, e.cam_y, e.zoom, e.width, e.height};
  snapper_.reset();
  snapper_stale_ = true;
}

void App::begin_move(const InputEvent& e, bool duplicate, Answer& a) {
  Drag d;
  d.kind = Drag::Kind::Move;
  d.press = e.board_point();
  drag_ = d;
  move_offset_ = {};
  option_duplicate_ = duplicate;
  sel_box_ = board.selection_bounds();
  begin_snap_context(e);
  duplicate_pending_ = false;
  a.began = true;
  carry_frame_children(a);
  uint64_t n = e.selected;
  if (a.selection_mode) {
    size_t k = a.selection_rows ? a.selection_rows->size() : 0;
    if (*a.selection_mode == 0) n = k;
    else if (*a.selection_mode == 1) n = e.selected + k;
  }
  a.gesture_name = "drag " + std::to_string(n);
}

void App::carry_frame_children(Answer& a) {
  std::vector<uint32_t> sel = board.selected_indices();
  bool any_frame = std::any_of(sel.begin(), sel.end(),
                               [&](uint32_t r) { return board.items[r].kind == board::kFrame; });
  if (any_frame) {
    carried_.clear();
    for (uint32_t r : frames::children(board, sel))
      if (!board.selected[r] && !board.items[r].has(board::kLocked)) carried_.push_back(r);
    a.carried = carried_;
    return;
  }
  if (!carried_.empty()) {
    carried_.clear();
    a.carried = std::vector<uint32_t>{};
  }
}

std::pair<std::vector<uint32_t>, std::optional<std::vector<uint32_t>>> App::carry_now() {
  Answer scratch;
  carry_frame_children(scratch);
  return {carried_, scratch.carried};
}

void App::move_drag(const InputEvent& e, Answer& a) {
  Drag& d = *drag_;
  if (!moved_) {
    moved_ = true;
    pending_.reset();
    pressed_inside_ = false;
    if (option_duplicate_ && e.ctx(CE_CTX_LIVE_LAYOUT) && e.selected != 0) {
      duplicate_pending_ = true;
      a.action.kind = Action::Kind::Duplicate;
      return;
    }
  }
  if (snapper_stale_) {
    make_snapper();
    snapper_stale_ = false;
  }
  if (duplicate_pending_) {
    carry_frame_children(a);
    duplicate_pending_ = false;
  }
  const Point p = e.board_point();
  double dx = p.x - d.press.x, dy = p.y - d.press.y;
  if (e.shift()) {
    if (std::abs(dx) <= std::abs(dy)) dx = 0;
    else dy = 0;
  }
  bool measured = false;
  const bool can_snap = !e.command() && !e.control() && !e.ctx(CE_CTX_DROP_MANY) &&
                        e.ctx(CE_CTX_SNAP) && sel_box_ && std::isfinite(sel_box_->x) &&
                        std::isfinite(sel_box_->y);
  if (can_snap && e.ctx(CE_CTX_GRID)) {
    auto to_grid = [](double delta, double edge) {
      return std::round((delta + edge) / 24) * 24 - edge;
    };
    const Rect& b = *sel_box_;
    double x0 = b.w < 0 ? b.x + b.w : b.x, y0 = b.h < 0 ? b.y + b.h : b.y;
    if (!(e.shift() && dx == 0)) dx = to_grid(dx, x0);
    if (!(e.shift() && dy == 0)) dy = to_grid(dy, y0);
    a.guides = std::vector<double>{};
  } else if (can_snap && snapper_) {
    const Rect& b = *sel_box_;
    snap::DragSnap s = snapper_->drag_measured({b.x, b.y, b.w, b.h}, dx, dy, e.shift(), e.shift(),
                                               8 / e.zoom, 2 / e.zoom);
    dx = s.dx, dy = s.dy;
    a.guides = std::move(s.guides);
    if (!e.option() && !s.measures.empty()) {
      measured = true;
      if (!measures_sent_ || *measures_sent_ != s.measures) {
        measures_sent_ = s.measures;
        a.measures = std::move(s.measures);
      }
    }
  } else {
    a.guides = std::vector<double>{};
  }
  move_offset_ = {dx, dy};
  a.moved_by = move_offset_;
  a.drag_offset = move_offset_;
  if (measured) return;
  if (e.option() && !option_duplicate_) {
    update_measures(e, p, true, a);
  } else if (measures_sent_) {
    measures_sent_.reset();
    a.measures = std::vector<double>{};
  }
}

void App::move_up(const InputEvent& e, Drag&, Answer& a) {
  snapper_stale_ = false;
  if (moved_ && (move_offset_.x != 0 || move_offset_.y != 0)) {
    a.action.kind = Action::Kind::Moved;
    a.action.point = e.board_point();
    a.action.dx = move_offset_.x;
    a.action.dy = move_offset_.y;
    a.action.live = e.ctx(CE_CTX_LIVE_LAYOUT);
    a.guides = std::vector<double>{};
    carried_.clear();
    move_offset_ = {};
    snapper_.reset();
    a.ended = true;
    return;
  }
  if (!carried_.empty()) a.carried = std::vector<uint32_t>{};
  a.guides = std::vector<double>{};
  a.drag_offset = Point{0, 0};
  if (pending_) change_selection(2, *pending_, a);
  if (pressed_inside_) change_selection(0, {}, a);
  pending_.reset();
  carried_.clear();
  move_offset_ = {};
  snapper_.reset();
  a.ended = true;
  a.cursor = cursor(e, a);
}

void App::marquee_drag(const InputEvent& e, Answer& a) {
  Drag& d = *drag_;
  double x0 = std::min(d.press_view.x, e.view.x), x1 = std::max(d.press_view.x, e.view.x);
  double y0 = std::min(d.press_view.y, e.view.y), y1 = std::max(d.press_view.y, e.view.y);
  a.marquee_view = std::array<double, 4>{x0, y0, x1, y1};
  double bx = e.cam_x + x0 / e.zoom, by = e.cam_y + y0 / e.zoom;
  Rect r{bx, by, e.cam_x + x1 / e.zoom - bx, e.cam_y + y1 / e.zoom - by};
  d.rect = r;
  Rect n = r.normalized();
  a.marquee = std::array<double, 4>{n.x, n.y, n.x + n.w, n.y + n.h};
  a.marquee_rows = d.kept;
}

void App::marquee_up(const InputEvent& e, Drag& d, const std::vector<uint32_t>& rows, Answer& a) {
  a.marquee_view.reset();
  std::vector<uint32_t> cand;
  for (uint32_t r : rows)
    if (!contains(d.kept, r)) cand.push_back(r);
  if (d.rect)
    for (uint32_t r : d.kept)
      if (r < board.size() && overlaps_open(board::bounding_box(board.items[r]), *d.rect))
        cand.push_back(r);
  Rect rect = d.rect.value_or(Rect::empty());
  std::vector<Layer> layers =
      board.marquee_layers(cand, d.origin_row, e.command(), d.rect.has_value(), rect);
  std::vector<uint32_t> out;
  for (const Layer& l : layers) {
    std::vector<uint32_t> m = board.members(l);
    out.insert(out.end(), m.begin(), m.end());
  }
  sort_unique(out);
  change_selection(e.shift() ? 3 : 1, out, a);
  snapper_.reset();
  a.ended = true;
  a.cursor = cursor(e, a);
}

void App::update_hover(const InputEvent& e, std::optional<Point> pointer, Answer& a) {
  std::optional<uint32_t> target;
  bool from_label = false;
  const bool busy = drag_ && !(drag_->kind == Drag::Kind::Zoom ||
                               (drag_->kind == Drag::Kind::Pan && drag_->pan_kind != 2));
  const bool off = e.tool != kSelect || e.ctx(CE_CTX_VIEW_ONLY) || e.ctx(CE_CTX_CROP) ||
                   e.ctx(CE_CTX_TEXT_EDIT) || e.ctx(CE_CTX_SHELL_DRAG) || !pointer || busy;
  if (!off) {
    if (e.label && board.has_row(*e.label)) {
      target = uint32_t(*e.label);
      from_label = true;
    } else {
      target = board.hit(pointer->x, pointer->y, e.zoom);
    }
  }
  HoverState st = target ? HoverState::Row : HoverState::None;
  if (hover_state_ != HoverState::Forgotten && hover_revision_ == board.revision &&
      hover_command_ == e.command() && hover_state_ == st && (!target || hover_row_ == *target))
    return;
  hover_state_ = st;
  hover_row_ = target.value_or(0);
  hover_revision_ = board.revision;
  hover_command_ = e.command();

  std::vector<uint32_t> rows;
  bool group = false;
  if (target) {
    if (from_label) {
      rows = {*target};
    } else if (auto l = board.pick_target(*target, e.command(), false)) {
      rows = board.members(*l);
      group = l->kind == Layer::Kind::Group;
    }
  }
  bool all_sel = std::all_of(rows.begin(), rows.end(), [&](uint32_t r) { return bool(board.selected[r]); });
  if (rows.empty() || all_sel) {
    if (outline_sent_) {
      outline_sent_.reset();
      a.hover = 1;
    }
    return;
  }
  Outline o;
  if (group) {
    Rect u = Rect::empty();
    for (uint32_t r : rows) u = board::unite(u, board::bounding_box(board.items[r]));
    u = u.normalized();
    o.closed = true;
    o.points = {{u.x, u.y}, {u.x + u.w, u.y}, {u.x + u.w, u.y + u.h}, {u.x, u.y + u.h}};
  } else {
    const board::Item& it = board.items[rows[0]];
    if ((it.kind == board::kLine || it.kind == board::kArrow) && it.points.size() >= 2) {
      for (const Point& q : it.points) o.points.push_back({q.x + it.x, q.y + it.y});
    } else {
      o.closed = true;
      double c = std::cos(it.angle), s = std::sin(it.angle);
      double cx = it.x + it.w / 2, cy = it.y + it.h / 2;
      const double hx[4] = {-1, 1, 1, -1}, hy[4] = {-1, -1, 1, 1};
      for (int i = 0; i < 4; ++i) {
        double ox = hx[i] * it.w / 2, oy = hy[i] * it.h / 2;
        o.points.push_back({cx + c * ox - s * oy, cy + s * ox + c * oy});
      }
    }
  }
  if (outline_sent_ && *outline_sent_ == o) return;
  outline_sent_ = o;
  a.hover = 2;
  a.hover_outline = std::move(o);
}

void App::moved_pointer(const InputEvent& e, Answer& a) {
  a.handled = true;
  std::optional<Point> pointer;
  if (!e.ctx(CE_CTX_NO_POINTER)) pointer = e.board_point();
  pointer_ = pointer;
  pointer_zoom_ = e.zoom;
  if (e.tool == kConnector && !draw_ && pointer && board.size() > 0) {
    std::optional<std::pair<uint32_t, std::optional<int>>> found;
    double m = 16 / std::max(e.zoom, 1e-6);
    for (uint32_t i = uint32_t(board.size()); i-- > 0;) {
      const board::Item& it = board.items[i];
      if ((it.kind >= board::kLine && it.kind <= board::kFreedraw) || it.has(board::kHidden)) continue;
      double dx = pointer->x - (it.x + it.w / 2), dy = pointer->y - (it.y + it.h / 2);
      double c = std::cos(it.angle), s = std::sin(it.angle);
      double lx = c * dx + s * dy, ly = -s * dx + c * dy;
      if (std::abs(lx) <= std::abs(it.w) / 2 + m && std::abs(ly) <= std::abs(it.h) / 2 + m) {
        found = std::pair{i, board.side_at(i, pointer->x, pointer->y)};
        break;
      }
    }
    if (found) {
      if (!magnets_shown_ || *magnets_shown_ != *found) {
        magnets_shown_ = found;
        a.tool_chrome = board.magnet_dots(found->first, found->second, style.connector, e.zoom);
      }
    } else if (magnets_shown_) {
      magnets_shown_.reset();
      a.tool_chrome = std::vector<board::ChromePath>{};
    }
  }
  if ((e.tool >= kMaskBrush && e.tool <= kCloneStamp) || pixel_enabled) {
    if (pixel_open) {
      a.action.kind = Action::Kind::Pixel;
      uint32_t mods = (e.shift() ? 1u : 0u) | (e.option() ? 2u : 0u) | (e.command() ? 4u : 0u) |
                      (e.control() ? 8u : 0u);
      a.action.pixel = PixelEvent{3, 3, mods, 1, a.point, false, 0};
    }
  }
  std::optional<Point> hover_pointer;
  const bool busy = drag_ && !(drag_->kind == Drag::Kind::Zoom ||
                               (drag_->kind == Drag::Kind::Pan && drag_->pan_kind != 2));
  if (!e.ctx(CE_CTX_SHELL_DRAG) && !busy && pointer) {
    a.cursor = cursor(e, a);
    hover_pointer = pointer;
  }
  update_hover(e, hover_pointer, a);
  update_measures(e, pointer, e.option(), a);
}

void App::end_down(const InputEvent& e, Answer& a) {
  auto line = board.selected_line(e.selected);
  if (!line) return;
  std::optional<Point> m = board.mid_handle(line->row);
  auto vdist = [&](Point q) {
    return std::hypot((q.x - e.cam_x) * e.zoom - e.view.x, (q.y - e.cam_y) * e.zoom - e.view.y);
  };
  draw::Drag d;
  d.row = line->row;
  if (m && vdist(*m) <= 12 && vdist(line->start) > 12 && vdist(line->end) > 12) {
    d.role = draw::Drag::Role::Bend;
    draw_ = d;
    a.handled = true;
    a.action.kind = Action::Kind::Tool;
    a.action.out = draw::Out{};
    a.action.out.code = 26;
    a.action.out.first = line->row;
    return;
  }
  if (vdist(line->start) <= 12) d.first_end = true;
  else if (vdist(line->end) > 12) return;
  d.role = draw::Drag::Role::EndDrag;
  draw_ = d;
  a.handled = true;
  a.action.kind = Action::Kind::Tool;
  a.action.out = draw::Out{};
  a.action.out.code = 12;
  a.action.out.first = line->row;
  a.action.out.second = d.first_end ? 1 : 0;
}

void App::plus_down(const InputEvent& e, Answer& a) {
  if (e.tool != kSelect || e.ctx(CE_CTX_CROP) || e.ctx(CE_CTX_TEXT_EDIT)) return;
  auto r = board.plus_frame(e.selected);
  if (!r) return;
  const board::Item& f = board.items[*r];
  double hx = (f.x + f.w - e.cam_x) * e.zoom + 20, hy = (f.y + f.h / 2 - e.cam_y) * e.zoom;
  if (std::hypot(hx - e.view.x, hy - e.view.y) > 10) return;
  a.handled = true;
  a.action.kind = Action::Kind::Tool;
  a.action.out = draw::Out{};
  a.action.out.code = 15;
  a.action.out.first = *r;
  const double box[4] = {f.x + f.w + 100, f.y, f.w, f.h};
  std::copy_n(box, 4, a.action.out.box);
}

void App::link_down(const InputEvent& e, Answer& a) {
  if (!((e.option() && e.command()) || e.ctx(CE_CTX_VIEW_ONLY))) return;
  Point p = e.board_point();
  auto r = board.hit(p.x, p.y, e.zoom);
  if (!r) return;
  const board::Item& it = board.items[*r];
  int text_link = 0, element_link = 0;
  if (it.kind == board::kText && it.has(board::kTextLinks)) {
    text_link = 1;
    element_link = it.has(board::kLink) ? 1 : 0;
  } else if (it.has(board::kLink)) {
    element_link = 1;
  } else {
    return;
  }
  a.handled = true;
  a.action.kind = Action::Kind::Command;
  a.action.name = "openLink";
  a.action.numbers = {double(*r), double(2 * element_link + text_link)};
}

}  // namespace zefra_app::input

namespace zefra_app::input {

App::MenuPick App::menu_pick(bool deep, int64_t mode,
                             const std::optional<std::pair<std::vector<uint32_t>, int64_t>>& given,
                             double x, double y, double zoom) {
  MenuPick out;
  std::optional<uint32_t> r = board.hit(x, y, zoom);
  std::optional<Layer> layer;
  if (r) layer = board.pick_target(*r, deep, false);
  bool wide = false;
  if (!layer) {
    if (mode != 0) {
      board.select({}, board.selection_serial);
      out.rows = std::vector<uint32_t>{};
    }
  } else {
    std::vector<uint32_t> t = board.members(*layer);
    bool all = std::all_of(t.begin(), t.end(), [&](uint32_t m) { return bool(board.selected[m]); });
    bool in_given = given && contains(given->first, *r);
    if (t.empty() || all || in_given) {
      wide = mode > 1;
    } else {
      board.select(t, board.selection_serial);
      wide = t.size() > 1;
      out.rows = t;
    }
  }
  if (!r) return out;
  if (given && given->second >= 2 && contains(given->first, *r)) {
    out.flag = 1;
    out.row = *r;
    return out;
  }
  if (auto l = board.pick_target(*r, false, false)) {
    if (l->kind == Layer::Kind::Element) {
      out.row = l->n;
      out.flag = wide && board.selected[l->n] ? 1 : 0;
    } else {
      std::vector<uint32_t> m = board.members(*l);
      if (m.size() == 1 && wide) {
        out.row = m[0];
        out.flag = board.selected[m[0]] ? 1 : 0;
      }
    }
  }
  return out;
}

}  // namespace zefra_app::input
