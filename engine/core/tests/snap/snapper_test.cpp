#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "zefra_core/snap.hpp"

namespace zefra_core::snap {
namespace snapper_test {
namespace {

using Segments = std::vector<Segment>;
using Measures = std::vector<Measure>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Snapper boxes_only(std::vector<R> boxes) { return Snapper(boxes, {}, {}); }

std::optional<SnapHit> snap_x(const Snapper& s, const R& box, double threshold = 8) {
  return s.snap_measured(box, true, true, std::nullopt, threshold, 1);
}

TEST(Snapper, AlignmentPicksTheNearestReferenceAndBreaksTiesByOrder) {
  struct Case {
    const char* name;
    std::vector<R> boxes;
    R moving;
    std::optional<std::vector<double>> probes;
    double threshold;
    std::optional<double> want;
  };
  const Case cases[] = {
      // Left edge 8 from the other box's left edge: within the threshold, 8.01 is not.
      {"at the threshold", {{100, 0, 50, 50}}, {108, 200, 200, 10}, std::nullopt, 8, -8},
      {"just past it", {{100, 0, 50, 50}}, {108.01, 200, 200, 10}, std::nullopt, 8, std::nullopt},
      // Equally near on both sides of one probe: the reference below it wins.
      {"below wins", {{90, 0, 0, 0}, {110, 0, 0, 0}}, {0, 0, 0, 0}, std::vector<double>{100}, 10,
       -10},
      // Min probe and centre probe equally near: the earlier probe (min) wins.
      {"min before centre", {{-3, 50, 0, 0}, {13, 50, 0, 0}}, {0, 0, 20, 10}, std::nullopt, 8, -3},
      // A negative width extends the box to the left: its min is 102.
      {"negative width", {{100, 0, 50, 50}}, {112, 200, -10, 10}, std::nullopt, 8, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hit = boxes_only(c.boxes).snap_measured(c.moving, true, true, c.probes,
                                                       c.threshold, 1);
    ASSERT_EQ(hit.has_value(), c.want.has_value());
    if (hit) {
      EXPECT_DOUBLE_EQ(hit->correction, *c.want);
      EXPECT_TRUE(hit->marks.empty());
    }
  }
}

TEST(Snapper, AlignmentDrawsAGuideAndCrossesOverBothBoxes) {
  // Edge to edge: the guide spans both boxes across, with a cross at each of their four edges.
  const Snapper s = boxes_only({{100, 50, 20, 30}});
  auto hit = s.snap_measured({95, 0, 60, 10}, true, false, std::nullopt, 8, 2);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, 5);
  Segments want = {{100, 0, 100, 80}};
  for (const double y : {0.0, 10.0, 50.0, 80.0}) {
    want.push_back({98, y - 2, 102, y + 2});
    want.push_back({98, y + 2, 102, y - 2});
  }
  EXPECT_EQ(hit->lines, want);

  // Centre to centre on y: one across coordinate for each box.
  hit = s.snap_measured({0, 62, 10, 6}, false, false, std::nullopt, 8, 1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, 0);
  EXPECT_EQ(hit->lines, (Segments{{5, 65, 110, 65},
                                  {4, 64, 6, 66},
                                  {4, 66, 6, 64},
                                  {109, 64, 111, 66},
                                  {109, 66, 111, 64}}));

  // A board guide spans the whole board across.
  const Snapper guided({}, {{true, 500}}, {});
  hit = snap_x(guided, {497, 0, 100, 10});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, 3);
  EXPECT_EQ(hit->lines[0], (Segment{500, -1000000, 500, 1000000}));
  EXPECT_EQ(hit->lines.size(), 9u);
}

TEST(Snapper, EqualSpacing) {
  const R a{0, 0, 100, 100};
  const R b{140, 0, 100, 100};
  // Gaps of 40 and 38: the third box snaps to a gap of 40 after the second.
  DragSnap d = boxes_only({a, b}).drag_measured({281, 0, 100, 100}, -3, 0, false, false, 8, 1);
  EXPECT_EQ(d.dx, -1);
  EXPECT_EQ(d.dy, 0);
  EXPECT_EQ(d.marks, (Measures{{100, 50, 140, 50, 40}, {240, 50, 280, 50, 40}}));
  // Ten segments from the spacing, then the y alignment's guide and crosses.
  ASSERT_GE(d.lines.size(), 10u);
  EXPECT_EQ(d.lines[2], (Segment{100, 50, 140, 50}));
  EXPECT_EQ(d.lines[7], (Segment{240, 50, 280, 50}));

  // Dropped between two boxes further apart than its width: centred between them.
  const Snapper wide = boxes_only({a, {300, 0, 100, 100}});
  auto hit = snap_x(wide, {178, 20, 50, 50});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, -3);
  EXPECT_EQ(hit->marks, (Measures{{100, 45, 175, 45, 75}, {225, 45, 300, 45, 75}}));
  // Before the first box; only the part of [lo, hi] beside the box places the marks.
  hit = snap_x(wide, {-252, 50, 50, 100});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, 2);
  EXPECT_EQ(hit->marks, (Measures{{100, 75, 300, 75, 200}, {-200, 75, 0, 75, 200}}));
  // A box wider than the gap is never centred: between would need a correction of 0 here.
  EXPECT_FALSE(snap_x(wide, {75, 20, 250, 50}, 1));

  // Alignment and spacing equally near: alignment wins and has no marks.
  const Snapper tie = boxes_only({{0, 0, 10, 10}, {30, 0, 10, 10}, {60, 500, 0, 10}});
  hit = snap_x(tie, {63, 0, 10, 10});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, -3);
  EXPECT_TRUE(hit->marks.empty());
  hit = snap_x(boxes_only({{0, 0, 10, 10}, {30, 0, 10, 10}}), {63, 0, 10, 10});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->correction, -3);
  EXPECT_EQ(hit->marks.size(), 2u);
}

TEST(Snapper, DragSnapsEachAxisAndSkipsStillOnesUnderShift) {
  const Snapper s = boxes_only({{0, 0, 100, 100}, {140, 0, 100, 100}});
  // Both axes snap; the x marks follow the y correction, the x lines do not.
  DragSnap d = s.drag_measured({281, 3, 100, 100}, -3, 0, false, false, 8, 1);
  EXPECT_EQ(d.dx, -1);
  EXPECT_EQ(d.dy, -3);
  EXPECT_EQ(d.marks, (Measures{{100, 48.5, 140, 48.5, 40}, {240, 48.5, 280, 48.5, 40}}));
  EXPECT_EQ(d.lines[2], (Segment{100, 51.5, 140, 51.5}));
  // Shift with a purely horizontal move: y stays as it is.
  d = s.drag_measured({281, 3, 100, 100}, -3, 0, true, true, 8, 1);
  EXPECT_EQ(d.dx, -1);
  EXPECT_EQ(d.dy, 0);
  // A purely vertical one leaves x alone.
  d = s.drag_measured({283, 3, 100, 100}, 0, 1, true, true, 8, 1);
  EXPECT_EQ(d.dx, 0);
  EXPECT_EQ(d.dy, -3);
}

TEST(Snapper, ResizeSnapsOneAxisAtMost) {
  const Snapper s = boxes_only({{200, 300, 10, 10}});
  struct Case {
    const char* name;
    double sx, sy, dir_x, dir_y;
    bool keep;
    double min_scale;
    double want_sx, want_sy;
    bool lines;
  };
  const Case cases[] = {
      // Corner 0,0 100x100 at 1.97 scale: the x edge 197 snaps to 200, y (197) is left as is.
      {"corner snaps x only", 1.97, 1.97, 1, 1, false, 0.01, 2, 1.97, true},
      {"keeping the ratio", 1.97, 1.97, 1, 1, true, 0.01, 2, 1.97 * (2 / 1.97), true},
      {"x finds nothing, y does", 1.5, 2.98, 1, 1, false, 0.01, 1.5, 3, true},
      {"edge handle on y only", 1.97, 2.98, 0, 1, false, 0.01, 1.97, 3, true},
      {"below the minimum", 1.97, 2.98, 1, 1, false, 2.5, 1.97, 2.98, false},
      {"nothing near", 1.5, 1.5, 1, 1, false, 0.01, 1.5, 1.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResizeSnap r = s.resize(0, 0, 100, 100, c.sx, c.sy, c.dir_x, c.dir_y, c.keep,
                                  c.min_scale, 8, 1);
    EXPECT_DOUBLE_EQ(r.sx, c.want_sx);
    EXPECT_DOUBLE_EQ(r.sy, c.want_sy);
    EXPECT_EQ(!r.lines.empty(), c.lines);
  }
}

TEST(Snapper, BuildingKeepsItsBounds) {
  // 500 boxes in a row: every pair is spaced, but only 99,999 pairs are looked at.
  std::vector<R> row;
  for (int i = 0; i < 500; ++i) row.push_back({20.0 * i, 0, 10, 10});
  const Snapper s = boxes_only(row);
  EXPECT_EQ(s.x_gaps.size(), kMaxPairs);
  EXPECT_TRUE(s.y_gaps.empty());

  std::vector<R> many(kMaxBoxes + 5, R{1, 2, 3, 4});
  const Snapper capped(many, {{true, 7}}, {{9, false, {}}});
  EXPECT_EQ(capped.x_refs.size(), 3 * kMaxBoxes + 1);
  EXPECT_EQ(capped.y_refs.size(), 3 * kMaxBoxes + 1);
  // Equal positions keep the order lines, guides, boxes.
  const Snapper same({{7, 0, 0, 0}}, {{true, 7}}, {{7, true, {1, 1, 1, 1}}});
  ASSERT_EQ(same.x_refs.size(), 5u);
  EXPECT_EQ(same.x_refs[0].box, (R{1, 1, 1, 1}));
  EXPECT_EQ(same.x_refs[1].box.height, 2000000);
  EXPECT_TRUE(same.x_refs[3].centre);
}

TEST(Snapper, InputsThatAreNotFiniteNeverSnap) {
  const Snapper s({{0, 0, 10, 10}, {kNaN, 0, 10, 10}, {0, kInf, 10, 10}, {20, 0, 10, 10}},
                  {{true, kNaN}, {false, kInf}}, {{kNaN, true, {}}});
  EXPECT_EQ(s.x_refs.size(), 6u);
  EXPECT_EQ(s.x_gaps.size(), 1u);
  EXPECT_TRUE(snap_x(s, {1, 0, 10, 10}));
  EXPECT_FALSE(snap_x(s, {kNaN, 0, 10, 10}));
  EXPECT_FALSE(snap_x(s, {1, 0, kInf, 10}));
  EXPECT_FALSE(snap_x(s, {1, 0, 10, 10}, kNaN));
  EXPECT_FALSE(s.snap_measured({1, 0, 10, 10}, true, true, std::vector<double>{kNaN}, 8, 1));

  const DragSnap d = s.drag_measured({0, 0, 10, 10}, kNaN, kInf, false, false, 8, 1);
  EXPECT_TRUE(std::isnan(d.dx));
  EXPECT_EQ(d.dy, kInf);
  EXPECT_TRUE(d.lines.empty());
  EXPECT_TRUE(d.marks.empty());

  // A zero size or zero scale would divide by zero: the scale stays.
  ResizeSnap r = s.resize(0, 0, 0, 10, 1, 1, 1, 0, false, 0.01, 8, 1);
  EXPECT_EQ(r.sx, 1);
  EXPECT_TRUE(r.lines.empty());
  r = s.resize(2, 0, 10, 10, 0, 1, 1, 0, true, 0, 8, 1);
  EXPECT_EQ(r.sx, 0);
  EXPECT_EQ(r.sy, 1);
  r = s.resize(kNaN, 0, 10, 10, 1, 1, 1, 1, false, 0.01, 8, 1);
  EXPECT_EQ(r.sx, 1);
  EXPECT_EQ(r.sy, 1);
}

TEST(GapLine, CapsSpanAndTicks) {
  EXPECT_EQ(gap_line(true, 0, 10, 5, 1), (std::array<Segment, 5>{{{0, 1, 0, 9},
                                                                    {10, 1, 10, 9},
                                                                    {0, 5, 10, 5},
                                                                    {4, 3, 4, 7},
                                                                    {6, 3, 6, 7}}}));
  EXPECT_EQ(gap_line(false, 0, 10, 5, 1)[3], (Segment{3, 4, 7, 4}));
}

TEST(LayoutGuides, BandsPerAlignment) {
  using G = LayoutGuide;
  using Bands = std::vector<std::pair<double, double>>;
  struct Case {
    const char* name;
    G guide;
    double length;
    Bands want;
  };
  const Case cases[] = {
      {"stretch", {12, 16, 40, 0, G::Columns, G::Stretch}, 1000,
       {{40, 62}, {118, 62}, {196, 62}, {274, 62}, {352, 62}, {430, 62}, {508, 62}, {586, 62},
        {664, 62}, {742, 62}, {820, 62}, {898, 62}}},
      {"count 0", {0, 16, 40, 0, G::Columns, G::Stretch}, 1000, {}},
      {"stretch without room", {3, 10, 40, 0, G::Rows, G::Stretch}, 90, {}},
      {"min", {2, 10, 5, 30, G::Rows, G::Min}, 1000, {{5, 30}, {45, 30}}},
      // Centre ignores the offset.
      {"center", {2, 10, 999, 30, G::Columns, G::Center}, 100, {{15, 30}, {55, 30}}},
      {"max", {2, 10, 5, 30, G::Columns, G::Max}, 100, {{25, 30}, {65, 30}}},
      {"any other alignment stretches", {1, 0, 0, 0, G::Columns, 9}, 50, {{0, 50}}},
      {"grid", {4, 0, 0, 10, G::Grid, G::Min}, 100, {}},
      {"more than can be seen", {kMaxBands + 1, 0, 0, 1, G::Columns, G::Min}, 100, {}},
      {"length not a number", {2, 0, 0, 10, G::Columns, G::Stretch}, kNaN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.guide.bands(c.length), c.want);
  }
}

TEST(LayoutGuides, LinesOfColumnsRowsAndGrids) {
  using G = LayoutGuide;
  const R frame{100, 200, 40, 25};
  // Every line carries the frame's box.
  const auto positions = [](const std::vector<GuideLine>& lines) {
    std::vector<std::pair<double, bool>> out;
    for (const GuideLine& l : lines) {
      EXPECT_EQ(l.frame.x, 100);
      out.emplace_back(l.pos, l.vertical);
    }
    return out;
  };
  using Pos = std::vector<std::pair<double, bool>>;
  EXPECT_EQ(positions(guide_lines(frame, {{2, 0, 0, 10, G::Columns, G::Min},
                                         {1, 0, 5, 0, G::Rows, G::Stretch}})),
            (Pos{{100, true}, {110, true}, {110, true}, {120, true}, {205, false}, {220, false}}));
  EXPECT_EQ(positions(guide_lines(frame, {{0, 0, 0, 10, G::Grid, G::Stretch}})),
            (Pos{{100, true}, {110, true}, {120, true}, {130, true}, {140, true}, {200, false},
                 {210, false}, {220, false}}));
  struct Bad {
    const char* name;
    R frame;
    double cell;
  };
  const Bad bad[] = {
      {"cell below 1", frame, 0.5},
      {"too many cells", {0, 0, 1000, 1000}, 1},
      {"infinite frame", {0, 0, kInf, 10}, 10},
      {"frame not a number", {0, 0, kNaN, 10}, 10},
      {"cell not a number", frame, kNaN},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    EXPECT_TRUE(guide_lines(b.frame, {{0, 0, 0, b.cell, G::Grid, G::Stretch}}).empty());
  }
  // A negative height gives no rows.
  EXPECT_EQ(positions(guide_lines({100, 200, 10, -25}, {{0, 0, 0, 10, G::Grid, G::Stretch}})),
            (Pos{{100, true}, {110, true}}));
}

}  // namespace
}  // namespace snapper_test
}  // namespace zefra_core::snap
