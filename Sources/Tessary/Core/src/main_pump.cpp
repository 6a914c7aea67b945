#include "tessary_core/main_pump.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

namespace tessary_core {

void PumpSignal::finish() {
  {
    std::lock_guard<std::mutex> g(lock_);
    done_ = true;
  }
  cv_.notify_all();
}

bool PumpSignal::done() const {
  std::lock_guard<std::mutex> g(lock_);
  return done_;
}

bool PumpSignal::waitFor(std::chrono::microseconds limit) const {
  std::unique_lock<std::mutex> g(lock_);
  return cv_.wait_for(g, limit, [&] { return done_; });
}

void PumpSignal::wait() const {
  std::unique_lock<std::mutex> g(lock_);
  cv_.wait(g, [&] { return done_; });
}

namespace {

const QEvent::Type kBlockEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class BlockEvent : public QEvent {
 public:
  explicit BlockEvent(std::shared_ptr<std::function<void()>> block)
      : QEvent(kBlockEvent), block_(std::move(block)) {}
  BlockEvent* clone() const override { return new BlockEvent(*this); }
  void run() const {
    if (*block_) (*block_)();
  }

 private:
  std::shared_ptr<std::function<void()>> block_;
};

// Receives the posted blocks on the main thread.
class BlockRunner : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kBlockEvent) return QObject::event(e);
    static_cast<BlockEvent*>(e)->run();
    return true;
  }
};

BlockRunner* runner() {
  static BlockRunner* made = [] {
    auto* r = new BlockRunner;
    r->moveToThread(QCoreApplication::instance()->thread());
    return r;
  }();
  return made;
}

// Events handled at once during a pump: those that start no work of their own.
bool passive(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
    case QEvent::Timer:
    case QEvent::UpdateRequest:
    case QEvent::Paint:
    case QEvent::CursorChange:
    case QEvent::ApplicationStateChange:
      return true;
    default:
      return false;
  }
}

bool held(const QEvent* e) {
  if (e->type() == kBlockEvent) return true;
  if (passive(e->type())) return false;
  switch (e->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::Gesture:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      return true;
    default:
      return e->isInputEvent();
  }
}

// Takes the held events off the queue while a pump runs.
class Holder : public QObject {
 public:
  struct Held {
    QPointer<QObject> to;
    std::unique_ptr<QEvent> event;
  };
  std::vector<Held> events;

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!held(e)) return false;
    events.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(e->clone())});
    return true;
  }
};

}  // namespace

bool MainPump::isMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void MainPump::pump(const PumpSignal& signal) {
  if (!isMainThread()) {
    signal.wait();
    return;
  }
  Holder holder;
  QCoreApplication::instance()->installEventFilter(&holder);
  while (!signal.done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    signal.waitFor(std::chrono::milliseconds(4));
  }
  // Events queued since the last turn would otherwise run before the held ones re-posted
  // behind them; take them in this mode too, so the order of arrival is kept.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(&holder);
  for (Holder::Held& h : holder.events) {
    if (h.to) QCoreApplication::postEvent(h.to, h.event.release());
  }
}

void MainPump::post(std::function<void()> block) {
  if (!QCoreApplication::instance()) {
    block();
    return;
  }
  QCoreApplication::postEvent(
      runner(), new BlockEvent(std::make_shared<std::function<void()>>(std::move(block))));
}

void MainPump::flush() {
  if (isMainThread()) QCoreApplication::sendPostedEvents();
}

// ---- the serial queue ----

CoreQueue::CoreQueue() : worker_([this] { run(); }) {}

CoreQueue::~CoreQueue() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

void CoreQueue::async(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> g(lock_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_all();
}

void CoreQueue::drain() {
  if (onQueue()) return;
  auto done = std::make_shared<PumpSignal>();
  async([done] { done->finish(); });
  done->wait();
}

void CoreQueue::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> g(lock_);
      cv_.wait(g, [&] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace tessary_core
