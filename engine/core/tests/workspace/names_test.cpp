#include "zefra_core/workspace/names.hpp"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;

const std::string kEAcute = "\xC3\xA9";          // U+00E9
const std::string kEAcuteNfd = "e\xCC\x81";      // e + U+0301
const std::string kRocket = "\xF0\x9F\x9A\x80";  // U+1F680

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  const char* label;
  Json request;
  Json answer;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(names(c.request), c.answer);
  }
}

TEST(WorkspaceNames, CandidateAnswersFreeNames) {
  run({
      {"defaults", {{"op", "candidate"}}, {{"file", "Untitled.zefraboard"}}},
      {"second", {{"op", "candidate"}, {"n", 2}}, {{"file", "Untitled 2.zefraboard"}}},
      {"n zero", {{"op", "candidate"}, {"n", 0}}, {{"file", "Untitled.zefraboard"}}},
      {"n negative", {{"op", "candidate"}, {"n", -3}}, {{"file", "Untitled.zefraboard"}}},
      {"n fractional", {{"op", "candidate"}, {"n", 2.0}}, {{"file", "Untitled.zefraboard"}}},
      {"n text", {{"op", "candidate"}, {"n", "2"}}, {{"file", "Untitled.zefraboard"}}},
      // Only the low 32 bits of a count are taken.
      {"n wide", {{"op", "candidate"}, {"n", 4294967299ULL}}, {{"file", "Untitled 3.zefraboard"}}},
      {"cleaned name",
       {{"op", "candidate"}, {"name", "  ..Trip/2024\t"}, {"ext", "zefranote"}},
       {{"file", "Trip-2024.zefranote"}}},
      {"name not text", {{"op", "candidate"}, {"name", 5}}, {{"file", "Untitled.zefraboard"}}},
      {"empty ext", {{"op", "candidate"}, {"name", "a"}, {"ext", ""}}, {{"file", "a."}}},
  });
}

// An extension is user text too: it must never lead out of the target folder.
TEST(WorkspaceNames, CandidateCleansTheExtensionAsTheName) {
  run({
      {"parent", {{"op", "candidate"}, {"name", "a"}, {"ext", "../x"}}, {{"file", "a.-x"}}},
      {"absolute",
       {{"op", "candidate"}, {"name", "a"}, {"ext", "/etc/passwd"}},
       {{"file", "a.-etc-passwd"}}},
      {"dots only", {{"op", "candidate"}, {"ext", ".."}}, {{"file", "Untitled."}}},
      {"control", {{"op", "candidate"}, {"name", "a"}, {"ext", "x\ny"}}, {{"file", "a.x y"}}},
  });
  for (const std::string ext : {"../x", "/", "a/../../b", "..\t/..", "./."}) {
    SCOPED_TRACE(ext);
    const std::string file = candidate("..", ext, 7);
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_NE(file, "..");
    EXPECT_NE(file, ".");
  }
}

TEST(WorkspaceNames, UncutMapsSeparatorsAndControls) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a/b", "a-b"},
      {"a\tb", "a b"},
      {"a\x7F"
       "b",
       "a b"},
      {"a\xC2\x85"
       "b",
       "a b"},  // U+0085, a C1 control
      {kEAcuteNfd, kEAcute},
      {"..hidden", "hidden"},
      {". .x", ".x"},                        // only the leading run of dots goes
      {"\xE3\x80\x80name\xC2\xA0", "name"},  // U+3000 and U+00A0 are name spaces
      {"a:b\\c  d", "a:b\\c  d"},
      {"\n\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(uncut(c.in), c.out);
  }
}

TEST(WorkspaceNames, CleanNameCutsWholeClustersByDecomposedBytes) {
  EXPECT_EQ(clean_name(std::string(250, 'a')), std::string(200, 'a'));
  // A composed e-acute counts 3 decomposed bytes: 66 of them are 198, 67 would be 201.
  EXPECT_EQ(clean_name(repeat(kEAcute, 150)), repeat(kEAcute, 66));
  // A cluster of a letter and two combining marks (5 bytes) is kept or dropped whole.
  const std::string cluster = "a\xCC\x81\xCC\xA3";
  const std::string name = std::string(196, 'x') + cluster;
  EXPECT_EQ(cut(name, 200), name.substr(0, 196));
  EXPECT_EQ(cut(name, 201), name);
  // The cut can leave a trailing space, which the clean-up removes.
  EXPECT_EQ(clean_name(std::string(199, 'b') + " c"), std::string(199, 'b'));
}

TEST(WorkspaceNames, AssetNamesKeepShortExtensions) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"archive.tar.gz", "archive.tar.gz"},
      {"scan.transparentpng", "scan.transparentpng"},
      {". .png", ".png"},
      {"", "file"},
      {"photo .jpg", "photo.jpg"},
      {" .jpg", "jpg"},
      {"a/b.png", "a-b.png"},
      {std::string(130, 'p') + ".jpeg", std::string(115, 'p') + ".jpeg"},
      // "." and ".." would name the folder or its parent.
      {". .", "file"},
      {". ..", "file"},
      {"...", "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(asset_name(c.in), c.out);
  }
  run({{"request", {{"op", "assetName"}, {"name", "x.png"}}, {{"name", "x.png"}}}});
}

TEST(WorkspaceNames, RenameTargetIsNullWhenNothingChanges) {
  run({
      {"cleaned", {{"op", "renameTarget"}, {"name", " Plan/B "}}, {{"name", "Plan-B"}}},
      {"same",
       {{"op", "renameTarget"}, {"name", " Plan "}, {"current", "Plan"}},
       {{"name", nullptr}}},
      {"spaces", {{"op", "renameTarget"}, {"name", "  "}}, {{"name", nullptr}}},
      {"dots", {{"op", "renameTarget"}, {"name", "..."}}, {{"name", nullptr}}},
      {"controls", {{"op", "renameTarget"}, {"name", "\x01\x02"}}, {{"name", nullptr}}},
      {"current not text",
       {{"op", "renameTarget"}, {"name", "a"}, {"current", 1}},
       {{"name", "a"}}},
      // NFD text and its NFC twin are one name.
      {"decomposed",
       {{"op", "renameTarget"}, {"name", kEAcuteNfd}, {"current", kEAcute}},
       {{"name", nullptr}}},
      {"current decomposed",
       {{"op", "renameTarget"}, {"name", kEAcute}, {"current", kEAcuteNfd}},
       {{"name", nullptr}}},
  });
}

TEST(WorkspaceNames, IconsOfTheTwoForms) {
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"sf:star.fill", "sf:star.fill"},
      {"sf:folder-2", "sf:folder-2"},
      {"sf:Star", std::nullopt},
      {"sf:", std::nullopt},
      {"sf:" + std::string(64, 'a'), "sf:" + std::string(64, 'a')},
      {"sf:" + std::string(65, 'a'), std::nullopt},
      {"emoji:  " + kRocket + " launch", "emoji:" + kRocket},
      {"emoji:abc", std::nullopt},
      {"emoji:", std::nullopt},
      {"emoji:   ", std::nullopt},
      {"emoji:7", std::nullopt},
      {"emoji:#", "emoji:#"},
      {"emoji:" +
           std::string("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"),
       "emoji:\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {"emoji:" + kRocket + repeat("\xEF\xB8\x8F", 10), std::nullopt},  // a 34-byte cluster
      {"star", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(clean_icon(c.in), c.out);
  }
}

TEST(WorkspaceNames, NfcValueMergesKeysThatCompose) {
  const Json in = {{kEAcuteNfd, 1}, {kEAcute, 2}, {"list", {kEAcuteNfd, 3, nullptr}}};
  const Json out = nfc_value(in);
  EXPECT_EQ(out, (Json{{kEAcute, 2}, {"list", {kEAcute, 3, nullptr}}}));
  EXPECT_EQ(nfc_value(Json(kEAcuteNfd)), Json(kEAcute));
  EXPECT_EQ(nfc_value(Json(1.5)), Json(1.5));
}

TEST(WorkspaceNames, UnknownOpsAnswerTheError) {
  const Json error = {{"error", "unknown op"}};
  for (const Json& request : {Json{{"op", "Candidate"}}, Json{{"op", 1}}, Json::object(),
                              Json::array(), Json("candidate")}) {
    SCOPED_TRACE(request.dump());
    EXPECT_EQ(names(request), error);
  }
}

}  // namespace
}  // namespace zefra_core::workspace
