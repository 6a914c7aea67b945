#include "zefra_app/plugintool.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_fixtures.hpp"
#include "zefra_app/input.hpp"

namespace zefra_app::input {
namespace {

using nlohmann::json;
using test::ev;
using test::row;

constexpr std::array<float, 4> kBlue = {0.05f, 0.6f, 1, 1};

TEST(PluginToolSpec, ReadsAndRejects) {
  auto s = plugintool::ToolDescription::from_text(R"({"id":"t"})", kBlue);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->gesture, plugintool::kPoint);
  EXPECT_EQ(s->cursor, 1);
  EXPECT_FALSE(s->sticky);
  s = plugintool::ToolDescription::from_text(
      R"({"id":"t","gesture":"lasso","cursor":"hand","sticky":true})", kBlue);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->gesture, plugintool::kLasso);
  EXPECT_EQ(s->cursor, 3);
  EXPECT_TRUE(s->sticky);
  for (const char* bad : {R"({"id":""})", R"({"id":"t","gesture":"circle"})", R"([1])", R"({"id":3})",
                          "not json", R"({"gesture":"rect"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(plugintool::ToolDescription::from_text(bad, kBlue));
  }
  EXPECT_EQ(plugintool::svg({{3, 2.5}, {0.1, -4}}, true), "M3 2.5L0.1 -4Z");
}

std::vector<json> events(App& app) {
  std::vector<json> out;
  for (const auto& t : app.plugin_events) out.push_back(json::parse(t));
  app.plugin_events.clear();
  return out;
}

InputEvent plug(int kind, double x, double y, uint64_t mods = 0) {
  InputEvent e = ev(kind, x, y, 1, CE_STAGE_NAVIGATE);
  e.tool = kPluginTool;
  e.mods = mods;
  return e;
}

TEST(PluginTool, RectGestureReportsSquareRectAndIds) {
  App app;
  board::Item grouped = row("inside_hidden", -5, 15, 2, 2);
  grouped.frame = "hf";
  app.board.set({row("in", -8, 12, 5, 5), row("out", 100, 100, 5, 5),
                 row("hf", -9, 11, 8, 8, board::kFrame, board::kHidden), grouped});
  app.set_plugin_tool(
      plugintool::ToolDescription::from_text(R"({"id":"sel","gesture":"rect"})", kBlue));
  EXPECT_EQ(events(app)[0]["phase"], "enter");
  Answer a = app.input(plug(CE_KIND_DOWN, 10, 10));
  EXPECT_EQ(a.gesture_name, "plugin");
  a = app.input(plug(CE_KIND_DRAG, 4, 30, CE_MOD_SHIFT));
  EXPECT_EQ(a.gesture, 4);
  EXPECT_EQ(app.plugin_shapes.v.size(), 21u);
  a = app.input(plug(CE_KIND_UP, 4, 30, CE_MOD_SHIFT));
  EXPECT_EQ(a.tool_switch, 0) << "not sticky";
  auto ev = events(app);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0]["phase"], "start");
  EXPECT_EQ(ev[2]["phase"], "end");
  EXPECT_EQ(ev[2]["rect"], json::parse("[-10, 10, 20, 20]"));
  EXPECT_EQ(ev[2]["ids"], json::parse(R"(["in"])")) << "hidden frames and their content are left out";
  EXPECT_EQ(ev[2]["moved"], true);
  EXPECT_TRUE(app.plugin_shapes.v.empty());
}

TEST(PluginTool, StrokeSpacingEscapeAndLeave) {
  App app;
  app.board.set({row("a", 50, -5, 10, 10)});
  app.set_plugin_tool(
      plugintool::ToolDescription::from_text(R"({"id":"s","gesture":"stroke"})", kBlue));
  events(app);
  app.input(plug(CE_KIND_DOWN, 0, 0));
  app.input(plug(CE_KIND_DRAG, 1, 0));   // under 2 view points: not recorded
  app.input(plug(CE_KIND_DRAG, 55, 0));
  Answer a = app.input(plug(CE_KIND_UP, 56, 0));
  auto ev = events(app);
  ASSERT_EQ(ev.back()["phase"], "end");
  EXPECT_EQ(ev.back()["points"], json::parse("[[0,0],[55,0],[56,0]]"));
  EXPECT_EQ(ev.back()["ids"], json::parse(R"(["a"])"));

  // Escape during a gesture cancels it and clears the preview; the next key passes through.
  app.input(plug(CE_KIND_DOWN, 0, 0));
  InputEvent esc = plug(CE_KIND_KEY, 0, 0);
  esc.key = 53;
  a = app.input(esc);
  EXPECT_TRUE(a.handled);
  EXPECT_EQ(events(app).back()["phase"], "cancel");
  EXPECT_TRUE(app.plugin_shapes.v.empty());
  InputEvent r = plug(CE_KIND_KEY, 0, 0);
  r.key = 15;
  r.chars = "r";
  a = app.input(r);
  EXPECT_EQ(events(app).back()["phase"], "key");
  EXPECT_EQ(a.tool_switch, kRectangleTool);

  // A small drag reports moved false; choosing another tool leaves the plug-in tool.
  app.input(plug(CE_KIND_DOWN, 0, 0));
  app.input(plug(CE_KIND_UP, 2, 0));
  EXPECT_EQ(events(app).back()["moved"], false);
  InputEvent t = plug(CE_KIND_TOOL, 0, 0);
  t.key = kSelect;
  app.input(t);
  EXPECT_FALSE(app.plugin_tool);
  EXPECT_EQ(events(app).back()["phase"], "leave");
}

}  // namespace
}  // namespace zefra_app::input
