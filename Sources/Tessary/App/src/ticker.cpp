#include "tessary_app/ticker.hpp"

#include <chrono>
#include <vector>

#include <QTimer>

namespace tessary_app {

namespace {
std::vector<std::unique_ptr<Ticker>>& active() {
  static std::vector<std::unique_ptr<Ticker>> list;
  return list;
}
}  // namespace

Ticker::Ticker(Body body) : body_(std::move(body)), timer_(std::make_unique<QTimer>()) {
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(1000 / 120);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
}

Ticker& Ticker::start(Body body) {
  active().push_back(std::unique_ptr<Ticker>(new Ticker(std::move(body))));
  Ticker& t = *active().back();
  t.timer_->start();
  return t;
}

bool Ticker::running() const { return timer_->isActive(); }

void Ticker::tick() {
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (!body_(now)) timer_->stop();
}

}  // namespace tessary_app
