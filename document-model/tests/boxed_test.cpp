#include "quadrel_doc/boxed.hpp"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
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

// Copies share one block; the first write through either gives the writer a block of its own and
// leaves the other copy as it was.
TEST(Boxed, CopiesShareUntilOneIsWritten) {
  Boxed<std::vector<int>> a = std::vector<int>{1, 2};
  Boxed<std::vector<int>> b = a;
  EXPECT_TRUE(b.shares_with(a));
  EXPECT_EQ(std::as_const(b)->size(), 2u);  // reading does not copy
  EXPECT_TRUE(b.shares_with(a));
  b->push_back(3);
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_EQ(*std::as_const(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(*std::as_const(b), (std::vector<int>{1, 2, 3}));
  // Assigning a value to a shared box replaces its block, not the shared one.
  Boxed<std::vector<int>> c = a;
  c = std::vector<int>{9};
  EXPECT_EQ(*std::as_const(a), (std::vector<int>{1, 2}));
  EXPECT_TRUE(c == std::vector<int>{9});
  // Equal values in different blocks are equal; a move takes the block along.
  Boxed<std::vector<int>> d = std::vector<int>{1, 2};
  EXPECT_TRUE(d == a);
  Boxed<std::vector<int>> e = a;
  Boxed<std::vector<int>> moved = std::move(e);
  EXPECT_TRUE(moved.shares_with(a));
  // An empty box has no block to share.
  const Boxed<std::vector<int>> empty;
  const Boxed<std::vector<int>> empty_copy = empty;
  EXPECT_FALSE(empty_copy.has_value());
  EXPECT_FALSE(empty_copy.shares_with(empty));

  BoxedOptional<std::string> link = std::string("https://a");
  BoxedOptional<std::string> link_copy = link;
  EXPECT_TRUE(link_copy.shares_with(link));
  EXPECT_EQ(std::as_const(link_copy)->size(), 9u);
  EXPECT_TRUE(link_copy.shares_with(link));
  *link_copy += "/b";
  EXPECT_EQ(*std::as_const(link), "https://a");
  EXPECT_EQ(*std::as_const(link_copy), "https://a/b");
  BoxedOptional<std::string> taken = link;
  const std::string out = *std::move(taken);
  EXPECT_EQ(out, "https://a");
  EXPECT_EQ(*std::as_const(link), "https://a");
  const BoxedOptional<std::string> none;
  const BoxedOptional<std::string> none_copy = none;
  EXPECT_FALSE(none_copy.has_value());
  EXPECT_FALSE(none_copy.shares_with(none));
}

TEST(CowVector, ReadsAsAVectorAndSharesUntilWritten) {
  const CowVector<int> empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_TRUE(empty == std::vector<int>{});
  const CowVector<int> from_empty = std::vector<int>{};
  EXPECT_FALSE(from_empty.shares_with(empty));  // no block for an empty list

  CowVector<int> a = {1, 2, 3};
  CowVector<int> b = a;
  EXPECT_TRUE(b.shares_with(a));
  EXPECT_EQ(std::as_const(b)[1], 2);
  EXPECT_EQ(b.size(), 3u);
  const std::vector<int>& as_vector = b;
  EXPECT_EQ(as_vector, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(b.shares_with(a));

  // A position taken by const access stays right when the write copies the block first.
  b.insert(b.cbegin() + 1, 9);
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_EQ(b.vec(), (std::vector<int>{1, 9, 2, 3}));
  EXPECT_EQ(a.vec(), (std::vector<int>{1, 2, 3}));

  CowVector<int> c = a;
  c.erase(c.cbegin());
  EXPECT_EQ(c.vec(), (std::vector<int>{2, 3}));
  CowVector<int> d = a;
  EXPECT_EQ(erase(d, 2), 1u);
  EXPECT_EQ(erase_if(d, [](int v) { return v > 2; }), 1u);
  EXPECT_EQ(d.vec(), (std::vector<int>{1}));
  CowVector<int> e = a;
  for (int& v : e) v *= 10;
  EXPECT_EQ(e.vec(), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(a.vec(), (std::vector<int>{1, 2, 3}));

  CowVector<int> f = a;
  f.clear();
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(a.size(), 3u);
  f = std::vector<int>{1, 2, 3};
  EXPECT_TRUE(f == a);
  EXPECT_FALSE(f.shares_with(a));
  CowVector<int> moved = std::move(b);
  EXPECT_EQ(moved.vec(), (std::vector<int>{1, 9, 2, 3}));

  EXPECT_EQ(json_io::to_text(a), "[1,2,3]");
  Result<CowVector<int>> back = json_io::read_text<CowVector<int>>("[4,5]");
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == (std::vector<int>{4, 5}));
}

TEST(StringMap, CopiesShareUntilOneIsWritten) {
  StringMap m{{"zefra", "{}"}, {"zefra.kind", "rectangle"}};
  StringMap copy = m;
  EXPECT_TRUE(copy == m);
  EXPECT_EQ(std::as_const(copy).find("zefra")->second, "{}");
  EXPECT_EQ(&*std::as_const(copy).begin(), &*std::as_const(m).begin());  // one block

  copy["zefra.kind"] = "ellipse";
  EXPECT_NE(&*std::as_const(copy).begin(), &*std::as_const(m).begin());
  EXPECT_EQ(m.at("zefra.kind"), "rectangle");
  EXPECT_EQ(std::as_const(copy).at("zefra.kind"), "ellipse");

  StringMap erased = m;
  erased.erase(std::as_const(erased).find("zefra"));
  EXPECT_EQ(erased.size(), 1u);
  EXPECT_EQ(m.size(), 2u);
  StringMap cleared = m;
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(m.size(), 2u);
}

// A node's copy (a journal before-image) shares its lists, paints, plug-in data and boxed
// groups; writing the node leaves the copy as it was.
TEST(Boxed, NodeCopiesShareTheirPartsAndWritesLeaveTheCopy) {
  node::Node n = node::Node::make(NodeId{5}, node::NodeKind::Text{});
  n.fills = {paint::Paint{paint::Solid{{1, 0, 0, 1}}}};
  n.stroke.paints = {paint::Paint{paint::Solid{{0, 0, 1, 1}}}};
  n.plugin_data["zefra.kind"] = "text";
  n.children = {NodeId{6}};
  n.kind.get_if<node::NodeKind::Text>()->props.content = "Hello";
  const node::Node image = n;
  EXPECT_TRUE(image.fills.shares_with(n.fills));
  EXPECT_TRUE(image.stroke.paints.shares_with(n.stroke.paints));
  EXPECT_TRUE(image.children.shares_with(n.children));
  EXPECT_TRUE(image == n);

  n.fills[0].opacity = 0.5f;
  n.stroke.paints.clear();
  n.plugin_data["zefra.kind"] = "note";
  n.children.push_back(NodeId{7});
  n.kind.get_if<node::NodeKind::Text>()->props.content = "Bye";
  EXPECT_EQ(image.fills[0].opacity, 1.0f);
  EXPECT_EQ(image.stroke.paints.size(), 1u);
  EXPECT_EQ(image.plugin_data.at("zefra.kind"), "text");
  EXPECT_EQ(image.children.vec(), (std::vector<NodeId>{NodeId{6}}));
  EXPECT_EQ(image.kind.get_if<node::NodeKind::Text>()->props.content, "Hello");
  EXPECT_FALSE(image == n);

  // Frame properties are reached for writing through the kind's box as well.
  node::Node frame = node::Node::make(NodeId{8}, node::NodeKind::Frame{});
  const node::Node frame_image = frame;
  node::frame_props(frame)->clips_content = !node::frame_props(frame_image)->clips_content;
  EXPECT_FALSE(frame_image == frame);
}

// Copies are read on several threads while the original is written on this one: every reader
// sees the value its copy was made with.
TEST(Boxed, SharedCopiesReadOnThreadsWhileTheOriginalIsWritten) {
  node::Node n = node::Node::make(NodeId{1}, node::NodeKind::Rectangle{});
  n.fills = {paint::Paint{paint::Solid{{1, 0, 0, 1}}}};
  n.plugin_data["zefra"] = std::string(64, 'x');
  n.name = "Base";
  const node::Node base = n;
  std::vector<std::thread> readers;
  std::vector<int> mismatches(4, 0);
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    readers.emplace_back([&base, &mismatches, t] {
      for (int i = 0; i < 2000; ++i) {
        const node::Node copy = base;
        if (copy.fills.size() != 1 || copy.fills[0].opacity != 1.0f ||
            copy.plugin_data.at("zefra").size() != 64) {
          ++mismatches[t];
        }
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    n.fills[0].opacity = static_cast<float>(i) / 4000.0f;
    n.plugin_data["zefra"] = std::to_string(i);
    n = base;
  }
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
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
