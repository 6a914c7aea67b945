#include "zefra_app/input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app_fixtures.hpp"

namespace zefra_app::input {
namespace {

using test::ev;
using test::row;
using test::with;

constexpr uint64_t kShift = CE_MOD_SHIFT, kOption = CE_MOD_OPTION, kCommand = CE_MOD_COMMAND,
                   kControl = CE_MOD_CONTROL;

InputEvent at_stage(InputEvent e, int stage) {
  e.stage = stage;
  return e;
}

TEST(CameraGestures, PanAndZoomKeepThePointUnderThePointer) {
  App app;
  // Middle-button pan, whatever the tool.
  InputEvent down = ev(CE_KIND_DOWN, 100, 100);
  down.button = 2;
  Answer a = app.input(down);
  EXPECT_EQ(a.gesture_name, "pan");
  EXPECT_EQ(a.gesture, 3);
  InputEvent drag = ev(CE_KIND_DRAG, 130, 90, 2);
  drag.view = {160, 180};
  drag.cam_x = 10;
  a = app.input(drag);
  ASSERT_TRUE(a.camera);
  EXPECT_DOUBLE_EQ(a.camera->x, 10 - (160 - 100) / 2.0);
  EXPECT_DOUBLE_EQ(a.camera->y, 0 - (180 - 100) / 2.0);
  a = app.input(ev(CE_KIND_UP, 0, 0));
  EXPECT_TRUE(a.ended);
  EXPECT_FALSE(app.gesture());

  // Zoom tool: a click doubles (halves with Option) around the pointer; a drag of 100 view
  // points to the right doubles the press zoom.
  for (bool option : {false, true}) {
    InputEvent z = at_stage(ev(CE_KIND_DOWN, 50, 50), CE_STAGE_NAVIGATE);
    z.tool = kZoomTool;
    app.input(z);
    InputEvent u = with(z, option ? kOption : 0);
    u.kind = CE_KIND_UP;
    a = app.input(u);
    const double nz = option ? 0.5 : 2;
    ASSERT_TRUE(a.camera);
    EXPECT_DOUBLE_EQ(a.camera->zoom, nz);
    EXPECT_DOUBLE_EQ(a.camera->x + 50 / nz, 50);
  }
  InputEvent z = at_stage(ev(CE_KIND_DOWN, 50, 50), CE_STAGE_NAVIGATE);
  z.tool = kZoomTool;
  app.input(z);
  InputEvent zd = z;
  zd.kind = CE_KIND_DRAG;
  zd.view = {151, 50};
  a = app.input(zd);
  ASSERT_TRUE(a.camera);
  EXPECT_NEAR(a.camera->zoom, std::pow(2.0, 1.01), 1e-12);
  EXPECT_NEAR(a.camera->x + 50 / a.camera->zoom, 50, 1e-9);
}

TEST(CameraGestures, EveryZoomPathIsClamped) {
  App app;
  struct Z {
    const char* name;
    InputEvent e;
    double want;
  };
  auto wheel = [](double zoom, double dy, uint64_t ctx, uint64_t mods = 0) {
    InputEvent e = with(ev(CE_KIND_SCROLL, 10, 10, zoom), mods, ctx | CE_CTX_MOUSE_WHEEL);
    e.delta = {0, dy};
    return e;
  };
  InputEvent pad_in = with(ev(CE_KIND_SCROLL, 10, 10, 39), kCommand);
  pad_in.delta = {0, 5000};
  InputEvent mag_out = ev(CE_KIND_MAGNIFY, 10, 10, 0.003);
  mag_out.delta = {-0.9, 0};
  InputEvent mag_in = ev(CE_KIND_MAGNIFY, 10, 10, 30);
  mag_in.delta = {1, 0};
  const Z cases[] = {{"wheel out", wheel(0.01, -1000, 0), 0.002},
                     {"wheel in", wheel(1, 1000, 0), 40},
                     {"wheel with control while panning", wheel(1, 1000, CE_CTX_WHEEL_PANS, kControl), 40},
                     {"trackpad with command", pad_in, 40},
                     {"magnify out", mag_out, 0.002},
                     {"magnify in", mag_in, 40}};
  for (const Z& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = app.input(c.e);
    ASSERT_TRUE(a.camera);
    EXPECT_DOUBLE_EQ(a.camera->zoom, c.want);
    EXPECT_TRUE(a.handled);
  }
  // A panning wheel moves by 10 notches' worth, horizontally with Shift.
  Answer a = app.input(wheel(2, 3, CE_CTX_WHEEL_PANS));
  EXPECT_DOUBLE_EQ(a.camera->y, -15);
  a = app.input(wheel(2, 3, CE_CTX_WHEEL_PANS, kShift));
  EXPECT_DOUBLE_EQ(a.camera->x, -15);
  EXPECT_DOUBLE_EQ(a.camera->y, 0);
}

TEST(CameraGestures, SecondaryClickAsksForTheContextMenu) {
  App app;
  InputEvent d = ev(CE_KIND_DOWN, 0, 0);
  d.button = 1;
  EXPECT_FALSE(app.input(d).handled) << "secondary press pans only with its context bit";
  d.context = CE_CTX_SECONDARY_PANS;
  EXPECT_TRUE(app.input(d).handled);
  Answer a = app.input(ev(CE_KIND_UP, 0, 0));
  EXPECT_EQ(a.action.kind, Action::Kind::ContextMenu);
  EXPECT_EQ(a.cursor, 0);
  EXPECT_FALSE(app.input(ev(CE_KIND_UP, 0, 0)).handled) << "a release without a gesture";
}

class SelectTest : public testing::Test {
 protected:
  void SetUp() override {
    board::Item frame = row("f", 0, 0, 400, 400, board::kFrame);
    board::Item child = row("c", 20, 20, 50, 50);
    child.frame = "f";
    app.board.set({row("a", 1000, 0, 100, 100), row("b", 1200, 0, 100, 100), frame, child,
                   row("locked", 2000, 0, 10, 10, board::kRectangle, board::kLocked)});
  }
  Answer press(double x, double y, uint64_t mods = 0, uint64_t ctx = 0) {
    return app.input(with(ev(CE_KIND_DOWN, x, y), mods, ctx, app.board.selected_indices().size()));
  }
  Answer drag(double x, double y, uint64_t mods = 0, uint64_t ctx = 0) {
    return app.input(with(ev(CE_KIND_DRAG, x, y), mods, ctx, app.board.selected_indices().size()));
  }
  Answer release(double x, double y, uint64_t mods = 0, uint64_t ctx = 0,
                 std::vector<uint32_t> rows = {}) {
    return app.input(with(ev(CE_KIND_UP, x, y), mods, ctx, app.board.selected_indices().size()), rows);
  }
  App app;
};

TEST_F(SelectTest, ClickSelectsShiftClickAddsAndRemoves) {
  Answer a = press(1050, 50);
  EXPECT_EQ(a.selection_mode, 0);
  EXPECT_EQ(a.gesture_name, "drag 1");
  EXPECT_EQ(a.gesture, 1);
  release(1050, 50);
  EXPECT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{0}));
  press(1250, 50, kShift);
  release(1250, 50, kShift);
  EXPECT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{0, 1}));
  // Shift-click on a selected element and release without moving removes it.
  press(1250, 50, kShift);
  Answer r = release(1250, 50, kShift);
  EXPECT_EQ(r.selection_mode, 2);
  EXPECT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{0}));
}

TEST_F(SelectTest, PressInsideAMultiSelectionMovesItAndAClickClearsIt) {
  app.board.select({0, 1}, 1);
  Answer a = press(1150, 50);  // empty space between the two
  EXPECT_EQ(a.gesture, 1);
  Answer r = release(1150, 50);
  EXPECT_EQ(r.selection_mode, 0);
  EXPECT_TRUE(app.board.selected_indices().empty());
}

TEST_F(SelectTest, MarqueeSelectsAndShiftToggles) {
  Answer a = press(900, -50);
  EXPECT_EQ(a.gesture_name, "marquee");
  a = drag(1150, 150);
  ASSERT_TRUE(a.marquee);
  EXPECT_EQ(*a.marquee, (std::array<double, 4>{900, -50, 1150, 150}));
  EXPECT_EQ(*a.marquee_view, (std::array<double, 4>{900, -50, 1150, 150}));
  a = release(1150, 150, 0, 0, {0, 4});
  EXPECT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{0})) << "locked rows are ignored";
  EXPECT_EQ(a.gesture, 0);
  // With Shift the marquee toggles what it covers and keeps the rest.
  press(900, -50, kShift);
  drag(1350, 150, kShift);
  release(1350, 150, kShift, 0, {1});
  EXPECT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{1}));
}

TEST_F(SelectTest, MoveReportsOffsetsAndCarriesFrameChildren) {
  // A top-level frame with children is grabbed where the shell hit it (its title), not its body.
  InputEvent e = at_stage(ev(CE_KIND_DOWN, 200, 5), CE_STAGE_ELEMENT);
  e.label = 2;
  Answer a = app.input(e);
  ASSERT_EQ(app.board.selected_indices(), (std::vector<uint32_t>{2}));
  ASSERT_TRUE(a.carried);
  EXPECT_EQ(*a.carried, (std::vector<uint32_t>{3}));
  a = drag(230, 45);
  EXPECT_EQ(a.drag_offset, (Point{30, 40}));
  a = drag(230, 45, kShift);
  EXPECT_EQ(a.drag_offset, (Point{0, 40})) << "Shift keeps the larger axis";
  a = release(230, 45);
  EXPECT_EQ(a.action.kind, Action::Kind::Moved);
  EXPECT_EQ(a.action.dx, 0) << "the release moves by the last offset";
  EXPECT_EQ(a.action.dy, 40);
  EXPECT_TRUE(a.ended);
}

TEST_F(SelectTest, OptionDragDuplicatesFirstThenMoves) {
  press(1050, 50, kOption, CE_CTX_LIVE_LAYOUT);
  Answer a = drag(1060, 50, kOption, CE_CTX_LIVE_LAYOUT);
  EXPECT_EQ(a.action.kind, Action::Kind::Duplicate);
  EXPECT_FALSE(a.drag_offset);
  a = drag(1070, 50, kOption, CE_CTX_LIVE_LAYOUT);
  EXPECT_EQ(a.drag_offset, (Point{20, 0}));
  // Without the live-layout bit the elements simply move.
  release(1070, 50);
  press(1050, 50, kOption);
  a = drag(1060, 50, kOption);
  EXPECT_EQ(a.action.kind, Action::Kind::None);
  EXPECT_EQ(a.drag_offset, (Point{10, 0}));
}

TEST_F(SelectTest, GridSnapsTheSelectionEdge) {
  app.board.set({row("g", 10, 10, 50, 50)});
  press(20, 20);
  Answer a = drag(25, 20, 0, CE_CTX_SNAP | CE_CTX_GRID);
  EXPECT_EQ(a.drag_offset->x, 14) << "the left edge lands on 24";
  a = drag(21, 20, 0, CE_CTX_SNAP | CE_CTX_GRID);
  EXPECT_EQ(a.drag_offset->x, -10) << "the left edge lands on 0";
  a = drag(21, 20, kCommand, CE_CTX_SNAP | CE_CTX_GRID);
  EXPECT_EQ(a.drag_offset->x, 1) << "Command turns snapping off";
}

TEST_F(SelectTest, DoubleClickOpensAndHoverOutlinesOnlyUnselected) {
  InputEvent e = at_stage(ev(CE_KIND_DOWN, 1050, 50), CE_STAGE_ELEMENT);
  e.label = 0;
  e.clicks = 2;
  Answer a = app.input(e);
  EXPECT_EQ(a.action.kind, Action::Kind::Open);
  EXPECT_EQ(a.action.row, 0u);
  EXPECT_FALSE(app.gesture());

  a = app.input(ev(CE_KIND_MOVE, 1250, 50));
  EXPECT_EQ(a.hover, 2);
  EXPECT_TRUE(a.hover_outline.closed);
  EXPECT_EQ(a.hover_outline.points.front(), (Point{1200, 0}));
  EXPECT_EQ(app.input(ev(CE_KIND_MOVE, 1251, 50)).hover, 0) << "unchanged target sends nothing";
  EXPECT_EQ(app.input(ev(CE_KIND_MOVE, 1050, 50)).hover, 1) << "a selected element clears it";
}

TEST(Transform, ResizeHandlesAndAspectRules) {
  struct R {
    const char* name;
    bool corner;
    int grip;
    double x, y;
    uint64_t mods, ctx;
    uint32_t flags;
    double sx, sy;
  };
  // The box is 100 x 50 at the origin, unrotated.
  const R cases[] = {
      {"right edge", false, 1, 150, 25, 0, 0, 0, 1.5, 1},
      {"right edge with shift", false, 1, 150, 25, kShift, 0, 0, 1.5, 1.5},
      {"bottom edge", false, 2, 50, 100, 0, 0, 0, 1, 2},
      {"top edge", false, 0, 50, -50, 0, 0, 0, 1, 2},
      {"left edge", false, 3, -100, 25, 0, 0, 0, 2, 1},
      {"corner free", true, 2, 200, 75, 0, 0, 0, 2, 1.5},
      {"corner about the centre", true, 2, 110, 50, kOption, 0, 0, 1.2, 1},
      {"corner keeps aspect flag", true, 2, 200, 100, 0, 0, board::kKeepAspect, 2, 2},
      {"control beats the flag", true, 2, 200, 75, kControl, 0, board::kKeepAspect, 2, 1.5},
      {"scale mode beats control", true, 2, 200, 100, kControl, CE_CTX_SCALE_MODE, 0, 2, 2},
      {"flip past the anchor", true, 2, -100, 50, 0, 0, 0, -1, 1},
      {"never below one unit", true, 2, 0.1, 0.1, 0, 0, 0, 0.02, 0.02},
  };
  for (const R& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    app.board.set({row("a", 0, 0, 100, 50, board::kRectangle, c.flags)});
    app.board.select({0}, 1);
    // Press exactly on the grip.
    static const double cu[4][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    static const double eu[4][2] = {{50, 0}, {100, 25}, {50, 50}, {0, 25}};
    const double* g = c.corner ? cu[c.grip] : eu[c.grip];
    Answer a = app.input(with(ev(CE_KIND_DOWN, g[0], g[1]), 0, c.ctx, 1));
    ASSERT_EQ(a.gesture, 11);
    EXPECT_EQ(a.action.name, "transformBegin");
    EXPECT_EQ(a.gesture_name, "resize 1");
    a = app.input(with(ev(CE_KIND_DRAG, c.x, c.y), c.mods, c.ctx, 1));
    ASSERT_TRUE(a.transform);
    EXPECT_NEAR((*a.transform)[3], c.sx, 1e-9);
    EXPECT_NEAR((*a.transform)[4], c.sy, 1e-9);
    EXPECT_EQ(a.selection_transform, a.transform);
    a = app.input(with(ev(CE_KIND_UP, c.x, c.y), 0, c.ctx, 1));
    EXPECT_EQ(a.action.name, "transformEnd");
    EXPECT_EQ(a.action.numbers, (std::vector<double>{0, 0}));
  }
}

TEST(Transform, RotationStepsToMultiplesOfFifteenDegrees) {
  App app;
  board::Item it = row("a", 0, 0, 100, 100);
  it.angle = 10 * M_PI / 180;
  app.board.set({it});
  app.board.select({0}, 1);
  // The rotation zone lies just outside the top-right corner of the rotated frame.
  const double c = std::cos(it.angle), s = std::sin(it.angle);
  const double ox = 50 + 10, oy = -50 - 10;
  const double px = 50 + c * ox - s * oy, py = 50 + s * ox + c * oy;
  Answer a = app.input(with(ev(CE_KIND_DOWN, px, py), 0, 0, 1));
  ASSERT_EQ(a.gesture, 12);
  EXPECT_EQ(a.action.numbers, (std::vector<double>{1, 0}));
  // Turn by 12 degrees about the centre: with Shift the final angle becomes 15 degrees.
  const double t = 12 * M_PI / 180;
  const double qx = 50 + std::cos(t) * (px - 50) - std::sin(t) * (py - 50);
  const double qy = 50 + std::sin(t) * (px - 50) + std::cos(t) * (py - 50);
  a = app.input(with(ev(CE_KIND_DRAG, qx, qy), 0, 0, 1));
  EXPECT_NEAR((*a.transform)[7], t, 1e-9);
  a = app.input(with(ev(CE_KIND_DRAG, qx, qy), kShift, 0, 1));
  EXPECT_NEAR((*a.transform)[7] + it.angle, 15 * M_PI / 180, 1e-9);
  a = app.input(with(ev(CE_KIND_UP, qx, qy), 0, 0, 1));
  EXPECT_EQ(a.action.numbers, (std::vector<double>{1, 0}));
}

TEST(Transform, LiveTextAndLiveFrameSteps) {
  App app;
  board::Item frame = row("f", 0, 0, 100, 100, board::kFrame);
  board::Item child = row("c", 10, 10, 10, 10);
  child.frame = "f";
  app.board.set({row("t", 500, 0, 100, 50, board::kText), frame, child});
  app.board.select({0}, 1);
  Answer a = app.input(with(ev(CE_KIND_DOWN, 600, 25), 0, CE_CTX_LIVE_LAYOUT, 1));
  EXPECT_EQ(a.action.numbers, (std::vector<double>{0, 1}));
  a = app.input(with(ev(CE_KIND_DRAG, 650, 25), 0, CE_CTX_LIVE_LAYOUT, 1));
  EXPECT_EQ(a.action.name, "liveText");
  a = app.input(with(ev(CE_KIND_UP, 650, 25), 0, CE_CTX_LIVE_LAYOUT, 1));
  EXPECT_EQ(a.action.numbers, (std::vector<double>{2, 0}));

  app.board.select({1}, 2);
  app.input(with(ev(CE_KIND_DOWN, 100, 50), 0, CE_CTX_LIVE_LAYOUT, 1));
  a = app.input(with(ev(CE_KIND_DRAG, 150, 50), kCommand, CE_CTX_LIVE_LAYOUT, 1));
  EXPECT_EQ(a.action.name, "liveFrame");
  EXPECT_EQ(a.action.numbers, (std::vector<double>{0, 0, 150, 100, 1}));
  EXPECT_FALSE(a.selection_transform);
}

// A snapper that pulls the moved box's left, centre and right to the nearest candidate edge or
// centre within the tolerance, enough to show what the state machine hands it.
class EdgeSnapper : public snap::Snapper {
 public:
  explicit EdgeSnapper(std::vector<snap::Box> b) : boxes(std::move(b)) {}
  snap::DragSnap drag_measured(const snap::Box& s, double dx, double dy, bool, bool, double tol,
                               double) override {
    snap::DragSnap out{dx, dy, {}, {}};
    double best = tol;
    for (const auto& b : boxes)
      for (double target : {b.x, b.x + b.w / 2, b.x + b.w})
        for (double mine : {s.x + dx, s.x + dx + s.w / 2, s.x + dx + s.w})
          if (std::abs(target - mine) <= best) {
            best = std::abs(target - mine);
            out.dx = dx + target - mine;
            out.guides = {1, target};
          }
    return out;
  }
  snap::ResizeSnap resize(double, double, double, double, double sx, double sy, double, double,
                          bool, double, double, double) override {
    return {sx, sy, {}};
  }
  std::vector<snap::Box> boxes;
};

class EdgeProvider : public snap::Provider {
 public:
  std::unique_ptr<snap::Snapper> make(std::vector<snap::Box> boxes, std::vector<snap::GuideLine>,
                                      std::vector<snap::LayoutLine>) override {
    seen = boxes;
    return std::make_unique<EdgeSnapper>(std::move(boxes));
  }
  std::vector<double> measures(const snap::Box& s, const std::optional<snap::Box>& hover,
                               const std::optional<snap::Box>&) override {
    if (!hover) return {};
    return {s.x, s.y, hover->x, hover->y, 0};
  }
  std::vector<snap::LayoutLine> guide_lines(const snap::Box&, const std::vector<snap::LayoutGuide>&) override {
    return {};
  }
  std::vector<std::pair<double, double>> bands(const snap::LayoutGuide&, double) override { return {}; }
  std::vector<snap::Box> seen;
};

TEST(Snapping, MovesSnapToEdgesAndCentresOfSiblingsOnly) {
  App app;
  auto provider = std::make_shared<EdgeProvider>();
  app.snap_provider = provider;
  board::Item frame = row("f", 1000, 1000, 400, 400, board::kFrame);
  board::Item in_frame = row("k", 1010, 1010, 10, 10);
  in_frame.frame = "f";
  app.board.set({row("m", 0, 0, 100, 100), row("target", 300, 0, 100, 100),
                 row("hidden", 600, 0, 10, 10, board::kRectangle, board::kHidden), frame, in_frame});
  const uint64_t snap = CE_CTX_SNAP;
  app.input(with(ev(CE_KIND_DOWN, 50, 50), 0, snap, 0));
  struct S {
    double to_x;
    double want_dx;
  };
  // Right edge 100 + 197 = 297 lands on the target's left edge 300; centre 50 + 297 = 347 is
  // within 8 of the target's centre 350; left edge 0 + 296 = 296 lands on 300 (left to left).
  const S cases[] = {{50 + 197, 200}, {50 + 247, 250}, {50 + 296, 300}, {50 + 100, 100}};
  for (const S& c : cases) {
    SCOPED_TRACE(c.to_x);
    Answer a = app.input(with(ev(CE_KIND_DRAG, c.to_x, 50), 0, snap, 1));
    EXPECT_DOUBLE_EQ(a.drag_offset->x, c.want_dx);
  }
  // Candidates: top-level, unselected, visible rows only (the frame, not its child).
  ASSERT_EQ(provider->seen.size(), 2u);
  EXPECT_EQ(provider->seen[0].x, 300);
  EXPECT_EQ(provider->seen[1].x, 1000);
  Answer a = app.input(with(ev(CE_KIND_DRAG, 50 + 197, 50), kControl, snap, 1));
  EXPECT_DOUBLE_EQ(a.drag_offset->x, 197) << "Control turns snapping off";
}

TEST(Snapping, TheBoardLibrarySnapsByDefault) {
  const uint64_t snap = CE_CTX_SNAP;
  {
    // Gaps of 40 and 43: the moved box settles 40 after the second, with two measures of 40.
    App app;
    app.board.set({row("a", 0, 0, 100, 100), row("b", 140, 0, 100, 100), row("m", 400, 0, 100, 100)});
    app.input(with(ev(CE_KIND_DOWN, 450, 50), 0, snap, 0));
    const Answer a = app.input(with(ev(CE_KIND_DRAG, 450 - 117, 50), 0, snap, 1));
    EXPECT_DOUBLE_EQ(a.drag_offset->x, -120);
    EXPECT_DOUBLE_EQ(a.drag_offset->y, 0);
    ASSERT_TRUE(a.measures);
    EXPECT_EQ(*a.measures, (std::vector<double>{100, 50, 140, 50, 40, 240, 50, 280, 50, 40}));
    ASSERT_TRUE(a.guides);
    EXPECT_EQ(a.guides->size() % 4, 0u);
    EXPECT_GE(a.guides->size(), 40u);
  }
  {
    // A child snaps to a column edge of its frame's layout guide.
    App app;
    board::Item frame = row("f", 1000, 0, 400, 400, board::kFrame);
    board::GuideSpec columns;
    columns.kind = 1;
    columns.count = 2;
    columns.size = 100;
    columns.align = 1;
    frame.guides = {columns};
    board::Item child = row("k", 1010, 200, 30, 30);
    child.frame = "f";
    app.board.set({frame, child});
    app.board.select({1}, 1);
    app.input(with(ev(CE_KIND_DOWN, 1025, 215), 0, snap, 1));
    const Answer a = app.input(with(ev(CE_KIND_DRAG, 1025 + 87, 215), 0, snap, 1));
    EXPECT_DOUBLE_EQ(a.drag_offset->x, 90);
    EXPECT_DOUBLE_EQ(a.drag_offset->y, 0);
  }
}

TEST(Snapping, MeasuresReachTheAnswerOnlyWhenTheyChange) {
  App app;
  app.snap_provider = std::make_shared<EdgeProvider>();
  app.board.set({row("a", 0, 0, 10, 10), row("b", 100, 0, 10, 10)});
  app.board.select({0}, 1);
  InputEvent e = with(ev(CE_KIND_FLAGS, 105, 5), kOption, 0, 1);
  Answer a = app.input(e);
  ASSERT_TRUE(a.measures);
  EXPECT_EQ(a.measures->size(), 5u);
  EXPECT_FALSE(app.input(e).measures) << "unchanged";
  a = app.input(with(ev(CE_KIND_FLAGS, 105, 5), 0, 0, 1));
  ASSERT_TRUE(a.measures);
  EXPECT_TRUE(a.measures->empty()) << "dropping Option clears them once";
  EXPECT_FALSE(app.input(with(ev(CE_KIND_FLAGS, 105, 5), 0, 0, 1)).measures);
}

TEST(DrawGestures, ShapesTextStrokesAndEraser) {
  App app;
  auto tool_ev = [](int kind, double x, double y, uint8_t tool, uint64_t mods = 0, uint64_t ctx = 0) {
    InputEvent e = with(ev(kind, x, y, 1, CE_STAGE_DRAW), mods, ctx);
    e.tool = tool;
    return e;
  };
  struct Click {
    uint8_t tool;
    double w, h;
  };
  for (Click c : {Click{kRectangleTool, 100, 100}, Click{kNoteTool, 200, 200}, Click{kWebTool, 560, 840}}) {
    SCOPED_TRACE(int(c.tool));
    Answer a = app.input(tool_ev(CE_KIND_DOWN, 50, 60, c.tool));
    EXPECT_EQ(a.action.out.code, 0);
    EXPECT_EQ(a.gesture, 5);
    a = app.input(tool_ev(CE_KIND_UP, 51, 60, c.tool));
    EXPECT_EQ(a.action.out.code, 2);
    EXPECT_EQ(a.action.out.first, 1);
    EXPECT_EQ(a.action.out.box[0], 50 - c.w / 2);
    EXPECT_EQ(a.action.out.box[3], c.h);
    EXPECT_FALSE(app.draw_gesture());
  }
  app.input(tool_ev(CE_KIND_DOWN, 0, 0, kRectangleTool));
  Answer a = app.input(tool_ev(CE_KIND_DRAG, 30, -10, kRectangleTool, kShift | kOption));
  EXPECT_EQ(a.action.out.code, 1);
  EXPECT_EQ(std::vector<double>(a.action.out.box, a.action.out.box + 4), (std::vector<double>{-30, -30, 60, 60}));
  app.input(tool_ev(CE_KIND_UP, 30, -10, kRectangleTool));
  const uint64_t grid = CE_CTX_SNAP | CE_CTX_GRID;
  a = app.input(tool_ev(CE_KIND_DOWN, 37, 13, kRectangleTool, 0, grid));
  EXPECT_EQ(a.action.out.box[0], 48);
  EXPECT_EQ(a.action.out.box[1], 24);
  app.input(tool_ev(CE_KIND_UP, 37, 13, kRectangleTool));
  a = app.input(tool_ev(CE_KIND_DOWN, 37, 13, kRectangleTool, kCommand, grid));
  EXPECT_EQ(a.action.out.box[0], 37);
  app.input(tool_ev(CE_KIND_UP, 37, 13, kRectangleTool));

  // A line whose ends land on one element attaches only its start.
  app.board.set({row("box", 0, 0, 100, 100), row("other", 300, 0, 100, 100)});
  app.input(tool_ev(CE_KIND_DOWN, 10, 10, kLineTool));
  app.input(tool_ev(CE_KIND_DRAG, 90, 90, kLineTool));
  a = app.input(tool_ev(CE_KIND_UP, 90, 90, kLineTool));
  EXPECT_EQ(a.action.out.code, 4);
  EXPECT_EQ(a.action.out.first, 0);
  EXPECT_EQ(a.action.out.second, -1);
  EXPECT_EQ(a.action.out.list, (std::vector<double>{10, 10, 90, 90}));
  app.input(tool_ev(CE_KIND_DOWN, 10, 10, kArrowTool));
  app.input(tool_ev(CE_KIND_DRAG, 350, 50, kArrowTool));
  a = app.input(tool_ev(CE_KIND_UP, 350, 50, kArrowTool));
  EXPECT_EQ(a.action.out.second, 1);

  // A freehand dot is sent without points.
  app.input(tool_ev(CE_KIND_DOWN, 500, 500, kDraw));
  a = app.input(tool_ev(CE_KIND_UP, 501, 500, kDraw));
  EXPECT_TRUE(a.action.out.list.empty());

  // Text tool: a drag gives a box.
  app.input(tool_ev(CE_KIND_DOWN, 500, 500, kTextTool));
  a = app.input(tool_ev(CE_KIND_UP, 450, 520, kTextTool));
  EXPECT_EQ(a.action.out.code, 7);
  EXPECT_EQ(std::vector<double>(a.action.out.box, a.action.out.box + 4), (std::vector<double>{450, 500, 50, 20}));

  // Eraser: an element swept twice is reported once; the release lists all.
  a = app.input(tool_ev(CE_KIND_DOWN, -50, 50, kEraser));
  EXPECT_TRUE(a.action.out.list.empty());
  a = app.input(tool_ev(CE_KIND_DRAG, 450, 50, kEraser));
  EXPECT_EQ(a.action.out.list, (std::vector<double>{0, 1}));
  a = app.input(tool_ev(CE_KIND_DRAG, -50, 50, kEraser));
  EXPECT_EQ(a.action.kind, Action::Kind::None) << "nothing new erased";
  a = app.input(tool_ev(CE_KIND_UP, -50, 50, kEraser));
  EXPECT_EQ(a.action.out.code, 11);
  EXPECT_EQ(a.action.out.list, (std::vector<double>{0, 1}));
}

TEST(DrawGestures, LineAngleSnapsToFifteenDegrees) {
  const double r = 100, a50 = 50 * M_PI / 180;
  Point end = draw::line_end({0, 0}, true, r * std::cos(a50), r * std::sin(a50));
  EXPECT_NEAR(std::atan2(end.y, end.x), M_PI / 4, 1e-12);
  EXPECT_NEAR(std::hypot(end.x, end.y), r, 1e-9);
}

TEST(ToolChange, KeepsSelectionOnlyForSelectAndHand) {
  App app;
  app.board.set({row("a", 0, 0, 10, 10)});
  app.board.select({0}, 1);
  InputEvent e = with(ev(CE_KIND_TOOL, 0, 0), 0, 0, 1);
  e.key = kHand;
  EXPECT_FALSE(app.input(e).selection_mode);
  e.key = kRectangleTool;
  EXPECT_EQ(app.input(e).selection_mode, 0);
  EXPECT_TRUE(app.board.selected_indices().empty());
}

TEST(CRecords, EventAndAnswerCrossTheCInterface) {
  CeEvent c{};
  c.kind = 99;
  c.stage = 33;
  c.view[0] = 10, c.view[1] = 20;
  c.camera[0] = 100;
  c.zoom = 2;
  c.label = -1;
  c.key = 49;
  InputEvent e = from_c(c, "a\xff");
  EXPECT_EQ(e.kind, CE_KIND_CURSOR);
  EXPECT_EQ(e.stage, CE_STAGE_SELECT);
  EXPECT_FALSE(e.label);
  EXPECT_EQ(e.board_point(), (Point{105, 10}));
  EXPECT_EQ(e.chars, "a\xEF\xBF\xBD");
  c.has_at = 1;
  c.at[0] = 7;
  c.label = 3;
  e = from_c(c, nullptr);
  EXPECT_EQ(e.board_point(), (Point{7, 0}));
  EXPECT_EQ(e.label, 3);

  Answer a;
  a.handled = true;
  a.camera = board::Camera{1, 2, 3};
  a.gesture_name = "drag 2";
  a.action.kind = Action::Kind::Command;
  a.action.name = std::string(40, 'n');
  a.action.numbers = {1, 2};
  a.selection_mode = 1;
  a.selection_rows = std::vector<uint32_t>{4, 5};
  a.selection_transform = std::array<double, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  CeAnswer out;
  to_c(a, out);
  EXPECT_EQ(out.handled, 1u);
  EXPECT_EQ(out.flags & (CE_FLAG_CAMERA | CE_FLAG_SELECTION), CE_FLAG_CAMERA | CE_FLAG_SELECTION);
  EXPECT_EQ((out.flags & CE_FLAG_SELECTION_MODE_MASK) >> CE_FLAG_SELECTION_MODE_SHIFT, 1u);
  EXPECT_EQ(out.camera[2], 3);
  EXPECT_TRUE(out.flags & CE_FLAG_GESTURE_BEGIN);
  EXPECT_STREQ(out.gesture_name, "drag 2");
  EXPECT_EQ(std::strlen(out.name), 31u);
  EXPECT_EQ(out.action, uint32_t(CE_ACTION_PERFORM));
  EXPECT_EQ(out.action_code, ~0u);
  EXPECT_EQ(out.pair[1], 2);
  EXPECT_FALSE(out.flags & CE_FLAG_TOOL);
  EXPECT_EQ(out.xform_state, CE_XFORM_SET);
  EXPECT_EQ(out.xform[7], 8);

  // An operation's numbers past the eighth and the marked rings form the action list.
  Answer op;
  op.action.kind = Action::Kind::Op;
  op.action.numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  op.ring_marks = {4};
  to_c(op, out);
  EXPECT_EQ(out.action, uint32_t(CE_ACTION_OPERATION));
  EXPECT_EQ(out.nums[7], 7);
  EXPECT_EQ(action_list(op), (std::vector<double>{8, 9, 4}));
}

}  // namespace
}  // namespace zefra_app::input

namespace zefra_app::draw {
namespace {

TEST(LaserStrokes, RunsFadeOverOneSecond) {
  std::vector<TimedPoint> pts;
  for (int i = 0; i < 13; ++i) pts.push_back({double(i), 0, 9.0 + i * 0.1});
  // At clock 10.5 the points of times 9.5 to 10.2 (eight) remain; runs of two, overlapping.
  auto strokes = laser_strokes(pts, 10.5, 2);
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(strokes[0].points.front().x, 5);
  EXPECT_EQ(strokes[0].points.size(), 3u);
  EXPECT_EQ(strokes.back().points.back().x, 12);
  EXPECT_EQ(strokes[0].width, 2);
  EXPECT_EQ(strokes[0].colour & 0xffffffu, 255u | (59u << 8) | (48u << 16));
  // A run whose last point is half a second old has alpha 127.
  auto half = laser_strokes({{0, 0, 0}, {1, 0, 0.5}}, 1.0, 1);
  ASSERT_EQ(half.size(), 1u);
  EXPECT_EQ(half[0].colour >> 24, 127u);
  EXPECT_TRUE(laser_strokes({{0, 0, 0}}, 0, 1).empty());
}

}  // namespace
}  // namespace zefra_app::draw
