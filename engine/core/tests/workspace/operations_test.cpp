#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/workspace/workspace.hpp"

namespace zefra_core::workspace {
namespace operations_test {
namespace {

using Json = nlohmann::json;

// Boards /a, /b, /c, /d (keys /a ... except /b, whose key is "kb"); folders F and G at the top and
// H inside F; /a and /b in F, /c in G.
Workspace fixture() {
  Workspace w = Workspace::from_index(
      R"({"order":["/a","/b","/c","/d"],"folders":[)"
      R"({"id":"F","name":"Eff","collapsed":false},{"id":"G","name":"Gee","collapsed":false},)"
      R"({"id":"H","name":"Aitch","parent":"F","collapsed":true}],)"
      R"("placement":{"/a":"F","/c":"G","kb":"F"},"icons":{"/a":"sf:star"},"eagle":{"G":"/c"}})");
  w.keys = {{"/b", "kb"}};
  for (const std::string& p : w.order) w.boards.push_back(Board{p, 1});
  return w;
}

Json index_of(const Workspace& w) {
  return Json::parse(w.index());
}

// One request on the fixture: the answer must be the changed answer (holding `index`, compared
// as JSON), the unchanged answer {} or the given query answer.
struct Case {
  const char* label;
  Json request;
  Json index;  // the index after the request; null when it must answer {}
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Workspace w = fixture();
    const Json before = index_of(w);
    const Json answer = w.call(c.request);
    if (c.index.is_null()) {
      EXPECT_EQ(answer, Json::object());
      EXPECT_EQ(index_of(w), before);
      continue;
    }
    ASSERT_TRUE(answer.contains("index")) << answer.dump();
    EXPECT_EQ(answer["state"], w.state());
    EXPECT_EQ(answer["index"], w.index());
    EXPECT_EQ(Json::parse(answer["index"].get<std::string>()), c.index);
  }
}

// The fixture's index with some keys replaced.
Json edited(std::initializer_list<std::pair<const char*, Json>> changes) {
  Json j = index_of(fixture());
  for (const auto& [k, v] : changes) {
    if (v.is_null()) {
      j.erase(k);
    } else {
      j[k] = v;
    }
  }
  return j;
}

const Json kFolders = Json::parse(
    R"([{"id":"F","name":"Eff","collapsed":false},{"id":"G","name":"Gee","collapsed":false},)"
    R"({"id":"H","name":"Aitch","parent":"F","collapsed":true}])");

Json folders_with(std::size_t i, const char* key, const Json& value) {
  Json f = kFolders;
  if (value.is_null()) {
    f[i].erase(key);
  } else {
    f[i][key] = value;
  }
  return f;
}

TEST(WorkspaceCall, Queries) {
  Workspace w = fixture();
  EXPECT_EQ(w.call({{"op", "order"}}), (Json{{"order", {"/a", "/b", "/c", "/d"}}}));
  EXPECT_EQ(w.call({{"op", "state"}}), (Json{{"state", w.state()}}));
  EXPECT_EQ(w.call({{"op", "filtered"}, {"query", " b "}}), (Json{{"paths", {"/b"}}}));
  EXPECT_EQ(w.call({{"op", "filtered"}, {"query", 5}}),
            (Json{{"paths", {"/a", "/b", "/c", "/d"}}}));
  const Json folder_f = {{"id", "F"}, {"name", "Eff"}, {"collapsed", false}};
  const Json folder_h = {{"id", "H"}, {"name", "Aitch"}, {"parent", "F"}, {"collapsed", true}};
  const Json folder_g = {{"id", "G"}, {"name", "Gee"}, {"collapsed", false}};
  EXPECT_EQ(w.call({{"op", "tree"}}),
            (Json{{"rows",
                   {{{"folder", folder_f}, {"depth", 0}},
                    {{"folder", folder_h}, {"depth", 1}},
                    {{"board", "/a"}, {"modified", 1.0}, {"depth", 1}},
                    {{"board", "/b"}, {"modified", 1.0}, {"depth", 1}},
                    {{"folder", folder_g}, {"depth", 0}},
                    {{"board", "/c"}, {"modified", 1.0}, {"depth", 1}},
                    {{"board", "/d"}, {"modified", 1.0}, {"depth", 0}}}}}));
}

TEST(WorkspaceCall, UnknownOpsAnswerTheError) {
  const struct {
    Json request;
    const char* error;
  } cases[] = {
      {{{"op", "Tree"}}, "unknown op Tree"},   {{{"op", 3}}, "unknown op "},
      {Json::object(), "unknown op "},         {Json::array({"tree"}), "unknown op "},
      {{{"op", "tree "}}, "unknown op tree "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Workspace w = fixture();
    EXPECT_EQ(w.call(c.request), (Json{{"error", c.error}}));
    EXPECT_EQ(index_of(w), index_of(fixture()));
  }
}

TEST(WorkspaceCall, FolderOperations) {
  run({
      {"new folder default name",
       {{"op", "newFolder"}, {"id", "N"}},
       edited({{"folders",
                [] {
                  Json f = kFolders;
                  f.push_back({{"id", "N"}, {"name", "Folder"}, {"collapsed", false}});
                  return f;
                }()}})},
      {"new folder kept untrimmed",
       {{"op", "newFolder"}, {"id", "N"}, {"name", " x "}, {"parent", "G"}},
       edited(
           {{"folders",
             [] {
               Json f = kFolders;
               f.push_back({{"id", "N"}, {"name", " x "}, {"parent", "G"}, {"collapsed", false}});
               return f;
             }()}})},
      // A folder made inside itself would never show: it lands at the top level instead.
      {"new folder inside itself",
       {{"op", "newFolder"}, {"id", "N"}, {"name", "n"}, {"parent", "N"}},
       edited({{"folders",
                [] {
                  Json f = kFolders;
                  f.push_back({{"id", "N"}, {"name", "n"}, {"collapsed", false}});
                  return f;
                }()}})},
      {"rename trims",
       {{"op", "renameFolder"}, {"id", "G"}, {"name", "\tNew "}},
       edited({{"folders", folders_with(1, "name", "New")}})},
      {"rename same name",
       {{"op", "renameFolder"}, {"id", "G"}, {"name", "Gee"}},
       index_of(fixture())},
      {"rename spaces", {{"op", "renameFolder"}, {"id", "G"}, {"name", "   "}}, nullptr},
      {"rename unknown", {{"op", "renameFolder"}, {"id", "Z"}, {"name", "x"}}, nullptr},
      {"toggle",
       {{"op", "toggleFolder"}, {"id", "H"}},
       edited({{"folders", folders_with(2, "collapsed", false)}})},
      {"toggle unknown", {{"op", "toggleFolder"}, {"id", "Z"}}, nullptr},
      {"collapse",
       {{"op", "setCollapsed"}, {"id", "F"}, {"collapsed", true}},
       edited({{"folders", folders_with(0, "collapsed", true)}})},
      {"collapse same", {{"op", "setCollapsed"}, {"id", "H"}, {"collapsed", true}}, nullptr},
      {"collapse not bool", {{"op", "setCollapsed"}, {"id", "F"}, {"collapsed", 1}}, nullptr},
      {"delete",
       {{"op", "deleteFolder"}, {"id", "F"}},
       edited({{"folders", Json::parse(R"([{"id":"G","name":"Gee","collapsed":false},)"
                                       R"({"id":"H","name":"Aitch","collapsed":true}])")},
               {"placement", {{"/c", "G"}}}})},
      {"delete inner",
       {{"op", "deleteFolder"}, {"id", "H"}},
       edited({{"folders", Json::array({kFolders[0], kFolders[1]})}})},
      {"delete unknown", {{"op", "deleteFolder"}, {"id", "Z"}}, nullptr},
  });
}

TEST(WorkspaceCall, MovingFolders) {
  const Json f = kFolders[0];
  const Json g = kFolders[1];
  const Json h = kFolders[2];
  auto under = [](Json folder, const char* parent) {
    if (parent == nullptr) {
      folder.erase("parent");
    } else {
      folder["parent"] = parent;
    }
    return folder;
  };
  run({
      {"into own child", {{"op", "moveFolder"}, {"id", "F"}, {"parent", "H"}}, nullptr},
      {"into itself", {{"op", "moveFolder"}, {"id", "F"}, {"parent", "F"}}, nullptr},
      {"unknown", {{"op", "moveFolder"}, {"id", "Z"}}, nullptr},
      {"to top after last top folder",
       {{"op", "moveFolder"}, {"id", "H"}},
       edited({{"folders", {f, g, under(h, nullptr)}}})},
      {"under G",
       {{"op", "moveFolder"}, {"id", "F"}, {"parent", "G"}},
       edited({{"folders", {g, under(h, "F"), under(f, "G")}}})},
      // "before" need not be a sibling under the new parent.
      {"before a folder elsewhere",
       {{"op", "moveFolder"}, {"id", "G"}, {"parent", "F"}, {"before", "H"}},
       edited({{"folders", {f, under(g, "F"), h}}})},
      {"before unknown",
       {{"op", "moveFolder"}, {"id", "G"}, {"before", "Z"}},
       edited({{"folders", {f, g, h}}})},
      {"before itself",
       {{"op", "moveFolder"}, {"id", "F"}, {"before", "F"}},
       edited({{"folders", {g, f, h}}})},
  });
}

TEST(WorkspaceCall, MovingBoards) {
  auto order = [](std::initializer_list<const char*> paths) {
    return Json(std::vector<std::string>(paths.begin(), paths.end()));
  };
  auto ref = [](const char* path, const char* key) { return Json{{"path", path}, {"key", key}}; };
  run({
      {"into F after its last board",
       {{"op", "moveBoards"}, {"boards", {ref("/d", "/d")}}, {"folder", "F"}},
       edited({{"order", order({"/a", "/b", "/d", "/c"})},
               {"placement", {{"/a", "F"}, {"/c", "G"}, {"/d", "F"}, {"kb", "F"}}}})},
      {"to top after last unplaced",
       {{"op", "moveBoards"}, {"boards", {ref("/a", "/a")}}},
       edited({{"order", order({"/b", "/c", "/d", "/a"})},
               {"placement", {{"/c", "G"}, {"kb", "F"}}}})},
      {"before a board",
       {{"op", "moveBoards"},
        {"boards", {ref("/d", "/d"), ref("/c", "/c")}},
        {"folder", "F"},
        {"before", ref("/b", "kb")}},
       edited({{"order", order({"/a", "/d", "/c", "/b"})},
               {"placement", {{"/a", "F"}, {"/c", "F"}, {"/d", "F"}, {"kb", "F"}}}})},
      {"before a moved board",
       {{"op", "moveBoards"},
        {"boards", {ref("/a", "/a")}},
        {"folder", "G"},
        {"before", ref("/a", "/a")}},
       edited({{"order", order({"/b", "/c", "/a", "/d"})},
               {"placement", {{"/a", "G"}, {"/c", "G"}, {"kb", "F"}}}})},
      // Found by key: the board listed under another path moves, its placement by its key.
      {"by key",
       {{"op", "moveBoards"}, {"boards", {ref("/elsewhere/b", "kb")}}, {"folder", "G"}},
       edited({{"order", order({"/a", "/c", "/b", "/d"})},
               {"placement", {{"/a", "F"}, {"/c", "G"}, {"kb", "G"}}}})},
      {"unknown key moves its path",
       {{"op", "moveBoards"}, {"boards", {ref("/new", "knew")}}, {"folder", "G"}},
       edited({{"order", order({"/a", "/b", "/c", "/new", "/d"})},
               {"placement", {{"/a", "F"}, {"/c", "G"}, {"kb", "F"}, {"knew", "G"}}}})},
      {"one board named twice moves once",
       {{"op", "moveBoards"}, {"boards", {ref("/d", "/d"), ref("/d", "/d")}}, {"folder", "G"}},
       edited({{"order", order({"/a", "/b", "/c", "/d"})},
               {"placement", {{"/a", "F"}, {"/c", "G"}, {"/d", "G"}, {"kb", "F"}}}})},
      {"nothing to move",
       {{"op", "moveBoards"}, {"boards", {Json{{"path", "/a"}}}}, {"folder", "G"}},
       index_of(fixture())},
      {"place",
       {{"op", "place"}, {"keys", {"/d", 4, "kb"}}, {"folder", "G"}},
       edited({{"placement", {{"/a", "F"}, {"/c", "G"}, {"/d", "G"}, {"kb", "G"}}}})},
      {"place at top",
       {{"op", "place"}, {"keys", {"/a"}}},
       edited({{"placement", {{"/c", "G"}, {"kb", "F"}}}})},
  });
}

TEST(WorkspaceCall, RecordingBoards) {
  auto order = [](std::initializer_list<const char*> paths) {
    return Json(std::vector<std::string>(paths.begin(), paths.end()));
  };
  run({
      {"note",
       {{"op", "note"}, {"path", "/n"}, {"key", "kn"}},
       edited({{"order", order({"/n", "/a", "/b", "/c", "/d"})}})},
      {"note listed", {{"op", "note"}, {"path", "/a"}}, nullptr},
      {"note listed key", {{"op", "note"}, {"path", "/n"}, {"key", "kb"}}, nullptr},
      {"trashed",
       {{"op", "trashed"}, {"path", "/b"}},
       edited({{"order", order({"/a", "/c", "/d"})}})},
      {"trashed unknown", {{"op", "trashed"}, {"path", "/z"}}, index_of(fixture())},
      {"duplicated",
       {{"op", "duplicated"},
        {"from", "/a"},
        {"to", "/a copy"},
        {"fromKey", "/a"},
        {"toKey", "/a copy"}},
       edited({{"order", order({"/a", "/a copy", "/b", "/c", "/d"})},
               {"icons", {{"/a", "sf:star"}, {"/a copy", "sf:star"}}}})},
      {"duplicated without pair",
       {{"op", "duplicated"}, {"from", "/a"}, {"to", "/a copy"}, {"fromKey", "/a"}},
       edited({{"order", order({"/a", "/a copy", "/b", "/c", "/d"})}})},
      {"duplicated unlisted",
       {{"op", "duplicated"}, {"from", "/z"}, {"to", "/z copy"}},
       edited({{"order", order({"/z copy", "/a", "/b", "/c", "/d"})}})},
      {"renamed",
       {{"op", "renamed"}, {"from", "/c"}, {"to", "/C"}, {"fromKey", "/c"}, {"toKey", "/C"}},
       edited({{"order", order({"/a", "/b", "/C", "/d"})},
               {"placement", {{"/C", "G"}, {"/a", "F"}, {"kb", "F"}}},
               {"eagle", {{"G", "/C"}}}})},
      {"renamed icon",
       {{"op", "renamed"}, {"from", "/a"}, {"to", "/A"}, {"fromKey", "/a"}, {"toKey", "/A"}},
       edited({{"order", order({"/A", "/b", "/c", "/d"})},
               {"placement", {{"/A", "F"}, {"/c", "G"}, {"kb", "F"}}},
               {"icons", {{"/A", "sf:star"}}}})},
      {"renamed equal keys",
       {{"op", "renamed"}, {"from", "/a"}, {"to", "/A"}, {"fromKey", "/a"}, {"toKey", "/a"}},
       edited({{"order", order({"/A", "/b", "/c", "/d"})}})},
      {"renamed unlisted", {{"op", "renamed"}, {"from", "/z"}, {"to", "/Z"}}, index_of(fixture())},
  });
}

TEST(WorkspaceCall, IconsAndEagleLinks) {
  run({
      {"set icon",
       {{"op", "setIcon"}, {"key", "/d"}, {"icon", "sf:x"}},
       edited({{"icons", {{"/a", "sf:star"}, {"/d", "sf:x"}}}})},
      {"same icon", {{"op", "setIcon"}, {"key", "/a"}, {"icon", "sf:star"}}, nullptr},
      {"refused icon clears",
       {{"op", "setIcon"}, {"key", "/a"}, {"icon", "sf:Star"}},
       edited({{"icons", nullptr}})},
      {"no icon clears", {{"op", "setIcon"}, {"key", "/a"}}, edited({{"icons", nullptr}})},
      {"clear nothing", {{"op", "setIcon"}, {"key", "/d"}}, nullptr},
      {"link",
       {{"op", "linkEagle"}, {"folder", "F"}, {"key", "/a"}},
       edited({{"eagle", {{"F", "/a"}, {"G", "/c"}}}})},
      {"same link", {{"op", "linkEagle"}, {"folder", "G"}, {"key", "/c"}}, nullptr},
      {"unlink", {{"op", "linkEagle"}, {"folder", "G"}}, edited({{"eagle", nullptr}})},
      {"unlink nothing", {{"op", "linkEagle"}, {"folder", "F"}}, nullptr},
      {"no folder", {{"op", "linkEagle"}, {"key", "/a"}}, nullptr},
  });
}

TEST(WorkspaceCall, TidiesLeftoverEagleFolders) {
  const char* base = R"({"order":[],"folders":[{"id":"E1","name":"From Eagle","collapsed":false},)"
                     R"({"id":"E2","name":"From Eagle","collapsed":false},)"
                     R"({"id":"E3","name":"From Eagle","collapsed":false},)"
                     R"({"id":"S","name":"Sub","parent":"E3","collapsed":false},)"
                     R"({"id":"E4","name":"From Eagle","parent":"S","collapsed":false},)"
                     R"({"id":"E5","name":"from eagle","collapsed":false}],)"
                     R"("placement":{"/linked":"E1","/plain":"E2"},"eagle":{"X":"/linked"}})";
  Workspace w = Workspace::from_index(base);
  const Json answer = w.call({{"op", "tidyEagleHome"}});
  ASSERT_TRUE(answer.contains("index"));
  EXPECT_EQ(
      Json::parse(w.index()),
      Json::parse(R"({"order":[],"folders":[{"id":"E2","name":"From Eagle","collapsed":false},)"
                  R"({"id":"E3","name":"From Eagle","collapsed":false},)"
                  R"({"id":"S","name":"Sub","parent":"E3","collapsed":false},)"
                  R"({"id":"E4","name":"From Eagle","parent":"S","collapsed":false},)"
                  R"({"id":"E5","name":"from eagle","collapsed":false}],)"
                  R"("placement":{"/plain":"E2"},"eagle":{"X":"/linked"}})"));
  EXPECT_EQ(w.call({{"op", "tidyEagleHome"}}), Json::object());
}

TEST(WorkspaceCall, RequestsAreComposedFirst) {
  Workspace w;
  w.call({{"op", "newFolder"}, {"id", "e\xCC\x81"}, {"name", "Cafe\xCC\x81"}});
  EXPECT_EQ(w.folders.at(0).id, "\xC3\xA9");
  EXPECT_EQ(w.folders.at(0).name, "Caf\xC3\xA9");
  EXPECT_NE(w.call({{"op", "toggleFolder"}, {"id", "\xC3\xA9"}}), Json::object());
}

}  // namespace
}  // namespace operations_test
}  // namespace zefra_core::workspace
