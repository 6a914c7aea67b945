// The canvas input state machine of one engine. The engine's input export converts each CeEvent
// into an InputEvent and calls App::input under its input lock; the answer carries the camera, move
// and transform previews, selection changes, guides and chrome, the cursor, the gesture code and at
// most one action for the shell. No threads, no I/O; time comes from the clock the owner sets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zefra_app/board.hpp"
#include "zefra_app/ce_input.h"
#include "zefra_app/crop.hpp"
#include "zefra_app/draw.hpp"
#include "zefra_app/plugintool.hpp"
#include "zefra_app/small.hpp"
#include "zefra_app/snap.hpp"

namespace zefra_app::input {

using board::Point;

struct InputEvent {
  int32_t kind = CE_KIND_CURSOR;
  int32_t stage = CE_STAGE_SELECT;
  uint8_t button = 0;
  int32_t clicks = 1;
  uint16_t key = 0;
  uint8_t tool = 0;
  Point view, delta;
  double cam_x = 0, cam_y = 0, zoom = 1;
  double width = 0, height = 0;
  uint64_t mods = 0, context = 0, selected = 0;
  std::optional<int64_t> label;
  std::optional<Point> at;
  std::string chars;

  bool shift() const { return mods & CE_MOD_SHIFT; }
  bool option() const { return mods & CE_MOD_OPTION; }
  bool command() const { return mods & CE_MOD_COMMAND; }
  bool control() const { return mods & CE_MOD_CONTROL; }
  bool ctx(uint64_t bit) const { return context & bit; }
  // The board point: `at` when given, else camera + view / zoom.
  Point board_point() const;
};

// The library's event from the C record and its optional UTF-8 text.
InputEvent from_c(const CeEvent& e, const char* text);

// Tool indexes in the shell's order.
enum Tool : uint8_t {
  kSelect = 0, kHand, kDraw, kEmoji, kLaser, kEraser, kFrameTool, kNoteTool, kRectangleTool,
  kEllipseTool, kDiamondTool, kArrowTool, kLineTool, kTextTool, kWebTool, kPen, kPolygonTool,
  kStarTool, kMaskBrush, kSpotHeal, kCloneStamp, kConnector, kZoomTool, kPluginTool
};

struct PixelEvent {
  int32_t sub = 0;    // 0 no target, 1 open on a row, 2 first mask press, 3 pointer, 4 key
  int32_t phase = 0;  // pointer: 0 press, 1 drag, 2 release, 3 move
  uint32_t mods = 0;  // 1 Shift, 2 Option, 4 Command, 8 Control
  int32_t clicks = 1;
  Point p;
  bool pressed = false;
  uint32_t row = 0;
};

struct Action {
  enum class Kind : uint8_t { None, Op, Duplicate, Moved, Open, ContextMenu, Command, KeyPassed,
                              Tool, Crop, Pixel };
  Kind kind = Kind::None;
  std::string name;                 // Op, Command (at most 31 bytes)
  std::vector<double> numbers;      // Op, Command (up to eight)
  Point point;                      // Moved
  double dx = 0, dy = 0;            // Moved
  bool live = false;                // Moved
  uint32_t row = 0;                 // Open
  draw::Out out;                    // Tool, Crop
  PixelEvent pixel;                 // Pixel
};

struct Outline {
  bool closed = false;
  std::vector<Point> points;
  bool operator==(const Outline&) const = default;
};

struct Answer {
  std::optional<board::Camera> camera;
  std::optional<Point> moved_by, drag_offset;
  std::optional<std::array<double, 4>> marquee_view;
  std::optional<std::array<double, 8>> transform, selection_transform;
  int laser = 0;  // 0 none, 1 begin, 2 move, 3 end
  Point laser_point;
  std::vector<uint32_t> ring_marks;
  std::optional<std::vector<double>> measures, guides;
  std::optional<std::vector<uint32_t>> carried;
  std::optional<std::string> gesture_name;
  std::optional<std::vector<board::ChromePath>> tool_chrome, builder_chrome;
  std::optional<int> selection_mode;  // 0 replace, 1 add, 2 remove, 3 toggle
  std::optional<std::vector<uint32_t>> selection_rows;
  std::optional<std::array<double, 4>> marquee;  // x0, y0, x1, y1 board units
  std::optional<std::vector<uint32_t>> marquee_rows;
  int hover = 0;  // 0 unchanged, 1 cleared, 2 outline
  Outline hover_outline;
  Action action;
  Point point;
  int cursor = -1;
  std::optional<int> tool_switch;
  bool handled = false, select_cursor = false, ended = false, began = false;
  std::optional<bool> scale_mode, space_pan;
  int gesture = 0;

};

// Fills the C answer from `a` alone: everything but what the engine adds (pixel-session and
// brush bits, a transform box to clear, the snap-target request). The answer's number lists are
// not part of the record.
void to_c(const Answer& a, CeAnswer& out);
// The action's number list: an operation's numbers past the eighth, then the marked smart rings.
std::vector<double> action_list(const Answer& a);

// The select-tool gesture in progress.
struct Drag {
  enum class Kind : uint8_t { Move, Resize, Rotate, CornerRadius, Spacing, SmartGap, SmartSlot,
                              Marquee, Pan, Zoom };
  Kind kind = Kind::Move;
  Point press;             // Move: press point; Rotate: pivot
  bool moved = false;      // Move, Pan
  // Resize
  int live = 0;
  uint32_t row = 0;
  board::SelFrame frame;
  bool corner = false;
  int grip = 0;
  bool text = false;
  // Rotate
  double start_angle = 0, base_angle = 0;
  // Marquee
  std::optional<uint32_t> origin_row;
  std::vector<uint32_t> kept;
  Point press_view;
  std::optional<board::Rect> rect;
  // Pan
  Point last_view;
  int pan_kind = 0;  // 0 hand, 1 space or view-only, 2 middle, 3 secondary
  // Zoom
  board::Camera press_cam;
  bool started = false;
  // CornerRadius (row, corner), Spacing, SmartGap and SmartSlot
  int corner_index = 0;
  int pill = 0, pill_kind = 0, axis = 0;
  double start_value = 0;
  bool changed = false;
  bool has_target = false;
  int target = 0, dragged = 0;
};

// The arrangement the shell recognised in the selection: spacing handles, reorder rings and the
// tidy-up button.
struct Smart {
  struct Ring {
    double x = 0, y = 0;
    bool marked = false;
  };
  struct Handle {
    double x = 0, y = 0;
    uint8_t axis = 0;
  };
  std::optional<double> h_spacing, v_spacing;
  std::vector<Ring> rings;
  std::vector<Handle> handles;
  bool handles_shown = false, tidy_shown = false;
};

// A padding (kind 0) or gap (kind 1) pill of an auto-layout frame; orientation 0 is a horizontal
// bar, 1 a vertical one.
struct Pill {
  int index = 0;
  double x = 0, y = 0;
  int kind = 0, orientation = 0;
};

class App {
 public:
  App();

  board::Board board;
  // Seconds on a monotonic clock; the owner sets it (tests pass their own).
  std::function<double()> clock;
  // Snapping geometry, the board library's by default; none means grid snapping only.
  std::shared_ptr<snap::Provider> snap_provider;
  draw::Style style;
  // Laser points with their times, for draw::laser_strokes; the owner drops old ones.
  std::vector<draw::TimedPoint> laser_points;
  std::vector<std::string> plugin_keys;
  bool pixel_open = false;  // a pixel session is open on `pixel_id`
  std::string pixel_id;
  bool pixel_ready = false, pixel_enabled = false;

  Answer input(const InputEvent& e, const std::vector<uint32_t>& rows = {});

  // Entry points the engine's exports call directly.
  std::pair<std::vector<uint32_t>, std::optional<std::vector<uint32_t>>> carry_now();
  void set_snap_targets(std::vector<snap::GuideLine> guides);
  std::vector<snap::LayoutLine> layout_lines();
  std::vector<double> guide_boxes(bool show, double zoom);

  const std::optional<Drag>& gesture() const { return drag_; }
  const std::optional<draw::Drag>& draw_gesture() const { return draw_; }
  bool space_held() const { return space_; }
  bool zoom_key_held() const { return zoom_key_; }

  // Select-tool chrome: the Smart record (none when the shell shows neither handles nor
  // tidy-up), and the pure queries behind the handles.
  std::optional<Smart> smart;
  void set_smart(bool handles, bool tidy, const std::vector<double>& ring_triples,
                 const std::vector<double>& handle_triples, double h_spacing, double v_spacing);
  std::optional<board::Rect> tidy_rect(const InputEvent& e) const;
  std::optional<std::pair<uint32_t, std::vector<uint32_t>>> auto_layout_target(uint64_t count) const;
  std::vector<Pill> spacing_pills(const InputEvent& e) const;
  std::optional<Pill> spacing_hit(const InputEvent& e) const;
  std::optional<std::array<double, 7>> spacing_values(const InputEvent& e, bool gap, int index,
                                                      double value) const;
  std::optional<uint32_t> corner_target(uint64_t count) const;
  std::optional<std::array<Point, 4>> corner_dots(const InputEvent& e) const;
  // The chrome query of the engine: 0 corner dots, 1 pills, 2 tidy-up, 3 guide boxes, 4 spacing
  // values, otherwise whether a grid layout guide exists.
  std::vector<double> query(int type, const InputEvent& e);

  // Plug-in canvas tool: the active description, the queued events (JSON texts, oldest first; the
  // engine takes them for the plug-in runtime) and the feedback chrome.
  std::optional<plugintool::ToolDescription> plugin_tool;
  std::vector<std::string> plugin_events;
  crop::Shapes plugin_shapes;
  std::vector<plugintool::PathRecord> plugin_paths;
  void set_plugin_tool(std::optional<plugintool::ToolDescription> description);

  // The small tools' state, typed opacity included.
  small::Small small;

  // The pick behind the context menu: (flag, row, rows). `given` holds rows and an index.
  struct MenuPick {
    int flag = 0;
    std::optional<uint32_t> row;
    std::optional<std::vector<uint32_t>> rows;
  };
  MenuPick menu_pick(bool deep, int64_t mode,
                     const std::optional<std::pair<std::vector<uint32_t>, int64_t>>& given,
                     double x, double y, double zoom);

  // Crop session, fill crop and gradient editor. Chrome goes to `chrome_out` as (layer, floats):
  // layer 40 the crop, 65 the fill crop; an empty list clears its layer. The engine takes it.
  crop::CropStyle crop_style;
  std::optional<crop::Gradient> gradient;
  std::vector<std::pair<int, std::vector<float>>> chrome_out;
  crop::Placed crop_begin(uint32_t row, const board::Rect& box, std::optional<board::Rect> source,
                          bool has_crop_angle, double element_angle, double crop_angle);
  // With `angle` the value is a crop angle in degrees, else a window ratio (0 or less: the
  // picture's own). Nothing without a session.
  std::optional<crop::Placed> crop_set(bool angle, double value);
  void crop_window(const board::Rect& r);
  // Ends the session; the crop to write back when applying one.
  std::optional<crop::Applied> crop_end(bool apply);
  struct FillRecord {
    board::Rect shape{0, 0, 0, 0};
    double offset[2] = {0, 0}, scale[2] = {1, 1};
    int64_t element = -1;
    int flag = 0;  // 2 closes, else whether the shape's corners may be moved
  };
  void set_fill_crop(const FillRecord& r);
  const std::optional<crop::Session>& crop_session() const { return crop_; }
  const std::optional<crop::Fill>& fill_crop() const { return fill_; }
  std::optional<int64_t> fill_target() const { return fill_target_; }

 private:
  void down(const InputEvent& e, Answer& a);
  void dragged(const InputEvent& e, Answer& a);
  void up(const InputEvent& e, const std::vector<uint32_t>& rows, Answer& a);
  void scroll(const InputEvent& e, Answer& a);
  void key_up(const InputEvent& e, Answer& a);
  int cursor(const InputEvent& e, Answer& a);
  void pixel_forward(const InputEvent& e, Answer& a);
  int gesture_code() const;

  void press_element(const InputEvent& e, Answer& a);
  void press_deeper(const InputEvent& e, Answer& a);
  void press_select(const InputEvent& e, Answer& a);
  void begin_move(const InputEvent& e, bool duplicate, Answer& a);
  void reset_press();
  void change_selection(int mode, const std::vector<uint32_t>& rows, Answer& a);
  void carry_frame_children(Answer& a);
  void update_hover(const InputEvent& e, std::optional<Point> pointer, Answer& a);
  void moved_pointer(const InputEvent& e, Answer& a);
  void end_down(const InputEvent& e, Answer& a);
  void plus_down(const InputEvent& e, Answer& a);
  void link_down(const InputEvent& e, Answer& a);
  void move_drag(const InputEvent& e, Answer& a);
  void move_up(const InputEvent& e, Drag& d, Answer& a);
  void marquee_drag(const InputEvent& e, Answer& a);
  void marquee_up(const InputEvent& e, Drag& d, const std::vector<uint32_t>& rows, Answer& a);

  void begin_transform(const InputEvent& e, const board::Grip& g, Answer& a);
  void resize_drag(const InputEvent& e, Drag& d, Answer& a);
  void rotate_drag(const InputEvent& e, Drag& d, Answer& a);
  void transform_up(const InputEvent& e, Drag& d, Answer& a);
  void begin_snap_context(const InputEvent& e);

  void make_snapper();
  void update_measures(const InputEvent& e, std::optional<Point> pointer, bool option, Answer& a);

  void draw_down(const InputEvent& e, Answer& a);
  bool flow_down(const InputEvent& e, Answer& a);
  void draw_step(const InputEvent& e, Answer& a);
  std::vector<uint32_t> erase_at(double x, double y, double zoom);
  void path_preview(Answer& a, uint32_t colour, const std::vector<Point>& pts, double width);

  void key_down(const InputEvent& e, Answer& a);

  void plugin_down(const InputEvent& e, Answer& a);
  void plugin_hover(const InputEvent& e, Answer& a);
  bool plugin_key(const InputEvent& e, Answer& a);
  void plugin_step(const InputEvent& e, Answer& a);
  void plugin_feedback(const InputEvent& e, Point p);
  bool plugin_active(const InputEvent& e) const { return e.tool == kPluginTool && plugin_tool; }
  struct PluginStroke {
    std::vector<Point> points;
    Point start;
    double zoom = 1;
    bool moved = false;
  };
  std::optional<PluginStroke> plugin_stroke_;
  std::optional<std::string> plugin_hover_id_;

  void press_spacing(const InputEvent& e, Answer& a);
  void press_corner(const InputEvent& e, Answer& a);
  void chrome_drag(const InputEvent& e, Drag& d, Answer& a);
  void chrome_up(const InputEvent& e, Drag& d, Answer& a);
  bool chrome_idle() const;

  std::optional<Drag> drag_;
  std::optional<draw::Drag> draw_;

  void crop_down(const InputEvent& e, Answer& a);
  void fill_crop_down(const InputEvent& e, Answer& a);
  void fill_crop_key(uint16_t key, Answer& a);
  void gradient_down(const InputEvent& e, Answer& a);
  bool crop_holds() const;
  void crop_step(const InputEvent& e, Answer& a);
  void crop_cursor(const InputEvent& e, Answer& a);
  void push_crop_chrome();
  std::optional<crop::Session> crop_;
  std::optional<crop::Fill> fill_;
  std::optional<int64_t> fill_target_;
  bool gradient_drag_ = false, crop_cursor_kept_ = false;
  int gradient_code_ = 0;

  // Per-press state of the select tool.
  bool moved_ = false, option_duplicate_ = false, pressed_inside_ = false,
       duplicate_pending_ = false;
  std::optional<std::vector<uint32_t>> pending_;
  Point move_offset_;
  std::optional<board::Rect> sel_box_;
  struct Capture {
    double x = 0, y = 0, zoom = 1, w = 0, h = 0;
  } capture_;
  std::vector<uint32_t> carried_;

  // Snapping.
  std::unique_ptr<snap::Snapper> snapper_;
  bool snapper_stale_ = false;
  std::vector<snap::GuideLine> snap_guides_;
  std::vector<snap::LayoutLine> layout_lines_;
  std::optional<std::vector<double>> measures_sent_;

  // Transform preview.
  std::optional<std::array<double, 8>> xf_;
  std::optional<std::array<double, 5>> live_frame_;

  // Hover.
  enum class HoverState : uint8_t { Forgotten, None, Row };
  HoverState hover_state_ = HoverState::Forgotten;
  uint32_t hover_row_ = 0;
  uint64_t hover_revision_ = 0;
  bool hover_command_ = false;
  std::optional<Outline> outline_sent_;

  // Pointer memory and the connector's magnet dots.
  std::optional<Point> pointer_;
  double pointer_zoom_ = 1;
  std::optional<std::pair<uint32_t, std::optional<int>>> magnets_shown_;

  // Keys.
  bool space_ = false, space_used_ = false, zoom_key_ = false;

  // Pixel tools.
  bool pixel_stroke_ = false, pixel_awaiting_ = false, pixel_first_press_ = false;
};

}  // namespace zefra_app::input
