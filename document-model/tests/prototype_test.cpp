#include "quadrel_doc/prototype.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::prototype {
namespace {

using json_io::Value;

using testing::Bad;
using testing::expect_errors;
using testing::expect_round_trips;
using testing::read_ok;
using testing::RoundTrip;

constexpr const char* kTriggerNamesMessage =
    "expected one of `OnClick`, `OnDrag`, `WhileHovering`, `WhilePressing`, `MouseEnter`, "
    "`MouseLeave`, `MouseDown`, `MouseUp`, `AfterDelay`, `KeyPress`, `GamepadPress`";

TEST(TriggerJson, ReadsBothFormsAndWritesTheShortest) {
  const RoundTrip cases[] = {
      {R"("OnClick")", R"("OnClick")"},
      {R"({"OnClick":null})", R"("OnClick")"},
      {R"("WhilePressing")", R"("WhilePressing")"},
      {R"({"MouseEnter":{"delay_ms":250}})", R"({"MouseEnter":{"delay_ms":250}})"},
      {R"({"MouseLeave":{"delay_ms":0,"extra":true}})", R"({"MouseLeave":{"delay_ms":0}})"},
      {R"({"AfterDelay":{"delay_ms":4294967295}})", R"({"AfterDelay":{"delay_ms":4294967295}})"},
      {R"({"KeyPress":{"keys":"Shift+K"}})", R"({"KeyPress":{"keys":"Shift+K"}})"},
      {R"({"GamepadPress":{"buttons":"A","device":{"SwitchPro":null}}})",
       R"({"GamepadPress":{"device":"SwitchPro","buttons":"A"}})"},
  };
  expect_round_trips<Trigger>(cases);
  EXPECT_EQ(read_ok<Trigger>(R"({"MouseDown":{"delay_ms":5}})"), Trigger(MouseDown{5}));
  EXPECT_NE(Trigger(MouseDown{5}), Trigger(MouseUp{5}));
}

TEST(TriggerJson, RefusesBadInput) {
  const std::string unknown = std::string("unknown variant `onClick`, ") + kTriggerNamesMessage;
  const Bad cases[] = {
      {R"("onClick")", unknown.c_str()},
      {R"("MouseEnter")", "invalid type: unit variant, expected struct variant"},
      {R"({"MouseEnter":5})", "invalid type: integer `5`, expected struct variant"},
      {R"({"MouseEnter":{}})", "missing field `delay_ms`"},
      {R"({"MouseEnter":{"delay_ms":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"MouseEnter":{"delay_ms":4294967296}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"MouseEnter":{"delay_ms":1.5}})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"OnClick":{}})", "invalid type: map, expected unit"},
      {R"({"OnClick":null,"OnDrag":null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
      {R"({"KeyPress":{"keys":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"GamepadPress":{"device":"Xbox"}})", "missing field `buttons`"},
      {R"({"GamepadPress":{"device":"xbox","buttons":"A"}})",
       "unknown variant `xbox`, expected one of `Xbox`, `PlayStation`, `SwitchPro`, `Generic`"},
      {R"({"GamepadPress":{"device":[],"buttons":"A"}})",
       "invalid type: sequence, expected string or map"},
  };
  expect_errors<Trigger>(cases);
}

TEST(TransitionJson, ReadsBothFormsAndWritesTheShortest) {
  const RoundTrip cases[] = {
      {R"({"kind":"Dissolve","easing":"EaseOut","duration_ms":300})",
       R"({"kind":"Dissolve","easing":"EaseOut","duration_ms":300})"},
      {R"({"duration_ms":0,"easing":{"Linear":null},"kind":{"SmartAnimate":null},"x":1})",
       R"({"kind":"SmartAnimate","easing":"Linear","duration_ms":0})"},
      {R"({"kind":{"Push":"Right"},"easing":{"Bezier":[0,0,1,1]},"duration_ms":4294967295})",
       R"({"kind":{"Push":"Right"},"easing":{"Bezier":[0.0,0.0,1.0,1.0]},"duration_ms":4294967295})"},
      {R"({"kind":{"SlideIn":{"Left":null}},"easing":{"Spring":{"damping":3,"mass":1.5,"stiffness":200,"q":0}},"duration_ms":1})",
       R"({"kind":{"SlideIn":"Left"},"easing":{"Spring":{"mass":1.5,"stiffness":200.0,"damping":3.0}},"duration_ms":1})"},
      {R"([{"MoveOut":"Bottom"},"EaseInOutBack",20])",
       R"({"kind":{"MoveOut":"Bottom"},"easing":"EaseInOutBack","duration_ms":20})"},
  };
  expect_round_trips<Transition>(cases);
}

TEST(TransitionJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"("Dissolve")", "invalid type: string \"Dissolve\", expected struct Transition"},
      {R"(["Dissolve","Linear"])", "invalid length 2, expected struct Transition with 3 elements"},
      {R"(["Dissolve","Linear",1,2])", "invalid length 4, expected fewer elements in array"},
      {R"({"kind":"Dissolve","easing":"Linear"})", "missing field `duration_ms`"},
      {R"({"easing":"Linear","duration_ms":1})", "missing field `kind`"},
      {R"({"kind":"Dissolve","duration_ms":1})", "missing field `easing`"},
      {R"({"kind":"Dissolve","easing":"Linear","duration_ms":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"kind":"Dissolve","easing":"Linear","duration_ms":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"kind":"Dissolve","easing":"Linear","duration_ms":2.5})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"kind":"Push","easing":"Linear","duration_ms":1})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"kind":{"Push":"right"},"easing":"Linear","duration_ms":1})",
       "unknown variant `right`, expected one of `Left`, `Right`, `Top`, `Bottom`"},
      {R"({"kind":{"Dissolve":"Left"},"easing":"Linear","duration_ms":1})",
       "invalid type: string \"Left\", expected unit"},
      {R"({"kind":{"Fade":null},"easing":"Linear","duration_ms":1})",
       "unknown variant `Fade`, expected one of `Dissolve`, `SmartAnimate`, `MoveIn`, "
       "`MoveOut`, `Push`, `SlideIn`, `SlideOut`"},
      {R"({"kind":"Dissolve","easing":"Bezier","duration_ms":1})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"kind":"Dissolve","easing":{"Bezier":[0,0,1]},"duration_ms":1})",
       "invalid length 3, expected an array of length 4"},
      {R"({"kind":"Dissolve","easing":{"Bezier":[0,0,1,1,1]},"duration_ms":1})",
       "invalid length 5, expected fewer elements in array"},
      {R"({"kind":"Dissolve","easing":{"Bezier":{}},"duration_ms":1})",
       "invalid type: map, expected an array of length 4"},
      {R"({"kind":"Dissolve","easing":{"Bezier":[0,"a",1,1]},"duration_ms":1})",
       "invalid type: string \"a\", expected f32"},
      {R"({"kind":"Dissolve","easing":"Spring","duration_ms":1})",
       "invalid type: unit variant, expected struct variant"},
      {R"({"kind":"Dissolve","easing":{"Spring":[1,2,3]},"duration_ms":1})",
       "invalid type: sequence, expected struct variant"},
      {R"({"kind":"Dissolve","easing":{"Spring":{"mass":1,"stiffness":2}},"duration_ms":1})",
       "missing field `damping`"},
      {R"({"kind":"Dissolve","easing":{"Spring":{"mass":1,"stiffness":2,"damping":null}},"duration_ms":1})",
       "invalid type: null, expected f32"},
      {R"({"kind":"Dissolve","easing":{"Linear":0},"duration_ms":1})",
       "invalid type: integer `0`, expected unit"},
      {R"({"kind":"Dissolve","easing":{"Linear":null,"EaseIn":null},"duration_ms":1})",
       "invalid value: map, expected map with a single key"},
      {R"({"kind":"Dissolve","easing":true,"duration_ms":1})",
       "invalid type: boolean `true`, expected string or map"},
  };
  expect_errors<Transition>(cases);
}

TEST(TransitionJson, NonFiniteBezierValuesStillReadBack) {
  // Beyond the f32 range a value reads as infinite; the writers keep it readable.
  const Transition t = read_ok<Transition>(
      R"({"kind":"Dissolve","easing":{"Bezier":[1e39,0,1,1]},"duration_ms":1})");
  const Transition back = read_ok<Transition>(json_io::to_text(t));
  EXPECT_TRUE(std::isinf(std::get<Bezier>(back.easing).values[0]));
  EXPECT_EQ(back, t);
  EXPECT_EQ(json_io::read<Transition>(to_tree(t)).value(), t);
}

TEST(TransitionEquality, ComparesNumbersByValue) {
  const Easing a = Bezier{{0.0f, 0, 1, 1}};
  const Easing b = Bezier{{-0.0f, 0, 1, 1}};
  const Easing nan = Bezier{{std::numeric_limits<float>::quiet_NaN(), 0, 1, 1}};
  EXPECT_EQ(a, b);
  EXPECT_NE(nan, nan);
  EXPECT_NE(Easing(Spring{1, 2, 3}), Easing(Spring{1, 2, 4}));
  EXPECT_NE(TransitionKind(Push{Direction::Left}), TransitionKind(Push{Direction::Right}));
  EXPECT_NE(TransitionKind(Push{Direction::Left}), TransitionKind(SlideIn{Direction::Left}));
}

// ---- expressions ----

constexpr const char* kNegPlusOne =
    R"({"Binary":{"op":"Add","lhs":{"Unary":{"op":"Neg","arg":{"Variable":"v"}}},)"
    R"("rhs":{"Literal":{"Number":1.0}}}})";

TEST(ExpressionJson, ReadsAndWritesEveryVariant) {
  const RoundTrip cases[] = {
      {R"({"Literal":{"Boolean":true}})", R"({"Literal":{"Boolean":true}})"},
      {R"({"Literal":{"Number":3}})", R"({"Literal":{"Number":3.0}})"},
      {R"({"Literal":{"String":"a\"b"}})", R"({"Literal":{"String":"a\"b"}})"},
      {R"({"Literal":{"Color":[1,0.5,0,1]}})",
       R"({"Literal":{"Color":{"r":1.0,"g":0.5,"b":0.0,"a":1.0}}})"},
      {R"({"Variable":"var:1"})", R"({"Variable":"var:1"})"},
      {R"({"Unary":{"arg":{"Variable":"x"},"op":{"Not":null},"extra":1}})",
       R"({"Unary":{"op":"Not","arg":{"Variable":"x"}}})"},
      {R"({"Binary":{"rhs":{"Literal":{"Number":1}},"op":"Add","lhs":{"Unary":{"op":"Neg","arg":{"Variable":"v"}}}}})",
       kNegPlusOne},
      {R"({"Ternary":{"cond":{"Variable":"c"},"then":{"Literal":{"Number":0.5}},"otherwise":{"Binary":{"op":"Ge","lhs":{"Variable":"a"},"rhs":{"Variable":"b"}}}}})",
       R"({"Ternary":{"cond":{"Variable":"c"},"then":{"Literal":{"Number":0.5}},"otherwise":{"Binary":{"op":"Ge","lhs":{"Variable":"a"},"rhs":{"Variable":"b"}}}}})"},
  };
  expect_round_trips<expr::Expression>(cases);
}

TEST(ExpressionJson, RefusesBadInput) {
  const std::string ops =
      "expected one of `Add`, `Sub`, `Mul`, `Div`, `Rem`, `Eq`, `Ne`, `Lt`, `Le`, `Gt`, `Ge`, "
      "`And`, `Or`";
  const std::string pow = "unknown variant `Pow`, " + ops;
  const std::string add = "unknown variant `add`, " + ops;
  const Bad cases[] = {
      {R"({"Variable":5})", "invalid type: integer `5`, expected a string"},
      {R"("Variable")", "invalid type: unit variant, expected newtype variant"},
      {R"("Literal")", "invalid type: unit variant, expected newtype variant"},
      {R"("Unary")", "invalid type: unit variant, expected struct variant"},
      {R"({"Binary":[]})", "invalid type: sequence, expected struct variant"},
      {R"({"Ternary":{"cond":{"Variable":"c"},"then":{"Variable":"t"}}})",
       "missing field `otherwise`"},
      {R"({"Unary":{"op":"Not"}})", "missing field `arg`"},
      {R"({"Binary":{"op":"Pow","lhs":{"Variable":"a"},"rhs":{"Variable":"b"}}})", pow.c_str()},
      {R"({"Binary":{"op":"add","lhs":{"Variable":"a"},"rhs":{"Variable":"b"}}})", add.c_str()},
      {R"({"Unary":{"op":{"Not":1},"arg":{"Variable":"a"}}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"Unary":{"op":7,"arg":{"Variable":"a"}}})",
       "invalid type: integer `7`, expected string or map"},
      {R"({"Literal":{"Number":null}})", "invalid type: null, expected f64"},
      {R"({"Literal":{"Number":"5"}})", "invalid type: string \"5\", expected f64"},
      {R"({"Literal":{"Boolean":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"Literal":{"String":false}})", "invalid type: boolean `false`, expected a string"},
      {R"({"Literal":{"Color":"red"}})", "invalid type: string \"red\", expected struct Color"},
      {R"({"Literal":"Number"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"Literal":{"Number":1,"String":"a"}})",
       "invalid value: map, expected map with a single key"},
      {R"({"Literal":{"Int":1}})",
       "unknown variant `Int`, expected one of `Number`, `String`, `Boolean`, `Color`"},
      {R"({"Constant":1})",
       "unknown variant `Constant`, expected one of `Literal`, `Variable`, `Unary`, `Binary`, "
       "`Ternary`"},
      {R"([])", "invalid type: sequence, expected string or map"},
      {R"({})", "invalid value: map, expected map with a single key"},
  };
  expect_errors<expr::Expression>(cases);
}

TEST(ExpressionEquality, IsStructuralAndByValue) {
  const auto number = [](double d) { return expr::Expression{expr::Literal{{d}}}; };
  const auto var = [](const char* n) { return expr::Expression{expr::Variable{n}}; };
  const expr::Expression ab{expr::Binary{expr::BinaryOp::Sub, var("a"), var("b")}};
  const expr::Expression ba{expr::Binary{expr::BinaryOp::Sub, var("b"), var("a")}};
  EXPECT_NE(ab, ba);
  EXPECT_EQ(ab, expr::Expression(ab));
  EXPECT_EQ(number(0.0), number(-0.0));
  const expr::Expression nan = number(std::nan(""));
  EXPECT_NE(nan, nan);
  // A copy shares nothing with its source.
  expr::Expression copy = ab;
  std::get<expr::Variable>(std::get<expr::Binary>(copy.value).lhs->value).name = "z";
  EXPECT_NE(copy, ab);
  EXPECT_EQ(std::get<expr::Variable>(std::get<expr::Binary>(ab.value).lhs->value).name, "a");
  // A moved-from operand still compares and copies, as a default expression.
  expr::Expression moved = std::move(copy);
  const expr::Expression after_move = copy;
  EXPECT_EQ(after_move, copy);
  EXPECT_NE(moved, copy);
}

TEST(ExpressionJson, NestingIsBounded) {
  // From text the parser's depth limit bounds an expression; a value tree built in code is bounded
  // by the reader itself.
  const auto nested = [](int depth) {
    Value v = Value::object({{"Variable", "x"}});
    for (int i = 0; i < depth; ++i) {
      v = Value::object({{"Unary", Value::object({{"op", "Not"}, {"arg", std::move(v)}})}});
    }
    return v;
  };
  EXPECT_TRUE(json_io::read<expr::Expression>(nested(60)).ok());
  EXPECT_EQ(json_io::read<expr::Expression>(nested(1000)).error(), "recursion limit exceeded");
  const std::string deep_text = nested(62).dump();
  EXPECT_TRUE(json_io::read_text<expr::Expression>(deep_text).ok());
  EXPECT_EQ(json_io::read_text<expr::Expression>(nested(64).dump()).error(),
            "recursion limit exceeded");
}

// ---- actions ----

TEST(ActionJson, ReadsAndWritesEveryVariant) {
  const RoundTrip cases[] = {
      {R"("Back")", R"("Back")"},
      {R"({"Back":null})", R"("Back")"},
      {R"({"CloseOverlay":null})", R"("CloseOverlay")"},
      {R"({"Navigate":{"preserve_scroll":true,"dest":0}})",
       R"({"Navigate":{"dest":0,"preserve_scroll":true}})"},
      {R"({"OpenOverlay":{"dest":18446744073709551615,"position":"BottomCenter","offset":[1,2],"close_on_click_outside":false}})",
       R"({"OpenOverlay":{"dest":18446744073709551615,"position":"BottomCenter","offset":{"x":1.0,"y":2.0},"close_on_click_outside":false,"background":null}})"},
      {R"({"OpenOverlay":{"dest":3,"position":{"Manual":null},"offset":{"x":0,"y":-4.5},"close_on_click_outside":true,"background":{"r":0,"g":0,"b":0,"a":0.5}}})",
       R"({"OpenOverlay":{"dest":3,"position":"Manual","offset":{"x":0.0,"y":-4.5},"close_on_click_outside":true,"background":{"r":0.0,"g":0.0,"b":0.0,"a":0.5}}})"},
      {R"({"SwapOverlay":{"dest":4,"position":"Center"}})", R"({"SwapOverlay":{"dest":4}})"},
      {R"({"ScrollTo":{"dest":5,"offset":{"x":0.25,"y":8}}})",
       R"({"ScrollTo":{"dest":5,"offset":{"x":0.25,"y":8.0}}})"},
      {R"({"OpenUrl":{"url":" https://a.b ","new_tab":false}})",
       R"({"OpenUrl":{"url":" https://a.b ","new_tab":false}})"},
      {R"({"ChangeTo":{"dest":6}})", R"({"ChangeTo":{"dest":6}})"},
      {R"({"SetVariable":{"variable":"v","value":{"Literal":{"Boolean":false}}}})",
       R"({"SetVariable":{"variable":"v","value":{"Literal":{"Boolean":false}}}})"},
      {R"({"SetVariableMode":{"mode":"dark","collection":"c"}})",
       R"({"SetVariableMode":{"collection":"c","mode":"dark"}})"},
      {R"({"Conditional":{"branches":[],"otherwise":[]}})",
       R"({"Conditional":{"branches":[],"otherwise":[]}})"},
      {R"({"Conditional":{"branches":[[{"Variable":"c"},[{"Conditional":{"branches":[[{"Variable":"d"},["Back"]]],"otherwise":[]}}]]],"otherwise":[{"Conditional":{"branches":[],"otherwise":[{"Back":null}]}}]}})",
       R"({"Conditional":{"branches":[[{"Variable":"c"},[{"Conditional":{"branches":[[{"Variable":"d"},["Back"]]],"otherwise":[]}}]]],"otherwise":[{"Conditional":{"branches":[],"otherwise":["Back"]}}]}})"},
      {R"({"MediaControl":{"op":{"SetLoop":false},"dest":9}})",
       R"({"MediaControl":{"dest":9,"op":{"SetLoop":false}}})"},
      {R"({"MediaControl":{"dest":9,"op":{"SeekTo":2.5}}})",
       R"({"MediaControl":{"dest":9,"op":{"SeekTo":2.5}}})"},
      {R"({"MediaControl":{"dest":9,"op":{"SkipBy":-10}}})",
       R"({"MediaControl":{"dest":9,"op":{"SkipBy":-10.0}}})"},
      {R"({"MediaControl":{"dest":9,"op":{"ToggleMute":null}}})",
       R"({"MediaControl":{"dest":9,"op":"ToggleMute"}})"},
  };
  expect_round_trips<Action>(cases);
}

TEST(ActionJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"("Navigate")", "invalid type: unit variant, expected struct variant"},
      {R"({"Navigate":[1,true]})", "invalid type: sequence, expected struct variant"},
      {R"({"Back":{}})", "invalid type: map, expected unit"},
      {R"({"Back":null,"CloseOverlay":null})",
       "invalid value: map, expected map with a single key"},
      {R"(7)", "invalid type: integer `7`, expected string or map"},
      {R"("Forward")",
       "unknown variant `Forward`, expected one of `Navigate`, `OpenOverlay`, `SwapOverlay`, "
       "`CloseOverlay`, `Back`, `ScrollTo`, `OpenUrl`, `ChangeTo`, `SetVariable`, "
       "`SetVariableMode`, `Conditional`, `MediaControl`"},
      {R"({"Navigate":{"dest":1}})", "missing field `preserve_scroll`"},
      {R"({"Navigate":{"dest":-1,"preserve_scroll":true}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"Navigate":{"dest":1.5,"preserve_scroll":true}})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"Navigate":{"dest":1,"preserve_scroll":1}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"OpenOverlay":{"dest":1,"position":"Center","close_on_click_outside":true}})",
       "missing field `offset`"},
      {R"({"OpenOverlay":{"dest":1,"position":"Middle","offset":[0,0],"close_on_click_outside":true}})",
       "unknown variant `Middle`, expected one of `Center`, `TopLeft`, `TopCenter`, `TopRight`, "
       "`BottomLeft`, `BottomCenter`, `BottomRight`, `Manual`"},
      {R"({"OpenOverlay":{"dest":1,"position":{},"offset":[0,0],"close_on_click_outside":true}})",
       "invalid value: map, expected map with a single key"},
      {R"({"OpenOverlay":{"dest":1,"position":{"Center":0},"offset":[0,0],"close_on_click_outside":true}})",
       "invalid type: integer `0`, expected unit"},
      {R"({"OpenOverlay":{"dest":1,"position":5,"offset":[0,0],"close_on_click_outside":true}})",
       "invalid type: integer `5`, expected string or map"},
      {R"({"OpenUrl":{"url":5,"new_tab":true}})", "invalid type: integer `5`, expected a string"},
      {R"({"SetVariable":{"variable":"v"}})", "missing field `value`"},
      {R"({"SetVariableMode":{"collection":"c"}})", "missing field `mode`"},
      {R"({"Conditional":{"branches":{},"otherwise":[]}})",
       "invalid type: map, expected a sequence"},
      {R"({"Conditional":{"branches":[],"otherwise":"Back"}})",
       "invalid type: string \"Back\", expected a sequence"},
      {R"({"Conditional":{"branches":[{"Variable":"c"}],"otherwise":[]}})",
       "invalid type: map, expected a tuple of size 2"},
      {R"({"Conditional":{"branches":[[]],"otherwise":[]}})",
       "invalid length 0, expected a tuple of size 2"},
      {R"({"Conditional":{"branches":[[{"Variable":"c"}]],"otherwise":[]}})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"Conditional":{"branches":[[{"Variable":"c"},[],[]]],"otherwise":[]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"Conditional":{"branches":[[{"Variable":"c"},["Next"]]],"otherwise":[]}})",
       "unknown variant `Next`, expected one of `Navigate`, `OpenOverlay`, `SwapOverlay`, "
       "`CloseOverlay`, `Back`, `ScrollTo`, `OpenUrl`, `ChangeTo`, `SetVariable`, "
       "`SetVariableMode`, `Conditional`, `MediaControl`"},
      {R"({"Conditional":{"branches":[]}})", "missing field `otherwise`"},
      {R"({"MediaControl":{"dest":1,"op":"SeekTo"}})",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"MediaControl":{"dest":1,"op":{"Play":{}}}})", "invalid type: map, expected unit"},
      {R"({"MediaControl":{"dest":1,"op":{"SkipBy":"1"}}})",
       "invalid type: string \"1\", expected f32"},
      {R"({"MediaControl":{"dest":1,"op":{"SetLoop":0}}})",
       "invalid type: integer `0`, expected a boolean"},
      {R"({"MediaControl":{"dest":1,"op":"Stop"}})",
       "unknown variant `Stop`, expected one of `Play`, `Pause`, `TogglePlay`, `Mute`, `Unmute`, "
       "`ToggleMute`, `SkipBy`, `SeekTo`, `SetLoop`"},
      {R"({"MediaControl":{"op":"Play"}})", "missing field `dest`"},
  };
  expect_errors<Action>(cases);
}

TEST(ActionEquality, ComparesVariantAndFieldsDeeply) {
  const Action nav{Navigate{NodeId{1}, true}};
  EXPECT_EQ(nav, Action(nav));
  EXPECT_NE(nav, (Action{Navigate{NodeId{1}, false}}));
  EXPECT_NE(Action{SwapOverlay{NodeId{1}}}, Action{ChangeTo{NodeId{1}}});
  const Action skip_nan{MediaControl{NodeId{1}, SkipBy{std::nanf("")}}};
  EXPECT_NE(skip_nan, skip_nan);

  Conditional inner{{}, {Action{Back{}}}};
  const Action outer{Conditional{{Branch{expr::Expression{expr::Variable{"c"}}, {Action{inner}}}},
                                 {Action{CloseOverlay{}}}}};
  Action copy = outer;
  EXPECT_EQ(copy, outer);
  std::get<Conditional>(std::get<Conditional>(copy.value).branches[0].actions[0].value)
      .otherwise[0] = Action{CloseOverlay{}};
  EXPECT_NE(copy, outer);
}

// ---- video fills, reactions, prototype properties, flows ----

TEST(VideoFillJson, ReadsBothFormsAndWritesTheObject) {
  const RoundTrip cases[] = {
      {R"({"muted":true,"loop":false,"autoplay":true,"source":"clip.mp4","paint":2,"volume":1})",
       R"({"paint":2,"source":"clip.mp4","autoplay":true,"loop":false,"muted":true})"},
      {R"([0,"v",false,true,false])",
       R"({"paint":0,"source":"v","autoplay":false,"loop":true,"muted":false})"},
      {R"({"paint":18446744073709551615,"source":"","autoplay":false,"loop":false,"muted":false})",
       R"({"paint":18446744073709551615,"source":"","autoplay":false,"loop":false,"muted":false})"},
  };
  expect_round_trips<VideoFill>(cases);
}

TEST(VideoFillJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"paint":0,"source":"v","autoplay":true,"loop":true})", "missing field `muted`"},
      {R"([0,"v",true,true])", "invalid length 4, expected struct VideoFill with 5 elements"},
      {R"([0,"v",true,true,true,1])", "invalid length 6, expected fewer elements in array"},
      {R"({"paint":-1,"source":"v","autoplay":true,"loop":true,"muted":true})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"paint":0.5,"source":"v","autoplay":true,"loop":true,"muted":true})",
       "invalid type: floating point `0.5`, expected usize"},
      {R"({"paint":0,"source":1,"autoplay":true,"loop":true,"muted":true})",
       "invalid type: integer `1`, expected a string"},
      {R"({"paint":0,"source":"v","autoplay":"yes","loop":true,"muted":true})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"("v")", "invalid type: string \"v\", expected struct VideoFill"},
  };
  expect_errors<VideoFill>(cases);
}

TEST(PrototypePropsJson, ReadsBothFormsAndWritesEveryKey) {
  const RoundTrip cases[] = {
      {R"({"reactions":[],"overflow":"None","fixed_children":[]})",
       R"({"reactions":[],"overflow":"None","fixed_children":[],"videos":[]})"},
      {R"([[],"Vertical",[]])",
       R"({"reactions":[],"overflow":"Vertical","fixed_children":[],"videos":[]})"},
      {R"({"overflow":{"Both":null},"fixed_children":[3,18446744073709551615],"reactions":[
           {"trigger":"OnClick","actions":[]},
           {"trigger":{"AfterDelay":{"delay_ms":800}},"actions":["Back"],"transition":null},
           {"trigger":"OnDrag","actions":[{"ChangeTo":{"dest":4}}],
            "transition":{"kind":"Dissolve","easing":"Linear","duration_ms":200}}],
           "videos":[{"paint":1,"source":"s","autoplay":true,"loop":true,"muted":true}]})",
       R"({"reactions":[{"trigger":"OnClick","actions":[],"transition":null},)"
       R"({"trigger":{"AfterDelay":{"delay_ms":800}},"actions":["Back"],"transition":null},)"
       R"({"trigger":"OnDrag","actions":[{"ChangeTo":{"dest":4}}],)"
       R"("transition":{"kind":"Dissolve","easing":"Linear","duration_ms":200}}],)"
       R"("overflow":"Both","fixed_children":[3,18446744073709551615],)"
       R"("videos":[{"paint":1,"source":"s","autoplay":true,"loop":true,"muted":true}]})"},
      {R"([[["OnClick",[],null]],"Horizontal",[],[]])",
       R"({"reactions":[{"trigger":"OnClick","actions":[],"transition":null}],)"
       R"("overflow":"Horizontal","fixed_children":[],"videos":[]})"},
  };
  expect_round_trips<PrototypeProps>(cases);
}

TEST(PrototypePropsJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"reactions":[],"fixed_children":[]})", "missing field `overflow`"},
      {R"({"overflow":"None","fixed_children":[]})", "missing field `reactions`"},
      {R"({"reactions":[],"overflow":"None"})", "missing field `fixed_children`"},
      {R"({"reactions":[],"overflow":"both","fixed_children":[]})",
       "unknown variant `both`, expected one of `None`, `Horizontal`, `Vertical`, `Both`"},
      {R"({"reactions":[],"overflow":{"Both":true},"fixed_children":[]})",
       "invalid type: boolean `true`, expected unit"},
      {R"({"reactions":[],"overflow":{"Both":null,"None":null},"fixed_children":[]})",
       "invalid value: map, expected map with a single key"},
      {R"({"reactions":[],"overflow":1,"fixed_children":[]})",
       "invalid type: integer `1`, expected string or map"},
      {R"({"reactions":{},"overflow":"None","fixed_children":[]})",
       "invalid type: map, expected a sequence"},
      {R"({"reactions":[],"overflow":"None","fixed_children":[-1]})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"reactions":[],"overflow":"None","fixed_children":["1"]})",
       "invalid type: string \"1\", expected u64"},
      {R"({"reactions":[],"overflow":"None","fixed_children":[],"videos":null})",
       "invalid type: null, expected a sequence"},
      {R"([[],"None"])", "invalid length 2, expected struct PrototypeProps with 4 elements"},
      {R"([[],"None",[],[],1])", "invalid length 5, expected fewer elements in array"},
      {R"(true)", "invalid type: boolean `true`, expected struct PrototypeProps"},
      {R"({"reactions":[{"trigger":"OnClick"}],"overflow":"None","fixed_children":[]})",
       "missing field `actions`"},
      {R"({"reactions":[{"actions":[]}],"overflow":"None","fixed_children":[]})",
       "missing field `trigger`"},
      {R"({"reactions":[5],"overflow":"None","fixed_children":[]})",
       "invalid type: integer `5`, expected struct Reaction"},
      {R"({"reactions":[["OnClick",[]]],"overflow":"None","fixed_children":[]})",
       "invalid length 2, expected struct Reaction with 3 elements"},
      {R"({"reactions":[["OnClick",[],null,1]],"overflow":"None","fixed_children":[]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"reactions":[{"trigger":"OnClick","actions":[],"transition":{}}],"overflow":"None","fixed_children":[]})",
       "missing field `kind`"},
      {R"({"reactions":[],"overflow":"None","fixed_children":[],"videos":[{"paint":0}]})",
       "missing field `source`"},
  };
  expect_errors<PrototypeProps>(cases);
}

TEST(PrototypeProps, EmptyOnlyAtTheDefault) {
  struct Case {
    const char* json;
    bool empty;
  } cases[] = {
      {R"({"reactions":[],"overflow":"None","fixed_children":[],"videos":[]})", true},
      {R"({"reactions":[["OnClick",[],null]],"overflow":"None","fixed_children":[]})", false},
      {R"({"reactions":[],"overflow":"Horizontal","fixed_children":[]})", false},
      {R"({"reactions":[],"overflow":"None","fixed_children":[0]})", false},
      {R"({"reactions":[],"overflow":"None","fixed_children":[],"videos":[[0,"",false,false,false]]})",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_ok<PrototypeProps>(c.json).is_empty(), c.empty);
  }
  EXPECT_TRUE(PrototypeProps{}.is_empty());
  EXPECT_EQ(json_io::to_text(PrototypeProps{}),
            R"({"reactions":[],"overflow":"None","fixed_children":[],"videos":[]})");
}

TEST(PrototypeProps, EqualityKeepsReactionOrder) {
  const Reaction click{OnClick{}, {Action{Back{}}}, std::nullopt};
  const Reaction drag{OnDrag{}, {}, Transition{Dissolve{}, EaseIn{}, 10}};
  PrototypeProps a;
  a.reactions = {click, drag};
  PrototypeProps b;
  b.reactions = {drag, click};
  EXPECT_EQ(a, PrototypeProps(a));
  EXPECT_NE(a, b);
}

TEST(FlowJson, ReadsAndWritesEveryKey) {
  const RoundTrip cases[] = {
      {R"({"name":"Main","page":1,"start":18446744073709551615,"description":"","notes":"x"})",
       R"({"name":"Main","page":1,"start":18446744073709551615,"description":""})"},
      {R"(["F",0,2,"d"])", R"({"name":"F","page":0,"start":2,"description":"d"})"},
  };
  expect_round_trips<Flow>(cases);
}

TEST(FlowJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"name":"F","page":-1,"start":2,"description":""})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"name":"F","page":1.5,"start":2,"description":""})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"name":"F","page":1,"start":2})", "missing field `description`"},
      {R"({"page":1,"start":2,"description":""})", "missing field `name`"},
      {R"({"name":"F","start":2,"description":""})", "missing field `page`"},
      {R"({"name":"F","page":1,"description":""})", "missing field `start`"},
      {R"({"name":1,"page":1,"start":2,"description":""})",
       "invalid type: integer `1`, expected a string"},
      {R"(["F",0,2])", "invalid length 3, expected struct Flow with 4 elements"},
      {R"(["F",0,2,"",0])", "invalid length 5, expected fewer elements in array"},
      {R"("F")", "invalid type: string \"F\", expected struct Flow"},
  };
  expect_errors<Flow>(cases);
}

}  // namespace
}  // namespace quadrel_doc::prototype
