// The input library's own copy of the board: one row per renderer element in paint order, a spatial
// grid of 2048-point cells over the rows' boxes, the selection as one flag per row, an id lookup by
// FNV-1a hash, the group-name table and the recent-edit memory. The engine's element exports keep it
// in step with the renderer; the input state machine answers every hit test and pick from it.
// Geometry (hit tests, picking, frame and connector queries) lives in hit.cpp, pick.cpp, frames.cpp.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zefra_app::pick {

// What a click or marquee selects as one unit: an element row or a group number.
struct Layer {
  enum class Kind : uint8_t { Element, Group };
  Kind kind = Kind::Element;
  uint32_t n = 0;
  static Layer element(uint32_t row) { return {Kind::Element, row}; }
  static Layer group(uint32_t g) { return {Kind::Group, g}; }
  bool operator==(const Layer&) const = default;
};

struct LayerHash {
  size_t operator()(const Layer& l) const noexcept {
    return std::hash<uint64_t>{}((uint64_t(l.kind) << 32) | l.n);
  }
};

}  // namespace zefra_app::pick

namespace zefra_app::board {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kCell = 2048.0;

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// x, y, w, h; empty when x or y is infinite. Width and height may be negative.
struct Rect {
  double x = kInf, y = kInf, w = 0, h = 0;
  static Rect empty() { return {}; }
  bool is_empty() const;
  Rect normalized() const;
  bool operator==(const Rect&) const = default;
};

// The union rule of the index: an empty side gives the other; NaN operands are ignored per edge.
Rect unite(const Rect& acc, const Rect& r);
// Normalised, closed-edge overlap; false when either has an infinite x or y.
bool overlaps_closed(const Rect& a, const Rect& b);
// `outer`, normalised, contains `inner`, normalised (edges may coincide); nothing for infinite x/y.
bool covers(const Rect& outer, const Rect& inner);

struct GuideSpec {
  uint8_t kind = 0;  // 0 grid, 1 columns, 2 rows
  int64_t count = 0;
  double size = 0, gutter = 0, offset = 0;
  uint8_t align = 0;  // 0 stretch, 1 min, 2 center, 3 max
  double colour[4] = {0, 0, 0, 0};
  bool visible = false;
  bool operator==(const GuideSpec&) const = default;
  // From eleven numbers: kind, count, size, gutter, offset, align, r, g, b, a, visible.
  static GuideSpec from_numbers(const double* v);
};

struct AutoLayout {
  double padding[4] = {0, 0, 0, 0};  // top, right, bottom, left
  double gap = 0;
  uint8_t dir = 0;  // 0 horizontal, 1 vertical, 2 grid
  bool wrap = false;
  bool operator==(const AutoLayout&) const = default;
};

// Element kinds and flag bits as the shell numbers them.
enum Kind : uint8_t {
  kImage = 0, kVideo, kGif, kRectangle, kEllipse, kDiamond, kLine, kArrow, kFreedraw, kText, kNote,
  kFrame, kWeb, kAudio, kVector, kPolygon, kStar, kFile, kModel
};
enum Flag : uint32_t {
  kLocked = 0x1, kHidden = 0x2, kNoFill = 0x4, kNoStroke = 0x8, kNoText = 0x10, kAutoLayout = 0x20,
  kBooleanMark = 0x40, kKeepAspect = 0x100, kShapeText = 0x200, kAbsoluteChild = 0x400,
  kLink = 0x800, kTextLinks = 0x1000, kElbow = 0x2000, kRound = 0x4000
};

struct Item {
  // The fields a hit test reads come first, so rejecting a candidate reads one or two cache lines.
  double x = 0, y = 0, w = 0, h = 0, angle = 0, stroke_w = 0;
  uint32_t flags = 0;
  uint8_t kind = 0;
  std::string id;
  std::vector<Point> points;
  std::vector<uint32_t> groups;
  std::vector<GuideSpec> guides;
  std::optional<std::string> frame, start, end;
  std::optional<AutoLayout> auto_layout;
  uint64_t id_hash = 0;
  double radii[4] = {0, 0, 0, 0};

  bool has(uint32_t flag) const { return (flags & flag) != 0; }
  Rect box() const { return {x, y, w, h}; }
};

// Axis-aligned bounds of a row: the stored box, or the rotated box's bounds about its centre.
Rect bounding_box(const Item& it);
// Field-by-field comparison as `put` uses it (NaN always differs).
bool same_row(const Item& a, const Item& b);

uint64_t fnv1a(std::string_view s);

struct PassHasher {
  size_t operator()(uint64_t h) const noexcept {
    return size_t((h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull);
  }
};

struct CellKey {
  int64_t cx = 0, cy = 0;
  bool operator==(const CellKey&) const = default;
};
struct CellHash {
  size_t operator()(const CellKey& k) const noexcept {
    return PassHasher{}(uint64_t(k.cx) * 0x9e3779b97f4a7c15ull ^ uint64_t(k.cy));
  }
};

// Cell of a coordinate: floor(v / 2048), saturated to 64 bits, NaN giving 0.
int64_t cell_of(double v);

class Grid {
 public:
  // A row whose box covers more cells than this (or has saturated coordinates) is kept in one
  // list of wide rows that every query offers, so that a single box cannot stall the cell loop.
  static constexpr uint64_t kMaxRowCells = 4096;
  // Queries over this many cells or more answer nothing.
  static constexpr uint64_t kMaxQueryCells = 400000;

  std::unordered_map<CellKey, std::vector<uint32_t>, CellHash> cells;
  std::vector<uint32_t> wide;
  Rect bounds;
  // Each registered row's bounding box, by row (empty for rows not registered): a compact copy
  // that lets a point test skip far candidates without reading their rows.
  std::vector<Rect> boxes;

  void clear();
  void add(uint32_t row, const Item& it);
  void remove(uint32_t row, const Rect& box);
  void moved(uint32_t row, const Rect& old_box, const Rect& new_box);
  std::vector<uint32_t> query(const Rect& r) const;
  // Applies `to` (old row -> new row, or -1 to drop) to every registered entry.
  void remap(const std::vector<int64_t>& to);

 private:
  void insert(uint32_t row, const Rect& box);
  void set_box(uint32_t row, const Rect& box);
};

}  // namespace zefra_app::board

namespace zefra_app::back {

// Recent-edit memory behind the back-to-content arrow.
struct Recent {
  std::vector<std::string> ids;
  uint64_t serial = 0;
  bool on = true;
  bool armed = false;
  uint8_t kind = 0;  // 0 nothing, 1 added, 2 selected, 3 changed

  void note(uint8_t k, std::vector<std::string> new_ids);
};

}  // namespace zefra_app::back

namespace zefra_app::board {

// Selection frame: centre, half sizes, angle.
struct SelFrame {
  double cx = 0, cy = 0, hw = 0, hh = 0, angle = 0;
};

struct Camera {
  double x = 0, y = 0, zoom = 1;
};

struct Grip {
  enum class Kind : uint8_t { None, Corner, Edge, Rotate };
  Kind kind = Kind::None;
  int index = 0;
  SelFrame frame;
};

struct SelectedLine {
  Point start;
  uint32_t row = 0;
  Point end;
};

// A polyline of board points with a packed colour and a width; a dot is two equal points.
struct ChromePath {
  std::vector<Point> points;
  uint32_t colour = 0;
  double width = 0;
  bool operator==(const ChromePath&) const = default;
};

class Board {
 public:
  std::vector<Item> items;
  std::vector<std::string> group_names;
  std::unordered_map<std::string, uint32_t> group_map;
  std::vector<bool> selected;
  uint64_t selection_serial = 0;
  back::Recent recent;
  Grid grid;
  uint64_t revision = 0;

  size_t size() const { return items.size(); }
  bool has_row(int64_t row) const { return row >= 0 && uint64_t(row) < items.size(); }

  // Mutations.
  void set(std::vector<Item> rows);
  void append(std::vector<Item> rows);
  void put(const std::vector<uint32_t>& rows, std::vector<Item> rows_items);
  void splice(const std::vector<int64_t>& order, std::vector<Item> new_items);
  void permute(uint32_t first, const std::vector<uint32_t>& perm);
  void truncate(size_t n);
  void move_boxes(const std::vector<uint32_t>& rows, const std::vector<double>& boxes);
  void set_boxes(const std::vector<uint32_t>& rows, const std::vector<double>& values);
  void select(const std::vector<uint32_t>& rows, uint64_t serial);
  void reset_bounds();
  uint32_t group_id(const std::string& name);

  // Queries.
  std::optional<uint32_t> index_of(std::string_view id);
  std::optional<uint32_t> parent(uint32_t row);
  std::vector<uint32_t> selected_indices() const;
  Rect selection_bounds() const;

  // Hit testing and picking.
  std::optional<uint32_t> hit(double x, double y, double zoom);
  std::vector<uint32_t> layers_under(double x, double y, double zoom) const;
  std::vector<pick::Layer> chain(uint32_t row);
  std::vector<uint32_t> members(const pick::Layer& layer) const;
  std::vector<pick::Layer> selected_layers();
  std::optional<pick::Layer> pick_target(uint32_t row, bool deep, bool cycle);
  std::optional<pick::Layer> pick_deeper(uint32_t row);
  std::vector<pick::Layer> marquee_layers(const std::vector<uint32_t>& rows,
                                          std::optional<uint32_t> scope, bool deep,
                                          bool frames_whole, const Rect& rect);
  std::optional<SelFrame> selection_frame() const;
  Grip grip_hit(const Camera& cam, uint64_t count, double vx, double vy) const;
  std::optional<Point> mid_handle(uint32_t row) const;

  // Frames, connectors and the back-to-content target.
  std::vector<uint32_t> followers() const;
  bool content_in(const Rect& view) const;
  std::optional<uint32_t> plus_frame(uint64_t count) const;
  std::optional<uint32_t> flow_item(uint64_t count) const;
  std::optional<SelectedLine> selected_line(uint64_t count) const;
  std::optional<int> side_at(uint32_t row, double x, double y) const;
  std::optional<uint32_t> attach_near(bool skip, uint32_t skip_row, double x, double y,
                                      double zoom) const;
  std::optional<uint32_t> attach_target(bool skip, uint32_t skip_row, double x, double y) const;
  std::vector<ChromePath> magnet_dots(uint32_t row, std::optional<int> side, uint32_t colour,
                                      double zoom) const;
  std::optional<uint32_t> frame_draft_slot(const Rect& rect, std::string_view own_id);
  std::optional<std::pair<uint8_t, Rect>> recent_bounds();

 private:
  bool in_hidden_frame(uint32_t row);
  std::optional<uint32_t> single_selected(uint64_t count) const;
  void rebuild_id_index();

  std::unordered_map<uint64_t, uint32_t, PassHasher> id_index_;
  bool id_index_valid_ = false;
  uint64_t layers_revision_ = std::numeric_limits<uint64_t>::max();
  std::vector<pick::Layer> layers_cache_;
};

}  // namespace zefra_app::board

namespace zefra_app::frames {
// Rows inside the given frames, nested frames included, ascending.
std::vector<uint32_t> children(board::Board& b, const std::vector<uint32_t>& rows);
}  // namespace zefra_app::frames

namespace zefra_app::back {
struct Target {
  uint32_t kind = 0;  // 0 nothing, 1 added, 2 selected, 3 changed, 4 whole board
  double x = 0, y = 0, zoom = 1;
};
struct Back {
  static Target target(board::Board& b, double view_w, double view_h);
};
}  // namespace zefra_app::back

namespace zefra_app::transform {
// Half-open containment; false when x or y is infinite.
bool inside(double x, double y, double w, double h, double px, double py);
}  // namespace zefra_app::transform

namespace zefra_app::hit {
// Whether board point (px, py) touches the row's shape with tolerance t (board units).
bool touches(const board::Item& it, double px, double py, double t);
// True only when no row with bounding box `b` can touch (px, py) with tolerance t.
bool far_from(const board::Rect& b, double px, double py, double t);
// Distance from (u, v), in the row's unrotated box, to the row's outline.
double outline_distance(const board::Item& it, double u, double v);
}  // namespace zefra_app::hit
