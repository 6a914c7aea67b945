#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace layout_patch_test {
namespace {

namespace qd = quadrel_doc;
using fixtures::open_elements;
using fixtures::record;
using qd::node::AutoLayout;
using qd::node::Constraint;
using qd::node::LayoutAlign;
using qd::node::LayoutDirection;

Json J(const char* text) { return Json::parse(text); }

TEST(ApplyAutoLayout, KeysInTableOrderWithLimits) {
  struct Case {
    const char* request;
    AutoLayout want;
  };
  const auto with = [](auto change) {
    AutoLayout a;
    change(a);
    return a;
  };
  const Case cases[] = {
      {R"({"columns": 0})", with([](AutoLayout& a) { a.grid_columns = 1; })},
      {R"({"columns": 100})", with([](AutoLayout& a) { a.grid_columns = 64; })},
      {R"({"columns": -3})", AutoLayout{}},
      {R"({"counterGap": -5, "gap": 7.5})", with([](AutoLayout& a) { a.item_spacing = 7.5f; })},
      {R"({"padding": [4]})", with([](AutoLayout& a) { a.padding = {4, 0, 0, 0}; })},
      {R"({"padding": [1, "x", 3, 4, 5]})", with([](AutoLayout& a) { a.padding = {1, 0, 3, 4}; })},
      {R"({"counterAlign": "baseline"})",
       with([](AutoLayout& a) { a.counter_align = LayoutAlign::Baseline; })},
      // The direction of the same request counts.
      {R"({"counterAlign": "baseline", "direction": "vertical"})",
       with([](AutoLayout& a) { a.direction = LayoutDirection::Vertical; })},
      {R"({"counterAlign": "spaceBetween"})", AutoLayout{}},
      {R"({"counterAlign": "end", "primaryAlign": "spaceEvenly"})", with([](AutoLayout& a) {
         a.counter_align = LayoutAlign::End;
         a.primary_align = LayoutAlign::SpaceEvenly;
       })},
      {R"({"primaryAlign": "middle", "wrap": "yes", "direction": "diagonal"})", AutoLayout{}},
      {R"({"counterAlignContent": "spaceBetween", "primarySizing": "hug",
           "counterSizing": "fill", "strokeIncluded": true, "firstOnTop": true, "wrap": true})",
       with([](AutoLayout& a) {
         a.counter_align_content = qd::node::CounterAlignContent::SpaceBetween;
         a.primary_sizing = qd::node::Sizing::Hug;
         a.counter_sizing = qd::node::Sizing::Fill;
         a.stroke_included = true;
         a.reverse_z = true;
         a.wrap = true;
       })},
      {R"([1, 2])", AutoLayout{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    AutoLayout got;
    apply_auto_layout(got, J(c.request));
    EXPECT_EQ(got, c.want);
  }
}

TEST(ApplyLayoutChild, LimitsAbsoluteAndConstraints) {
  qd::node::Node n = qd::node::Node::make(NodeId{5}, qd::node::NodeKind::Rectangle{});
  apply_layout_child(n, J(R"({"minW": -3, "maxW": 40, "minH": "10", "absolute": true,
                               "constraints": {"horizontal": "middle", "vertical": "topBottom"}})"));
  const qd::node::LayoutChild& c = n.layout_child;
  EXPECT_EQ(c.min_w, 0.0f);
  EXPECT_EQ(c.max_w, 40.0f);
  EXPECT_EQ(c.min_h, std::nullopt);
  EXPECT_TRUE(c.absolute);
  EXPECT_EQ(n.constraints.horizontal, Constraint::Min);
  EXPECT_EQ(n.constraints.vertical, Constraint::Stretch);

  apply_layout_child(n, J(R"({"minW": null, "constraints": {"horizontal": "leftRight"}})"));
  EXPECT_EQ(static_cast<const qd::node::LayoutChild&>(n.layout_child).min_w, std::nullopt);
  EXPECT_EQ(n.constraints.horizontal, Constraint::Stretch);
  EXPECT_EQ(n.constraints.vertical, Constraint::Stretch);

  const qd::node::Node before = n;
  apply_layout_child(n, J("null"));
  EXPECT_EQ(n, before);
}

TEST(PatchAndLayout, AnswersTheChangeOrFailsUntouched) {
  Session s = open_elements(J(R"([
      {"id": "a", "kind": "rectangle", "x": 0, "y": 0, "width": 10, "height": 10},
      {"id": "b", "kind": "rectangle", "x": 50, "y": 0, "width": 10, "height": 10}])"));
  const std::string before = s.document().dump();
  Json answer = J("\"untouched\"");
  Json patch = Json::array({record(s, "a"), J(R"({"id": "ghost", "kind": "rectangle"})")});
  patch[0]["width"] = 99;
  const std::optional<Structural> failed = s.patch_and_layout(patch, answer);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, (Structural{Structural::Kind::Unknown, "ghost"}));
  EXPECT_EQ(answer, "untouched");
  EXPECT_EQ(s.document().dump(), before);

  patch.erase(1);
  EXPECT_FALSE(s.patch_and_layout(patch, answer));
  ASSERT_TRUE(answer.contains("changed")) << answer.dump();
  ASSERT_EQ(answer["changed"].size(), 1u);
  EXPECT_EQ(answer["changed"][0]["id"], "a");
  EXPECT_EQ(answer["changed"][0]["width"], 99);
}

}  // namespace
}  // namespace layout_patch_test
}  // namespace zefra_core::session
