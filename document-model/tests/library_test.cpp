#include "quadrel_doc/library.hpp"

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::library {
namespace {

using testing::Bad;
using testing::expect_errors;
using testing::expect_round_trips;
using testing::read_ok;
using testing::RoundTrip;

TEST(LibraryStateJson, ReadsAndWritesEveryKey) {
  const RoundTrip cases[] = {
      {R"({"enabled":[],"external":{}})", R"({"published":null,"enabled":[],"external":{}})"},
      {R"({"published":null,"enabled":[{"version":0,"name":"Icons","id":"L1","x":1}],
           "external":{"z":{"library_id":"L1","version":4294967295,"kind":"VariableCollection"},
                       "a":{"library_id":"L2","version":2,"kind":{"Style":null},"node":7,
                            "local_key":"S:1"}}})",
       R"({"published":null,"enabled":[{"id":"L1","name":"Icons","version":0}],)"
       R"("external":{"a":{"library_id":"L2","version":2,"kind":"Style","node":7,"local_key":"S:1"},)"
       R"("z":{"library_id":"L1","version":4294967295,"kind":"VariableCollection","node":null,)"
       R"("local_key":null}}})"},
      {R"({"published":{"published_at":"2024-05-01T10:00:00Z","description":"",
           "version":3,"name":"Kit","library_id":"K"},"enabled":[["L","n",1]],"external":{}})",
       R"({"published":{"library_id":"K","name":"Kit","version":3,"description":"",)"
       R"("published_at":"2024-05-01T10:00:00Z"},"enabled":[{"id":"L","name":"n","version":1}],)"
       R"("external":{}})"},
  };
  expect_round_trips<LibraryState>(cases);
}

TEST(LibraryStateJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"enabled":[]})", "missing field `external`"},
      {R"({"external":{}})", "missing field `enabled`"},
      {R"({"enabled":[],"external":[]})", "invalid type: sequence, expected a map"},
      {R"({"enabled":[1],"external":{}})", "invalid type: integer `1`, expected struct LibraryRef"},
      {R"({"enabled":[{"id":"L","name":"n","version":4294967296}],"external":{}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"enabled":[{"id":"L","name":"n","version":-1}],"external":{}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"enabled":[{"id":"L","version":1}],"external":{}})", "missing field `name`"},
      {R"({"published":"K","enabled":[],"external":{}})",
       "invalid type: string \"K\", expected struct PublishInfo"},
      {R"({"published":{"library_id":"K","name":"n","version":1,"description":""},"enabled":[],"external":{}})",
       "missing field `published_at`"},
      {R"({"enabled":[],"external":{"a":{"library_id":"L","version":1,"kind":"style"}}})",
       "unknown variant `style`, expected one of `Component`, `ComponentSet`, `Style`, "
       "`Variable`, `VariableCollection`"},
      {R"({"enabled":[],"external":{"a":{"library_id":"L","version":1}}})", "missing field `kind`"},
      {R"({"enabled":[],"external":{"a":{"library_id":"L","version":1,"kind":"Style","node":-1}}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"enabled":[],"external":{"a":5}})",
       "invalid type: integer `5`, expected struct ExternalAsset"},
      {R"([])", "invalid length 0, expected struct LibraryState with 3 elements"},
      {R"(null)", "invalid type: null, expected struct LibraryState"},
  };
  expect_errors<LibraryState>(cases);
}

TEST(LibraryState, CopiesDeeplyAndComparesEveryField) {
  const LibraryState state = read_ok<LibraryState>(
      R"({"enabled":[{"id":"L","name":"n","version":1}],"external":{"a":{"library_id":"L","version":1,"kind":"Component","node":3}}})");
  LibraryState copy = state;
  EXPECT_EQ(copy, state);
  copy.external["a"].node.reset();
  EXPECT_NE(copy, state);
  EXPECT_EQ(state.external.at("a").node, NodeId{3});
}

}  // namespace
}  // namespace quadrel_doc::library
