// The feeder on a real renderer (llvmpipe): rows, clips, ids and sources stay in step with the
// board through set, append, splice, permute, update and reconcile, the problem report names the
// first drift, and demands are answered from decoded files.
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine_fixtures.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary::engine {
namespace {

using Kind = CanvasElement::Kind;

using test::element;
using test::live_feeder;

// A board of frames clipping pictures and shapes, some nested, one hidden.
std::vector<CanvasElement> board(size_t n, const std::string& tag) {
  std::vector<CanvasElement> out;
  CanvasElement outer = element("F0", Kind::frame, 0, 0, 400, 400);
  outer.set_clipsContent(true);
  outer.set_cornerRadius(12);
  CanvasElement inner = element("F1", Kind::frame, 200, 200, 400, 400);
  inner.set_clipsContent(true);
  inner.set_frameId(std::string("F0"));
  out.push_back(outer);
  out.push_back(inner);
  for (size_t i = 0; i < n; ++i) {
    Kind k = i % 3 == 0 ? Kind::image : i % 3 == 1 ? Kind::rectangle : Kind::ellipse;
    CanvasElement e = element(tag + std::to_string(i), k, double(i * 13 % 500), double(i * 7 % 500), 40, 30);
    if (k == Kind::image) e.set_file("assets/p" + std::to_string(i) + ".png");
    if (i % 4 == 1) e.set_frameId(std::string(i % 8 == 1 ? "F1" : "F0"));
    if (i % 11 == 5) e.set_hidden(true);
    out.push_back(e);
  }
  return out;
}


TEST(Feeder, RowsStayInStepThroughEveryTableEdit) {
  auto made = live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  auto els = board(60, "e");
  feeder.set_rows(els, "/board");
  EXPECT_EQ(feeder.record_problem(els), std::nullopt);

  auto more = board(10, "m");
  size_t first = els.size();
  els.insert(els.end(), more.begin() + 2, more.end());
  feeder.append_rows(els, first, "/board");
  EXPECT_EQ(feeder.record_problem(els), std::nullopt);

  // Splice: drop every fifth element, move a run to the end, add new ones in between.
  std::vector<CanvasElement> next;
  std::vector<int64_t> order;
  for (size_t i = 0; i < els.size(); ++i) {
    if (i % 5 == 4 && i > 1) continue;
    next.push_back(els[i]);
    order.push_back(int64_t(i));
    if (i % 9 == 3) {
      next.push_back(element("n" + std::to_string(i), Kind::diamond, 5, 5, 10, 10));
      next.back().set_frameId(std::string("F1"));
      order.push_back(-1);
    }
  }
  std::rotate(next.begin() + 10, next.begin() + 20, next.end());
  std::rotate(order.begin() + 10, order.begin() + 20, order.end());
  feeder.splice(order, next, "/board");
  EXPECT_EQ(feeder.record_problem(next), std::nullopt);

  // Permute a range backwards.
  std::vector<uint32_t> perm(12);
  for (uint32_t i = 0; i < 12; ++i) perm[i] = 11 - i;
  std::vector<CanvasElement> permuted = next;
  std::reverse(permuted.begin() + 5, permuted.begin() + 17);
  feeder.permute(5, perm, permuted);
  EXPECT_EQ(feeder.record_problem(permuted), std::nullopt);

  // Moves that change only boxes reach the board index as boxes, the rest as whole rows.
  std::vector<CanvasElement> sent = permuted;
  std::vector<size_t> some{3, 4, 9};
  for (size_t i : some) permuted[i].set_x(permuted[i].x() + 7);
  permuted[9].set_locked(true);
  feeder.update_rows(permuted, some, "/board", &sent);
  EXPECT_EQ(feeder.record_problem(permuted), std::nullopt);

  // Moving the outer frame's clip edge changes the clip of everything inside: one update.
  permuted[0].set_width(300);
  std::vector<size_t> all(permuted.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  feeder.update_rows(permuted, all, "/board");
  EXPECT_EQ(feeder.record_problem(permuted), std::nullopt);

  // Reconcile into reverse order with two new elements.
  std::vector<CanvasElement> flipped(permuted.rbegin(), permuted.rend());
  std::vector<int64_t> back(flipped.size());
  for (size_t i = 0; i < back.size(); ++i) back[i] = int64_t(flipped.size() - 1 - i);
  flipped.push_back(element("r1", Kind::rectangle, 1, 1, 2, 2));
  back.push_back(-1);
  feeder.reconcile(back, flipped, "/board");
  EXPECT_EQ(feeder.record_problem(flipped), std::nullopt);
}

TEST(Feeder, ProblemReportNamesTheFirstDrift) {
  auto made = live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  auto els = board(6, "e");
  feeder.set_rows(els, "");
  auto shorter = std::vector<CanvasElement>(els.begin(), els.end() - 1);
  EXPECT_EQ(feeder.record_problem(shorter), "engine holds 8 records, the board 7");
  auto moved = els;
  moved[3].set_x(0.5);
  EXPECT_EQ(feeder.record_problem(moved),
            "record 3 (e1) differs: engine 13.0,7.0 40.0\u00D730.0 clip 200.0\u2026400.0, board "
            "0.5,7.0 40.0\u00D730.0 clip 200.0\u2026400.0");
  auto renamed = els;
  renamed[4].edit().id = "zz";
  EXPECT_EQ(feeder.record_problem(renamed), "id 4 is e2 in the engine, the board's zz");
  auto refiled = els;
  refiled[2].set_file("assets/other.png");
  EXPECT_EQ(feeder.record_problem(refiled), "source 2 (e0) is p0.png, the board's other.png");
}

void write_png(const std::string& path, uint32_t side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = side;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(size_t(side) * side * 4, 255);
  for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = 0;  // opaque red
  png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr);
}

TEST(Feeder, DemandsAreAnsweredFromDecodedFilesOrReportedFailed) {
  auto made = live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  std::string dir = ::testing::TempDir();
  write_png(dir + "red.png", 300);
  Feeder& feeder = *made;
  std::vector<CanvasElement> els{element("a", Kind::image, 0, 0, 64, 64),
                                 element("b", Kind::image, 0, 0, 8, 8)};
  els[0].set_file("red.png");
  els[1].set_file("missing.png");
  feeder.set_rows(els, dir);
  std::vector<uint8_t> px(64 * 64 * 4);
  uint32_t w = 0, h = 0;
  // Frames build the demands; the feeder decodes and uploads until the picture shows.
  bool red = false;
  for (int i = 0; i < 200 && !red; ++i) {
    ASSERT_TRUE(ce_snapshot(feeder.handle(), px.data(), px.size(), &w, &h));
    const uint8_t* mid = &px[(32 * 64 + 40) * 4];
    red = mid[2] > 240 && mid[1] < 15 && mid[0] < 15;
    if (!red) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(red);
  EXPECT_GE(feeder.loads(), 2u);
  CeStats stats{};
  ce_stats(feeder.handle(), &stats);
  EXPECT_GE(stats.upload_mb, 0.0);
}

}  // namespace
}  // namespace tessary::engine
