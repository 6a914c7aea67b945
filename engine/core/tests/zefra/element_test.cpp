#include "zefra_core/zefra/element.hpp"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::zefra {
namespace {

using Json = nlohmann::json;
using quadrel_doc::NodeId;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
namespace paint = quadrel_doc::paint;

// Reads a record as the board conversion does: the kind word ("image" without one), the id
// text, and the node placed from the record's box.
Node read(const Json& rec, NodeId id = NodeId(7)) {
  const std::string word = rec.contains("kind") && rec["kind"].is_string()
                               ? rec["kind"].get<std::string>()
                               : std::string("image");
  const std::string id_text =
      rec.contains("id") && rec["id"].is_string() ? rec["id"].get<std::string>() : std::string();
  Node n = element_node_with(id, rec, id_text, word);
  n.transform = world_affine(f(rec, "x", 0), f(rec, "y", 0), f(rec, "width", 0),
                             f(rec, "height", 0), f(rec, "angle", 0));
  return n;
}

Json write(const Node& n) {
  return element_json(n, n.transform, std::nullopt, std::nullopt, {});
}

Json round_trip(const char* text) {
  return write(read(Json::parse(text)));
}

TEST(ElementRecord, PlainRectangleRoundTripsWithDefaults) {
  const Json out =
      round_trip(R"({"id":"A","kind":"rectangle","x":10,"y":20,"width":100,"height":50})");
  const Json want = Json::parse(R"({
    "id":"A","kind":"rectangle","x":10,"y":20,"width":100,"height":50,"angle":0,"opacity":1,
    "locked":false,"fillColor":"#00000000","strokeColor":"#1E1E1EFF","strokeWidth":2,
    "cornerRadius":0})");
  EXPECT_EQ(out, want) << out.dump();
}

TEST(ElementRecord, EveryKindKeepsItsWordExtrasAndExactGeometry) {
  struct Case {
    const char* word;
    NodeKind::Tag tag;
  };
  const Case cases[] = {
      {"rectangle", NodeKind::Tag::Rectangle}, {"ellipse", NodeKind::Tag::Ellipse},
      {"diamond", NodeKind::Tag::Polygon},     {"polygon", NodeKind::Tag::Polygon},
      {"star", NodeKind::Tag::Star},           {"frame", NodeKind::Tag::Frame},
      {"text", NodeKind::Tag::Text},           {"note", NodeKind::Tag::Sticky},
      {"vector", NodeKind::Tag::Vector},       {"line", NodeKind::Tag::Vector},
      {"arrow", NodeKind::Tag::Vector},        {"freedraw", NodeKind::Tag::Vector},
      {"image", NodeKind::Tag::Rectangle},     {"video", NodeKind::Tag::Rectangle},
      {"audio", NodeKind::Tag::Rectangle},     {"model", NodeKind::Tag::Rectangle},
      {"gif", NodeKind::Tag::Rectangle},       {"web", NodeKind::Tag::Rectangle},
      {"file", NodeKind::Tag::Rectangle},      {"mystery", NodeKind::Tag::Rectangle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Json rec = {{"id", "E1"},          {"kind", c.word},
                {"x", 10.123456789},   {"y", -3.3333333333},
                {"width", 120.000001}, {"height", 33.3333333},
                {"angle", 0.7},        {"opacity", 0.33333},
                {"rating", 3},         {"meta", {{"b", Json::array({1, "two", nullptr})}}}};
    const Node n = read(rec);
    EXPECT_EQ(n.kind.tag(), c.tag);
    EXPECT_EQ(n.source_id, "E1");
    const Json out = write(n);
    EXPECT_EQ(out["kind"], c.word);
    EXPECT_EQ(out["id"], "E1");
    EXPECT_EQ(out["rating"], 3);
    EXPECT_EQ(out["meta"], rec["meta"]);
    for (const char* key : {"x", "y", "width", "height", "angle", "opacity"}) {
      EXPECT_EQ(out[key], rec[key]) << key;
    }
    EXPECT_FALSE(out.contains("geometry"));
    EXPECT_FALSE(out.contains("runLinks"));
  }
}

TEST(ElementRecord, GeometryFollowsARealMove) {
  Node n = read(Json::parse(R"({"id":"A","kind":"rectangle","x":10.00001,"y":20,"width":100,
                                "height":50,"angle":0.5})"));
  n.transform = world_affine(40.5, 20, 100, 50, 0.5);
  const Json out = write(n);
  EXPECT_EQ(out["x"], 40.5);
  EXPECT_EQ(out["y"], 20);
  EXPECT_EQ(out["angle"], 0.5);
}

TEST(ElementRecord, UnreadableStoredGeometryFallsBackToTheTransform) {
  Node n = read(Json::parse(R"({"kind":"rectangle","x":1.00001,"width":10,"height":10})"));
  struct Case {
    const char* name;
    const char* geometry;
    double want_x;
  };
  const Case cases[] = {
      {"six numbers", "1.00001,0,10,10,0,1", 1.00001},
      {"five numbers", "1.00001,0,10,10,0", 1},
      {"not numbers", "a,b,c,d,e,f", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    n.plugin_data["zefra.geometry"] = c.geometry;
    EXPECT_EQ(write(n)["x"], c.want_x);
  }
  // Without a readable text, the extras' "geometry" array serves, and is not written back.
  n.plugin_data["zefra.geometry"] = "x";
  n.plugin_data["zefra"] = R"({"geometry":[1.00001,0,10,10,0,1]})";
  const Json out = write(n);
  EXPECT_EQ(out["x"], 1.00001);
  EXPECT_FALSE(out.contains("geometry"));
}

TEST(ElementRecord, StoresGeometryAsPlainShortestText) {
  const Node n = read(Json::parse(R"({"kind":"rectangle","x":10,"y":0.5,"width":1e-7})"));
  EXPECT_EQ(n.plugin_data.at("zefra.geometry"), "10,0.5,0.0000001,0,0,1");
  EXPECT_EQ(n.plugin_data.at("zefra.kind"), "rectangle");
  EXPECT_EQ(n.plugin_data.at("zefra"), "{}");
}

TEST(ElementRecord, ModelledKeysStayOutOfTheExtras) {
  const Node rect = read(Json::parse(
      R"({"kind":"rectangle","isMask":false,"fillColor":"#FF0000FF","rating":3,"text":"hi"})"));
  EXPECT_EQ(Json::parse(rect.plugin_data.at("zefra")), Json::parse(R"({"rating":3,"text":"hi"})"));
  const Json out = write(rect);
  EXPECT_FALSE(out.contains("isMask"));
  EXPECT_EQ(out["text"], "hi");

  // On a plain kind the shape keys are not modelled and come back verbatim.
  const Node web = read(Json::parse(R"({"kind":"web","fillColor":"red","url":"u"})"));
  EXPECT_EQ(Json::parse(web.plugin_data.at("zefra")),
            Json::parse(R"({"fillColor":"red","url":"u"})"));
  EXPECT_EQ(write(web)["fillColor"], "red");
}

TEST(ElementRecord, CommonFieldsRoundTrip) {
  const Json out = round_trip(R"({"id":"A","kind":"rectangle","width":10,"height":10,
      "name":"Box","locked":true,"hidden":true,"isMask":true,"link":"https://x",
      "blendMode":"multiply","styleRefs":{"fill":"S1","text":"T","bad":3},
      "exports":[{"format":"gif","width":640,"loops":3,"fps":12},5],
      "effects":[{"type":"layerBlur","blur":3},{"type":"nonsense"}],
      "frameId":"F","groupIds":["G"],"autoLayoutGroupId":"L"})");
  EXPECT_EQ(out["name"], "Box");
  EXPECT_EQ(out["locked"], true);
  EXPECT_EQ(out["hidden"], true);
  EXPECT_EQ(out["isMask"], true);
  EXPECT_EQ(out["link"], "https://x");
  EXPECT_EQ(out["blendMode"], "multiply");
  EXPECT_EQ(out["styleRefs"], Json::parse(R"({"fill":"S1"})"));
  EXPECT_EQ(out["exports"], Json::parse(R"([{"format":"gif","fps":12,"loops":3,"width":640},
                                             {"format":"png","scale":1}])"));
  ASSERT_TRUE(out["effects"].is_array());
  EXPECT_EQ(out["effects"].size(), 1u);
  // The caller's ids are what counts; the record's own are not kept.
  EXPECT_FALSE(out.contains("frameId"));
  EXPECT_FALSE(out.contains("groupIds"));
  EXPECT_FALSE(out.contains("autoLayoutGroupId"));
}

TEST(ElementRecord, WritesTheCallersContainerIds) {
  const Node n = read(Json::parse(R"({"id":"A","kind":"rectangle"})"));
  const Json out = element_json(n, n.transform, "F1", "L1", {"G2", "G1"});
  EXPECT_EQ(out["frameId"], "F1");
  EXPECT_EQ(out["autoLayoutGroupId"], "L1");
  EXPECT_EQ(out["groupIds"], Json::parse(R"(["G2","G1"])"));
}

TEST(ElementRecord, PointCountsAndInnerRadiusAreClamped) {
  struct Case {
    const char* rec;
    std::uint32_t count;
    float inner;
    const char* written_count;
  };
  const Case cases[] = {
      {R"({"kind":"polygon","pointCount":2})", 3, 0, "3"},
      {R"({"kind":"polygon","pointCount":100})", 60, 0, "60"},
      {R"({"kind":"polygon","pointCount":5.5})", 3, 0, "3"},
      {R"({"kind":"polygon","pointCount":-4})", 3, 0, "3"},
      {R"({"kind":"polygon","pointCount":18446744073709551615})", 60, 0, "60"},
      {R"({"kind":"diamond","pointCount":9})", 4, 0, nullptr},
      {R"({"kind":"star"})", 5, 0.382f, "5"},
      {R"({"kind":"star","pointCount":7,"innerRadius":0})", 7, 0.01f, "7"},
      {R"({"kind":"star","innerRadius":2})", 5, 1, "5"},
      {R"({"kind":"star","innerRadius":"big"})", 5, 0.382f, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec);
    const Node n = read(Json::parse(c.rec));
    if (const auto* p = n.kind.get_if<NodeKind::Polygon>()) {
      EXPECT_EQ(p->count, c.count);
    } else {
      const auto* s = n.kind.get_if<NodeKind::Star>();
      ASSERT_TRUE(s);
      EXPECT_EQ(s->count, c.count);
      EXPECT_EQ(s->inner_ratio, c.inner);
    }
    const Json out = write(n);
    if (c.written_count) {
      EXPECT_EQ(out["pointCount"], Json::parse(c.written_count));
    } else {
      EXPECT_FALSE(out.contains("pointCount"));
    }
  }
}

TEST(ElementRecord, EllipseArcIsWrittenOnlyWhenNotAFullRing) {
  struct Case {
    const char* arc;
    const char* want;  // nullptr: no "arc" key
  };
  const Case cases[] = {
      {"[0, 1, 0]", nullptr},         {"[0.5, 0.25, 0.3]", "[0.5, 0.25, 0.3]"},
      {"[0, 0.5, 0]", "[0, 0.5, 0]"}, {"[0, \"x\", 0.5]", "[0, 1, 0.5]"},
      {"[0.5, 0.25]", nullptr},       {"\"arc\"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arc);
    const Json rec = Json::parse(std::string(R"({"kind":"ellipse","arc":)") + c.arc + "}");
    const Json out = write(read(rec));
    if (c.want) {
      EXPECT_EQ(out["arc"], Json::parse(c.want));
    } else {
      EXPECT_FALSE(out.contains("arc"));
    }
  }
}

TEST(ElementRecord, VectorDropsCornerKeysAndWritesItsNetwork) {
  const Json out = round_trip(R"({"kind":"vector","cornerRadii":[1,2,3,4],
      "cornerSmoothing":0.5,"strokeSides":[1,1,1,1],"vector":"unreadable"})");
  EXPECT_FALSE(out.contains("cornerRadii"));
  EXPECT_FALSE(out.contains("cornerSmoothing"));
  EXPECT_FALSE(out.contains("strokeSides"));
  ASSERT_TRUE(out.contains("vector"));
  EXPECT_FALSE(out["vector"].is_null());
  // The empty network's form reads back as a network again.
  const Node again = read(out);
  ASSERT_TRUE(again.kind.get_if<NodeKind::Vector>()->network);
  EXPECT_EQ(write(again)["vector"], out["vector"]);
}

TEST(ElementRecord, LinesAreVectorsWithoutANetwork) {
  const Node n = read(Json::parse(R"({"kind":"line","points":[[0,0],[5,5]],"strokeColor":"red"})"));
  const auto* v = n.kind.get_if<NodeKind::Vector>();
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->network);
  const Json out = write(n);
  EXPECT_EQ(out["points"], Json::parse("[[0,0],[5,5]]"));
  EXPECT_EQ(out["strokeColor"], "red");
  EXPECT_FALSE(out.contains("vector"));
}

TEST(ElementRecord, NoteKeepsItsColourAndDropsSizingKeys) {
  struct Case {
    const char* rec;
    const char* fill;
  };
  const Case cases[] = {
      {R"({"kind":"note","text":"hi"})", "#00000000"},
      {R"({"kind":"note","fillColor":"#ffcc00"})", "#FFCC00FF"},
      {R"({"kind":"note","fillColor":"no colour"})", "#000000FF"},
      {R"({"kind":"note","textResize":"height","maxLines":3})", "#00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec);
    const Json out = round_trip(c.rec);
    EXPECT_EQ(out["fillColor"], c.fill);
    EXPECT_FALSE(out.contains("textResize"));
    EXPECT_FALSE(out.contains("maxLines"));
  }
}

TEST(ElementRecord, RunLinksAreKeptOnlyWhenARunHasOne) {
  const Json plain = Json::parse(R"({"kind":"text","text":"abc","textRuns":[
      {"start":0,"end":1,"style":{}},{"start":1,"end":3,"style":{}}]})");
  EXPECT_FALSE(Json::parse(read(plain).plugin_data.at("zefra")).contains("runLinks"));

  const Json linked = Json::parse(R"({"kind":"text","text":"abc","textRuns":[
      {"start":0,"end":1,"style":{}},{"start":1,"end":2,"style":{"link":"https://l"}},
      {"start":2,"end":3,"style":{}}]})");
  const Node n = read(linked);
  EXPECT_EQ(Json::parse(n.plugin_data.at("zefra"))["runLinks"],
            Json::parse(R"([null,"https://l",null])"));
  const Json out = write(n);
  EXPECT_FALSE(out.contains("runLinks"));
  ASSERT_TRUE(out["textRuns"].is_array());
  ASSERT_EQ(out["textRuns"].size(), 3u);
  EXPECT_FALSE(out["textRuns"][0]["style"].contains("link"));
  EXPECT_EQ(out["textRuns"][1]["style"]["link"], "https://l");
  EXPECT_FALSE(out["textRuns"][2]["style"].contains("link"));
}

TEST(ElementRecord, TextKeepsItsStyleIdAndGenericFamily) {
  const Node n = read(Json::parse(
      R"({"kind":"text","text":"x","textStyleId":"T1","fontName":"Inter","fontFamily":"serif"})"));
  EXPECT_EQ(n.style_refs.at("text"), "T1");
  EXPECT_EQ(Json::parse(n.plugin_data.at("zefra"))["fontFamily"], "serif");
  const Json out = write(n);
  EXPECT_EQ(out["textStyleId"], "T1");
  EXPECT_FALSE(out.contains("styleRefs"));
}

TEST(ElementRecord, MediaKindsGetAnImagePaint) {
  struct Case {
    const char* rec;
    const char* ref;
  };
  const Case cases[] = {
      {R"({"kind":"image","file":"a.png","poster":"p.png"})", "zefra:a.png"},
      {R"({"kind":"image"})", "zefra:"},
      {R"({"kind":"video","file":"v.mp4","poster":"p.png"})", "zefra:p.png"},
      {R"({"kind":"audio","file":"s.mp3","poster":4})", "zefra:s.mp3"},
      {R"({"kind":"web"})", "zefra:"},
      {R"({"file":"no-kind.png"})", "zefra:no-kind.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rec);
    const Node n = read(Json::parse(c.rec));
    ASSERT_EQ(n.fills.size(), 1u);
    const auto* image = std::get_if<paint::Image>(&n.fills[0].kind);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image_ref, c.ref);
    const Json out = write(n);
    EXPECT_FALSE(out.contains("fills"));
    EXPECT_FALSE(out.contains("fillColor"));
  }
}

TEST(ElementRecord, BadValuesTakeTheirDefaults) {
  const Node n = read(Json::parse(R"({"id":"A","kind":"rectangle","width":"wide","height":null,
      "opacity":"half","locked":1,"hidden":"yes","isMask":0,"link":5,"name":7,"core":{},
      "exports":{},"effects":"none","blendMode":"Multiply","styleRefs":[1]})"));
  EXPECT_EQ(n.size.x, 0);
  EXPECT_EQ(n.size.y, 0);
  EXPECT_EQ(n.opacity, 1);
  EXPECT_FALSE(n.locked);
  EXPECT_TRUE(n.visible);
  EXPECT_FALSE(n.is_mask);
  EXPECT_FALSE(n.hyperlink);
  EXPECT_EQ(n.name, "");
  EXPECT_TRUE(n.export_settings.empty());
  EXPECT_TRUE(n.effects.empty());
  EXPECT_EQ(n.blend, paint::BlendMode::Normal);
  EXPECT_TRUE(n.style_refs.empty());
}

TEST(ElementRecord, NonObjectRecordGivesADefaultNode) {
  for (const char* text : {"null", "[1,2]", "\"rect\"", "5"}) {
    SCOPED_TRACE(text);
    const Node n = element_node_with(NodeId(3), Json::parse(text), "", "star");
    EXPECT_EQ(n.kind, NodeKind(NodeKind::Star{5, 0.382f}));
    EXPECT_FALSE(n.source_id);
    EXPECT_EQ(n.opacity, 1);
    EXPECT_TRUE(n.visible);
    EXPECT_EQ(n.plugin_data.at("zefra"), "{}");
    EXPECT_EQ(n.plugin_data.at("zefra.geometry"), "0,0,0,0,0,1");
  }
}

TEST(ElementRecord, CorruptExtrasAreIgnoredOnWriting) {
  Node n = read(Json::parse(R"({"id":"A","kind":"rectangle"})"));
  // Nesting from a stored file is refused before anything recurses over it.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& extras :
       {std::string("{broken"), std::string("[1,2]"), std::string("\"text\""), deep}) {
    SCOPED_TRACE(extras.substr(0, 12));
    n.plugin_data["zefra"] = extras;
    const Json out = write(n);
    EXPECT_EQ(out["id"], "A");
    EXPECT_EQ(out["fillColor"], "#00000000");
    EXPECT_FALSE(out.dump().empty());
  }
}

TEST(ElementRecord, NodeWithoutSourceIdIsNamedByItsNumber) {
  Node n = Node::make(NodeId(42), NodeKind::Rectangle{});
  const Json out = element_json(n, n.transform, std::nullopt, std::nullopt, {});
  EXPECT_EQ(out["id"], "n42");
  EXPECT_EQ(out["kind"], "rectangle");
}

TEST(ElementRecord, KindOfNamesNodesWithoutAWord) {
  struct Case {
    NodeKind kind;
    const char* want;
  };
  const Case cases[] = {
      {NodeKind::Frame{}, "frame"},      {NodeKind::Ellipse{}, "ellipse"},
      {NodeKind::Polygon{6}, "diamond"}, {NodeKind::Text{}, "text"},
      {NodeKind::Sticky{}, "note"},      {NodeKind::Vector{}, "rectangle"},
      {NodeKind::Group{}, "rectangle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Node n = Node::make(NodeId(1), c.kind);
    EXPECT_EQ(kind_of(n), c.want);
    n.plugin_data["zefra.kind"] = "gif";
    EXPECT_EQ(kind_of(n), "gif");
  }
}

TEST(ElementNode, TakesFreshIdsThatCollideWithNothing) {
  constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();
  const Json rec = Json::parse(R"({"kind":"rectangle"})");
  {
    SCOPED_TRACE("counter set");
    quadrel_doc::Document doc = quadrel_doc::Document::make_new("Board");
    const NodeId page = doc.add_page("Page 1");
    const Node n = element_node(doc, rec, "A", "rectangle");
    EXPECT_EQ(n.id, NodeId(page.value + 1));
    EXPECT_EQ(doc.next_id, page.value + 1);
  }
  {
    // A counter read from a file may lag behind the ids in use.
    SCOPED_TRACE("counter lags");
    quadrel_doc::Document doc = quadrel_doc::Document::make_new("Board");
    const NodeId page = doc.add_page("Page 1");
    ASSERT_TRUE(doc.insert(page, Node::make(NodeId(page.value + 1), NodeKind::Rectangle{})));
    doc.next_id = page.value;
    const Node n = element_node(doc, rec, "A", "rectangle");
    EXPECT_EQ(doc.get(n.id), nullptr);
    EXPECT_GE(doc.next_id, n.id.value);
  }
  {
    SCOPED_TRACE("counter unset");
    quadrel_doc::Document doc = quadrel_doc::Document::make_new("Board");
    const NodeId page = doc.add_page("Page 1");
    doc.next_id = kUnset;
    const Node n = element_node(doc, rec, "A", "rectangle");
    EXPECT_NE(n.id, page);
    EXPECT_EQ(doc.get(n.id), nullptr);
    EXPECT_EQ(doc.next_id, kUnset);
  }
}

}  // namespace
}  // namespace zefra_core::zefra
