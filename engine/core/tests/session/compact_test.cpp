#include "zefra_core/session/compact.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"

#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace {

using namespace std::string_literals;

std::string hex_of(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

using fixtures::open_elements;

Json rectangles(int count) {
  Json elements = Json::array();
  for (int i = 0; i < count; ++i) {
    elements.push_back({{"id", "R" + std::to_string(i)},
                        {"kind", "rectangle"},
                        {"x", i * 20},
                        {"y", i % 7},
                        {"width", 10},
                        {"height", 10}});
  }
  return elements;
}

// The geo text the shell should get for these elements: their packed records in walk order.
std::string packed_of(const Session& s, const std::vector<std::string>& ids) {
  std::string buf;
  for (const std::string& id : ids) {
    const auto record = element_of(s, *s.node(id));
    EXPECT_TRUE(record) << id;
    if (record) encode_geo(buf, *record);
  }
  return base64(buf);
}

// ---- mix and hashes ---------------------------------------------------------------------------

TEST(CompactMix, AbcMixesToTheKnownValue) {
  Mix m;
  m.value("abc");
  EXPECT_EQ(m.h, 0x19F16C8BCE277C23ULL);
}

TEST(CompactMix, DistinguishesKindsOrderAndNumberRepresentation) {
  struct Case {
    const char* name;
    Json a;
    Json b;
  };
  const Case cases[] = {
      {"integer and float", 1, 1.0},
      {"false and true", false, true},
      {"null and empty text", nullptr, ""},
      {"text and array of it", "a", Json::array({"a"})},
      {"array order", Json::array({1, 2}), Json::array({2, 1})},
      {"object key", {{"a", 1}}, {{"b", 1}}},
      {"text padding", "ab", "ab\0"s},
      {"nine-byte texts", "abcdefgh1", "abcdefgh2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(folded_mix(c.a), folded_mix(c.b));
  }
  // A signed and an unsigned integer of one value share their bits, so they mix alike.
  EXPECT_EQ(folded_mix(Json(std::int64_t{5})), folded_mix(Json(std::uint64_t{5})));
}

TEST(CompactMix, DeepNestingNeedsNoCallStack) {
  Json v = 1;
  for (int i = 0; i < 100000; ++i) v = Json::array({std::move(v)});
  Json w = 2;
  for (int i = 0; i < 100000; ++i) w = Json::array({std::move(w)});
  EXPECT_NE(folded_mix(v), folded_mix(w));
}

TEST(CompactSipHash, MatchesReferenceSipHash13WithZeroKey) {
  // Reference values of SipHash-1-3 with key 0 (CPython's bytes hash with hash seed 0).
  const std::pair<std::string, std::uint64_t> vectors[] = {
      {"a", 0x407448d2b89b1813ULL},
      {"abc", 0xc03bc3a0042630f2ULL},
      {"abcdefg", 0x6db12aae9070f506ULL},
      {"abcdefgh", 0x3f7b849c0b8e35eaULL},
      {"abcdefghijklmnopq", 0x61c47e6da27eacccULL},
  };
  for (const auto& [text, want] : vectors) {
    SCOPED_TRACE(text);
    SipHash13 h;
    h.write(text);
    EXPECT_EQ(h.finish(), want);
  }
}

TEST(CompactSipHash, SplitPointsDoNotChangeTheResult) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
  SipHash13 whole;
  whole.write(text);
  for (std::size_t a = 0; a <= text.size(); ++a) {
    for (std::size_t b = a; b <= text.size(); b += 5) {
      SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
      SipHash13 h;
      h.write(std::string_view(text).substr(0, a));
      h.write(std::string_view(text).substr(a, b - a));
      for (std::size_t i = b; i < text.size(); ++i)
        h.write_byte(static_cast<std::uint8_t>(text[i]));
      EXPECT_EQ(h.finish(), whole.finish());
    }
  }
}

TEST(CompactRestHash, FeedsEachRestKeyWithItsFoldedMix) {
  const Json record = {{"id", "e1"}, {"x", 5}, {"name", "N"}};
  SipHash13 h;
  for (const char* key : {"id", "name"}) {
    h.write(key);
    h.write_byte(0xFF);
    h.write_u64_le(folded_mix(record[key]));
  }
  EXPECT_EQ(rest_hash(record), h.finish());
  // No rest keys and no object both hash the empty input.
  const std::uint64_t empty = SipHash13{}.finish();
  EXPECT_EQ(rest_hash(Json{{"x", 1}, {"core", "c"}}), empty);
  EXPECT_EQ(rest_hash(Json::array({1})), empty);
  EXPECT_EQ(rest_hash(nullptr), empty);
}

TEST(CompactRestHash, IgnoresGeometryAndKeyOrderButNotTheRest) {
  const Json base = Json::parse(
      R"({"id":"e1","kind":"rectangle","name":"A","x":1,"y":2,"width":3,"height":4,"angle":0.5,
          "frameId":"F","groupIds":["G","H"],"core":"c","fills":[1,2]})");
  struct Case {
    const char* name;
    Json record;
    bool equal;
  };
  const auto with = [&](const char* key, Json v) {
    Json r = base;
    r[key] = std::move(v);
    return r;
  };
  const Case cases[] = {
      {"x", with("x", 100), true},
      {"y", with("y", -1.5), true},
      {"width", with("width", 9), true},
      {"height", with("height", 9), true},
      {"angle", with("angle", 0), true},
      {"frameId", with("frameId", "other"), true},
      {"groupIds", with("groupIds", Json::array()), true},
      {"core", with("core", nullptr), true},
      {"keys written in another order",
       Json::parse(R"({"fills":[1,2],"core":"c","groupIds":["G","H"],"frameId":"F","angle":0.5,
          "height":4,"width":3,"y":2,"x":1,"name":"A","kind":"rectangle","id":"e1"})"),
       true},
      {"id", with("id", "e2"), false},
      {"name", with("name", "B"), false},
      {"array order", with("fills", Json::array({2, 1})), false},
      {"integer as float", with("name", 1.0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rest_hash(c.record) == rest_hash(base), c.equal);
    EXPECT_EQ(rest_hashes(c.record).first, rest_hash(c.record));
  }
}

TEST(CompactRestHash, DevelopAndGradeOnlyChangeTheFirstHash) {
  const Json a = {{"id", "p"}, {"kind", "image"}, {"grade", {{"exposure", 0.1}}}};
  Json b = a;
  b["grade"]["exposure"] = 0.2;
  Json c = a;
  c["develop"] = "d";
  for (const Json* other : {&b, &c}) {
    const auto [all_a, rest_a] = rest_hashes(a);
    const auto [all_o, rest_o] = rest_hashes(*other);
    EXPECT_NE(all_a, all_o);
    EXPECT_EQ(rest_a, rest_o);
  }
  Json d = a;
  d["name"] = "n";
  EXPECT_NE(rest_hashes(a).second, rest_hashes(d).second);
}

// ---- packed geometry and base64 ---------------------------------------------------------------

std::string f64(double v) {
  std::string out;
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return out;
}

const std::string kNone = "\xFF\xFF\xFF\xFF"s;
const std::string kZero = "\0\0\0\0"s;

TEST(CompactGeo, PacksTheRecordFieldsInOrder) {
  std::string buf;
  encode_geo(buf, Json::parse(R"({"id":"e1","x":10,"y":-2.5})"));
  EXPECT_EQ(buf, "\x02\0\0\0e1"s + f64(10) + f64(-2.5) + f64(0) + f64(0) + f64(0) + kNone + kZero +
                     kNone);
  EXPECT_EQ(buf.size(), 4u + 2 + 40 + 4 + 4 + 4);
}

TEST(CompactGeo, PacksOptionalTextsAndSkipsGroupIdsThatAreNoText) {
  struct Case {
    const char* name;
    Json record;
    std::string want;
  };
  const std::string zeros = f64(0) + f64(0) + f64(0) + f64(0) + f64(0);
  const Case cases[] = {
      {"not an object", Json::array({1}), kNone + zeros + kNone + kZero + kNone},
      {"fields of the wrong type",
       {{"id", 7}, {"x", "1"}, {"frameId", 3}, {"groupIds", "G"}, {"core", false}},
       kNone + zeros + kNone + kZero + kNone},
      {"all texts",
       {{"id", ""}, {"angle", 0.25}, {"frameId", "F"}, {"groupIds", {"G", 1, "HH"}}, {"core", "c"}},
       kZero + f64(0) + f64(0) + f64(0) + f64(0) + f64(0.25) + "\x01\0\0\0F"s + "\x02\0\0\0"s +
           "\x01\0\0\0G"s + "\x02\0\0\0HH"s + "\x01\0\0\0c"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string buf = "kept";
    encode_geo(buf, c.record);
    EXPECT_EQ(buf, "kept" + c.want);
  }
}

TEST(CompactGeo, RawPackingMatchesTheRecordForm) {
  std::string raw;
  encode_geo_raw(raw, "e1", {1, 2, 3, 4, 0.5}, "F", std::nullopt);
  encode_geo_raw(raw, "e2", {0, 0, 0, 0, 0}, std::nullopt, "core");
  std::string from_records;
  encode_geo(from_records, Json::parse(
                               R"({"id":"e1","x":1,"y":2,"width":3,"height":4,"angle":0.5,
                                   "frameId":"F"})"));
  encode_geo(from_records, Json::parse(R"({"id":"e2","core":"core"})"));
  EXPECT_EQ(raw, from_records);
}

TEST(CompactBase64, EncodesWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\0"s, "//4A"},
      {"\0"s, "AA=="}, {"\xFB\xFF"s, "+/8="},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(want);
    EXPECT_EQ(base64(in), want);
  }
}

TEST(CompactSentOrGeo, PacksOnlyWhatWasSentWithTheSameRest) {
  const Json record = {{"id", "A"}, {"name", "n"}, {"x", 3}};
  std::unordered_map<std::string, std::uint64_t> sent{{"A", rest_hash(record)}};
  std::string want;
  encode_geo(want, record);

  const Made packed = sent_or_geo(record, "A", sent);
  ASSERT_TRUE(std::holds_alternative<std::string>(packed));
  EXPECT_EQ(std::get<std::string>(packed), want);

  for (const char* id : {"B", "A"}) {
    SCOPED_TRACE(id);
    if (std::string(id) == "A") sent["A"] ^= 1;
    const Made whole = sent_or_geo(record, id, sent);
    ASSERT_TRUE(std::holds_alternative<Whole>(whole));
    const Whole& w = std::get<Whole>(whole);
    EXPECT_EQ(*w.record, record);
    EXPECT_EQ(std::pair(w.hash, w.rest), rest_hashes(record));
  }
}

// ---- session answers --------------------------------------------------------------------------

TEST(CompactSession, FullAnswerRightAfterSetCompactIsAllGeometry) {
  Session s = open_elements(Json::parse(R"([
      {"id":"F","kind":"frame","x":0,"y":0,"width":200,"height":200},
      {"id":"A","kind":"rectangle","x":10,"y":20,"width":30,"height":40,"frameId":"F"},
      {"id":"B","kind":"ellipse","x":300,"y":0,"width":5,"height":5}])"));
  s.set_compact();
  EXPECT_TRUE(s.compact());
  EXPECT_EQ(s.sent_hashes().size(), 3u);
  EXPECT_TRUE(s.sent_parts().empty());

  const Json answer = s.compact_full();
  EXPECT_EQ(answer["changed"], Json::array());
  EXPECT_EQ(answer["removed"], Json::array());
  EXPECT_EQ(answer["order"], Json::array({"F", "A", "B"}));
  EXPECT_EQ(answer["exact"], true);
  EXPECT_EQ(answer["geo"], packed_of(s, {"F", "A", "B"}));
  EXPECT_EQ(answer.size(), 5u);
}

TEST(CompactSession, FullAnswerSendsWhatTheShellLacksThenRemembersIt) {
  Session s = open_elements(Json::parse(R"([
      {"id":"A","kind":"rectangle","x":0,"y":0,"width":5,"height":5},
      {"id":"B","kind":"rectangle","x":9,"y":0,"width":5,"height":5}])"));
  Json first = s.compact_full();
  ASSERT_EQ(first["changed"].size(), 2u);
  EXPECT_FALSE(first.contains("geo"));
  EXPECT_EQ(first["changed"][0], *element_of(s, *s.node("A")));
  EXPECT_EQ(s.sent_parts().at("B"), rest_hashes(*element_of(s, *s.node("B"))));

  // A move keeps the rest; a new name does not.
  s.doc.get_mut(*s.node("A"))->transform.tx += 7;
  s.doc.get_mut(*s.node("B"))->name = "renamed";
  const Json second = s.compact_full();
  ASSERT_EQ(second["changed"].size(), 1u);
  EXPECT_EQ(second["changed"][0]["id"], "B");
  EXPECT_EQ(second["geo"], packed_of(s, {"A"}));
}

TEST(CompactSession, FullAnswerForgetsElementsNoLongerOnTheBoard) {
  Session s = open_elements(rectangles(3));
  s.set_compact();
  s.note_sent_hash("stale", 1);
  ASSERT_TRUE(s.doc.remove(*s.node("R1")).ok());
  const Json answer = s.compact_full();
  EXPECT_EQ(answer["order"], Json::array({"R0", "R2"}));
  EXPECT_EQ(answer["geo"], packed_of(s, {"R0", "R2"}));
  EXPECT_EQ(s.sent_hashes().count("R1"), 0u);
  EXPECT_EQ(s.sent_hashes().count("stale"), 0u);
  EXPECT_EQ(s.sent_hashes().size(), 2u);
}

TEST(CompactSession, ParallelFullAnswerKeepsWalkOrder) {
  Session s = open_elements(rectangles(700));
  s.set_compact();
  std::vector<std::string> moved;
  for (int i = 0; i < 700; i += 3) {
    const std::string id = "R" + std::to_string(i);
    s.doc.get_mut(*s.node(id))->transform.ty += 1;
  }
  for (int i = 0; i < 700; i += 5) {
    s.doc.get_mut(*s.node("R" + std::to_string(i)))->name = "n";
  }
  std::vector<std::string> packed;
  Json whole = Json::array();
  for (int i = 0; i < 700; ++i) {
    const std::string id = "R" + std::to_string(i);
    if (i % 5 == 0) {
      whole.push_back(*element_of(s, *s.node(id)));
    } else {
      packed.push_back(id);
    }
  }
  const Json answer = s.compact_full();
  EXPECT_EQ(answer["changed"], whole);
  EXPECT_EQ(answer["geo"], packed_of(s, packed));
  EXPECT_EQ(answer["order"].size(), 700u);
}

TEST(CompactSession, ForgetSentMakesTheNextAnswerWhole) {
  Session s = open_elements(rectangles(3));
  s.compact_full();
  s.forget_sent({"R1", "missing"});
  EXPECT_EQ(s.sent_hashes().count("R1"), 0u);
  EXPECT_EQ(s.sent_parts().count("R1"), 0u);
  EXPECT_EQ(s.sent_parts().count("R0"), 1u);
  const Json answer = s.compact_full();
  ASSERT_EQ(answer["changed"].size(), 1u);
  EXPECT_EQ(answer["changed"][0]["id"], "R1");
  EXPECT_EQ(answer["geo"], packed_of(s, {"R0", "R2"}));
}

TEST(CompactSession, VectorKeysStripNetworksTheShellHolds) {
  Session s = open_elements(Json::array());
  const Json network = {{"vertices", {1, 2}}};
  const std::string key = hex_of(folded_mix(network));
  ASSERT_EQ(key.size(), 16u);
  const auto records = [&](const Json& net) {
    return Json::array({{{"id", "V"}, {"vector", net}},
                        {{"id", "plain"}},
                        {{"vector", net}},
                        {{"id", 5}, {"vector", net}}});
  };

  Json first = records(network);
  const auto [keys1, kept1] = s.vector_keys(first);
  EXPECT_EQ(keys1, Json({{"V", key}}));
  EXPECT_EQ(kept1, Json::object());
  EXPECT_EQ(first, records(network));

  Json second = records(network);
  const auto [keys2, kept2] = s.vector_keys(second);
  EXPECT_EQ(keys2, Json::object());
  EXPECT_EQ(kept2, Json({{"V", key}}));
  EXPECT_FALSE(second[0].contains("vector"));
  EXPECT_EQ(second[3], records(network)[3]);

  const Json changed_network = {{"vertices", {1, 3}}};
  Json third = records(changed_network);
  const auto [keys3, kept3] = s.vector_keys(third);
  EXPECT_EQ(keys3, Json({{"V", hex_of(folded_mix(changed_network))}}));
  EXPECT_TRUE(third[0].contains("vector"));
  EXPECT_EQ(s.sent_vector_keys().size(), 1u);

  // A null network is no network: listed nowhere and left in the record.
  Json nulls = Json::array({{{"id", "N"}, {"vector", nullptr}}});
  const auto [keys4, kept4] = s.vector_keys(nulls);
  EXPECT_EQ(keys4, Json::object());
  EXPECT_EQ(kept4, Json::object());
  EXPECT_TRUE(nulls[0].contains("vector"));
  EXPECT_EQ(s.sent_vector_keys().count("N"), 0u);
}

// ---- top-level fields -------------------------------------------------------------------------

TEST(CompactTopLevelFields, FindsTopLevelValuesByRawKey) {
  struct Case {
    const char* text;
    std::optional<Json> develop;
    std::optional<Json> grade;
  };
  const Case cases[] = {
      {R"({"a":{"develop":1},"develop":{"x":[1,2]},"grade":"g"})", Json{{"x", {1, 2}}}, "g"},
      {R"({"develop":1,"develop":2})", 2, std::nullopt},
      {"{\"grade\" \t\r\n : [true] , \"develop\":null}", nullptr, Json::array({true})},
      {R"({"s":"a\"develop\":9","develop":3})", 3, std::nullopt},
      {R"({"list":["develop",{"grade":1}],"grade":"x"})", std::nullopt, "x"},
      {R"({"devel\u006fp":1})", std::nullopt, std::nullopt},
      // A later value that does not parse clears what an earlier one found.
      {R"({"develop":1,"develop":nope})", std::nullopt, std::nullopt},
      {R"({"develop":1,"grade":"abc)", 1, std::nullopt},
      {R"({"develop":{"x":1)", std::nullopt, std::nullopt},
      {R"({"develop":)", std::nullopt, std::nullopt},
      {R"({"develop":1,"x\)", 1, std::nullopt},
      {R"("develop":1)", std::nullopt, std::nullopt},
      {R"(}}{"develop":1})", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto found = pictures::top_level_fields(c.text, {"develop", "grade"});
    EXPECT_EQ(found[0], c.develop);
    EXPECT_EQ(found[1], c.grade);
  }
}

TEST(CompactTopLevelFields, RefusesValuesNestedBeyondTheDocumentLimit) {
  // A value this deep could overflow the stack in a later recursive dump or comparison.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string deep = R"({"grade":1,"develop":)" + nested(100000) + "}";
  const auto found = pictures::top_level_fields(deep, {"develop", "grade"});
  EXPECT_EQ(found[0], std::nullopt);
  EXPECT_EQ(found[1], 1);
  const std::string shallow = R"({"develop":)" + nested(127) + "}";
  EXPECT_TRUE(pictures::top_level_fields(shallow, {"develop", "grade"})[0]);
}

TEST(CompactTopLevelFields, NeverReadsPastTheEndOfAnyPrefix) {
  const std::string text =
      R"({"develop" : {"a":"b\\\"c","d":[1,{"e":"\""}]},"x\\":"y\"","grade":-1.5e3})";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    // Each prefix in a buffer of exactly its size, so the address sanitizer sees any over-read.
    const std::unique_ptr<char[]> exact(new char[n]);
    std::copy_n(text.data(), n, exact.get());
    const auto found = pictures::top_level_fields({exact.get(), n}, {"develop", "grade"});
    if (n == text.size()) {
      EXPECT_EQ(found[0], Json::parse(R"({"a":"b\\\"c","d":[1,{"e":"\""}]})"));
      EXPECT_EQ(found[1], -1500.0);
    }
  }
}

}  // namespace
}  // namespace zefra_core::session
