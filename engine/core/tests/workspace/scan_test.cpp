#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/workspace/workspace.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;
using Paths = std::vector<std::string>;

Json scan_request(const Json& listed, const Json& exists, const Json& modified = Json::object(),
                  const Json& keys = Json::object()) {
  return {{"op", "scan"},
          {"listed", listed},
          {"exists", exists},
          {"modified", modified},
          {"keys", keys}};
}

Paths board_paths(const Workspace& w) {
  Paths out;
  for (const Board& b : w.boards) out.push_back(b.path);
  return out;
}

TEST(WorkspaceScan, NewPackagesComeFirstNewestFirst) {
  const struct {
    const char* label;
    Paths order;
    Json request;
    Paths result;
  } cases[] = {
      {"newest first",
       {"c"},
       scan_request({"a", "b", "c"}, Json::array(), {{"a", 200}, {"b", 100}}),
       {"a", "b", "c"}},
      {"ties by path",
       {},
       scan_request({"y", "x", "z"}, Json::array(), {{"x", 5}, {"y", 5}, {"z", 5}}),
       {"x", "y", "z"}},
      {"untimed last",
       {},
       scan_request({"u", "t"}, Json::array(), {{"t", 1}, {"u", "soon"}}),
       {"t", "u"}},
      {"kept order",
       {"c", "a", "b"},
       scan_request({"a", "b", "c", "d"}, Json::array(), {{"d", 1}}),
       {"d", "c", "a", "b"}},
      {"remembered outside", {"/out", "a"}, scan_request({"a"}, {"/out"}), {"/out", "a"}},
      {"remembered gone", {"/out", "a"}, scan_request({"a"}, Json::array()), {"a"}},
      {"exists but not remembered", {"a"}, scan_request({"a"}, {"/other"}), {"a"}},
      {"malformed", {"a"}, Json{{"op", "scan"}, {"listed", "a"}, {"exists", {1, "a"}}}, {"a"}},
      {"empty", {"a", "b"}, Json{{"op", "scan"}}, {}},
      {"duplicates in order", {"a", "b", "a"}, scan_request({"a", "b"}, Json::array()), {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w;
    w.order = c.order;
    const Json answer = w.call(c.request);
    EXPECT_TRUE(answer.contains("state") && answer.contains("index"));
    EXPECT_EQ(w.order, c.result);
    EXPECT_EQ(board_paths(w), c.result);
  }
}

TEST(WorkspaceScan, OnePathPerPackage) {
  // Listed through a link and through its real path: the first listed path stays.
  Workspace w;
  w.call(scan_request({"/w/link", "/w/real"}, Json::array(), Json::object(),
                      {{"/w/link", "/w/real"}, {"/w/real", "/w/real"}}));
  EXPECT_EQ(w.order, Paths{"/w/link"});

  // A remembered path gives way to a newly listed path with its key; what hangs on the key stays.
  Workspace v = Workspace::from_index(
      R"({"order":["/old/p"],"folders":[{"id":"F","name":"F","collapsed":false}],)"
      R"("placement":{"K":"F"},"icons":{"K":"sf:a"}})");
  v.call(scan_request({"/w/q"}, {"/old/p"}, Json::object(), {{"/old/p", "K"}, {"/w/q", "K"}}));
  EXPECT_EQ(v.order, Paths{"/w/q"});
  EXPECT_EQ(v.placement.at("K"), "F");
  EXPECT_EQ(v.icons.at("K"), "sf:a");
  EXPECT_EQ(v.keys.size(), 1u);
  EXPECT_EQ(v.keys.at("/w/q"), "K");
}

TEST(WorkspaceScan, DropsWhatHangsOnVanishedBoardsAndFolders) {
  Workspace w = Workspace::from_index(
      R"({"order":["/w/a","/out/b"],"folders":[{"id":"F","name":"F","collapsed":false}],)"
      R"("placement":{"/w/a":"gone","/out/b":"F","kc":"F"},"icons":{"/out/b":"sf:b","kc":"sf:c"},)"
      R"("eagle":{"F":"/out/b","G":"/w/a"}})");
  w.call(scan_request({"/w/a", "/w/c"}, Json::array(), {{"/w/c", 3}}, {{"/w/c", "kc"}}));
  EXPECT_EQ(w.order, (Paths{"/w/c", "/w/a"}));
  EXPECT_EQ(w.placement, (std::map<std::string, std::string>{{"kc", "F"}}));
  EXPECT_EQ(w.icons, (std::map<std::string, std::string>{{"kc", "sf:c"}}));
  EXPECT_EQ(w.eagle, (std::map<std::string, std::string>{{"G", "/w/a"}}));
  EXPECT_EQ(w.folders.size(), 1u);

  w.call({{"op", "scan"}});
  EXPECT_TRUE(w.order.empty() && w.boards.empty() && w.keys.empty());
  EXPECT_TRUE(w.placement.empty() && w.icons.empty() && w.eagle.empty());
  EXPECT_EQ(w.folders.size(), 1u);
}

TEST(WorkspaceScan, SameRequestTwiceGivesTheSameState) {
  Workspace w;
  w.order = {"/w/b"};
  const Json request = scan_request({"/w/a", "/w/b", "/w/c"}, Json::array(),
                                    {{"/w/a", 1}, {"/w/c", 1}, {"/w/b", 9}});
  const Json first = w.call(request);
  EXPECT_EQ(w.call(request), first);
  EXPECT_EQ(w.state()["boards"], (Json{{{"path", "/w/a"}, {"modified", 1}},
                                       {{"path", "/w/c"}, {"modified", 1}},
                                       {{"path", "/w/b"}, {"modified", 9}}}));
}

}  // namespace
}  // namespace zefra_core::workspace
