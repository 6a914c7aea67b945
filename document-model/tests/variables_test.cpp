#include "quadrel_doc/variables.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::variables {
namespace {

using json_io::Value;

using testing::Bad;
using testing::expect_errors;
using testing::expect_round_trips;
using testing::read_ok;
using testing::RoundTrip;

TEST(VariableCollectionJson, ReadsAndWritesWithItsOmissions) {
  const RoundTrip cases[] = {
      {R"({"id":"c","name":"Theme","modes":[{"id":"m1","name":"Light","color":"x"}],
           "default_mode":"m1","variables":["v1","v2"]})",
       R"({"id":"c","name":"Theme","modes":[{"id":"m1","name":"Light"}],"default_mode":"m1",)"
       R"("variables":["v1","v2"],"key":null})"},
      {R"({"source_library_key":"lib","key":"k","variables":[],"default_mode":"",
           "modes":[],"name":"","id":""})",
       R"({"id":"","name":"","modes":[],"default_mode":"","variables":[],"key":"k",)"
       R"("source_library_key":"lib"})"},
      {R"(["c","n",[["m","M"]],"m",[],null])",
       R"({"id":"c","name":"n","modes":[{"id":"m","name":"M"}],"default_mode":"m","variables":[],)"
       R"("key":null})"},
  };
  expect_round_trips<VariableCollection>(cases);
}

TEST(VariableCollectionJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"id":"c","name":"n","modes":[],"variables":[]})", "missing field `default_mode`"},
      {R"({"id":"c","name":"n","modes":[{"id":"m"}],"default_mode":"m","variables":[]})",
       "missing field `name`"},
      {R"({"id":"c","name":"n","modes":[],"default_mode":"m","variables":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"c","name":"n","modes":[],"default_mode":"m","variables":[],"key":1})",
       "invalid type: integer `1`, expected a string"},
      {R"({"id":"c","name":"n","modes":"m","default_mode":"m","variables":[]})",
       "invalid type: string \"m\", expected a sequence"},
      {R"({"id":"c","name":"n","modes":[1],"default_mode":"m","variables":[]})",
       "invalid type: integer `1`, expected struct VariableMode"},
      {R"(1)", "invalid type: integer `1`, expected struct VariableCollection"},
  };
  expect_errors<VariableCollection>(cases);
}

TEST(VariableJson, ReadsAndWritesWithItsOmissions) {
  const RoundTrip cases[] = {
      {R"({"id":"v","name":"Size","collection":"c","kind":"Number",
           "values":{"m2":{"String":"x"},"m1":{"Number":5}},"description":"",
           "scopes":["WIDTH_HEIGHT"],"hidden_from_publishing":false})",
       R"({"id":"v","name":"Size","collection":"c","kind":"Number",)"
       R"("values":{"m1":{"Number":5.0},"m2":{"String":"x"}},"description":"",)"
       R"("scopes":["WIDTH_HEIGHT"],"hidden_from_publishing":false,"key":null})"},
      {R"json({"id":"v","name":"Fg","collection":"c","kind":{"Color":null},
           "values":{"B":{"Color":{"r":1,"g":0.5,"b":0,"a":1}},"a":{"Alias":"v2"},"c":{"Boolean":true}},
           "description":"d","scopes":[],"hidden_from_publishing":true,"key":"k",
           "code_syntax":{"iOS":"Color.fg","WEB":"var(--fg)"}})json",
       R"({"id":"v","name":"Fg","collection":"c","kind":"Color",)"
       R"("values":{"B":{"Color":{"r":1.0,"g":0.5,"b":0.0,"a":1.0}},"a":{"Alias":"v2"},)"
       R"("c":{"Boolean":true}},"description":"d","scopes":[],"hidden_from_publishing":true,)"
       R"json("key":"k","code_syntax":{"WEB":"var(--fg)","iOS":"Color.fg"}})json"},
      {R"(["v","n","c","Boolean",{},"",[],false])",
       R"({"id":"v","name":"n","collection":"c","kind":"Boolean","values":{},"description":"",)"
       R"("scopes":[],"hidden_from_publishing":false,"key":null})"},
  };
  expect_round_trips<Variable>(cases);
}

TEST(VariableJson, RefusesBadInput) {
  const std::string base =
      R"("id":"v","name":"n","collection":"c","description":"","scopes":[],"hidden_from_publishing":false)";
  const std::string web = "{" + base + R"(,"kind":"Number","values":{},"code_syntax":{"Web":"x"}})";
  const std::string kind = "{" + base + R"(,"kind":"number","values":{}})";
  const std::string number_text = "{" + base + R"(,"kind":"Number","values":{"m":{"Number":"5"}}})";
  const std::string bool_number = "{" + base + R"(,"kind":"Number","values":{"m":{"Boolean":1}}})";
  const std::string bare = "{" + base + R"(,"kind":"Number","values":{"m":"Number"}})";
  const std::string two =
      "{" + base + R"(,"kind":"Number","values":{"m":{"Number":1,"String":"a"}}})";
  const std::string unknown = "{" + base + R"(,"kind":"Number","values":{"m":{"Float":1}}})";
  const std::string alias = "{" + base + R"(,"kind":"Number","values":{"m":{"Alias":null}}})";
  const std::string syntax_value =
      "{" + base + R"(,"kind":"Number","values":{},"code_syntax":{"iOS":1}})";
  const std::string syntax_null =
      "{" + base + R"(,"kind":"Number","values":{},"code_syntax":null})";
  const Bad cases[] = {
      {web.c_str(), "unknown variant `Web`, expected one of `WEB`, `ANDROID`, `iOS`"},
      {kind.c_str(),
       "unknown variant `number`, expected one of `Color`, `Number`, `String`, `Boolean`"},
      {number_text.c_str(), "invalid type: string \"5\", expected f32"},
      {bool_number.c_str(), "invalid type: integer `1`, expected a boolean"},
      {bare.c_str(), "invalid type: unit variant, expected newtype variant"},
      {two.c_str(), "invalid value: map, expected map with a single key"},
      {unknown.c_str(),
       "unknown variant `Float`, expected one of `Color`, `Number`, `String`, `Boolean`, `Alias`"},
      {alias.c_str(), "invalid type: null, expected a string"},
      {syntax_value.c_str(), "invalid type: integer `1`, expected a string"},
      {syntax_null.c_str(), "invalid type: null, expected a map"},
      {R"({"id":"v","name":"n","collection":"c","kind":"Number","values":{},"scopes":[],"hidden_from_publishing":false})",
       "missing field `description`"},
      {R"({"id":"v","name":"n","collection":"c","kind":"Number","description":"","scopes":[],"hidden_from_publishing":false})",
       "missing field `values`"},
  };
  expect_errors<Variable>(cases);
}

TEST(VariableValue, EqualityIsByVariantAndValue) {
  EXPECT_EQ(VariableValue(0.0f), VariableValue(-0.0f));
  EXPECT_NE(VariableValue(std::nanf("")), VariableValue(std::nanf("")));
  EXPECT_NE(VariableValue(std::string("v")), VariableValue(Alias{"v"}));
  EXPECT_EQ(json_io::to_text(VariableValue(Alias{"v"})), R"({"Alias":"v"})");
}

TEST(NodeVariablesJson, ReadsAndWritesBothMapsInKeyOrder) {
  const RoundTrip cases[] = {
      {R"({"bindings":{},"modes":{}})", R"({"bindings":{},"modes":{}})"},
      {R"({"modes":{"c2":"dark","c1":"light"},"bindings":{"width":"v1","B":"v2"},"x":0})",
       R"({"bindings":{"B":"v2","width":"v1"},"modes":{"c1":"light","c2":"dark"}})"},
      {R"([{"opacity":"v"},{}])", R"({"bindings":{"opacity":"v"},"modes":{}})"},
  };
  expect_round_trips<NodeVariables>(cases);
}

TEST(NodeVariablesJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"bindings":{}})", "missing field `modes`"},
      {R"({"modes":{}})", "missing field `bindings`"},
      {R"({"bindings":{"w":1},"modes":{}})", "invalid type: integer `1`, expected a string"},
      {R"({"bindings":[],"modes":{}})", "invalid type: sequence, expected a map"},
      {R"([{}])", "invalid length 1, expected struct NodeVariables with 2 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct NodeVariables"},
  };
  expect_errors<NodeVariables>(cases);
}

TEST(NodeVariables, EmptyWhenBothMapsAre) {
  EXPECT_TRUE(NodeVariables{}.is_empty());
  EXPECT_FALSE((NodeVariables{{{"w", "v"}}, {}}.is_empty()));
  EXPECT_FALSE((NodeVariables{{}, {{"c", "m"}}}.is_empty()));
  EXPECT_NE((NodeVariables{{{"w", "v"}}, {}}), (NodeVariables{{}, {{"w", "v"}}}));
}

}  // namespace
}  // namespace quadrel_doc::variables
