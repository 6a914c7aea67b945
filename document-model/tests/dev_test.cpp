#include "quadrel_doc/dev.hpp"

#include <gtest/gtest.h>

#include "quadrel_doc/json_io.hpp"
#include "round_trip_cases.hpp"

namespace quadrel_doc::dev {
namespace {

using testing::Bad;
using testing::expect_errors;
using testing::expect_round_trips;
using testing::read_ok;
using testing::RoundTrip;

TEST(DevInfoJson, ReadsAndWritesBothForms) {
  const RoundTrip cases[] = {
      {R"({"links":[],"annotations":[]})",
       R"({"status":null,"status_updated":null,"links":[],"annotations":[]})"},
      {R"({"snapshot":"s","annotations":[{"properties":["fills","width"],"text":"t"}],
           "links":[{"url":"https://x","label":"Docs"}],"status":"ReadyForDev",
           "status_updated":"2024-01-02","fingerprint":"","snapshot_version":0,"extra":1})",
       R"({"status":"ReadyForDev","status_updated":"2024-01-02","links":[{"label":"Docs","url":"https://x"}],)"
       R"("annotations":[{"text":"t","properties":["fills","width"],"category":null}],)"
       R"("fingerprint":"","snapshot_version":0,"snapshot":"s"})"},
      {R"({"status":{"Changed":null},"status_updated":null,"links":[],"annotations":[
           {"text":"a","properties":[],"category":"Layout"}],"snapshot_version":4294967295})",
       R"({"status":"Changed","status_updated":null,"links":[],"annotations":[)"
       R"({"text":"a","properties":[],"category":"Layout"}],"snapshot_version":4294967295})"},
      // The positional form: trailing optional fields may be left off.
      {R"(["Completed",null,[["l","u"]],[]])",
       R"({"status":"Completed","status_updated":null,"links":[{"label":"l","url":"u"}],"annotations":[]})"},
  };
  expect_round_trips<DevInfo>(cases);
}

TEST(DevInfoJson, RefusesBadInput) {
  const Bad cases[] = {
      {R"({"status":"Completed"})", "missing field `links`"},
      {R"({"links":[]})", "missing field `annotations`"},
      {R"({"links":[],"annotations":[],"status":"completed"})",
       "unknown variant `completed`, expected one of `ReadyForDev`, `Completed`, `Changed`"},
      {R"({"links":[],"annotations":[],"status":{"Changed":1}})",
       "invalid type: integer `1`, expected unit"},
      {R"({"links":[],"annotations":[],"snapshot_version":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"links":[],"annotations":[],"snapshot_version":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"links":[{"label":"a"}],"annotations":[]})", "missing field `url`"},
      {R"({"links":[],"annotations":[{"text":"a"}]})", "missing field `properties`"},
      {R"({"links":[],"annotations":[{"properties":[]}]})", "missing field `text`"},
      {R"({"links":[7],"annotations":[]})", "invalid type: integer `7`, expected struct DevLink"},
      {R"({"links":[],"annotations":["a"]})",
       "invalid type: string \"a\", expected struct Annotation"},
      {R"("x")", "invalid type: string \"x\", expected struct DevInfo"},
      {R"({"links":{},"annotations":[]})", "invalid type: map, expected a sequence"},
      {R"([null,null,[],[],null,null,null,1])",
       "invalid length 8, expected fewer elements in array"},
      {R"([null,null,[]])", "invalid length 3, expected struct DevInfo with 7 elements"},
  };
  expect_errors<DevInfo>(cases);
}

TEST(DevInfo, IsEmptyOnlyWithoutAnyValue) {
  // A present value counts even when it is an empty text or zero.
  struct Case {
    const char* extra;
    bool empty;
  } cases[] = {
      {"", true},
      {R"(,"status":null,"status_updated":null,"snapshot":null)", true},
      {R"(,"status":"Completed")", false},
      {R"(,"status_updated":"")", false},
      {R"(,"links":[{"label":"","url":""}])", false},
      {R"(,"annotations":[{"text":"","properties":[]}])", false},
      {R"(,"fingerprint":"")", false},
      {R"(,"snapshot_version":0)", false},
      {R"(,"snapshot":"")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    const std::string json = std::string(R"({"links":[],"annotations":[])") + c.extra + "}";
    EXPECT_EQ(read_ok<DevInfo>(json).is_empty(), c.empty);
  }
  EXPECT_TRUE(DevInfo{}.is_empty());
}

TEST(DevInfo, EqualityComparesEveryFieldInOrder) {
  DevInfo ab;
  ab.links = {DevLink{"a", "u1"}, DevLink{"b", "u2"}};
  DevInfo ba;
  ba.links = {DevLink{"b", "u2"}, DevLink{"a", "u1"}};
  EXPECT_EQ(ab, DevInfo(ab));
  EXPECT_NE(ab, ba);

  DevInfo with_category;
  with_category.annotations = {Annotation{"t", {}, "c"}};
  DevInfo without_category;
  without_category.annotations = {Annotation{"t", {}, std::nullopt}};
  EXPECT_NE(with_category, without_category);

  DevInfo version_zero;
  version_zero.snapshot_version = 0;
  EXPECT_NE(version_zero, DevInfo{});
}

}  // namespace
}  // namespace quadrel_doc::dev
