// The main thread's waits for work running elsewhere, and the serial queue the board session runs
// on. A main-thread wait blocks briefly, then keeps the window alive by pumping events: passive
// ones (pointer moves, scrolling, magnification, timers) are handled at once, while clicks, keys,
// drags and blocks scheduled with MainPump::post are held and re-posted in arrival order once
// the answer is in. Used by the core mirror and the scene store; Qt is touched only in the .cpp.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tessary_core {

// One finished-or-not flag shared between a worker and a waiting thread.
class PumpSignal {
 public:
  void finish();
  bool done() const;
  // Waits until done or `limit` passed; answers done.
  bool waitFor(std::chrono::microseconds limit) const;
  void wait() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable cv_;
  bool done_ = false;
};

// A result carried from a worker to a waiting thread; `value` is set before `done`.
template <class T>
class PumpBox : public PumpSignal {
 public:
  void put(std::optional<T> v) {
    {
      std::lock_guard<std::mutex> g(valueLock_);
      value_ = std::move(v);
    }
    finish();
  }
  std::optional<T> take() {
    std::lock_guard<std::mutex> g(valueLock_);
    return std::move(value_);
  }
  // The value without taking it; only meaningful once done.
  const std::optional<T>& peek() const { return value_; }

 private:
  std::mutex valueLock_;
  std::optional<T> value_;
};

class MainPump {
 public:
  // True on the thread of the running application object; false when there is none.
  static bool isMainThread();
  // Pumps events until `signal` is done, polling at least every 4 ms. Passive events are sent at
  // once; the others (and posted blocks) are held and re-posted, in order, at the end.
  static void pump(const PumpSignal& signal);
  // Runs `block` on the main thread's event loop. Blocks posted while the main thread pumps wait
  // until the pump ends. Without an application object the block runs at once.
  static void post(std::function<void()> block);
  // Delivers everything posted to the main thread so far (tests and benchmarks).
  static void flush();
};

// A serial work queue on one thread of its own: jobs run one at a time, in queue order.
class CoreQueue {
 public:
  CoreQueue();
  ~CoreQueue();  // runs what was queued, then stops
  CoreQueue(const CoreQueue&) = delete;
  CoreQueue& operator=(const CoreQueue&) = delete;

  void async(std::function<void()> job);
  // True on this queue's own thread.
  bool onQueue() const { return std::this_thread::get_id() == worker_.get_id(); }
  // Waits until everything queued before has run (from another thread).
  void drain();

 private:
  void run();
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace tessary_core
