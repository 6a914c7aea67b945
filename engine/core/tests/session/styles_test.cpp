#include "zefra_core/session/styles.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/node.hpp"
#include "quadrel_doc/paint.hpp"

namespace {

using nlohmann::json;
using quadrel_doc::Document;
using quadrel_doc::NodeId;
using quadrel_doc::Style;
using quadrel_doc::StyleMeta;
using quadrel_doc::StyleProperty;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
namespace qp = quadrel_doc::paint;
namespace st = zefra_core::session::styles;

qp::Paint solid(float r, float g, float b) {
  return qp::Paint{qp::Solid{qp::Color{r, g, b, 1}}};
}

qp::LayoutGrid columns(std::uint32_t count) {
  qp::Columns c;
  c.count = count;
  c.gutter = 10;
  return c;
}

json grid_json(const qp::LayoutGrid& g) {
  return qp::to_tree(g);
}

// A document with one page to hang test nodes on.
struct Board {
  Document doc = Document::make_new("Board");
  NodeId page = doc.add_page("Page 1");

  NodeId add(NodeKind kind) {
    Node n = Node::make(NodeId{doc.next_id + 100}, std::move(kind));
    return *doc.insert(page, std::move(n));
  }
};

TEST(StyleRecord, ReadsEachKindWithItsValuesAndDescription) {
  struct Case {
    const char* name;
    json record;
    Style style;
    StyleMeta meta;
  };
  const std::vector<Case> cases = {
      {"fill drops unreadable paints",
       {{"id", "S00001"},
        {"type", "fill"},
        {"name", "Brand"},
        {"description", "main"},
        {"property", "stroke"},
        {"paints", {{{"type", "solid"}, {"color", "#FF0000FF"}}, {{"type", "bogus"}}}}},
       Style{std::vector<qp::Paint>{solid(1, 0, 0)}},
       StyleMeta{"Brand", std::nullopt, "main", StyleProperty::Stroke}},
      {"fill without paints, named by its id",
       {{"id", "S2"}, {"type", "fill"}},
       Style{std::vector<qp::Paint>{}},
       StyleMeta{"S2", std::nullopt, "", StyleProperty::Fill}},
      {"an empty id is an id",
       {{"id", ""}, {"type", "fill"}, {"paints", 3}},
       Style{std::vector<qp::Paint>{}},
       StyleMeta{"", std::nullopt, "", StyleProperty::Fill}},
      {"effect keeps the readable effects, unknown property takes the kind's",
       {{"id", "E"},
        {"type", "effect"},
        {"name", 5},
        {"property", "shadow"},
        {"effects", {{{"type", "layerBlur"}, {"blur", 3}}, {{"type", "glow"}}, 4}}},
       Style{std::vector<qp::Effect>{qp::LayerBlur{3, true}}},
       StyleMeta{"E", std::nullopt, "", StyleProperty::Effect}},
      {"grid reads the whole array",
       {{"id", "G"}, {"type", "grid"}, {"grids", {grid_json(columns(12))}}},
       Style{std::vector<qp::LayoutGrid>{columns(12)}},
       StyleMeta{"G", std::nullopt, "", StyleProperty::Grid}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rec = st::style_of(c.record);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->id, c.record["id"].get<std::string>());
    EXPECT_EQ(rec->style, c.style);
    EXPECT_EQ(rec->meta, c.meta);
  }
}

TEST(StyleRecord, SkipsRecordsItCannotPlace) {
  const std::vector<std::pair<const char*, json>> cases = {
      {"not an object", json::array({1})},
      {"no id", {{"type", "fill"}}},
      {"id not a string", {{"id", 7}, {"type", "fill"}}},
      {"no type", {{"id", "S"}}},
      {"text type", {{"id", "S"}, {"type", "text"}}},
      {"unknown type", {{"id", "S"}, {"type", "stroke"}}},
      {"grid without grids", {{"id", "G"}, {"type", "grid"}}},
      {"grid with one bad grid",
       {{"id", "G"}, {"type", "grid"}, {"grids", {grid_json(columns(2)), {{"Columns", "x"}}}}}},
      {"grids not an array", {{"id", "G"}, {"type", "grid"}, {"grids", {{"a", 1}}}}},
  };
  for (const auto& [name, record] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(st::style_of(record).has_value());
  }
}

TEST(StyleRecord, WritesNameAndDescriptionOnlyWhereTheyHoldSomething) {
  const Style fill{std::vector<qp::Paint>{solid(0, 0, 1)}};
  json bare = st::style_json("S1", fill, std::nullopt);
  EXPECT_EQ(bare, json({{"id", "S1"},
                        {"type", "fill"},
                        {"name", "S1"},
                        {"paints", {{{"type", "solid"}, {"color", "#0000FFFF"}}}}}));

  json unnamed = st::style_json("S1", fill, StyleMeta{"", "lib", "", StyleProperty::Stroke});
  EXPECT_EQ(unnamed["name"], "S1");
  EXPECT_FALSE(unnamed.contains("description"));
  EXPECT_EQ(unnamed["property"], "stroke");
  EXPECT_FALSE(unnamed.contains("key"));
}

TEST(StyleRecord, WriterOutputReadsBackAsTheSameStyle) {
  const std::vector<std::pair<Style, StyleMeta>> cases = {
      {Style{std::vector<qp::Paint>{solid(1, 1, 0), solid(0, 0, 0)}},
       StyleMeta{"Warm", std::nullopt, "two paints", StyleProperty::Fill}},
      {Style{std::vector<qp::Effect>{qp::LayerBlur{2, false}, qp::BackgroundBlur{8, true}}},
       StyleMeta{"Blur", std::nullopt, "", StyleProperty::Effect}},
      {Style{std::vector<qp::LayoutGrid>{columns(4), qp::Grid{8, qp::Color{1, 0, 0, 0.1f}, true}}},
       StyleMeta{"Grid 1", std::nullopt, "", StyleProperty::Grid}},
  };
  for (const auto& [style, meta] : cases) {
    SCOPED_TRACE(meta.name);
    auto back = st::style_of(st::style_json("X", style, meta));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->style, style);
    EXPECT_EQ(back->meta, meta);
  }
}

TEST(BoardStyles, ReadingReplacesListedIdsAndKeepsTheRest) {
  Document doc = Document::make_new("Board");
  doc.styles["A"] = Style{std::vector<qp::Paint>{solid(1, 1, 1)}};
  doc.style_meta["A"] = StyleMeta{"Old A", std::nullopt, "", StyleProperty::Fill};
  doc.styles["K"] = Style{std::vector<qp::Paint>{}};
  doc.styles["T"] = Style{qp::TextStyle{}};

  st::read_board_styles(json{{"styles",
                              {{{"id", "A"}, {"type", "fill"}, {"name", "first"}},
                               {{"id", "T"}, {"type", "text"}},
                               {{"id", "A"}, {"type", "effect"}, {"name", "second"}}}}},
                        doc);
  EXPECT_EQ(doc.styles.at("A").kind(), Style::Kind::Effect);  // the later record wins
  EXPECT_EQ(doc.style_meta.at("A").name, "second");
  EXPECT_EQ(doc.styles.at("K"), Style{std::vector<qp::Paint>{}});
  EXPECT_FALSE(doc.style_meta.contains("K"));
  EXPECT_EQ(doc.styles.at("T").kind(), Style::Kind::Text);
}

TEST(BoardStyles, BoardsWithoutAListChangeNothing) {
  for (const json& board : {json::array(), json::object(), json{{"styles", {{"id", "S"}}}},
                            json{{"styles", nullptr}}}) {
    SCOPED_TRACE(board.dump());
    Document doc = Document::make_new("Board");
    st::read_board_styles(board, doc);
    EXPECT_TRUE(doc.styles.empty());
    EXPECT_TRUE(doc.style_meta.empty());
  }
}

TEST(BoardStyles, ListLeavesOutTextStylesAndFollowsIdOrder) {
  Document doc = Document::make_new("Board");
  doc.styles["b"] = Style{std::vector<qp::Effect>{}};
  doc.styles["a:text"] = Style{qp::TextStyle{}};
  doc.styles["B"] = Style{std::vector<qp::LayoutGrid>{}};
  doc.styles["text:1"] = Style{qp::TextStyle{}};
  doc.style_meta["b"] = StyleMeta{"Shadow", std::nullopt, "soft", StyleProperty::Effect};

  json list = st::styles_list(doc);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0],
            json({{"id", "B"}, {"type", "grid"}, {"name", "B"}, {"grids", json::array()}}));
  EXPECT_EQ(list[1], json({{"id", "b"},
                           {"type", "effect"},
                           {"name", "Shadow"},
                           {"description", "soft"},
                           {"property", "effect"},
                           {"effects", json::array()}}));
}

TEST(NodeValues, EachPropertyReadsItsOwnPartOfTheNode) {
  Node rect = Node::make(NodeId{1}, NodeKind::Rectangle{});
  rect.fills = {solid(1, 0, 0)};
  rect.stroke.paints = {solid(0, 1, 0)};
  rect.effects = {qp::LayerBlur{2, true}, qp::NoiseEffect{}};

  NodeKind::Text text_kind;
  text_kind.props.style.fills = {solid(0, 0, 1)};
  Node text = Node::make(NodeId{2}, text_kind);
  text.fills = {solid(1, 1, 1)};

  NodeKind::Instance inst;
  inst.frame.grids = {columns(3)};
  Node instance = Node::make(NodeId{3}, inst);

  const json red = {{{"type", "solid"}, {"color", "#FF0000FF"}}};
  struct Case {
    const char* name;
    const Node& node;
    const char* word;
    std::optional<json> values;
  };
  const std::vector<Case> cases = {
      {"fill", rect, "fill", red},
      {"stroke", rect, "stroke", json{{{"type", "solid"}, {"color", "#00FF00FF"}}}},
      {"effects the record cannot express are left out", rect, "effect",
       json{{{"type", "layerBlur"}, {"blur", 2}, {"visible", true}}}},
      {"a text node's fill is its text colour", text, "fill",
       json{{{"type", "solid"}, {"color", "#0000FFFF"}}}},
      {"grids of an instance", instance, "grid", json::array({grid_json(columns(3))})},
      {"no grids outside frame-like nodes", rect, "grid", std::nullopt},
      {"text is never compared", text, "text", std::nullopt},
      {"unknown word", rect, "colour", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(st::values_json(c.node, c.word), c.values);
  }
  EXPECT_EQ(st::style_values_json(Style{qp::TextStyle{}}), std::nullopt);
}

TEST(StaleLinks, RemovesOnlyTheLinksThatNoLongerHold) {
  Board b;
  b.doc.styles["red"] = Style{std::vector<qp::Paint>{solid(1, 0, 0)}};
  b.doc.styles["blur"] = Style{std::vector<qp::Effect>{qp::LayerBlur{2, true}}};
  b.doc.styles["cols"] = Style{std::vector<qp::LayoutGrid>{columns(6)}};
  b.doc.styles["text:h1"] = Style{qp::TextStyle{}};

  const NodeId kept = b.add(NodeKind::Rectangle{});
  const NodeId recoloured = b.add(NodeKind::Rectangle{});
  const NodeId orphaned = b.add(NodeKind::Text{});
  const NodeId untouched = b.add(NodeKind::Rectangle{});
  {
    Node& n = *b.doc.get_mut(kept);
    n.fills = {solid(1, 0, 0)};
    n.style_refs = {{"fill", "red"}, {"grid", "cols"}, {"text", "text:h1"}};
  }
  {
    Node& n = *b.doc.get_mut(recoloured);
    n.fills = {solid(0, 1, 0)};
    n.effects = {qp::LayerBlur{2, true}};
    n.style_refs = {{"fill", "red"}, {"effect", "blur"}};
  }
  b.doc.get_mut(orphaned)->style_refs = {{"custom", "gone"}, {"text", "text:h1"}};

  b.doc.begin_journal();
  const std::vector<NodeId> ids = {kept, recoloured, orphaned, untouched, NodeId{9999}};
  st::drop_stale_links(b.doc, ids);

  // A grid link on a rectangle and a text-style link have nothing to compare, so they stay.
  EXPECT_EQ(b.doc.get(kept)->style_refs.size(), 3u);
  EXPECT_EQ(b.doc.get(recoloured)->style_refs,
            (std::map<std::string, std::string>{{"effect", "blur"}}));
  EXPECT_EQ(b.doc.get(recoloured)->fills, std::vector<qp::Paint>{solid(0, 1, 0)});
  EXPECT_EQ(b.doc.get(orphaned)->style_refs,
            (std::map<std::string, std::string>{{"text", "text:h1"}}));

  ASSERT_TRUE(b.doc.journal.has_value());
  EXPECT_TRUE(b.doc.journal->touched.contains(recoloured));
  EXPECT_TRUE(b.doc.journal->touched.contains(orphaned));
  EXPECT_FALSE(b.doc.journal->touched.contains(kept));
  EXPECT_FALSE(b.doc.journal->touched.contains(untouched));
}

}  // namespace
