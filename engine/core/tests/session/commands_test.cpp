#include "zefra_core/session/panel/commands.hpp"

#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"

namespace zefra_core::session::panel::commands {
namespace {

namespace qd = quadrel_doc;
using qd::node::Node;
using qd::node::NodeKind;
using namespace fixtures;

Data blob(std::string text, Data more = {}) {
  more["zefra"] = std::move(text);
  return more;
}

NodeKind text_kind(std::string content) {
  NodeKind::Text t;
  t.props.content = std::move(content);
  return t;
}

// ---- in_order -------------------------------------------------------------------------------

struct OrderBoard {
  Board b;
  NodeId frame, inner, group, grouped, last, wall;
  OrderBoard() {
    frame = b.add(b.page, NodeKind::Frame{}, "F");
    inner = b.add(frame, NodeKind::Rectangle{}, "I");
    group = b.add(b.page, NodeKind::Group{}, "G", kGroupRole);
    grouped = b.add(group, NodeKind::Ellipse{}, "E");
    // A layout group whose source id is not its frame element's id.
    wall = b.add(b.page, NodeKind::Frame{}, "W", layout_group(R"({"id":"LF","kind":"frame"})"));
    last = b.add(b.page, NodeKind::Rectangle{}, "Z");
  }
};

TEST(CommandsInOrder, GivesDistinctNodesInBoardOrderWhateverTheIdOrder) {
  OrderBoard o;
  Session s = o.b.opened();
  const std::vector<NodeId> expected{o.frame, o.inner, o.grouped, o.wall, o.last};
  EXPECT_EQ(in_order(s, {"Z", "LF", "E", "I", "F", "Z", "nope", "G"}), expected);

  // A cache of another revision must not be trusted; the tree is walked instead.
  ASSERT_TRUE(s.doc.reparent_at(o.last, s.root, 0, std::nullopt).ok());
  EXPECT_EQ(in_order(s, {"Z", "LF", "E", "I", "F"}),
            (std::vector<NodeId>{o.last, o.frame, o.inner, o.grouped, o.wall}));
}

TEST(CommandsInOrder, DropsGroupsUnknownIdsAndRepeats) {
  OrderBoard o;
  const Session s = o.b.opened();
  struct Case {
    std::vector<std::string> ids;
    std::vector<NodeId> expected;
  };
  const Case cases[] = {
      {{}, {}},       {{"E", "E"}, {o.grouped}}, {{"G"}, {}},       {{"G", "nope"}, {}},
      {{"nope"}, {}}, {{"LF"}, {o.wall}},        {{"W"}, {o.wall}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.ids));
    EXPECT_EQ(in_order(s, c.ids), c.expected);
  }
}

// ---- lite_of --------------------------------------------------------------------------------

TEST(CommandsLiteOf, ReadsFlagsFromTheNodeAndItsStoredBlob) {
  Board b;
  const NodeId frame = b.add(b.page, NodeKind::Frame{}, "F");
  b.at(frame).kind.get_if<NodeKind::Frame>()->props.auto_layout.emplace();
  const NodeId group = b.add(frame, NodeKind::Group{}, "G", kGroupRole);
  const NodeId text = b.add(group, text_kind("hello"), "T");
  b.at(text).locked = true;
  b.at(text).visible = false;
  b.at(text).is_mask = true;
  const NodeId empty_text = b.add(b.page, text_kind(""), "T0", blob(R"({"text":"stored"})"));
  NodeKind::Sticky sticky;
  sticky.props.text.content = "note";
  const NodeId note = b.add(b.page, sticky, "N");
  const NodeId rect_empty = b.add(b.page, NodeKind::Rectangle{}, "R", blob(R"({"text":""})"));
  const NodeId rect_text = b.add(b.page, NodeKind::Rectangle{}, "R2", blob(R"({"text":"x"})"));
  const Data image{{"zefra.kind", "image"}};
  const NodeId img = b.add(b.page, NodeKind::Rectangle{}, "A", blob(R"({"file":"a.png"})", image));
  const NodeId twice =
      b.add(b.page, NodeKind::Rectangle{}, "B", blob(R"({"file":"a.png","file":"b"})", image));
  const NodeId array = b.add(b.page, NodeKind::Rectangle{}, "C", blob(R"(["t","c.png"])", image));
  const NodeId short_array = b.add(b.page, NodeKind::Rectangle{}, "D", blob(R"(["t"])", image));
  const NodeId long_array =
      b.add(b.page, NodeKind::Rectangle{}, "E", blob(R"(["t","f","x"])", image));
  const NodeId wrong_type =
      b.add(b.page, NodeKind::Rectangle{}, "H", blob(R"({"text":5,"file":"h.png"})", image));
  const NodeId nulls =
      b.add(b.page, NodeKind::Rectangle{}, "J", blob(R"({"text":null,"file":null})", image));
  const NodeId not_json = b.add(b.page, NodeKind::Rectangle{}, "K", blob("{", image));
  const Session s = b.opened();

  struct Case {
    const char* name;
    NodeId node;
    Lite expected;
  };
  const Case cases[] = {
      {"auto-layout frame", frame, {.kind = "frame", .auto_layout = true}},
      {"text in a group in a frame",
       text,
       {.kind = "text",
        .in_frame = true,
        .in_group = true,
        .locked = true,
        .hidden = true,
        .mask = true,
        .text = true}},
      // A text node's own content decides, not the stored text.
      {"empty text node", empty_text, {.kind = "text"}},
      {"note", note, {.kind = "note", .text = true}},
      {"rectangle with empty stored text", rect_empty, {.kind = "rectangle"}},
      {"rectangle with stored text", rect_text, {.kind = "rectangle", .text = true}},
      {"image", img, {.kind = "image", .file = true}},
      {"file given twice", twice, {.kind = "image"}},
      {"array blob", array, {.kind = "image", .text = true, .file = true}},
      {"short array blob", short_array, {.kind = "image", .text = true}},
      {"array blob too long", long_array, {.kind = "image"}},
      {"wrong type", wrong_type, {.kind = "image"}},
      {"null members", nulls, {.kind = "image"}},
      {"unreadable blob", not_json, {.kind = "image"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lite_of(s, c.node), c.expected);
  }
  EXPECT_EQ(lite_of(s, group), std::nullopt);
  EXPECT_EQ(lite_of(s, s.root), std::nullopt);
  EXPECT_EQ(lite_of(s, NodeId{9999}), std::nullopt);
}

TEST(CommandsLiteOf, LayoutGroupsAnswerFromTheirRecord) {
  Board b;
  const NodeId without_kind =
      b.add(b.page, NodeKind::Frame{}, "W1", layout_group(R"({"id":"L1"})"));
  const NodeId full = b.add(
      b.page, NodeKind::Frame{}, "W2",
      layout_group(R"({"id":"L2","kind":"frame","frameId":"X","groupIds":["g"],"locked":true,)"
                   R"("hidden":true,"isMask":"yes","text":"t","file":"",)"
                   R"("core":"{\"frame\":{\"auto_layout\":{}}}"})"));
  const NodeId unreadable = b.add(b.page, NodeKind::Frame{}, "W3", layout_group("[1]"));
  const Session s = b.opened();

  EXPECT_EQ(lite_of(s, without_kind), Lite{});
  EXPECT_EQ(lite_of(s, full), (Lite{.kind = "frame",
                                    .in_frame = true,
                                    .in_group = true,
                                    .locked = true,
                                    .hidden = true,
                                    .text = true,
                                    .auto_layout = true}));
  EXPECT_EQ(lite_of(s, unreadable), std::nullopt);
}

// ---- kind_quick -----------------------------------------------------------------------------

TEST(CommandsKindQuick, LayoutGroupsReadTheStoredKindElseTheirRecord) {
  Board b;
  struct Case {
    const char* stored;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"kind":"frame","x":1})", "frame"},
      {R"(["frame"])", "frame"},
      {R"({"kind":null})", std::nullopt},
      {"[]", std::nullopt},
      {R"(["frame","x"])", std::nullopt},
      // The stored kind is unreadable when given twice; the record (the last one wins) decides.
      {R"({"kind":"frame","kind":"note"})", "note"},
      {R"({"kind":7})", std::nullopt},
      {"not json", std::nullopt},
  };
  std::vector<NodeId> nodes;
  for (const Case& c : cases) {
    nodes.push_back(b.add(b.page, NodeKind::Frame{}, std::nullopt, layout_group(c.stored)));
  }
  const NodeId group = b.add(b.page, NodeKind::Group{}, "G", kGroupRole);
  const NodeId rect = b.add(b.page, NodeKind::Rectangle{}, "R");
  const NodeId gif = b.add(b.page, NodeKind::Rectangle{}, "I", {{"zefra.kind", "gif"}});
  const Session s = b.opened();

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].stored);
    EXPECT_EQ(kind_quick(s, nodes[i]), cases[i].expected);
  }
  EXPECT_EQ(kind_quick(s, group), std::nullopt);
  EXPECT_EQ(kind_quick(s, s.root), std::nullopt);
  EXPECT_EQ(kind_quick(s, rect), "rectangle");
  EXPECT_EQ(kind_quick(s, gif), "gif");
}

// ---- quick_facts ----------------------------------------------------------------------------

TEST(CommandsQuickFacts, AnswersOnlyTheRequestedFieldsTheElementHas) {
  Board b;
  const NodeId frame = b.add(b.page, NodeKind::Frame{}, "F");
  const Data image{{"zefra.kind", "image"}};
  const NodeId plain = b.add(frame, NodeKind::Rectangle{}, "P");
  b.at(plain).name.clear();
  const NodeId named =
      b.add(b.page, NodeKind::Rectangle{}, "Q", blob(R"({"file":"q.png"})", image));
  b.at(named).name = "Photo";
  b.at(named).locked = true;
  b.at(named).export_settings.emplace_back();
  const NodeId poster_null =
      b.add(b.page, NodeKind::Rectangle{}, "V", blob(R"({"file":null,"poster":null})", image));
  const NodeId array_blob =
      b.add(b.page, NodeKind::Rectangle{}, "A", blob(R"(["a.mp4","a.jpg"])", image));
  const NodeId twice =
      b.add(b.page, NodeKind::Rectangle{}, "T", blob(R"({"poster":"a","poster":"b"})", image));
  const NodeId wall = b.add(b.page, NodeKind::Frame{}, "W",
                            layout_group(R"({"id":"LF","kind":"frame","name":"Wall","x":3})"));
  const NodeId group = b.add(b.page, NodeKind::Group{}, "G", kGroupRole);
  const Session s = b.opened();

  struct Case {
    const char* name;
    NodeId node;
    std::vector<std::string> fields;
    const char* expected;
  };
  const Case cases[] = {
      {"empty name left out", plain, {"name"}, R"({"id":"P"})"},
      {"frame id and kind",
       plain,
       {"frameId", "kind", "kind"},
       R"({"id":"P","frameId":"F","kind":"rectangle"})"},
      {"no frame, no exports", named, {"frameId"}, R"({"id":"Q"})"},
      {"poster absent", named, {"poster"}, R"({"id":"Q"})"},
      {"every quick field",
       named,
       {"kind", "name", "file", "locked", "poster", "frameId", "exports", "x"},
       R"({"id":"Q","kind":"image","name":"Photo","file":"q.png","locked":true,)"
       R"("exports":[{"format":"png","scale":1}]})"},
      {"null poster kept",
       poster_null,
       {"poster", "file"},
       R"({"id":"V","file":null,"poster":null})"},
      {"array blob",
       array_blob,
       {"file", "poster"},
       R"({"id":"A","file":"a.mp4","poster":"a.jpg"})"},
      {"repeated member", twice, {"poster"}, R"({"id":"T"})"},
      {"no exports", plain, {"exports"}, R"({"id":"P"})"},
      {"layout group cut to its record", wall, {"kind"}, R"({"id":"LF","kind":"frame"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quick_facts(s, c.node, c.fields), Json::parse(c.expected));
  }
  EXPECT_EQ(quick_facts(s, group, {"kind"}), std::nullopt);
  EXPECT_EQ(quick_facts(s, s.root, {"kind"}), std::nullopt);
}

}  // namespace
}  // namespace zefra_core::session::panel::commands
