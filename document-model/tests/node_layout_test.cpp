#include "quadrel_doc/node_layout.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/paint.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::node {
namespace {

using json_io::Value;
using testing::expect_round_trips;
using testing::read_error;
using testing::RoundTrip;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

constexpr const char* kDefaultAutoLayout =
    R"({"direction":"Horizontal","wrap":false,"item_spacing":0.0,"counter_spacing":0.0,)"
    R"("padding":[0.0,0.0,0.0,0.0],"primary_align":"Start","counter_align":"Start",)"
    R"("primary_sizing":"Fixed","counter_sizing":"Fixed","stroke_included":false,)"
    R"("reverse_z":false})";

constexpr const char* kDefaultLayoutChild =
    R"({"absolute":false,"horizontal":"Fixed","vertical":"Fixed","grow":0.0,"min_w":null,)"
    R"("max_w":null,"min_h":null,"max_h":null})";

std::vector<GridTrack> flex_tracks(std::size_t n) {
  return std::vector<GridTrack>(n);
}

TEST(AutoLayoutJson, LeavesDefaultsOutAndReadsThemBack) {
  EXPECT_EQ(json_io::to_text(AutoLayout{}), kDefaultAutoLayout);
  const RoundTrip cases[] = {
      {kDefaultAutoLayout, kDefaultAutoLayout},
      // The array form stops after the last required field.
      {R"(["Horizontal",false,0,0,[0,0,0,0],"Start","Start","Auto",0,"Fixed","Fixed",false,)"
       R"(false])",
       kDefaultAutoLayout},
      {R"({"reverse_z":true,"stroke_included":true,"counter_sizing":"Fill",)"
       R"("primary_sizing":"Hug","grid_auto_tracks":{"Track":{"Fixed":40}},"grid_rows":2,)"
       R"("grid_columns":3,"layout_version":1,"counter_align_content":"SpaceBetween",)"
       R"("counter_align":"Baseline","primary_align":"SpaceEvenly","padding":[1,2,3,4.5],)"
       R"("counter_spacing":8,"item_spacing":-2.5,"wrap":true,"direction":"Grid",)"
       R"("grid_row_tracks":["Hug"],"grid_col_tracks":[{"Flex":2},{"Fixed":100}],"x":0})",
       R"({"direction":"Grid","wrap":true,"item_spacing":-2.5,"counter_spacing":8.0,)"
       R"("padding":[1.0,2.0,3.0,4.5],"primary_align":"SpaceEvenly","counter_align":"Baseline",)"
       R"("counter_align_content":"SpaceBetween","layout_version":1,"primary_sizing":"Hug",)"
       R"("counter_sizing":"Fill","stroke_included":true,"reverse_z":true,"grid_columns":3,)"
       R"("grid_rows":2,"grid_col_tracks":[{"Flex":2.0},{"Fixed":100.0},{"Flex":1.0},)"
       R"({"Flex":1.0},{"Flex":1.0},{"Flex":1.0},{"Flex":1.0},{"Flex":1.0}],)"
       R"("grid_row_tracks":["Hug",{"Flex":1.0},{"Flex":1.0},{"Flex":1.0},{"Flex":1.0},)"
       R"({"Flex":1.0},{"Flex":1.0},{"Flex":1.0}],"grid_auto_tracks":{"Track":{"Fixed":40.0}}})"},
      {R"(["Vertical",false,0,0,[0,0,0,0],"Start","Start",{"Auto":null},0,"Fixed","Fixed",false,)"
       R"(false,0,0,[],[],"Rows"])",
       R"({"direction":"Vertical","wrap":false,"item_spacing":0.0,"counter_spacing":0.0,)"
       R"("padding":[0.0,0.0,0.0,0.0],"primary_align":"Start","counter_align":"Start",)"
       R"("primary_sizing":"Fixed","counter_sizing":"Fixed","stroke_included":false,)"
       R"("reverse_z":false,"grid_auto_tracks":"Rows"})"},
  };
  expect_round_trips<AutoLayout>(cases);
  EXPECT_EQ(*json_io::read_text<AutoLayout>(kDefaultAutoLayout), AutoLayout{});
}

TEST(GridTracksJson, CutsTrailingUnitFlexTracksButKeepsEight) {
  std::vector<GridTrack> hug_tenth = flex_tracks(64);
  hug_tenth[9] = GridTrack::hug();
  std::vector<GridTrack> fixed_second = flex_tracks(64);
  fixed_second[1] = GridTrack::fixed(50);
  std::vector<GridTrack> fixed_third = flex_tracks(64);
  fixed_third[2] = GridTrack::fixed(100);
  std::vector<GridTrack> flex_last = flex_tracks(70);
  flex_last[69] = GridTrack::flex(0.5f);
  struct TrackCase {
    const char* name;
    std::vector<GridTrack> tracks;
    std::size_t written;
  } cases[] = {
      {"tenth is Hug", hug_tenth, 10},
      {"second is Fixed", fixed_second, 8},
      {"third is Fixed", fixed_third, 8},
      {"two short tracks", {GridTrack::fixed(5), GridTrack::flex(1)}, 2},
      {"seventieth is Flex 0.5", flex_last, 70},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GridTracks tracks(c.tracks);
    const Value written = Value::parse(json_io::to_text(tracks));
    ASSERT_EQ(written.size(), c.written);
    for (std::size_t i = 0; i < c.written; ++i) {
      EXPECT_EQ(json_io::read<GridTrack>(written[i]).value(), c.tracks[i]);
    }
    EXPECT_EQ(to_tree(tracks), written);
    EXPECT_EQ(json_io::read<GridTracks>(written).value(), tracks);
  }
  EXPECT_EQ(json_io::to_text(GridTracks(fixed_third)),
            R"([{"Flex":1.0},{"Flex":1.0},{"Fixed":100.0},{"Flex":1.0},{"Flex":1.0},)"
            R"({"Flex":1.0},{"Flex":1.0},{"Flex":1.0}])");
}

TEST(GridTracksJson, ShortListsReadPaddedToSixtyFourAndLongerOnesWhole) {
  std::string seventy = "[";
  for (int i = 0; i < 70; ++i) seventy += i ? R"(,"Hug")" : R"("Hug")";
  seventy += "]";
  struct ReadCase {
    std::string json;
    std::size_t size;
  } cases[] = {{"[]", 64}, {R"(["Hug",{"Fixed":3}])", 64}, {seventy, 70}};
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.json);
    Result<GridTracks> r = json_io::read_text<GridTracks>(c.json);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->size(), c.size);
  }
  const GridTracks two = *json_io::read_text<GridTracks>(R"(["Hug",{"Fixed":3}])");
  EXPECT_EQ(two.at(0), GridTrack::hug());
  EXPECT_EQ(two.at(1), GridTrack::fixed(3));
  EXPECT_EQ(two.at(63), GridTrack::flex(1));
}

TEST(GridTracksJson, DefaultListIsImplicitAndWritesAsSixtyFourUnitFlexTracks) {
  const GridTracks implicit;
  const GridTracks full(flex_tracks(64));
  // Frames without grid tracks are copied into every journal image: their lists allocate nothing.
  EXPECT_EQ(AutoLayout{}.grid_col_tracks.tracks.capacity(), 0u);
  EXPECT_EQ(implicit.size(), 64u);
  EXPECT_EQ(implicit, full);
  EXPECT_EQ(json_io::to_text(implicit), json_io::to_text(full));
  EXPECT_EQ(to_tree(implicit), to_tree(full));

  GridTracks set;
  set.set(2, GridTrack::hug());
  EXPECT_EQ(set.size(), 64u);
  EXPECT_EQ(set.at(2), GridTrack::hug());
  EXPECT_EQ(set.at(63), GridTrack::flex(1));
  set.set(69, GridTrack::fixed(4));
  EXPECT_EQ(set.size(), 70u);
  EXPECT_EQ(json_io::read_text<GridTracks>(json_io::to_text(set)).value(), set);
}

TEST(GridTracksEquality, PositionsPastTheEndCountAsUnitFlex) {
  struct EqCase {
    const char* name;
    std::vector<GridTrack> a, b;
    bool equal;
  } cases[] = {
      {"three Flex 1.0 and the default", flex_tracks(3), flex_tracks(64), true},
      {"empty and the default", {}, flex_tracks(64), true},
      {"Fixed 1.0 is not Flex 1.0", {GridTrack::fixed(1)}, {}, false},
      {"Flex 2.0 past the other's end",
       flex_tracks(64),
       {GridTrack::flex(1), GridTrack::flex(2)},
       false},
      {"Flex -0.0 equals Flex 0.0", {GridTrack::flex(-0.0f)}, {GridTrack::flex(0)}, true},
      {"Flex NaN differs from itself", {GridTrack::flex(kNaN)}, {GridTrack::flex(kNaN)}, false},
      {"Hug carries no number", {GridTrack{GridTrack::Kind::Hug, 7}}, {GridTrack::hug()}, true},
  };
  for (const EqCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GridTracks(c.a) == GridTracks(c.b), c.equal);
    EXPECT_EQ(GridTracks(c.b) == GridTracks(c.a), c.equal);
  }

  AutoLayout three;
  three.grid_col_tracks = GridTracks(flex_tracks(3));
  EXPECT_EQ(three, AutoLayout{});
  EXPECT_EQ(json_io::to_text(three), kDefaultAutoLayout);
}

TEST(AutoLayoutJson, NanFlexTrackIsWrittenAndReadsBackAsZero) {
  // Non-finite numbers are written so that they read back; a NaN becomes 0.0.
  AutoLayout a;
  a.grid_col_tracks.set(0, GridTrack::flex(kNaN));
  const Value written = Value::parse(json_io::to_text(a));
  ASSERT_TRUE(written.contains("grid_col_tracks"));
  EXPECT_EQ(json_io::read<AutoLayout>(written)->grid_col_tracks.at(0), GridTrack::flex(0));
}

// The JSON text `base` with one member replaced (or removed when `value` is null).
std::string with_member(const char* base, const char* key, const char* value) {
  Value v = Value::parse(base);
  if (value) {
    v[key] = Value::parse(value);
  } else {
    v.erase(key);
  }
  return v.dump();
}

TEST(AutoLayoutJson, BadInputFailsWithTheConventionalMessage) {
  auto with = [](const char* key, const char* value) {
    return with_member(kDefaultAutoLayout, key, value);
  };
  struct Bad {
    std::string json;
    const char* error;
  } cases[] = {
      {"5", "invalid type: integer `5`, expected struct AutoLayout"},
      {with("direction", nullptr), "missing field `direction`"},
      {with("reverse_z", nullptr), "missing field `reverse_z`"},
      {R"({"reverse_z":false,"wrap":false})", "missing field `direction`"},
      {with("direction", R"("Diagonal")"),
       "unknown variant `Diagonal`, expected one of `Horizontal`, `Vertical`, `Grid`"},
      {with("wrap", "null"), "invalid type: null, expected a boolean"},
      {with("stroke_included", "1"), "invalid type: integer `1`, expected a boolean"},
      {with("padding", "3"), "invalid type: integer `3`, expected an array of length 4"},
      {with("padding", "[1,2,3]"), "invalid length 3, expected an array of length 4"},
      {with("padding", "[1,2,3,4,5]"), "invalid length 5, expected fewer elements in array"},
      {with("grid_col_tracks", "null"), "invalid type: null, expected a sequence"},
      {with("grid_row_tracks", R"(["Fixed"])"),
       "invalid type: unit variant, expected newtype variant"},
      {with("grid_auto_tracks", "null"), "invalid type: null, expected string or map"},
      {with("grid_auto_tracks", R"("Track")"),
       "invalid type: unit variant, expected newtype variant"},
      {with("grid_auto_tracks", R"({"Rows":1})"), "invalid type: integer `1`, expected unit"},
      {with("layout_version", "256"), "invalid value: integer `256`, expected u8"},
      {with("grid_columns", "-1"), "invalid value: integer `-1`, expected u32"},
      {with("item_spacing", R"("8")"), "invalid type: string \"8\", expected f32"},
      {with("counter_align_content", R"("Center")"),
       "unknown variant `Center`, expected `Auto` or `SpaceBetween`"},
      {R"(["Horizontal",false,0,0,[0,0,0,0],"Start","Start"])",
       "invalid length 7, expected struct AutoLayout with 18 elements"},
      // Positions 8 and 9 have defaults as keys, but a position cannot be skipped.
      {R"(["Horizontal",false,0,0,[0,0,0,0],"Start","Start","Auto",0,"Fixed","Fixed",false])",
       "invalid length 12, expected struct AutoLayout with 18 elements"},
      {R"(["Horizontal",false,0,0,[0,0,0,0],"Start","Start","Auto",0,"Fixed","Fixed",false,)"
       R"(false,0,0,[],[],"None",1])",
       "invalid length 19, expected fewer elements in array"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<AutoLayout>(c.json), c.error);
  }
}

paint::Paint visible_paint(float opacity = 1, bool visible = true) {
  paint::Paint p;
  p.opacity = opacity;
  p.visible = visible;
  return p;
}

TEST(AutoLayoutWithStroke, GrowsPaddingOnlyForAVisibleCountedStroke) {
  struct StrokeCase {
    const char* name;
    bool stroke_included;
    std::uint8_t layout_version;
    std::vector<paint::Paint> paints;
    paint::StrokeAlign align;
    float weight;
    std::optional<std::array<float, 4>> side_weights;
    std::array<float, 4> padding;
  } cases[] = {
      {"centre", true, 0, {visible_paint()}, paint::StrokeAlign::Center, 4, {}, {12, 12, 12, 12}},
      {"inside per side",
       true,
       0,
       {visible_paint()},
       paint::StrokeAlign::Inside,
       4,
       std::array<float, 4>{1, 2, 3, 4},
       {11, 12, 13, 14}},
      {"second paint visible",
       true,
       0,
       {visible_paint(0), visible_paint(0.5f)},
       paint::StrokeAlign::Inside,
       1,
       {},
       {11, 11, 11, 11}},
      {"opacity 0",
       true,
       0,
       {visible_paint(0)},
       paint::StrokeAlign::Inside,
       4,
       {},
       {10, 10, 10, 10}},
      {"NaN opacity",
       true,
       0,
       {visible_paint(kNaN)},
       paint::StrokeAlign::Inside,
       4,
       {},
       {10, 10, 10, 10}},
      {"hidden",
       true,
       0,
       {visible_paint(1, false)},
       paint::StrokeAlign::Inside,
       4,
       {},
       {10, 10, 10, 10}},
      {"no paints", true, 0, {}, paint::StrokeAlign::Inside, 4, {}, {10, 10, 10, 10}},
      {"outside", true, 0, {visible_paint()}, paint::StrokeAlign::Outside, 4, {}, {10, 10, 10, 10}},
      {"not included",
       false,
       0,
       {visible_paint()},
       paint::StrokeAlign::Inside,
       4,
       {},
       {10, 10, 10, 10}},
      {"version 1",
       true,
       1,
       {visible_paint()},
       paint::StrokeAlign::Inside,
       4,
       {},
       {10, 10, 10, 10}},
      {"negative weight",
       true,
       0,
       {visible_paint()},
       paint::StrokeAlign::Inside,
       -2,
       {},
       {10, 10, 10, 10}},
      {"NaN weight",
       true,
       0,
       {visible_paint()},
       paint::StrokeAlign::Center,
       kNaN,
       {},
       {10, 10, 10, 10}},
      {"mixed side weights",
       true,
       0,
       {visible_paint()},
       paint::StrokeAlign::Center,
       9,
       std::array<float, 4>{-1, kNaN, 3, 0},
       {10, 10, 11.5f, 10}},
  };
  for (const StrokeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AutoLayout layout;
    layout.stroke_included = c.stroke_included;
    layout.layout_version = c.layout_version;
    layout.padding = {10, 10, 10, 10};
    layout.grid_row_tracks.set(5, GridTrack::hug());
    paint::Stroke stroke;
    stroke.paints = c.paints;
    stroke.align = c.align;
    stroke.weight = c.weight;
    stroke.side_weights = c.side_weights;

    const AutoLayout before = layout;
    AutoLayout grown = layout.with_stroke(stroke);
    EXPECT_EQ(grown.padding, c.padding);
    EXPECT_EQ(layout, before);
    grown.padding = before.padding;
    EXPECT_EQ(grown, before);  // nothing else changes
  }
}

TEST(AutoLayoutStroke, AddsTheStrokeEvenWhenItIsZeroSoNegativeZeroPaddingBecomesZero) {
  // The stroke is added whatever its width, and -0.0 + 0.0 is +0.0.
  for (const paint::StrokeAlign align :
       {paint::StrokeAlign::Inside, paint::StrokeAlign::Center, paint::StrokeAlign::Outside}) {
    SCOPED_TRACE(static_cast<int>(align));
    AutoLayout layout;
    layout.stroke_included = true;
    layout.padding = {-0.0f, -0.0f, -0.0f, -0.0f};
    paint::Stroke stroke;
    stroke.paints = {visible_paint()};
    stroke.align = align;
    stroke.weight = 0;
    stroke.side_weights = std::array<float, 4>{0, -3, kNaN, 0};
    for (const float side : layout.with_stroke(stroke).padding) EXPECT_FALSE(std::signbit(side));
    // Not included: the copy is unchanged, sign and all.
    layout.stroke_included = false;
    for (const float side : layout.with_stroke(stroke).padding) EXPECT_TRUE(std::signbit(side));
  }
}

TEST(LayoutChildJson, LeavesDefaultsOutAndReadsThemBack) {
  EXPECT_EQ(json_io::to_text(LayoutChild{}), kDefaultLayoutChild);
  const RoundTrip cases[] = {
      {kDefaultLayoutChild, kDefaultLayoutChild},
      {R"({"absolute":false,"horizontal":"Fill","vertical":"Hug","grow":1})",
       R"({"absolute":false,"horizontal":"Fill","vertical":"Hug","grow":1.0,"min_w":null,)"
       R"("max_w":null,"min_h":null,"max_h":null})"},
      {R"({"stretched":{"h":[1,2],"w":[3.5,-4],"last_parent_horiz":true,"q":0},)"
       R"("margin":[0,1,-0.0,2],"grid_align_v":"Auto","grid_align_h":"End","row_span":3,)"
       R"("col_span":2,"grid_row":65535,"grid_column":0,"max_h":50,"min_h":null,"max_w":100,)"
       R"("min_w":0,"align_self":"Stretch","grow":0.5,"vertical":"Fill","horizontal":"Hug",)"
       R"("absolute":true})",
       R"({"absolute":true,"horizontal":"Hug","vertical":"Fill","grow":0.5,)"
       R"("align_self":"Stretch","min_w":0.0,"max_w":100.0,"min_h":null,"max_h":50.0,)"
       R"("grid_column":0,"grid_row":65535,"col_span":2,"row_span":3,"grid_align_h":"End",)"
       R"("grid_align_v":"Auto","margin":[0.0,1.0,-0.0,2.0],)"
       R"("stretched":{"w":[3.5,-4.0],"h":[1.0,2.0],"last_parent_horiz":true}})"},
      {R"([false,"Fixed","Fixed",0,"Auto",null,null,null,null])", kDefaultLayoutChild},
      {R"([false,"Fixed","Fixed",0,"Auto",null,null,null,null,null,null,0,0,"Start",)"
       R"("Start",[0,0,0,0],{"last_parent_horiz":false}])",
       R"({"absolute":false,"horizontal":"Fixed","vertical":"Fixed","grow":0.0,"min_w":null,)"
       R"("max_w":null,"min_h":null,"max_h":null,"stretched":{"last_parent_horiz":false}})"},
  };
  expect_round_trips<LayoutChild>(cases);
}

TEST(LayoutChildDefault, HoldsOnlyForTheDefaultRecord) {
  struct DefaultCase {
    const char* name;
    void (*change)(LayoutChild&);
    bool is_default;
    bool margin_written;
  } cases[] = {
      {"unchanged", [](LayoutChild&) {}, true, false},
      {"margin -0.0 on every side",
       [](LayoutChild& c) {
         c.margin = {-0.0f, -0.0f, -0.0f, -0.0f};
       },
       true, false},
      {"grow -0.0", [](LayoutChild& c) { c.grow = -0.0f; }, true, false},
      {"margin NaN on one side", [](LayoutChild& c) { c.margin[2] = kNaN; }, false, true},
      {"grow NaN", [](LayoutChild& c) { c.grow = kNaN; }, false, false},
      {"grow 1", [](LayoutChild& c) { c.grow = 1; }, false, false},
      {"absolute", [](LayoutChild& c) { c.absolute = true; }, false, false},
      {"Fill width", [](LayoutChild& c) { c.horizontal = Sizing::Fill; }, false, false},
      {"Hug height", [](LayoutChild& c) { c.vertical = Sizing::Hug; }, false, false},
      {"align self Start", [](LayoutChild& c) { c.align_self = AlignSelf::Start; }, false, false},
      {"min_w 0", [](LayoutChild& c) { c.min_w = 0.0f; }, false, false},
      {"max_h", [](LayoutChild& c) { c.max_h = 5.0f; }, false, false},
      {"grid row 0", [](LayoutChild& c) { c.grid_row = 0; }, false, false},
      {"row span 2", [](LayoutChild& c) { c.row_span = 2; }, false, false},
      {"grid align v Auto", [](LayoutChild& c) { c.grid_align_v = GridChildAlign::Auto; }, false,
       false},
      {"stretched last_parent_horiz false",
       [](LayoutChild& c) { c.stretched.last_parent_horiz = false; }, false, false},
      {"stretched w",
       [](LayoutChild& c) {
         c.stretched.w = std::pair{1.0f, 2.0f};
       },
       false, false},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutChild child;
    c.change(child);
    EXPECT_EQ(is_default_layout_child(child), c.is_default);
    EXPECT_EQ(Value::parse(json_io::to_text(child)).contains("margin"), c.margin_written);
    EXPECT_EQ(to_tree(child).contains("margin"), c.margin_written);
  }
}

TEST(LayoutChildDefault, SpanOfOneIsNotDefaultYetIsNotWritten) {
  // A span of 1 lays out as 0 but is kept apart by the default test; only spans above 1 are
  // written, so reading the JSON back gives the default record.
  LayoutChild child;
  child.col_span = 1;
  EXPECT_FALSE(is_default_layout_child(child));
  EXPECT_EQ(json_io::to_text(child), kDefaultLayoutChild);
  const LayoutChild back = *json_io::read_text<LayoutChild>(json_io::to_text(child));
  EXPECT_EQ(back.col_span, 0);
  EXPECT_TRUE(is_default_layout_child(back));
}

TEST(LayoutChildEquality, OptionalSizesAndStretchCompareByPresence) {
  LayoutChild a, b;
  b.min_w = 0.0f;
  EXPECT_NE(a, b);
  a.min_w = -0.0f;
  EXPECT_EQ(a, b);

  LayoutChild nan;
  nan.stretched.h = std::pair{kNaN, 1.0f};
  EXPECT_NE(nan, nan);
}

TEST(LayoutChildJson, BadInputFailsWithTheConventionalMessage) {
  auto with = [](const char* key, const char* value) {
    return with_member(kDefaultLayoutChild, key, value);
  };
  struct Bad {
    std::string json;
    const char* error;
  } cases[] = {
      {with("grid_column", "null"), "<ok>"},
      {with("min_w", "null"), "<ok>"},
      {"[]", "invalid length 0, expected struct LayoutChild with 17 elements"},
      {"null", "invalid type: null, expected struct LayoutChild"},
      {with("absolute", nullptr), "missing field `absolute`"},
      {with("grow", nullptr), "missing field `grow`"},
      {R"({"grow":0,"absolute":false})", "missing field `horizontal`"},
      {with("absolute", "0"), "invalid type: integer `0`, expected a boolean"},
      {with("col_span", "null"), "invalid type: null, expected u16"},
      {with("col_span", "65536"), "invalid value: integer `65536`, expected u16"},
      {with("grid_row", "-1"), "invalid value: integer `-1`, expected u16"},
      {with("grid_column", "1.5"), "invalid type: floating point `1.5`, expected u16"},
      {with("margin", "[1,2,3]"), "invalid length 3, expected an array of length 4"},
      {with("margin", "{}"), "invalid type: map, expected an array of length 4"},
      {with("margin", "[1,2,3,4,5]"), "invalid length 5, expected fewer elements in array"},
      {with("horizontal", R"("Stretch")"),
       "unknown variant `Stretch`, expected one of `Fixed`, `Hug`, `Fill`"},
      {with("align_self", R"("Left")"),
       "unknown variant `Left`, expected one of `Auto`, `Start`, `Center`, `End`, `Stretch`, "
       "`Baseline`"},
      {with("grid_align_h", R"("Left")"),
       "unknown variant `Left`, expected one of `Start`, `Center`, `End`, `Auto`"},
      {with("stretched", "1"), "invalid type: integer `1`, expected struct StretchedAxes"},
      {with("stretched", R"({"w":[1]})"), "invalid length 1, expected a tuple of size 2"},
      {with("stretched", R"({"h":[1,2,3]})"), "invalid length 3, expected fewer elements in array"},
      {with("stretched", R"({"w":{"a":1}})"), "invalid type: map, expected a tuple of size 2"},
      {with("stretched", R"({"h":[1,null]})"), "invalid type: null, expected f32"},
      {with("stretched", R"({"last_parent_horiz":"yes"})"),
       "invalid type: string \"yes\", expected a boolean"},
      {with("stretched", "[null,null,null,null]"),
       "invalid length 4, expected fewer elements in array"},
      // The alignment and the four sizes cannot be skipped in the array form.
      {R"([false,"Fixed","Fixed",0,"Auto",null,null,null])",
       "invalid length 8, expected struct LayoutChild with 17 elements"},
      {R"([false,"Fixed","Fixed",0,"Auto",null,null,null,null,null,null,0,0,"Start","Start",)"
       R"([0,0,0,0],{},1])",
       "invalid length 18, expected fewer elements in array"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<LayoutChild>(c.json), c.error);
  }
}

TEST(ConstraintsJson, ReadsBothAxesAndWritesThemAlways) {
  const RoundTrip good[] = {
      {R"({"vertical":"Scale","horizontal":{"Stretch":null},"x":1})",
       R"({"horizontal":"Stretch","vertical":"Scale"})"},
      {R"(["Max","Center"])", R"({"horizontal":"Max","vertical":"Center"})"},
  };
  expect_round_trips<Constraints>(good);
  EXPECT_EQ(json_io::to_text(Constraints{}), R"({"horizontal":"Min","vertical":"Min"})");

  struct Bad {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"horizontal":"Min"})", "missing field `vertical`"},
      {"{}", "missing field `horizontal`"},
      {R"({"horizontal":"Left","vertical":"Min"})",
       "unknown variant `Left`, expected one of `Min`, `Max`, `Center`, `Stretch`, `Scale`"},
      {R"(["Min"])", "invalid length 1, expected struct Constraints with 2 elements"},
      {R"(["Min","Min","Min"])", "invalid length 3, expected fewer elements in array"},
      {R"("Min")", "invalid type: string \"Min\", expected struct Constraints"},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<Constraints>(c.json), c.error);
  }
}

}  // namespace
}  // namespace quadrel_doc::node
