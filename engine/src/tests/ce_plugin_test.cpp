// The plug-in pump against a real board session: queued board requests drain in order, one edit
// per pump, each with its label and delta.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core_ffi/plugin.hpp"
#include "zefra_engine/ce_core.h"

namespace ce_plugin_test {
namespace {

using Json = nlohmann::json;
namespace ffi = zefra_engine::core_ffi;

Json pumped(CePluginRun* run, CeSession* session, const char* selection = nullptr) {
  char* text = ce_plugin_pump(run, session, selection, nullptr);
  if (!text) return Json("null answer");
  Json out = Json::parse(text, nullptr, false);
  ce_plugin_string_free(text);
  return out;
}

TEST(PluginPump, QueuedRequestsDrainInOrderOneEditPerPump) {
  CeSession* session = ce_core_open(
      R"({"elements":[{"id":"A","kind":"rectangle","x":0,"y":0,"width":30,"height":40}]})");
  ASSERT_NE(session, nullptr);
  CePluginRun run;
  ffi::request(run, "Look", Json{{"op", "elements"}, {"ids", {"A"}}});
  ffi::request(run, "Rename", Json{{"op", "set"}, {"changes", {{{"id", "A"}, {"name", "One"}}}}});
  ffi::request(run, "Move", Json{{"op", "set"}, {"changes", {{{"id", "A"}, {"x", 5}}}}});
  EXPECT_TRUE(ce_plugin_waiting(&run));

  const Json first = pumped(&run, session, R"(["A"])");
  EXPECT_EQ(first["label"], "Rename");
  ASSERT_TRUE(first["delta"].is_object());
  EXPECT_TRUE(first["delta"].contains("step"));
  EXPECT_EQ(first["done"], false);
  EXPECT_EQ(run.selection, (std::vector<std::string>{"A"}));
  const Json second = pumped(&run, session, R"(["A"])");
  EXPECT_EQ(second["label"], "Move");
  EXPECT_EQ(run.selectionCounter, 1u);
  EXPECT_FALSE(ce_plugin_waiting(&run));
  const Json idle = pumped(&run, session);
  EXPECT_FALSE(idle.contains("delta"));
  EXPECT_TRUE(idle["logs"].empty());

  // The session holds both edits as steps of their own.
  char* board = ce_core_board(session);
  ASSERT_NE(board, nullptr);
  const Json b = Json::parse(board);
  ce_core_string_free(board);
  EXPECT_EQ(b["elements"][0]["x"], 5);
  EXPECT_EQ(b["elements"][0]["name"], "One");
  ce_core_close(session);
}

TEST(PluginPump, ARunThatCannotStartReportsItsErrorOnce) {
  CeSession* session = ce_core_open(R"({"elements":[]})");
  ASSERT_NE(session, nullptr);
  for (const char* folder : {static_cast<const char*>(nullptr), "/no/such/plugin"}) {
    SCOPED_TRACE(folder ? folder : "null");
    CePluginRun* run = ce_plugin_run(folder, "{}");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(ce_plugin_waiting(run));
    const Json ended = pumped(run, session);
    EXPECT_EQ(ended["done"], true);
    EXPECT_TRUE(ended["outcome"]["error"]["code"].is_string());
    EXPECT_EQ(pumped(run, session)["done"], false);
    EXPECT_EQ(ce_plugin_pump(run, nullptr, nullptr, nullptr), nullptr);
    ce_plugin_free(run);
  }
  EXPECT_EQ(ce_plugin_pump(nullptr, session, nullptr, nullptr), nullptr);
  EXPECT_FALSE(ce_plugin_waiting(nullptr));
  ce_core_close(session);
}

}  // namespace
}  // namespace ce_plugin_test
