// Presses of the creation tools and the drag and release steps of draw gestures.
#include "zefra_app/draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zefra_app/input.hpp"

namespace zefra_app::draw {

Point line_end(Point start, bool shift, double x, double y) {
  if (!shift) return {x, y};
  const double dx = x - start.x, dy = y - start.y;
  const double len = std::hypot(dx, dy);
  const double step = M_PI / 12;
  const double ang = std::round(std::atan2(dy, dx) / step) * step;
  return {start.x + len * std::cos(ang), start.y + len * std::sin(ang)};
}

std::vector<board::ChromePath> laser_strokes(const std::vector<TimedPoint>& all, double clock,
                                             double zoom) {
  std::vector<TimedPoint> pts;
  for (const TimedPoint& p : all)
    if (clock - p.time <= 1) pts.push_back(p);
  std::vector<board::ChromePath> out;
  const size_t n = pts.size();
  if (n < 2) return out;
  const size_t k = std::max<size_t>(n / 6, 2);
  for (size_t start = 0; start + 1 < n; start += k) {
    const size_t end = std::min(start + k, n - 1);  // the run takes the next run's first point
    board::ChromePath path;
    for (size_t i = start; i <= end; ++i) path.points.push_back({pts[i].x, pts[i].y});
    const double alpha = std::clamp((pts[end].time - clock + 1) * 255, 0.0, 255.0);
    path.colour = 255u | (59u << 8) | (48u << 16) | (uint32_t(alpha) << 24);
    path.width = 4 / zoom;
    out.push_back(std::move(path));
  }
  return out;
}

void encode(const Out& out, CeAnswer& a) {
  a.action_code = uint32_t(out.code);
  a.pair[0] = out.first;
  a.pair[1] = out.second;
  std::copy_n(out.box, 4, a.box);
  a.value = out.angle;
}

}  // namespace zefra_app::draw

namespace zefra_app::input {

using board::Rect;
using draw::Out;
using DragRole = draw::Drag::Role;

namespace {

const char* const kToolNames[] = {"select", "hand", "draw", "emoji", "laser", "eraser", "frame",
                                  "note", "rectangle", "ellipse", "diamond", "arrow", "line",
                                  "text", "web", "pen", "polygon", "star", "maskBrush",
                                  "spotHeal", "cloneStamp", "connector"};

Out out_code(int32_t code) {
  Out o;
  o.code = code;
  return o;
}

void set_tool(Answer& a, Out o) {
  a.action.kind = Action::Kind::Tool;
  a.action.out = std::move(o);
}

double round24(double v) { return std::round(v / 24) * 24; }

double opt(std::optional<uint32_t> r) { return r ? double(*r) : -1.0; }
double opt(std::optional<int> r) { return r ? double(*r) : -1.0; }

board::ChromePath rect_path(Point a, Point b, uint32_t colour, double width) {
  return {{a, {b.x, a.y}, b, {a.x, b.y}, a}, colour, width};
}

}  // namespace

void App::path_preview(Answer& a, uint32_t colour, const std::vector<Point>& pts, double width) {
  std::vector<Point> p = pts;
  if (p.size() == 1) p.push_back(p[0]);
  a.tool_chrome = std::vector<board::ChromePath>{{p, colour, width}};
}

std::vector<uint32_t> App::erase_at(double x, double y, double zoom) {
  std::vector<uint32_t> out;
  if (!draw_ || draw_->role != DragRole::Erasing) return out;
  const Point from = draw_->last_sample.value_or(Point{x, y});
  const double dist = std::hypot(x - from.x, y - from.y);
  const double n = std::max(std::ceil(dist / (4 / zoom)), 1.0);
  // A sweep across an absurd distance is sampled at most this often.
  const int samples = int(std::min(n, 100000.0));
  for (int i = 1; i <= samples; ++i) {
    const double t = double(i) / samples;
    auto r = board.hit(from.x + (x - from.x) * t, from.y + (y - from.y) * t, zoom);
    if (r && !board.items[*r].has(board::kLocked) && draw_->erased.insert(*r).second) out.push_back(*r);
  }
  draw_->last_sample = Point{x, y};
  return out;
}

void App::draw_down(const InputEvent& e, Answer& a) {
  const uint8_t tool = e.tool;
  if (tool < 2 || tool > 21 || tool == kPen || (tool >= kMaskBrush && tool <= kCloneStamp)) return;
  draw_.reset();
  Point p = e.board_point();
  a.handled = true;
  a.gesture_name = kToolNames[tool];
  draw::Drag d;
  d.tool = tool;
  d.start = p;
  switch (tool) {
    case kDraw: case kArrowTool: case kLineTool:
      d.role = DragRole::Stroke;
      d.freehand = tool == kDraw;
      d.points = {p};
      draw_ = d;
      a.tool_chrome = std::vector<board::ChromePath>{{{p, p}, style.stroke, style.width}};
      set_tool(a, out_code(3));
      return;
    case kEmoji: {
      Out o = out_code(9);
      o.box[0] = p.x, o.box[1] = p.y;
      set_tool(a, o);
      return;
    }
    case kLaser:
      d.role = DragRole::Laser;
      draw_ = d;
      laser_points.push_back({p.x, p.y, clock()});
      a.laser = 1;
      a.laser_point = p;
      set_tool(a, out_code(21));
      return;
    case kEraser: {
      d.role = DragRole::Erasing;
      draw_ = d;
      Out o = out_code(10);
      for (uint32_t r : erase_at(p.x, p.y, e.zoom)) o.list.push_back(r);
      set_tool(a, o);
      return;
    }
    case kTextTool: {
      auto r = board.hit(p.x, p.y, e.zoom);
      if (r && (board.items[*r].kind == board::kText || board.items[*r].kind == board::kNote)) {
        Out o = out_code(8);
        o.first = *r;
        set_tool(a, o);
        return;
      }
      d.role = DragRole::TextBox;
      draw_ = d;
      set_tool(a, out_code(5));
      return;
    }
    case kConnector: {
      d.role = DragRole::Connector;
      auto r = board.attach_near(false, 0, p.x, p.y, e.zoom);
      if (r) {
        d.attached = true;
        d.row = *r;
        d.side = board.side_at(*r, p.x, p.y);
      }
      magnets_shown_.reset();
      draw_ = d;
      set_tool(a, out_code(3));
      return;
    }
    default: {
      if (e.ctx(CE_CTX_SNAP) && e.ctx(CE_CTX_GRID) && !e.command()) p = {round24(p.x), round24(p.y)};
      d.role = DragRole::Shape;
      d.start = p;
      draw_ = d;
      change_selection(0, {}, a);
      Out o = out_code(0);
      o.box[0] = p.x, o.box[1] = p.y;
      set_tool(a, o);
      return;
    }
  }
}

bool App::flow_down(const InputEvent& e, Answer& a) {
  if (e.tool != kSelect || e.ctx(CE_CTX_CROP) || e.ctx(CE_CTX_TEXT_EDIT)) return false;
  auto r = board.flow_item(e.selected);
  if (!r) return false;
  const board::Item& it = board.items[*r];
  auto vx = [&](double x) { return (x - e.cam_x) * e.zoom; };
  auto vy = [&](double y) { return (y - e.cam_y) * e.zoom; };
  const double cx = it.x + it.w / 2, cy = it.y + it.h / 2;
  const Point handles[4] = {{vx(it.x + it.w) + 28, vy(cy)}, {vx(cx), vy(it.y + it.h) + 44},
                            {vx(it.x) - 28, vy(cy)}, {vx(cx), vy(it.y) - 28}};
  const Point anchors[4] = {{it.x + it.w, cy}, {cx, it.y + it.h}, {it.x, cy}, {cx, it.y}};
  for (int i = 0; i < 4; ++i) {
    if (std::hypot(handles[i].x - e.view.x, handles[i].y - e.view.y) > 10) continue;
    draw::Drag d;
    d.role = DragRole::Flow;
    d.direction = i;
    d.row = *r;
    d.anchor = anchors[i];
    d.press_view = e.view;
    draw_ = d;
    Out o = out_code(22);
    o.first = *r;
    o.second = i;
    set_tool(a, o);
    a.handled = true;
    return true;
  }
  return false;
}

void App::draw_step(const InputEvent& e, Answer& a) {
  const bool release = e.kind == CE_KIND_UP;
  const Point p = e.board_point();
  draw::Drag& d = *draw_;
  const double zoom = e.zoom;
  auto view_dist = [&](Point q) { return std::hypot(p.x - q.x, p.y - q.y) * zoom; };
  std::optional<draw::Drag> ended;
  if (release) {
    ended = std::move(*draw_);
    draw_.reset();
  }
  draw::Drag& g = release ? *ended : d;

  switch (g.role) {
    case DragRole::Shape: {
      if (release) {
        Out o = out_code(2);
        o.first = 0;
        if (view_dist(g.start) < 3) {
          double w = 100, h = 100;
          if (g.tool == kNoteTool) w = h = 200;
          if (g.tool == kWebTool) w = 560, h = 840;
          o.first = 1;
          const double box[4] = {g.start.x - w / 2, g.start.y - h / 2, w, h};
          std::copy_n(box, 4, o.box);
        }
        set_tool(a, o);
        return;
      }
      Point q = p;
      if (e.ctx(CE_CTX_SNAP) && e.ctx(CE_CTX_GRID) && !e.command()) q = {round24(q.x), round24(q.y)};
      double dx = q.x - g.start.x, dy = q.y - g.start.y;
      if (e.shift()) {
        double m = std::max(std::abs(dx), std::abs(dy));
        dx = std::copysign(m, dx), dy = std::copysign(m, dy);
      }
      double x, y, w, h;
      if (e.option()) {
        x = g.start.x - std::abs(dx), w = 2 * std::abs(dx);
        y = g.start.y - std::abs(dy), h = 2 * std::abs(dy);
      } else {
        x = std::min(g.start.x, g.start.x + dx), w = std::abs(dx);
        y = std::min(g.start.y, g.start.y + dy), h = std::abs(dy);
      }
      w = std::max(w, 1.0), h = std::max(h, 1.0);
      Out o = out_code(1);
      if (g.tool == kFrameTool) {
        if (!g.frame_id && board.size() > 0 && board.items.back().kind == board::kFrame)
          g.frame_id = board.items.back().id;
        if (g.frame_id) o.first = opt(board.frame_draft_slot({x, y, w, h}, *g.frame_id));
      }
      const double box[4] = {x, y, w, h};
      std::copy_n(box, 4, o.box);
      set_tool(a, o);
      return;
    }
    case DragRole::Stroke: {
      if (!release) {
        if (g.freehand) {
          if (view_dist(g.points.back()) >= 1) g.points.push_back(p);
        } else {
          g.points = {g.points.front(), draw::line_end(g.points.front(), e.shift(), p.x, p.y)};
        }
        path_preview(a, style.stroke, g.points, style.width);
        return;
      }
      a.tool_chrome = std::vector<board::ChromePath>{};
      Out o = out_code(4);
      const auto& pts = g.points;
      const bool far = pts.size() >= 2 &&
                       std::hypot(pts.back().x - pts.front().x, pts.back().y - pts.front().y) * zoom >= 3;
      const bool send = far || (g.freehand && pts.size() >= 3);
      if (send)
        for (const Point& q : pts) o.list.insert(o.list.end(), {q.x, q.y});
      if (far && !g.freehand) {
        auto s = board.attach_target(false, 0, pts.front().x, pts.front().y);
        auto t = board.attach_target(false, 0, pts.back().x, pts.back().y);
        if (t == s) t.reset();
        o.first = opt(s), o.second = opt(t);
      }
      o.box[0] = o.box[1] = -1;
      set_tool(a, o);
      return;
    }
    case DragRole::TextBox: {
      if (!release) {
        a.tool_chrome = std::vector<board::ChromePath>{rect_path(g.start, p, style.outline, 1 / zoom)};
        return;
      }
      a.tool_chrome = std::vector<board::ChromePath>{};
      if (view_dist(g.start) < 3) {
        Out o = out_code(6);
        o.box[0] = g.start.x, o.box[1] = g.start.y;
        set_tool(a, o);
      } else {
        Out o = out_code(7);
        const double box[4] = {std::min(g.start.x, p.x), std::min(g.start.y, p.y),
                               std::abs(p.x - g.start.x), std::abs(p.y - g.start.y)};
        std::copy_n(box, 4, o.box);
        set_tool(a, o);
      }
      return;
    }
    case DragRole::Erasing: {
      if (!release) {
        std::vector<uint32_t> rows = erase_at(p.x, p.y, zoom);
        if (rows.empty()) return;
        Out o = out_code(10);
        for (uint32_t r : rows) o.list.push_back(r);
        set_tool(a, o);
        return;
      }
      Out o = out_code(11);
      for (uint32_t r : g.erased) o.list.push_back(r);
      set_tool(a, o);
      return;
    }
    case DragRole::EndDrag: {
      auto t = board.attach_near(true, g.row, p.x, p.y, zoom);
      std::optional<int> side;
      if (t) side = board.side_at(*t, p.x, p.y);
      Out o = out_code(release ? 14 : 13);
      o.first = opt(t);
      o.box[0] = p.x, o.box[1] = p.y, o.box[2] = opt(side);
      if (release) a.tool_chrome = std::vector<board::ChromePath>{};
      else a.tool_chrome = t ? board.magnet_dots(*t, side, style.connector, zoom) : std::vector<board::ChromePath>{};
      set_tool(a, o);
      return;
    }
    case DragRole::Bend: {
      Out o = out_code(release ? 28 : 27);
      o.box[0] = p.x, o.box[1] = p.y;
      set_tool(a, o);
      return;
    }
    case DragRole::Connector: {
      auto t = board.attach_near(g.attached, g.row, p.x, p.y, zoom);
      std::optional<int> side;
      if (t) side = board.side_at(*t, p.x, p.y);
      if (!release) {
        std::vector<board::ChromePath> chrome{{{g.start, p}, style.connector, 2 / zoom}};
        if (g.attached) {
          auto dots = board.magnet_dots(g.row, g.side, style.connector, zoom);
          chrome.insert(chrome.end(), dots.begin(), dots.end());
        }
        if (t) {
          auto dots = board.magnet_dots(*t, side, style.connector, zoom);
          chrome.insert(chrome.end(), dots.begin(), dots.end());
        }
        a.tool_chrome = std::move(chrome);
        return;
      }
      a.tool_chrome = std::vector<board::ChromePath>{};
      Out o = out_code(4);
      o.box[0] = o.box[1] = -1;
      if (view_dist(g.start) >= 3) {
        o.first = g.attached ? double(g.row) : -1;
        o.second = opt(t);
        o.box[0] = g.attached ? opt(g.side) : -1;
        o.box[1] = opt(side);
        o.list = {g.start.x, g.start.y, p.x, p.y};
      }
      set_tool(a, o);
      return;
    }
    case DragRole::Flow: {
      if (std::hypot(e.view.x - g.press_view.x, e.view.y - g.press_view.y) > 3) g.moving = true;
      if (!g.moving) {
        if (release) {
          Out o = out_code(24);
          o.first = g.row, o.second = g.direction;
          set_tool(a, o);
        }
        return;
      }
      auto t = board.attach_near(true, g.row, p.x, p.y, zoom);
      std::optional<int> side;
      if (t) side = board.side_at(*t, p.x, p.y);
      if (!release) {
        std::vector<board::ChromePath> chrome{{{g.anchor, p}, style.connector, 2 / zoom}};
        if (t) {
          auto dots = board.magnet_dots(*t, side, style.connector, zoom);
          chrome.insert(chrome.end(), dots.begin(), dots.end());
        }
        a.tool_chrome = std::move(chrome);
        Out o = out_code(23);
        o.first = opt(t);
        o.box[0] = p.x, o.box[1] = p.y;
        set_tool(a, o);
        return;
      }
      a.tool_chrome = std::vector<board::ChromePath>{};
      Out o = out_code(25);
      o.first = opt(t), o.second = g.row;
      o.box[0] = p.x, o.box[1] = p.y, o.box[2] = opt(side);
      set_tool(a, o);
      return;
    }
    case DragRole::Laser:
      if (!release) laser_points.push_back({p.x, p.y, clock()});
      a.laser = release ? 3 : 2;
      a.laser_point = p;
      return;
    case DragRole::Builder:
      return;  // no shape builder in this library yet: the gesture just ends
  }
}

}  // namespace zefra_app::input
