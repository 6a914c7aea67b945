#include "quadrel_doc/vector_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using quadrel_doc::geom::Vec2;
using quadrel_doc::vector_fit::Anchor;
using quadrel_doc::vector_fit::chain_to_anchors;
using quadrel_doc::vector_fit::Cubic;
using quadrel_doc::vector_fit::cubic_length;
using quadrel_doc::vector_fit::cubic_nearest;
using quadrel_doc::vector_fit::cubic_point;
using quadrel_doc::vector_fit::cubic_sub;
using quadrel_doc::vector_fit::fit_cubic;
using quadrel_doc::vector_fit::fit_polyline;
using quadrel_doc::vector_fit::flatten_cubic;
using quadrel_doc::vector_fit::max_error;
using quadrel_doc::vector_fit::newton;

constexpr float kPi = std::numbers::pi_v<float>;

float distance(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

std::vector<Vec2> circle(int count, float radius, Vec2 centre) {
  std::vector<Vec2> pts;
  for (int i = 0; i < count; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(count);
    pts.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return pts;
}

std::vector<Vec2> sine(int count, float step, float amplitude, float period) {
  std::vector<Vec2> pts;
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>(i) * step;
    pts.push_back({x, amplitude * std::sin(2.0f * kPi * x / period)});
  }
  return pts;
}

// The cubics joining consecutive anchors (and the last back to the first when closed).
std::vector<Cubic> anchor_curves(const std::vector<Anchor>& anchors, bool closed) {
  std::vector<Cubic> curves;
  const std::size_t n = anchors.size();
  const std::size_t count = closed ? n : (n == 0 ? 0 : n - 1);
  for (std::size_t i = 0; i < count; ++i) {
    const Anchor& a = anchors[i];
    const Anchor& b = anchors[(i + 1) % n];
    curves.push_back(
        {a.point, a.out_handle.value_or(a.point), b.in_handle.value_or(b.point), b.point});
  }
  return curves;
}

float distance_to_curves(const std::vector<Cubic>& curves, Vec2 p) {
  float best = INFINITY;
  for (const Cubic& c : curves) best = std::fmin(best, cubic_nearest(c, p).distance);
  return best;
}

bool has_handles(const Anchor& a) {
  return a.in_handle.has_value() || a.out_handle.has_value();
}

TEST(VectorFitPolyline, SmallInputsBecomePlainAnchors) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool closed;
    std::vector<Vec2> expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false, {}},
      {"one point", {{3, 4}}, false, {{3, 4}}},
      {"two points", {{0, 0}, {10, 5}}, false, {{0, 0}, {10, 5}}},
      {"repeats collapse to one", {{1, 1}, {1, 1.00005f}, {1, 1}}, false, {{1, 1}}},
      {"closed pair whose end returns to the start",
       {{0, 0}, {5, 0}, {0, 0}},
       true,
       {{0, 0}, {5, 0}}},
      {"three collinear points", {{0, 0}, {5, 0}, {10, 0}}, false, {{0, 0}, {10, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto anchors = fit_polyline(c.points, c.closed, 0.75f, 35.0f);
    ASSERT_EQ(anchors.size(), c.expected.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      EXPECT_EQ(anchors[i].point, c.expected[i]);
      EXPECT_FALSE(has_handles(anchors[i]));
    }
  }
}

TEST(VectorFitPolyline, RepeatedPointsFitAsIfAbsent) {
  const std::vector<Vec2> clean = sine(40, 2.0f, 10.0f, 40.0f);
  std::vector<Vec2> noisy;
  for (const Vec2& p : clean) {
    noisy.push_back(p);
    noisy.push_back({p.x + 0.00004f, p.y});
    noisy.push_back(p);
  }
  EXPECT_EQ(fit_polyline(noisy, false, 0.5f, 35.0f), fit_polyline(clean, false, 0.5f, 35.0f));
}

TEST(VectorFitPolyline, SharpTurnsStayCorners) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool closed;
    std::vector<Vec2> corners;
  };
  std::vector<Vec2> l_shape;
  for (int i = 0; i <= 10; ++i) l_shape.push_back({static_cast<float>(i) * 10.0f, 0});
  for (int i = 1; i <= 10; ++i) l_shape.push_back({100, static_cast<float>(i) * 10.0f});
  const std::vector<Case> cases = {
      {"L with long legs", l_shape, false, {{0, 0}, {100, 0}, {100, 100}}},
      {"closed square",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
       true,
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
      {"closed square repeating its start",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
       true,
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
      {"square seamed on its second corner",
       {{50, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}},
       true,
       {{100, 0}, {100, 100}, {0, 100}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto anchors = fit_polyline(c.points, c.closed, 0.75f, 35.0f);
    ASSERT_EQ(anchors.size(), c.corners.size());
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      EXPECT_EQ(anchors[i].point, c.corners[i]);
      EXPECT_FALSE(has_handles(anchors[i]));
    }
  }
}

TEST(VectorFitPolyline, SmoothLoopHasCollinearHandlesAtTheSeam) {
  const auto pts = circle(64, 100.0f, {200, 200});
  const auto anchors = fit_polyline(pts, true, 0.75f, 35.0f);
  ASSERT_GE(anchors.size(), 2u);
  const Anchor& seam = anchors.front();
  EXPECT_EQ(seam.point, pts.front());
  ASSERT_TRUE(seam.in_handle && seam.out_handle);
  const Vec2 in{seam.point.x - seam.in_handle->x, seam.point.y - seam.in_handle->y};
  const Vec2 out{seam.out_handle->x - seam.point.x, seam.out_handle->y - seam.point.y};
  const float cross = in.x * out.y - in.y * out.x;
  EXPECT_NEAR(cross / (std::hypot(in.x, in.y) * std::hypot(out.x, out.y)), 0.0f, 1e-5f);
  EXPECT_GT(in.x * out.x + in.y * out.y, 0.0f);
  for (const Anchor& a : anchors) EXPECT_NEAR(distance(a.point, {200, 200}), 100.0f, 1e-3f);
}

TEST(VectorFitPolyline, FittedPathStaysNearEveryPoint) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    bool closed;
    float tolerance;
  };
  const std::vector<Case> cases = {
      {"sine stroke", sine(200, 1.5f, 30.0f, 120.0f), false, 0.75f},
      {"fine tolerance", sine(200, 1.5f, 30.0f, 120.0f), false, 0.05f},
      {"circle", circle(90, 50.0f, {0, 0}), true, 0.5f},
      {"ellipse",
       [] {
         auto p = circle(120, 80.0f, {0, 0});
         for (Vec2& q : p) q.y *= 0.3f;
         return p;
       }(),
       true, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto anchors = fit_polyline(c.points, c.closed, c.tolerance, 35.0f);
    EXPECT_LT(anchors.size(), c.points.size() / 3);
    const auto curves = anchor_curves(anchors, c.closed);
    // Straightened pieces may drift up to another tolerance from their dropped handles.
    for (const Vec2& p : c.points) EXPECT_LE(distance_to_curves(curves, p), 2.0f * c.tolerance);
  }
}

TEST(VectorFitPolyline, LongStrokeFitsWithoutExhaustingTheStack) {
  // A dense wobbly spiral forces many nested splits.
  std::vector<Vec2> pts;
  for (int i = 0; i < 60000; ++i) {
    const float t = static_cast<float>(i) * 0.01f;
    const float r = 10.0f + t * 2.0f + std::sin(t * 37.0f) * 0.3f;
    pts.push_back({r * std::cos(t), r * std::sin(t)});
  }
  const auto anchors = fit_polyline(pts, false, 0.01f, 35.0f);
  ASSERT_GE(anchors.size(), 2u);
  EXPECT_EQ(anchors.front().point, pts.front());
  EXPECT_EQ(anchors.back().point, pts.back());
  for (const Anchor& a : anchors) {
    EXPECT_TRUE(std::isfinite(a.point.x) && std::isfinite(a.point.y));
  }
}

TEST(VectorFitCubic, EveryPointLiesWithinTheErrorBound) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    float error;
  };
  const std::vector<Case> cases = {
      {"gentle arc", sine(30, 1.0f, 5.0f, 120.0f), 0.1f},
      {"two waves", sine(120, 1.0f, 20.0f, 60.0f), 0.5f},
      {"tight waves", sine(300, 0.5f, 10.0f, 20.0f), 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec2 first = c.points.front(), last = c.points.back();
    const Vec2 a = c.points[1], b = c.points[c.points.size() - 2];
    const float la = distance(a, first), lb = distance(b, last);
    std::vector<Cubic> out;
    fit_cubic(c.points, {(a.x - first.x) / la, (a.y - first.y) / la},
              {(b.x - last.x) / lb, (b.y - last.y) / lb}, c.error, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front()[0], first);
    EXPECT_EQ(out.back()[3], last);
    for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i][0], out[i - 1][3]);
    std::vector<Cubic> curves(out.begin(), out.end());
    for (const Vec2& p : c.points) EXPECT_LE(distance_to_curves(curves, p), c.error);
  }
}

TEST(VectorFitCubic, TwoPointsGiveThirdLengthHandles) {
  std::vector<Cubic> out;
  fit_cubic(std::vector<Vec2>{{0, 0}, {30, 0}}, {1, 0}, {-1, 0}, 0.5f, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (Cubic{Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{30, 0}}));
}

TEST(VectorFitCubic, UTurnSplitsAtTheMiddleEvenWhenOneCubicWouldDo) {
  // Half circle from the bottom round to the top; both end tangents point right.
  std::vector<Vec2> pts;
  for (int i = 0; i <= 8; ++i) {
    const float a = -kPi / 2 + kPi * static_cast<float>(i) / 8.0f;
    pts.push_back({10.0f * std::cos(a), 10.0f + 10.0f * std::sin(a)});
  }
  std::vector<Cubic> out;
  fit_cubic(pts, {1, 0}, {1, 0}, 100.0f, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0][3], pts[4]);
  EXPECT_EQ(out[1][0], pts[4]);
}

TEST(VectorFitCubic, DegenerateInputsGiveFiniteCurves) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    Vec2 t1, t2;
  };
  const std::vector<Case> cases = {
      {"all points equal", std::vector<Vec2>(6, Vec2{1, 1}), {}, {}},
      {"zero tangents", sine(12, 1.0f, 3.0f, 10.0f), {}, {}},
      {"closed loop back to its start",
       {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
       {1, 0},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Cubic> out;
    fit_cubic(c.points, c.t1, c.t2, 0.1f, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front()[0], c.points.front());
    EXPECT_EQ(out.back()[3], c.points.back());
    for (const Cubic& cubic : out) {
      for (const Vec2& p : cubic) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }
}

TEST(VectorFitCubic, MaxErrorReportsTheLastLargestDistance) {
  const Cubic line{Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{30, 0}};
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<float> params;
    std::size_t index;
    float distance;
  };
  const std::vector<Case> cases = {
      {"two points", {{0, 0}, {30, 0}}, {0, 1}, 1, 0},
      {"one inner point off the line", {{0, 0}, {10, 2}, {30, 0}}, {0, 1.0f / 3, 1}, 1, 2},
      {"tie goes to the later point",
       {{0, 0}, {10, 3}, {20, -3}, {30, 0}},
       {0, 1.0f / 3, 2.0f / 3, 1},
       2,
       3},
      {"end points are not measured", {{5, 5}, {10, 1}, {-5, 5}}, {0, 1.0f / 3, 1}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto e = max_error(c.points, line, c.params);
    EXPECT_EQ(e.index, c.index);
    EXPECT_NEAR(e.distance, c.distance, 1e-5f);
  }
}

TEST(VectorFitCubic, NewtonMovesTowardsTheNearestParameter) {
  const Cubic line{Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{30, 0}};
  EXPECT_NEAR(newton(line, {15, 4}, 0.2f), 0.5f, 1e-5f);
  EXPECT_EQ(newton(line, {100, 0}, 0.9f), 1.0f);
  EXPECT_EQ(newton(line, {-100, 0}, 0.1f), 0.0f);
  const Cubic dot{Vec2{1, 1}, Vec2{1, 1}, Vec2{1, 1}, Vec2{1, 1}};
  EXPECT_EQ(newton(dot, {5, 5}, 0.3f), 0.3f);
}

TEST(VectorFitAnchors, ChainMarksStraightAndCurvedPieces) {
  const Cubic straight{Vec2{0, 0}, Vec2{3, 0.5f}, Vec2{7, -0.5f}, Vec2{10, 0}};
  const Cubic curved{Vec2{10, 0}, Vec2{15, 10}, Vec2{20, 10}, Vec2{25, 0}};
  const Cubic back{Vec2{25, 0}, Vec2{20, -10}, Vec2{5, -10}, Vec2{0, 0}};

  const auto open = chain_to_anchors(std::vector<Cubic>{straight, curved}, false, 0.75f);
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[0], (Anchor{std::nullopt, std::nullopt, Vec2{0, 0}}));
  EXPECT_EQ(open[1], (Anchor{std::nullopt, Vec2{15, 10}, Vec2{10, 0}}));
  EXPECT_EQ(open[2], (Anchor{Vec2{20, 10}, std::nullopt, Vec2{25, 0}}));

  const auto loop = chain_to_anchors(std::vector<Cubic>{straight, curved, back}, true, 0.75f);
  ASSERT_EQ(loop.size(), 3u);
  EXPECT_EQ(loop[0], (Anchor{Vec2{5, -10}, std::nullopt, Vec2{0, 0}}));
  EXPECT_EQ(loop[2], (Anchor{Vec2{20, 10}, Vec2{20, -10}, Vec2{25, 0}}));

  // A zero-length chord is straight only when both handles stay near its point.
  const Cubic blip{Vec2{0, 0}, Vec2{0.1f, 0}, Vec2{0, 0.1f}, Vec2{0, 0}};
  const Cubic bulge{Vec2{0, 0}, Vec2{5, 5}, Vec2{-5, 5}, Vec2{0, 0}};
  EXPECT_FALSE(has_handles(chain_to_anchors(std::vector<Cubic>{blip}, false, 0.75f)[1]));
  EXPECT_TRUE(has_handles(chain_to_anchors(std::vector<Cubic>{bulge}, false, 0.75f)[1]));
  EXPECT_TRUE(chain_to_anchors(std::vector<Cubic>{}, true, 0.75f).empty());
}

TEST(VectorFitMeasures, LengthAndNearestPoint) {
  const Cubic line{Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{30, 0}};
  EXPECT_NEAR(cubic_length(line), 30.0f, 1e-4f);
  const Cubic arc{Vec2{0, 0}, Vec2{0, 55.2285f}, Vec2{44.7715f, 100}, Vec2{100, 100}};
  EXPECT_NEAR(cubic_length(arc), 100.0f * kPi / 2, 0.2f);

  struct Case {
    const char* name;
    Vec2 p;
    float t;
    float distance;
  };
  const std::vector<Case> cases = {
      {"on the curve between samples", {10.3f, 0}, 10.3f / 30, 0},
      {"above the middle", {15, 7}, 0.5f, 7},
      {"beyond the end", {40, 0}, 1, 10},
      {"before the start", {-3, 4}, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = cubic_nearest(line, c.p);
    EXPECT_NEAR(n.t, c.t, 1e-4f);
    EXPECT_NEAR(n.distance, c.distance, 1e-4f);
  }
}

TEST(VectorFitMeasures, FlatteningIsBounded) {
  std::vector<Vec2> out;
  flatten_cubic({Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{30, 0}}, out, 0.5f);
  EXPECT_EQ(out, (std::vector<Vec2>{{30, 0}}));

  const Cubic wide{Vec2{0, 0}, Vec2{0, 1e6f}, Vec2{1e6f, 1e6f}, Vec2{1e6f, 0}};
  out.clear();
  flatten_cubic(wide, out, 0.0f);
  EXPECT_EQ(out.size(), 128u);
  EXPECT_EQ(out.back(), wide[3]);

  const Cubic small{Vec2{0, 0}, Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}};
  out.clear();
  flatten_cubic(small, out, 1.0f);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(out.back(), small[3]);
}

TEST(VectorFitMeasures, SubCurveKeepsTheRequestedStretch) {
  const Cubic c{Vec2{0, 0}, Vec2{0, 30}, Vec2{40, 30}, Vec2{40, 0}};
  const Cubic middle = cubic_sub(c, 0.25f, 0.75f);
  EXPECT_NEAR(distance(middle[0], cubic_point(c, 0.25f)), 0.0f, 1e-4f);
  EXPECT_NEAR(distance(middle[3], cubic_point(c, 0.75f)), 0.0f, 1e-4f);
  EXPECT_NEAR(distance(cubic_point(middle, 0.5f), cubic_point(c, 0.5f)), 0.0f, 1e-4f);

  const Cubic end = cubic_sub(c, 1.0f, 1.0f);
  for (const Vec2& p : end) EXPECT_EQ(p, c[3]);
  const Cubic whole = cubic_sub(c, 0.0f, 1.0f);
  EXPECT_EQ(whole, c);
}

}  // namespace
