// The small questions the canvas asks the input state machine without a full input record (hit
// test, layers under a point, member picking, grips, carrying), its chrome queries, and the three
// passive records that keep the cursor, the hover outline and the distance measures current.
#include <algorithm>
#include <cmath>

#include <QCursor>

#include "tessary_canvas/canvas_chrome.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_canvas/cursors.hpp"
#include "tessary_core/scene_store.hpp"
#include "zefra_engine/ce_app.h"

namespace tessary_canvas {

using tessary_core::Point;

bool CanvasView::layoutGuidesShown = true;

namespace chrome {

std::optional<HoverShape> hoverShape(std::span<const double> list, bool closed) {
  if (list.empty()) return std::nullopt;
  HoverShape shape;
  shape.closed = closed;
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) shape.points.push_back({list[i], list[i + 1]});
  return shape;
}

std::vector<Measure> measures(std::span<const double> list) {
  std::vector<Measure> out;
  for (std::size_t i = 0; i + 5 <= list.size(); i += 5) {
    out.push_back({{list[i], list[i + 1]}, {list[i + 2], list[i + 3]}, list[i + 4]});
  }
  return out;
}

std::optional<std::array<Point, 4>> cornerDots(std::span<const double> list) {
  if (list.size() != 8) return std::nullopt;
  std::array<Point, 4> dots;
  for (std::size_t i = 0; i < 4; ++i) dots[i] = {list[2 * i], list[2 * i + 1]};
  return dots;
}

std::vector<SpacingHandle> spacingHandles(std::span<const double> list) {
  std::vector<SpacingHandle> out;
  for (std::size_t i = 0; i + 5 <= list.size(); i += 5) {
    const double n = list[i + 1];
    const int number = std::isfinite(n) ? int(std::clamp(n, -1e9, 1e9)) : 0;
    SpacingKind kind{list[i] == 0 ? SpacingKind::Case::padding : SpacingKind::Case::gap, number};
    out.push_back({kind, {list[i + 2], list[i + 3]}, list[i + 4] != 0});
  }
  return out;
}

std::optional<std::array<double, 4>> tidyRect(std::span<const double> list) {
  if (list.size() != 4) return std::nullopt;
  return std::array<double, 4>{list[0], list[1], list[2], list[3]};
}

std::vector<GuideBox> guideBoxes(std::span<const double> list) {
  std::vector<GuideBox> out;
  for (std::size_t i = 0; i + 10 <= list.size(); i += 10) {
    const double* b = list.data() + i;
    out.push_back({{b[0], b[1]}, b[2], b[3], b[4], {b[6], b[7], b[8], b[9]}, b[5] != 0});
  }
  return out;
}

std::optional<Grip> grip(std::int64_t code) {
  if (code >= 0 && code <= 3) return Grip{Grip::Kind::corner, int(code)};
  if (code >= 4 && code <= 7) return Grip{Grip::Kind::edge, int(code - 4)};
  if (code == 8) return Grip{Grip::Kind::rotate, 0};
  return std::nullopt;
}

}  // namespace chrome

namespace {

// The board index's hit tolerance is this many view points.
constexpr double kHitPoints = 5;
constexpr std::size_t kFirstBuffer = 64;

std::set<std::string> idsOfSentRows(const std::vector<tessary_core::CanvasElement>& sent,
                                    const std::vector<std::uint32_t>& rows) {
  std::set<std::string> ids;
  for (const std::uint32_t r : rows) {
    if (r < sent.size()) ids.insert(sent[r].id());
  }
  return ids;
}

}  // namespace

std::optional<std::size_t> CanvasView::hit(Point p) {
  if (!engine_) return std::nullopt;
  const double zoom = scene_.camera().zoom;
  const std::uint64_t row = ce_app_hit(engine_, p.x, p.y, kHitPoints / zoom);
  if (row >= sent_.size()) return std::nullopt;
  return std::size_t(row);
}

std::vector<std::size_t> CanvasView::layersUnder(Point p) {
  if (!engine_) return {};
  const double zoom = scene_.camera().zoom;
  std::vector<std::uint32_t> rows(kFirstBuffer);
  std::size_t n = ce_app_layers_under(engine_, rows.data(), rows.size(), p.x, p.y, zoom);
  if (n > rows.size()) {
    rows.resize(n);
    n = std::min(n, ce_app_layers_under(engine_, rows.data(), rows.size(), p.x, p.y, zoom));
  }
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < std::min(n, rows.size()); ++i) {
    if (rows[i] < sent_.size()) out.push_back(rows[i]);
  }
  return out;
}

std::optional<std::set<std::string>> CanvasView::pickMembers(std::size_t row, bool deep,
                                                             bool doubleClick, bool deeper) {
  if (!engine_) return std::nullopt;
  pushSelection();
  const std::int32_t mode = deeper ? -1 : doubleClick ? 1 : 0;
  const std::uint64_t n = ce_app_pick(engine_, row, deep ? 1 : 0, mode, nullptr, 0);
  if (n > std::uint64_t(INT64_MAX)) return std::nullopt;  // nothing picked
  std::vector<std::uint32_t> rows(n);
  const std::uint64_t filled = ce_app_pick(engine_, row, deep ? 1 : 0, mode, rows.data(), rows.size());
  if (filled > std::uint64_t(INT64_MAX)) return std::nullopt;
  rows.resize(std::min<std::uint64_t>(filled, rows.size()));
  return idsOfSentRows(sent_, rows);
}

std::optional<GripHit> CanvasView::gripHit(Point view) {
  if (!engine_) return std::nullopt;
  pushSelection();
  const tessary_core::Camera& c = scene_.camera();
  const double camera[3] = {c.originX, c.originY, c.zoom};
  double out[5] = {0, 0, 0, 0, 0};
  const std::uint32_t code =
      ce_app_grip(engine_, camera, scene_.selection().size(), out, view.x, view.y);
  const std::optional<Grip> g = chrome::grip(code == ~0u ? -1 : std::int64_t(code));
  if (!g) return std::nullopt;
  return GripHit{*g, tessary_core::SelectionFrame{{out[0], out[1]}, out[2], out[3], out[4]}};
}

// ---- chrome queries ------------------------------------------------------------------------

InputArgs CanvasView::queryArgs() const {
  return tessary_canvas::queryArgs(inputArgs(InputKind::cursorQuery, InputStage::general, {}));
}

std::vector<double> CanvasView::query(std::uint32_t type, const InputArgs& args) {
  if (!engine_) return {};
  pushSelection();
  const BuiltRecord r = buildRecord(args);
  std::vector<double> out(kFirstBuffer);
  std::int64_t n = ce_app_query(engine_, std::int32_t(type), &r.event, out.data(), out.size());
  if (n > std::int64_t(out.size())) {
    out.resize(std::size_t(n));
    n = std::min(n, ce_app_query(engine_, std::int32_t(type), &r.event, out.data(), out.size()));
  }
  out.resize(std::size_t(std::clamp<std::int64_t>(n, 0, std::int64_t(out.size()))));
  return out;
}

std::optional<std::array<Point, 4>> CanvasView::cornerRadiusDots() {
  return chrome::cornerDots(query(0, queryArgs()));
}

std::vector<SpacingHandle> CanvasView::spacingHandles() {
  return chrome::spacingHandles(query(1, queryArgs()));
}

std::optional<std::array<double, 4>> CanvasView::tidyPillRect() {
  return chrome::tidyRect(query(2, queryArgs()));
}

std::vector<GuideBox> CanvasView::layoutGuideBoxes() {
  InputArgs args = queryArgs();
  args.key = layoutGuidesShown ? 1 : 0;
  return chrome::guideBoxes(query(3, args));
}

bool CanvasView::layoutGuidesFollowZoom() {
  const std::vector<double> v = query(5, queryArgs());
  return !v.empty() && v[0] == 1;
}

// ---- carrying and snapping -----------------------------------------------------------------

std::set<std::string> CanvasView::carryNow() {
  if (!engine_) return {};
  pushSelection();
  // Every call starts the carry; the second one fills the buffer.
  std::vector<std::uint32_t> rows(ce_app_carry(engine_, nullptr, 0));
  rows.resize(std::min(rows.size(), ce_app_carry(engine_, rows.data(), rows.size())));
  return idsOfSentRows(sent_, rows);
}

void CanvasView::sendSnapTargets() {
  if (!engine_) return;
  std::vector<double> pairs;
  pairs.reserve(scene_.doc.guides.size() * 2);
  for (const tessary_core::Guide& g : scene_.doc.guides) {
    pairs.push_back(g.vertical ? 1.0 : 0.0);
    pairs.push_back(g.pos);
  }
  ce_app_snap_targets(engine_, pairs.data(), pairs.size() / 2);
}

// ---- cursor, hover outline, frame labels and measures --------------------------------------

void CanvasView::updateCursor(Point view) {
  if (inputLocked) {
    setCursor(lockedCursor.value_or(cursors::pointer()));
    return;
  }
  if (!engine_) return;
  send(inputArgs(InputKind::cursorQuery, InputStage::general, view));
}

void CanvasView::setCursorCode(int code) {
  if (inputLocked) return;
  cursorCode_ = code;
  switch (code) {
    case 1: setCursor(Qt::CrossCursor); break;
    case 2: setCursor(Qt::IBeamCursor); break;
    case 3: setCursor(Qt::OpenHandCursor); break;
    case 4: setCursor(Qt::ClosedHandCursor); break;
    case 5: setCursor(Qt::PointingHandCursor); break;
    case 6: setCursor(Qt::SizeHorCursor); break;
    case 7: setCursor(Qt::SizeVerCursor); break;
    case 8: setCursor(cursors::rotate()); break;
    case 9:
    case 10:
    case 11:
    case 12: setCursor(cursors::resize()[std::size_t(code - 9)]); break;
    case 13: setCursor(cursors::zoomIn()); break;
    case 14: setCursor(cursors::zoomOut()); break;
    default:
      cursorCode_ = 0;
      setCursor(cursors::pointer());
      break;
  }
}

std::optional<std::size_t> CanvasView::hoverLabelAt(std::optional<Point> view) {
  auto clear = [this]() -> std::optional<std::size_t> {
    if (hoverLabel_) {
      hoverLabel_.reset();
      if (onViewChange) onViewChange();
    }
    return std::nullopt;
  };
  if (editor.tool != int(Tool::select) || drag_ != Drag::none || editor.viewOnly || !view) {
    return clear();
  }
  const std::optional<std::int64_t> row = frameLabelHit ? frameLabelHit(*view) : std::nullopt;
  if (!row || *row < 0 || std::uint64_t(*row) >= sent_.size()) return clear();
  const std::string& id = sent_[std::size_t(*row)].id();
  if (hoverLabel_ != id) {
    hoverLabel_ = id;
    if (onViewChange) onViewChange();
  }
  return std::size_t(*row);
}

void CanvasView::updateHoverOutline(std::optional<Point> board) {
  const Point view = board ? scene_.camera().toView(*board) : Point{};
  const std::optional<std::size_t> label = hoverLabelAt(board ? std::optional<Point>(view) : std::nullopt);
  if (!engine_) return;
  InputArgs args = inputArgs(InputKind::hoverQuery, InputStage::general, view);
  if (label) args.label = std::int64_t(*label);
  if (board) {
    args.at = QPointF(board->x, board->y);
  } else {
    args.noPointer = true;
  }
  send(args);
}

void CanvasView::updateMeasures(std::optional<Point> board, bool alt) {
  if (!engine_) return;
  const Point view = board ? scene_.camera().toView(*board) : Point{};
  InputArgs args = inputArgs(InputKind::measureQuery, InputStage::general, view);
  args.mods = alt ? CE_MOD_OPTION : 0;
  if (board) {
    args.at = QPointF(board->x, board->y);
  } else {
    args.noPointer = true;
  }
  send(args);
}

}  // namespace tessary_canvas
