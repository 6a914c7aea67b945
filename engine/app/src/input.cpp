// Routing of one event, the camera gestures, key release, tool change, cursor and the pixel-tool
// forwarding of the input state machine.
#include "zefra_app/input.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zefra_app::input {

namespace {

constexpr double kMinZoom = 0.002, kMaxZoom = 40;

double clamp_zoom(double z) { return std::clamp(z, kMinZoom, kMaxZoom); }

// Camera that keeps the board point under view point v fixed when the zoom changes.
board::Camera zoom_about(double cam_x, double cam_y, double zoom, Point v, double new_zoom) {
  new_zoom = clamp_zoom(new_zoom);
  return {cam_x + v.x / zoom - v.x / new_zoom, cam_y + v.y / zoom - v.y / new_zoom, new_zoom};
}

std::string valid_utf8(const char* text) {
  std::string out;
  if (!text) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    unsigned char c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) ok = (s[i + k] >> 6) == 2;
    if (ok) {
      out.append(text + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

Point InputEvent::board_point() const {
  if (at) return *at;
  return {cam_x + view.x / zoom, cam_y + view.y / zoom};
}

InputEvent from_c(const CeEvent& c, const char* text) {
  InputEvent e;
  e.kind = c.kind >= 0 && c.kind < 13 ? c.kind : CE_KIND_CURSOR;
  bool known_stage = (c.stage >= 0 && c.stage <= 14) || (c.stage >= 50 && c.stage <= 52);
  e.stage = known_stage ? c.stage : CE_STAGE_SELECT;
  e.button = uint8_t(c.button);
  e.clicks = c.clicks;
  e.key = uint16_t(c.key);
  e.tool = uint8_t(c.tool);
  e.view = {c.view[0], c.view[1]};
  e.delta = {c.delta[0], c.delta[1]};
  e.cam_x = c.camera[0];
  e.cam_y = c.camera[1];
  e.zoom = c.zoom;
  e.width = c.size[0];
  e.height = c.size[1];
  e.mods = c.mods;
  e.context = c.context;
  e.selected = c.selected;
  if (c.label >= 0) e.label = c.label;
  if (c.has_at) e.at = Point{c.at[0], c.at[1]};
  e.chars = valid_utf8(text);
  return e;
}

App::App() : snap_provider(snap::board_provider()) {
  clock = [] {
    static const auto origin = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
  };
}

int App::gesture_code() const {
  if (draw_) {
    using R = draw::Drag::Role;
    if (draw_->role == R::EndDrag || draw_->role == R::Bend || draw_->role == R::Flow) return 6;
    return 5;
  }
  if (!drag_) return 0;
  switch (drag_->kind) {
    case Drag::Kind::Move: return 1;
    case Drag::Kind::Marquee: return 2;
    case Drag::Kind::Pan: return drag_->pan_kind == 2 ? 3 : 4;
    case Drag::Kind::Zoom: return 4;
    case Drag::Kind::Resize: return 11;
    case Drag::Kind::Rotate: return 12;
    case Drag::Kind::Spacing: return 13;
    case Drag::Kind::SmartGap: return 14;
    case Drag::Kind::SmartSlot: return 15;
    case Drag::Kind::CornerRadius: return 16;
  }
  return 0;
}

Answer App::input(const InputEvent& e, const std::vector<uint32_t>& rows) {
  Answer a;
  a.point = e.board_point();
  if (e.stage == CE_STAGE_PIXEL) {
    pixel_forward(e, a);
    a.gesture = gesture_code();
    return a;
  }
  const bool drag_or_up = e.kind == CE_KIND_DRAG || e.kind == CE_KIND_UP;
  if (plugin_stroke_ && drag_or_up) {
    if (plugin_tool)
      plugin_step(e, a);
    else plugin_stroke_.reset();
    a.gesture = plugin_stroke_ ? 4 : 0;
    return a;
  }
  if (draw_ && drag_or_up) {
    draw_step(e, a);
  } else if (drag_or_up && (e.stage == CE_STAGE_CROP || crop_holds())) {
    a.handled = true;
    crop_step(e, a);
  } else {
    switch (e.kind) {
      case CE_KIND_DOWN: down(e, a); break;
      case CE_KIND_DRAG: dragged(e, a); break;
      case CE_KIND_UP: up(e, rows, a); break;
      case CE_KIND_MOVE:
        moved_pointer(e, a);
        if (plugin_active(e)) plugin_hover(e, a);
        break;
      case CE_KIND_SCROLL: scroll(e, a); break;
      case CE_KIND_MAGNIFY:
        a.camera = zoom_about(e.cam_x, e.cam_y, e.zoom, e.view, e.zoom * (1 + e.delta.x));
        a.handled = true;
        break;
      case CE_KIND_KEY:
        if (e.stage == CE_STAGE_FILL_CROP) {
          fill_crop_key(e.key, a);
          break;
        }
        if (plugin_active(e) && plugin_key(e, a)) break;
        key_down(e, a);
        break;
      case CE_KIND_KEY_UP: key_up(e, a); break;
      case CE_KIND_FLAGS: {
        std::optional<Point> p;
        if (!e.ctx(CE_CTX_NO_POINTER)) p = a.point;
        update_measures(e, p, e.option(), a);
        update_hover(e, p, a);
        if (zoom_key_ || e.tool == kZoomTool) a.cursor = cursor(e, a);
        a.handled = true;
        break;
      }
      case CE_KIND_TOOL: {
        if (e.tool == kPluginTool && e.key != kPluginTool) set_plugin_tool(std::nullopt);
        if (e.key >= 2 && e.selected != 0) change_selection(0, {}, a);
        a.cursor = cursor(e, a);
        a.handled = true;
        break;
      }
      case CE_KIND_HOVER: {
        hover_state_ = HoverState::Forgotten;
        std::optional<Point> p;
        if (!e.ctx(CE_CTX_NO_POINTER)) p = a.point;
        update_hover(e, p, a);
        a.handled = true;
        break;
      }
      case CE_KIND_MEASURE: {
        std::optional<Point> p;
        if (!e.ctx(CE_CTX_NO_POINTER)) p = a.point;
        update_measures(e, p, e.option(), a);
        a.handled = true;
        break;
      }
      default:
        a.cursor = cursor(e, a);
        a.handled = true;
    }
  }
  a.gesture = plugin_stroke_ ? 4 : gesture_code();
  crop_cursor(e, a);
  return a;
}

void App::down(const InputEvent& e, Answer& a) {
  if (e.stage == CE_STAGE_RESET) {
    if (e.button != 0) return;
    draw_.reset();
    pixel_awaiting_ = pixel_first_press_ = false;
    hover_state_ = HoverState::Forgotten;
    if (outline_sent_) {
      outline_sent_.reset();
      a.hover = 1;
    }
    if (measures_sent_) {
      measures_sent_.reset();
      a.measures = std::vector<double>{};
    }
    return;
  }
  auto start_pan = [&](int kind) {
    Drag d;
    d.kind = Drag::Kind::Pan;
    d.pan_kind = kind;
    d.last_view = e.view;
    drag_ = d;
    a.handled = true;
  };
  if (e.button == 1) {
    if (e.ctx(CE_CTX_SECONDARY_PANS)) start_pan(3);
    return;
  }
  if (e.button == 2) {
    start_pan(2);
    a.gesture_name = "pan";
    return;
  }
  switch (e.stage) {
    case CE_STAGE_NAVIGATE: {
      if (zoom_key_ || (e.tool == kZoomTool && !space_)) {
        Drag d;
        d.kind = Drag::Kind::Zoom;
        d.press_view = e.view;
        d.press_cam = {e.cam_x, e.cam_y, e.zoom};
        drag_ = d;
        a.gesture_name = "zoom";
        a.handled = true;
        return;
      }
      if (!space_ && plugin_active(e)) {
        if (!e.ctx(CE_CTX_VIEW_ONLY)) plugin_down(e, a);
        return;
      }
      if (!space_ && !e.ctx(CE_CTX_VIEW_ONLY)) return;
      space_used_ = true;
      start_pan(1);
      return;
    }
    case CE_STAGE_HAND:
      if (e.tool == kHand) {
        start_pan(0);
        a.gesture_name = "hand";
      }
      return;
    case CE_STAGE_ELEMENT: press_element(e, a); return;
    case CE_STAGE_DEEPER: press_deeper(e, a); return;
    case CE_STAGE_LINE_END: end_down(e, a); return;
    case CE_STAGE_PLUS: plus_down(e, a); return;
    case CE_STAGE_LINK: link_down(e, a); return;
    case CE_STAGE_DRAW: draw_down(e, a); return;
    case CE_STAGE_FLOW: flow_down(e, a); return;
    case CE_STAGE_PIXEL: return;
    case CE_STAGE_SPACING: press_spacing(e, a); return;
    case CE_STAGE_CORNER: press_corner(e, a); return;
    case CE_STAGE_CROP: crop_down(e, a); return;
    case CE_STAGE_FILL_CROP: fill_crop_down(e, a); return;
    case CE_STAGE_GRADIENT: gradient_down(e, a); return;
    case CE_STAGE_BUILDER: return;  // the shape builder is not built in this library yet
    default: press_select(e, a); return;
  }
}

void App::dragged(const InputEvent& e, Answer& a) {
  if (!drag_) return;
  Drag& d = *drag_;
  switch (d.kind) {
    case Drag::Kind::Move: move_drag(e, a); return;
    case Drag::Kind::Marquee: marquee_drag(e, a); return;
    case Drag::Kind::Resize: resize_drag(e, d, a); return;
    case Drag::Kind::Rotate: rotate_drag(e, d, a); return;
    case Drag::Kind::CornerRadius:
    case Drag::Kind::Spacing:
    case Drag::Kind::SmartGap:
    case Drag::Kind::SmartSlot: chrome_drag(e, d, a); return;
    case Drag::Kind::Pan: {
      double nx = e.cam_x - (e.view.x - d.last_view.x) / e.zoom;
      double ny = e.cam_y - (e.view.y - d.last_view.y) / e.zoom;
      d.last_view = e.view;
      d.moved = true;
      if (d.pan_kind == 3) a.cursor = 4;
      a.camera = board::Camera{nx, ny, e.zoom};
      return;
    }
    case Drag::Kind::Zoom: {
      double dx = e.view.x - d.press_view.x, dy = e.view.y - d.press_view.y;
      if (!d.started && std::hypot(dx, dy) < 3) return;
      d.started = true;
      double z = clamp_zoom(d.press_cam.zoom * std::pow(2.0, (dx - dy) / 100));
      a.camera = board::Camera{d.press_cam.x + d.press_view.x / d.press_cam.zoom - d.press_view.x / z,
                               d.press_cam.y + d.press_view.y / d.press_cam.zoom - d.press_view.y / z,
                               z};
      return;
    }
    default: return;
  }
}

void App::up(const InputEvent& e, const std::vector<uint32_t>& rows, Answer& a) {
  if (!drag_) return;
  Drag d = std::move(*drag_);
  drag_.reset();
  a.handled = true;
  switch (d.kind) {
    case Drag::Kind::Move: move_up(e, d, a); return;
    case Drag::Kind::Marquee: marquee_up(e, d, rows, a); return;
    case Drag::Kind::Resize:
    case Drag::Kind::Rotate: transform_up(e, d, a); return;
    case Drag::Kind::CornerRadius:
    case Drag::Kind::Spacing:
    case Drag::Kind::SmartGap:
    case Drag::Kind::SmartSlot: chrome_up(e, d, a); return;
    case Drag::Kind::Pan:
      if (d.pan_kind == 3) {
        a.cursor = 0;
        if (!d.moved) a.action.kind = Action::Kind::ContextMenu;
      } else {
        a.ended = true;
      }
      return;
    case Drag::Kind::Zoom:
      if (!d.started) {
        double z = e.zoom * (e.option() ? 0.5 : 2);
        a.camera = zoom_about(e.cam_x, e.cam_y, e.zoom, e.view, z);
      }
      a.ended = true;
      a.cursor = cursor(e, a);
      return;
    default: return;
  }
}

void App::scroll(const InputEvent& e, Answer& a) {
  a.handled = true;
  const bool zoom_mod = e.control() || e.command();
  if (e.ctx(CE_CTX_MOUSE_WHEEL)) {
    if (!e.ctx(CE_CTX_WHEEL_PANS) || zoom_mod) {
      a.camera = zoom_about(e.cam_x, e.cam_y, e.zoom, e.view, e.zoom * std::pow(1.0015, 10 * e.delta.y));
    } else if (e.shift()) {
      a.camera = board::Camera{e.cam_x - 10 * e.delta.y / e.zoom, e.cam_y, e.zoom};
    } else {
      a.camera = board::Camera{e.cam_x, e.cam_y - 10 * e.delta.y / e.zoom, e.zoom};
    }
    return;
  }
  if (zoom_mod) {
    a.camera = zoom_about(e.cam_x, e.cam_y, e.zoom, e.view, e.zoom * std::pow(1.0015, e.delta.y));
  } else {
    a.camera = board::Camera{e.cam_x - e.delta.x / e.zoom, e.cam_y - e.delta.y / e.zoom, e.zoom};
  }
}

void App::key_up(const InputEvent& e, Answer& a) {
  std::string lower = e.chars;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "z" || (e.chars.empty() && e.key == 6)) {
    if (zoom_key_) {
      zoom_key_ = false;
      a.handled = true;
      if (!(drag_ && drag_->kind == Drag::Kind::Zoom)) a.cursor = cursor(e, a);
    }
    return;
  }
  if (e.key != 49) return;
  a.handled = true;
  space_ = false;
  a.space_pan = false;
  a.cursor = cursor(e, a);
  if (space_used_) return;
  std::vector<uint32_t> sel = board.selected_indices();
  auto command = [&](const char* name) {
    a.action.kind = Action::Kind::Command;
    a.action.name = name;
  };
  for (uint32_t r : sel) {
    uint8_t k = board.items[r].kind;
    if (k == board::kVideo || k == board::kGif) return command("playPause");
  }
  if (e.selected != 1 || sel.size() != 1) return;
  switch (board.items[sel[0]].kind) {
    case board::kAudio: return command("playPause");
    case board::kFile: return command("quickLook");
    case board::kModel: return command("openModel");
    default: return;
  }
}

int App::cursor(const InputEvent& e, Answer& a) {
  if (plugin_active(e) && !space_) return plugin_tool->cursor;
  if (zoom_key_ || (e.tool == kZoomTool && !space_)) return e.option() ? 14 : 13;
  if (space_ || e.tool == kHand) {
    if (drag_ && drag_->kind == Drag::Kind::Pan && drag_->pan_kind <= 1) return 4;
    return e.ctx(CE_CTX_TOOL_DRAG) ? 4 : 3;
  }
  if (e.tool == kTextTool) return 2;
  if (e.tool != kSelect) return 1;
  a.select_cursor = true;
  if (auto pill = spacing_hit(e)) return pill->orientation == 0 ? 7 : 6;
  if (auto t = tidy_rect(e)) {
    board::Rect r = t->normalized();
    if (transform::inside(r.x, r.y, r.w, r.h, e.view.x, e.view.y)) return 5;
  }
  board::Grip g = board.grip_hit({e.cam_x, e.cam_y, e.zoom}, e.selected, e.view.x, e.view.y);
  if (g.kind == board::Grip::Kind::None) return 0;
  if (g.kind == board::Grip::Kind::Rotate) return 8;
  // Each 45 degrees of rotation moves to the next of the four resize cursors 9 to 12.
  const bool odd = g.index % 2 == 1;
  const int c = g.kind == board::Grip::Kind::Corner ? (odd ? 1 : 3) : (odd ? 2 : 0);
  const double steps = std::round(g.frame.angle / (M_PI / 4));
  const int64_t k = std::isfinite(steps) ? int64_t(std::fmod(steps, 4.0)) : 0;
  return 9 + int((c + k % 4 + 8) % 4);
}

void App::pixel_forward(const InputEvent& e, Answer& a) {
  uint32_t mods = (e.shift() ? 1u : 0u) | (e.option() ? 2u : 0u) | (e.command() ? 4u : 0u) |
                  (e.control() ? 8u : 0u);
  int clicks = std::max(e.clicks, 1);
  auto send = [&](int sub, int phase) {
    a.action.kind = Action::Kind::Pixel;
    a.action.pixel = PixelEvent{sub, phase, mods, clicks, a.point, false, 0};
  };
  const bool pixel_tool = e.tool >= kMaskBrush && e.tool <= kCloneStamp;
  if (e.kind == CE_KIND_DRAG || e.kind == CE_KIND_UP) {
    if (pixel_stroke_ && pixel_open) {
      a.handled = true;
      send(3, e.kind == CE_KIND_DRAG ? 1 : 2);
      if (e.kind == CE_KIND_UP) pixel_stroke_ = false;
    }
    return;
  }
  if (e.kind == CE_KIND_KEY || e.kind == CE_KIND_KEY_UP) {
    if (pixel_open && (pixel_tool || pixel_enabled)) {
      send(4, 0);
      a.action.pixel.pressed = e.kind == CE_KIND_KEY;
    }
    return;
  }
  if (e.kind != CE_KIND_DOWN) return;
  auto on_element = [&] {
    if (e.tool == kMaskBrush && !pixel_ready && !pixel_first_press_) {
      pixel_first_press_ = true;
      send(2, 0);
      return;
    }
    pixel_stroke_ = true;
    send(3, 0);
  };
  if (pixel_enabled && pixel_open) {
    pixel_stroke_ = true;
    send(3, 0);
    return;
  }
  if (!pixel_tool) return;
  a.handled = true;
  if (e.label && board.has_row(*e.label) && pixel_open &&
      board.items[size_t(*e.label)].id == pixel_id)
    return on_element();
  if (!pixel_awaiting_) {
    pixel_awaiting_ = true;
    std::optional<uint32_t> r = board.hit(a.point.x, a.point.y, e.zoom);
    if (!r) {
      pixel_awaiting_ = false;
      send(0, 0);
    } else {
      send(1, 0);
      a.action.pixel.row = *r;
    }
    return;
  }
  if (!pixel_open) {
    pixel_awaiting_ = false;
    send(0, 0);
    return;
  }
  on_element();
}

namespace {
void copy_name(char (&dst)[32], const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 31);
  std::memcpy(dst, s.data(), n);
  dst[n] = 0;
}
}  // namespace

uint32_t action_code(Action::Kind k) {
  switch (k) {
    case Action::Kind::None: return CE_ACTION_NONE;
    case Action::Kind::Op: return CE_ACTION_OPERATION;
    case Action::Kind::Duplicate: return CE_ACTION_DUPLICATE;
    case Action::Kind::Moved: return CE_ACTION_MOVE_ENDED;
    case Action::Kind::Open: return CE_ACTION_RENAME_FRAME;
    case Action::Kind::ContextMenu: return CE_ACTION_CONTEXT_MENU;
    case Action::Kind::Command: return CE_ACTION_PERFORM;
    case Action::Kind::KeyPassed: return CE_ACTION_PASS_KEY;
    case Action::Kind::Tool: return CE_ACTION_DRAW;
    case Action::Kind::Crop: return CE_ACTION_CROP;
    case Action::Kind::Pixel: return CE_ACTION_PIXEL;
  }
  return CE_ACTION_NONE;
}

void to_c(const Answer& a, CeAnswer& o) {
  std::memset(&o, 0, sizeof o);
  o.handled = a.handled ? 1 : 0;
  o.cursor = a.cursor;
  o.cursor_hover = a.select_cursor ? 1 : 0;
  o.gesture = uint32_t(a.gesture);
  o.at[0] = a.point.x;
  o.at[1] = a.point.y;
  o.action_code = ~0u;
  uint32_t f = 0;
  if (a.camera) {
    f |= CE_FLAG_CAMERA;
    o.camera[0] = a.camera->x, o.camera[1] = a.camera->y, o.camera[2] = a.camera->zoom;
  }
  if (a.drag_offset) f |= CE_FLAG_DRAG, o.drag[0] = a.drag_offset->x, o.drag[1] = a.drag_offset->y;
  if (a.hover != 0) f |= CE_FLAG_HOVER | (a.hover == 2 && a.hover_outline.closed ? CE_FLAG_HOVER_CLOSED : 0);
  if (a.measures) f |= CE_FLAG_MEASURES;
  if (a.selection_rows) {
    const uint32_t mode = uint32_t(a.selection_mode.value_or(0)) & 0xFFu;
    f |= CE_FLAG_SELECTION | (mode << CE_FLAG_SELECTION_MODE_SHIFT);
  }
  if (a.carried) f |= CE_FLAG_CARRIED;
  if (a.began || a.gesture_name) {
    f |= CE_FLAG_GESTURE_BEGIN;
    if (a.gesture_name) copy_name(o.gesture_name, *a.gesture_name);
  }
  if (a.ended) f |= CE_FLAG_GESTURE_END;
  if (a.tool_switch) f |= CE_FLAG_TOOL, o.tool = uint32_t(*a.tool_switch);
  if (a.scale_mode) f |= CE_FLAG_SET_SCALE_TOOL | (*a.scale_mode ? CE_FLAG_SCALE_TOOL : 0);
  if (a.space_pan) f |= CE_FLAG_SET_SPACE | (*a.space_pan ? CE_FLAG_SPACE : 0);
  if (a.selection_transform) {
    o.xform_state = CE_XFORM_SET;
    std::copy_n(a.selection_transform->data(), 8, o.xform);
  }

  const Action& act = a.action;
  o.action = action_code(act.kind);
  switch (act.kind) {
    case Action::Kind::Op:
      copy_name(o.name, act.name);
      for (size_t i = 0; i < act.numbers.size() && i < 8; ++i) o.nums[i] = act.numbers[i];
      break;
    case Action::Kind::Command:
      copy_name(o.name, act.name);
      if (act.numbers.size() > 0) o.pair[0] = act.numbers[0];
      if (act.numbers.size() > 1) o.pair[1] = act.numbers[1];
      break;
    case Action::Kind::Moved:
      o.box[0] = act.point.x, o.box[1] = act.point.y, o.box[2] = act.dx, o.box[3] = act.dy;
      if (act.live) f |= CE_FLAG_MOVE_CORE;
      break;
    case Action::Kind::Open: o.action_code = act.row; break;
    case Action::Kind::Tool:
    case Action::Kind::Crop: draw::encode(act.out, o); break;
    case Action::Kind::Pixel: {
      // Session steps by their record code: 0 pointer, 1 first mask press, 2 open on the row in
      // box[0], 3 no target, 4 key.
      static constexpr uint32_t kStepCode[] = {3, 2, 1, 0, 4};
      const int sub = act.pixel.sub;
      o.action_code = sub >= 0 && sub <= 4 ? kStepCode[sub] : 3;
      if (o.action_code == 2) o.box[0] = double(act.pixel.row);
      break;
    }
    default: break;
  }
  o.flags = f;
}

std::vector<double> action_list(const Answer& a) {
  std::vector<double> out;
  const std::vector<double>& n = a.action.numbers;
  if (a.action.kind == Action::Kind::Op && n.size() > 8) out.assign(n.begin() + 8, n.end());
  for (uint32_t r : a.ring_marks) out.push_back(double(r));
  return out;
}

}  // namespace zefra_app::input
