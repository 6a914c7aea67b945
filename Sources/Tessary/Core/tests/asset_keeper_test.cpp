#include "tessary_core/asset_keeper.hpp"

#include <gtest/gtest.h>

#include "package_fixtures.hpp"
#include "tessary_core/files.hpp"
#include "zefra_engine/ce_core.h"

namespace tessary_core::asset_keeper_test {
namespace {

using package_test::fileText;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

class Keeper : public TempFolder {
 public:
  void SetUp() override {
    TempFolder::SetUp();
    pkg = root / "Board.zefraboard";
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", ".hidden", "e.png",
                             "cafe\xCC\x81.png", "sub/x.png", "sub/y.png"}) {
      putFile(pkg / "assets" / name, name);
    }
    putFile(root / "elsewhere.png", "outside");
    fs::create_symlink(root / "elsewhere.png", pkg / "assets" / "link.png");
    board = R"({"elements":[)"
            R"({"id":"1","kind":"image","file":"assets/a.png"},)"
            R"({"id":"2","kind":"rectangle","fills":[{"type":"image","file":"assets/b.png"}]},)"
            R"({"id":"3","kind":"image","file":")" +
            (pkg / "assets" / "e.png").string() +
            R"("},)"
            R"({"id":"4","kind":"image","file":"assets/caf\u00e9.png"},)"
            R"({"id":"5","kind":"video","file":"assets/sub/x.png"}],)"
            R"("styles":[{"id":"S","paints":[{"type":"image","file":"assets/c.png"}]}]})";
    useBoard(keeper);
  }

  void useBoard(AssetKeeper& k) {
    k.used = [this](const std::vector<std::string>& names, const fs::path& folder) {
      return AssetKeeper::usedIn(board, names, folder);
    };
  }

  std::vector<std::string> assetNames() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pkg / "assets")) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path pkg;
  std::string board;
  AssetKeeper keeper;
};

TEST_F(Keeper, TrashesOnlyWhatNoReferenceNames) {
  keeper.opened(pkg);
  EXPECT_EQ(keeper.pending(), 3);
  keeper.sweep();
  keeper.drain();
  // Element files, image paints, style paints, absolute paths inside the package, NFD names and
  // a referenced sub-folder all stay; hidden files and links are never candidates.
  EXPECT_EQ(assetNames(),
            (std::vector<std::string>{".hidden", "a.png", "b.png", "c.png", "cafe\xCC\x81.png",
                                      "e.png", "link.png", "sub"}));
  ASSERT_EQ(keeper.trashed().size(), 1u);
  const fs::path inTrash = keeper.trashed().at("d.png");
  EXPECT_EQ(inTrash, files::trashDir() / "files" / "d.png");
  EXPECT_EQ(fileText(inTrash), "d.png");
  EXPECT_TRUE(fs::exists(files::trashDir() / "info" / "d.png.trashinfo"));
  EXPECT_EQ(fileText(root / "elsewhere.png"), "outside");
}

TEST_F(Keeper, TheOpenBoardOfTheLibraryAnswersWhichFilesAreUsed) {
  EXPECT_EQ(AssetKeeper::usedBy(nullptr, {"a.png"}, pkg), std::nullopt);
  CeSession* session = ce_core_open(board.c_str());
  ASSERT_NE(session, nullptr);
  const std::optional<AssetKeeper::Used> used =
      AssetKeeper::usedBy(session, {"a.png", "b.png", "d.png", "e.png"}, pkg);
  ce_core_close(session);
  ASSERT_TRUE(used);
  EXPECT_EQ(used->elements, 5);
  EXPECT_EQ(used->names, (std::set<std::string>{"a.png", "b.png", "e.png"}));
}

TEST_F(Keeper, RestoresAfterARestartOnceTheBoardNamesTheFileAgain) {
  keeper.opened(pkg);
  keeper.sweep();
  keeper.drain();
  ASSERT_FALSE(fs::exists(pkg / "assets" / "d.png"));

  // Another board in between, then a new run of the program.
  keeper.opened(root / "Other.zefraboard");
  AssetKeeper later;
  useBoard(later);
  later.opened(pkg);
  ASSERT_EQ(later.trashed().size(), 1u);
  board.insert(board.find("]"), R"(,{"id":"6","kind":"image","file":"assets/d.png"})");
  later.edited();
  EXPECT_EQ(fileText(pkg / "assets" / "d.png"), "d.png");
  EXPECT_TRUE(later.trashed().empty());
  EXPECT_FALSE(fs::exists(files::trashDir() / "info" / "d.png.trashinfo"));
  EXPECT_FALSE(fs::exists(files::trashDir() / "files" / "d.png"));
  AssetKeeper third;
  third.opened(pkg);
  EXPECT_TRUE(third.trashed().empty());
}

TEST_F(Keeper, MovesNothingWhenItShouldNot) {
  const struct {
    const char* why;
    std::function<void(Keeper&, AssetKeeper&)> setup;
  } cases[] = {
      {"a board without elements", [](Keeper& t, AssetKeeper&) { t.board = R"({"elements":[]})"; }},
      {"no answer from the library",
       [](Keeper&, AssetKeeper& k) {
         k.used = [](auto&, auto&) -> std::optional<AssetKeeper::Used> { return std::nullopt; };
       }},
      {"a gesture in progress", [](Keeper&, AssetKeeper& k) { k.busy = [] { return true; }; }},
      {"a scripted run", [](Keeper&, AssetKeeper& k) { k.enabled = false; }},
      {"an assets folder that is a link",
       [](Keeper& t, AssetKeeper&) {
         fs::rename(t.pkg / "assets", t.root / "real-assets");
         fs::create_directory_symlink(t.root / "real-assets", t.pkg / "assets");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    AssetKeeper fresh;
    useBoard(fresh);
    c.setup(*this, fresh);
    const std::vector<std::string> before = assetNames();
    fresh.opened(pkg);
    fresh.sweep();
    fresh.drain();
    EXPECT_EQ(assetNames(), before);
    EXPECT_TRUE(fresh.trashed().empty());
  }
}

TEST_F(Keeper, RetriesInOneSecondWhileBusyOrUnanswered) {
  std::vector<double> armed;
  keeper.arm = [&](double s) { armed.push_back(s); };
  bool busy = true;
  keeper.busy = [&] { return busy; };
  keeper.opened(pkg);
  keeper.sweep();
  keeper.edited();
  busy = false;
  keeper.sweep();
  keeper.drain();
  EXPECT_EQ(armed, (std::vector<double>{3, 1, 2}));
  EXPECT_EQ(keeper.trashed().size(), 1u);
}

TEST_F(Keeper, ABoardSwitchDuringTheMoveRecordsNothing) {
  std::vector<std::function<void()>> mainQueue;
  keeper.toMain = [&](std::function<void()> job) { mainQueue.push_back(std::move(job)); };
  keeper.opened(pkg);
  keeper.sweep();
  keeper.drain();
  ASSERT_EQ(mainQueue.size(), 1u);
  keeper.opened(root / "Other.zefraboard");
  mainQueue.front()();
  EXPECT_TRUE(keeper.trashed().empty());
  EXPECT_TRUE(fs::exists(files::trashDir() / "files" / "d.png"));
}

}  // namespace
}  // namespace tessary_core::asset_keeper_test
