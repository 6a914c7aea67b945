#include "quadrel_doc/json_io.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace quadrel_doc::json_io {
namespace {

Value P(std::string_view text) { return Value::parse(text); }

template <class T>
std::string read_error(std::string_view text) {
  Result<T> r = read<T>(P(text));
  return r ? std::string("<ok>") : r.error();
}

TEST(JsonIoMessages, FoundValuesAreNamedAsTheConventionsSay) {
  struct Case {
    const char* json;
    const char* found;
  } cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"256", "integer `256`"},
      {"-3", "integer `-3`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"1.5", "floating point `1.5`"},
      {"2.0", "floating point `2.0`"},
      {"1e300", "floating point `1e300`"},
      {"0.0001", "floating point `0.0001`"},
      {"\"ab\\\"c\\n\"", "string \"ab\\\"c\\n\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(describe(P(c.json)), c.found);
  }
}

TEST(JsonIoScalars, ReadsAndRejectsByType) {
  struct Case {
    const char* json;
    std::string f32, u8, boolean, string;
  } cases[] = {
      {"1", "<ok>", "<ok>", "invalid type: integer `1`, expected a boolean",
       "invalid type: integer `1`, expected a string"},
      {"256", "<ok>", "invalid value: integer `256`, expected u8", "invalid type: integer `256`, expected a boolean",
       "invalid type: integer `256`, expected a string"},
      {"-1", "<ok>", "invalid value: integer `-1`, expected u8", "invalid type: integer `-1`, expected a boolean",
       "invalid type: integer `-1`, expected a string"},
      {"1.5", "<ok>", "invalid type: floating point `1.5`, expected u8",
       "invalid type: floating point `1.5`, expected a boolean",
       "invalid type: floating point `1.5`, expected a string"},
      {"null", "invalid type: null, expected f32", "invalid type: null, expected u8",
       "invalid type: null, expected a boolean", "invalid type: null, expected a string"},
      {"\"x\"", "invalid type: string \"x\", expected f32", "invalid type: string \"x\", expected u8",
       "invalid type: string \"x\", expected a boolean", "<ok>"},
      {"true", "invalid type: boolean `true`, expected f32", "invalid type: boolean `true`, expected u8",
       "<ok>", "invalid type: boolean `true`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(read_error<float>(c.json), c.f32);
    EXPECT_EQ(read_error<std::uint8_t>(c.json), c.u8);
    EXPECT_EQ(read_error<bool>(c.json), c.boolean);
    EXPECT_EQ(read_error<std::string>(c.json), c.string);
  }
}

TEST(JsonIoScalars, IntegerRangesPerType) {
  EXPECT_EQ(read_error<std::uint32_t>("4294967295"), "<ok>");
  EXPECT_EQ(read_error<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_error<std::int32_t>("-2147483648"), "<ok>");
  EXPECT_EQ(read_error<std::int32_t>("-2147483649"),
            "invalid value: integer `-2147483649`, expected i32");
  EXPECT_EQ(read_error<std::uint64_t>("18446744073709551615"), "<ok>");
  EXPECT_EQ(read_error<std::int64_t>("9223372036854775808"),
            "invalid value: integer `9223372036854775808`, expected i64");
  EXPECT_EQ(read_error<std::uint64_t>("-1"), "invalid value: integer `-1`, expected u64");
}

TEST(JsonIoScalars, F32RoundsToNearest) {
  EXPECT_EQ(*read<float>(P("0.1")), 0.1f);
  EXPECT_EQ(*read<float>(P("16777217")), 16777216.0f);  // ties to even
  EXPECT_EQ(*read<float>(P("3.4028235e38")), std::numeric_limits<float>::max());
  // Just below the overflow threshold still rounds to the largest finite f32.
  EXPECT_EQ(*read<float>(P("3.4028235677973362e38")), std::numeric_limits<float>::max());
  EXPECT_EQ(*read<float>(P("1e39")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*read<float>(P("-1e39")), -std::numeric_limits<float>::infinity());
}

TEST(JsonIoText, F32IsShortestWithAFractionOrExponent) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {2.0f, "2.0"},       {0.1f, "0.1"},         {-0.0f, "-0.0"},         {0.0f, "0.0"},
      {1.5f, "1.5"},       {100.0f, "100.0"},     {1e-7f, "1e-7"},         {0.00012f, "0.00012"},
      {1e13f, "1e13"},     {1234567.0f, "1234567.0"}, {3.4028235e38f, "3.4028235e38"},
      {16777216.0f, "16777216.0"}, {1.0e-45f, "1e-45"}, {123.456f, "123.456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_text(c.value), c.text);
    EXPECT_EQ(*read<float>(P(c.text)), c.value);
  }
}

// Non-finite numbers must never make a stored record unreadable.
TEST(JsonIoText, NonFiniteNumbersWriteAsReadableNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(to_text(inf), "1e39");
  EXPECT_EQ(to_text(-inf), "-1e39");
  EXPECT_EQ(to_text(std::nanf("")), "0.0");
  EXPECT_EQ(*read<float>(P(to_text(inf))), inf);
  EXPECT_EQ(*read<float>(P(tree_f32(-inf).dump())), -inf);
  EXPECT_EQ(*read<float>(tree_f32(std::nanf(""))), 0.0f);
  const double dinf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(*read<double>(P(to_text(dinf))), std::numeric_limits<double>::max());
  EXPECT_EQ(*read<double>(P(tree_f64(-dinf).dump())), -std::numeric_limits<double>::max());
}

TEST(JsonIoTree, F32IsWidenedToDouble) {
  EXPECT_EQ(tree_f32(0.1f).dump(), "0.10000000149011612");
  EXPECT_EQ(*read<float>(tree_f32(0.1f)), 0.1f);
}

TEST(JsonIoText, StringsAreEscapedAndInvalidUtf8Replaced) {
  EXPECT_EQ(to_text(std::string("a\"b\\c\n\x01/\xC3\xA9")), "\"a\\\"b\\\\c\\n\\u0001/\xC3\xA9\"");
  EXPECT_EQ(to_text(std::string("a\xFF" "b")), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_EQ(to_text(std::string("\xE2\x82")), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(tree_string("x\xC0\xAFy").get<std::string>(), "x\xEF\xBF\xBDy");
  // What the writer made always parses.
  EXPECT_TRUE(parse(to_text(std::string("\xED\xA0\x80 \xF4\x90\x80\x80"))).ok());
}

TEST(JsonIoContainers, ListsOptionalsMapsAndArrays) {
  EXPECT_EQ(to_text(std::vector<float>{1, 2.5f}), "[1.0,2.5]");
  EXPECT_EQ(to_text(std::optional<std::string>{}), "null");
  EXPECT_EQ(to_text(std::map<std::string, std::string>{{"a", "1"}, {"B", "2"}}),
            "{\"B\":\"2\",\"a\":\"1\"}");
  EXPECT_FALSE(read<std::optional<float>>(P("null"))->has_value());
  EXPECT_EQ(read_error<std::vector<float>>("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(read_error<std::vector<float>>("[1,\"a\"]"),
            "invalid type: string \"a\", expected f32");
  using StrMap = std::map<std::string, std::string>;
  EXPECT_EQ(read_error<StrMap>("[]"),
            "invalid type: sequence, expected a map");
  using Radii = std::array<float, 4>;
  EXPECT_EQ(read_error<Radii>("[1,2,3,4]"), "<ok>");
  EXPECT_EQ(read_error<Radii>("[1,2,3]"), "invalid length 3, expected an array of length 4");
  EXPECT_EQ(read_error<Radii>("[1,2,3,4,5]"), "invalid length 5, expected fewer elements in array");
  EXPECT_EQ(read_error<Radii>("{}"), "invalid type: map, expected an array of length 4");
}

// A small record and enumerations exercising the struct and variant rules.
struct Rec {
  std::uint32_t id = 0;
  std::string name;
  float opacity = 1;
  bool visible = true;
};
constexpr Field<Rec> kRecFields[] = {
    field<&Rec::id>("id"),
    field<&Rec::name>("name"),
    field<&Rec::opacity>("opacity", Optional),
    field<&Rec::visible>("visible", Optional),
};
void read_into(const Value& v, Rec& out) { read_struct(v, "Rec", kRecFields, out); }

TEST(JsonIoStruct, ObjectAndPositionalForms) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: reads
  } cases[] = {
      {R"({"id":1,"name":"a"})", nullptr},
      {R"({"id":1,"name":"a","zzz":[1,2]})", nullptr},
      {R"({"name":"a"})", "missing field `id`"},
      {R"({})", "missing field `id`"},
      {R"({"id":1})", "missing field `name`"},
      // Members are read in byte order of keys: "id" fails before "opacity".
      {R"({"opacity":"x","id":"y"})", "invalid type: string \"y\", expected u32"},
      {R"({"ID":1,"name":"a"})", "missing field `id`"},
      {R"([1,"a"])", nullptr},
      {R"([1,"a",0.5,false])", nullptr},
      {R"([1])", "invalid length 1, expected struct Rec with 4 elements"},
      {R"([])", "invalid length 0, expected struct Rec with 4 elements"},
      {R"([1,"a",0.5,false,1])", "invalid length 5, expected fewer elements in array"},
      {R"([1,2])", "invalid type: integer `2`, expected a string"},
      {R"("x")", "invalid type: string \"x\", expected struct Rec"},
      {R"(null)", "invalid type: null, expected struct Rec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<Rec> r = read<Rec>(P(c.json));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
    }
  }
  Rec r = *read<Rec>(P(R"([7,"n"])"));
  EXPECT_EQ(r.id, 7u);
  EXPECT_EQ(r.opacity, 1.0f);
  EXPECT_TRUE(r.visible);
}

TEST(JsonIoStruct, ReadingReplacesTheOutputWhole) {
  // Both forms leave out the optional members; what the output held before must not show through.
  for (const char* json : {R"({"id":1,"name":"a"})", R"([1,"a"])"}) {
    SCOPED_TRACE(json);
    Rec r{9, "old", 0.25f, false};
    read_into(P(json), r);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.name, "a");
    EXPECT_EQ(r.opacity, 1.0f);
    EXPECT_TRUE(r.visible);
  }
}

constexpr std::string_view kTwo[] = {"Min", "Max"};
constexpr std::string_view kThree[] = {"A", "B", "C"};
constexpr std::string_view kOne[] = {"Only"};

TEST(JsonIoEnum, UnitVariantsAndTheirErrors) {
  struct Case {
    const char* json;
    std::span<const std::string_view> names;
    const char* result;  // variant name or error
  } cases[] = {
      {R"("Max")", kTwo, "Max"},
      {R"({"Min":null})", kTwo, "Min"},
      {R"("max")", kTwo, "unknown variant `max`, expected `Min` or `Max`"},
      {R"("D")", kThree, "unknown variant `D`, expected one of `A`, `B`, `C`"},
      {R"("X")", kOne, "unknown variant `X`, expected `Only`"},
      {R"({})", kTwo, "invalid value: map, expected map with a single key"},
      {R"({"Min":null,"Max":null})", kTwo, "invalid value: map, expected map with a single key"},
      {R"(1)", kTwo, "invalid type: integer `1`, expected string or map"},
      {R"(null)", kTwo, "invalid type: null, expected string or map"},
      {R"({"Min":1})", kTwo, "invalid type: integer `1`, expected unit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string got;
    try {
      got = c.names[read_unit_enum(P(c.json), c.names)];
    } catch (const ReadError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.result);
  }
}

TEST(JsonIoEnum, VariantsWithData) {
  auto err = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const ReadError& e) {
      return e.what();
    }
    return "<ok>";
  };
  const Variant bare{0, nullptr};
  EXPECT_EQ(err([&] { expect_newtype(bare); }),
            "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(err([&] { expect_struct(bare); }),
            "invalid type: unit variant, expected struct variant");
  const Value one = 1;
  EXPECT_EQ(err([&] { expect_struct(Variant{0, &one}); }),
            "invalid type: integer `1`, expected struct variant");
  auto tuple = [&](const char* json) {
    Value v = P(json);
    return err([&] {
      read_tuple_variant(Variant{0, &v}, "T::Pair", 2, [](std::size_t, const Value& e) {
        (void)read_f32(e);
      });
    });
  };
  EXPECT_EQ(tuple("[1,2]"), "<ok>");
  EXPECT_EQ(tuple("[1]"), "invalid length 1, expected tuple variant T::Pair with 2 elements");
  EXPECT_EQ(tuple("[1,2,3]"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(tuple("[]"), "invalid type: unit value, expected tuple variant T::Pair");
  EXPECT_EQ(tuple("{}"), "invalid type: map, expected tuple variant");
  EXPECT_EQ(err([&] { read_tuple_variant(bare, "T::Pair", 2, [](std::size_t, const Value&) {}); }),
            "invalid type: unit variant, expected tuple variant");
}

TEST(JsonIoText, WriterPlacesCommas) {
  std::string out;
  TextWriter w(out);
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.u64(1);
  w.i64(-2);
  w.begin_object();
  w.end_object();
  w.null();
  w.end_array();
  w.key("b");
  w.boolean(false);
  w.end_object();
  EXPECT_EQ(out, R"({"a":[1,-2,{},null],"b":false})");
}

TEST(JsonIoParse, ReportsSyntaxErrorsAndKeepsTheLastRepeatedKey) {
  EXPECT_FALSE(parse("{").ok());
  EXPECT_FALSE(parse("{").error().empty());
  EXPECT_EQ((*parse(R"({"a":1,"a":2})"))["a"], 2);
  // A number beyond the f64 range is an error, not a crash.
  EXPECT_FALSE(parse("[1e309]").ok());
}

TEST(JsonIoParse, RefusesTextAfterTheValueANulByteIncluded) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"123 x", "parse error at line 1, column 5: syntax error while parsing value - invalid "
                "literal; last read: '123 x'; expected end of input"},
      {"[1]]", "parse error at line 1, column 4: syntax error while parsing value - unexpected "
               "']'; expected end of input"},
      // A reader of a buffer with a length stops at the NUL byte if it takes it for the end.
      {"123\0"s, "parse error at line 1, column 4: syntax error while parsing value - invalid "
                 "literal; last read: '123<U+0000>'; expected end of input"},
      {"{\"a\":1}\n \0{}"s, "parse error at line 2, column 2: syntax error while parsing value - "
                           "invalid literal; last read: '1}<U+000A> <U+0000>'; expected end of "
                           "input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).error(), c.error);
    EXPECT_EQ(parse(c.text, RejectDuplicates{}).error(), c.error);
  }
  // A NUL inside a string keeps the library's own message, and whitespace may follow a value.
  EXPECT_NE(parse("\"a\0\""s).error().find("control character U+0000"), std::string::npos);
  EXPECT_TRUE(parse(" [1] \n\t").ok());
}

TEST(JsonIoParse, BuildsTheSameTreeAsTheLibrary) {
  const char* texts[] = {
      "null", "true", "-3", "18446744073709551615", "2.5", R"("t\u00e9")", "[]", "{}",
      R"([1, [2, [3, {"a": []}]], {"b": {"c": [null, false]}}, "end"])",
      R"({"x": {"y": [1, 2], "z": {}}, "w": [[], [{}], {"v": 1}], "u": 0.125})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    quadrel_doc::Result<Value> v = parse(text);
    ASSERT_TRUE(v.ok()) << v.error();
    EXPECT_EQ(*v, Value::parse(text));
    EXPECT_EQ(v->type(), Value::parse(text).type());
  }
}

TEST(JsonIoParse, DuplicateCheckCoversOnlyTheAskedDepthAndKeys) {
  constexpr std::string_view kAB[] = {"a", "b"};
  struct Case {
    std::string text;
    int depth;
    std::span<const std::string_view> keys;
    std::optional<std::string> error;
  } cases[] = {
      {R"({"a":1,"a":2})", 1, {}, "duplicate field `a`"},
      {R"({"x":{"a":1,"a":2}})", 1, {}, std::nullopt},
      {R"({"x":[{"a":1,"a":2}]})", 0, {}, "duplicate field `a`"},
      {R"({"x":[{"a":1,"a":2}]})", 3, {}, "duplicate field `a`"},
      {R"({"c":1,"c":2,"a":1})", 1, kAB, std::nullopt},
      {R"({"c":1,"b":2,"b":3})", 1, kAB, "duplicate field `b`"},
      {R"({"a":1,"x":{"a":2}})", 0, {}, std::nullopt},
      {std::string(127, '[') + std::string(127, ']'), 0, {}, std::nullopt},
      {std::string(128, '[') + std::string(128, ']'), 0, {}, "recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Result<Value> v = parse(c.text, RejectDuplicates{c.depth, c.keys});
    EXPECT_EQ(v.ok(), !c.error);
    if (c.error) {
      EXPECT_EQ(v.error(), *c.error);
    }
  }
  // Text that is not JSON fails as json_io::parse fails.
  EXPECT_EQ(parse("{", RejectDuplicates{}).error(), parse("{").error());
}

Result<Value> parse_all_unique(std::string_view text) { return parse(text, RejectDuplicates{}); }

TEST(JsonIoParse, DuplicateCheckLeavesSiblingsAndChildrenAlone) {
  // The same key in sibling objects, and in an object and its child, is no repetition.
  Result<Value> ok = parse_all_unique(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ((*ok)["b"][1]["a"], 2);
  // An escaped key that reads as an earlier one is a repetition.
  EXPECT_EQ(parse_all_unique(R"({"ab":1,"a\u0062":2})").error(),
            "duplicate field `ab`");
  EXPECT_EQ(parse_all_unique(R"({"a":1,)").error(),
            parse(R"({"a":1,)").error());
  EXPECT_EQ(parse_all_unique(std::string(200, '[') + std::string(200, ']')).error(),
            "recursion limit exceeded");
}

TEST(JsonIoParse, RefusesNestingOf128LevelsOrMore) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(127)).ok());
  EXPECT_EQ(parse(nested(128)).error(), "recursion limit exceeded");
  EXPECT_EQ(parse(nested(100000)).error(), "recursion limit exceeded");
}

}  // namespace
}  // namespace quadrel_doc::json_io
