#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/session/xform.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace geometry_ops_test {
namespace {

namespace qd = quadrel_doc;
using fixtures::record;
using qd::node::AutoLayout;
using qd::node::NodeKind;
using qd::node::Sizing;

constexpr double kDeg = std::numbers::pi / 180;

double num(const Json& rec, const char* key) { return rec.value(key, 0.0); }

Session geometry_board() {
  return fixtures::open_elements(Json::parse(R"([
    {"id":"a","kind":"rectangle","x":10,"y":20,"width":30,"height":40},
    {"id":"b","kind":"rectangle","x":100,"y":20,"width":10,"height":10},
    {"id":"ln","kind":"line","x":0,"y":200,"width":50,"height":4,"points":[[2,2],[48,2]]},
    {"id":"t","kind":"text","x":0,"y":300,"width":40,"height":20,"text":"hi",
     "textResize":"fixed","lineHeight":{"percent":{"_0":120}}},
    {"id":"pic","kind":"image","x":200,"y":0,"width":20,"height":10,"file":"p.png"},
    {"id":"L","kind":"rectangle","x":300,"y":0,"width":10,"height":10,"locked":true},
    {"id":"F","kind":"frame","x":500,"y":0,"width":200,"height":100},
    {"id":"c","kind":"rectangle","x":520,"y":10,"width":20,"height":20,"frameId":"F"}
  ])"));
}

Json op(Session& s, const char* request) { return s.op(Json::parse(request)); }

NodeKind auto_frame(qd::node::LayoutDirection direction, float pad, float gap) {
  AutoLayout al;
  al.direction = direction;
  al.padding = {pad, pad, pad, pad};
  al.item_spacing = gap;
  al.counter_spacing = gap;
  NodeKind::Frame f;
  f.props.auto_layout = al;
  return f;
}

// A fixed horizontal auto-layout row "row" with three children r0, r1, r2.
Session row_board() {
  fixtures::Board b;
  const NodeId row = b.add(b.page, auto_frame(qd::node::LayoutDirection::Horizontal, 10, 4), "row");
  b.at(row).size = {200, 50};
  for (const char* id : {"r0", "r1", "r2"}) b.add(row, NodeKind::Rectangle{}, id);
  return b.opened();
}

std::vector<std::string> children_ids(const Session& s, const char* parent) {
  std::vector<std::string> out;
  for (const NodeId c : s.doc.get(*s.node(parent))->children) out.push_back(*s.element_id(c));
  return out;
}

// ---- the transform record ----

TEST(XFormApply, FollowsTheTransformRulesByKind) {
  struct Case {
    const char* name;
    const char* xform;
    const char* record;
    const char* expect;  // the keys checked
  };
  const Case cases[] = {
      {"identity brings a frame to whole units", "{}",
       R"({"kind":"frame","x":10.4,"y":0.6,"width":20.5,"height":9})",
       R"({"x":10,"y":1,"width":21,"height":9,"angle":0})"},
      {"identity still fixes a text's resize", "{}",
       R"({"kind":"text","x":0,"y":0,"width":10,"height":10})", R"({"textResize":"fixed"})"},
      {"truncate stays", R"({"sx":2})",
       R"({"kind":"text","x":0,"y":0,"width":10,"height":10,"textResize":"truncate"})",
       R"({"textResize":"truncate","width":20})"},
      {"a width-only stretch keeps the text's height automatic", R"({"sx":2})",
       R"({"kind":"text","x":0,"y":0,"width":10,"height":10})", R"({"textResize":"height"})"},
      {"a height stretch fixes the text", R"({"sy":2})",
       R"({"kind":"text","x":0,"y":0,"width":10,"height":10})", R"({"textResize":"fixed"})"},
      {"a picture mirrored toggles its flip and keeps its box", R"({"sx":-1,"ax":15})",
       R"({"kind":"image","x":10,"y":0,"width":10,"height":10,"flipX":true})",
       R"({"flipX":false,"x":10,"width":10})"},
      {"a frame never goes below one point", R"({"sx":0.01})",
       R"({"kind":"frame","x":0,"y":0,"width":30,"height":10})", R"({"width":1})"},
      {"a flat line keeps its padding as height", R"({"sx":2})",
       R"({"kind":"line","x":0,"y":0,"width":20,"height":4,"points":[[2,2],[18,2]]})",
       R"({"height":8,"width":40,"points":[[4,4],[36,4]]})"},
      {"half a turn counts as aligned", R"({"sx":3,"sy":1})",
       R"({"kind":"rectangle","x":0,"y":0,"width":10,"height":10,"angle":3.141592653589793})",
       R"({"width":30,"height":10})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json out = XForm::from(Json::parse(c.xform)).apply(Json::parse(c.record));
    const Json expect = Json::parse(c.expect);
    for (const auto& [key, want] : expect.items()) {
      if (want.is_number()) {
        EXPECT_NEAR(out.value(key, -1e9), want.get<double>(), 1e-6) << key;
      } else {
        EXPECT_EQ(out[key], want) << key;
      }
    }
  }
}

TEST(XFormApply, ARotatedRecordScaledAcrossItsAxesKeepsItsProportions) {
  const Json rec{{"kind", "rectangle"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 20},
                 {"angle", 30 * kDeg}};
  const Json out = XForm::from(Json{{"sx", 4}, {"ax", 5}, {"ay", 10}}).apply(rec);
  EXPECT_NEAR(num(out, "width"), 20, 1e-9);
  EXPECT_NEAR(num(out, "height"), 40, 1e-9);
  // The centre scaled about itself stays put.
  EXPECT_NEAR(num(out, "x") + 10, 5, 1e-9);
  EXPECT_NEAR(num(out, "y") + 20, 10, 1e-9);
}

// ---- move, resize and transform ----

TEST(GeometryOps, ResizeByShrinksToOnePointFromTheTopLeft) {
  Session s = geometry_board();
  const Json answer = op(s, R"({"op":"resizeBy","dw":-30,"dh":10,"selection":["a","L","zz"]})");
  const Json a = record(s, "a");
  EXPECT_NEAR(num(a, "width"), 1, 1e-4);
  EXPECT_NEAR(num(a, "height"), 50, 1e-4);
  EXPECT_EQ(num(a, "x"), 10);
  EXPECT_EQ(num(a, "y"), 20);
  // Locked elements are skipped; the selection comes back as given.
  EXPECT_EQ(num(record(s, "L"), "width"), 10);
  EXPECT_EQ(answer["selection"], Json::parse(R"(["a","L","zz"])"));
}

TEST(GeometryOps, MoveByTakesEachElementsOwnOffsetOrTheCommonOne) {
  Session s = geometry_board();
  op(s, R"({"op":"moveBy","dx":1,"dy":2,"each":{"a":[10],"b":"no"},"selection":["a","b","c"]})");
  EXPECT_EQ(num(record(s, "a"), "x"), 20);
  EXPECT_EQ(num(record(s, "a"), "y"), 20);
  EXPECT_EQ(num(record(s, "b"), "x"), 101);
  EXPECT_EQ(num(record(s, "b"), "y"), 22);
  EXPECT_EQ(num(record(s, "c"), "x"), 521);
}

TEST(GeometryOps, ARepeatedTransformFromTheSameBaseDoesNotAccumulate) {
  Session s = geometry_board();
  const Json base = Json::array({record(s, "a"), record(s, "b")});
  Json request{{"op", "transform"}, {"sx", 2},          {"sy", 2},
               {"ax", 10},          {"ay", 20},         {"phi", 0.3},
               {"px", 50},          {"py", 50},         {"base", base},
               {"selection", {"a", "b"}}};
  s.op(request);
  const std::string once = s.document().dump();
  EXPECT_NEAR(num(record(s, "a"), "width"), 60, 1e-3);
  s.op(request);
  EXPECT_EQ(s.document().dump(), once);

  // An element removed during the gesture leaves the others transformed.
  Session t = geometry_board();
  request["base"].push_back(Json{{"id", "gone"}, {"kind", "rectangle"}, {"width", 5}});
  request["selection"] = {"gone", "a"};
  t.op(request);
  EXPECT_NEAR(num(record(t, "a"), "width"), 60, 1e-3);
}

TEST(GeometryOps, StraightenLevelsLayersAndTheirChildrenButNotLockedOnes) {
  Session s = fixtures::open_elements(Json::array({
      {{"id", "F"}, {"kind", "frame"}, {"x", 0}, {"y", 0}, {"width", 200}, {"height", 200},
       {"angle", 30 * kDeg}},
      {{"id", "k"}, {"kind", "rectangle"}, {"x", 50}, {"y", 50}, {"width", 20}, {"height", 20},
       {"angle", 40 * kDeg}, {"frameId", "F"}},
      {{"id", "lk"}, {"kind", "rectangle"}, {"x", 90}, {"y", 90}, {"width", 20}, {"height", 20},
       {"angle", 50 * kDeg}, {"frameId", "F"}, {"locked", true}},
  }));
  op(s, R"({"op":"straighten","selection":["F"]})");
  EXPECT_NEAR(num(record(s, "F"), "angle"), 0, 1e-6);
  EXPECT_NEAR(num(record(s, "k"), "angle"), 0, 1e-6);
  EXPECT_NEAR(num(record(s, "lk"), "angle"), 50 * kDeg, 1e-5);
}

TEST(GeometryOps, NudgeStepsAutoLayoutChildrenInsteadOfMovingThem) {
  Session s = row_board();
  const double x0 = num(record(s, "r0"), "x");
  op(s, R"({"op":"nudge","dx":1,"selection":["r0"]})");
  EXPECT_EQ(children_ids(s, "row"), (std::vector<std::string>{"r1", "r0", "r2"}));
  EXPECT_NE(num(record(s, "r0"), "x"), x0 + 1);

  // Across the row's axis the child is handled and stays where it is.
  const std::string before = s.document().dump();
  op(s, R"({"op":"nudge","dy":5,"selection":["r0"]})");
  EXPECT_EQ(s.document().dump(), before);
}

TEST(GeometryOps, SetSizingChangesBothAxesInOneRequest) {
  Session s = row_board();
  op(s, R"({"op":"setSizing","axis":"both","sizing":"fill","selection":["r1"]})");
  const qd::node::Node* n = s.doc.get(*s.node("r1"));
  EXPECT_EQ(n->layout_child->horizontal, Sizing::Fill);
  EXPECT_EQ(n->layout_child->vertical, Sizing::Fill);
}

TEST(GeometryOps, ResizeToFitMovesTheFrameToItsChildrenAndLeavesThemInPlace) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id":"F","kind":"frame","x":100,"y":100,"width":200,"height":200},
    {"id":"k","kind":"rectangle","x":80,"y":120,"width":50,"height":30,"frameId":"F"},
    {"id":"m","kind":"rectangle","x":150,"y":150,"width":40,"height":60,"frameId":"F"},
    {"id":"E","kind":"frame","x":500,"y":0,"width":50,"height":50}
  ])"));
  const Json k = record(s, "k");
  const std::string empty_before = record(s, "E").dump();
  op(s, R"({"op":"resizeToFit","selection":["F","E"]})");
  const Json f = record(s, "F");
  EXPECT_NEAR(num(f, "x"), 80, 1e-3);
  EXPECT_NEAR(num(f, "y"), 120, 1e-3);
  EXPECT_NEAR(num(f, "width"), 110, 1e-3);
  EXPECT_NEAR(num(f, "height"), 90, 1e-3);
  EXPECT_NEAR(num(record(s, "k"), "x"), num(k, "x"), 1e-3);
  EXPECT_NEAR(num(record(s, "k"), "y"), num(k, "y"), 1e-3);
  EXPECT_EQ(record(s, "E").dump(), empty_before);
}

TEST(GeometryOps, NothingSelectedChangesNothingAndAnswersTheEmptySelection) {
  for (const char* name : {"nudge", "moveBy", "resizeBy", "transform", "straighten", "setSizing",
                           "resizeToFit", "scale", "flip", "align", "distribute"}) {
    SCOPED_TRACE(name);
    Session s = geometry_board();
    const std::string before = s.document().dump();
    const Json answer = s.op(Json{{"op", name}, {"dx", 5}, {"dw", 5}, {"sx", 2}, {"factor", 2}});
    EXPECT_EQ(s.document().dump(), before);
    EXPECT_EQ(answer["selection"], Json::array());
    EXPECT_EQ(answer["changed"], Json::array());
  }
}

// ---- scale and flip ----

TEST(ScaleOps, ScalesTheGroupAboutItsTopLeftWithStrokesAndText) {
  Session s = geometry_board();
  op(s, R"({"op":"scale","factor":2,"selection":["a"]})");
  const Json a = record(s, "a");
  EXPECT_EQ(num(a, "x"), 10);
  EXPECT_EQ(num(a, "y"), 20);
  EXPECT_EQ(num(a, "width"), 60);
  EXPECT_EQ(num(a, "height"), 80);

  op(s, R"({"op":"scale","factor":3,"anchor":[0,0],"selection":["ln","t"]})");
  EXPECT_EQ(num(record(s, "ln"), "strokeWidth"), 6);
  const Json t = record(s, "t");
  EXPECT_EQ(num(t, "fontSize"), 60);
  EXPECT_EQ(t["lineHeight"], Json::parse(R"({"percent":{"_0":120}})"));
  EXPECT_EQ(num(t, "y"), 900);
}

TEST(ScaleOps, ARectangleWithoutStrokeWidthGetsNone) {
  Session s = geometry_board();
  const bool had = record(s, "b").contains("strokeWidth");
  op(s, R"({"op":"scale","factor":2,"selection":["b"]})");
  EXPECT_EQ(record(s, "b").contains("strokeWidth"), had);
}

TEST(ScaleOps, HalvesThePaddingAndSpacingOfAnAutoLayoutFrameInside) {
  Session s = row_board();
  op(s, R"({"op":"scale","factor":0.5,"selection":["row"]})");
  const AutoLayout& al = *qd::node::frame_props(*s.doc.get(*s.node("row")))->auto_layout;
  EXPECT_EQ(al.padding, (std::array<float, 4>{5, 5, 5, 5}));
  EXPECT_EQ(al.item_spacing, 2);
  EXPECT_EQ(al.counter_spacing, 2);
}

TEST(ScaleOps, AFactorOfOneOrBelowZeroChangesNothing) {
  for (const char* factor : {"1", "0", "-2", "1.0000000001"}) {
    SCOPED_TRACE(factor);
    Session s = geometry_board();
    const std::string before = s.document().dump();
    s.op(Json::parse(std::string(R"({"op":"scale","selection":["a"],"factor":)") + factor + "}"));
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(FlipOps, MirrorsTheGroupAndTogglesPictureFlips) {
  Session s = geometry_board();
  op(s, R"({"op":"flip","selection":["a","b","pic"]})");
  // Bounds 10 ... 220: centre 115.
  EXPECT_EQ(num(record(s, "a"), "x"), 190);
  EXPECT_EQ(num(record(s, "b"), "x"), 120);
  EXPECT_EQ(num(record(s, "pic"), "x"), 10);
  EXPECT_EQ(record(s, "pic")["flipX"], true);

  op(s, R"({"op":"flip","axis":"vertical","selection":["pic"]})");
  op(s, R"({"op":"flip","axis":"vertical","selection":["pic"]})");
  EXPECT_EQ(record(s, "pic").value("flipY", false), false);
}

TEST(FlipOps, NegatesAnglesAndMirrorsPoints) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id":"r","kind":"rectangle","x":0,"y":0,"width":10,"height":10,"angle":0.5},
    {"id":"d","kind":"freedraw","x":20,"y":0,"width":30,"height":10,"points":[[0,0],[30,10]]}
  ])"));
  op(s, R"({"op":"flip","selection":["r","d"]})");
  EXPECT_NEAR(num(record(s, "r"), "angle"), -0.5, 1e-6);
  EXPECT_EQ(record(s, "d")["points"], Json::parse("[[30,0],[0,10]]"));
}

TEST(FlipOps, OnlyLockedLayersChangeNothing) {
  Session s = geometry_board();
  const std::string before = s.document().dump();
  op(s, R"({"op":"flip","selection":["L"]})");
  op(s, R"({"op":"scale","factor":2,"selection":["L"]})");
  EXPECT_EQ(s.document().dump(), before);
}

}  // namespace
}  // namespace geometry_ops_test
}  // namespace zefra_core::session
