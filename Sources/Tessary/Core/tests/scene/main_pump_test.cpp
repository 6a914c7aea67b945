#include <atomic>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "scene/scene_fixtures.hpp"
#include "tessary_core/core_shadow.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_core {
namespace main_pump_test {
namespace {

using scene_fixtures::app;

// Logs the events it receives; the wheel marks that the main thread is pumping.
class Recorder : public QObject {
 public:
  std::vector<QEvent::Type> log;
  std::atomic<bool> wheelSeen{false};
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::KeyPress:
      case QEvent::Wheel:
        log.push_back(e->type());
        if (e->type() == QEvent::Wheel) wheelSeen = true;
        return true;
      default:
        return QObject::event(e);
    }
  }
};

QMouseEvent* click(QEvent::Type t) {
  return new QMouseEvent(t, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
}

QWheelEvent* wheel() {
  return new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
}

// A click, a wheel, a key and a release, made on the main thread (a key event made elsewhere
// would make its input device there).
struct Burst {
  QMouseEvent* press = click(QEvent::MouseButtonPress);
  QWheelEvent* scroll = wheel();
  QKeyEvent* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QMouseEvent* release = click(QEvent::MouseButtonRelease);
};

// Posts the burst and a block from the core thread, then waits until the main thread has handled
// the wheel: the work outlasts the grace only while the main thread pumps.
void postDuringWait(Recorder& r, const Burst& b, std::vector<int>& blocksRan) {
  QCoreApplication::postEvent(&r, b.press);
  QCoreApplication::postEvent(&r, b.scroll);
  MainPump::post([&blocksRan] { blocksRan.push_back(1); });
  QCoreApplication::postEvent(&r, b.key);
  QCoreApplication::postEvent(&r, b.release);
  while (!r.wheelSeen) std::this_thread::yield();
}

class MainPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    shadow = CoreShadow::open(scene_fixtures::rowBoard(2), false);
    ASSERT_TRUE(shadow);
  }
  std::unique_ptr<CoreShadow> shadow;
};

TEST_F(MainPumpTest, AQuickAnswerCountsOneWaitAndTakesNoEvent) {
  Recorder r;
  QCoreApplication::postEvent(&r, click(QEvent::MouseButtonPress));
  const auto waits = CoreShadow::waits;
  const auto longWaits = CoreShadow::longWaits;
  const std::optional<int> got = shadow->onCore<int>([](CeSession*) { return 5; });
  EXPECT_EQ(got, 5);
  EXPECT_EQ(CoreShadow::waits, waits + 1);
  // Within the grace nothing is pumped (on a loaded machine the grace may run out).
  if (CoreShadow::longWaits == longWaits) {
    EXPECT_TRUE(r.log.empty());
  }
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(r.log.size(), 1u);
}

TEST_F(MainPumpTest, ClicksAndKeysDuringAPumpArePostedAfterItInOrder) {
  Recorder r;
  std::vector<int> blocksRan;
  const Burst burst;
  const auto longWaits = CoreShadow::longWaits;
  const std::optional<int> got = shadow->onCore<int>([&](CeSession*) {
    postDuringWait(r, burst, blocksRan);
    return 7;
  });
  EXPECT_EQ(got, 7);
  EXPECT_EQ(CoreShadow::longWaits, longWaits + 1);
  EXPECT_FALSE(CoreShadow::pumping);
  // Only the passive wheel ran during the wait; the block waited as well.
  EXPECT_EQ(r.log, (std::vector<QEvent::Type>{QEvent::Wheel}));
  EXPECT_TRUE(blocksRan.empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(r.log, (std::vector<QEvent::Type>{QEvent::Wheel, QEvent::MouseButtonPress,
                                               QEvent::KeyPress, QEvent::MouseButtonRelease}));
  EXPECT_EQ(blocksRan.size(), 1u);
}

TEST_F(MainPumpTest, OnCoreInsideABodyRunsInline) {
  const std::optional<int> got = shadow->onCore<int>([&](CeSession*) {
    return shadow->onCore<int>([](CeSession*) { return 3; });
  });
  EXPECT_EQ(got, 3);
}

TEST_F(MainPumpTest, AStoreDrainHoldsClicksUntilTheBackgroundOperationLands) {
  SceneStore store;
  store.load(scene_fixtures::rowBoard(2));
  store.setCoreMode({true, false});
  ASSERT_TRUE(store.coreShadow());
  Recorder r;
  std::vector<int> blocksRan;
  const Burst burst;
  // The background operation queues behind work that waits for the pump.
  store.coreShadow()->later([&](CeSession*) { postDuringWait(r, burst, blocksRan); });
  nlohmann::json request{{"op", "set"}, {"changes", {{{"id", "e0"}, {"x", 500}}}}};
  ASSERT_TRUE(store.applyCoreLater("Develop", request));
  EXPECT_TRUE(store.undo().canUndo());  // drains first
  EXPECT_EQ(store.doc.elements[0].x(), 500);
  EXPECT_EQ(store.undo().undoActionName(), "Develop");
  EXPECT_EQ(r.log, (std::vector<QEvent::Type>{QEvent::Wheel}));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(r.log.size(), 4u);
  EXPECT_EQ(r.log[1], QEvent::MouseButtonPress);
  EXPECT_EQ(store.coreShadow()->audit(store.doc).first, 0);
}

}  // namespace
}  // namespace main_pump_test
}  // namespace tessary_core
