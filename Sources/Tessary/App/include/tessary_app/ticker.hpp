// Ticker: a per-frame callback for the animation drivers of scripted runs. It calls its body with
// the current time (seconds, steady clock) about 120 times a second, in every event-loop mode,
// and stops for good once the body answers false. Main thread only.
#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace tessary_app {

class Ticker {
 public:
  using Body = std::function<bool(double now)>;

  // Starts ticking; the ticker lives (in `active`) for the rest of the process.
  static Ticker& start(Body body);
  bool running() const;

 private:
  explicit Ticker(Body body);
  void tick();

  Body body_;
  std::unique_ptr<QTimer> timer_;
};

}  // namespace tessary_app
