#include "zefra_core/legal_consent.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::legal_consent {
namespace {

using Json = nlohmann::json;
using zefra::id_list;
using zefra::member;
using zefra::number;
using zefra::number_or;
using zefra::text;
using zefra::text_or;

constexpr std::string_view kVersion = "v1";
constexpr std::array<std::string_view, 3> kEventNames = {
    "legal_consent_confirmed", "legal_checkbox_checked", "legal_notice_shown"};
constexpr std::array<std::string_view, 3> kSurfaces = {"menu", "post_login_notice", "canvas"};
constexpr std::array<const char*, 4> kIdKeys = {"eventId", "installId", "sessionId", "userId"};
// The first millisecond of the year 10000, whose year no longer fits four digits.
constexpr double kTimeEnd = 253'402'300'800'000.0;
constexpr std::size_t kIdMax = 128;

bool valid_id(std::string_view s) {
  if (s.empty() || s.size() > kIdMax) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool valid_id_at(const Json& obj, const char* key) {
  const std::optional<std::string> s = text(obj, key);
  return s && valid_id(*s);
}

std::string_view trim_white(std::string_view s) {
  constexpr std::string_view kWhite = " \t\n\r\v\f";
  const std::size_t b = s.find_first_not_of(kWhite);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kWhite) - b + 1);
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::string iso_time(double now) {
  const auto whole = static_cast<std::int64_t>(now);
  const std::int64_t ms = whole % 1000;
  const auto seconds = static_cast<std::int64_t>(std::floor(now / 1000));
  const std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  std::int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  civil_from_days(days, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(y), m, d, static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60),
                static_cast<long long>(ms));
  return buf;
}

void put_trimmed(Json& record, const char* key, const Json& input, const char* from,
                 std::size_t max) {
  const std::optional<std::string> s = text(input, from);
  if (!s) return;
  const std::string_view t = trim_white(*s);
  if (!t.empty() && t.size() <= max) record[key] = std::string(t);
}

// An event counts as sent at 0 when it carries no time.
bool fresh(const Json& event, double now) {
  return now - number_or(event, "at_ms", 0) < kMaxAgeMs;
}

std::string user_of(const Json& event) {
  return text_or(event, "user_id", "");
}

// The HTTP status as a non-negative whole number; anything else is 0 (no answer).
std::uint64_t status_of(const Json& input) {
  const Json* s = member(input, "status");
  if (s == nullptr) return 0;
  if (s->is_number_unsigned()) return s->get<std::uint64_t>();
  if (s->is_number_integer()) return std::max<std::int64_t>(s->get<std::int64_t>(), 0);
  if (s->is_number_float()) {
    const double v = s->get<double>();
    if (v >= 0 && v < 1e6 && std::floor(v) == v) return static_cast<std::uint64_t>(v);
  }
  return 0;
}

bool settles(std::uint64_t status) {
  return (status >= 200 && status <= 299) || status == 400 || status == 413 || status == 422;
}

std::unordered_set<std::string> text_set(const Json& input, const char* key) {
  const std::vector<std::string> list = id_list(input, key);
  return {list.begin(), list.end()};
}

}  // namespace

Json event(const Json& input) {
  const std::optional<std::string> name = text(input, "name");
  if (!name || std::find(kEventNames.begin(), kEventNames.end(), *name) == kEventNames.end()) {
    return {{"error", "unknown event"}};
  }
  std::string surface = "canvas";
  if (const std::optional<std::string> s = text(input, "surface");
      s && std::find(kSurfaces.begin(), kSurfaces.end(), *s) != kSurfaces.end()) {
    surface = *s;
  }
  for (const char* key : kIdKeys) {
    if (!valid_id_at(input, key)) return {{"error", std::string("bad ") + key}};
  }
  const std::optional<double> now = number(input, "now");
  // A time from the year 10000 on has no four-digit year to be written with.
  if (!now || !(*now > 0) || *now >= kTimeEnd) return {{"error", "no time"}};

  Json record = {{"event_id", *text(input, "eventId")},
                 {"event_name", *name},
                 {"category", "legal"},
                 {"anonymous_install_id", *text(input, "installId")},
                 {"session_id", *text(input, "sessionId")},
                 {"occurred_at", iso_time(*now)},
                 {"at_ms", *now},
                 {"user_id", *text(input, "userId")},
                 {"properties", {{"terms_version", kVersion}, {"surface", surface}}}};
  put_trimmed(record, "app_version", input, "appVersion", 64);
  put_trimmed(record, "os_version", input, "osVersion", 64);
  put_trimmed(record, "architecture", input, "arch", 32);
  return record;
}

Json batch(const Json& input) {
  const std::string user = text_or(input, "userId", "");
  const double now = number_or(input, "now", 0);
  Json events = Json::array();
  Json ids = Json::array();
  if (const Json* queue = member(input, "queue"); queue != nullptr && queue->is_array()) {
    for (const Json& e : *queue) {
      if (events.size() == kBatchMax) break;
      if (user_of(e) != user || !fresh(e, now)) continue;
      Json copy = e;
      if (copy.is_object()) {
        copy.erase("at_ms");
        copy.erase("user_id");
      }
      const Json* id = member(e, "event_id");
      ids.push_back(id != nullptr ? *id : Json(nullptr));
      events.push_back(std::move(copy));
    }
  }
  if (events.empty()) return {{"body", nullptr}, {"ids", Json::array()}};
  return {{"body", {{"schema_version", 1}, {"events", std::move(events)}}},
          {"ids", std::move(ids)}};
}

Json sent(const Json& input) {
  Json kept = Json::array();
  const Json* queue = member(input, "queue");
  if (queue == nullptr || !queue->is_array()) return {{"queue", std::move(kept)}};
  const double now = number_or(input, "now", 0);
  const bool settled = settles(status_of(input));
  const std::unordered_set<std::string> ids = text_set(input, "ids");
  for (const Json& e : *queue) {
    if (!fresh(e, now)) continue;
    if (settled && ids.count(text_or(e, "event_id", "")) != 0) continue;
    kept.push_back(e);
  }
  return {{"queue", std::move(kept)}};
}

Json show(const Json& input) {
  const std::optional<std::string> user = text(input, "userId");
  const bool signed_in = zefra::flag(input, "signedIn");
  const bool shown_before = user && text_set(input, "shown").count(*user) != 0;
  const bool must_show = input.is_object() && signed_in && user && valid_id(*user) &&
                         text_set(input, "accepted").count(*user) == 0;
  return {{"show", must_show}, {"version", kVersion}, {"sendShown", must_show && !shown_before}};
}

}  // namespace zefra_core::legal_consent
