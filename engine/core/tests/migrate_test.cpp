#include "zefra_core/migrate.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using zefra_core::migrate::core_json;
using zefra_core::migrate::migrate_layout_groups;
using zefra_core::migrate::needs_migration;

// The migrated board with every "core" text parsed, so expectations can be written as objects.
json migrated(const std::string& board) {
  json out = migrate_layout_groups(json::parse(board));
  for (json& e : out["elements"]) {
    if (e.is_object() && e.contains("core")) e["core"] = json::parse(e["core"].get<std::string>());
  }
  return out;
}

json masonry_core(int columns, const char* primary_sizing, double gap = 16, double lane = 16) {
  return {{"frame",
           {{"auto_layout",
             {{"counter_align", "Start"},
              {"counter_sizing", "Hug"},
              {"counter_spacing", lane},
              {"direction", "Grid"},
              {"grid_columns", columns},
              {"item_spacing", gap},
              {"padding", {0.0, 0.0, 0.0, 0.0}},
              {"primary_align", "Start"},
              {"primary_sizing", primary_sizing},
              {"reverse_z", false},
              {"stroke_included", false},
              {"wrap", false}}}}},
          {"masonry", true}};
}

json child_core(int column) {
  return {{"layoutChild",
           {{"absolute", false},
            {"grid_column", column},
            {"grow", 0.0},
            {"horizontal", "Fixed"},
            {"max_h", nullptr},
            {"max_w", nullptr},
            {"min_h", nullptr},
            {"min_w", nullptr},
            {"vertical", "Fixed"}}}};
}

json new_frame(const std::string& id, json core) {
  return {{"id", id},
          {"kind", "frame"},
          {"x", 0},
          {"y", 0},
          {"width", 1},
          {"height", 1},
          {"name", "Moodboard"},
          {"fillColor", "#00000000"},
          {"strokeColor", "#00000000"},
          {"strokeWidth", 1},
          {"cornerRadius", 0},
          {"core", std::move(core)}};
}

TEST(MigrateNeeds, AsksForGroupsOrTaggedElements) {
  struct Case {
    const char* board;
    bool needs;
  } cases[] = {
      {R"({})", false},
      {R"([{"autoLayoutGroupId":"g"}])", false},
      {R"("groups")", false},
      {R"({"groups":{},"elements":[{"id":"a"}]})", false},
      {R"({"groups":[1],"elements":"x"})", false},
      {R"({"elements":[5,"autoLayoutGroupId"]})", false},
      {R"({"groups":{"g":{}}})", true},
      {R"({"elements":[{"autoLayoutGroupId":null}]})", true},
      {R"({"elements":[{"id":"f"},{"layoutFrameOf":3}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    EXPECT_EQ(needs_migration(json::parse(c.board)), c.needs);
  }
}

TEST(MigrateLayoutGroups, BoardWithoutLayoutGroupsComesBackUnchanged) {
  const json board = json::parse(R"({"groups":{},"camera":{"x":1},"elements":[{"id":"a"}]})");
  EXPECT_EQ(migrate_layout_groups(board), board);
  EXPECT_EQ(migrate_layout_groups(json(7)), json(7));
}

TEST(MigrateLayoutGroups, DefaultGroupBecomesOneColumnMasonryFrame) {
  json out = migrated(
      R"({"version":3,"groups":{"g":{}},"elements":[
          {"id":"a","autoLayoutGroupId":"g","autoLayoutDetached":true,"layoutOrder":0},
          {"id":"b","autoLayoutGroupId":"g"}]})");
  json a = {{"id", "a"}, {"frameId", "lg-g"}, {"core", child_core(0)}};
  json b = {{"id", "b"}, {"frameId", "lg-g"}, {"core", child_core(0)}};
  json expected = {{"version", 3},
                   {"groups", json::object()},
                   {"elements", {new_frame("lg-g", masonry_core(1, "Hug")), a, b}}};
  EXPECT_EQ(out, expected);
}

TEST(MigrateLayoutGroups, CoreIsCompactTextWithKeysInByteOrder) {
  json out = migrate_layout_groups(
      json::parse(R"({"groups":{"g":{}},"elements":[{"id":"a","autoLayoutGroupId":"g"}]})"));
  EXPECT_EQ(out["elements"][1]["core"],
            R"({"layoutChild":{"absolute":false,"grid_column":0,"grow":0.0,"horizontal":"Fixed",)"
            R"("max_h":null,"max_w":null,"min_h":null,"min_w":null,"vertical":"Fixed"}})");
  quadrel_doc::node::AutoLayout layout;
  layout.direction = quadrel_doc::node::LayoutDirection::Vertical;
  EXPECT_EQ(core_json(layout),
            R"({"frame":{"auto_layout":{"counter_align":"Start","counter_sizing":"Fixed",)"
            R"("counter_spacing":0.0,"direction":"Vertical","item_spacing":0.0,)"
            R"("padding":[0.0,0.0,0.0,0.0],"primary_align":"Start","primary_sizing":"Fixed",)"
            R"("reverse_z":false,"stroke_included":false,"wrap":false}}})");
}

TEST(MigrateLayoutGroups, MembersSortStablyByOrderAndTakeTheirColumns) {
  struct Case {
    const char* name;
    const char* members;
    std::vector<std::string> order;
    std::vector<int> columns;
  } cases[] = {
      {"equal orders keep document order",
       R"([{"id":"1","layoutOrder":2},{"id":"2","layoutOrder":1},{"id":"3","layoutOrder":1}])",
       {"2", "3", "1"},
       {0, 1, 0}},
      {"a pin past the last column lands in the last; the next keeps its running slot",
       R"([{"id":"1","layoutColumn":7},{"id":"2"},{"id":"3","layoutColumn":0}])",
       {"1", "2", "3"},
       {1, 1, 0}},
      {"a pin that is no whole number is ignored",
       R"([{"id":"1","layoutColumn":-1},{"id":"2","layoutColumn":0.5},{"id":"3","layoutColumn":1.0}])",
       {"1", "2", "3"},
       {0, 1, 1}},
      {"a missing or non-number order counts as 0",
       R"([{"id":"1","layoutOrder":"9"},{"id":"2","layoutOrder":-1},{"id":"3"}])",
       {"2", "1", "3"},
       {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json members = json::parse(c.members);
    for (json& m : members) m["autoLayoutGroupId"] = "g";
    json board = {{"groups", {{"g", {{"columns", 2}}}}}, {"elements", members}};
    json out = migrated(board.dump());
    ASSERT_EQ(out["elements"].size(), c.order.size() + 1);
    EXPECT_EQ(out["elements"][0]["core"], masonry_core(2, "Hug"));
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const json& m = out["elements"][i + 1];
      EXPECT_EQ(m["id"], c.order[i]);
      EXPECT_EQ(m["core"], child_core(c.columns[i]));
      EXPECT_FALSE(m.contains("layoutOrder") || m.contains("layoutColumn") ||
                   m.contains("autoLayoutGroupId"));
    }
  }
}

TEST(MigrateLayoutGroups, ColumnCountTruncatesAndFallsBackToOne) {
  struct Case {
    const char* columns;
    int expected;
  } cases[] = {{"2.9", 2}, {"0", 1}, {"-4", 1}, {"\"3\"", 1}, {"null", 1}, {"0.5", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    json out = migrated(std::string(R"({"groups":{"g":{"columns":)") + c.columns +
                        R"(}},"elements":[{"id":"a","autoLayoutGroupId":"g"}]})");
    EXPECT_EQ(out["elements"][0]["core"], masonry_core(c.expected, "Hug"));
  }
}

TEST(MigrateLayoutGroups, GridGroupReadsItsRecord) {
  json out = migrated(R"({"groups":{"g":{"direction":"grid","columns":3,"gap":4,"laneGap":6,
      "padding":{"top":1,"right":2,"bottom":3,"left":"x"},"alignX":"center","alignY":"end",
      "origin":[10,"y"],"name":"Wall","fill":"#FF0000FF","stroke":"#00FF00FF","strokeWidth":3,
      "radius":5}},"elements":[{"id":"m","autoLayoutGroupId":"g","frameId":"outer"}]})");
  json layout = {{"counter_align", "End"},
                 {"counter_sizing", "Hug"},
                 {"counter_spacing", 6.0},
                 {"direction", "Grid"},
                 {"grid_columns", 3},
                 {"item_spacing", 4.0},
                 {"padding", {1.0, 2.0, 3.0, 0.0}},
                 {"primary_align", "Center"},
                 {"primary_sizing", "Hug"},
                 {"reverse_z", false},
                 {"stroke_included", false},
                 {"wrap", false}};
  json frame = {{"id", "lg-g"},
                {"kind", "frame"},
                {"x", 10},
                {"y", 0},
                {"width", 1},
                {"height", 1},
                {"name", "Wall"},
                {"fillColor", "#FF0000FF"},
                {"strokeColor", "#00FF00FF"},
                {"strokeWidth", 3},
                {"cornerRadius", 5},
                {"frameId", "outer"},
                {"core", {{"frame", {{"auto_layout", layout}}}}}};
  json member = {{"id", "m"}, {"frameId", "lg-g"}};
  EXPECT_EQ(out["elements"], json::array({frame, member}));
}

TEST(MigrateLayoutGroups, RowsDealMembersIntoNonEmptyRowFrames) {
  json out = migrated(R"({"groups":{"7":{"direction":"rows","columns":3,"gap":5,"laneGap":9,
      "alignX":"end","alignY":"center","origin":[1,2]}},"elements":[
      {"id":"a","autoLayoutGroupId":"7"},{"id":"b","autoLayoutGroupId":"7"}]})");
  const json& els = out["elements"];
  ASSERT_EQ(els.size(), 5u);
  json outer = {{"frame",
                 {{"auto_layout",
                   {{"counter_align", "End"},
                    {"counter_sizing", "Hug"},
                    {"counter_spacing", 0.0},
                    {"direction", "Vertical"},
                    {"item_spacing", 9.0},
                    {"padding", {0.0, 0.0, 0.0, 0.0}},
                    {"primary_align", "Center"},
                    {"primary_sizing", "Hug"},
                    {"reverse_z", false},
                    {"stroke_included", false},
                    {"wrap", false}}}}}};
  EXPECT_EQ(els[0]["id"], "lg-7");
  EXPECT_EQ(els[0]["core"], outer);
  json row_core = {{"frame",
                    {{"auto_layout",
                      {{"counter_align", "Center"},
                       {"counter_sizing", "Hug"},
                       {"counter_spacing", 0.0},
                       {"direction", "Horizontal"},
                       {"item_spacing", 5.0},
                       {"padding", {0.0, 0.0, 0.0, 0.0}},
                       {"primary_align", "Start"},
                       {"primary_sizing", "Hug"},
                       {"reverse_z", false},
                       {"stroke_included", false},
                       {"wrap", false}}}}}};
  json row1 = {{"id", "lg-7-row1"},
               {"kind", "frame"},
               {"x", 1},
               {"y", 2},
               {"width", 1},
               {"height", 1},
               {"name", "Row 1"},
               {"fillColor", "#00000000"},
               {"strokeColor", "#00000000"},
               {"strokeWidth", 0},
               {"frameId", "lg-7"},
               {"core", row_core}};
  json row2 = row1;
  row2["id"] = "lg-7-row2";
  row2["name"] = "Row 2";
  EXPECT_EQ(els[1], row1);
  EXPECT_EQ(els[2], json({{"id", "a"}, {"frameId", "lg-7-row1"}}));
  EXPECT_EQ(els[3], row2);
  EXPECT_EQ(els[4], json({{"id", "b"}, {"frameId", "lg-7-row2"}}));
}

TEST(MigrateLayoutGroups, ExistingFrameElementKeepsItsIdBoxAndPlace) {
  json out = migrated(R"({"groups":{"g":{"origin":[5,5]}},"elements":[
      {"id":"x"},
      {"id":"m1","autoLayoutGroupId":"g"},
      {"id":"F1","layoutFrameOf":"g","x":40,"width":300,"height":80,"frameId":"old",
       "rating":2,"layoutOrder":3},
      {"id":"m2","autoLayoutGroupId":"g"},
      {"id":"F2","layoutFrameOf":"g"},
      {"id":"y","layoutFrameOf":"nothing","autoLayoutGroupId":"nothing"}]})");
  json frame = {{"id", "F2"},
                {"kind", "frame"},
                {"x", 5},
                {"y", 5},
                {"width", 1},
                {"height", 1},
                {"name", "Moodboard"},
                {"fillColor", "#00000000"},
                {"strokeColor", "#00000000"},
                {"strokeWidth", 1},
                {"cornerRadius", 0},
                {"core", masonry_core(1, "Fixed")}};
  // The last frame element naming a group is its frame; the list stands at the first element
  // of the group, and the other frame element disappears.
  json expected = json::array({{{"id", "x"}},
                               frame,
                               {{"id", "m1"}, {"frameId", "F2"}, {"core", child_core(0)}},
                               {{"id", "m2"}, {"frameId", "F2"}, {"core", child_core(0)}},
                               {{"id", "y"}}});
  EXPECT_EQ(out["elements"], expected);

  json single = migrated(R"({"groups":{"g":{}},"elements":[
      {"id":"F1","layoutFrameOf":"g","x":40,"width":300,"frameId":"old","rating":2},
      {"id":"m","autoLayoutGroupId":"g"}]})");
  const json& f = single["elements"][0];
  EXPECT_EQ(f["id"], "F1");
  EXPECT_EQ(f["x"], 40);
  EXPECT_EQ(f["y"], 0);
  EXPECT_EQ(f["width"], 300);
  EXPECT_FALSE(f.contains("height"));
  EXPECT_FALSE(f.contains("layoutFrameOf"));
  EXPECT_FALSE(f.contains("frameId"));
  EXPECT_EQ(f["rating"], 2);
  EXPECT_EQ(f["core"], masonry_core(1, "Fixed"));
}

TEST(MigrateLayoutGroups, UnconvertedGroupsAndStrayEntriesPassThroughStripped) {
  json out = migrated(R"({"groups":{"empty":{}},"elements":[
      {"id":"a","autoLayoutGroupId":"missing","layoutOrder":1,"autoLayoutDetached":false},
      {"id":"f","layoutFrameOf":"empty"},
      3,
      {"id":"b"}]})");
  json expected = {{"groups", json::object()},
                   {"elements", {{{"id", "a"}}, {{"id", "f"}}, json::object(), {{"id", "b"}}}}};
  EXPECT_EQ(out, expected);
}

TEST(MigrateLayoutGroups, GeneratedIdsNeverTakeAnExistingId) {
  // Two elements of one id would become one node when the board opens.
  json out = migrated(R"({"groups":{"g":{"direction":"rows","columns":2}},"elements":[
      {"id":"lg-g"},{"id":"lg-g-1-row2"},
      {"id":"a","autoLayoutGroupId":"g"},{"id":"b","autoLayoutGroupId":"g"}]})");
  std::vector<std::string> ids;
  for (const json& e : out["elements"]) ids.push_back(e["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"lg-g", "lg-g-1-row2", "lg-g-1", "lg-g-1-row1", "a",
                                           "lg-g-1-row2-1", "b"}));
  EXPECT_EQ(out["elements"][6]["frameId"], "lg-g-1-row2-1");
}

TEST(MigrateLayoutGroups, AbsurdColumnCountsStayBounded) {
  // The count would otherwise size one row list per column, and grid columns are 16-bit.
  json rows = migrated(R"({"groups":{"g":{"direction":"rows","columns":1e300}},"elements":[
      {"id":"a","autoLayoutGroupId":"g","layoutColumn":1e200},{"id":"b","autoLayoutGroupId":"g"}]})");
  ASSERT_EQ(rows["elements"].size(), 5u);
  EXPECT_EQ(rows["elements"][1]["id"], "lg-g-row2");
  EXPECT_EQ(rows["elements"][2]["id"], "b");
  EXPECT_EQ(rows["elements"][3]["id"], "lg-g-row65536");
  EXPECT_EQ(rows["elements"][4]["id"], "a");

  json wall = migrated(R"({"groups":{"g":{"columns":4294967296000}},"elements":[
      {"id":"a","autoLayoutGroupId":"g","layoutColumn":99999999}]})");
  EXPECT_EQ(wall["elements"][0]["core"], masonry_core(65536, "Hug"));
  EXPECT_EQ(wall["elements"][1]["core"], child_core(65535));
}

}  // namespace
