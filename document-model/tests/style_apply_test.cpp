#include "quadrel_doc/style_apply.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "node_fixtures.hpp"

namespace quadrel_doc {
namespace {

using node::Node;
using node::NodeKind;

using testing::kBlack;
using testing::kBlue;
using testing::kRed;
using testing::make;
using testing::solid;
using testing::text;

Node with_refs(Node n, std::map<std::string, std::string> refs) {
  n.style_refs = std::move(refs);
  return n;
}

// A text whose base style and two runs are black, 12 px.
Node black_text(std::map<std::string, std::string> refs) {
  node::TextProps props;
  props.content = "abcdef";
  props.style.font_size = 12;
  props.style.fills = {solid(kBlack)};
  for (std::uint64_t start : {0u, 3u}) {
    paint::TextRun run;
    run.start = start;
    run.end = start + 3;
    run.style = props.style;
    props.runs.push_back(run);
  }
  Node n = make(5, NodeKind::Text{std::move(props)});
  n.fills = {solid(kBlue)};
  return with_refs(std::move(n), std::move(refs));
}

TEST(StyleApply, CopiesValuesIntoEveryMatchingReference) {
  const Style red_fill{std::vector<paint::Paint>{solid(kRed)}};
  const Style empty_fill{std::vector<paint::Paint>{}};
  paint::TextStyle heading;
  heading.font_family = "Serif";
  heading.font_size = 32;
  heading.font_weight = 700;
  heading.fills = {solid(kRed)};
  const Style text_style{heading};
  const Style shadow{std::vector<paint::Effect>{paint::LayerBlur{2, true}}};
  const Style grid{std::vector<paint::LayoutGrid>{paint::Grid{8, kRed, true}}};
  using Edit = std::function<void(Node&)>;
  struct Case {
    const char* name;
    Node node;
    const Style& style;
    Edit want;  // null: the node stays as it was
  } cases[] = {
      {"fill and stroke of one style; the stroke weight stays",
       [] {
         Node n = with_refs(make(3, NodeKind::Rectangle{}), {{"fill", "s"}, {"stroke", "s"}});
         n.stroke.weight = 0;
         return n;
       }(),
       red_fill,
       [](Node& n) {
         n.fills = {solid(kRed)};
         n.stroke.paints = {solid(kRed)};
       }},
      {"empty fill style empties the fills",
       [] {
         Node n = with_refs(make(3, NodeKind::Rectangle{}), {{"fill", "s"}});
         n.fills = {solid(kBlue)};
         return n;
       }(),
       empty_fill, [](Node& n) { n.fills.clear(); }},
      {"fill of a text goes to its styles, not its own fills", black_text({{"fill", "s"}}),
       red_fill,
       [](Node& n) {
         text(n).style.fills = {solid(kRed)};
         for (paint::TextRun& r : text(n).runs) r.style.fills = {solid(kRed)};
       }},
      {"text style keeps each style's colour", black_text({{"text", "s"}}), text_style,
       [&heading](Node& n) {
         paint::TextStyle black = heading;
         black.fills = {solid(kBlack)};
         text(n).style = black;
         for (paint::TextRun& r : text(n).runs) r.style = black;
       }},
      {"text style on a frame", with_refs(make(2, NodeKind::Frame{}), {{"text", "s"}}), text_style,
       nullptr},
      {"text style under the fill key", black_text({{"fill", "s"}}), text_style, nullptr},
      {"fill style under the text key", black_text({{"text", "s"}}), red_fill, nullptr},
      {"effects", with_refs(make(3, NodeKind::Rectangle{}), {{"effect", "s"}}), shadow,
       [](Node& n) {
         n.effects = {paint::LayerBlur{2, true}};
       }},
      {"grid on a frame", with_refs(make(2, NodeKind::Frame{}), {{"grid", "s"}}), grid,
       [](Node& n) {
         n.kind.get_if<NodeKind::Frame>()->props.grids = {paint::Grid{8, kRed, true}};
       }},
      {"grid on an instance", with_refs(make(2, NodeKind::Instance{}), {{"grid", "s"}}), grid,
       [](Node& n) {
         n.kind.get_if<NodeKind::Instance>()->frame.grids = {paint::Grid{8, kRed, true}};
       }},
      {"grid on a rectangle", with_refs(make(3, NodeKind::Rectangle{}), {{"grid", "s"}}), grid,
       nullptr},
      {"id compared byte for byte", with_refs(make(3, NodeKind::Rectangle{}), {{"fill", "S"}}),
       red_fill, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node got = c.node;
    library_ops::apply_style_values(got, c.style, "s");
    Node want = c.node;
    if (c.want) c.want(want);
    EXPECT_EQ(got, want);
  }
}

// Page 1 > frame 2 > rectangle 3; library page 10 > frame 11 > rectangle 12; rectangle 20 whose
// parent is absent. Styles: fill "f", text "t".
Document linked() {
  Document d = Document::make_new("linked");
  d.add_page("Page");
  EXPECT_TRUE(d.insert(NodeId{1}, make(2, NodeKind::Frame{})));
  EXPECT_TRUE(d.insert(NodeId{2}, make(3, NodeKind::Rectangle{})));
  d.put_stored(make(10, NodeKind::Page{}));
  EXPECT_TRUE(d.insert(NodeId{10}, make(11, NodeKind::Frame{})));
  EXPECT_TRUE(d.insert(NodeId{11}, make(12, NodeKind::Rectangle{})));
  Node orphan = make(20, NodeKind::Rectangle{});
  orphan.parent = NodeId{404};
  d.put_stored(orphan);
  d.library_page = NodeId{10};
  d.styles["f"] = Style{std::vector<paint::Paint>{}};
  d.styles["t"] = Style{paint::TextStyle{}};
  return d;
}

TEST(StyleApply, LinkedNodesAreAscendingAndSkipTheLibraryPage) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    const char* style;
    std::vector<NodeId> want;
  } cases[] = {
      {"fill and stroke keys, ascending, library page left out",
       [](Document& d) {
         d.unjournaled(NodeId{20})->style_refs["fill"] = "f";
         d.unjournaled(NodeId{3})->style_refs["stroke"] = "f";
         d.unjournaled(NodeId{2})->style_refs["fill"] = "f";
         d.unjournaled(NodeId{12})->style_refs["fill"] = "f";
         d.unjournaled(NodeId{10})->style_refs["fill"] = "f";
       },
       "f",
       {NodeId{2}, NodeId{3}, NodeId{20}}},
      {"without a library page nothing is left out",
       [](Document& d) {
         d.unjournaled(NodeId{12})->style_refs["fill"] = "f";
         d.library_page.reset();
       },
       "f",
       {NodeId{12}}},
      {"a frame with a text reference is listed",
       [](Document& d) { d.unjournaled(NodeId{2})->style_refs["text"] = "t"; },
       "t",
       {NodeId{2}}},
      {"the text style's id under the fill key is not a link",
       [](Document& d) { d.unjournaled(NodeId{3})->style_refs["fill"] = "t"; },
       "t",
       {}},
      {"a style the document does not hold",
       [](Document& d) { d.unjournaled(NodeId{3})->style_refs["fill"] = "gone"; },
       "gone",
       {}},
      {"a parent loop ends the walk",
       [](Document& d) {
         d.unjournaled(NodeId{2})->parent = NodeId{3};
         d.unjournaled(NodeId{3})->style_refs["fill"] = "f";
       },
       "f",
       {NodeId{3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document d = linked();
    c.setup(d);
    EXPECT_EQ(styles_ops::linked_style_nodes(d, c.style), c.want);
  }
}

}  // namespace
}  // namespace quadrel_doc
