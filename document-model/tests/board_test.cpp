#include "quadrel_doc/board.hpp"

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::board {
namespace {

using testing::Bad;
using testing::expect_errors;
using testing::expect_round_trips;
using testing::read_ok;
using testing::RoundTrip;

// The text records are another module's; these tests take their written form as given.
std::string text_json(const char* content) {
  node::TextProps t;
  t.content = content;
  return json_io::to_text(t);
}

TEST(StickyPropsJson, ReadsAndWritesEveryKey) {
  const std::string text = text_json("Idea");
  const std::string no_author =
      R"({"text":)" + text + R"(,"show_author":false,"color":[1,0.75,0,1],"id":9})";
  const std::string no_author_out =
      R"({"color":{"r":1.0,"g":0.75,"b":0.0,"a":1.0},"author":null,"text":)" + text +
      R"(,"show_author":false})";
  const std::string author = R"({"color":{"r":0,"g":0,"b":0,"a":1},"author":"Ana","text":)" + text +
                             R"(,"show_author":true})";
  const std::string author_out =
      R"({"color":{"r":0.0,"g":0.0,"b":0.0,"a":1.0},"author":"Ana","text":)" + text +
      R"(,"show_author":true})";
  const RoundTrip cases[] = {
      {no_author.c_str(), no_author_out.c_str()},
      {author.c_str(), author_out.c_str()},
  };
  expect_round_trips<StickyProps>(cases);
}

TEST(StickyPropsJson, RefusesBadInput) {
  const std::string text = text_json("");
  const std::string no_show = R"({"color":[0,0,0,1],"text":)" + text + "}";
  const std::string no_color = R"({"show_author":true,"text":)" + text + "}";
  const std::string bad_author =
      R"({"color":[0,0,0,1],"author":1,"show_author":true,"text":)" + text + "}";
  const std::string bad_color = R"({"color":"#fff","show_author":true,"text":)" + text + "}";
  const Bad cases[] = {
      {no_show.c_str(), "missing field `show_author`"},
      {no_color.c_str(), "missing field `color`"},
      {R"({"color":[0,0,0,1],"show_author":true})", "missing field `text`"},
      {bad_author.c_str(), "invalid type: integer `1`, expected a string"},
      {bad_color.c_str(), "invalid type: string \"#fff\", expected struct Color"},
      {R"(1)", "invalid type: integer `1`, expected struct StickyProps"},
  };
  expect_errors<StickyProps>(cases);
}

TEST(ShapeWithTextPropsJson, ReadsAndWritesEveryShapeName) {
  const std::string text = text_json("A");
  const char* names[] = {"Square",       "RoundedRect",   "Ellipse", "Diamond", "Triangle",
                         "TriangleDown", "Parallelogram", "Star",    "Hexagon", "Pentagon"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string out = std::string(R"({"shape":")") + name + R"(","text":)" + text + "}";
    const std::string in = R"({"text":)" + text + R"(,"shape":{")" + name + R"(":null}})";
    const RoundTrip cases[] = {{in.c_str(), out.c_str()}};
    expect_round_trips<ShapeWithTextProps>(cases);
  }
}

TEST(ShapeWithTextPropsJson, RefusesBadInput) {
  const std::string text = text_json("");
  const char* kShapes =
      "expected one of `Square`, `RoundedRect`, `Ellipse`, `Diamond`, `Triangle`, `TriangleDown`, "
      "`Parallelogram`, `Star`, `Hexagon`, `Pentagon`";
  const std::string snake = R"({"shape":"rounded_rect","text":)" + text + "}";
  const std::string camel = R"({"shape":"roundedRect","text":)" + text + "}";
  const std::string snake_error = std::string("unknown variant `rounded_rect`, ") + kShapes;
  const std::string no_shape = R"({"text":)" + text + "}";
  const std::string camel_error = std::string("unknown variant `roundedRect`, ") + kShapes;
  const Bad cases[] = {
      {snake.c_str(), snake_error.c_str()},
      {camel.c_str(), camel_error.c_str()},
      {R"({"shape":"Square"})", "missing field `text`"},
      {no_shape.c_str(), "missing field `shape`"},
  };
  expect_errors<ShapeWithTextProps>(cases);
}

TEST(ConnectorPropsJson, ReadsAndWritesEveryKey) {
  const std::string label = text_json("yes");
  const std::string with_label =
      R"({"label":)" + label +
      R"(,"end_cap":"Arrow","start_cap":{"None":null},"line":"Curved",)"
      R"("end":{"point":[0,40],"magnet":"Left","node":12,"id":3},)"
      R"("start":{"node":null,"magnet":"Center","point":{"x":-1.5,"y":2}}})";
  const std::string with_label_out =
      R"({"start":{"node":null,"magnet":"Center","point":{"x":-1.5,"y":2.0}},)"
      R"("end":{"node":12,"magnet":"Left","point":{"x":0.0,"y":40.0}},)"
      R"("line":"Curved","start_cap":"None","end_cap":"Arrow","label":)" +
      label + "}";
  const RoundTrip cases[] = {
      {with_label.c_str(), with_label_out.c_str()},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"node":18446744073709551615,"magnet":"Top","point":[1,1]},"line":"Elbowed","start_cap":"Circle","end_cap":"Diamond","label":null})",
       R"({"start":{"node":null,"magnet":"Auto","point":{"x":0.0,"y":0.0}},)"
       R"("end":{"node":18446744073709551615,"magnet":"Top","point":{"x":1.0,"y":1.0}},)"
       R"("line":"Elbowed","start_cap":"Circle","end_cap":"Diamond","label":null})"},
      {R"({"start":{"magnet":"Right","point":[0,0]},"end":{"magnet":"Bottom","point":[1,1]},"line":"Straight","start_cap":"Triangle","end_cap":"Arrow"})",
       R"({"start":{"node":null,"magnet":"Right","point":{"x":0.0,"y":0.0}},)"
       R"("end":{"node":null,"magnet":"Bottom","point":{"x":1.0,"y":1.0}},)"
       R"("line":"Straight","start_cap":"Triangle","end_cap":"Arrow","label":null})"},
  };
  expect_round_trips<ConnectorProps>(cases);
}

TEST(ConnectorPropsJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Elbow","start_cap":"None","end_cap":"None"})",
       "unknown variant `Elbow`, expected one of `Elbowed`, `Straight`, `Curved`"},
      {R"({"start":{"magnet":"Centre","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "unknown variant `Centre`, expected one of `Auto`, `Top`, `Right`, `Bottom`, `Left`, "
       "`Center`"},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"Square","end_cap":"None"})",
       "unknown variant `Square`, expected one of `None`, `Arrow`, `Triangle`, `Circle`, "
       "`Diamond`"},
      {R"({"start":{"node":-1,"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"start":{"node":"n","magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "invalid type: string \"n\", expected u64"},
      {R"({"start":{"magnet":"Auto"},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "missing field `point`"},
      {R"({"start":{"point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "missing field `magnet`"},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "missing field `end`"},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"start_cap":"None","end_cap":"None"})",
       "missing field `line`"},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","end_cap":"None"})",
       "missing field `start_cap`"},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None"})",
       "missing field `end_cap`"},
      {R"({"start":{"magnet":"Auto","point":[0,0]},"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None","label":"x"})",
       "invalid type: string \"x\", expected struct TextProps"},
      {R"({"start":5,"end":{"magnet":"Auto","point":[0,0]},"line":"Curved","start_cap":"None","end_cap":"None"})",
       "invalid type: integer `5`, expected struct ConnectorEnd"},
  };
  expect_errors<ConnectorProps>(cases);
}

TEST(ConnectorProps, CopiesDeeplyAndComparesEveryField) {
  ConnectorProps c;
  c.start.node = NodeId{4};
  c.label = node::TextProps{};
  ConnectorProps copy = c;
  EXPECT_EQ(copy, c);
  copy.label->content = "changed";
  EXPECT_NE(copy, c);
  EXPECT_EQ(c.label->content, "");
  copy = c;
  copy.end.point.x = -0.0f;
  EXPECT_EQ(copy, c);  // 0.0 equals -0.0
  copy.end.magnet = Magnet::Center;
  EXPECT_NE(copy, c);
}

}  // namespace
}  // namespace quadrel_doc::board
