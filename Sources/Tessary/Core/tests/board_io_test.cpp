#include "tessary_core/board_io.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package_fixtures.hpp"
#include "tessary_core/files.hpp"

namespace tessary_core::board_io_test {
namespace {

using namespace package_test;  // NOLINT: the fixtures of this test
namespace bio = board_io;

class BoardIO : public TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    ::unsetenv("ZEFRA_CORE_FILE");
    bio::setCoreFileSetting(std::nullopt);
    pkg = root / "Board.zefraboard";
  }
  void TearDown() override {
    ::unsetenv("ZEFRA_CORE_FILE");
    bio::setCoreFileSetting(std::nullopt);
    TempFolder::TearDown();
  }
  fs::path pkg;
};

TEST_F(BoardIO, SaveAndOpenRoundTripInBothForms) {
  const BoardDocument b = board(30);
  for (const bool core : {true, false}) {
    SCOPED_TRACE(core ? "core form" : "flat form");
    bio::setCoreFileSetting(core ? std::optional<bool>() : std::optional<bool>(false));
    const fs::path folder = root / (core ? "core.zefraboard" : "flat.zefraboard");
    ASSERT_TRUE(bio::save(b, folder));
    EXPECT_TRUE(fs::is_directory(folder / "assets"));
    const nlohmann::json file = nlohmann::json::parse(fileText(folder / "board.json"));
    EXPECT_EQ(file.contains("format"), core);
    Result<bio::Opened> opened = bio::open(folder);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->session != nullptr, core);
    EXPECT_EQ(bio::sameBoard(b, opened->board), std::nullopt);
  }
}

TEST_F(BoardIO, FlatBoardIsConvertedOnOpenWithItsBytesKeptOnce) {
  const BoardDocument b = board(12);
  Result<std::string> flat = boardJson(b);
  ASSERT_TRUE(flat);
  putFile(pkg / "board.json", *flat);
  putFile(pkg / "board.before-core.json", "older backup");
  Result<bio::Opened> first = bio::open(pkg);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->session, nullptr);
  EXPECT_TRUE(nlohmann::json::parse(fileText(pkg / "board.json")).contains("format"));
  EXPECT_EQ(fileText(pkg / "board.before-core.json"), "older backup");

  fs::remove(pkg / "board.before-core.json");
  putFile(pkg / "board.json", *flat);
  ASSERT_TRUE(bio::open(pkg));
  EXPECT_EQ(fileText(pkg / "board.before-core.json"), *flat);
  Result<bio::Opened> second = bio::open(pkg);
  ASSERT_TRUE(second);
  EXPECT_NE(second->session, nullptr);
  EXPECT_EQ(bio::sameBoard(b, second->board), std::nullopt);
}

TEST_F(BoardIO, SwitchOffKeepsFlatBoardsFlat) {
  ::setenv("ZEFRA_CORE_FILE", "0", 1);
  EXPECT_FALSE(bio::coreFiles());
  Result<std::string> flat = boardJson(board(3));
  putFile(pkg / "board.json", *flat);
  ASSERT_TRUE(bio::open(pkg));
  EXPECT_EQ(fileText(pkg / "board.json"), *flat);
  EXPECT_FALSE(fs::exists(pkg / "board.before-core.json"));
  ::setenv("ZEFRA_CORE_FILE", "1", 1);
  EXPECT_TRUE(bio::coreFiles());
  bio::setCoreFileSetting(false);
  EXPECT_FALSE(bio::coreFiles());
}

TEST_F(BoardIO, NewerFormatOpensReadOnlyAndRefusesEverySave) {
  ASSERT_TRUE(bio::save(board(2), pkg));
  nlohmann::json file = nlohmann::json::parse(fileText(pkg / "board.json"));
  file["format"] = 3;
  putFile(pkg / "board.json", file.dump());
  Result<bio::Opened> opened = bio::open(pkg);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(bio::newerFormat(pkg), 3);
  const std::string before = fileText(pkg / "board.json");
  Result<void> saved = bio::save(board(4), pkg);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(),
            "This board was saved by a newer Zefra (format 3). Update Zefra to change it; it is "
            "open read only.");
  EXPECT_EQ(fileText(pkg / "board.json"), before);

  const fs::path other = root / "Other.zefraboard";
  putFile(other / "board.json",
          R"({"format":7,"board":{},"document":"nothing the library reads"})");
  Result<bio::Opened> unread = bio::open(other);
  ASSERT_FALSE(unread);
  EXPECT_NE(unread.error().find("(format 7)"), std::string::npos);
}

TEST_F(BoardIO, UnreadableFilesFailWithoutChangingAnything) {
  const char* cases[] = {"not json at all", R"({"format":2,"board":{},"document":5})", "[1,2"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    putFile(pkg / "board.json", text);
    EXPECT_FALSE(bio::open(pkg));
    EXPECT_EQ(fileText(pkg / "board.json"), text);
  }
  EXPECT_FALSE(bio::open(root / "missing.zefraboard"));
}

TEST_F(BoardIO, SaveCoreWritesTheDocumentBytesUnchanged) {
  BoardDocument rest = board(0);
  ASSERT_TRUE(bio::saveCore(rest, "{}", pkg));
  const std::string text = fileText(pkg / "board.json");
  EXPECT_TRUE(text.starts_with(R"({"format":2,"board":)")) << text;
  EXPECT_TRUE(text.ends_with(R"(,"document":{}})")) << text;
  EXPECT_EQ(text, R"({"format":2,"board":)" + *boardJson(rest) + R"(,"document":{}})");
}

TEST_F(BoardIO, SameBoardNamesTheFirstDifference) {
  const BoardDocument a = board(3);
  BoardDocument more = a;
  more.elements.push_back(box("X", 0, 0));
  BoardDocument camera = a;
  camera.camera.originX = 40;
  BoardDocument moved = a;
  moved.elements[1].set_x(999);
  BoardDocument gone = a;
  gone.elements[2].set_id("Z");
  BoardDocument framed = a;
  for (CanvasElement& e : framed.elements) e.set_frameId(std::string("F"));
  BoardDocument swapped = framed;
  std::swap(swapped.elements[1], swapped.elements[2]);
  const struct {
    const BoardDocument& a;
    const BoardDocument& b;
    std::optional<std::string> want;
  } cases[] = {
      {a, a, std::nullopt},
      {a, more, "3 elements became 4"},
      {a, camera, "views, maps or board settings"},
      {a, moved, "element E1 (rectangle) differs in x: 10 \u2192 999"},
      {a, gone, "element E2 is missing"},
      {framed, swapped, "the order inside a frame or group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want.value_or("same"));
    EXPECT_EQ(bio::sameBoard(c.a, c.b), c.want);
  }
}

TEST_F(BoardIO, ABoardThatDoesNotEncodeNeverMatches) {
  BoardDocument a = board(1);
  a.camera.zoom = std::numeric_limits<double>::infinity();
  EXPECT_NE(bio::sameBoard(a, a), std::nullopt);
  // So its conversion fails and the flat file stays as it was.
  const std::string flat = R"({"elements":[],"camera":{"originX":0,"originY":0,"zoom":1}})";
  putFile(pkg / "board.json", flat);
  EXPECT_FALSE(bio::convert(a, flat, pkg));
  EXPECT_EQ(fileText(pkg / "board.json"), flat);
  EXPECT_FALSE(fs::exists(pkg / "board.before-core.json"));
  // Later saves of that folder stay flat.
  ASSERT_TRUE(bio::save(board(2), pkg));
  EXPECT_FALSE(nlohmann::json::parse(fileText(pkg / "board.json")).contains("format"));
}

TEST_F(BoardIO, AssetsNeverOverwriteAndStayInTheirFolder) {
  Result<std::string> a = bio::writeAsset("one", "photo.png", pkg);
  Result<std::string> b = bio::writeAsset("two", "photo.png", pkg);
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(a->starts_with("assets/")) << *a;
  EXPECT_TRUE(a->ends_with("-photo.png")) << *a;
  EXPECT_EQ(a->size(), std::string("assets/12345678-photo.png").size());
  EXPECT_EQ(fileText(pkg / *a), "one");
  EXPECT_EQ(fileText(pkg / *b), "two");

  putFile(root / "outside.jpg", "jpeg bytes");
  Result<std::string> c = bio::importAsset(root / "outside.jpg", pkg);
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(fileText(pkg / *c), "jpeg bytes");
  EXPECT_EQ(fileText(root / "outside.jpg"), "jpeg bytes");
  EXPECT_FALSE(bio::importAsset(root / "missing.jpg", pkg));
  // Only the three assets: no staging file left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(pkg / "assets"), fs::directory_iterator()), 3);
}

TEST_F(BoardIO, ALinkedAssetsFolderIsRefused) {
  fs::create_directories(root / "elsewhere");
  fs::create_directories(pkg);
  fs::create_directory_symlink(root / "elsewhere", pkg / "assets");
  const std::string refusal =
      "This board's assets folder is a link to somewhere else: nothing is written there.";
  Result<std::string> w = bio::writeAsset("x", "a.png", pkg);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error(), refusal);
  putFile(root / "in.png", "x");
  EXPECT_EQ(bio::importAsset(root / "in.png", pkg).error(), refusal);
  EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
  EXPECT_TRUE(bio::save(board(1), pkg));
}

TEST_F(BoardIO, ReferencesResolveOnlyInsideTheirAssetsFolder) {
  putFile(pkg / "assets" / "a.png", "a");
  putFile(root / "secret.txt", "s");
  fs::create_symlink(root / "secret.txt", pkg / "assets" / "leak.png");
  // "é" decomposed on disk, composed in the reference.
  putFile(pkg / "assets" / "cafe\xCC\x81.png", "nfd");
  const std::string inside = (pkg / "assets" / "a.png").string();
  const std::string outside = (root / "secret.txt").string();
  const struct {
    std::string ref;
    bio::Outside outside;
    std::optional<fs::path> want;
  } cases[] = {
      {"assets/a.png", bio::Outside::refuse, pkg / "assets" / "a.png"},
      {"assets/../../secret.txt", bio::Outside::refuse, std::nullopt},
      {"assets/leak.png", bio::Outside::refuse, std::nullopt},
      {"assets/caf\xC3\xA9.png", bio::Outside::refuse, pkg / "assets" / "cafe\xCC\x81.png"},
      {"assets/new.png", bio::Outside::refuse, pkg / "assets" / "new.png"},
      {inside, bio::Outside::refuse, fs::path(inside)},
      {outside, bio::Outside::refuse, std::nullopt},
      {outside, bio::Outside::follow, fs::path(outside)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(bio::resolve(c.ref, pkg, c.outside), c.want);
  }
  EXPECT_EQ(bio::resolve("assets/a.png", std::nullopt), fs::path("assets/a.png"));
  EXPECT_EQ(bio::resolve(outside, std::nullopt, bio::Outside::follow), fs::path(outside));
}

// A save killed at any moment leaves the old board or the new one, never a broken file.
TEST_F(BoardIO, ASaveKilledAtRandomLeavesAWholeBoard) {
  const BoardDocument older = board(300, 0);
  const BoardDocument newer = board(300, 7);
  std::mt19937 random(20261217);
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(bio::save(older, pkg));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      (void)!::write(ready[1], "g", 1);
      for (int i = 0;; ++i) (void)bio::save(i % 2 ? older : newer, pkg);
    }
    ::close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ::close(ready[0]);
    ::usleep(std::uniform_int_distribution<unsigned>(0, 20000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    Result<bio::Opened> opened = bio::open(pkg);
    ASSERT_TRUE(opened) << opened.error();
    const bool whole =
        !bio::sameBoard(older, opened->board) || !bio::sameBoard(newer, opened->board);
    EXPECT_TRUE(whole);
  }
}

}  // namespace
}  // namespace tessary_core::board_io_test
