#include "tessary_core/files.hpp"

#include <gtest/gtest.h>

#include "package_fixtures.hpp"

namespace tessary_core::files_test {
namespace {

using package_test::fileText;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

class Files : public TempFolder {};

TEST_F(Files, AtomicWritesReplaceAndBackupsAreWrittenOnce) {
  const fs::path f = root / "board.json";
  ASSERT_TRUE(files::writeAtomic(f, "one"));
  ASSERT_TRUE(files::writeAtomic(f, "two"));
  EXPECT_EQ(fileText(f), "two");
  EXPECT_FALSE(files::writeAtomic(root / "missing" / "board.json", "x"));
  const fs::path backup = root / "board.before-core.json";
  EXPECT_EQ(files::writeOnce(backup, "first").value(), true);
  EXPECT_EQ(files::writeOnce(backup, "second").value(), false);
  EXPECT_EQ(fileText(backup), "first");
  // No temporary file is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(Files, NfcComposesAndLeavesOtherTextAlone) {
  EXPECT_EQ(files::nfc("cafe\xCC\x81"), "caf\xC3\xA9");
  EXPECT_EQ(files::nfc("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(files::nfc("plain"), "plain");
  EXPECT_EQ(files::nfc("bad \xFF"), "bad \xFF");
}

TEST_F(Files, TrashKeepsNamesApartAndRestoreRemovesTheRecord) {
  putFile(root / "a" / "x.png", "first");
  putFile(root / "b" / "x.png", "second");
  Result<fs::path> one = files::moveToTrash(root / "a" / "x.png");
  Result<fs::path> two = files::moveToTrash(root / "b" / "x.png");
  ASSERT_TRUE(one && two) << one.error() << two.error();
  EXPECT_EQ(*one, files::trashDir() / "files" / "x.png");
  EXPECT_EQ(*two, files::trashDir() / "files" / "x.2.png");
  const std::string info = fileText(files::trashDir() / "info" / "x.png.trashinfo");
  EXPECT_TRUE(
      info.starts_with("[Trash Info]\nPath=" + (root / "a" / "x.png").string() + "\nDeletionDate="))
      << info;
  EXPECT_FALSE(files::moveToTrash(root / "a" / "x.png"));

  putFile(root / "b" / "x.png", "newer");
  EXPECT_FALSE(files::restoreFromTrash(*two, root / "b" / "x.png"));
  EXPECT_EQ(fileText(root / "b" / "x.png"), "newer");
  ASSERT_TRUE(files::restoreFromTrash(*one, root / "a" / "x.png"));
  EXPECT_EQ(fileText(root / "a" / "x.png"), "first");
  EXPECT_FALSE(fs::exists(files::trashDir() / "info" / "x.png.trashinfo"));
  EXPECT_TRUE(fs::exists(files::trashDir() / "info" / "x.2.png.trashinfo"));
}

}  // namespace
}  // namespace tessary_core::files_test
