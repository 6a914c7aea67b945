#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "quadrel_doc/vector.hpp"
#include "zefra_core/session/element_ops.hpp"
#include "zefra_core/session/text_runs.hpp"

namespace zefra_core::session::element_ops {
namespace element_ops_test {
namespace {

Json J(const char* text) { return Json::parse(text); }

// One style step applied to a record, and the record expected after it.
struct StepCase {
  const char* name;
  const char* before;
  const char* step;
  const char* after;
};

void run_steps(const std::vector<StepCase>& cases) {
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json element = J(c.before);
    style_step(element, J(c.step));
    EXPECT_EQ(element, J(c.after)) << element.dump();
  }
}

TEST(ColourText, NormalisesAndKeepsAlpha) {
  EXPECT_EQ(rgba("#ff8800"), "#FF8800FF");
  EXPECT_EQ(rgba("ff8800cc"), "#FF8800CC");
  EXPECT_EQ(rgba("#abc"), "#ABC");
  EXPECT_EQ(rgba(""), "#");
  EXPECT_EQ(rgba("##ff0000"), "#FF0000FF");
  EXPECT_EQ(rgba("red"), "#RED");
  EXPECT_EQ(keep_alpha("#AABBCC", std::string("#DDEEFF80")), "#AABBCC80");
  EXPECT_EQ(keep_alpha("#AABBCC", std::string("#DDEEFF00")), "#AABBCCFF");
  EXPECT_EQ(keep_alpha("#AABBCC44", std::nullopt), "#AABBCCFF");
  // Short texts have no place for the alpha: refused, never read past their end.
  EXPECT_EQ(keep_alpha("#ABC", std::string("#DDEEFF80")), std::nullopt);
  EXPECT_EQ(keep_alpha("red", std::nullopt), std::nullopt);
  EXPECT_EQ(keep_alpha("#AABBCC", std::string("#A")), "#AABBCCFF");
  EXPECT_EQ(alpha_of("#12"), 255);
  EXPECT_EQ(alpha_of("#123456ZZ"), 255);
}

TEST(Paints, EffectiveListsAndSettingRules) {
  EXPECT_EQ(effective_fills(J(R"({"fillColor":"#FF0000"})")),
            std::vector<Json>{J(R"({"type":"solid","color":"#FF0000FF"})")});
  EXPECT_TRUE(effective_fills(J(R"({"fillColor":"#FF000000"})")).empty());
  EXPECT_TRUE(effective_fills(J("{}")).empty());
  EXPECT_EQ(effective_strokes(J("{}")),
            std::vector<Json>{J(R"({"type":"solid","color":"#1E1E1EFF"})")});
  EXPECT_TRUE(effective_strokes(J(R"({"strokeWidth":0})")).empty());

  struct Case {
    const char* name;
    const char* before;
    const char* paints;
    bool stroke;
    const char* after;
  };
  const Case cases[] = {
      {"plain solid folds", "{}", R"([{"type":"solid","color":"#00ff00"}])", false,
       R"({"fillColor":"#00FF00FF"})"},
      {"half transparent stays a list", R"({"fills":[]})",
       R"([{"type":"solid","color":"#00ff00","opacity":0.5}])", false,
       R"({"fills":[{"type":"solid","color":"#00ff00","opacity":0.5}],"fillColor":"#00FF00FF"})"},
      {"gradient takes its first stop", "{}",
       R"([{"type":"linear","stops":[{"color":"#123456"}]}])", false,
       R"({"fills":[{"type":"linear","stops":[{"color":"#123456"}]}],"fillColor":"#123456FF"})"},
      {"empty fills", R"({"fills":[{"type":"linear"}]})", "[]", false,
       R"({"fillColor":"#00000000"})"},
      {"a stroke brings a zero width to 1", R"({"strokeWidth":0})",
       R"([{"color":"#112233"}])", true, R"({"strokeWidth":1.0,"strokeColor":"#112233FF"})"},
      {"no stroke keeps the width", R"({"strokeWidth":0})", "[]", true,
       R"({"strokeWidth":0,"strokeColor":"#00000000"})"},
      {"hidden strokes leave the colour", R"({"strokeColor":"#ABCDEFFF"})",
       R"([{"color":"#111111","visible":false},{"color":"#222222","visible":false}])", true,
       R"({"strokeColor":"#ABCDEFFF","strokes":[{"color":"#111111","visible":false},{"color":"#222222","visible":false}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json element = J(c.before);
    const Json paints = J(c.paints);
    std::vector<Json> list(paints.begin(), paints.end());
    if (c.stroke) {
      set_strokes(element, std::move(list));
    } else {
      set_fills(element, std::move(list));
    }
    EXPECT_EQ(element, J(c.after)) << element.dump();
  }
  EXPECT_FALSE(plain_solid({J(R"({"color":"#111","blend":"multiply"})")}));
  EXPECT_FALSE(plain_solid({J(R"({"color":"#111","visible":false})")}));
}

TEST(Paints, RoundPointsCarriesTheRadius) {
  quadrel_doc::vector::VectorNetwork network;
  network.vertices.resize(2);
  network.vertices[0].corner_radius = 5;
  network.vertices[1].pos = {10, 0};
  Json element{{"kind", "vector"}, {"cornerRadius", -3},
               {"vector", quadrel_doc::vector::to_tree(network)}};
  round_points(element);
  for (const Json& v : element["vector"]["vertices"]) EXPECT_EQ(v["corner_radius"], 0.0);
  element["cornerRadius"] = 6;
  round_points(element);
  for (const Json& v : element["vector"]["vertices"]) EXPECT_EQ(v["corner_radius"], 6.0);
  Json unreadable = J(R"({"cornerRadius":2,"vector":"x"})");
  round_points(unreadable);
  EXPECT_EQ(unreadable, J(R"({"cornerRadius":2,"vector":"x"})"));
}

TEST(StyleStep, FiltersAndGenericActions) {
  run_steps({
      {"no do", R"({"kind":"rectangle"})", R"({"set":1})", R"({"kind":"rectangle"})"},
      {"case matters", R"({"kind":"rectangle"})", R"({"do":"Radius","value":3})",
       R"({"kind":"rectangle"})"},
      {"empty kinds", R"({"kind":"rectangle"})", R"({"do":"radius","value":3,"kinds":[]})",
       R"({"kind":"rectangle"})"},
      {"kinds without kind", "{}", R"({"do":"radius","value":3,"kinds":["rectangle"]})", "{}"},
      {"empty kind matches none", "{}", R"({"do":"radius","value":3,"kinds":[""]})",
       R"({"cornerRadius":3.0})"},
      {"only other id", R"({"id":"a"})", R"({"do":"radius","value":3,"only":["b"]})",
       R"({"id":"a"})"},
      {"set", R"({"a":1,"b":2})", R"({"do":"set","fields":{"a":null,"c":[1]}})",
       R"({"b":2,"c":[1]})"},
      {"toggle string uses default", R"({"k":"x"})", R"({"do":"toggle","key":"k"})",
       R"({"k":true})"},
      {"listAdd fresh", R"({"k":[1]})", R"({"do":"listAdd","key":"k","item":2,"fresh":true})",
       R"({"k":[2]})"},
      {"listSet past end", R"({"k":[1]})", R"({"do":"listSet","key":"k","index":1,"item":2})",
       R"({"k":[1]})"},
      {"listRemove on empty removes the key", R"({"k":[]})",
       R"({"do":"listRemove","key":"k","index":0})", "{}"},
      // An element's id is how the commit finds its node: no step rewrites it.
      {"set refuses id", R"({"id":"a","name":"n"})",
       R"({"do":"set","fields":{"id":"b","name":"m"}})", R"({"id":"a","name":"n"})"},
      {"listAdd refuses id", R"({"id":"a"})", R"({"do":"listAdd","key":"id","item":1})",
       R"({"id":"a"})"},
      {"toggle refuses id", R"({"id":"a"})", R"({"do":"toggle","key":"id"})", R"({"id":"a"})"},
  });
}

TEST(StyleStep, GeometryActions) {
  run_steps({
      {"corner", R"({"cornerRadius":4})", R"({"do":"corner","value":8,"index":1})",
       R"({"cornerRadius":4.0,"cornerRadii":[4.0,8.0,4.0,4.0]})"},
      {"corner back", R"({"cornerRadius":4.0,"cornerRadii":[4.0,8.0,4.0,4.0]})",
       R"({"do":"corner","value":4,"index":1})", R"({"cornerRadius":4.0})"},
      {"corner index 9", "{}", R"({"do":"corner","value":2,"index":9})",
       R"({"cornerRadius":0.0,"cornerRadii":[0.0,0.0,0.0,2.0]})"},
      {"corner negative index", "{}", R"({"do":"corner","value":2,"index":-1})",
       R"({"cornerRadius":2.0,"cornerRadii":[2.0,0.0,0.0,0.0]})"},
      {"radius", R"({"cornerRadii":[1,2,3,4]})", R"({"do":"radius","value":5})",
       R"({"cornerRadius":5.0})"},
      {"dash 0", R"({"strokeDashes":[1,2]})", R"({"do":"dash","value":0})", "{}"},
      {"dash new", "{}", R"({"do":"dash","value":6})", R"({"strokeDashes":[6.0,6.0]})"},
      {"dashGap", R"({"strokeDashes":[6.0,6.0]})", R"({"do":"dashGap","value":2})",
       R"({"strokeDashes":[6.0,2.0]})"},
      {"dash keeps gap", R"({"strokeDashes":[6.0,2.0]})", R"({"do":"dash","value":3})",
       R"({"strokeDashes":[3.0,2.0]})"},
      {"dashGap without dash", "{}", R"({"do":"dashGap","value":2})", "{}"},
      {"sides left", "{}", R"({"do":"strokeSides","mode":"left"})",
       R"({"strokeSides":[0.0,0.0,0.0,2.0]})"},
      {"sides left zero width", R"({"strokeWidth":0})", R"({"do":"strokeSides","mode":"left"})",
       R"({"strokeWidth":0,"strokeSides":[0.0,0.0,0.0,1.0]})"},
      {"sides all", R"({"strokeSides":[1,1,1,1]})", R"({"do":"strokeSides"})", "{}"},
      {"sides custom keeps", R"({"strokeSides":[1,2,3,4]})",
       R"({"do":"strokeSides","mode":"custom"})", R"({"strokeSides":[1,2,3,4]})"},
      {"side", R"({"strokeWidth":3})", R"({"do":"strokeSide","value":1,"index":2})",
       R"({"strokeWidth":3,"strokeSides":[3.0,3.0,1.0,3.0]})"},
      {"arc whole", "{}", R"({"do":"arc","value":1,"index":1})", "{}"},
      {"arc start", "{}", R"({"do":"arc","value":0.5,"index":0})", R"({"arc":[0.5,1.0,0.0]})"},
      {"arc index 9", "{}", R"({"do":"arc","value":0.5,"index":9})", R"({"arc":[0.0,1.0,0.5]})"},
      {"link empty removes", R"({"link":"x"})", R"({"do":"pictureLink","value":""})", "{}"},
      {"source wins", R"({"source":"a","link":"x"})", R"({"do":"pictureLink","value":"b"})",
       R"({"source":"b","link":"x"})"},
      {"effects empty", R"({"effects":[1]})", R"({"do":"effects","list":[]})", "{}"},
      {"addEffect", "{}", R"({"do":"addEffect","effect":{"type":"blur"}})",
       R"({"effects":[{"type":"blur"}]})"},
  });
}

TEST(StyleStep, PaintActions) {
  run_steps({
      {"fills", "{}", R"({"do":"fills","paints":[{"type":"solid","color":"#00ff00"}]})",
       R"({"fillColor":"#00FF00FF"})"},
      {"addFill", R"({"fillColor":"#FF0000"})",
       R"({"do":"addFill","paint":{"type":"solid","color":"#0000FF"}})",
       R"({"fillColor":"#FF0000FF","fills":[{"type":"solid","color":"#FF0000FF"},{"type":"solid","color":"#0000FF"}]})"},
      {"gradient", R"({"fillColor":"#FF0000"})",
       R"({"do":"gradient","index":0,"stops":[{"color":"#00FF00"}],"handles":[1]})",
       R"({"fillColor":"#FF0000FF"})"},
      {"gradient on a gradient", R"({"fills":[{"type":"linear","stops":[]}]})",
       R"({"do":"gradient","index":0,"stops":[{"color":"#00FF00"}],"handles":[1]})",
       R"({"fillColor":"#00FF00FF","fills":[{"type":"linear","stops":[{"color":"#00FF00"}],"handles":[1]}]})"},
      {"gradient past end", R"({"fillColor":"#FF0000"})", R"({"do":"gradient","index":1})",
       R"({"fillColor":"#FF0000"})"},
      {"imageFill", R"({"fillColor":"#FF0000"})", R"({"do":"imageFill","file":"a.png"})",
       R"({"fillColor":"#00000000","fills":[{"type":"image","file":"a.png","scale":"fill"}]})"},
      {"takeColour keeps alpha", R"({"kind":"rectangle","fillColor":"#FF000080"})",
       R"({"do":"takeColour","colour":"#00FF00"})",
       R"({"kind":"rectangle","fillColor":"#00FF0080"})"},
      {"takeColour short colour", R"({"kind":"rectangle","fillColor":"#FF000080"})",
       R"({"do":"takeColour","colour":"#0F0"})",
       R"({"kind":"rectangle","fillColor":"#FF000080"})"},
      {"replaceColour", R"({"fillColor":"#FF0000FF","fills":[{"type":"linear","stops":[{"color":"#ff0000"}]}]})",
       R"({"do":"replaceColour","from":"#FF0000","to":"#0000FF"})",
       R"({"fillColor":"#0000FFFF","fills":[{"type":"linear","stops":[{"color":"#0000FFFF"}]}]})"},
      {"develop merge", R"({"id":"p","kind":"image","develop":{"a":1}})",
       R"({"do":"develop","each":{"p":{"b":2}}})",
       R"({"id":"p","kind":"image","develop":{"a":1,"b":2}})"},
      {"develop other id", R"({"id":"p","kind":"image"})",
       R"({"do":"develop","each":{"q":{"b":2}}})", R"({"id":"p","kind":"image"})"},
      {"text on a shape without text", R"({"kind":"rectangle"})",
       R"({"do":"text","set":{"size":30}})", R"({"kind":"rectangle"})"},
      {"paragraph on an image", R"({"kind":"image"})", R"({"do":"paragraph","list":"bullet"})",
       R"({"kind":"image"})"},
  });
}

TEST(Colours, TakeColourByKind) {
  struct Case {
    const char* name;
    const char* before;
    const char* target;
    const char* after;
  };
  const Case cases[] = {
      {"clear fill", R"({"kind":"rectangle","fillColor":"#FF000000"})", "fill",
       R"({"kind":"rectangle","fillColor":"#00FF00FF"})"},
      {"stroke", R"({"kind":"rectangle"})", "stroke",
       R"({"kind":"rectangle","strokeColor":"#00FF00FF"})"},
      {"stroke zero width", R"({"kind":"rectangle","strokeWidth":0})", "stroke",
       R"({"kind":"rectangle","strokeWidth":1.0,"strokeColor":"#00FF00FF"})"},
      {"line fill is its stroke", R"({"kind":"line"})", "fill",
       R"({"kind":"line","strokeColor":"#00FF00FF"})"},
      {"picture", R"({"kind":"image"})", "fill", R"({"kind":"image"})"},
      {"note keeps fills", R"({"kind":"note","fills":[1]})", "fill",
       R"({"kind":"note","fills":[1],"fillColor":"#00FF00FF"})"},
      {"solid under gradient",
       R"({"kind":"rectangle","fills":[{"type":"solid","color":"#111111"},{"type":"linear","stops":[{"color":"#222222"}]}]})",
       "fill",
       R"({"kind":"rectangle","fills":[{"type":"solid","color":"#00FF00FF"},{"type":"linear","stops":[{"color":"#222222"}]}],"fillColor":"#00FF00FF"})"},
      {"gradient only", R"({"kind":"rectangle","fills":[{"type":"linear","opacity":0.5}]})", "fill",
       R"({"kind":"rectangle","fills":[{"type":"solid","color":"#00FF00FF","opacity":0.5}],"fillColor":"#00FF00FF"})"},
      {"text keeps its alpha", R"({"kind":"text","text":"ab"})", "fill", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json element = J(c.before);
    take_colour(element, "#00FF00", c.target);
    if (c.after) {
      EXPECT_EQ(element, J(c.after)) << element.dump();
    }
  }
  Json text = J(R"({"kind":"text","text":"ab"})");
  take_colour(text, "#AABBCC80", "fill");
  EXPECT_EQ(text["strokeColor"], "#AABBCCFF");
}

TEST(Colours, UsedColours) {
  using V = std::vector<std::string>;
  const Json rect = J(R"({"kind":"rectangle","fillColor":"#FF0000"})");
  EXPECT_EQ(used_colours(rect, false), (V{"#FF0000FF", "#1E1E1EFF"}));
  EXPECT_EQ(used_colours(rect, true), (V{"#FF0000FF", "#E3E3E8FF"}));
  Json framed = rect;
  framed["frameId"] = "f";
  EXPECT_EQ(used_colours(framed, true), (V{"#FF0000FF", "#1E1E1EFF"}));
  EXPECT_EQ(used_colours(J(R"({"kind":"star","fillColor":"#FF0000"})"), false),
            (V{"#1E1E1EFF"}));
  EXPECT_EQ(used_colours(J(R"({"kind":"text","strokeWidth":0,"textRuns":[
                {"style":{"color":"#123456"}},{"start":1}]})"),
                         false),
            (V{"#123456FF", "#1E1E1EFF"}));
  EXPECT_EQ(used_colours(J(R"({"kind":"rectangle","strokeColor":"#00000000"})"), false), V{});
  // A malformed dark colour with no alpha characters is still listed, without reading past it.
  EXPECT_EQ(used_colours(J(R"({"kind":"line","strokeColor":"#1E1E1E1"})"), true),
            (V{"#E3E3E81"}));
}

TEST(PasteStyle, CopiesByKind) {
  const Json style = J(R"({"opacity":0.5,"fillColor":"#FF0000FF"})");
  Json picture = J(R"({"kind":"image"})");
  paste_style(picture, style);
  EXPECT_EQ(picture, J(R"({"kind":"image","opacity":0.5})"));
  Json rect = J(R"({"kind":"rectangle","fills":[1]})");
  paste_style(rect, style);
  EXPECT_EQ(rect, J(R"({"kind":"rectangle","fills":[1],"opacity":0.5,"fillColor":"#FF0000FF"})"));

  Json text = J(R"({"kind":"text","text":"ab\ud83d\ude00","textRuns":[{"start":0,"end":1}]})");
  paste_style(text, J(R"({"textStyle":{"link":"https://x","size":12}})"));
  ASSERT_EQ(text["textRuns"].size(), 1u);
  EXPECT_EQ(text["textRuns"][0]["end"], 4);
  EXPECT_EQ(text["textRuns"][0]["style"]["link"], "https://x");
  EXPECT_EQ(text["fontSize"], 12.0);

  Json empty = J(R"({"kind":"text","text":""})");
  paste_style(empty, J(R"({"textStyle":{"link":"https://x"}})"));
  EXPECT_EQ(empty["textRuns"], Json::array());

  Json plain = J(R"({"kind":"text","text":"ab","textRuns":[{"start":0,"end":1}]})");
  paste_style(plain, J(R"({"textStyle":"bold","fontSize":9})"));
  EXPECT_EQ(plain["fontSize"], 9);
  EXPECT_EQ(plain["textRuns"].size(), 1u);
}

TEST(HostOf, Links) {
  EXPECT_EQ(host_of("https://user:pw@Example.com:8080/a/b?q=1#f"), "Example.com");
  EXPECT_EQ(host_of("word/path"), "word");
  EXPECT_EQ(host_of("https://"), std::nullopt);
  EXPECT_EQ(host_of(""), std::nullopt);
  EXPECT_EQ(host_of("a:b"), "a");
}

TEST(St, ReadsWritesAndRoundTrips) {
  const St d = St::of(Json());
  EXPECT_EQ(d, St::of(Json(5)));
  EXPECT_EQ(d.json(), J(R"({"family":"SF Pro","weight":400,"italic":false,"size":20.0,
      "lineHeight":{"auto":{}},"letterSpacing":0.0,"color":"#1E1E1EFF","textCase":"original",
      "decoration":"none","features":{}})"));
  const St s = St::of(J(R"({"weight":500.9,"lineHeight":null,"features":{"a":1,"b":true,"c":2.7},
      "color":"#abcdef","link":"l","italic":true,"size":13.5})"));
  EXPECT_EQ(s.weight, 500);
  EXPECT_TRUE(s.line_height().is_null());
  EXPECT_EQ(s.features, (std::map<std::string, std::int64_t>{{"a", 1}, {"b", 0}, {"c", 2}}));
  EXPECT_EQ(s.color, "#ABCDEFFF");
  EXPECT_EQ(St::of(s.json()), s);
  EXPECT_EQ(St::of(J(R"({"weight":"bold"})")).weight, 400);

  Json record = J(R"({"fontName":"X","fontFamily":"serif","italic":true})");
  St georgia = d;
  georgia.family = "Georgia";
  georgia.write_base(record);
  EXPECT_EQ(record["fontName"], "Georgia");
  EXPECT_EQ(record["fontFamily"], "serif");
  EXPECT_FALSE(record.contains("italic"));
  St mono = d;
  mono.family = "SF Mono";
  mono.write_base(record);
  EXPECT_EQ(record["fontFamily"], "mono");
  EXPECT_FALSE(record.contains("fontName"));
  EXPECT_EQ(St::read_base(J(R"({"fontName":"Avenir","fontFamily":"mono"})")).family, "Avenir");
  EXPECT_EQ(St::read_base(J(R"({"kind":"note"})")).weight, 500);
  EXPECT_EQ(St::read_base(record), mono);
}

TEST(St, Patches) {
  struct Case {
    const char* name;
    const char* start;
    const char* patch;
    const char* field;
    const char* expected;
  };
  const char* faces =
      R"("facesByFamily":{"SF Pro":[[400,false],[700,false],[900,false],[700,true]]}})";
  const std::string up = std::string(R"({"weightStep":1,)") + faces;
  const std::string down = std::string(R"({"weightStep":-1,)") + faces;
  const std::string zero = std::string(R"({"weightStep":0,)") + faces;
  const std::string floating = std::string(R"({"weightStep":1.0,)") + faces;
  const Case cases[] = {
      {"link null", R"({"link":"a"})", R"({"set":{"link":null}})", "link", "null"},
      {"link number", R"({"link":"a"})", R"({"set":{"link":5}})", "link", "null"},
      {"face keeps then weight", "{}",
       R"({"set":{"family":"F","weight":700},"faces":[[400,false],[900,false]]})", "weight",
       "700"},
      {"nearest face, earlier on tie", R"({"weight":500})",
       R"({"set":{"family":"F"},"faces":[[300,false],[700,false],[500,true]]})", "weight", "300"},
      {"only italic face", R"({"weight":500})", R"({"set":{"family":"F"},"faces":[[400,true]]})",
       "italic", "true"},
      {"sizeBy low", "{}", R"({"sizeBy":-50})", "size", "1.0"},
      {"sizeBy high", "{}", R"({"sizeBy":5000})", "size", "1000.0"},
      {"lineHeightBy auto", R"({"size":15})", R"({"lineHeightBy":2})", "lineHeight",
       R"({"points":{"_0":20.0}})"},
      {"lineHeightBy percent", R"({"size":10,"lineHeight":{"percent":{"_0":150}}})",
       R"({"lineHeightBy":2})", "lineHeight", R"({"points":{"_0":17.0}})"},
      {"lineHeightBy floor", R"({"lineHeight":{"points":{"_0":20}}})",
       R"({"lineHeightBy":-100})", "lineHeight", R"({"points":{"_0":1.0}})"},
      {"letterSpacingBy", R"({"letterSpacing":0.1})", R"({"letterSpacingBy":0.005})",
       "letterSpacing", "0.11"},
      {"weightStep up", "{}", up.c_str(), "weight", "700"},
      {"weightStep down", R"({"weight":700})", down.c_str(), "weight", "400"},
      {"weightStep zero steps down", R"({"weight":700})", zero.c_str(), "weight", "400"},
      {"weightStep float ignored", "{}", floating.c_str(), "weight", "400"},
      {"weightStep top", R"({"weight":900})", up.c_str(), "weight", "900"},
      {"features", R"({"features":{"a":1,"b":2}})", R"({"features":{"a":null,"b":"x"}})",
       "features", R"({"b":0})"},
      {"colourKeepAlpha", R"({"color":"#11223344"})", R"({"colourKeepAlpha":"#AABBCC"})", "color",
       R"("#AABBCC44")"},
      {"colourKeepAlpha short", R"({"color":"#11223344"})", R"({"colourKeepAlpha":"#ABC"})",
       "color", R"("#11223344")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    St s = St::of(J(c.start));
    s.patch(J(c.patch));
    const Json out = s.json();
    const Json expected = J(c.expected);
    if (expected.is_null()) {
      EXPECT_FALSE(out.contains(c.field)) << out.dump();
    } else {
      EXPECT_EQ(out[c.field], expected) << out.dump();
    }
  }
}

// The runs of a record as [start, end) pairs.
std::vector<std::pair<int, int>> spans(const Json& element) {
  std::vector<std::pair<int, int>> out;
  for (const Json& r : element["textRuns"]) out.emplace_back(r["start"], r["end"]);
  return out;
}

TEST(StyleAllText, RunsMergeSplitAndCarryLinks) {
  using P = std::vector<std::pair<int, int>>;
  Json five = J(R"({"kind":"text","text":"hello"})");
  style_all_text(five, J(R"({"set":{"size":30}})"));
  EXPECT_EQ(five["fontSize"], 30.0);
  EXPECT_EQ(five["textRuns"], Json::array());

  const Json eleven =
      J(R"({"kind":"text","text":"hello world","textRuns":[{"start":0,"end":5,"style":{"weight":700}}]})");
  Json merged = eleven;
  style_all_text(merged, J(R"({"set":{"weight":700}})"));
  EXPECT_EQ(merged["fontWeight"], 700);
  EXPECT_EQ(merged["textRuns"], Json::array());
  Json grown = eleven;
  style_all_text(grown, J(R"({"sizeBy":2})"));
  EXPECT_EQ(spans(grown), (P{{0, 5}}));
  EXPECT_EQ(grown["textRuns"][0]["style"]["size"], 22.0);
  EXPECT_EQ(grown["fontSize"], 22.0);

  Json emoji = J(R"({"kind":"text","text":"ab\ud83d\ude00","textRuns":[{"start":0,"end":10,"style":{"weight":700}}]})");
  style_all_text(emoji, J(R"({"sizeBy":1})"));
  EXPECT_EQ(emoji["textRuns"], Json::array());
  EXPECT_EQ(emoji["fontWeight"], 700);

  Json overlap = J(R"({"kind":"text","text":"abcdefgh","textRuns":[
      {"start":0,"end":4,"style":{"color":"#FF0000"}},{"start":2,"end":6,"style":{"color":"#0000FF"}}]})");
  style_all_text(overlap, J(R"({"sizeBy":1})"));
  EXPECT_EQ(spans(overlap), (P{{0, 2}, {2, 6}}));

  Json linked = J(R"({"kind":"text","text":"abc"})");
  style_all_text(linked, J(R"({"set":{"link":"https://x"}})"));
  EXPECT_EQ(spans(linked), (P{{0, 3}}));
  EXPECT_EQ(linked["textRuns"][0]["style"]["link"], "https://x");
  Json empty = J(R"({"kind":"text","text":""})");
  style_all_text(empty, J(R"({"set":{"link":"https://x"}})"));
  EXPECT_EQ(empty["textRuns"], Json::array());
  EXPECT_FALSE(empty.dump().find("https://x") != std::string::npos);

  Json odd = J(R"({"kind":"text","text":"abcdef","fontSize":30,"textRuns":[
      {"start":4,"end":2},{"start":-1,"end":3}]})");
  style_all_text(odd, J("{}"));
  EXPECT_EQ(spans(odd), (P{{0, 3}}));
  EXPECT_EQ(odd["textRuns"][0]["style"]["size"], 20.0);
}

TEST(Paragraph, SettingsAndLists) {
  Json t = J(R"({"kind":"text","text":"a\nb\nc"})");
  paragraph(t, J(R"({"set":{"alignH":null,"maxLines":3,"indent":2,"autoResize":"height"}})"));
  EXPECT_TRUE(t.contains("textAlign") && t["textAlign"].is_null());
  EXPECT_EQ(t["maxLines"], 3);
  EXPECT_EQ(t["paragraph"], J(R"({"hangingList":false,"indent":2,"listSpacing":0.0})"));
  EXPECT_EQ(t["textResize"], "height");
  paragraph(t, J(R"({"set":{"maxLines":null}})"));
  EXPECT_FALSE(t.contains("maxLines"));
  Json note = J(R"({"kind":"note","paragraph":null})");
  paragraph(note, J(R"({"set":{"autoResize":"height","indent":1}})"));
  EXPECT_FALSE(note.contains("textResize"));
  EXPECT_EQ(note["paragraph"], J(R"({"indent":1})"));

  paragraph(t, J(R"({"list":"bullet"})"));
  EXPECT_EQ(t["textLists"], J(R"([{"start":0,"end":5,"kind":"bullet","level":0}])"));
  paragraph(t, J(R"({"list":"numbered"})"));
  EXPECT_EQ(t["textLists"], J(R"([{"start":0,"end":5,"kind":"numbered","level":0}])"));
  paragraph(t, J(R"({"list":"numbered"})"));
  EXPECT_EQ(t["textLists"], Json::array());
  t["textLists"] = J(R"([{"start":0,"end":3,"kind":"bullet","level":2}])");
  paragraph(t, J(R"({"list":"bullet"})"));
  EXPECT_EQ(t["textLists"], J(R"([{"start":0,"end":5,"kind":"bullet","level":0}])"));
  Json trailing = J(R"({"kind":"text","text":"a\n","textLists":[{"start":0,"end":1}]})");
  paragraph(trailing, J(R"({"list":"bullet"})"));
  EXPECT_EQ(trailing["textLists"], J(R"([{"start":0,"end":2,"kind":"bullet","level":0}])"));
}

TEST(Grade, EditsAndNeutralValues) {
  struct Case {
    const char* name;
    const char* before;
    const char* step;
    const char* grade;  // null when the key is gone
  };
  const Case cases[] = {
      {"set", "{}", R"({"set":{"exposure":0.3}})", R"({"exposure":0.3})"},
      {"set zero removes", R"({"grade":{"exposure":0.3}})", R"({"set":{"exposure":0}})", nullptr},
      {"reset", R"({"grade":{"exposure":0.3,"strength":0.8,"mode":"m","keepSkin":true}})",
       R"({"reset":true})", R"({"strength":0.8,"mode":"m","keepSkin":true})"},
      {"reset false", R"({"grade":{"exposure":0.3}})", R"({"reset":false})",
       R"({"exposure":0.3})"},
      {"paste keeps own strength", R"({"grade":{"strength":0.5}})",
       R"({"paste":{"contrast":0.2,"strength":1}})", R"({"contrast":0.2,"strength":0.5})"},
      {"defaults", R"({"grade":{"strength":null,"mode":"a"}})",
       R"({"defaults":{"strength":1,"mode":"b"}})", R"({"strength":1,"mode":"a"})"},
      {"toggle", "{}", R"({"toggle":"keepSkin"})", R"({"keepSkin":true})"},
      {"toggle off removes", R"({"grade":{"keepSkin":true}})", R"({"toggle":"keepSkin"})",
       nullptr},
      {"band zero out of range", "{}", R"({"band":[9,0,1]})", nullptr},
      {"neutral without step", R"({"grade":{"tint":0,"note":null}})", "5", nullptr},
      {"unknown key stays", "{}", R"({"set":{"look":"warm"}})", R"({"look":"warm"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json element = J(c.before);
    grade(element, J(c.step));
    if (c.grade) {
      EXPECT_EQ(element["grade"], J(c.grade)) << element.dump();
    } else {
      EXPECT_FALSE(element.contains("grade")) << element.dump();
    }
  }
  Json banded = J("{}");
  grade(banded, J(R"({"band":[2,1,0.4]})"));
  ASSERT_EQ(banded["grade"]["bands"].size(), 7u);
  EXPECT_EQ(banded["grade"]["bands"][2], J("[0.0,0.4,0.0]"));
  grade(banded, J(R"({"band":[2,1,0]})"));
  EXPECT_FALSE(banded.contains("grade"));
}

}  // namespace
}  // namespace element_ops_test
}  // namespace zefra_core::session::element_ops
