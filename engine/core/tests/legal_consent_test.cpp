#include "zefra_core/legal_consent.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::legal_consent {
namespace {

using Json = nlohmann::json;

constexpr double kDay = 86'400'000.0;

Json input(double now = 1) {
  return {{"name", "legal_consent_confirmed"},
          {"surface", "menu"},
          {"eventId", "e-1"},
          {"installId", "i_1"},
          {"sessionId", "s1"},
          {"userId", "U1"},
          {"now", now}};
}

Json with(Json j, const char* key, const Json& value) {
  j[key] = value;
  return j;
}

Json queued(const char* id, const char* user, const Json& at) {
  Json e = {{"event_id", id}, {"user_id", user}, {"event_name", "legal_notice_shown"}};
  if (!at.is_null()) e["at_ms"] = at;
  return e;
}

TEST(ConsentEvent, BuildsTheRecord) {
  const Json in =
      with(with(with(input(1), "appVersion", "  2.1 "), "osVersion", std::string(65, 'o')), "arch",
           "arm64");
  EXPECT_EQ(event(in), (Json{{"event_id", "e-1"},
                             {"event_name", "legal_consent_confirmed"},
                             {"category", "legal"},
                             {"anonymous_install_id", "i_1"},
                             {"session_id", "s1"},
                             {"occurred_at", "1970-01-01T00:00:00.001Z"},
                             {"at_ms", 1.0},
                             {"user_id", "U1"},
                             {"properties", {{"terms_version", "v1"}, {"surface", "menu"}}},
                             {"app_version", "2.1"},
                             {"architecture", "arm64"}}));
}

TEST(ConsentEvent, WritesTheUtcTime) {
  const struct {
    double now;
    const char* text;
  } cases[] = {
      {1, "1970-01-01T00:00:00.001Z"},
      {kDay, "1970-01-02T00:00:00.000Z"},
      {951782400000.0 + 1234.9, "2000-02-29T00:00:01.234Z"},
      {1700000000123.0, "2023-11-14T22:13:20.123Z"},
      {253402300799999.0, "9999-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(event(input(c.now))["occurred_at"], c.text);
  }
}

TEST(ConsentEvent, RefusesInOrder) {
  const struct {
    const char* label;
    Json in;
    const char* error;
  } cases[] = {
      {"name", with(with(input(), "name", "legal_other"), "eventId", ""), "unknown event"},
      {"not object", Json::array(), "unknown event"},
      {"long id", with(input(), "eventId", std::string(129, 'a')), "bad eventId"},
      {"empty id", with(input(), "eventId", ""), "bad eventId"},
      {"dotted id", with(input(), "eventId", "a.b"), "bad eventId"},
      {"install", with(input(), "installId", 7), "bad installId"},
      {"session", with(input(), "sessionId", "a b"), "bad sessionId"},
      {"user", with(input(), "userId", nullptr), "bad userId"},
      {"zero time", input(0), "no time"},
      {"time text", with(input(), "now", "1"), "no time"},
      {"year 10000", input(253402300800000.0), "no time"},
      {"huge time", input(1e300), "no time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(event(c.in), (Json{{"error", c.error}}));
  }
  EXPECT_TRUE(event(with(input(), "eventId", std::string(128, 'a'))).contains("event_id"));
}

TEST(ConsentEvent, OptionalFieldsAndSurface) {
  const Json e = event(with(with(with(input(), "appVersion", "   "), "surface", "dock"), "arch",
                            std::string(33, 'x')));
  EXPECT_FALSE(e.contains("app_version"));
  EXPECT_FALSE(e.contains("architecture"));
  EXPECT_EQ(e["properties"]["surface"], "canvas");
  EXPECT_EQ(event(with(input(), "surface", nullptr))["properties"]["surface"], "canvas");
}

TEST(ConsentBatch, TakesTwentyDueEventsOfOnePerson) {
  Json queue = Json::array();
  for (int i = 0; i < 25; ++i) {
    queue.push_back(queued(("e" + std::to_string(i)).c_str(), "U", 1000));
    if (i % 5 == 0) queue.push_back(queued("other", "V", 1000));
  }
  const Json b = batch({{"userId", "U"}, {"now", 2000}, {"queue", queue}});
  ASSERT_EQ(b["ids"].size(), 20u);
  EXPECT_EQ(b["ids"][19], "e19");
  EXPECT_EQ(b["body"]["schema_version"], 1);
  EXPECT_EQ(b["body"]["events"][0],
            (Json{{"event_id", "e0"}, {"event_name", "legal_notice_shown"}}));
}

TEST(ConsentBatch, SkipsOldAndForeignEvents) {
  const double now = 100 * kDay;
  const Json queue = {
      queued("old", "U", now - 90 * kDay),   queued("fresh", "U", now - 90 * kDay + 1),
      queued("none", "U", nullptr),          queued("v", "V", now),
      Json{{"event_id", 3}, {"at_ms", now}}, Json{{"user_id", "U"}, {"at_ms", now}}};
  EXPECT_EQ(batch({{"userId", "U"}, {"now", now}, {"queue", queue}})["ids"],
            (Json{"fresh", nullptr}));
  // Events without a user belong to the empty user id.
  EXPECT_EQ(batch({{"now", now}, {"queue", queue}})["ids"], Json::array({3}));
  EXPECT_EQ(batch({{"userId", "W"}, {"now", now}, {"queue", queue}}),
            (Json{{"body", nullptr}, {"ids", Json::array()}}));
}

TEST(ConsentSent, SettlesOnlyOnFinalStatuses) {
  const double now = 100 * kDay;
  const Json queue = {queued("a", "U", now), queued("b", "U", now), queued("old", "U", 0)};
  const struct {
    Json status;
    Json kept;
  } cases[] = {
      {200, Json::array({queued("b", "U", now)})},
      {299, Json::array({queued("b", "U", now)})},
      {413, Json::array({queued("b", "U", now)})},
      {422, Json::array({queued("b", "U", now)})},
      {400, Json::array({queued("b", "U", now)})},
      {200.0, Json::array({queued("b", "U", now)})},
      {503, {queued("a", "U", now), queued("b", "U", now)}},
      {401, {queued("a", "U", now), queued("b", "U", now)}},
      {-200, {queued("a", "U", now), queued("b", "U", now)}},
      {200.5, {queued("a", "U", now), queued("b", "U", now)}},
      {nullptr, {queued("a", "U", now), queued("b", "U", now)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.dump());
    const Json in = {
        {"status", c.status}, {"now", now}, {"ids", Json::array({"a", 5})}, {"queue", queue}};
    EXPECT_EQ(sent(in), (Json{{"queue", c.kept}}));
  }
  EXPECT_EQ(sent(Json::array()), (Json{{"queue", Json::array()}}));
}

TEST(ConsentShow, DecidesTheNotice) {
  const struct {
    const char* label;
    Json in;
    bool show;
    bool send_shown;
  } cases[] = {
      {"new", {{"userId", "U"}, {"signedIn", true}}, true, true},
      {"accepted", {{"userId", "U"}, {"signedIn", true}, {"accepted", {"U"}}}, false, false},
      {"shown", {{"userId", "U"}, {"signedIn", true}, {"shown", {"U"}}}, true, false},
      {"signed out", {{"userId", "U"}, {"signedIn", false}}, false, false},
      {"signed in not bool", {{"userId", "U"}, {"signedIn", 1}}, false, false},
      {"bad id", {{"userId", "a b"}, {"signedIn", true}}, false, false},
      {"not object", Json::array(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(show(c.in), (Json{{"show", c.show}, {"version", "v1"}, {"sendShown", c.send_shown}}));
  }
}

}  // namespace
}  // namespace zefra_core::legal_consent
