#include "tessary_core/library_store.hpp"

#include <gtest/gtest.h>

#include "package_fixtures.hpp"

namespace tessary_core::library_store_test {
namespace {

using package_test::box;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

class Library : public TempFolder {};

TEST_F(Library, ListsSavedGroupsNewestFirstAndSkipsStrayFiles) {
  LibraryStore store(root / "Library");
  EXPECT_TRUE(fs::is_directory(root / "Library"));
  EXPECT_TRUE(store.items().empty());
  putFile(root / "Library" / "notes.txt", "x");
  putFile(root / "Library" / "ORPHAN.png", "x");
  putFile(root / "Library" / "BAD.json", R"({"name":"no elements"})");
  Result<std::string> a = store.add({box("1", 120, 80)}, "A");
  Result<std::string> b = store.add({box("2", 0, 0)}, "B", std::string("png bytes"));
  ASSERT_TRUE(a && b);
  ASSERT_EQ(store.items().size(), 2u);
  EXPECT_EQ(store.items()[0].name, "B");
  EXPECT_EQ(store.items()[1].name, "A");
  EXPECT_EQ(store.items()[1].thumbnail, root / "Library" / (*a + ".png"));
  EXPECT_FALSE(fs::exists(root / "Library" / (*a + ".png")));
  EXPECT_EQ(package_test::fileText(root / "Library" / (*b + ".png")), "png bytes");
  EXPECT_EQ(a->size(), 36u);
}

TEST_F(Library, SavesRelativeToTheGroupAndPlacesFreshCopies) {
  LibraryStore store(root / "Library");
  CanvasElement one = box("1", 120, 80);
  one.set_groupIds(std::vector<std::string>{"G"});
  CanvasElement two = box("2", 300, 200);
  two.set_groupIds(std::vector<std::string>{"G"});
  CanvasElement arrow("3", CanvasElement::Kind::arrow);
  arrow.set_x(150);
  arrow.set_y(90);
  arrow.set_startBinding(std::string("1"));
  arrow.set_endBinding(std::string("not saved"));
  Result<std::string> id = store.add({one, two, arrow}, "Group");
  ASSERT_TRUE(id) << id.error();

  const std::vector<CanvasElement> first = store.instantiate(*id);
  const std::vector<CanvasElement> second = store.instantiate(*id);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].x(), 0);
  EXPECT_EQ(first[0].y(), 0);
  EXPECT_EQ(first[1].x(), 180);
  EXPECT_EQ(first[1].y(), 120);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(first[i].id(), second[i].id());
    EXPECT_NE(first[i].id(), std::to_string(i + 1));
  }
  EXPECT_EQ(first[0].groupIds(), first[1].groupIds());
  EXPECT_NE(first[0].groupIds(), std::vector<std::string>{"G"});
  EXPECT_NE(first[0].groupIds(), second[0].groupIds());
  EXPECT_EQ(first[2].startBinding(), first[0].id());
  EXPECT_EQ(first[2].endBinding(), std::nullopt);
  EXPECT_TRUE(store.instantiate("missing").empty());
}

TEST_F(Library, RemovingMovesTheFilesToTheTrash) {
  LibraryStore store(root / "Library");
  Result<std::string> id = store.add({box("1", 0, 0)}, "Gone");
  ASSERT_TRUE(id);
  store.remove(*id);
  EXPECT_TRUE(store.items().empty());
  EXPECT_FALSE(fs::exists(root / "Library" / (*id + ".json")));
  EXPECT_TRUE(fs::exists(files::trashDir() / "files" / (*id + ".json")));
}

}  // namespace
}  // namespace tessary_core::library_store_test
