// The renderer's life as the shell sees it: making and resizing it, its statistics and the
// picture-load statistics, frame snapshots, the debounced camera-settle step and feeding bursts.
#include <png.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tessary_engine/feeder.hpp"

namespace tessary::engine {

namespace {

constexpr size_t kSnapshotBytes = size_t(256) << 20;
constexpr int kSettleMs = 120;

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t pixel_side(double v) { return uint32_t(std::max(v, 1.0)); }

// The renderer's next frame, opaque BGRA; none when it cannot be captured.
std::optional<Picture> capture(CeEngine* engine) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kSnapshotBytes]);
  if (!buffer) return std::nullopt;
  uint32_t w = 0, h = 0;
  if (!ce_snapshot(engine, buffer.get(), kSnapshotBytes, &w, &h) || w == 0) return std::nullopt;
  Picture p;
  p.width = w, p.height = h;
  p.bgra.assign(buffer.get(), buffer.get() + size_t(w) * h * 4);
  for (size_t i = 3; i < p.bgra.size(); i += 4) p.bgra[i] = 255;
  return p;
}

bool write_png_file(const Picture& p, const std::string& path) {
  std::vector<uint8_t> bgr(size_t(p.width) * p.height * 3);
  for (size_t i = 0, j = 0; i < p.bgra.size(); i += 4, j += 3) std::copy_n(&p.bgra[i], 3, &bgr[j]);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  image.format = PNG_FORMAT_BGR;
  std::string temp = path + ".writing";
  if (!png_image_write_to_file(&image, temp.c_str(), 0, bgr.data(), 0, nullptr)) {
    std::remove(temp.c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::remove(temp.c_str());
  return !ec;
}

}  // namespace

std::unique_ptr<Feeder> Feeder::create(const CeNativeWindow* window, double width, double height,
                                       double scale, double refresh_hz) {
  CeEngine* engine = ce_create(window, uint32_t(width), uint32_t(height), scale, refresh_hz);
  if (!engine) return nullptr;
  unsigned cores = std::thread::hardware_concurrency();
  std::unique_ptr<Feeder> f(new Feeder(engine, std::max(cores > 2 ? cores - 2 : 0u, 2u)));
  f->backing_ = scale;
  f->view_px_ = {width, height};
  return f;
}

void Feeder::start_main_thread_parts() {
  context_ = std::make_unique<QObject>();
  settle_ = std::make_unique<QTimer>();
  settle_->setSingleShot(true);
  settle_->setTimerType(Qt::PreciseTimer);
  settle_->setInterval(kSettleMs);
  QObject::connect(settle_.get(), &QTimer::timeout, context_.get(), [this] { settled(); });
}

void Feeder::resize(double width, double height, double scale) {
  ce_resize(engine_, pixel_side(width), pixel_side(height), scale);
  view_px_ = {width, height};
  if (scale != backing_) {
    backing_ = scale;
    schedule_settle();
  }
}

size_t Feeder::count() const { return ce_copy_elements(engine_, nullptr, 0); }

CeStats Feeder::stats() const {
  CeStats s{};
  ce_stats(engine_, &s);
  return s;
}

void Feeder::reset_stats() { ce_reset_stats(engine_); }

std::array<LoadStat, 5> Feeder::load_stats() const {
  std::lock_guard lock(load_lock_);
  return load_stats_;
}

void Feeder::reset_load_stats() {
  std::lock_guard lock(load_lock_);
  load_stats_ = {};
  load_t0_ = std::chrono::steady_clock::now();
}

void Feeder::record_load(uint32_t tier, double ms) {
  if (tier > 4) return;
  std::lock_guard lock(load_lock_);
  LoadStat& s = load_stats_[tier];
  s.count += 1;
  s.ms += ms;
  s.last = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - load_t0_).count();
}

void Feeder::snapshot(const std::string& path) const {
  std::optional<Picture> p = capture(engine_);
  if (!p || !write_png_file(*p, path)) std::printf("snapshot failed\n");
}

std::optional<Picture> Feeder::snapshot_image() const { return capture(engine_); }

void Feeder::camera_moved(const Camera& camera) {
  camera_ = camera;
  schedule_settle();
}

void Feeder::schedule_settle() { settle_->start(); }

bool Feeder::settle_pending() const { return settle_->isActive(); }

void Feeder::settled() {
  auto began = std::chrono::steady_clock::now();
  // Texts placed for another camera are laid out again here once the text feed exists; until
  // then a settle step has nothing to lay out.
  last_settle_.texts = 0;
  last_settle_.steps += 1;
  last_settle_.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

void Feeder::burst(double seconds) {
  {
    std::lock_guard lock(jobs_lock_);
    lane_width_[1] = workers_;
  }
  jobs_cv_.notify_all();
  burst_until_ = std::max(burst_until_, seconds_now() + seconds);
  int ms = int(std::clamp(seconds * 1000, 0.0, 2e9));
  QTimer::singleShot(ms, Qt::PreciseTimer, context_.get(), [this] {
    if (seconds_now() < burst_until_ - 0.01) return;
    std::lock_guard lock(jobs_lock_);
    lane_width_[1] = std::max(workers_ / 2, 2u);
  });
}

}  // namespace tessary::engine
