#include "tessary_core/workspace.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package_fixtures.hpp"

namespace tessary_core::workspace_test {
namespace {

using package_test::fileText;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

class WorkspaceFiles : public TempFolder {
 public:
  void SetUp() override {
    TempFolder::SetUp();
    dir = root / "Boards";
  }
  void makeBoard(const std::string& name) {
    putFile(dir / (name + ".zefraboard") / "board.json", "{}");
  }
  std::vector<std::string> boardNames(const Workspace& w) const {
    std::vector<std::string> out;
    for (const Workspace::Board& b : w.boards()) out.push_back(b.url.filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

TEST_F(WorkspaceFiles, FirstScanKnowsEveryPackageAndWritesTheIndex) {
  makeBoard("Alpha");
  makeBoard("Beta");
  putFile(dir / "Note.zefranote" / "note.rtf", "{\\rtf1}");
  putFile(dir / "stray.txt", "x");
  Workspace w(dir);
  EXPECT_EQ(boardNames(w),
            (std::vector<std::string>{"Alpha.zefraboard", "Beta.zefraboard", "Note.zefranote"}));
  const nlohmann::json index = nlohmann::json::parse(fileText(dir / "workspace.json"));
  EXPECT_EQ(index["order"].size(), 3u);
  EXPECT_TRUE(index.contains("folders"));
}

TEST_F(WorkspaceFiles, AnOlderIndexOfPathsKeepsItsOrder) {
  makeBoard("Alpha");
  makeBoard("Beta");
  const std::string a = (dir / "Alpha.zefraboard").string(), b = (dir / "Beta.zefraboard").string();
  putFile(dir / "workspace.json", nlohmann::json::array({b, a}).dump());
  Workspace w(dir);
  ASSERT_EQ(w.boards().size(), 2u);
  EXPECT_EQ(w.boards()[0].url, fs::path(b));
  EXPECT_TRUE(w.folders().empty());
}

TEST_F(WorkspaceFiles, DuplicateRenameAndTrashMovePackagesAndTellTheTree) {
  makeBoard("Alpha");
  Workspace w(dir);
  int notices = 0;
  w.changed = [&] { ++notices; };
  const fs::path alpha = dir / "Alpha.zefraboard";
  EXPECT_EQ(w.duplicate(alpha).value(), dir / "Alpha copy.zefraboard");
  EXPECT_EQ(w.duplicate(alpha).value(), dir / "Alpha copy 2.zefraboard");
  EXPECT_EQ(fileText(dir / "Alpha copy 2.zefraboard" / "board.json"), "{}");

  EXPECT_EQ(w.rename(alpha, "Alpha").value(), alpha);
  EXPECT_EQ(w.rename(alpha, "  ").value(), alpha);
  EXPECT_EQ(w.rename(alpha, "Alpha/Prime").value(), dir / "Alpha-Prime.zefraboard");
  EXPECT_EQ(boardNames(w),
            (std::vector<std::string>{"Alpha copy 2.zefraboard", "Alpha copy.zefraboard",
                                      "Alpha-Prime.zefraboard"}));

  ASSERT_TRUE(w.trash(dir / "Alpha copy.zefraboard"));
  ASSERT_TRUE(Workspace::lastTrashedTo);
  EXPECT_TRUE(fs::exists(*Workspace::lastTrashedTo / "board.json"));
  EXPECT_EQ(boardNames(w).size(), 2u);

  const int before = notices;
  w.moveBoards({}, std::nullopt);
  EXPECT_EQ(notices, before);
  EXPECT_FALSE(w.duplicate(dir / "Missing.zefraboard"));
}

TEST_F(WorkspaceFiles, FoldersPlaceBoardsByTheirResolvedKey) {
  makeBoard("Alpha");
  fs::create_directory_symlink(dir / "Alpha.zefraboard", root / "Linked.zefraboard");
  Workspace w(dir);
  const std::string folder = w.newFolder("Work");
  w.place({root / "Linked.zefraboard"}, folder);
  EXPECT_EQ(w.placement().at(Workspace::key(dir / "Alpha.zefraboard")), folder);
  const std::vector<Workspace::Row> rows = w.tree();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<Workspace::Folder>(rows[0].item).name, "Work");
  EXPECT_EQ(std::get<Workspace::Board>(rows[1].item).url, dir / "Alpha.zefraboard");
  EXPECT_EQ(rows[1].depth, 1);
  EXPECT_EQ(w.filtered("Alp").size(), 1u);
  EXPECT_TRUE(w.filtered("zzz").empty());
}

TEST(WorkspaceNames, FollowTheLibrarysRules) {
  EXPECT_EQ(Workspace::assetName(".hidden.png"), "hidden.png");
  EXPECT_EQ(Workspace::assetName(""), "file");
  EXPECT_EQ(Workspace::assetName("photo.averyverylongext"), "photo.averyverylongext");
  EXPECT_EQ(Workspace::renameTarget("Same", "Same"), std::nullopt);
  EXPECT_EQ(Workspace::rehome("/Users/ann/Boards/x", "/home/bob", "bob"), "/home/bob/Boards/x");
  EXPECT_EQ(Workspace::rehome("/Users/ann", "/home/bob", "bob"), std::nullopt);
  const Workspace::OldWorkspaces old = Workspace::oldWorkspacePaths(
      {"/opt/Tool.app/Contents/w.zefra"}, {"/opt/Tool.app/Contents/x.zefra"}, "/home/bob", "bob");
  EXPECT_EQ(old.candidates, std::vector<std::string>{"/opt/Tool.app/Contents/w.zefra"});
  ASSERT_EQ(old.excluded.size(), 1u);
  EXPECT_EQ(old.excluded[0].second, "inside an app");
}

TEST_F(WorkspaceFiles, FreeNamesSkipTakenOnes) {
  makeBoard("Board");
  makeBoard("Board 2");
  EXPECT_EQ(Workspace::free("Board", "zefraboard", dir), dir / "Board 3.zefraboard");
  EXPECT_EQ(Workspace::free("   ", "zefraboard", dir), dir / "Untitled.zefraboard");
}

}  // namespace
}  // namespace tessary_core::workspace_test
