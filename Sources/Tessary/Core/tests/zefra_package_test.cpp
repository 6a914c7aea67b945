#include "tessary_core/zefra_package.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package_fixtures.hpp"

namespace tessary_core::zefra_package_test {
namespace {

using package_test::fileText;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

class OlderPackage : public TempFolder {
 public:
  void SetUp() override {
    TempFolder::SetUp();
    pkg = root / "Old.zefra";
    fs::create_directories(pkg / "Workspace");
    ASSERT_EQ(sqlite3_open((pkg / "Workspace" / "workspace.sqlite").c_str(), &db), SQLITE_OK);
    // Writes stay in the write-ahead log while this connection is open.
    exec(
        "pragma journal_mode=wal; pragma wal_autocheckpoint=0;"
        "create table metadata(key text, value text);"
        "create table nodes(id text, kind text, parent_id text, name text, deleted_at real,"
        " sort_index int, created_at real, last_opened_at real);"
        "create table documents(node_id text, body_json text, updated_at real);"
        "create table assets(asset_id text, bucket text, file_name text, canvas_id text,"
        " deleted_at real);"
        "insert into nodes values('C1','canvas',null,'First',null,1,1,10);"
        "insert into nodes values('C2','canvas','F',null,null,2,2,20);"
        "insert into nodes values('C3','canvas',null,'No body',null,3,3,30);"
        "insert into nodes values('C4','canvas',null,'Deleted',5,4,4,40);"
        "insert into nodes values('N1','note',null,'Note',null,5,5,0);"
        "insert into documents values('C1','{\"elements\":[]}',100);"
        "insert into documents values('C2','{\"x\":1}',200);"
        "insert into documents values('C4','{}',1);"
        "insert into documents values('N1','[{\"t\":1},5,{\"t\":2}]',300);"
        "insert into assets values('A','photos','a.png','C1',null);"
        "insert into assets values('A','photos','other.png','C2',null);"
        "insert into assets values('B','photos','b1.png','C2',null);"
        "insert into assets values('B','photos','b2.png','C2',null);"
        "insert into assets values('X','..','..','..',null);");
    for (const char* f : {"C1/photos/a.png", "C2/photos/other.png", "C2/photos/b1.png",
                          "C2/photos/b2.png", "C1/my pic/s.png"}) {
      putFile(pkg / "assets" / "canvases" / f, f);
    }
    putFile(root / "secret.png", "s");
  }
  void TearDown() override {
    sqlite3_close(db);
    TempFolder::TearDown();
  }
  void exec(const char* sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }
  std::unique_ptr<ZefraPackage> reader() {
    auto r = ZefraPackage::open(pkg);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
  }
  fs::path pkg;
  sqlite3* db = nullptr;
};

TEST_F(OlderPackage, ReadsTheTreeFromAPrivateCopyWithItsLog) {
  const fs::path wal = pkg / "Workspace" / "workspace.sqlite-wal";
  ASSERT_TRUE(fs::exists(wal));
  const std::string walBytes = fileText(wal);
  const auto walTime = fs::last_write_time(wal);
  std::unique_ptr<ZefraPackage> p = reader();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->canvases(),
            (std::vector<ZefraPackage::CanvasInfo>{{"C2", "Untitled", 7}, {"C1", "First", 15}}));
  const std::vector<ZefraPackage::Node> nodes = p->nodes();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[1], (ZefraPackage::Node{"C2", "canvas", std::string("F"), "Untitled"}));
  EXPECT_EQ(p->lastOpenedCanvasID(), std::nullopt);
  EXPECT_EQ(p->noteBlocks("N1")->size(), 2u);
  EXPECT_TRUE(p->noteBlocks("C2")->empty());
  EXPECT_EQ(p->noteBlocks("C3").error(), "The canvas is empty");
  EXPECT_TRUE(p->rows("select nothing from nowhere").empty());
  EXPECT_EQ(fileText(wal), walBytes);
  EXPECT_EQ(fs::last_write_time(wal), walTime);
  const fs::path copy = p->copyFolder();
  EXPECT_TRUE(fs::exists(copy));
  p.reset();
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(OlderPackage, FingerprintFollowsUpdates) {
  const std::string first = reader()->fingerprint();
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(reader()->fingerprint(), first);
  exec("update documents set updated_at = 101 where node_id = 'C1'");
  EXPECT_NE(reader()->fingerprint(), first);
}

TEST_F(OlderPackage, AssetReferencesResolveOnlyInsideThePackage) {
  ZefraPackage::AssetResolver resolve;
  nlohmann::json seen;
  auto importer = [&](const nlohmann::json& body, const ZefraPackage::AssetResolver& r,
                      const fs::path&, bool, bool) {
    resolve = r;
    seen = body;
    return ZefraPackage::Imported{};
  };
  std::unique_ptr<ZefraPackage> p = reader();
  p->loadCanvas("C1", false, false, importer);
  EXPECT_EQ(seen, nlohmann::json::parse(R"({"elements":[]})"));
  const fs::path c = pkg / "assets" / "canvases";
  const struct {
    std::string ref;
    std::optional<fs::path> want;
  } cases[] = {
      {"zefra://asset/A", c / "C1/photos/a.png"},
      {"B", c / "C2/photos/b1.png"},
      {"X", std::nullopt},
      {"my%20pic/s.png", c / "C1/my pic/s.png"},
      {"../../../../secret.png", std::nullopt},
      {(root / "secret.png").string(), std::nullopt},
      {"a.png", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ref);
    EXPECT_EQ(resolve(k.ref), k.want);
  }
  p->loadCanvas("C3", false, false, importer);
  EXPECT_EQ(seen, nlohmann::json::object());
}

TEST_F(OlderPackage, AFolderWithoutADatabaseDoesNotOpen) {
  const fs::path none = root / "None.zefra";
  fs::create_directories(none);
  EXPECT_EQ(ZefraPackage::open(none).error(),
            "Could not read " + (none / "Workspace" / "workspace.sqlite").string());
  putFile(root / "Text.zefra" / "Workspace" / "workspace.sqlite", "just some text, not a database");
  EXPECT_FALSE(ZefraPackage::open(root / "Text.zefra"));
}

}  // namespace
}  // namespace tessary_core::zefra_package_test
