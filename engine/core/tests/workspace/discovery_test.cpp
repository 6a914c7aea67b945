#include "zefra_core/workspace/discovery.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/workspace/names.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;

Json paths(const Json& known, const Json& found, const char* home = "/Users/me",
           const char* user = "me") {
  return old_workspace_paths({{"op", "oldWorkspacePaths"},
                              {"known", known},
                              {"found", found},
                              {"home", home},
                              {"user", user}});
}

Json cand(const char* path, const char* from) {
  return {{"path", path}, {"from", from}};
}
Json excl(const char* path, std::string_view why) {
  return {{"path", path}, {"why", why}};
}

TEST(OldWorkspacePaths, ExpandsTrimsAndDropsUnusableEntries) {
  const Json a = paths({" ~/Documents/Old.zefra ", "Documents/Old.zefra", "   ", "~", 5,
                        "/Users/me/Old.zefra///", "///"},
                       Json::array(), "/Users/me/");
  EXPECT_EQ(a["candidates"],
            (Json{cand("/Users/me/Documents/Old.zefra", "known"), cand("/Users/me", "known"),
                  cand("/Users/me/Old.zefra", "known"), cand("/", "known")}));
  EXPECT_EQ(a["excluded"], Json::array());
  // "~" with no home expands to nothing and is dropped.
  EXPECT_EQ(paths({"~"}, Json::array(), "")["candidates"], Json::array());
}

TEST(OldWorkspacePaths, ExcludesByFolderKind) {
  const struct {
    const char* path;
    bool found;
    std::optional<std::string_view> why;
  } cases[] = {
      {"/Users/me/.Trash/Old.zefra", false, kInTrash},
      {"/Volumes/Disk/.Trashes/501/Old.zefra", false, kInTrash},
      {"/home/me/.local/share/Trash/files/Old.zefra", false, kInTrash},
      {"/media/disk/.Trash-1000/files/Old.zefra", true, kInTrash},
      {"/Volumes/B/Backups.backupdb/m/Old.zefra", false, kInBackup},
      {"/Volumes/B/Backups.backupdb/m/Old.zefra", true, kInBackup},
      {"/private/var/folders/ab/T/Old.zefra", true, kInTemporary},
      {"/private/var/folders/ab/T/Old.zefra", false, std::nullopt},
      {"/tmp/x/Old.zefra", true, kInTemporary},
      {"/run/user/1000/Old.zefra", true, kInTemporary},
      {"/var/tmp/Old.zefra", true, kInTemporary},
      {"/Applications/Tool.app/Contents/Resources/Sample.zefra", true, kInApp},
      {"/Users/me/code/site/node_modules/x/Old.zefra", true, kInDeveloperFolder},
      {"/home/me/.cache/app/Old.zefra", true, kInDeveloperFolder},
      {"/Users/me/Library/Caches/app/Old.zefra", true, kInDeveloperFolder},
      {"/Users/me/Library/Caches/app/Old.zefra", false, std::nullopt},
      {"/Users/me/Documents/Old.zefra", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.found ? " found" : " known"));
    const Json list = Json::array({c.path});
    const Json a = c.found ? paths(Json::array(), list) : paths(list, Json::array());
    if (c.why) {
      EXPECT_EQ(a["excluded"], Json::array({excl(c.path, *c.why)}));
      EXPECT_EQ(a["candidates"], Json::array());
    } else {
      EXPECT_EQ(a["excluded"], Json::array());
      EXPECT_EQ(a["candidates"], Json::array({cand(c.path, c.found ? "found" : "known")}));
    }
  }
}

TEST(OldWorkspacePaths, TemporaryHomeIsNoTemporaryFolder) {
  const Json a = paths(Json::array(), {"/tmp/home/Old.zefra"}, "/tmp/home", "me");
  EXPECT_EQ(a["candidates"], Json::array({cand("/tmp/home/Old.zefra", "found")}));
}

TEST(OldWorkspacePaths, AddsTheRehomedPathOnceEach) {
  EXPECT_EQ(paths({"/Users/old/Old.zefra"}, Json::array())["candidates"],
            (Json{cand("/Users/old/Old.zefra", "known"), cand("/Users/me/Old.zefra", "known")}));
  EXPECT_EQ(paths({"/Users/old/Old.zefra"}, Json::array(), "/Users/me", "old")["candidates"],
            Json::array({cand("/Users/old/Old.zefra", "known")}));
  EXPECT_EQ(paths({"/home/old/Old.zefra"}, Json::array(), "/home/me", "me")["candidates"],
            (Json{cand("/home/old/Old.zefra", "known"), cand("/home/me/Old.zefra", "known")}));

  const Json twice = paths({"/Users/me/A.zefra", "/Users/me/.Trash/B.zefra"},
                           {"/Users/me/A.zefra", "/Users/me/.Trash/B.zefra"});
  EXPECT_EQ(twice["candidates"], Json::array({cand("/Users/me/A.zefra", "known")}));
  EXPECT_EQ(twice["excluded"], (Json{excl("/Users/me/.Trash/B.zefra", kInTrash),
                                     excl("/Users/me/.Trash/B.zefra", kInTrash)}));
}

TEST(Rehome, MovesPathsIntoTheCurrentHome) {
  const struct {
    const char* path;
    const char* home;
    const char* user;
    std::optional<std::string> out;
  } cases[] = {
      {"/Users/old/Pictures/a.png", "/Users/me/", "me", "/Users/me/Pictures/a.png"},
      {"/Users/old/Pictures/a.png", "/home/me", "me", "/home/me/Pictures/a.png"},
      {"/home/old/Pictures/a.png", "/home/me", "me", "/home/me/Pictures/a.png"},
      {"/Users/old/Pictures/a.png", "/Users/me/", "old", std::nullopt},
      {"/Users/old/Pictures/a.png", "", "me", std::nullopt},
      {"/Volumes/old/a.png", "/Users/me", "me", std::nullopt},
      {"/Users/old", "/Users/me", "me", std::nullopt},
      {"/Users/", "/Users/me", "me", std::nullopt},
      // A ".." component could lead out of the new home folder.
      {"/Users/old/../../etc/passwd", "/Users/me", "me", std::nullopt},
      {"/Users/../etc/passwd", "/Users/me", "me", std::nullopt},
      {"/home/old/a/..", "/home/me", "me", std::nullopt},
      {"/home/old/a..b/c", "/home/me", "me", "/home/me/a..b/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rehome(c.path, c.home, c.user), c.out);
    const Json answer =
        names({{"op", "rehome"}, {"path", c.path}, {"home", c.home}, {"user", c.user}});
    EXPECT_EQ(answer, (Json{{"path", c.out ? Json(*c.out) : Json(nullptr)}}));
  }
  // The discovery list never offers a rehomed path with "..".
  EXPECT_EQ(paths({"/Users/old/../x.zefra"}, Json::array())["candidates"],
            Json::array({cand("/Users/old/../x.zefra", "known")}));
}

}  // namespace
}  // namespace zefra_core::workspace
