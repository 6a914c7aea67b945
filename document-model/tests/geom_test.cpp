#include "quadrel_doc/geom.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::geom {
namespace {

using json_io::Value;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

void expect_affine(const Affine& got, const Affine& want) {
  EXPECT_FLOAT_EQ(got.a, want.a);
  EXPECT_FLOAT_EQ(got.b, want.b);
  EXPECT_FLOAT_EQ(got.c, want.c);
  EXPECT_FLOAT_EQ(got.d, want.d);
  EXPECT_FLOAT_EQ(got.tx, want.tx);
  EXPECT_FLOAT_EQ(got.ty, want.ty);
}

TEST(Affine, InvertsRegularAndRefusesSingularTransforms) {
  EXPECT_EQ(Affine::identity().invert(), Affine::identity());
  EXPECT_EQ((Affine{2, 0, 0, 4, 6, 8}.invert()), (Affine{0.5f, 0, 0, 0.25f, -3, -2}));
  // |a·d − b·c| below 1e-12 is singular; exactly 1e-12 (as f32) still inverts.
  EXPECT_FALSE((Affine{1e-13f, 0, 0, 1, 0, 0}.invert()).has_value());
  EXPECT_TRUE((Affine{1e-12f, 0, 0, 1, 0, 0}.invert()).has_value());
  EXPECT_FALSE((Affine{0, 0, 0, 0, 5, 5}.invert()).has_value());
  // A NaN determinant is not "singular": the computation goes on and yields NaNs.
  std::optional<Affine> nan = Affine{kNaN, 0, 0, 1, 0, 0}.invert();
  ASSERT_TRUE(nan.has_value());
  for (float f : {nan->a, nan->b, nan->c, nan->d, nan->tx, nan->ty}) EXPECT_TRUE(std::isnan(f));
}

TEST(Affine, CompositionAppliesTheRightOperandFirst) {
  const Affine l{0, 1, -1, 0, 10, 0};  // quarter turn, then shift
  const Affine r{2, 0, 0, 3, 1, 1};
  const Vec2 p{4, 5};
  const Vec2 both = (l * r).apply(p);
  const Vec2 step = l.apply(r.apply(p));
  EXPECT_EQ(both, step);
  EXPECT_EQ(Affine::identity() * r, r);
  EXPECT_EQ(r * Affine::identity(), r);
  expect_affine(r * *r.invert(), Affine::identity());
  EXPECT_EQ(r.apply_vector({1, 1}), (Vec2{2, 3}));
}

TEST(Affine, ProductsAreRoundedBeforeTheSum) {
  // With a fused multiply-add the low bits of a·x would survive the subtraction.
  const float x = 1.0f + 0x1p-12f;
  const Affine t{x, 0, -1, 0, 0, 0};
  const float rounded = x * x;
  EXPECT_EQ(t.apply({x, rounded}).x, 0.0f);
}

TEST(GeomJson, RoundTripsTextAndTree) {
  const Path path{{PathCmd::move_to({0, 0}), PathCmd::line_to({1.5f, 2}),
                   PathCmd::quad_to({1, 1}, {2, 0.1f}),
                   PathCmd::cubic_to({0, 1}, {1, 1}, {1, 0}), PathCmd::close()},
                  FillRule::EvenOdd};
  const std::string text = json_io::to_text(path);
  EXPECT_EQ(text,
            R"({"cmds":[{"MoveTo":{"x":0.0,"y":0.0}},{"LineTo":{"x":1.5,"y":2.0}},)"
            R"({"QuadTo":[{"x":1.0,"y":1.0},{"x":2.0,"y":0.1}]},)"
            R"({"CubicTo":[{"x":0.0,"y":1.0},{"x":1.0,"y":1.0},{"x":1.0,"y":0.0}]},"Close"],)"
            R"("fill_rule":"EvenOdd"})");
  EXPECT_EQ(*json_io::read_text<Path>(text), path);
  EXPECT_EQ(*json_io::read<Path>(to_tree(path)), path);
  EXPECT_EQ(to_tree(Vec2{0.1f, 0}).dump(), R"({"x":0.10000000149011612,"y":0.0})");
  EXPECT_EQ(json_io::to_text(Path{}), R"({"cmds":[],"fill_rule":"NonZero"})");
  EXPECT_EQ(*json_io::read_text<Path>(R"({"cmds":[],"fill_rule":"NonZero"})"), Path{});
  EXPECT_EQ(json_io::to_text(Affine{}), R"({"a":1.0,"b":0.0,"c":0.0,"d":1.0,"tx":0.0,"ty":0.0})");
}

TEST(GeomJson, ReadsAlternativeForms) {
  EXPECT_EQ(*json_io::read_text<Affine>("[1,0,0,1,0,0]"), Affine::identity());
  EXPECT_EQ(*json_io::read_text<Affine>(R"({"a":1,"b":0,"c":0,"d":1,"tx":0,"ty":0,"e":9})"),
            Affine::identity());
  EXPECT_EQ(*json_io::read_text<PathCmd>(R"({"Close":null})"), PathCmd::close());
  EXPECT_EQ(*json_io::read_text<PathCmd>(R"({"MoveTo":[3,4]})"), PathCmd::move_to({3, 4}));
  EXPECT_EQ(*json_io::read_text<FillRule>(R"({"EvenOdd":null})"), FillRule::EvenOdd);
  EXPECT_EQ(*json_io::read_text<Path>(R"([[],"NonZero"])"), Path{});
}

TEST(GeomJson, BadInputsFailWithExactMessages) {
  struct Case {
    const char* type;
    const char* json;
    const char* error;
  } cases[] = {
      {"Affine", R"({"a":1,"b":0,"c":0,"d":1,"tx":0})", "missing field `ty`"},
      {"Affine", "[1,0,0,1,0]", "invalid length 5, expected struct Affine with 6 elements"},
      {"Affine", "[1,0,0,1,0,0,0]", "invalid length 7, expected fewer elements in array"},
      {"Affine", "7", "invalid type: integer `7`, expected struct Affine"},
      {"Vec2", R"({"x":null,"y":1})", "invalid type: null, expected f32"},
      {"Vec2", "[1]", "invalid length 1, expected struct Vec2 with 2 elements"},
      {"Path", R"({"cmds":[]})", "missing field `fill_rule`"},
      {"Path", "[[]]", "invalid length 1, expected struct Path with 2 elements"},
      {"Path", R"("x")", "invalid type: string \"x\", expected struct Path"},
      {"PathCmd", R"({"Close":1})", "invalid type: integer `1`, expected unit"},
      {"PathCmd", R"("MoveTo")", "invalid type: unit variant, expected newtype variant"},
      {"PathCmd", R"("QuadTo")", "invalid type: unit variant, expected tuple variant"},
      {"PathCmd", R"({"QuadTo":[[0,0]]})",
       "invalid length 1, expected tuple variant PathCmd::QuadTo with 2 elements"},
      {"PathCmd", R"({"CubicTo":[[0,0],[0,0],[0,0],[0,0]]})",
       "invalid length 4, expected fewer elements in array"},
      {"PathCmd", R"({"CubicTo":[]})",
       "invalid type: unit value, expected tuple variant PathCmd::CubicTo"},
      {"PathCmd", R"({"QuadTo":{"x":1}})", "invalid type: map, expected tuple variant"},
      {"PathCmd", R"({"MoveTo":null})", "invalid type: null, expected struct Vec2"},
      {"PathCmd", R"("Arc")",
       "unknown variant `Arc`, expected one of `MoveTo`, `LineTo`, `QuadTo`, `CubicTo`, `Close`"},
      {"PathCmd", R"({"Close":null,"MoveTo":[0,0]})",
       "invalid value: map, expected map with a single key"},
      {"PathCmd", "[]", "invalid type: sequence, expected string or map"},
      {"FillRule", R"("Winding")", "unknown variant `Winding`, expected `NonZero` or `EvenOdd`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.json);
    const Value v = Value::parse(c.json);
    std::string got;
    const std::string_view type = c.type;
    if (type == "Affine") got = json_io::read<Affine>(v).error();
    if (type == "Vec2") got = json_io::read<Vec2>(v).error();
    if (type == "Path") got = json_io::read<Path>(v).error();
    if (type == "PathCmd") got = json_io::read<PathCmd>(v).error();
    if (type == "FillRule") got = json_io::read<FillRule>(v).error();
    EXPECT_EQ(got, c.error);
  }
}

TEST(GeomEquality, IsExactIeeeEquality) {
  const Path a{{PathCmd::move_to({0.0f, 1})}, FillRule::NonZero};
  const Path b{{PathCmd::move_to({-0.0f, 1})}, FillRule::NonZero};
  EXPECT_EQ(a, b);
  const Path n{{PathCmd::move_to({kNaN, 1})}, FillRule::NonZero};
  EXPECT_NE(n, n);
  EXPECT_NE(a, (Path{{PathCmd::line_to({0, 1})}, FillRule::NonZero}));
  EXPECT_NE(a, (Path{{PathCmd::move_to({0, 1})}, FillRule::EvenOdd}));
  // Points a variant does not carry play no part.
  PathCmd close_with_junk = PathCmd::close();
  close_with_junk.p[0] = {5, 5};
  EXPECT_EQ(close_with_junk, PathCmd::close());
}

}  // namespace
}  // namespace quadrel_doc::geom
