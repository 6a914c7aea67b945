// CanvasView: the board's drawing surface. A native child widget whose X11 window the renderer
// draws into (an offscreen renderer when the toolkit has no X11 display); it keeps the renderer's
// rows, selection and camera in step with the scene store (`sync`), holds and releases frames,
// and follows the window's visibility. One view per main window, on the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QCursor>
#include <QWidget>
#include <nlohmann/json_fwd.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/rgba.hpp"
#include "tessary_canvas/canvas_chrome.hpp"
#include "tessary_canvas/input_record.hpp"
#include "zefra_app/ce_input.h"
#include "zefra_engine/ce_render.h"

class QAction;
class QMenu;

namespace tessary_core {
class SceneStore;
}
namespace tessary::engine {
class Feeder;
}

namespace tessary_canvas {

// The editor's switches that the canvas reads into its input records and flips for key
// commands. `changed` runs after the canvas flips one.
struct CanvasSettings {
  int tool = 0;  // 0: the select tool
  bool viewOnly = false;
  bool snapEnabled = true;
  bool showGrid = false;
  bool wheelZooms = true;
  bool rightDragPans = true;
  bool showShortcuts = false;
  bool zen = false;
  bool showStats = false;
  bool showRulers = false;
  bool showPalette = false;
  bool scaleTool = false;
  std::function<void()> changed;
};

// A live transform of the selection: scaling about (ax, ay) along a frame turned by th, then a
// rotation by phi about (px, py). Identity is sx = sy = 1 and phi = 0.
struct XForm {
  double ax = 0, ay = 0, th = 0, sx = 1, sy = 1, px = 0, py = 0, phi = 0;
  bool identity() const;
  friend bool operator==(const XForm&, const XForm&) = default;
};

class CanvasView : public QWidget {
 public:
  // The gesture of the current pointer press.
  enum class Drag {
    none, endpoint, flow, bend, gradient, move, marquee, pan, resize, rotate, pathPoint, spacing,
    smartGap, smartRing, cornerRadius
  };
  // Fills the answer to one input record; false when nothing answered (no state machine). The
  // engine's input export by default.
  using InputRoad = std::function<bool(const CeEvent&, const char* text, CeAnswer&)>;

  // The view over `scene`, which must outlive it. The renderer is made when the view is first
  // shown; `scripted` runs keep drawing while the window is covered.
  explicit CanvasView(tessary_core::SceneStore& scene, bool scripted = false,
                      QWidget* parent = nullptr);
  ~CanvasView() override;
  CanvasView(const CanvasView&) = delete;
  CanvasView& operator=(const CanvasView&) = delete;

  tessary_core::SceneStore& scene() { return scene_; }
  // The renderer, or null until the view has been shown (or when none could be made).
  CeEngine* engine() const { return engine_; }
  tessary::engine::Feeder* feeder() const { return feeder_.get(); }

  // The open board package's folder (media paths are relative to it) and its name.
  std::optional<std::filesystem::path> boardFolder;
  std::string title;
  // Called at the end of every full or held sync.
  std::function<void()> onViewChange;

  // ---- renderer sync ----
  void sync();
  // While held only the camera is sent; releasing runs one sync when one arrived meanwhile.
  void setHoldSync(bool hold);
  const std::vector<tessary_core::CanvasElement>& sent() const { return sent_; }
  std::int64_t sentRevision() const { return sentRevision_; }
  const std::unordered_map<std::string, std::int64_t>& indexOf() const { return *indexOf_; }
  std::vector<std::uint32_t> selectedIndices() const;

  // ---- visibility, rest and frame holds ----
  void setOccluded(bool occluded);
  void setDisplayAsleep(bool asleep);
  void setRest(std::uint32_t level);
  bool framesHeld() const { return framesHeld_; }
  // Runs `body` with the renderer hidden, so no half-built frame is presented.
  void withoutFrames(const std::function<void()>& body);

  // ---- camera ----
  // Fits the bounds of all elements into the view at once; nothing on an empty board.
  void zoomToFit();
  // Packed canvas colour (red in the low byte): the board's background, else the theme's.
  std::uint32_t canvasColor() const;
  // Size of the drawable in device pixels.
  std::pair<std::uint32_t, std::uint32_t> pixelSize() const;

  // Makes the renderer now when the view is shown and has none (also called by showEvent).
  void attachRenderer();

  // ---- board operations (core_commands.cpp) ----
  CanvasSettings editor;
  // One committed board operation named `op` with its undo label; `shifted` names elements the
  // view has already moved on screen. Runs through the scene store, then syncs the renderer.
  void coreOp(const std::string& label, const std::string& op, nlohmann::json params,
              const std::optional<std::set<std::string>>& shifted = std::nullopt);
  // Moves the selection by (dx, dy) board points as one "Move" step.
  void nudge(double dx, double dy);
  // Duplicates the selection in place during a move drag so the drag carries the copies.
  void duplicateSelection();
  // Hugs a text box's content along the double-clicked grip's axis (edges 0 and 2: height).
  void fitTextBox(const std::string& id, bool edgeGrip, int grip);
  // Commits the live transform as one board operation; an identity one only clears it.
  void commitXForm(const std::string& name, bool keepChildren);
  // Lands a move the board library runs, at the board point where the pointer was released.
  void endCoreMove(double x, double y, std::uint64_t mods);

  // ---- frame add (frame_add.cpp) ----
  // The frame beside which an add-frame control is offered now: the one selected top-level
  // frame, with the select tool and no gesture running.
  std::optional<tessary_core::CanvasElement> frameAddTarget();
  // Adds a new frame over the board rectangle as one "Add frame" step.
  void addFrameBeside(double x, double y, double width, double height);
  // The base name with the next free number ("Frame 3"), counted by the board library.
  std::string uniqueName(const std::string& base);

  // ---- context menu and board commands (context_menu.cpp) ----
  // The menu for a secondary click at a view point with modifier bits `mods`; none without a
  // menu builder. Picks under the pointer first (deep while Command is held).
  std::unique_ptr<QMenu> menuFor(tessary_core::Point view, std::uint64_t mods);
  // Builds the selection form (true) or the empty-board form of the menu; set by the shell.
  std::function<QMenu*(bool selection)> contextMenu;
  // Called with each menu the canvas pops up (tests watch it).
  std::function<void(QMenu&)> onMenuShown;
  // The context pick at a board point: may change the selection; names an element to match
  // colours to.
  std::optional<std::string> menuPick(tessary_core::Point board, bool deep);
  // The selection becomes exactly `id` when the board has it.
  void selectLayerItem(const std::string& id);
  // The board point of the last context click.
  const std::optional<tessary_core::Point>& pointerCanvas() const { return pointerCanvas_; }
  // Menu selectors the canvas answers, whether they are enabled now, and running them (`tag`:
  // the item's tag).
  bool answersCommand(std::string_view action) const;
  void validateCommand(std::string_view action, QAction& item) const;
  void performCommand(std::string_view action, int tag);

  // ---- input answers (answer_ops.cpp) ----
  // Runs the operation an answer names (Op actions); other actions and names do nothing.
  void runOp(const CeAnswer& answer);
  // Runs a named canvas action with its two numbers; unknown names do nothing.
  void perform(const std::string& name, double x, double y);

  // ---- camera and gesture timing (camera_moves.cpp) ----
  // Animates to `target` over `seconds` (a jump without a renderer, with reduced motion or no
  // duration); the scene holds the target at once.
  void glideCamera(const tessary_core::Camera& target, double seconds);
  // Ends a running glide where it is and keeps that camera.
  void stopCameraGlide();
  // Zooms by `factor` about a view point, within [0.002, 40].
  void zoom(double factor, tessary_core::Point view);
  void zoomTo(const tessary_core::CanvasElement& element);
  // Fits the board's content with a margin, gliding when `animated`.
  void zoomToFit(bool animated, double seconds);
  // Reduced motion for tests: set overrides the desktop's setting.
  static std::optional<bool> testReduceMotion;

  void gestureBegin(const std::string& name);
  // A scroll or magnify tick: begins a gesture named `name` when none runs and ends it 0.3 s
  // after the last tick (at once when `ended`).
  void gestureTick(const std::optional<std::string>& name, bool ended);
  void gestureEnd();
  // Notes one input event's time (seconds) of the running gesture.
  void gestureEvent(double seconds);
  const std::optional<std::string>& gestureName() const { return gestureName_; }
  // Where finished gestures are logged, one line each ("gesture.log" in the caches by default).
  std::filesystem::path gestureLogPath;

  // ---- hover, measures, handles and queries (hover.cpp) ----
  // Row indexes are positions in `sent()`; none for a row the renderer has not been sent.
  std::optional<std::size_t> hit(tessary_core::Point board);
  // All rows under the point, top-most first.
  std::vector<std::size_t> layersUnder(tessary_core::Point board);
  // What a click on `row` selects when it reaches into groups and frames.
  std::optional<std::set<std::string>> pickMembers(std::size_t row, bool deep, bool doubleClick,
                                                   bool deeper);
  std::optional<GripHit> gripHit(tessary_core::Point view);
  // One chrome query with the neutral record `args` (from `queryArgs`); empty without an engine.
  std::vector<double> query(std::uint32_t type, const InputArgs& args);
  InputArgs queryArgs() const;
  std::vector<SpacingHandle> spacingHandles();
  std::optional<std::array<tessary_core::Point, 4>> cornerRadiusDots();
  std::optional<std::array<double, 4>> tidyPillRect();
  std::vector<GuideBox> layoutGuideBoxes();
  bool layoutGuidesFollowZoom();
  // Starts carrying the selection; the carried ids.
  std::set<std::string> carryNow();
  // Sends the board's guide lines as snap targets.
  void sendSnapTargets();
  // Asks the state machine for the cursor at a view point and shows it.
  void updateCursor(tessary_core::Point view);
  // Shows cursor `code` of an answer (0 and unknown codes: the standard pointer).
  void setCursorCode(int code);
  int cursorCode() const { return cursorCode_; }
  // The hover outline at a board point; none clears it (no real pointer).
  void updateHoverOutline(std::optional<tessary_core::Point> board);
  // The row of the frame label under a view point, kept in `hoverLabel`.
  std::optional<std::size_t> hoverLabelAt(std::optional<tessary_core::Point> view);
  // Distance measures at a board point, measured as with Option held when `alt`.
  void updateMeasures(std::optional<tessary_core::Point> board, bool alt);
  const std::optional<HoverShape>& hoverShape() const { return hoverShape_; }
  const std::vector<Measure>& measures() const { return measures_; }
  const std::optional<std::string>& hoverLabel() const { return hoverLabel_; }
  // The frame label under a view point (its row); none until frame labels are drawn.
  std::function<std::optional<std::int64_t>(tessary_core::Point view)> frameLabelHit;
  // While set a browsing mode owns the canvas: no input reaches the board, the pointer shows
  // `lockedCursor` (the standard pointer when none).
  bool inputLocked = false;
  std::optional<QCursor> lockedCursor;
  // Layout guides are drawn (one switch for the whole program).
  static bool layoutGuidesShown;

  // ---- renderer rows as board elements (board_rows.cpp) ----
  // A row is valid when 0 <= row < sent().size(); without a renderer every lookup answers none.
  struct RowRect {
    tessary_core::Rect rect;
    double angle = 0;
    friend bool operator==(const RowRect&, const RowRect&) = default;
  };
  struct RowBox {
    std::string id;
    tessary_core::Rect rect;
    bool frame = false;
    friend bool operator==(const RowBox&, const RowBox&) = default;
  };
  std::optional<std::string> boardId(std::int64_t row) const;
  // One id per row, in order; rows beyond the sent elements and negative rows give none.
  std::vector<std::optional<std::string>> boardIdsAligned(std::span<const std::int64_t> rows) const;
  // One element per row, in order, as the board is now (the gesture's drafts while one runs).
  std::vector<std::optional<tessary_core::CanvasElement>> boardElements(std::span<const std::int64_t> rows);
  std::optional<tessary_core::CanvasElement> boardElement(std::int64_t row);
  // The row's unturned box and its angle (radians) as the renderer holds them.
  std::optional<RowRect> boardRect(std::int64_t row) const;
  // Every row holding an id, in row order, at most as many as were sent.
  std::vector<RowBox> boardBoxes() const;

  // ---- input records (input_road.cpp) ----
  InputRoad inputRoad;
  // The record fields of this view's state for one event at view point `view`: the tool, the
  // camera, the view size, the context, the selection count and the keyboard's modifiers. The
  // handlers fill the event's own fields before sending.
  InputArgs inputArgs(InputKind kind, InputStage stage, tessary_core::Point view) const;
  std::uint64_t inputContext() const;
  // Builds the record, sends it and applies its answer; all zeros when nothing answered.
  CeAnswer send(const InputArgs& args);
  Drag drag() const { return drag_; }
  const std::optional<XForm>& xform() const { return xform_; }
  tessary_core::Point dragOffset() const { return dragOffset_; }
  const std::set<std::string>& carried() const { return carried_; }
  bool pendingCommit() const { return pendingCommit_; }

 protected:
  QPaintEngine* paintEngine() const override { return nullptr; }
  void paintEvent(QPaintEvent*) override {}
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Pointer and key input (pointer_input.cpp, key_input.cpp).
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void heldSync();
  void sendRows();
  void sendCamera();
  void applyOffScreen();
  bool oneEdit(std::int64_t revision) const;
  void rebuildIndex();
  // The board's revision and element count when a live gesture began.
  struct ViewMark {
    std::int64_t revision = 0;
    std::int64_t count = 0;
  };
  void applyAnswer(const CeAnswer& answer);
  void pushSelection();
  // A pointer record of `event` with the given button and click count.
  InputArgs pointerArgs(InputKind kind, InputStage stage, const QMouseEvent& event,
                        std::uint32_t button, int clicks = 1) const;
  void press(QMouseEvent* event, int clicks);
  void popUpMenu(QMouseEvent* event);
  // A double click on a grip of the one selected element (grip_clicks.cpp); true when taken.
  bool gripDoubleClick(tessary_core::Point view, std::uint64_t mods);
  void pressed(const CeAnswer& answer);
  void dragged(QMouseEvent* event);
  void released(QMouseEvent* event);
  void endGesture(tessary_core::Point view);
  void setXFormShown(const std::optional<XForm>& xf);
  void flagsChanged(std::uint64_t mods);
  void applyCamera(const tessary_core::Camera& c);
  bool reducedMotion() const;
  ViewMark freshMark();

  tessary_core::SceneStore& scene_;
  bool scripted_ = false;
  CeEngine* engine_ = nullptr;
  std::unique_ptr<tessary::engine::Feeder> feeder_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  std::vector<tessary_core::CanvasElement> sent_;
  std::int64_t sentRevision_ = -1;
  std::int64_t sentSelection_ = -1;
  std::int64_t sentLoad_ = -1;
  // Shared with the scene store's index lookups; replaced, never changed in place while shared.
  std::shared_ptr<std::unordered_map<std::string, std::int64_t>> indexOf_;
  std::optional<tessary_core::Camera> engineCamera_;
  bool holdSync_ = false;
  bool syncHeld_ = false;

  bool occluded_ = false;
  bool displayAsleep_ = false;
  std::uint32_t restLevel_ = 0;
  bool framesHeld_ = false;

  // input and gestures
  std::optional<SelectionKey> inputSelKey_;  // the selection the state machine holds
  Drag drag_ = Drag::none;
  bool toolPan_ = false;
  bool moved_ = false;
  bool spaceHeld_ = false;
  tessary_core::Point dragOffset_;
  std::optional<XForm> xform_;
  std::set<std::string> carried_;
  bool pendingCommit_ = false;
  std::optional<tessary_core::Point> pointerCanvas_;
  std::uint32_t pressButton_ = 0;
  // live operations of a gesture
  std::optional<ViewMark> textResizeBefore_;
  std::optional<tessary_core::CanvasElement> textResizeBase_;
  std::optional<std::pair<std::string, ViewMark>> liveFrameResize_;
  std::optional<ViewMark> spacingBefore_;
  std::optional<ViewMark> styleBefore_;
  std::optional<std::pair<std::string, tessary_core::Point>> spacingTip_;
  // hover and measures
  std::optional<HoverShape> hoverShape_;
  std::vector<Measure> measures_;
  std::optional<std::string> hoverLabel_;
  int cursorCode_ = 0;
  // gesture timing
  std::optional<std::string> gestureName_;
  std::optional<std::pair<double, CeStats>> gestureStart_;
  std::vector<double> eventGaps_;
  double lastEvent_ = 0;
  tessary_core::Point panFingers_, panMomentum_;
  std::optional<tessary_core::Camera> panCamera_;
  std::shared_ptr<int> gestureIdle_;
};

}  // namespace tessary_canvas
