#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app_fixtures.hpp"
#include "zefra_app/board.hpp"

namespace zefra_app::board {
namespace {

using pick::Layer;
using test::row;

TEST(HitTest, ToleranceIsFiveScreenPointsAtEveryZoom) {
  for (double zoom : {0.1, 0.5, 1.0, 4.0, 25.0}) {
    SCOPED_TRACE(zoom);
    Board b;
    // An unfilled rectangle without text is hit only near its outline.
    b.set({row("r", 0, 0, 1000, 1000, kRectangle, kNoFill | kNoText)});
    const double t = 5 / zoom;
    EXPECT_EQ(b.hit(-t * 0.9, 500, zoom), 0u);
    EXPECT_EQ(b.hit(-t * 1.1, 500, zoom), std::nullopt);
    EXPECT_EQ(b.hit(t * 0.9, 500, zoom), 0u);
    EXPECT_EQ(b.hit(500, 500, zoom), std::nullopt);
    // A filled one is hit inside its box only, never in the tolerance band outside.
    b.items[0].flags = 0;
    EXPECT_EQ(b.hit(500, 500, zoom), 0u);
    EXPECT_EQ(b.hit(-t * 0.5, 500, zoom), std::nullopt);
  }
}

TEST(HitTest, LinesAndRotatedShapes) {
  Board b;
  Item line = row("l", 100, 100, 100, 0, kLine);
  line.points = {{0, 0}, {100, 0}};
  Item empty_line = row("e", 500, 500, 10, 10, kLine);
  Item rotated = row("t", 1000, 1000, 200, 20);
  rotated.angle = M_PI / 2;
  b.set({line, empty_line, rotated});
  EXPECT_EQ(b.hit(150, 104, 1), 0u);
  EXPECT_EQ(b.hit(150, 106, 1), std::nullopt);
  EXPECT_EQ(b.hit(512, 512, 1), 1u) << "a line with no points is hit within its grown box";
  EXPECT_EQ(b.hit(1100, 1090, 1), 2u) << "inside the rotated box";
  EXPECT_EQ(b.hit(1180, 1010, 1), std::nullopt) << "inside the unrotated box only";
}

// The box shortcut of the hit test never skips a row the full test would hit.
TEST(HitTest, FarFromBoxNeverSkipsATouch) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  int touched = 0;
  for (int k = 0; k < 4000; ++k) {
    Item it = row("r", 1e4 * unit(rng), 1e4 * unit(rng), 300 * unit(rng), 300 * unit(rng),
                  k % 3 == 0 ? kLine : kRectangle);
    if (it.kind == kLine) it.points = {{0, 0}, {it.w, it.h}};
    it.angle = k % 4 == 0 ? 0 : 2 * M_PI * unit(rng);
    it.stroke_w = 10 * unit(rng);
    const double t = 5 / (0.01 + 40 * unit(rng) * unit(rng));
    const Rect box = bounding_box(it);
    for (int j = 0; j < 20; ++j) {
      // Points around the box, most near its edges.
      double px = box.x - 3 * t + (box.w + 6 * t) * unit(rng);
      double py = box.y - 3 * t + (box.h + 6 * t) * unit(rng);
      bool hit = hit::touches(it, px, py, t);
      touched += hit;
      if (hit) {
        ASSERT_FALSE(hit::far_from(box, px, py, t)) << k << " " << px << "," << py;
      }
    }
  }
  EXPECT_GT(touched, 1000);
}

TEST(HitTest, HollowFramesLockedAndHiddenRows) {
  Board b;
  Item frame = row("f", 0, 0, 400, 400, kFrame, kNoFill | kNoStroke);
  Item pic = row("p", 10, 10, 50, 50, kImage);
  pic.frame = "f";
  Item locked = row("k", 300, 300, 50, 50, kImage, kLocked);
  b.set({frame, pic, locked});
  EXPECT_EQ(b.hit(20, 20, 1), 1u) << "the picture in a hollow frame";
  EXPECT_EQ(b.hit(200, 200, 1), 0u) << "the hollow frame when nothing else is there";
  EXPECT_EQ(b.hit(310, 310, 1), 0u) << "locked rows are skipped";
  b.items[0].flags |= kHidden;
  EXPECT_EQ(b.hit(20, 20, 1), std::nullopt) << "content of a hidden frame";

  // A hollow frame inside an auto-layout frame is never hit.
  Board al;
  Item outer = row("o", 0, 0, 400, 400, kFrame, kAutoLayout);
  Item inner = row("i", 10, 10, 100, 100, kFrame, kNoFill | kNoStroke);
  inner.frame = "o";
  al.set({outer, inner});
  EXPECT_EQ(al.hit(50, 50, 1), 0u);
}

TEST(HitTest, HiddenFrameSeenThirtyOneLevelsDeep) {
  for (int depth : {30, 31}) {
    SCOPED_TRACE(depth);
    Board b;
    std::vector<Item> rows;
    for (int i = 0; i <= depth; ++i) {
      Item f = row("f" + std::to_string(i), 0, 0, 100, 100, kFrame);
      if (i > 0) f.frame = "f" + std::to_string(i - 1);
      rows.push_back(f);
    }
    rows[0].flags |= kHidden;
    Item pic = row("p", 10, 10, 10, 10, kImage);
    pic.frame = "f" + std::to_string(depth);
    rows.push_back(pic);
    b.set(rows);
    // depth + 1 frames enclose the picture; the hidden one is the outermost.
    auto hit = b.hit(15, 15, 1);
    if (depth + 1 <= 31) {
      EXPECT_EQ(hit, std::nullopt);
    } else {
      EXPECT_EQ(hit, uint32_t(rows.size() - 1));
    }
  }
}

TEST(Picking, GroupsAndFrames) {
  Board b;
  const uint32_t g = b.group_id("g");
  Item a = row("a", 0, 0, 10, 10), c = row("c", 20, 0, 10, 10);
  a.groups = {g};
  c.groups = {g};
  Item frame = row("f", 100, 100, 200, 200, kFrame);
  Item child = row("k", 110, 110, 20, 20);
  child.frame = "f";
  Item lone = row("l", 500, 500, 100, 100, kFrame);
  b.set({a, c, frame, child, lone});

  EXPECT_EQ(b.pick_target(0, false, false), Layer::group(g));
  b.select({0, 1}, 1);
  EXPECT_EQ(b.selected_layers(), (std::vector<Layer>{Layer::group(g)}));
  EXPECT_EQ(b.pick_target(0, false, true), Layer::element(0)) << "cycle goes one level inside";
  EXPECT_EQ(b.pick_target(0, true, false), Layer::element(0));
  b.select({0}, 2);
  EXPECT_EQ(b.selected_layers(), (std::vector<Layer>{Layer::element(0)}));

  b.select({}, 3);
  EXPECT_EQ(b.pick_target(3, false, false), Layer::element(3)) << "child of a top-level frame";
  EXPECT_EQ(b.pick_target(2, false, false), std::nullopt) << "top-level frame with children";
  EXPECT_EQ(b.pick_target(4, false, false), Layer::element(4)) << "top-level frame without";
  b.select({2}, 4);
  EXPECT_EQ(b.pick_deeper(3), Layer::element(3));
}

TEST(Picking, MarqueeTakesFramesWholeOnlyWhenCovered) {
  Board b;
  Item frame = row("f", 0, 0, 200, 200, kFrame);
  Item child = row("k", 10, 10, 20, 20);
  child.frame = "f";
  Item locked = row("x", 50, 50, 10, 10, kRectangle, kLocked);
  b.set({frame, child, locked});
  auto sorted = [](std::vector<Layer> v) {
    std::sort(v.begin(), v.end(), [](const Layer& p, const Layer& q) { return p.n < q.n; });
    return v;
  };
  EXPECT_EQ(sorted(b.marquee_layers({0, 1, 2}, std::nullopt, false, true, {0, 0, 100, 100})),
            (std::vector<Layer>{Layer::element(1)}));
  EXPECT_EQ(sorted(b.marquee_layers({0, 1, 2}, std::nullopt, false, true, {-1, -1, 300, 300})),
            (std::vector<Layer>{Layer::element(0)}));
  EXPECT_EQ(sorted(b.marquee_layers({0, 1}, 0u, false, true, {0, 0, 100, 100})),
            (std::vector<Layer>{Layer::element(1)}));
  EXPECT_EQ(sorted(b.marquee_layers({0, 1}, std::nullopt, true, true, {0, 0, 100, 100})),
            (std::vector<Layer>{Layer::element(1)}));
}

TEST(Grips, CornersEdgesRotationAndLimits) {
  Board b;
  b.set({row("a", 0, 0, 100, 50)});
  b.select({0}, 1);
  const Camera cam{0, 0, 1};
  struct G {
    double x, y;
    Grip::Kind kind;
    int index;
  };
  const G cases[] = {{2, 2, Grip::Kind::Corner, 0},   {103, -3, Grip::Kind::Corner, 1},
                     {100, 50, Grip::Kind::Corner, 2}, {0, 50, Grip::Kind::Corner, 3},
                     {-12, -12, Grip::Kind::Rotate, 0}, {50, 2, Grip::Kind::Edge, 0},
                     {99, 25, Grip::Kind::Edge, 1},    {50, 48, Grip::Kind::Edge, 2},
                     {1, 25, Grip::Kind::Edge, 3},     {50, 25, Grip::Kind::None, 0}};
  for (const G& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    Grip g = b.grip_hit(cam, 1, c.x, c.y);
    EXPECT_EQ(g.kind, c.kind);
    if (c.kind != Grip::Kind::None && c.kind != Grip::Kind::Rotate) {
      EXPECT_EQ(g.index, c.index);
    }
  }
  EXPECT_EQ(b.grip_hit(cam, 50001, 2, 2).kind, Grip::Kind::None);
  // A small selection: a press in the middle moves it, a press near a corner still resizes.
  Board s;
  s.set({row("s", 0, 0, 20, 20)});
  s.select({0}, 1);
  EXPECT_EQ(s.grip_hit(cam, 1, 10, 10).kind, Grip::Kind::None);
  EXPECT_EQ(s.grip_hit(cam, 1, 23, 23).kind, Grip::Kind::Corner);
  EXPECT_FALSE(transform::inside(0, 0, 10, 10, 10, 0));
  EXPECT_TRUE(transform::inside(0, 0, 10, 10, 0, 0));
}

TEST(FrameQueries, ChildrenFollowersAndSides) {
  Board b;
  Item outer = row("o", 0, 0, 500, 500, kFrame);
  Item inner = row("i", 10, 10, 200, 200, kFrame);
  inner.frame = "o";
  Item pic = row("p", 20, 20, 10, 10, kImage);
  pic.frame = "i";
  Item conn = row("c", 0, 0, 10, 10, kArrow);
  conn.start = "p";
  b.set({outer, inner, pic, conn});
  EXPECT_EQ(frames::children(b, {0}), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(frames::children(b, {2}).empty());
  b.select({2}, 1);
  EXPECT_EQ(b.followers(), (std::vector<uint32_t>{3}));
  b.select({2, 3}, 2);
  EXPECT_TRUE(b.followers().empty());
  EXPECT_EQ(b.side_at(1, 110, 110), std::nullopt);
  EXPECT_EQ(b.side_at(1, 215, 110), 0);
  EXPECT_EQ(b.side_at(1, 110, 15), 3);
  EXPECT_EQ(b.magnet_dots(2, 1, 0xff, 1)[1].width, 6);
  EXPECT_EQ(b.magnet_dots(2, std::nullopt, 0xff, 20)[1].width, 10.0 / 20);
}

TEST(BackTarget, FramesRecentThenWholeBoard) {
  Board b;
  b.set({row("a", 0, 0, 100, 100)});
  auto whole = back::Back::target(b, 1000, 1000);
  EXPECT_EQ(whole.kind, 4u);
  EXPECT_NEAR(whole.zoom, 9.2, 1e-9);
  b.append({row("n", 1000, 0, 200, 100)});
  auto recent = back::Back::target(b, 1000, 1000);
  EXPECT_EQ(recent.kind, 1u);
  EXPECT_NEAR(recent.zoom, 4.0, 1e-9);
  EXPECT_NEAR(recent.x + 500 / recent.zoom, 1100, 1e-9);
}

}  // namespace
}  // namespace zefra_app::board
