#include "tessary_core/core_layout.hpp"

#include <gtest/gtest.h>

namespace tessary_core {
namespace {

using AL = CoreAutoLayout;
using LC = CoreLayoutChild;

TEST(CoreAutoLayout, EmptyLayoutHasEveryDefault) {
  const std::optional<AL> l = AL::from(R"({"frame":{"auto_layout":{}}})");
  ASSERT_TRUE(l);
  EXPECT_EQ(*l, AL{});
  for (const char* none : {R"({"frame":{}})", R"({"frame":{"auto_layout":null}})", "not json", "[]"}) {
    EXPECT_FALSE(AL::from(std::string(none))) << none;
  }
  EXPECT_FALSE(AL::from(std::nullopt));
}

TEST(CoreAutoLayout, ReadsItsKeysAndDegradesOnBadOnes) {
  struct Case {
    const char* core;
    void (*check)(const AL&);
  };
  const Case cases[] = {
      {R"({"frame":{"auto_layout":{"direction":"Vertical"}},"masonry":true})",
       [](const AL& l) { EXPECT_FALSE(l.masonry); }},
      {R"({"frame":{"auto_layout":{"direction":"Grid","masonry":"natural"}},"masonry":true})",
       [](const AL& l) {
         EXPECT_TRUE(l.masonry);
         EXPECT_FALSE(l.keepsSizes);
       }},
      {R"({"frame":{"auto_layout":{"direction":"Grid"}},"masonry":"natural"})",
       [](const AL& l) { EXPECT_TRUE(l.masonry && l.keepsSizes); }},
      {R"({"frame":{"auto_layout":{"padding":[4,8]}}})",
       [](const AL& l) { EXPECT_EQ(l.padding, (std::vector<double>{4, 8})); }},
      {R"({"frame":{"auto_layout":{"padding":[4,"8"]}}})",
       [](const AL& l) { EXPECT_EQ(l.padding, (std::vector<double>{0, 0, 0, 0})); }},
      {R"({"frame":{"auto_layout":{"padding":[]}}})", [](const AL& l) { EXPECT_TRUE(l.padding.empty()); }},
      {R"({"frame":{"auto_layout":{"direction":"Vertical","primary_sizing":"Fill","counter_sizing":"Fixed"}}})",
       [](const AL& l) {
         EXPECT_EQ(l.heightSizing(), AL::Sizing::fill);
         EXPECT_EQ(l.widthSizing(), AL::Sizing::fixed);
       }},
      {R"({"frame":{"auto_layout":{"primary_align":"center","counter_align":"Middle"}}})",
       [](const AL& l) {
         EXPECT_EQ(l.primaryAlign, AL::Align::start);
         EXPECT_EQ(l.counterAlign, AL::Align::start);
       }},
      {R"({"frame":{"auto_layout":{"counter_align_content":"SpaceAround"}}})",
       [](const AL& l) { EXPECT_FALSE(l.spreadTracks); }},
      {R"({"frame":{"auto_layout":{"counter_align_content":"SpaceBetween","grid_columns":3.9,
           "item_spacing":"8","wrap":true,"reverse_z":1}}})",
       [](const AL& l) {
         EXPECT_TRUE(l.spreadTracks);
         EXPECT_EQ(l.columns, 3);
         EXPECT_EQ(l.gap, 0);
         EXPECT_TRUE(l.wrap);
         EXPECT_FALSE(l.firstOnTop);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.core);
    const std::optional<AL> l = AL::from(std::string(c.core));
    ASSERT_TRUE(l);
    c.check(*l);
  }
  EXPECT_TRUE(AL::isAuto(AL::Align::spaceEvenly));
  EXPECT_FALSE(AL::isAuto(AL::Align::baseline));
}

TEST(CoreLayoutChild, ReadsSizingLimitsAndConstraintsApart) {
  const LC a = LC::from(R"({"layoutChild":{"horizontal":"Fixed","vertical":"Hug","min_w":10,"max_w":"20"}})");
  EXPECT_EQ(a.horizontal, LC::Sizing::fixed);
  EXPECT_EQ(a.vertical, LC::Sizing::hug);
  EXPECT_EQ(a.minW, 10);
  EXPECT_FALSE(a.maxW);
  const LC b = LC::from(R"({"constraints":{"horizontal":"Stretch"}})");
  EXPECT_EQ(b.constraintH, LC::Constraint::stretch);
  EXPECT_EQ(b.constraintV, LC::Constraint::min);
  EXPECT_EQ(b.horizontal, LC::Sizing::fixed);
  EXPECT_EQ(LC::from(std::string("{")), LC{});
  EXPECT_TRUE(LC::from(R"({"layoutChild":{"absolute":true}})").absolute);
}

}  // namespace
}  // namespace tessary_core
