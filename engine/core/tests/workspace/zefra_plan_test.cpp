#include "zefra_core/workspace/zefra_plan.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::workspace {
namespace zefra_plan_test {
namespace {

using Json = nlohmann::json;

Json node(const char* id, const char* kind, const char* name, const Json& parent = nullptr) {
  Json n = {{"id", id}, {"kind", kind}, {"name", name}};
  if (!parent.is_null()) n["parent"] = parent;
  return n;
}
Json folder(const char* id, const char* name, const Json& parent = nullptr) {
  return {{"node", id}, {"name", name}, {"parent", parent}};
}
Json item(const char* id, const char* kind, const char* name, const Json& in = nullptr) {
  return {{"node", id}, {"kind", kind}, {"name", name}, {"folder", in}};
}

Json plan(const Json& nodes, const Json& last = nullptr) {
  Json request = {{"op", "zefraPlan"}, {"nodes", nodes}};
  if (!last.is_null()) request["last"] = last;
  return zefra_plan(request);
}

TEST(ZefraPlan, ParentsComeBeforeChildren) {
  const Json p = plan({node("B", "folder", "Inner", "A"), node("A", "folder", "Outer"),
                       node("C", "folder", "Stray", "c1"), node("c1", "canvas", "One", "B"),
                       node("c2", "canvas", "Two", "c1"), node("n1", "note", "Note", "gone")});
  EXPECT_EQ(p["folders"],
            (Json{folder("A", "Outer"), folder("B", "Inner", "A"), folder("C", "Stray")}));
  EXPECT_EQ(p["items"], (Json{item("c1", "canvas", "One", "B"), item("c2", "canvas", "Two"),
                              item("n1", "note", "Note")}));
  EXPECT_EQ(p["open"], "c1");
}

TEST(ZefraPlan, CyclesStillMakeEachFolderOnce) {
  EXPECT_EQ(plan({node("A", "folder", "a", "B"), node("B", "folder", "b", "A")})["folders"],
            (Json{folder("A", "a", "B"), folder("B", "b", "A")}));
  EXPECT_EQ(plan(Json::array({node("S", "folder", "s", "S")}))["folders"],
            Json::array({folder("S", "s", "S")}));
  EXPECT_EQ(plan({node("D", "folder", "one"), node("D", "folder", "two")})["folders"],
            Json::array({folder("D", "one")}));
}

TEST(ZefraPlan, ChoosesWhatToOpen) {
  const Json nodes = {node("n1", "note", "N"), node("c1", "canvas", "C1"),
                      node("c2", "canvas", "C2")};
  const struct {
    const char* label;
    Json nodes;
    Json last;
    Json open;
  } cases[] = {
      {"last note", nodes, "n1", "n1"},
      {"last canvas", nodes, "c2", "c2"},
      {"no last", nodes, nullptr, "c1"},
      {"last unknown", nodes, "zz", "c1"},
      {"last not text", nodes, 3, "c1"},
      {"only notes", Json::array({node("n1", "note", "N")}), "zz", nullptr},
      {"nothing", Json::array(), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(plan(c.nodes, c.last)["open"], c.open);
  }
}

TEST(ZefraPlan, MissingTextsTakeDefaults) {
  const Json p =
      plan({Json{{"id", "c"}, {"kind", "canvas"}}, node("e", "canvas", ""),
            Json{{"kind", "note"}, {"name", 4}}, Json{{"id", "x"}, {"kind", "Canvas"}}, 7});
  EXPECT_EQ(p["items"], (Json{item("c", "canvas", "Untitled"), item("e", "canvas", ""),
                              item("", "note", "Untitled")}));
  EXPECT_EQ(zefra_plan(Json{{"op", "zefraPlan"}}),
            (Json{{"folders", Json::array()}, {"items", Json::array()}, {"open", nullptr}}));
}

}  // namespace
}  // namespace zefra_plan_test
}  // namespace zefra_core::workspace
