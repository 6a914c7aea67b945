#include "tessary_core/board.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessary_core {
namespace {

using nlohmann::json;

json written(const BoardDocument& b) {
  Result<std::string> text = boardJson(b);
  EXPECT_TRUE(text) << text.error();
  return text ? json::parse(*text) : json();
}

std::vector<std::string> keysOf(const json& o) {
  std::vector<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(Board, EmptyObjectReadsAsTheEmptyBoardAndWritesFourKeys) {
  Result<BoardRead> r = readBoard("{}");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->board, BoardDocument{});
  EXPECT_TRUE(r->warnings.empty());
  EXPECT_EQ(keysOf(written(r->board)),
            (std::vector<std::string>{"camera", "elements", "guides", "version"}));
}

TEST(Board, FailingKeysFailTheWholeRead) {
  const char* cases[] = {
      R"({"version":"2"})",
      R"({"camera":{"originX":0,"originY":0}})",
      R"({"elements":[{"id":"a"}]})",
      R"({"guides":[{"id":"g","vertical":true}]})",
      R"({"background":5})",
      R"({"maps":[{"facet":"colour"}]})",
      R"({"mapFacet":1})",
      R"({"views":[{"id":"v","name":"V","places":{"a":[1,2,3,4]},"frames":[]}]})",
      R"({"view":false})",
      R"([])",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(readBoard(c));
  }
}

TEST(Board, OlderSingleMapIsReadOnlyWithoutMaps) {
  const char* map = R"({"facet":"colour","groups":[{"id":"g","name":"Red","ids":["a"],"named":true}]})";
  Result<BoardRead> older = readBoard(std::string(R"({"map":)") + map + "}");
  ASSERT_TRUE(older);
  ASSERT_EQ(older->board.maps.size(), 1u);
  EXPECT_EQ(older->board.maps[0].facet, "colour");
  EXPECT_TRUE(readBoard(std::string(R"({"maps":[],"map":)") + map + "}")->board.maps.size() == 1);
  Result<BoardRead> newer =
      readBoard(R"({"maps":[{"facet":"tone","groups":[]}],"map":"malformed"})");
  ASSERT_TRUE(newer);
  EXPECT_EQ(newer->board.maps[0].facet, "tone");
  EXPECT_EQ(keysOf(written(newer->board)),
            (std::vector<std::string>{"camera", "elements", "guides", "maps", "version"}));
}

TEST(Board, CurrentMapFallsBackToTheFirst) {
  BoardDocument b;
  EXPECT_EQ(b.map(), nullptr);
  b.maps = {{"a", {}}, {"b", {{"1", "x", {}, false}}}, {"b", {}}};
  EXPECT_EQ(b.map(), &b.maps[0]);
  b.mapFacet = "nothing";
  EXPECT_EQ(b.map(), &b.maps[0]);
  b.mapFacet = "b";
  EXPECT_EQ(b.map(), &b.maps[1]);
}

TEST(Board, CurrentIdsAreWrittenOnlyWithTheirLists) {
  BoardDocument b;
  b.mapFacet = "colour";
  b.view = "v1";
  b.lensMap = "l1";
  const json out = written(b);
  EXPECT_EQ(keysOf(out), (std::vector<std::string>{"camera", "elements", "guides", "version"}));
  Result<BoardRead> back = readBoard(out.dump());
  EXPECT_FALSE(back->board.mapFacet || back->board.view || back->board.lensMap);
}

// One bad entry used to empty the whole list; now only that entry goes, with a warning.
TEST(Board, ABadEntryOfATolerantListIsDroppedAlone) {
  const char* board = R"({
    "elements":[{"id":"a","kind":"rectangle","x":0,"y":0,"width":1,"height":1}],
    "camera":{"originX":1,"originY":2,"zoom":3},
    "styles":[{"id":"s1","name":"Red","type":"fill"},{"id":"s2","name":"No type"}],
    "textStyles":[{"id":"t1","name":"Body","style":{}},
                  {"id":"t2","name":"Title","description":"","paragraphSpacing":0,
                   "style":{"family":"Inter","weight":700,"italic":false,"size":32,
                            "lineHeight":{"auto":{}},"letterSpacing":0,"color":"#000000FF",
                            "textCase":"original","decoration":"none","features":{}}}],
    "groupNames":{"g1":"One","g2":2},
    "lensMaps":[{"id":"l1","name":"L","wheels":[],"picks":[]},{"id":"l2","name":"No picks","wheels":[]}],
    "lensMap":7})";
  Result<BoardRead> r = readBoard(board);
  ASSERT_TRUE(r) << r.error();
  const BoardDocument& b = r->board;
  EXPECT_EQ(b.elements.size(), 1u);
  EXPECT_EQ(b.camera, (Camera{1, 2, 3}));
  ASSERT_EQ(b.styles.size(), 1u);
  EXPECT_EQ(b.styles[0].id, "s1");
  ASSERT_EQ(b.textStyles.size(), 1u);
  EXPECT_EQ(b.textStyles[0].id, "t2");
  EXPECT_EQ(b.groupNames, (std::map<std::string, std::string>{{"g1", "One"}}));
  ASSERT_EQ(b.lensMaps.size(), 1u);
  EXPECT_EQ(b.lensMaps[0].id, "l1");
  EXPECT_FALSE(b.lensMap);
  ASSERT_EQ(r->warnings.size(), 5u);
  EXPECT_NE(r->warnings[0].find("\"styles\"[1]"), std::string::npos) << r->warnings[0];
  EXPECT_NE(r->warnings[3].find("\"lensMaps\"[1]"), std::string::npos) << r->warnings[3];
}

TEST(Board, WholeTolerantFieldsOfTheWrongTypeAreIgnored) {
  Result<BoardRead> r =
      readBoard(R"({"styles":{},"textStyles":1,"groupNames":[],"lensMaps":"x","camera":{"originX":0,"originY":0,"zoom":2}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->board.camera.zoom, 2);
  EXPECT_EQ(r->warnings.size(), 4u);
}

// A board from a newer version must keep what this version does not know when saved again.
TEST(Board, UnknownKeysSurviveAReadAndARewrite) {
  const json in = json::parse(R"({
    "version":3,
    "elements":[{"id":"a","kind":"rectangle","x":0,"y":0,"width":1,"height":1,
                 "futureShadow":{"depth":2}}],
    "camera":{"originX":0,"originY":0,"zoom":1},
    "guides":[],
    "groups":{"g":{"name":"G"}},
    "timeline":[1,2,{"at":1e300}]})");
  Result<BoardRead> r = readBoardValue(in);
  ASSERT_TRUE(r) << r.error();
  const json out = written(r->board);
  EXPECT_EQ(out, in);
  // Reading the rewrite gives the same board again.
  EXPECT_EQ(readBoard(out.dump())->board, r->board);
}

TEST(Board, FullRecordRoundTrips) {
  BoardDocument b;
  b.version = 2;
  b.elements.emplace_back("a", CanvasElement::Kind::note);
  b.camera = {10, -20, 0.5};
  b.guides = {{"G1", true, 12.5}};
  b.background = RGBA{1, 2, 3, 255};
  b.maps = {{"colour", {{"g", "Red", {"a"}, true}}}};
  b.mapFacet = "colour";
  BoardView view;
  view.id = "v";
  view.name = "View";
  view.places["a"] = {1, 2, 3, 4, 0.5, std::nullopt, "{}"};
  view.places["b"] = {1, 2, 3, 4, 0, "f", std::nullopt};
  view.frames.emplace_back("f", CanvasElement::Kind::frame);
  b.views = {view};
  b.view = "v";
  BoardStyle style{"s", "Brand/Red", "fill", "fill", std::nullopt, std::vector<Paint>{}, {}, {}, {}};
  b.styles = {style};
  TextStyleDef ts;
  ts.id = "t";
  ts.name = "Body";
  ts.style.family = "Inter";
  b.textStyles = {ts};
  b.groupNames = {{"g", "Group"}};
  LensMap lens;
  lens.id = "l";
  lens.name = "Lens";
  lens.camera = Camera{1, 1, 2};
  lens.wheels = {{"a", 0, 1, 2, 3, 0.5, "out"}};
  lens.picks = {"a"};
  lens.slots = std::map<std::string, std::vector<std::string>>{{"0", {"a"}}};
  b.lensMaps = {lens};
  b.lensMap = "l";
  Result<std::string> text = boardJson(b);
  ASSERT_TRUE(text) << text.error();
  Result<BoardRead> back = readBoard(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->board, b) << *text;
  EXPECT_TRUE(back->warnings.empty());
}

TEST(Board, CameraConvertsBothWays) {
  const Camera c{15, -4, 2.5};
  const Point p{3, 7};
  const Point back = c.toCanvas(c.toView(p));
  EXPECT_DOUBLE_EQ(back.x, p.x);
  EXPECT_DOUBLE_EQ(back.y, p.y);
  EXPECT_EQ(c.toView({15, -4}), (Point{0, 0}));
}

TEST(Board, PlaceForms) {
  struct Case {
    BoardView::Place place;
    const char* text;
  };
  const Case cases[] = {
      {{1, 2, 3, 4, 0, std::nullopt, std::nullopt}, "[1,2,3,4,0]"},
      {{1, 2, 3, 4, 0, std::nullopt, "{}"}, R"([1,2,3,4,0,null,"{}"])"},
      {{1, 2, 3, 4, 0.5, "f", std::nullopt}, R"([1,2,3,4,0.5,"f"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(placeJson(c.place), c.text);
    EXPECT_EQ(*readPlace(c.text), c.place);
  }
  EXPECT_EQ(*readPlace(R"({"x":1,"y":2,"width":3,"height":4})"),
            (BoardView::Place{1, 2, 3, 4, 0, std::nullopt, std::nullopt}));
  EXPECT_TRUE(readPlace(R"([1,2,3,4,5,null,null,"extra"])"));
  EXPECT_FALSE(readPlace("[1,2,3,4]"));
  EXPECT_FALSE(readPlace(R"([1,2,3,4,"5"])"));
  EXPECT_FALSE(readPlace(R"([1,2,3,4,5,6])"));
}

TEST(BoardStyle, LeafAndJson) {
  const std::pair<const char*, const char*> leaves[] = {
      {"Brand/Primary/Blue", "Blue"}, {"Blue", "Blue"}, {"Brand/", "Brand"}, {"/", "/"}, {"", ""}};
  for (const auto& [name, leaf] : leaves) {
    BoardStyle s;
    s.name = name;
    EXPECT_EQ(s.leaf(), leaf) << name;
  }
  EXPECT_FALSE(readBoardStyle(R"({"id":"s","name":"n"})"));
  Result<BoardStyle> s = readBoardStyle(R"({"id":"s","name":"n","type":"fill","property":null})");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->property);
  EXPECT_EQ(*boardStyleJson(*s), R"({"id":"s","name":"n","type":"fill"})");
  s->paints = std::vector<Paint>{};
  EXPECT_EQ(*boardStyleJson(*s), R"({"id":"s","name":"n","type":"fill","paints":[]})");
  BoardStyle a = *s, b = *s;
  LayerEffect blur;
  blur.type = LayerEffect::Kind::layerBlur;
  a.effects = std::vector<LayerEffect>{LayerEffect{}, blur};
  b.effects = std::vector<LayerEffect>{blur, LayerEffect{}};
  EXPECT_NE(a, b);
}

TEST(PanelHooks, DefaultsAnswerEmptyAndIgnoreCommands) {
  PanelHooks hooks;
  EXPECT_TRUE(hooks.styles().empty());
  EXPECT_TRUE(hooks.selected().empty());
  const ExportOffer offer = hooks.exportOffer();
  EXPECT_EQ(offer.formats, (std::vector<std::string>{"png", "jpg", "svg", "pdf"}));
  EXPECT_EQ(offer.row.format, "png");
  EXPECT_EQ(offer.row.scale, 2);
  EXPECT_FALSE(offer.row.width || offer.row.suffix);
  hooks.cropDone(true);
  hooks.exportNow();
  EXPECT_FALSE(hooks.cropInfo());
}

TEST(LensMap, ReadsAndWritesOptionalKeysOnlyWhenSet) {
  Result<LensMap> m = readLensMap(R"({"id":"l","name":"L","wheels":[{"centre":"a","x":1,"y":2,"p":3}],"picks":[]})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(*lensMapJson(*m),
            R"({"id":"l","name":"L","wheels":[{"centre":"a","x":1,"y":2,"p":3}],"picks":[]})");
  EXPECT_FALSE(readLensMap(R"({"id":"l","name":"L","wheels":[]})"));
  EXPECT_FALSE(readLensMap(R"({"id":"l","name":"L","wheels":[{"centre":"a","x":1,"y":2}],"picks":[]})"));
}

}  // namespace
}  // namespace tessary_core
