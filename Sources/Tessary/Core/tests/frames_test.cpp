#include "tessary_core/frames.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tessary_core {
namespace {

using Kind = CanvasElement::Kind;

CanvasElement el(const std::string& id, Kind kind, std::optional<std::string> frame = std::nullopt) {
  CanvasElement e(id, kind);
  e.set_frameId(std::move(frame));
  return e;
}

// Frame A holds frame B and picture p; B holds note q; r lies outside.
const std::vector<CanvasElement> kBoard = {
    el("A", Kind::frame), el("p", Kind::image, "A"), el("r", Kind::rectangle),
    el("B", Kind::frame, "A"), el("q", Kind::note, "B")};

TEST(Frames, ChildrenAtAnyDepth) {
  struct Case {
    std::set<std::string> of;
    std::vector<std::size_t> positions;
  };
  const Case cases[] = {
      {{"A"}, {1, 3, 4}},
      {{"A", "B"}, {1, 3, 4}},  // B lies inside A, so it is listed too
      {{"B"}, {4}},
      {{"p"}, {}},              // not a frame
      {{"missing"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.of));
    EXPECT_EQ(frames::children(c.of, kBoard), c.positions);
  }
  EXPECT_EQ(frames::withChildren({"A"}, kBoard), (std::set<std::string>{"A", "B", "p", "q"}));
  EXPECT_EQ(frames::withChildren({"p"}, kBoard), (std::set<std::string>{"p"}));
}

TEST(Frames, CycleOfFramesEnds) {
  const std::vector<CanvasElement> cycle = {el("A", Kind::frame, "B"), el("B", Kind::frame, "A"),
                                            el("x", Kind::text, "B")};
  EXPECT_EQ(frames::children({"A"}, cycle), (std::vector<std::size_t>{0, 1, 2}));
}

std::optional<std::size_t> rowIn(const std::map<std::string, std::size_t>& rows, const std::string& id) {
  auto it = rows.find(id);
  if (it == rows.end()) return std::nullopt;
  return it->second;
}

TEST(Masks, RowsOfMasksAndKinds) {
  masks::Relations r;
  EXPECT_EQ(masks::indices(r, kBoard).maskOf, std::vector<std::int32_t>(5, -1));
  EXPECT_EQ(masks::indices(r, kBoard).kind, std::vector<std::uint8_t>(5, 0));

  r.kind = {{"r", 2}, {"gone", 1}};
  r.maskOf = {{"p", "r"}, {"q", "gone"}};  // q's mask has no row: q keeps -1
  const masks::MaskRows rows = masks::indices(r, kBoard);
  EXPECT_EQ(rows.maskOf, (std::vector<std::int32_t>{-1, 2, -1, -1, -1}));
  EXPECT_EQ(rows.kind, (std::vector<std::uint8_t>{0, 0, 2, 0, 0}));

  // A mask with a row gets its code even when what it masks has none; rows at or past the count
  // are skipped.
  const std::map<std::string, std::size_t> table = {{"r", 0}, {"p", 7}};
  const masks::MaskRows counted = masks::indices(r, 2, [&](const std::string& id) { return rowIn(table, id); });
  EXPECT_EQ(counted.maskOf, (std::vector<std::int32_t>{-1, -1}));
  EXPECT_EQ(counted.kind, (std::vector<std::uint8_t>{2, 0}));
}

TEST(Masks, BlurRowsAndRoots) {
  const std::map<std::string, std::size_t> table = {{"a", 0}, {"b", 1}, {"root", 2}, {"far", 9}};
  const masks::RowOf index = [&](const std::string& id) { return rowIn(table, id); };
  masks::Relations r;
  r.blurRadius = {{"root", 4.5}};
  masks::BlurRows none = masks::blurIndices(r, 3, index);  // radii without blurOf answer no roots
  EXPECT_EQ(none.of, (std::vector<std::int32_t>{-1, -1, -1}));
  EXPECT_TRUE(none.roots.empty());
  EXPECT_TRUE(none.radius.empty());

  r.blurOf = {{"a", "root"}, {"b", "far"}};
  r.blurRadius["far"] = 2;
  const masks::BlurRows rows = masks::blurIndices(r, 3, index);
  EXPECT_EQ(rows.of, (std::vector<std::int32_t>{2, -1, -1}));
  EXPECT_EQ(rows.roots, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(rows.radius, (std::vector<float>{4.5f}));
}

TEST(Masks, RelationsKeepOnlyWellShapedMembers) {
  const auto info = nlohmann::json::parse(R"({
    "maskOf": {"a": "m", "b": 3},
    "kind": {"m": 2, "n": "x", "v": 3.0},
    "blurOf": {"a": "r"},
    "blurRadius": {"r": 1.5, "s": null}})");
  const masks::Relations r = masks::relationsFrom(info);
  EXPECT_TRUE(r.maskOf.empty());  // one value that is not a text empties the map
  EXPECT_EQ(r.kind, (std::map<std::string, std::int64_t>{{"m", 2}, {"v", 3}}));
  EXPECT_EQ(r.blurOf, (std::map<std::string, std::string>{{"a", "r"}}));
  EXPECT_EQ(r.blurRadius, (std::map<std::string, double>{{"r", 1.5}}));
  EXPECT_EQ(masks::relationsFrom(nlohmann::json::array()), masks::Relations{});
}

}  // namespace
}  // namespace tessary_core
