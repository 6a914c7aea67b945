// Rows shown again with or without their frames' clip, box animations and the table settings, on
// a live renderer (llvmpipe), read back through the renderer's own queries.
#include <gtest/gtest.h>

#include "engine_fixtures.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary::engine {
namespace row_display_test {
namespace {

using Kind = CanvasElement::Kind;
using test::element;

// A clipping frame with rounded corners, a child inside it and four loose rectangles.
std::vector<CanvasElement> framed_board() {
  CanvasElement f = element("F", Kind::frame, 0, 0, 400, 400);
  f.set_clipsContent(true);
  f.set_cornerRadius(12);
  CanvasElement c = element("c", Kind::rectangle, 380, 10, 100, 50);
  c.set_frameId(std::string("F"));
  std::vector<CanvasElement> out{f, c};
  for (int i = 0; i < 4; ++i) out.push_back(element("r" + std::to_string(i), Kind::rectangle, 10.0 * i, 500, 5, 5));
  return out;
}

CeElement row_of(Feeder& f, size_t row) {
  CeElement r{};
  EXPECT_TRUE(ce_record_at(f.handle(), row, &r));
  return r;
}

uint64_t animations(Feeder& f) {
  CeModeProbe probe{};
  ce_mode_probe(f.handle(), &probe, 64, 64);
  return probe.animations;
}

TEST(RowDisplay, ClipsComeAndGoWithoutTouchingTheRest) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  auto els = framed_board();
  feeder.set_rows(els, "");
  CeElement clipped = row_of(feeder, 1);
  ASSERT_EQ(clipped.clip_x1, 400.f);
  ASSERT_GT(clipped.clip_r[1], 0.f);

  std::vector<std::pair<size_t, std::string>> ids{{1, "c"}, {99, "gone"}};
  feeder.set_uncut(ids, true);
  CeElement bare = row_of(feeder, 1);
  EXPECT_EQ(bare.clip_x0, 0.f);
  EXPECT_EQ(bare.clip_x1, 0.f);
  EXPECT_EQ(bare.clip_y1, 0.f);
  // The clip radii and everything else stay as they were.
  EXPECT_EQ(bare.clip_r[1], clipped.clip_r[1]);
  EXPECT_EQ(bare.x, clipped.x);
  EXPECT_EQ(bare.fill, clipped.fill);
  feeder.set_uncut(ids, false);
  EXPECT_EQ(row_of(feeder, 1).clip_x1, 400.f);
  EXPECT_EQ(feeder.record_problem(els), std::nullopt);

  std::vector<std::pair<size_t, CanvasElement>> pairs{{1, els[1]}};
  feeder.set_uncut(pairs, true);
  EXPECT_EQ(row_of(feeder, 1).clip_x1, 0.f);
  EXPECT_EQ(row_of(feeder, 1).clip_r[1], 0.f);
  feeder.show(pairs);
  EXPECT_EQ(row_of(feeder, 1).clip_x1, 400.f);
  // An element without a clip of its own shows with none.
  std::vector<std::pair<size_t, CanvasElement>> stranger{{1, element("zz", Kind::rectangle, 1, 1, 2, 2)}};
  feeder.show(stranger);
  CeElement shown = row_of(feeder, 1);
  EXPECT_EQ(shown.x, 1);
  EXPECT_EQ(shown.clip_x0, 0.f);
  EXPECT_EQ(shown.clip_x1, 0.f);
}

TEST(RowDisplay, SettingsAreReadBackAndRepeatsAreSkipped) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  auto els = framed_board();
  feeder.set_rows(els, "");

  std::vector<size_t> picked{5, 1, 3, 40};
  feeder.set_selection(picked);
  EXPECT_EQ(feeder.selection(), (std::vector<size_t>{1, 3, 5}));
  EXPECT_EQ(feeder.id_at(0), "F");
  EXPECT_EQ(feeder.id_at(els.size()), std::nullopt);

  tessary_core::masks::MaskRows masks{{-1, 0, -1, -1, -1, -1}, {1, 0, 0, 0, 0, 0}};
  EXPECT_TRUE(feeder.send_masks(masks, false));
  EXPECT_FALSE(feeder.send_masks(masks, false));
  EXPECT_TRUE(feeder.send_masks(masks, true));
  EXPECT_TRUE(feeder.send_masks(masks, true));

  tessary_core::masks::Relations rel;
  rel.blurOf["c"] = "F";
  rel.blurRadius["F"] = 4;
  tessary_core::masks::RowOf index = [&](const std::string& id) -> std::optional<size_t> {
    for (size_t i = 0; i < els.size(); ++i)
      if (els[i].id() == id) return i;
    return std::nullopt;
  };
  EXPECT_TRUE(feeder.send_blur_groups(rel, els.size(), index));
  EXPECT_FALSE(feeder.send_blur_groups(rel, els.size(), index));
  // Kept across a new table: the same relations after a board switch are not sent again.
  feeder.set_rows(els, "");
  EXPECT_FALSE(feeder.send_blur_groups(rel, els.size(), index));
  EXPECT_FALSE(feeder.send_masks(masks, false));
}

TEST(RowDisplay, AnimationsNeedMatchingDelays) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  feeder.set_rows(framed_board(), "");
  std::vector<Motion> two{{2, {0, 0, 5, 5}, {100, 0, 5, 5}}, {3, {10, 0, 5, 5}, {200, 0, -5, 5}}};
  std::vector<double> one_delay{0.1};
  feeder.animate(two, one_delay, 10);
  EXPECT_EQ(animations(feeder), 0u);
  std::vector<double> delays{0.1, 0.2};
  feeder.animate(two, delays, 10);
  EXPECT_EQ(animations(feeder), 2u);
  ce_animate_cancel(feeder.handle());

  feeder.animate(std::span<const Motion>(two).first(1), 10);
  EXPECT_EQ(animations(feeder), 1u);
  std::vector<std::pair<size_t, Rect>> held{{4, {0, 0, 1, 1}}, {5, {0, 0, 1, 1}}};
  feeder.animate(held, 10, true);
  EXPECT_EQ(animations(feeder), 3u);
  feeder.animate(std::vector<std::pair<size_t, Rect>>{}, 10, false);
  EXPECT_EQ(animations(feeder), 3u);
}

}  // namespace
}  // namespace row_display_test
}  // namespace tessary::engine
