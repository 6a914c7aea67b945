// Gesture smoothness: every twentieth reported gesture long enough to measure becomes one
// "smooth" event with its rates capped by the screen.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tel/recorder.hpp"
#include "zefra_engine/ce_tel.h"

namespace zefra_engine::tel {
namespace tel_gesture_test {
namespace {

struct Installed {
  std::shared_ptr<Recorder> r = std::make_shared<Recorder>();
  Installed() { install(r); }
  ~Installed() { install(nullptr); }
  std::vector<nlohmann::json> smooth() {
    std::vector<nlohmann::json> out;
    for (const Event& e : r->queued) {
      if (e.name == "smooth") out.push_back(nlohmann::json::parse(e.properties));
    }
    return out;
  }
};

TEST(TelGesture, RatesAreCappedByTheScreenAndTheSlowEndByTheWorstFrame) {
  struct Case {
    const char* kind;
    std::uint64_t frames;
    double seconds, worstMs, maxFps;
    const char* mapped;
    double p50, p5;
  };
  const Case cases[] = {
      {"scroll", 120, 1, 50, 60, "pan", 60, 20},
      {"scroll", 120, 1, 0, 60, "pan", 60, 60},
      {"pinch", 300, 1, 0, 0, "zoom", 240, 240},
      {"move", 45, 1, 10, 120, "drag", 45, 45},
      {"drag", 61, 2, 40, 120, "drag", 31, 25},  // 30.5 rounds away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::optional<Smooth> s = smooth(c.kind, c.frames, c.seconds, c.worstMs, c.maxFps);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, c.mapped);
    EXPECT_EQ(s->fpsP50, c.p50);
    EXPECT_EQ(s->fpsP5, c.p5);
  }
  EXPECT_FALSE(smooth("rotate", 60, 1, 0, 60));
  EXPECT_FALSE(smooth("scroll", 0, 0, 0, 60)->fpsP50);  // no rate: null
}

TEST(TelGesture, EveryTwentiethGestureIsSampledAndShortOnesUseUpTheirTurn) {
  // Nothing is recorded while usage statistics are off.
  ce_tel_gesture("scroll", 120, 1, 10, 60);
  Installed tel;
  for (int i = 0; i < 20; ++i) ce_tel_gesture("scroll", 120, 1, 10, 60);
  ASSERT_EQ(tel.smooth().size(), 1u);
  EXPECT_EQ(tel.smooth()[0], (nlohmann::json{{"mode", "board"}, {"kind", "pan"}, {"fps_p50", 60.0},
                                             {"fps_p5", 60.0}, {"pics", 0}}));
  ce_tel_gesture("pinch", 10, 0.1, 0, 60);  // the 21st: too short, its sample is lost
  for (int i = 0; i < 19; ++i) ce_tel_gesture("scroll", 120, 1, 10, 60);
  EXPECT_EQ(tel.smooth().size(), 1u);
  ce_tel_gesture(nullptr, 120, 1, 10, 60);  // the 41st has no measured kind
  ce_tel_gesture("scroll", 120, 1, 10, 60);
  EXPECT_EQ(tel.smooth().size(), 1u);
  EXPECT_EQ(tel.r->gestureCount, 42u);
}

}  // namespace
}  // namespace tel_gesture_test
}  // namespace zefra_engine::tel
