#include "quadrel_doc/node_component.hpp"

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::node {
namespace {

using json_io::Value;
using testing::expect_round_trip;
using testing::expect_round_trips;
using testing::read_error;
using testing::RoundTrip;

TEST(ComponentLinkJson, WritesOnlyFieldsAwayFromTheirDefaults) {
  const RoundTrip cases[] = {
      {"{}", "{}"},
      {"[]", "{}"},
      {R"({"slot_content_id":null,"source":null,"override_level":null,"unknown":[1]})", "{}"},
      {R"({"description":"","is_slot":false,"grid_align_overrides":[false,false]})", "{}"},
      {R"({"layout_cleared":true})", R"({"layout_cleared":true})"},
      {R"({"grid_align_overrides":[false,true]})", R"({"grid_align_overrides":[false,true]})"},
      {R"({"overrides":["Fills","Name","Fills"]})", R"({"overrides":["Name","Fills"]})"},
      {R"({"bindings":{"Fills":"a","Name":"b"}})", R"({"bindings":{"Name":"b","Fills":"a"}})"},
      {R"({"values":{"b":{"Bool":true},"B":{"Text":"x"},"a":{"Variant":"v"}}})",
       R"({"values":{"B":{"Text":"x"},"a":{"Variant":"v"},"b":{"Bool":true}}})"},
      {R"({"override_level":-5})", R"({"override_level":-5})"},
      {R"([7,["SlotContent","MainComponent"]])",
       R"({"source":7,"overrides":["MainComponent","SlotContent"]})"},
      {R"({"layout_cleared":true,"grid_align_overrides":[true,false],"detached_symbol_id":"d",)"
       R"("override_level":2147483647,"variant_props":{"size":"L"},)"
       R"("expose_nested_instances":true,"description":"Button","bindings":{"Opacity":"o"},)"
       R"("slot_content_ids":{"s":"c"},"slot_content_id":"c1","is_slot_content":true,)"
       R"("is_slot":true,"slot_configs":{"s":{"min_children":1}},"values":{"v":{"Slot":[3,4]}},)"
       R"("props":[{"name":"p","kind":{"InstanceSwap":{"preferred":[9]}},"default":{"Instance":9}}],)"
       R"("overrides":["Size"],"source":18446744073709551615})",
       R"({"source":18446744073709551615,"overrides":["Size"],)"
       R"("props":[{"name":"p","kind":{"InstanceSwap":{"preferred":[9]}},"default":{"Instance":9}}],)"
       R"("values":{"v":{"Slot":[3,4]}},"slot_configs":{"s":{"min_children":1}},"is_slot":true,)"
       R"("is_slot_content":true,"slot_content_id":"c1","slot_content_ids":{"s":"c"},)"
       R"("bindings":{"Opacity":"o"},"description":"Button","expose_nested_instances":true,)"
       R"("variant_props":{"size":"L"},"override_level":2147483647,"detached_symbol_id":"d",)"
       R"("grid_align_overrides":[true,false],"layout_cleared":true})"},
  };
  for (const RoundTrip& c : cases) {
    expect_round_trip<ComponentLink>(c.in, c.written);
    EXPECT_EQ(json_io::read_text<ComponentLink>(c.in)->is_empty(),
              std::string_view(c.written) == "{}");
  }
  EXPECT_EQ(json_io::to_text(ComponentLink{}), "{}");
}

TEST(ComponentLinkEmpty, AnyFieldAwayFromItsDefaultMakesTheLinkNonEmpty) {
  struct EmptyCase {
    const char* name;
    void (*change)(ComponentLink&);
  } cases[] = {
      {"source 0", [](ComponentLink& l) { l.source = NodeId{0}; }},
      {"override", [](ComponentLink& l) { l.overrides.insert(OverrideField::Name); }},
      {"prop", [](ComponentLink& l) { l.props.emplace_back(); }},
      {"value", [](ComponentLink& l) { l.values[""] = PropValue{}; }},
      {"slot config", [](ComponentLink& l) { l.slot_configs["s"]; }},
      {"is_slot", [](ComponentLink& l) { l.is_slot = true; }},
      {"is_slot_content", [](ComponentLink& l) { l.is_slot_content = true; }},
      {"empty slot content id", [](ComponentLink& l) { l.slot_content_id = ""; }},
      {"slot content ids", [](ComponentLink& l) { l.slot_content_ids["a"] = ""; }},
      {"binding", [](ComponentLink& l) { l.bindings[OverrideField::Layout] = ""; }},
      {"description", [](ComponentLink& l) { l.description = " "; }},
      {"expose", [](ComponentLink& l) { l.expose_nested_instances = true; }},
      {"variant prop", [](ComponentLink& l) { l.variant_props["a"] = "b"; }},
      {"override level 0", [](ComponentLink& l) { l.override_level = 0; }},
      {"detached", [](ComponentLink& l) { l.detached_symbol_id = ""; }},
      {"grid align first", [](ComponentLink& l) { l.grid_align_overrides[0] = true; }},
      {"layout cleared", [](ComponentLink& l) { l.layout_cleared = true; }},
  };
  EXPECT_TRUE(ComponentLink{}.is_empty());
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentLink link;
    c.change(link);
    EXPECT_FALSE(link.is_empty());
    EXPECT_NE(json_io::to_text(link), "{}");
    EXPECT_EQ(json_io::read_text<ComponentLink>(json_io::to_text(link)).value(), link);
  }
}

TEST(PropKindAndValueJson, VariantsWithDataAreOneKeyObjects) {
  const RoundTrip kinds[] = {
      {R"("Boolean")", R"("Boolean")"},
      {R"({"Boolean":null})", R"("Boolean")"},
      {R"("Text")", R"("Text")"},
      {R"("Slot")", R"("Slot")"},
      {R"({"Variant":{"options":[],"x":1}})", R"({"Variant":{"options":[]}})"},
      {R"({"Variant":{"options":["a","b"]}})", R"({"Variant":{"options":["a","b"]}})"},
      {R"({"InstanceSwap":{"preferred":[1,2]}})", R"({"InstanceSwap":{"preferred":[1,2]}})"},
  };
  expect_round_trips<PropKind>(kinds);
  const RoundTrip values[] = {
      {R"({"Bool":true})", R"({"Bool":true})"},     {R"({"Text":""})", R"({"Text":""})"},
      {R"({"Variant":"b"})", R"({"Variant":"b"})"}, {R"({"Instance":12})", R"({"Instance":12})"},
      {R"({"Slot":[3,4]})", R"({"Slot":[3,4]})"},   {R"({"Slot":[]})", R"({"Slot":[]})"},
  };
  expect_round_trips<PropValue>(values);
  EXPECT_NE(*json_io::read_text<PropValue>(R"({"Text":"a"})"),
            *json_io::read_text<PropValue>(R"({"Variant":"a"})"));
  const RoundTrip defs[] = {
      {R"(["n","Text",{"Text":""}])", R"({"name":"n","kind":"Text","default":{"Text":""}})"},
      {R"({"default":{"Bool":false},"kind":"Boolean","name":"on","x":0})",
       R"({"name":"on","kind":"Boolean","default":{"Bool":false}})"},
  };
  expect_round_trips<ComponentPropDef>(defs);
}

TEST(SlotPropConfigJson, KeepsUnknownKeysAfterTheNamedOnesInByteOrder) {
  const RoundTrip cases[] = {
      {"{}", "{}"},
      {R"({"zeta":true,"max_children":3,"alpha":{"k":[1,2.5,null]}})",
       R"({"max_children":3,"alpha":{"k":[1,2.5,null]},"zeta":true})"},
      {R"({"preferred":[5],"B":"x","allow_preferred_values_only":false,"min_children":0,)"
       R"("display_by_default":null,"stretch_child_on_insert":true,"a":-1})",
       R"({"stretch_child_on_insert":true,"min_children":0,"allow_preferred_values_only":false,)"
       R"("preferred":[5],"B":"x","a":-1})"},
  };
  expect_round_trips<SlotPropConfig>(cases);
}

TEST(SlotPropConfigJson, ExtraEntryNamedLikeAFieldIsNotWritten) {
  // Written, it would repeat the key and, read back, replace the field (or fail to read).
  SlotPropConfig config;
  config.min_children = 3;
  config.extra["min_children"] = Value("many");
  config.extra["note"] = Value(1);
  EXPECT_EQ(json_io::to_text(config), R"({"min_children":3,"note":1})");
  EXPECT_EQ(to_tree(config), Value::parse(R"({"min_children":3,"note":1})"));
}

TEST(SlotPropConfigEquality, ExtraValuesCompareByKindAndValue) {
  struct EqCase {
    Value a, b;
    bool equal;
  } cases[] = {
      {Value(1), Value(1.0), false},
      {Value(5), Value(5u), true},
      {Value(-1), Value(18446744073709551615u), false},
      {Value(0.0), Value(-0.0), true},
      {Value::parse(R"({"a":[1,{"b":null}]})"), Value::parse(R"({"a":[1,{"b":null}]})"), true},
      {Value::parse(R"({"a":[1,{"b":null}]})"), Value::parse(R"({"a":[1,{"b":false}]})"), false},
      {Value::parse(R"({"a":[1]})"), Value::parse(R"({"a":[1.0]})"), false},
      {Value::parse(R"({"a":1})"), Value::parse(R"({"b":1})"), false},
      {Value::parse("[1,2]"), Value::parse("[1,2,3]"), false},
      {Value("x"), Value("x"), true},
  };
  for (const EqCase& c : cases) {
    SCOPED_TRACE(c.a.dump() + " vs " + c.b.dump());
    SlotPropConfig l, r;
    l.extra["k"] = c.a;
    r.extra["k"] = c.b;
    EXPECT_EQ(l == r, c.equal);
    EXPECT_EQ(r == l, c.equal);
  }
}

TEST(ComponentLinkEquality, InputOrderOfMapEntriesDoesNotMatter) {
  const ComponentLink a = *json_io::read_text<ComponentLink>(
      R"({"values":{"x":{"Bool":true},"y":{"Text":"t"}},"bindings":{"Fills":"f","Name":"n"},)"
      R"("slot_configs":{"s":{"q":1,"p":2}}})");
  const ComponentLink b = *json_io::read_text<ComponentLink>(
      R"({"slot_configs":{"s":{"p":2,"q":1}},"bindings":{"Name":"n","Fills":"f"},)"
      R"("values":{"y":{"Text":"t"},"x":{"Bool":true}}})");
  EXPECT_EQ(a, b);
  ComponentLink c = b;
  c.slot_configs["s"].extra["q"] = Value(1.0);
  EXPECT_NE(a, c);
  EXPECT_EQ(a, b);  // the copy shares nothing
}

TEST(ComponentJson, BadInputFailsWithTheConventionalMessage) {
  using Reader = std::string (*)(std::string_view);
  const Reader link = read_error<ComponentLink>;
  const Reader kind = read_error<PropKind>;
  const Reader value = read_error<PropValue>;
  const Reader def = read_error<ComponentPropDef>;
  const Reader slot = read_error<SlotPropConfig>;
  const std::string kOverrideNames =
      "`Name`, `Visible`, `Locked`, `Opacity`, `Blend`, `Size`, `Transform`, `Fills`, `Stroke`, "
      "`Effects`, `CornerRadii`, `Characters`, `TextStyle`, `Layout`, `MainComponent`, "
      "`SlotContent`";
  struct Bad {
    Reader read;
    const char* json;
    std::string error;
  } cases[] = {
      {value, R"({"Bool":1})", "invalid type: integer `1`, expected a boolean"},
      {value, R"("Text")", "invalid type: unit variant, expected newtype variant"},
      {value, R"({"Instance":-3})", "invalid value: integer `-3`, expected u64"},
      {value, R"({"Slot":[1,"2"]})", "invalid type: string \"2\", expected u64"},
      {value, R"({"Number":1})",
       "unknown variant `Number`, expected one of `Bool`, `Text`, `Variant`, `Instance`, `Slot`"},
      {value, R"({"bool":true})",
       "unknown variant `bool`, expected one of `Bool`, `Text`, `Variant`, `Instance`, `Slot`"},
      {value, "{}", "invalid value: map, expected map with a single key"},
      {value, "[]", "invalid type: sequence, expected string or map"},
      {kind, R"({"Variant":{}})", "missing field `options`"},
      {kind, R"({"InstanceSwap":{"options":[]}})", "missing field `preferred`"},
      {kind, R"("Variant")", "invalid type: unit variant, expected struct variant"},
      {kind, R"({"Variant":["a"]})", "invalid type: sequence, expected struct variant"},
      {kind, R"({"Variant":{"options":[1]}})", "invalid type: integer `1`, expected a string"},
      {kind, R"({"Boolean":1})", "invalid type: integer `1`, expected unit"},
      {def, R"(["n","Text"])",
       "invalid length 2, expected struct ComponentPropDef with 3 elements"},
      {def, R"({"name":"n","kind":"Text"})", "missing field `default`"},
      {def, R"({"kind":"Text"})", "missing field `name`"},
      {slot, "[]", "invalid type: sequence, expected struct SlotPropConfig"},
      {slot, R"({"max_children":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {slot, R"({"min_children":-1})", "invalid value: integer `-1`, expected u32"},
      {slot, R"({"display_by_default":"no"})", "invalid type: string \"no\", expected a boolean"},
      {slot, R"({"preferred":null})", "invalid type: null, expected a sequence"},
      {link, R"({"is_slot":null})", "invalid type: null, expected a boolean"},
      {link, R"({"description":null})", "invalid type: null, expected a string"},
      {link, R"({"override_level":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {link, R"({"override_level":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32"},
      {link, R"({"source":-1})", "invalid value: integer `-1`, expected u64"},
      {link, R"({"source":"1"})", "invalid type: string \"1\", expected u64"},
      {link, R"({"bindings":{"Foo":"a"}})",
       "unknown variant `Foo`, expected one of " + kOverrideNames},
      {link, R"({"bindings":{"Name":1}})", "invalid type: integer `1`, expected a string"},
      {link, R"({"overrides":["Foo"]})",
       "unknown variant `Foo`, expected one of " + kOverrideNames},
      {link, R"({"overrides":{}})", "invalid type: map, expected a sequence"},
      {link, R"({"grid_align_overrides":[true]})",
       "invalid length 1, expected an array of length 2"},
      {link, R"({"grid_align_overrides":[true,false,true]})",
       "invalid length 3, expected fewer elements in array"},
      {link, R"({"values":{"a":{}}})", "invalid value: map, expected map with a single key"},
      {link, R"({"variant_props":{"a":1}})", "invalid type: integer `1`, expected a string"},
      {link, R"({"slot_configs":{"s":{"preferred":[-1]}}})",
       "invalid value: integer `-1`, expected u64"},
      {link, R"({"props":[{"name":"p","kind":"Bool","default":{"Bool":true}}]})",
       "unknown variant `Bool`, expected one of `Boolean`, `Text`, `Variant`, `InstanceSwap`, "
       "`Slot`"},
      {link,
       "[null,[],[],{},{},false,false,null,{},{},\"\",false,{},null,null,[false,false],false,1]",
       "invalid length 18, expected fewer elements in array"},
      {link, "1", "invalid type: integer `1`, expected struct ComponentLink"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(c.read(c.json), c.error);
  }
}

}  // namespace
}  // namespace quadrel_doc::node
