#include "zefra_app/plugintool.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "zefra_app/input.hpp"

namespace zefra_app::plugintool {

using board::Point;
using nlohmann::json;

std::optional<ToolDescription> ToolDescription::from_json(const json& v,
                                                          std::array<float, 4> colour) {
  if (!v.is_object()) return std::nullopt;
  auto id = v.find("id");
  if (id == v.end() || !id->is_string() || id->get_ref<const std::string&>().empty()) return std::nullopt;
  ToolDescription s;
  s.id = id->get<std::string>();
  s.colour = colour;
  if (auto g = v.find("gesture"); g != v.end() && g->is_string()) {
    static const char* const names[] = {"point", "rect", "line", "lasso", "stroke", "hover"};
    const std::string& name = g->get_ref<const std::string&>();
    auto f = std::find(std::begin(names), std::end(names), name);
    if (f == std::end(names)) return std::nullopt;
    s.gesture = uint8_t(f - std::begin(names));
  }
  if (auto c = v.find("cursor"); c != v.end() && c->is_string()) {
    const std::string& name = c->get_ref<const std::string&>();
    s.cursor = name == "arrow" ? 0 : name == "text" ? 2 : name == "hand" ? 3 : name == "pointer" ? 5 : 1;
  }
  if (auto st = v.find("sticky"); st != v.end() && st->is_boolean()) s.sticky = st->get<bool>();
  return s;
}

std::optional<ToolDescription> ToolDescription::from_text(std::string_view text,
                                                          std::array<float, 4> colour) {
  auto v = quadrel_doc::json_io::parse(text);
  if (!v) return std::nullopt;
  return from_json(*v, colour);
}

namespace {
double round2(double v) { return std::round(v * 100) / 100; }
json num2(double v) { return std::isfinite(v) ? json(round2(v)) : json(nullptr); }

std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool hidden_ancestry(board::Board& b, uint32_t row) {
  if (b.items[row].has(board::kHidden)) return true;
  std::optional<uint32_t> p = b.parent(row);
  for (int i = 0; p && i < 31; ++i) {
    if (b.items[*p].has(board::kHidden)) return true;
    p = b.parent(*p);
  }
  return false;
}

bool in_polygon(const std::vector<Point>& poly, double x, double y) {
  if (poly.size() < 3) return false;
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const Point& a = poly[i];
    const Point& c = poly[j];
    if ((a.y > y) != (c.y > y) && x < (c.x - a.x) * (y - a.y) / (c.y - a.y) + a.x) in = !in;
  }
  return in;
}

board::Rect bounds_of(const std::vector<Point>& pts) {
  double x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
  for (const Point& p : pts) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

json pt(double x, double y) { return json::array({num2(x), num2(y)}); }

std::string svg(const std::vector<Point>& points, bool closed) {
  std::string s;
  for (size_t i = 0; i < points.size(); ++i) {
    s += i == 0 ? "M" : "L";
    s += shortest(points[i].x) + " " + shortest(points[i].y);
  }
  if (closed) s += "Z";
  return s;
}

Point snap45(double ax, double ay, double bx, double by) {
  const double len = std::hypot(bx - ax, by - ay);
  const double ang = std::round(std::atan2(by - ay, bx - ax) / (M_PI / 4)) * (M_PI / 4);
  return {ax + len * std::cos(ang), ay + len * std::sin(ang)};
}

std::vector<std::string> ids_inside(board::Board& b, const board::Rect& query, Test test,
                                    const board::Rect& rect, const std::vector<Point>& polygon) {
  std::vector<std::string> out;
  for (uint32_t r : b.grid.query(query)) {
    if (r >= b.size() || hidden_ancestry(b, r)) continue;
    const board::Rect box = board::bounding_box(b.items[r]).normalized();
    bool pass;
    if (test == Test::BoxInside) {
      pass = board::covers(rect, box);
    } else {
      pass = in_polygon(polygon, box.x, box.y) && in_polygon(polygon, box.x + box.w, box.y) &&
             in_polygon(polygon, box.x + box.w, box.y + box.h) && in_polygon(polygon, box.x, box.y + box.h);
    }
    if (pass) out.push_back(b.items[r].id);
  }
  return out;
}

std::vector<std::string> ids_crossed(board::Board& b, const std::vector<Point>& points, double t) {
  std::vector<std::string> out;
  if (points.empty()) return out;
  board::Rect q = bounds_of(points);
  q = {q.x - t, q.y - t, q.w + 2 * t, q.h + 2 * t};
  for (uint32_t r : b.grid.query(q)) {
    if (r >= b.size() || hidden_ancestry(b, r)) continue;
    const board::Rect box = board::bounding_box(b.items[r]).normalized();
    for (const Point& p : points) {
      if (p.x < box.x - t || p.x > box.x + box.w + t || p.y < box.y - t || p.y > box.y + box.h + t) continue;
      if (hit::touches(b.items[r], p.x, p.y, t)) {
        out.push_back(b.items[r].id);
        break;
      }
    }
  }
  return out;
}

}  // namespace zefra_app::plugintool

namespace zefra_app::input {

using namespace plugintool;
using nlohmann::json;

namespace {

json event_base(const ToolDescription& s, const InputEvent& e, const char* phase) {
  return json{{"tool", s.id}, {"phase", phase}, {"shift", e.shift()}, {"option", e.option()},
              {"command", e.command()}};
}

json id_or_null(board::Board& b, std::optional<uint32_t> r) {
  return r ? json(b.items[*r].id) : json(nullptr);
}

// The rectangle of a rect gesture: from the start to p, square with Shift.
board::Rect gesture_rect(Point start, Point p, bool shift) {
  double dx = p.x - start.x, dy = p.y - start.y;
  if (shift) {
    const double m = std::max(std::abs(dx), std::abs(dy));
    dx = std::copysign(m, dx), dy = std::copysign(m, dy);
  }
  return {std::min(start.x, start.x + dx), std::min(start.y, start.y + dy), std::abs(dx), std::abs(dy)};
}

std::array<float, 4> with_alpha(std::array<float, 4> c, float a) {
  c[3] = a;
  return c;
}

}  // namespace

void App::set_plugin_tool(std::optional<plugintool::ToolDescription> description) {
  if (plugin_tool) {
    InputEvent none;
    if (plugin_stroke_) plugin_events.push_back(event_base(*plugin_tool, none, "cancel").dump());
    plugin_events.push_back(event_base(*plugin_tool, none, "leave").dump());
  }
  plugin_stroke_.reset();
  plugin_hover_id_.reset();
  plugin_shapes.v.clear();
  plugin_paths.clear();
  plugin_tool = std::move(description);
  if (plugin_tool) plugin_events.push_back(event_base(*plugin_tool, InputEvent{}, "enter").dump());
}

void App::plugin_down(const InputEvent& e, Answer& a) {
  if (!plugin_tool || e.button != 0) return;
  a.handled = true;
  a.cursor = plugin_tool->cursor;
  if (plugin_tool->gesture == kHover) return;
  const Point p = e.board_point();
  plugin_stroke_ = PluginStroke{{p}, p, std::max(e.zoom, 1e-6), false};
  json ev = event_base(*plugin_tool, e, "start");
  ev["point"] = pt(p.x, p.y);
  ev["hit"] = id_or_null(board, board.hit(p.x, p.y, e.zoom));
  plugin_events.push_back(ev.dump());
  a.gesture_name = "plugin";
  plugin_feedback(e, p);
}

void App::plugin_hover(const InputEvent& e, Answer& a) {
  const Point p = e.board_point();
  auto r = board.hit(p.x, p.y, e.zoom);
  plugin_hover_id_ = r ? std::optional<std::string>(board.items[*r].id) : std::nullopt;
  json ev = event_base(*plugin_tool, e, "hover");
  ev["point"] = pt(p.x, p.y);
  ev["hit"] = id_or_null(board, r);
  plugin_events.push_back(ev.dump());
  a.cursor = plugin_tool->cursor;
  a.handled = true;
}

bool App::plugin_key(const InputEvent& e, Answer& a) {
  if (e.key == 53) {
    if (plugin_stroke_) {
      plugin_stroke_.reset();
      plugin_events.push_back(event_base(*plugin_tool, e, "cancel").dump());
      plugin_shapes.v.clear();
      plugin_paths.clear();
    } else {
      a.tool_switch = 0;
    }
    a.handled = true;
    return true;
  }
  json ev = event_base(*plugin_tool, e, "key");
  ev["key"] = e.chars;
  ev["code"] = e.key;
  plugin_events.push_back(ev.dump());
  return false;
}

void App::plugin_step(const InputEvent& e, Answer& a) {
  PluginStroke& g = *plugin_stroke_;
  const ToolDescription& s = *plugin_tool;
  Point p = e.board_point();
  const double z = g.zoom;
  if (z * std::hypot(p.x - g.start.x, p.y - g.start.y) > 3) g.moved = true;
  const bool path_kind = s.gesture == kLasso || s.gesture == kStroke;
  if (path_kind && (g.points.empty() ||
                    z * std::hypot(p.x - g.points.back().x, p.y - g.points.back().y) >= 2))
    g.points.push_back(p);
  if (e.kind == CE_KIND_DRAG) {
    json ev = event_base(s, e, "move");
    ev["point"] = pt(p.x, p.y);
    ev["from"] = pt(g.start.x, g.start.y);
    plugin_events.push_back(ev.dump());
    plugin_feedback(e, p);
    return;
  }
  PluginStroke done = std::move(g);
  plugin_stroke_.reset();
  json ev = event_base(s, e, "end");
  ev["from"] = pt(done.start.x, done.start.y);
  ev["moved"] = done.moved;
  auto points_json = [&] {
    json list = json::array();
    for (const Point& q : done.points) list.push_back(pt(q.x, q.y));
    return list;
  };
  switch (s.gesture) {
    case kPoint: ev["hit"] = id_or_null(board, board.hit(p.x, p.y, e.zoom)); break;
    case kRect: {
      board::Rect r = gesture_rect(done.start, p, e.shift());
      ev["rect"] = json::array({num2(r.x), num2(r.y), num2(r.w), num2(r.h)});
      ev["ids"] = ids_inside(board, r, Test::BoxInside, r, {});
      break;
    }
    case kLine: {
      if (e.shift()) p = snap45(done.start.x, done.start.y, p.x, p.y);
      ev["to"] = pt(p.x, p.y);
      ev["length"] = num2(std::hypot(p.x - done.start.x, p.y - done.start.y));
      ev["angle"] = num2(std::atan2(p.y - done.start.y, p.x - done.start.x) * 180 / M_PI);
      ev["hitFrom"] = id_or_null(board, board.hit(done.start.x, done.start.y, e.zoom));
      ev["hitTo"] = id_or_null(board, board.hit(p.x, p.y, e.zoom));
      break;
    }
    case kLasso:
    case kStroke: {
      if (done.points.empty() || !(done.points.back() == p)) done.points.push_back(p);
      ev["points"] = points_json();
      if (s.gesture == kLasso) {
        const board::Rect q = bounds_of(done.points);
        ev["ids"] = ids_inside(board, q, Test::CornersInPolygon, q, done.points);
      } else {
        ev["ids"] = ids_crossed(board, done.points, 4 / z);
      }
      break;
    }
    default: break;
  }
  ev["point"] = pt(p.x, p.y);
  plugin_events.push_back(ev.dump());
  plugin_shapes.v.clear();
  plugin_paths.clear();
  a.ended = true;
  a.handled = true;
  if (!s.sticky) a.tool_switch = 0;
}

void App::plugin_feedback(const InputEvent& e, Point p) {
  plugin_shapes.v.clear();
  plugin_paths.clear();
  if (!plugin_stroke_ || !plugin_tool) return;
  const PluginStroke& g = *plugin_stroke_;
  const auto C = plugin_tool->colour;
  switch (plugin_tool->gesture) {
    case kRect: {
      crop::Style st;
      st.width = 1;
      st.stroke = C;
      st.fill = with_alpha(C, 0.08f);
      plugin_shapes.rect(gesture_rect(g.start, p, e.shift()), st);
      return;
    }
    case kLine: {
      if (e.shift()) p = snap45(g.start.x, g.start.y, p.x, p.y);
      plugin_shapes.line(C, g.start.x, g.start.y, p.x, p.y, 1.5);
      const std::array<float, 4> white = {1, 1, 1, 1};
      plugin_shapes.dot(white, C, g.start.x, g.start.y, 6, 1.5);
      plugin_shapes.dot(white, C, p.x, p.y, 6, 1.5);
      return;
    }
    case kLasso: {
      std::vector<Point> pts = g.points;
      pts.push_back(p);
      plugin_paths.push_back({svg(pts, true), with_alpha(C, 0.08f), C, 1.5});
      return;
    }
    case kStroke: {
      if (g.points.size() <= 1) {
        plugin_shapes.dot(C, std::nullopt, g.start.x, g.start.y, 6, 0);
        return;
      }
      std::vector<Point> pts = g.points;
      pts.push_back(p);
      plugin_paths.push_back({svg(pts, false), {0, 0, 0, 0}, C, 3});
      return;
    }
    default: return;
  }
}

}  // namespace zefra_app::input
