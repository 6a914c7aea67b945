// The arrangement facts answered through ce_core_smart.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_engine/ce_core.h"

namespace ce_smart_test {
namespace {

using Json = nlohmann::json;

class CoreSmart : public ::testing::Test {
 protected:
  void SetUp() override {
    session = ce_core_open(R"({"elements":[
      {"id":"A","kind":"rectangle","x":0,"y":0,"width":30,"height":40},
      {"id":"B","kind":"rectangle","x":40,"y":0,"width":30,"height":40},
      {"id":"C","kind":"rectangle","x":500,"y":100,"width":30,"height":20},
      {"id":"D","kind":"rectangle","x":500,"y":130,"width":30,"height":20},
      {"id":"E","kind":"rectangle","x":500,"y":160,"width":30,"height":20},
      {"id":"F","kind":"rectangle","x":0,"y":1000,"width":30,"height":30},
      {"id":"G","kind":"rectangle","x":40,"y":1000,"width":30,"height":30},
      {"id":"H","kind":"rectangle","x":81,"y":1000,"width":30,"height":30},
      {"id":"L","kind":"rectangle","x":80,"y":0,"width":30,"height":40,"locked":true}]})");
    ASSERT_NE(session, nullptr);
  }
  void TearDown() override { ce_core_close(session); }
  Json smart(const char* ids) {
    char* text = ce_core_smart(session, ids);
    if (!text) return Json("null answer");
    Json out = Json::parse(text, nullptr, false);
    ce_core_string_free(text);
    return out;
  }
  CeSession* session = nullptr;
};

TEST_F(CoreSmart, ARowAndAColumnGetTheirGapsHandlesAndRows) {
  const Json row = smart(R"(["A","B"])");
  EXPECT_EQ(row["kind"], "row");
  EXPECT_EQ(row["gapX"], 10);
  EXPECT_TRUE(row["gapY"].is_null());
  EXPECT_EQ(row["gaps"], Json::parse(R"([{"axis":"x","x":35,"y":20}])"));
  EXPECT_EQ(row["items"], Json::parse(R"([{"id":"A","x":15,"y":20},{"id":"B","x":55,"y":20}])"));
  EXPECT_EQ(row["rows"], Json::parse(R"([["A","B"]])"));

  const Json column = smart(R"(["C","D","E"])");
  EXPECT_EQ(column["kind"], "column");
  EXPECT_TRUE(column["gapX"].is_null());
  EXPECT_EQ(column["gapY"], 10);
  EXPECT_EQ(column["gaps"], Json::parse(R"([{"axis":"y","x":515,"y":125},{"axis":"y","x":515,"y":155}])"));
  EXPECT_EQ(column["rows"], Json::parse(R"([["C"],["D"],["E"]])"));
}

TEST_F(CoreSmart, UnevenOrUnsmartSelectionsAndBadInput) {
  EXPECT_EQ(smart(R"(["F","G","H"])"), Json::parse(R"({"tidy":true})"));
  const struct {
    const char* ids;
    const char* why;
  } empty[] = {
      {R"(["A"])", "a single element"},
      {R"(["A","nobody"])", "an id that names no element"},
      {R"(["A","L"])", "a locked element"},
      {R"({"ids":["A","B"]})", "no array"},
      {R"(["A",)", "unreadable JSON"},
  };
  for (const auto& c : empty) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(smart(c.ids), Json::object());
  }
  // Items other than texts are skipped.
  EXPECT_EQ(smart(R"(["A",7,"B"])")["kind"], "row");
  EXPECT_EQ(ce_core_smart(session, nullptr), nullptr);
  EXPECT_EQ(ce_core_smart(nullptr, R"(["A","B"])"), nullptr);
  EXPECT_EQ(ce_core_smart(session, "[\"\xff\"]"), nullptr);
}

}  // namespace
}  // namespace ce_smart_test
