#include "quadrel_doc/boxed.hpp"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/node.hpp"
#include "quadrel_doc/string_map.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc {
namespace boxed_test {
namespace {

TEST(BoxedOptional, BehavesAsTheOptionalItStandsFor) {
  BoxedOptional<std::string> none;
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == std::nullopt);
  EXPECT_TRUE(none == std::optional<std::string>{});
  EXPECT_FALSE(none == std::string());
  EXPECT_EQ(none.value_or("fallback"), "fallback");
  EXPECT_THROW(static_cast<void>(none.value()), std::bad_optional_access);
  EXPECT_EQ(std::optional<std::string>(none), std::nullopt);

  // An empty value is a value, as with std::optional.
  BoxedOptional<std::string> empty_text = std::string();
  EXPECT_TRUE(empty_text.has_value());
  EXPECT_FALSE(empty_text == none);

  BoxedOptional<std::string> link = std::optional<std::string>("https://a");
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, "https://a");
  EXPECT_EQ(link->size(), 9u);
  EXPECT_TRUE(link == "https://a");
  EXPECT_TRUE(link == std::optional<std::string>("https://a"));

  BoxedOptional<std::string> copy = link;
  *copy += "/b";
  EXPECT_EQ(*link, "https://a");
  EXPECT_FALSE(copy == link);
  copy = link;
  EXPECT_TRUE(copy == link);

  copy = std::optional<std::string>();
  EXPECT_FALSE(copy);
  copy.emplace(3, 'x');
  EXPECT_EQ(*copy, "xxx");
  copy = std::nullopt;
  EXPECT_FALSE(copy);

  BoxedOptional<std::string> moved = std::move(link);
  EXPECT_EQ(*moved, "https://a");
}

TEST(Boxed, ReadsAsTheDefaultUntilWrittenAndComparesByValue) {
  const Boxed<std::vector<int>> empty;
  EXPECT_FALSE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  Boxed<std::vector<int>> written;
  written->push_back(1);
  EXPECT_TRUE(written.has_value());
  EXPECT_FALSE(written == empty);

  // A stored default equals an empty box: only the value counts.
  Boxed<std::vector<int>> stored_default = std::vector<int>{};
  EXPECT_TRUE(stored_default.has_value());
  EXPECT_TRUE(stored_default == empty);
  EXPECT_TRUE(stored_default == std::vector<int>{});

  Boxed<std::vector<int>> copy = written;
  copy->push_back(2);
  EXPECT_EQ(written->size(), 1u);
  const std::vector<int>& as_value = copy;
  EXPECT_EQ(as_value, (std::vector<int>{1, 2}));

  copy.reset();
  EXPECT_FALSE(copy.has_value());
  EXPECT_TRUE(copy == empty);
}

TEST(StringMap, KeepsKeyOrderAndAgreesWithStdMap) {
  StringMap m;
  m["zefra.kind"] = "rectangle";
  m.emplace("zefra", "{}");
  m.insert_or_assign("B", "upper before lower");
  EXPECT_FALSE(m.emplace("zefra", "again").second);
  EXPECT_EQ(m.at("zefra"), "{}");

  const std::map<std::string, std::string> same{
      {"B", "upper before lower"}, {"zefra", "{}"}, {"zefra.kind", "rectangle"}};
  EXPECT_TRUE(m == same);
  EXPECT_TRUE(m == StringMap(same));
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "zefra", "zefra.kind"}));

  EXPECT_EQ(m.count("zefra.kind"), 1u);
  EXPECT_EQ(m.find("zefra.geometry"), m.end());
  EXPECT_THROW(static_cast<void>(m.at("zefra.geometry")), std::out_of_range);
  EXPECT_EQ(m.erase("B"), 1u);
  EXPECT_EQ(m.erase("B"), 0u);
  m.erase(m.find("zefra"));
  EXPECT_TRUE(m == (StringMap{{"zefra.kind", "rectangle"}}));
  EXPECT_FALSE(m == same);
}

TEST(StringMap, CopiesDeeplyMovesTheBlockAndKeepsOrderThroughGrowthAndErasure) {
  StringMap empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty.find("a"), empty.end());
  EXPECT_TRUE(empty == StringMap{});
  EXPECT_EQ(erase_if(empty, [](const auto&) { return true; }), 0u);

  // Inserted out of order, with long texts, across several growths of the block.
  StringMap m;
  std::map<std::string, std::string> expected;
  for (int i = 9; i >= 0; --i) {
    const std::string key = "key " + std::to_string((i * 7) % 10);
    const std::string value(40, static_cast<char>('a' + i));
    m[key] = value;
    expected[key] = value;
  }
  EXPECT_TRUE(m == expected);

  StringMap copy = m;
  copy["key 3"] = "changed";
  copy.erase("key 0");
  EXPECT_TRUE(m == expected);
  EXPECT_FALSE(copy == m);
  copy = m;
  EXPECT_TRUE(copy == m);

  StringMap moved = std::move(copy);
  EXPECT_TRUE(moved == expected);
  copy = std::move(moved);
  EXPECT_TRUE(copy == expected);

  EXPECT_EQ(erase_if(copy, [](const auto& e) { return e.first < "key 5"; }), 5u);
  std::erase_if(expected, [](const auto& e) { return e.first < "key 5"; });
  EXPECT_TRUE(copy == expected);
  copy.erase(copy.begin());
  copy.clear();
  EXPECT_TRUE(copy.empty());
  copy["again"] = "1";
  EXPECT_TRUE(copy == (StringMap{{"again", "1"}}));

  copy = std::map<std::string, std::string>{};
  EXPECT_TRUE(copy.empty());
}

TEST(StringMap, ReadsAndWritesAsAMapOfText) {
  const std::map<std::string, std::string> plain{{"b", "2"}, {"a", "\xC3\xA9"}, {"", ""}};
  const StringMap flat = plain;
  EXPECT_EQ(json_io::to_text(flat), json_io::to_text(plain));
  EXPECT_EQ(json_io::to_tree(flat), json_io::to_tree(plain));

  Result<StringMap> back = json_io::read_text<StringMap>(json_io::to_text(plain));
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == plain);

  for (const char* text : {R"({"a":1})", R"(["a"])", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(testing::read_error<StringMap>(text),
              (testing::read_error<std::map<std::string, std::string>>(text)));
  }
}

TEST(NodeKind, LargeKindsStayOutOfLineAndCopyDeeply) {
  using node::NodeKind;
  static_assert(sizeof(NodeKind) <= 48);

  NodeKind text = NodeKind::Text{};
  ASSERT_TRUE(text.is<NodeKind::Text>());
  EXPECT_EQ(text.tag(), NodeKind::Tag::Text);
  text.get_if<NodeKind::Text>()->props.content = "Hello";
  NodeKind copy = text;
  copy.get_if<NodeKind::Text>()->props.content = "Bye";
  EXPECT_EQ(text.get_if<NodeKind::Text>()->props.content, "Hello");
  EXPECT_FALSE(copy == text);
  EXPECT_EQ(copy.get_if<NodeKind::Frame>(), nullptr);

  const NodeKind star = NodeKind::Star{5, 0.5f};
  EXPECT_TRUE(star.is<NodeKind::Star>());
  EXPECT_FALSE(star.is<NodeKind::Text>());
  EXPECT_EQ(star.get_if<NodeKind::Star>()->count, 5u);
  EXPECT_EQ(json_io::to_text(NodeKind(NodeKind::Frame{})), R"({"Frame":{}})");
}

}  // namespace
}  // namespace boxed_test
}  // namespace quadrel_doc
