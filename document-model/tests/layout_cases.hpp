// Shared builders and the case table of the flex and grid solver tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quadrel_doc/layout_solver.hpp"

namespace quadrel_doc::layout_solver::testing {

inline ChildIn box(float w, float h) {
  ChildIn c;
  c.w = w;
  c.h = h;
  return c;
}

inline FrameLimits limits(std::optional<float> min_w, std::optional<float> max_w,
                          std::optional<float> min_h, std::optional<float> max_h) {
  return FrameLimits{min_w, max_w, min_h, max_h};
}

inline ChildIn with(ChildIn c, const std::function<void(ChildIn&)>& edit) {
  edit(c);
  return c;
}

// One frame to solve and what the solver must answer.
struct Case {
  std::string name;
  node::AutoLayout layout;
  FrameLimits limits;
  std::vector<ChildIn> children;
  float width, height;
  std::vector<Rect> rects;
  float out_w, out_h;
};

inline void expect_solved(const Case& c, const Solved& s) {
  EXPECT_NEAR(s.size.x, c.out_w, 1e-3f);
  EXPECT_NEAR(s.size.y, c.out_h, 1e-3f);
  ASSERT_EQ(s.rects.size(), c.rects.size());
  for (std::size_t i = 0; i < c.rects.size(); ++i) {
    SCOPED_TRACE("child " + std::to_string(i));
    EXPECT_NEAR(s.rects[i].x, c.rects[i].x, 1e-3f);
    EXPECT_NEAR(s.rects[i].y, c.rects[i].y, 1e-3f);
    EXPECT_NEAR(s.rects[i].w, c.rects[i].w, 1e-3f);
    EXPECT_NEAR(s.rects[i].h, c.rects[i].h, 1e-3f);
  }
}

}  // namespace quadrel_doc::layout_solver::testing
