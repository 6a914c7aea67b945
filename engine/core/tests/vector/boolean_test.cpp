#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/boolean.hpp"
#include "zefra_core/vector.hpp"

namespace zefra_core::boolean {
namespace boolean_test {
namespace {

using quadrel_doc::geom::Vec2;

Json rect(double x, double y, double w, double h) {
  return {{"kind", "rectangle"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

double total_area(const ShapeSet& set) {
  double sum = 0;
  for (const Shape& s : set) sum += area(s);
  return sum;
}

// The area covered by result paths, measured by flattening them again.
double covered(const std::vector<Path>& paths) { return total_area(shapes(paths, 0.05f)); }

TEST(BooleanGeometry, WorldPathsFollowTheBoxAndRotation) {
  const std::vector<Path> p = world_paths(rect(10, 20, 4, 2));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].cmds[0].p[0], (Vec2{10, 20}));
  Json turned = rect(0, 0, 4, 2);
  turned["angle"] = std::numbers::pi / 2;
  const Vec2 corner = world_paths(turned)[0].cmds[0].p[0];
  EXPECT_NEAR(corner.x, 3, 1e-5);
  EXPECT_NEAR(corner.y, -1, 1e-5);
  EXPECT_TRUE(world_paths({{"kind", "text"}, {"width", 5}, {"height", 5}}).empty());
  EXPECT_TRUE(world_paths(Json()).empty());
}

TEST(BooleanGeometry, AreasOfCombinations) {
  // Two 10 by 10 squares overlapping by half, and a third far away.
  const std::vector<Path> a = world_paths(rect(0, 0, 10, 10));
  const std::vector<Path> b = world_paths(rect(5, 0, 10, 10));
  const std::vector<Path> c = world_paths(rect(100, 0, 10, 10));
  struct Case {
    const char* op;
    std::vector<std::vector<Path>> operands;
    double area;
    std::size_t shapes;
  };
  const Case cases[] = {
      {"union", {a, b}, 150, 1},
      {"anything", {a, b, c}, 250, 2},
      {"subtract", {a, b}, 50, 1},
      {"subtract", {a, b, c}, 50, 1},
      {"intersect", {a, b}, 50, 1},
      {"intersect", {a, b, c}, 0, 0},
      {"exclude", {a, b}, 100, 2},
      {"exclude", {a, a}, 0, 0},
      {"union", {a}, 100, 1},
      {"union", {}, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.op << " of " << k.operands.size());
    const std::vector<Path> out = combine(k.op, k.operands);
    EXPECT_EQ(out.size(), k.shapes);
    EXPECT_NEAR(covered(out), k.area, 0.5);
  }
}

TEST(BooleanGeometry, HolesStayHolesAndOpenLinesAddNothing) {
  // A ring: a 30 by 30 square with a 10 by 10 hole, even-odd.
  Path ring = world_paths(rect(0, 0, 30, 30))[0];
  const Path hole = world_paths(rect(10, 10, 10, 10))[0];
  ring.cmds.insert(ring.cmds.end(), hole.cmds.begin(), hole.cmds.end());
  ring.fill_rule = quadrel_doc::geom::FillRule::EvenOdd;
  const std::vector<Path> out = combine("union", {{ring}, world_paths(rect(25, 0, 20, 5))});
  ASSERT_EQ(out.size(), 1u);
  const ShapeSet set = shapes(out, 0.05f);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].size(), 2u);
  EXPECT_NEAR(area(set[0]), 900 - 100 + 100 - 25, 0.5);

  const Json line{{"kind", "line"}, {"points", {{0, 0}, {50, 50}}}, {"width", 50}, {"height", 50}};
  EXPECT_TRUE(shapes(world_paths(line), 0.05f).empty());
  EXPECT_NEAR(covered(combine("union", {world_paths(line), world_paths(rect(0, 0, 10, 10))})),
              100, 0.5);
}

TEST(BooleanGeometry, DegenerateInputNeverFails) {
  const double inf = std::numeric_limits<double>::infinity();
  const ShapeSet none = overlay({}, {}, Op::Union, Rule::NonZero);
  EXPECT_TRUE(none.empty());
  // Coincident points and a zero-area sliver give no area; huge coordinates stay on the grid.
  const ShapeSet flat = overlay({{{{0, 0}, {0, 0}, {10, 0}, {5, 0}}}}, {}, Op::Union, Rule::NonZero);
  EXPECT_TRUE(flat.empty());
  const ShapeSet huge = overlay({{{{0, 0}, {1e30, 0}, {1e30, 1e30}}}}, {}, Op::Union, Rule::NonZero);
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_NEAR(area(huge[0]) / 5e59, 1, 1e-6);
  // A self-intersecting bow tie is two triangles under either rule.
  const ShapeSet bow = overlay({{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}}, {}, Op::Union, Rule::EvenOdd);
  EXPECT_EQ(bow.size(), 2u);
  EXPECT_NEAR(total_area(bow), 50, 1e-6);
  Path nan_path = world_paths(rect(0, 0, 10, 10))[0];
  nan_path.cmds[1].p[0].x = std::numeric_limits<float>::quiet_NaN();
  nan_path.cmds[2].p[0].y = static_cast<float>(inf);
  EXPECT_TRUE(shapes({nan_path}, 0.05f).empty());
}

TEST(BooleanGroups, VectorFromCopiesTheStyleKeys) {
  const Json style{{"fillColor", "#FF0000FF"}, {"groupIds", {"g"}}, {"text", "no"}, {"id", "S"}};
  const std::optional<Json> v =
      vector_from("N", combine("union", {world_paths(rect(3, 4, 10, 10))}), style, "Union");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["id"], "N");
  EXPECT_EQ((*v)["kind"], "vector");
  EXPECT_EQ((*v)["fillColor"], "#FF0000FF");
  EXPECT_EQ((*v)["groupIds"], Json::array({"g"}));
  EXPECT_FALSE(v->contains("text"));
  EXPECT_NEAR((*v)["x"].get<double>(), 3, 0.05);
  EXPECT_NEAR((*v)["width"].get<double>(), 10, 0.05);
  EXPECT_EQ((*v)["angle"], 0.0);
  EXPECT_FALSE(vector_from("N", {}, style, "Union"));
}

TEST(BooleanGroups, SourcesFollowTheGroupBox) {
  Json a = rect(0, 0, 10, 10);
  Json b = rect(20, 0, 10, 10);
  b["groupIds"] = {"g"};
  std::optional<Json> group =
      vector_from("G", combine("union", {world_paths(a), world_paths(b)}), a, "Union");
  ASSERT_TRUE(group);
  keep_sources(*group, "union", {a, b});
  EXPECT_EQ((*group)["booleanOp"], "union");
  EXPECT_FALSE((*group)["booleanSources"][1].contains("groupIds"));
  ASSERT_EQ((*group)["booleanBox"].size(), 2u);
  EXPECT_NEAR((*group)["booleanBox"][0].get<double>(), 30, 0.05);

  // Twice as wide: the sources' widths and x offsets double, their heights do not.
  Json wide = *group;
  wide["width"] = wide["width"].get<double>() * 2;
  const std::vector<Json> now = sources_now(wide);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_NEAR(now[1]["width"].get<double>(), 20, 0.1);
  EXPECT_NEAR(now[1]["x"].get<double>(), 40, 0.1);
  EXPECT_NEAR(now[1]["height"].get<double>(), 10, 0.1);

  Json turned = *group;
  turned["angle"] = 0.5;
  EXPECT_DOUBLE_EQ(sources_now(turned)[0]["angle"].get<double>(), 0.5);

  const std::optional<Json> sub = recompute(*group, "subtract");
  ASSERT_TRUE(sub);
  EXPECT_EQ((*sub)["name"], "Subtract");
  EXPECT_EQ((*sub)["booleanOp"], "subtract");
  Json logo = *group;
  logo["name"] = "Logo";
  EXPECT_EQ(recompute(logo, "union").value_or(Json())["name"], "Logo");
  // The two sources do not meet: their intersection is empty and gives no group.
  EXPECT_FALSE(recompute(logo, "intersect"));
  EXPECT_TRUE(sources_now(Json::array()).empty());
  Json lone = *group;
  lone["booleanSources"].erase(1);
  EXPECT_FALSE(recompute(lone, "union"));
}

ShapeSet square_set(double x, double y, double side) {
  return area_shapes(rect(x, y, side, side));
}

std::vector<std::vector<unsigned>> members_of(const std::vector<Cell>& cells) {
  std::vector<std::vector<unsigned>> out;
  for (const Cell& c : cells) out.push_back(c.members);
  return out;
}

TEST(ShapeArrangement, RegionsOfOverlappingAndNestedShapes) {
  using Members = std::vector<std::vector<unsigned>>;
  // A "U" open at the top: a 30 by 30 block less a 10 wide notch from the top down to y 20.
  ShapeSet u = overlay(square_set(0, 0, 30), area_shapes(rect(10, -1, 10, 21)), Op::Difference,
                       Rule::NonZero);
  struct Case {
    const char* name;
    std::vector<ShapeSet> sources;
    Members members;
    std::vector<double> areas;
  };
  const Case cases[] = {
      {"two overlapping squares", {square_set(0, 0, 10), square_set(5, 0, 10)},
       {{0}, {0, 1}, {1}}, {50, 50, 50}},
      {"a square inside a square", {square_set(0, 0, 10), square_set(3, 3, 4)},
       {{0}, {0, 1}}, {84, 16}},
      // A bar across both arms of the U meets it in two places: two cells with the same members.
      {"two separate overlaps", {u, area_shapes(rect(-5, 5, 40, 5))},
       {{0}, {0}, {0}, {0, 1}, {0, 1}, {1}, {1}, {1}}, {50, 50, 500, 50, 50, 25, 25, 50}},
      // Sources without area count for the indices but own no region.
      {"empty sources keep their index", {{}, square_set(0, 0, 10), {}}, {{1}}, {100}},
      {"far apart squares", {square_set(0, 0, 10), square_set(50, 0, 10)}, {{0}, {1}},
       {100, 100}},
      {"identical squares", {square_set(0, 0, 10), square_set(0, 0, 10)}, {{0, 1}}, {100}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Cell> cells = arrange(c.sources);
    // The overlay decides the order of the shapes of one piece; compare sorted by members, area.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
      return a.members != b.members ? a.members < b.members : a.area < b.area;
    });
    ASSERT_EQ(members_of(cells), c.members);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_NEAR(cells[i].area, c.areas[i], 1e-6) << i;
      EXPECT_EQ(cells[i].shape.size(), 1u);
    }
  }
}

TEST(ShapeArrangement, CellAtPicksTheInnermostRegion) {
  const std::vector<Cell> cells = arrange({square_set(0, 0, 10), square_set(3, 3, 4)});
  ASSERT_EQ(cells.size(), 2u);
  const std::size_t small = cells[0].area < cells[1].area ? 0 : 1;
  EXPECT_EQ(cell_at(cells, {5, 5}), small);
  EXPECT_EQ(cell_at(cells, {1, 1}), 1 - small);
  EXPECT_EQ(cell_at(cells, {20, 5}), std::nullopt);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(cell_at(cells, {nan, nan}), std::nullopt);
}

TEST(ShapeArrangement, ResolveMergesAndCutsThePickedRegions) {
  const std::vector<ShapeSet> sources = {square_set(0, 0, 10), square_set(5, 0, 10),
                                         square_set(100, 0, 10)};
  const std::vector<Cell> cells = arrange(sources);
  const auto index_of = [&](std::vector<unsigned> members) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].members == members) return i;
    }
    ADD_FAILURE() << "no such cell";
    return std::size_t{0};
  };
  const std::size_t both = index_of({0, 1});
  const std::size_t left = index_of({0});

  // The overlap merged: a new 5 by 10 shape on top of source 1, cut out of both squares.
  Resolved merged = resolve(sources, cells, {both, 99}, false);
  ASSERT_TRUE(merged.merged);
  EXPECT_NEAR(area(merged.merged->first), 50, 1e-6);
  EXPECT_EQ(merged.merged->second, 1u);
  ASSERT_EQ(merged.left.size(), 3u);
  ASSERT_TRUE(merged.left[0] && merged.left[1]);
  EXPECT_NEAR(area(*merged.left[0]), 50, 1e-6);
  EXPECT_NEAR(area(*merged.left[1]), 50, 1e-6);
  EXPECT_FALSE(merged.left[2]);

  // Two regions merged at once form one shape; removing makes nothing.
  Resolved joined = resolve(sources, cells, {left, both}, false);
  ASSERT_TRUE(joined.merged);
  EXPECT_EQ(joined.merged->first.size(), 1u);
  EXPECT_NEAR(area(joined.merged->first), 100, 1e-6);
  EXPECT_TRUE(joined.left[0] && joined.left[0]->empty());

  Resolved removed = resolve(sources, cells, {left, both}, true);
  EXPECT_FALSE(removed.merged);
  EXPECT_TRUE(removed.left[0] && removed.left[0]->empty());
  ASSERT_TRUE(removed.left[1]);
  EXPECT_NEAR(area(*removed.left[1]), 50, 1e-6);

  Resolved none = resolve(sources, cells, {99}, false);
  EXPECT_FALSE(none.merged);
  EXPECT_EQ(none.left, std::vector<std::optional<ShapeSet>>(3));
}

}  // namespace
}  // namespace boolean_test
}  // namespace zefra_core::boolean
