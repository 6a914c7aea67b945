// The renderer as the feeder makes it: sizes, statistics, snapshots, the debounced settle step
// and feeding bursts, timed on the main thread's event loop.
#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <fstream>

#include "engine_fixtures.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary::engine {
namespace engine_bridge_test {
namespace {

double ms_since(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

TEST(EngineBridge, SizesStatisticsAndSnapshots) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  EXPECT_GE(feeder.workers(), 2u);
  EXPECT_EQ(feeder.queue_width(0), std::max(feeder.workers() / 2, 2u));
  EXPECT_EQ(feeder.queue_width(1), std::max(feeder.workers() / 2, 2u));
  EXPECT_EQ(feeder.count(), 0u);
  std::vector<CanvasElement> els{test::element("a", CanvasElement::Kind::rectangle, 0, 0, 10, 10)};
  feeder.set_rows(els, "");
  EXPECT_EQ(feeder.count(), 1u);

  feeder.reset_load_stats();
  for (const LoadStat& s : feeder.load_stats()) EXPECT_EQ(s, LoadStat{});

  // The same scale schedules no settle step; the renderer gets at least one pixel.
  feeder.resize(0.4, 32, 1);
  EXPECT_EQ(feeder.view_px(), std::make_pair(0.4, 32.0));
  EXPECT_FALSE(feeder.settle_pending());
  std::optional<Picture> frame = feeder.snapshot_image();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, 1u);
  EXPECT_EQ(frame->height, 32u);

  feeder.resize(48, 40, 2);
  EXPECT_TRUE(feeder.settle_pending());
  EXPECT_TRUE(test::run_until([&] { return feeder.last_settle().steps == 1; }));

  std::string png = ::testing::TempDir() + "feeder_snapshot.png";
  std::filesystem::remove(png);
  feeder.snapshot(png);
  std::ifstream in(png, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  testing::internal::CaptureStdout();
  feeder.snapshot(::testing::TempDir() + "no/such/folder/x.png");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "snapshot failed\n");
}

TEST(EngineBridge, CameraMovesCloseTogetherSettleOnceAfterTheLast) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  QElapsedTimer since_second;
  feeder.camera_moved({0, 0, 1});
  QTimer::singleShot(50, [&] {
    since_second.start();
    feeder.camera_moved({10, 0, 2});
  });
  ASSERT_TRUE(test::run_until([&] { return feeder.last_settle().steps == 1; }));
  EXPECT_GE(ms_since(since_second), 119.0);
  EXPECT_FALSE(feeder.settle_pending());
  EXPECT_EQ(feeder.camera().zoom, 2);
  EXPECT_EQ(feeder.last_settle().texts, 0);
}

TEST(EngineBridge, BurstsWidenTheLargeTierQueueUntilTheLastEnds) {
  auto made = test::live_feeder();
  if (!made) GTEST_SKIP() << "no GPU context for a renderer on this machine";
  Feeder& feeder = *made;
  unsigned normal = std::max(feeder.workers() / 2, 2u);
  QElapsedTimer since_first;
  since_first.start();
  feeder.burst(0.2);
  EXPECT_EQ(feeder.queue_width(1), feeder.workers());
  // With two or three processors the burst width is the normal width: nothing to time.
  if (feeder.workers() == normal) return;
  EXPECT_EQ(feeder.queue_width(0), normal);
  bool wide_after_first = false;
  QTimer::singleShot(100, [&] { feeder.burst(0.4); });
  QTimer::singleShot(300, [&] { wide_after_first = feeder.queue_width(1) == feeder.workers(); });
  ASSERT_TRUE(test::run_until([&] { return ms_since(since_first) > 300 && feeder.queue_width(1) == normal; }));
  EXPECT_TRUE(wide_after_first);
  EXPECT_GE(ms_since(since_first), 490.0);
}

}  // namespace
}  // namespace engine_bridge_test
}  // namespace tessary::engine
