#include "zefra_core/workspace/workspace.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;

constexpr const char* kEmptyIndex = R"({"order":[],"folders":[],"placement":{}})";

// The rows as "name@depth" for folders and "path@depth" for boards.
std::vector<std::string> rows(const Workspace& w) {
  std::vector<std::string> out;
  for (const TreeRow& r : w.tree()) {
    const std::string& label =
        r.row.kind == Row::Kind::Folder ? w.folders[r.row.index].name : w.boards[r.row.index].path;
    out.push_back(label + "@" + std::to_string(r.depth));
  }
  return out;
}

void set_boards(Workspace& w, const std::vector<std::string>& paths) {
  w.boards.clear();
  for (const std::string& p : paths) w.boards.push_back(Board{p, 1});
}

Folder folder(const char* id, const char* name, std::optional<std::string> parent = std::nullopt,
              bool collapsed = false) {
  return Folder{id, name, std::move(parent), collapsed};
}

TEST(WorkspaceIndex, UnreadableTextOpensEmpty) {
  for (const std::optional<std::string_view> text :
       {std::optional<std::string_view>(), std::optional<std::string_view>("null"),
        std::optional<std::string_view>("{}"), std::optional<std::string_view>("{\"order\":["),
        std::optional<std::string_view>("7"), std::optional<std::string_view>("")}) {
    SCOPED_TRACE(text ? std::string(*text) : "none");
    EXPECT_EQ(Workspace::from_index(text).index(), kEmptyIndex);
  }
}

TEST(WorkspaceIndex, ReadsTheOlderArrayForm) {
  const Workspace w = Workspace::from_index(R"(["/a.zefraboard", 3, "/b.zefraboard"])");
  EXPECT_EQ(w.order, (std::vector<std::string>{"/a.zefraboard", "/b.zefraboard"}));
  EXPECT_TRUE(w.folders.empty());
  EXPECT_TRUE(w.placement.empty());
}

TEST(WorkspaceIndex, SkipsMalformedEntries) {
  const Workspace w = Workspace::from_index(R"({
    "order": ["/x", 1],
    "folders": [{"id": "f1"}, {"id": 2, "name": "n"}, {"id": "f3", "name": "N", "collapsed": "yes",
                "parent": 7}, 5],
    "placement": {"/x": "f3", "/y": 1},
    "icons": {"/x": "sf:Star", "/y": "emoji:  \ud83d\ude80 go"},
    "eagle": {"f3": "/x", "f4": false},
    "other": 1})");
  ASSERT_EQ(w.folders.size(), 1u);
  EXPECT_EQ(w.folders[0].id, "f3");
  EXPECT_FALSE(w.folders[0].collapsed);
  EXPECT_FALSE(w.folders[0].parent);
  EXPECT_EQ(w.order, std::vector<std::string>{"/x"});
  EXPECT_EQ(w.placement, (std::map<std::string, std::string>{{"/x", "f3"}}));
  EXPECT_EQ(w.icons, (std::map<std::string, std::string>{{"/y", "emoji:\xF0\x9F\x9A\x80"}}));
  EXPECT_EQ(w.eagle, (std::map<std::string, std::string>{{"f3", "/x"}}));
}

// The shell writes the index back after every change: it must read back to the same text.
TEST(WorkspaceIndex, RoundTripsByteForByte) {
  const std::string texts[] = {
      kEmptyIndex,
      R"({"order":["\/Users\/x\/B.zefraboard","\/w\/A \"q\" \\ \t\n.zefraboard"],)"
      R"("folders":[{"id":"f1","name":"One","collapsed":false},)"
      R"({"id":"f2","name":"Two\u001f\b\f\r","parent":"f1","collapsed":true}],)"
      R"("placement":{"\/a":"f1","\/b":"f2"},"icons":{"\/a":"sf:star.fill"},"eagle":{"f1":"\/a"}})",
      R"({"order":["caf)"
      "\xC3\xA9"
      R"("],"folders":[],"placement":{},"eagle":{"f":"k"}})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string written = Workspace::from_index(text).index();
    EXPECT_EQ(written, text);
    EXPECT_EQ(Workspace::from_index(written).index(), written);
    EXPECT_EQ(Json::parse(written), Json::parse(text));
  }
}

TEST(WorkspaceIndex, WritesInCanonicalForm) {
  Workspace w;
  w.order = {"/w/B.zefraboard", "/w/A.zefraboard"};
  w.folders = {Folder{"f2", "Two", "f1", false}, Folder{"f1", "One", std::nullopt, true}};
  w.placement = {{"/w/B", "f2"}, {"/w/A", "f1"}};
  w.boards = {Board{"/w/B.zefraboard", 5}};
  w.keys = {{"/w/B.zefraboard", "/w/B"}};
  EXPECT_EQ(w.index(), R"({"order":["\/w\/B.zefraboard","\/w\/A.zefraboard"],)"
                       R"("folders":[{"id":"f2","name":"Two","parent":"f1","collapsed":false},)"
                       R"({"id":"f1","name":"One","collapsed":true}],)"
                       R"("placement":{"\/w\/A":"f1","\/w\/B":"f2"}})");
  // Text read in decomposed form comes back composed; keys that compose alike become one.
  const Workspace n = Workspace::from_index(
      "{\"order\":[\"Cafe\xCC\x81\"],\"placement\":{\"e\xCC\x81\":\"x\",\"\xC3\xA9\":\"y\"}}");
  EXPECT_EQ(n.order, std::vector<std::string>{"Caf\xC3\xA9"});
  EXPECT_EQ(n.placement, (std::map<std::string, std::string>{{"\xC3\xA9", "y"}}));
}

TEST(WorkspaceState, AnswersBoardsFoldersAndMaps) {
  Workspace w;
  w.boards = {Board{"/a", 12.5}, Board{"/b", -std::numeric_limits<double>::infinity()}};
  w.folders = {Folder{"f", "F", "p", false}};
  w.icons = {{"/a", "sf:x"}};
  EXPECT_EQ(
      w.state(),
      (Json{{"boards",
             {{{"path", "/a"}, {"modified", 12.5}}, {{"path", "/b"}, {"modified", nullptr}}}},
            {"folders", {{{"id", "f"}, {"name", "F"}, {"parent", "p"}, {"collapsed", false}}}},
            {"placement", Json::object()},
            {"icons", {{"/a", "sf:x"}}},
            {"eagle", Json::object()}}));
}

TEST(WorkspaceTree, FoldersThenBoardsAtEachLevel) {
  Workspace w;
  w.folders = {folder("a", "A"), folder("b", "B", "a"), folder("c", "C", std::nullopt, true),
               folder("d", "D", "missing")};
  set_boards(w, {"/1", "/2", "/3", "/4", "/5"});
  w.keys = {{"/2", "k2"}};
  w.placement = {{"k2", "a"}, {"/3", "b"}, {"/4", "c"}, {"/5", "missing"}};
  EXPECT_EQ(rows(w), (std::vector<std::string>{"A@0", "B@1", "/3@2", "/2@1", "C@0", "/1@0"}));
}

// A cycle of parents in a stored index would hide its folders and every board inside them.
TEST(WorkspaceTree, StoredParentCyclesAreBrokenOnReading) {
  Workspace w =
      Workspace::from_index(R"({"order":[],"folders":[)"
                            R"({"id":"a","name":"A","parent":"b","collapsed":false},)"
                            R"({"id":"b","name":"B","parent":"a","collapsed":false},)"
                            R"({"id":"s","name":"S","parent":"s","collapsed":false},)"
                            R"({"id":"c","name":"C","parent":"a","collapsed":false},)"
                            R"({"id":"t","name":"T","parent":"nowhere","collapsed":false}],)"
                            R"("placement":{"/1":"b","/2":"s"}})");
  set_boards(w, {"/1", "/2", "/3"});
  EXPECT_EQ(rows(w),
            (std::vector<std::string>{"A@0", "B@1", "/1@2", "C@1", "S@0", "/2@1", "/3@0"}));
  EXPECT_FALSE(w.folders[0].parent);
  EXPECT_EQ(w.folders[1].parent, "a");
  // A folder under a missing parent stays as stored.
  EXPECT_EQ(w.folders[4].parent, "nowhere");
}

TEST(WorkspaceTree, WalkEndsOnCyclesMadeInMemory) {
  Workspace w;
  w.folders = {folder("a", "A", "b"), folder("b", "B", "a"), folder("top", "Top")};
  set_boards(w, {"/1"});
  EXPECT_EQ(rows(w), (std::vector<std::string>{"Top@0", "/1@0"}));
  EXPECT_TRUE(w.break_cycles());
  EXPECT_FALSE(w.break_cycles());
  EXPECT_EQ(rows(w), (std::vector<std::string>{"A@0", "B@1", "Top@0", "/1@0"}));
}

TEST(WorkspaceFilter, MatchesTheFileStem) {
  Workspace w;
  set_boards(w,
             {"/w/Plan 2.zefraboard", "/w/plan.zefraboard", "/w/.hidden", "/w/a.b.c", "noslash.x"});
  const struct {
    const char* query;
    std::vector<std::size_t> hits;
  } cases[] = {
      {"   ", {0, 1, 2, 3, 4}},
      {"Plan", {0}},
      {" lan\t", {0, 1}},
      {"zefraboard", {}},
      {".hid", {2}},
      {"a.b", {3}},
      {"c", {}},
      {"noslash", {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(w.filtered(c.query), c.hits);
  }
}

TEST(WorkspaceNote, AddsNewPackagesAtTheFront) {
  Workspace w;
  w.order = {"/a", "/b"};
  EXPECT_FALSE(w.note("/a", std::nullopt));
  EXPECT_FALSE(w.note("/new", "/b"));  // no key map yet: the key is compared with the paths
  w.keys = {{"/b", "K"}};
  EXPECT_FALSE(w.note("/new", "K"));
  EXPECT_FALSE(w.note("/new", "/a"));
  EXPECT_TRUE(w.note("/new", "/b"));
  EXPECT_EQ(w.order, (std::vector<std::string>{"/new", "/a", "/b"}));
}

}  // namespace
}  // namespace zefra_core::workspace
