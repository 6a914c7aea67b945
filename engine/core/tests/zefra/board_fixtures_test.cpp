// Small boards converted to the stored document and back, compared with the whole board JSON
// expected; each converted a second time must give the same board again.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/migrate.hpp"
#include "zefra_core/zefra/board.hpp"

namespace board_fixtures_test {
namespace {

using nlohmann::json;
using zefra_core::zefra::board_to_document;
using zefra_core::zefra::document_to_board;

json round_trip(const json& board) {
  auto d = board_to_document(board);
  EXPECT_TRUE(d.ok()) << d.error();
  if (!d.ok()) return nullptr;
  return document_to_board(d->document, d->page);
}

// The record a plain rectangle comes back as, over which each case writes its own keys.
json rect(json keys) {
  json r = json::parse(R"({"angle":0,"cornerRadius":0,"fillColor":"#00000000","locked":false,
      "opacity":1,"strokeColor":"#1E1E1EFF","strokeWidth":2})");
  r.update(keys);
  return r;
}

struct Fixture {
  const char* name;
  const char* board;
  json elements;
  const char* rest;  // every board key but "elements"
};

const char* const kEmptyRest =
    R"({"camera":{},"groups":{},"guides":[],"styles":[],"textStyles":[],"version":1})";

TEST(BoardFixtures, RoundTripGivesTheExpectedBoard) {
  const Fixture fixtures[] = {
      {"shape kinds",
       R"({"version":2,"camera":{"x":-40.5,"y":12,"zoom":1.25},"guides":[{"axis":"y","at":100}],
           "groups":{"team":{"label":"Team"}},"elements":[
         {"id":"R","kind":"rectangle","x":10,"y":20,"width":100,"height":50},
         {"id":"E","kind":"ellipse","x":0.1,"y":0.2,"width":30,"height":30,"arc":[0,1,0],
          "fillColor":"#336699FF"},
         {"id":"D","kind":"diamond","x":5,"y":5,"width":40,"height":40,"pointCount":9},
         {"id":"P","kind":"polygon","x":5,"y":5,"width":40,"height":40,"pointCount":100},
         {"id":"S","kind":"star","x":5,"y":5,"width":40,"height":40,"innerRadius":0,
          "strokeColor":"#FF000080","strokeWidth":3},
         {"id":"Rot","kind":"rectangle","x":12.345,"y":-6.789,"width":33.3,"height":11.1,
          "angle":0.7853981633974483,"opacity":0.55,"name":"tilted","locked":true,"hidden":true}]})",
       {rect({{"id", "R"},
              {"kind", "rectangle"},
              {"x", 10},
              {"y", 20},
              {"width", 100},
              {"height", 50}}),
        rect({{"id", "E"},
              {"kind", "ellipse"},
              {"x", 0.1},
              {"y", 0.2},
              {"width", 30},
              {"height", 30},
              {"fillColor", "#336699FF"}}),
        rect({{"id", "D"}, {"kind", "diamond"}, {"x", 5}, {"y", 5}, {"width", 40}, {"height", 40}}),
        rect({{"id", "P"},
              {"kind", "polygon"},
              {"x", 5},
              {"y", 5},
              {"width", 40},
              {"height", 40},
              {"pointCount", 60}}),
        rect({{"id", "S"},
              {"kind", "star"},
              {"x", 5},
              {"y", 5},
              {"width", 40},
              {"height", 40},
              {"pointCount", 5},
              {"innerRadius", 0.01},
              {"strokeColor", "#FF000080"},
              {"strokeWidth", 3}}),
        rect({{"id", "Rot"},
              {"kind", "rectangle"},
              {"x", 12.345},
              {"y", -6.789},
              {"width", 33.3},
              {"height", 11.1},
              {"angle", 0.7853981633974483},
              {"opacity", 0.55},
              {"name", "tilted"},
              {"locked", true},
              {"hidden", true}})},
       R"({"camera":{"x":-40.5,"y":12,"zoom":1.25},"groups":{"team":{"label":"Team"}},
           "guides":[{"at":100,"axis":"y"}],"styles":[],"textStyles":[],"version":2})"},

      {"plain kinds keep their own keys",
       R"({"elements":[
         {"id":"L","kind":"line","width":50,"points":[[0,0],[50,0]],"strokeColor":"#000000FF"},
         {"id":"V","kind":"video","width":160,"height":90,"file":"clip.mp4","poster":"clip.jpg",
          "rating":3},
         {"id":"W","kind":"widget","x":1,"y":1,"width":2,"height":2,"fillColor":"#FFFFFFFF",
          "payload":{"b":[1,2],"a":null}},
         {"id":"vec","kind":"vector","width":10,"height":10}]})",
       json::parse(R"([
         {"angle":0,"height":0,"id":"L","kind":"line","locked":false,"opacity":1,
          "points":[[0,0],[50,0]],"strokeColor":"#000000FF","width":50,"x":0,"y":0},
         {"angle":0,"file":"clip.mp4","height":90,"id":"V","kind":"video","locked":false,
          "opacity":1,"poster":"clip.jpg","rating":3,"width":160,"x":0,"y":0},
         {"angle":0,"fillColor":"#FFFFFFFF","height":2,"id":"W","kind":"widget","locked":false,
          "opacity":1,"payload":{"a":null,"b":[1,2]},"width":2,"x":1,"y":1},
         {"angle":0,"fillColor":"#00000000","height":10,"id":"vec","kind":"vector","locked":false,
          "opacity":1,"strokeColor":"#1E1E1EFF","strokeWidth":2,
          "vector":{"regions":[],"segments":[],"vertices":[]},"width":10,"x":0,"y":0}])"),
       kEmptyRest},

      {"nested frames and groups",
       R"({"elements":[
         {"id":"c1","x":20,"y":20,"width":10,"height":10,"kind":"rectangle","frameId":"inner",
          "groupIds":["pair"]},
         {"id":"outer","kind":"frame","width":200,"height":200,"fillColor":"#FFFFFFFF",
          "groupIds":["top"]},
         {"id":"inner","kind":"frame","x":10,"y":10,"width":100,"height":100,"frameId":"outer"},
         {"id":"c2","kind":"rectangle","x":40,"y":20,"width":10,"height":10,"frameId":"inner",
          "groupIds":["pair"]},
         {"id":"loose","kind":"rectangle","x":300,"width":10,"height":10,"frameId":"gone",
          "groupIds":["top"]}]})",
       {rect({{"id", "outer"},
              {"kind", "frame"},
              {"x", 0},
              {"y", 0},
              {"width", 200},
              {"height", 200},
              {"fillColor", "#FFFFFFFF"},
              {"groupIds", {"top"}}}),
        rect({{"id", "inner"},
              {"kind", "frame"},
              {"x", 10},
              {"y", 10},
              {"width", 100},
              {"height", 100},
              {"frameId", "outer"}}),
        rect({{"id", "c1"},
              {"kind", "rectangle"},
              {"x", 20},
              {"y", 20},
              {"width", 10},
              {"height", 10},
              {"frameId", "inner"},
              {"groupIds", {"pair"}}}),
        rect({{"id", "c2"},
              {"kind", "rectangle"},
              {"x", 40},
              {"y", 20},
              {"width", 10},
              {"height", 10},
              {"frameId", "inner"},
              {"groupIds", {"pair"}}}),
        rect({{"id", "loose"},
              {"kind", "rectangle"},
              {"x", 300},
              {"y", 0},
              {"width", 10},
              {"height", 10},
              {"groupIds", {"top"}}})},
       kEmptyRest},

      {"text with emoji keeps its run on the same UTF-16 units",
       R"({"elements":[{"id":"T","kind":"text","y":300,"width":80,"height":20,
           "text":"Hi 👋🏽 there","textRuns":[{"start":3,"end":7,"style":{"weight":700}}]}]})",
       json::parse(R"([{"angle":0,"fontFamily":"sans","fontFeatures":{},"fontSize":20,
         "fontWeight":400,"height":20,"id":"T","italic":false,"kind":"text","letterSpacing":0,
         "lineHeight":{"auto":{}},"locked":false,"opacity":1,
         "paragraph":{"hangingList":false,"indent":0,"listSpacing":0},"paragraphSpacing":0,
         "strokeColor":"#1E1E1EFF","text":"Hi 👋🏽 there","textAlign":"left",
         "textCase":"original","textDecoration":"none","textLists":[],
         "textResize":"widthAndHeight","textRuns":[{"end":7,"start":3,"style":{
           "color":"#1E1E1EFF","decoration":"none","family":"SF Pro","features":{},
           "italic":false,"letterSpacing":0,"lineHeight":{"auto":{}},"size":20,
           "textCase":"original","weight":700}}],
         "verticalAlign":"top","width":80,"x":0,"y":300}])"),
       kEmptyRest},

      {"older board with a layout group and its frame element",
       R"({"groups":{"g":{"name":"Wall","direction":"grid","columns":2}},"elements":[
         {"id":"m1","kind":"rectangle","x":500,"y":10,"width":10,"height":10,
          "autoLayoutGroupId":"g"},
         {"id":"wall","kind":"rectangle","layoutFrameOf":"g","x":490,"width":60,"height":30,
          "fillColor":"#EEEEEEFF","cornerRadius":8},
         {"id":"m2","kind":"rectangle","x":520,"y":10,"width":10,"height":10,
          "autoLayoutGroupId":"g"}]})",
       {json::parse(R"({"angle":0,"cornerRadius":8,"fillColor":"#EEEEEEFF","height":30,
          "id":"wall","kind":"rectangle","layoutFrameOf":"g","strokeColor":"#1E1E1EFF",
          "strokeWidth":2,"width":60,"x":490,"y":0})"),
        rect({{"id", "m1"},
              {"kind", "rectangle"},
              {"x", 500},
              {"y", 10},
              {"width", 10},
              {"height", 10},
              {"autoLayoutGroupId", "g"}}),
        rect({{"id", "m2"},
              {"kind", "rectangle"},
              {"x", 520},
              {"y", 10},
              {"width", 10},
              {"height", 10},
              {"autoLayoutGroupId", "g"}})},
       R"({"camera":{},"groups":{"g":{"columns":2,"direction":"grid","name":"Wall"}},"guides":[],
           "styles":[],"textStyles":[],"version":1})"},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    json expected = json::parse(f.rest);
    expected["elements"] = f.elements;
    const json once = round_trip(json::parse(f.board));
    EXPECT_EQ(once, expected);
    EXPECT_EQ(round_trip(once), once);
  }
}

TEST(BoardFixtures, MigratedOlderBoardOpensAsRowFrames) {
  const json older = json::parse(R"({"groups":{"g":{"direction":"rows","columns":2,"gap":8}},
      "camera":{"zoom":2},"elements":[
      {"id":"a","kind":"rectangle","width":10,"height":10,"autoLayoutGroupId":"g","layoutOrder":1},
      {"id":"b","kind":"rectangle","x":20,"width":10,"height":10,"autoLayoutGroupId":"g",
       "layoutOrder":0}]})");
  const json board = round_trip(zefra_core::migrate::migrate_layout_groups(older));
  const std::string rows_core =
      R"({"frame":{"auto_layout":{"counter_align":"Start","counter_sizing":"Hug",)"
      R"("counter_spacing":0.0,"direction":"Vertical","item_spacing":16.0,)"
      R"("padding":[0.0,0.0,0.0,0.0],"primary_align":"Start","primary_sizing":"Hug",)"
      R"("reverse_z":false,"stroke_included":false,"wrap":false}}})";
  const std::string row_core =
      R"({"frame":{"auto_layout":{"counter_align":"Start","counter_sizing":"Hug",)"
      R"("counter_spacing":0.0,"direction":"Horizontal","item_spacing":8.0,)"
      R"("padding":[0.0,0.0,0.0,0.0],"primary_align":"Start","primary_sizing":"Hug",)"
      R"("reverse_z":false,"stroke_included":false,"wrap":false}}})";
  json frame = rect({{"id", "lg-g"},
                     {"kind", "frame"},
                     {"name", "Moodboard"},
                     {"x", 0},
                     {"y", 0},
                     {"width", 1},
                     {"height", 1},
                     {"strokeColor", "#00000000"},
                     {"strokeWidth", 1},
                     {"core", rows_core}});
  json row1 = rect({{"id", "lg-g-row1"},
                    {"kind", "frame"},
                    {"name", "Row 1"},
                    {"x", 0},
                    {"y", 0},
                    {"width", 1},
                    {"height", 1},
                    {"strokeColor", "#00000000"},
                    {"strokeWidth", 0},
                    {"frameId", "lg-g"},
                    {"core", row_core}});
  json row2 = row1;
  row2["id"] = "lg-g-row2";
  row2["name"] = "Row 2";
  json b = rect({{"id", "b"},
                 {"kind", "rectangle"},
                 {"x", 20},
                 {"y", 0},
                 {"width", 10},
                 {"height", 10},
                 {"frameId", "lg-g-row1"}});
  json a = rect({{"id", "a"},
                 {"kind", "rectangle"},
                 {"x", 0},
                 {"y", 0},
                 {"width", 10},
                 {"height", 10},
                 {"frameId", "lg-g-row2"}});
  json expected = json::parse(
      R"({"camera":{"zoom":2},"groups":{},"guides":[],"styles":[],"textStyles":[],"version":1})");
  expected["elements"] = {frame, row1, b, row2, a};
  EXPECT_EQ(board, expected);
}

}  // namespace
}  // namespace board_fixtures_test
