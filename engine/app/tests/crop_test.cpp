#include "zefra_app/crop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app_fixtures.hpp"
#include "zefra_app/input.hpp"

namespace zefra_app::input {
namespace {

using board::Rect;
using test::ev;
using test::with;
using Grab = crop::Session::Grab;

constexpr double kPi = std::numbers::pi;
constexpr size_t kFloats = 21;

void expect_rect(const Rect& r, double x, double y, double w, double h, double tol = 1e-9) {
  EXPECT_NEAR(r.x, x, tol);
  EXPECT_NEAR(r.y, y, tol);
  EXPECT_NEAR(r.w, w, tol);
  EXPECT_NEAR(r.h, h, tol);
}

InputEvent at(int kind, double x, double y, int stage, uint64_t mods = 0, double zoom = 1) {
  return with(ev(kind, x, y, zoom, stage), mods);
}

TEST(CropResize, HandlesRatioCentreAndBounds) {
  const Rect win{100, 100, 200, 100}, big{0, 0, 1000, 1000};
  struct Case {
    const char* name;
    int handle;
    Rect bounds;
    bool keep, centre;
    double dx, dy;
    Rect want;
  } cases[] = {
      {"corner grows freely", 2, big, false, false, 50, 20, {100, 100, 250, 120}},
      {"never below 8 units", 0, big, false, false, 300, 300, {292, 192, 8, 8}},
      {"option grows about the centre", 5, big, false, true, 10, 0, {90, 100, 220, 100}},
      {"edge with ratio grows the height about the centre", 5, big, true, false, 100, 0,
       {100, 75, 300, 150}},
      {"ratio kept while shrunk into the bounds", 2, {0, 0, 400, 250}, true, false, 300, 0,
       {100, 100, 300, 150}},
      {"free edge clamped to its room", 6, {0, 0, 1000, 300}, false, false, 0, 500,
       {100, 100, 200, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rect r = crop::crop_resize(c.handle, win, c.bounds, c.keep, c.centre, c.dx, c.dy);
    expect_rect(r, c.want.x, c.want.y, c.want.w, c.want.h);
  }
}

TEST(CropSession, ResizePanReleaseAndApply) {
  App app;
  crop::Placed p = app.crop_begin(3, {0, 0, 200, 100}, std::nullopt, false, 0, 0);
  EXPECT_EQ(p, (crop::Placed{0, 0, 200, 100, 0}));
  ASSERT_EQ(app.chrome_out.size(), 1u);
  EXPECT_EQ(app.chrome_out[0].first, 40);
  // Picture and window coincide: no dimming bands, four thirds lines, two outlines, eight dots.
  EXPECT_EQ(app.chrome_out[0].second.size(), 14 * kFloats);

  Answer a = app.input(at(CE_KIND_DOWN, 200, 100, CE_STAGE_CROP));
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.action.kind, Action::Kind::Crop);
  EXPECT_EQ(a.action.out.code, 3);
  // The ratio is kept without Control: the width follows the height.
  a = app.input(at(CE_KIND_DRAG, 150, 80, CE_STAGE_SELECT));
  EXPECT_EQ(a.action.out.code, 1);
  expect_rect(app.crop_session()->window, 0, 0, 160, 80);
  EXPECT_EQ(app.chrome_out.size(), 2u);
  a = app.input(at(CE_KIND_UP, 150, 80, CE_STAGE_SELECT));
  EXPECT_EQ(a.cursor, 3);
  EXPECT_EQ(app.crop_session()->held.grab, Grab::None);
  // Drags with no grab and another stage no longer reach the crop.
  a = app.input(at(CE_KIND_DRAG, 10, 10, CE_STAGE_SELECT));
  EXPECT_EQ(a.action.kind, Action::Kind::None);

  // Pan: the picture follows until it would uncover the window.
  a = app.input(at(CE_KIND_DOWN, 80, 40, CE_STAGE_CROP));
  EXPECT_EQ(a.action.out.code, 3);
  EXPECT_EQ(a.cursor, 4);
  a = app.input(at(CE_KIND_DRAG, 130, 60, CE_STAGE_CROP));
  expect_rect(app.crop_session()->picture, 0, 0, 200, 100);
  a = app.input(at(CE_KIND_DRAG, 20, 10, CE_STAGE_CROP));
  expect_rect(app.crop_session()->picture, -40, -20, 200, 100);
  EXPECT_EQ(a.action.out.code, 0);
  EXPECT_EQ(std::vector<double>(a.action.out.box, a.action.out.box + 4),
            (std::vector<double>{0, 0, 160, 80}));
  a = app.input(at(CE_KIND_UP, 20, 10, CE_STAGE_CROP));
  EXPECT_EQ(a.cursor, 3);

  auto applied = app.crop_end(true);
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->cropped);
  EXPECT_FALSE(applied->has_crop_angle);
  expect_rect(applied->box, 0, 0, 160, 80);
  expect_rect(applied->crop, 0.2, 0.2, 0.8, 0.8);
  EXPECT_FALSE(app.crop_session());
  EXPECT_EQ(app.chrome_out.back(), (std::pair<int, std::vector<float>>{40, {}}));
  EXPECT_FALSE(app.crop_end(true));
}

TEST(CropSession, HoverCursorFollowsTheHit) {
  App app;
  app.crop_begin(0, {0, 0, 160, 80}, std::nullopt, false, 0, 0);
  struct Case {
    double x, y;
    int cursor;
  } cases[] = {{80, 40, 3}, {175, 80, 1}, {160, 80, 1}, {80, 0, 7}, {0, 40, 6}, {400, 400, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Answer a = app.input(at(CE_KIND_CURSOR, c.x, c.y, CE_STAGE_SELECT));
    EXPECT_EQ(a.cursor, c.cursor);
    EXPECT_FALSE(a.select_cursor);
  }
}

TEST(CropSession, HandleDragInsideARotatedElement) {
  App app;
  app.crop_begin(0, {0, 0, 200, 100}, Rect{0, 0, 0.5, 1}, false, kPi / 2, 0);
  // The bottom-right handle sits at (50, 150) on the board once turned about the centre.
  Answer a = app.input(at(CE_KIND_DOWN, 50, 150, CE_STAGE_CROP));
  ASSERT_EQ(app.crop_session()->held.grab, Grab::Handle);
  EXPECT_EQ(app.crop_session()->held.handle, 2);
  a = app.input(at(CE_KIND_DRAG, 50, 190, CE_STAGE_CROP, CE_MOD_CONTROL));
  EXPECT_EQ(a.action.out.code, 1);
  expect_rect(app.crop_session()->window, 0, 0, 240, 100);
  crop::Placed p = app.crop_session()->placed();
  EXPECT_NEAR(p.x, -20, 1e-9);
  EXPECT_NEAR(p.y, 20, 1e-9);
  EXPECT_NEAR(p.angle, kPi / 2, 1e-12);
}

TEST(CropSession, ShiftRotationLandsOnStepsAndKeepsCover) {
  struct Case {
    double turn_deg, want_deg;
  } cases[] = {{20, 15}, {37, 30}, {-8, -15}, {5, 0}, {-100, -105}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turn_deg);
    App app;
    app.crop_begin(0, {0, 0, 200, 100}, std::nullopt, false, 0, 0);
    // Just outside the top-right corner: the rotation ring.
    Answer a = app.input(at(CE_KIND_DOWN, 215, -10, CE_STAGE_CROP));
    ASSERT_EQ(app.crop_session()->held.grab, Grab::Rotate);
    const double r = std::hypot(115, 60), a0 = std::atan2(-60, 115) + c.turn_deg * kPi / 180;
    a = app.input(at(CE_KIND_DRAG, 100 + r * std::cos(a0), 50 + r * std::sin(a0), CE_STAGE_CROP,
                     CE_MOD_SHIFT));
    const auto& s = *app.crop_session();
    EXPECT_NEAR(s.crop_angle, c.want_deg * kPi / 180, 1e-12);
    EXPECT_TRUE(s.covers(s.window, s.picture));
    EXPECT_EQ(a.action.out.code, 0);
    EXPECT_NEAR(a.action.out.angle, s.crop_angle, 1e-12);
    // Afterwards neither a far pan nor a far handle drag uncovers a corner.
    app.input(at(CE_KIND_UP, 0, 0, CE_STAGE_CROP));
    app.input(at(CE_KIND_DOWN, 100, 50, CE_STAGE_CROP));
    ASSERT_EQ(app.crop_session()->held.grab, Grab::Pan);
    app.input(at(CE_KIND_DRAG, 2100, -1900, CE_STAGE_CROP));
    EXPECT_TRUE(s.covers(s.window, s.picture));
    app.input(at(CE_KIND_UP, 0, 0, CE_STAGE_CROP));
    app.input(at(CE_KIND_DOWN, 200, 100, CE_STAGE_CROP));
    ASSERT_EQ(app.crop_session()->held.grab, Grab::Handle);
    app.input(at(CE_KIND_DRAG, 5000, 4000, CE_STAGE_CROP, CE_MOD_CONTROL));
    EXPECT_TRUE(s.covers(s.window, s.picture));
  }
}

TEST(CropSession, RotatedDragsAreCutShortAtTheCover) {
  App app;
  app.crop_begin(0, {0, 0, 100, 100}, Rect{0.25, 0.25, 0.5, 0.5}, true, 0, 10 * kPi / 180);
  const auto& s = *app.crop_session();
  app.input(at(CE_KIND_DOWN, 100, 100, CE_STAGE_CROP));
  app.input(at(CE_KIND_DRAG, 1100, 1100, CE_STAGE_CROP, CE_MOD_CONTROL));
  EXPECT_TRUE(s.covers(s.window, s.picture));
  EXPECT_GT(s.window.w, 120);
  EXPECT_LT(s.window.w, 200);
  // One unit further along the drag would uncover a corner.
  Rect more = s.window;
  more.w += 1, more.h += 1;
  EXPECT_FALSE(s.covers(more, s.picture));
  app.input(at(CE_KIND_UP, 0, 0, CE_STAGE_CROP));

  app.input(at(CE_KIND_DOWN, 40, 40, CE_STAGE_CROP));
  ASSERT_EQ(s.held.grab, Grab::Pan);
  const Rect before = s.picture;
  Answer a = app.input(at(CE_KIND_DRAG, 1040, 40, CE_STAGE_CROP));
  EXPECT_EQ(a.action.out.code, 0);
  EXPECT_TRUE(s.covers(s.window, s.picture));
  EXPECT_GT(s.picture.x, before.x);
  EXPECT_LT(s.picture.x, before.x + 1000);
  EXPECT_EQ(s.picture.y, before.y);
}

TEST(CropSession, BeginAndApplyRoundTripTheSourceCrop) {
  struct Case {
    Rect source;
    bool has_angle;
    double element, crop;
  } cases[] = {{{0.5, 0.5, 0.5, 0.5}, true, 0, kPi / 2},
               {{0.1, 0.2, 0.3, 0.6}, true, 0.4, -0.3},
               {{0.25, 0, 0.5, 1}, false, 1.0, 0.7}};
  for (const auto& c : cases) {
    crop::Session s = crop::Session::begin(0, {10, 20, 100, 80}, c.source, c.has_angle, c.element, c.crop);
    crop::Applied ap = s.applied();
    expect_rect(ap.crop, c.source.x, c.source.y, c.source.w, c.source.h, 1e-9);
    expect_rect(ap.box, 10, 20, 100, 80, 1e-9);
    EXPECT_EQ(ap.has_crop_angle, c.has_angle);
    EXPECT_TRUE(ap.cropped);
    EXPECT_DOUBLE_EQ(ap.angle, c.element);
  }
  crop::Session whole = crop::Session::begin(0, {0, 0, 50, 50}, std::nullopt, false, 0, 0);
  EXPECT_FALSE(whole.applied().cropped);
}

TEST(CropSession, RatioAndAngleSettings) {
  App app;
  EXPECT_FALSE(app.crop_set(false, 1));
  app.crop_begin(0, {0, 0, 100, 100}, Rect{0.25, 0, 0.5, 1}, false, 0, 0);
  expect_rect(app.crop_session()->picture, -50, 0, 200, 100);
  // Ratio 0 restores the picture's own ratio.
  auto p = app.crop_set(false, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (crop::Placed{-50, 0, 200, 100, 0}));
  p = app.crop_set(false, 1);
  EXPECT_EQ(*p, (crop::Placed{0, 0, 100, 100, 0}));

  struct Case {
    double degrees, want;
  } angles[] = {{30, -30}, {190, 170}, {-180, -180}, {180, -180}, {-190, -170}, {540, -180}};
  for (const auto& c : angles) {
    SCOPED_TRACE(c.degrees);
    p = app.crop_set(true, c.degrees);
    const auto& s = *app.crop_session();
    EXPECT_NEAR(s.crop_angle, c.want * kPi / 180, 1e-12);
    EXPECT_TRUE(s.covers(s.window, s.picture));
    EXPECT_NEAR(p->angle, s.crop_angle, 1e-12);
  }
  // A ratio under a crop angle shrinks the window until the turned picture covers it.
  app.crop_set(true, 30);
  app.crop_set(false, 3);
  const auto& s = *app.crop_session();
  EXPECT_NEAR(s.window.w / s.window.h, 3, 1e-9);
  EXPECT_TRUE(s.covers(s.window, s.picture));
}

TEST(CropSession, ChromeDimsOutsideTheWindow) {
  App app;
  app.crop_style = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  app.crop_begin(0, {0, 0, 100, 100}, Rect{0.25, 0.25, 0.5, 0.5}, false, 0, 0);
  const auto& v = app.chrome_out.back().second;
  ASSERT_EQ(v.size(), 18 * kFloats);
  // Top band first: crisp, unstroked, 55% black.
  const std::vector<float> top(v.begin(), v.begin() + kFloats);
  EXPECT_EQ(top, (std::vector<float>{0, 4, 50, -25, 0, 0, 100, 25, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0.55f,
                                     0, 0, 0}));
  // Last: the left handle dot in the style's colours.
  const std::vector<float> dot(v.end() - kFloats, v.end());
  EXPECT_EQ(dot, (std::vector<float>{2, 0, 0, 50, 0, 0, 4, 4, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 2, 0}));
}

TEST(FillCrop, PressToleranceFollowsTheZoom) {
  struct Case {
    double zoom, x, y;
    int code;
    crop::Fill::Grab grab;
  } cases[] = {
      {1, 203, 204, 10, crop::Fill::Grab::Scale},   // 5 view points from the image corner
      {1, 200, 207, 12, crop::Fill::Grab::None},    // 7 points away, outside the image
      {1, 193, 200, 10, crop::Fill::Grab::Pan},     // 7 points away, inside the image
      {2, 201.5, 202, 10, crop::Fill::Grab::Scale}, // 5 view points at zoom 2
      {2, 196.5, 200, 10, crop::Fill::Grab::Pan},   // 7 view points at zoom 2
      {1, 102, 98, 10, crop::Fill::Grab::Corner},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.x << "," << c.y);
    App app;
    app.set_fill_crop({{0, 0, 100, 100}, {0, 0}, {0.5, 0.5}, 4, 1});
    Answer a = app.input(at(CE_KIND_DOWN, c.x, c.y, CE_STAGE_FILL_CROP, 0, c.zoom));
    EXPECT_TRUE(a.handled);
    EXPECT_EQ(a.action.out.code, c.code);
    EXPECT_EQ(app.fill_crop()->held, c.grab);
  }
}

TEST(FillCrop, DragsReportTheirNumbersAndReleaseEnds) {
  App app;
  app.crop_style.fill_crop = {0, 0, 1, 1};
  app.set_fill_crop({{0, 0, 100, 100}, {0, 0}, {0.5, 0.5}, 4, 1});
  EXPECT_EQ(app.fill_target(), 4);
  EXPECT_EQ(app.chrome_out.back().first, 65);
  EXPECT_EQ(app.chrome_out.back().second.size(), 10 * kFloats);
  const std::vector<double> snap = {0, 0, 0.5, 0.5, 0, 0, 100, 100};
  struct Case {
    const char* name;
    double px, py, dx, dy;
    double first;
    std::array<double, 4> box;
  } cases[] = {
      {"scale about the opposite corner", 200, 200, 100, 100, 1, {0, 0, 0.5, 0}},
      {"shape corner", 100, 100, 50, -20, 2, {0, -20, 50, 20}},
      {"pan", 150, 150, 160, 155, 0, {10, 5, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.input(at(CE_KIND_DOWN, c.px, c.py, CE_STAGE_FILL_CROP));
    for (int kind : {CE_KIND_DRAG, CE_KIND_UP}) {
      Answer a = app.input(at(kind, c.dx, c.dy, CE_STAGE_SELECT));
      EXPECT_TRUE(a.handled);
      const auto& o = a.action.out;
      EXPECT_EQ(o.code, 11);
      EXPECT_EQ(o.first, c.first);
      EXPECT_EQ(o.second, kind == CE_KIND_UP ? 1 : 0);
      EXPECT_EQ(std::vector<double>(o.box, o.box + 4), std::vector<double>(c.box.begin(), c.box.end()));
      EXPECT_EQ(o.list, snap);
    }
    EXPECT_EQ(app.fill_crop()->held, crop::Fill::Grab::None);
    EXPECT_EQ(app.input(at(CE_KIND_DRAG, 0, 0, CE_STAGE_SELECT)).action.kind, Action::Kind::None);
  }
  for (uint16_t key : {36, 53, 76}) {
    InputEvent k = test::key(key, "");
    k.stage = CE_STAGE_FILL_CROP;
    EXPECT_EQ(app.input(k).action.out.code, 13);
  }
  app.set_fill_crop({{}, {0, 0}, {1, 1}, -1, 2});
  EXPECT_FALSE(app.fill_crop());
  EXPECT_FALSE(app.fill_target());
  EXPECT_EQ(app.chrome_out.back(), (std::pair<int, std::vector<float>>{65, {}}));
  InputEvent k = test::key(36, "");
  k.stage = CE_STAGE_FILL_CROP;
  EXPECT_FALSE(app.input(k).handled);
}

crop::Gradient linear() {
  crop::Gradient g;
  g.box = {0, 0, 100, 100};
  g.stops = {{0, 0xff0000ffu}, {0.5, 0xff00ff00u}, {1, 0xffff0000u}};
  return g;
}

TEST(Gradient, StopDraggedPastTheEndMovesToTheEnd) {
  App app;
  app.gradient = linear();
  Answer a = app.input(at(CE_KIND_DOWN, 50, 52, CE_STAGE_GRADIENT));
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(a.action.out.code, 20);
  EXPECT_EQ(a.action.out.first, 11);
  EXPECT_EQ(a.action.out.second, 1);
  a = app.input(at(CE_KIND_DRAG, 150, 60, CE_STAGE_SELECT));
  EXPECT_EQ(a.action.out.code, 21);
  EXPECT_EQ(a.action.out.first, 2);
  EXPECT_EQ(a.action.out.second, 3);
  EXPECT_EQ(a.action.out.list, (std::vector<double>{0, 0.5, 1, 0.5, 0.5, 0, 0, 0xff0000ff, 1,
                                                    0xffff0000, 1, 0xff00ff00}));
  a = app.input(at(CE_KIND_UP, 150, 60, CE_STAGE_SELECT));
  EXPECT_EQ(a.action.out.code, 22);
  EXPECT_EQ(app.input(at(CE_KIND_DRAG, 0, 0, CE_STAGE_SELECT)).action.kind, Action::Kind::None);
  // A press on nothing is left to the other handlers.
  a = app.input(at(CE_KIND_DOWN, 300, 300, CE_STAGE_GRADIENT));
  EXPECT_FALSE(a.handled);
  EXPECT_EQ(a.action.kind, Action::Kind::None);
}

TEST(Gradient, HandleDrags) {
  struct Case {
    const char* name;
    int type;
    double px, py, x, y;
    double hit, selected;
    crop::Point start, end, width;
  } cases[] = {
      {"start moves all three", 0, 0, 50, 10, 60, 0, -1, {0.1, 0.6}, {1.1, 0.6}, {0.6, 0.1}},
      {"end keeps the width perpendicular", 0, 100, 50, 50, 100, 1, 2, {0, 0.5}, {0.5, 1},
       {0.5 * std::sqrt(0.5), 0.5 - 0.5 * std::sqrt(0.5)}},
      {"width at least one unit out", 1, 50, 0, 50, 80, 2, -1, {0, 0.5}, {1, 0.5}, {0.5, 0.49}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    app.gradient = linear();
    app.gradient->type = c.type;
    if (c.type != 0) app.gradient->start = {0.5, 0.5};
    const crop::Point start = app.gradient->start;
    Answer a = app.input(at(CE_KIND_DOWN, c.px, c.py, CE_STAGE_GRADIENT));
    EXPECT_EQ(a.action.out.first, c.hit);
    EXPECT_EQ(a.action.out.second, c.selected);
    app.input(at(CE_KIND_DRAG, c.x, c.y, CE_STAGE_SELECT));
    const auto& g = *app.gradient;
    crop::Point want_start = c.type != 0 ? start : c.start;
    EXPECT_NEAR(g.start.x, want_start.x, 1e-9);
    EXPECT_NEAR(g.start.y, want_start.y, 1e-9);
    if (c.type == 0) {
      EXPECT_NEAR(g.end.x, c.end.x, 1e-9);
      EXPECT_NEAR(g.end.y, c.end.y, 1e-9);
      EXPECT_NEAR(g.width.x, c.width.x, 1e-9);
      EXPECT_NEAR(g.width.y, c.width.y, 1e-9);
    }
  }
}

TEST(Gradient, AngularStopPositions) {
  crop::Gradient g = linear();
  g.type = 2;
  g.start = {0.5, 0.5};  // start (50, 50), axis (50, 0), width vector (0, -50)
  struct Case {
    double x, y, position;
  } cases[] = {{50, 0, 0.25}, {0, 50, 0.5}, {50, 100, 0.75}, {100, 50, 0}, {95, 5, 0.125}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    auto step = g.dragged(10, c.x, c.y);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->stops[size_t(step->selected)].position, c.position);
    EXPECT_EQ(step->stops[size_t(step->selected)].colour, 0xff0000ffu);
  }
  EXPECT_FALSE(g.dragged(13, 0, 0));  // no such stop
  g.width = {1, 0.5};                  // on the axis: no basis
  EXPECT_FALSE(g.dragged(10, 0, 0));
}

}  // namespace
}  // namespace zefra_app::input
