#include "quadrel_doc/node_id.hpp"

#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc {
namespace {

TEST(NodeIdJson, ReadsEveryU64AndWritesPlainDecimal) {
  for (const char* text : {"0", "42", "18446744073709551615"}) {
    SCOPED_TRACE(text);
    Result<NodeId> id = json_io::read_text<NodeId>(text);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(json_io::to_text(*id), text);
    EXPECT_EQ(to_tree(*id).dump(), text);
  }
}

TEST(NodeIdJson, RejectsWhatIsNotAnUnsignedInteger) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"1.0", "invalid type: floating point `1.0`, expected u64"},
      {"18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"\"7\"", "invalid type: string \"7\", expected u64"},
      {"null", "invalid type: null, expected u64"},
      {"[7]", "invalid type: sequence, expected u64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<NodeId> id = json_io::read_text<NodeId>(c.json);
    ASSERT_FALSE(id);
    EXPECT_EQ(id.error(), c.error);
  }
}

TEST(NodeId, OrdersHashesAndPrintsAsItsNumber) {
  EXPECT_LT(NodeId{2}, NodeId{10});
  EXPECT_EQ(to_string(NodeId{42}), "NodeId(42)");
  std::ostringstream os;
  os << NodeId{18446744073709551615u};
  EXPECT_EQ(os.str(), "NodeId(18446744073709551615)");
  std::unordered_set<NodeId> set{NodeId{1}, NodeId{1}, NodeId{2}};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace quadrel_doc
