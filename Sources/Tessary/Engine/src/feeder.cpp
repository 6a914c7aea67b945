#include "tessary_engine/feeder.hpp"

#include <pthread.h>

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>

namespace tessary::engine {

namespace {

namespace picture_decode = tessary_core::picture_decode;
using Kind = CanvasElement::Kind;

constexpr double kHidden = -10000000;

Cut hidden_cut() { return Cut{Rect{kHidden, kHidden, 4, 4}, {0, 0, 0, 0}}; }

uint32_t pack(const tessary_core::RGBA& c) {
  return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

std::string resolve(const std::string& file, const std::string& base) {
  if (file.empty() || file.front() == '/' || base.empty()) return file;
  return base + (base.back() == '/' ? "" : "/") + file;
}

// The shortest text that reads back as the same double (or float).
template <class T>
std::string shortest(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// The renderer's id kind code: 0 image, 1 video, 2 gif, 4 file, 5 model, 3 the rest.
uint8_t id_kind(Kind k) {
  return k == Kind::image ? 0 : k == Kind::video ? 1 : k == Kind::gif ? 2
         : k == Kind::file ? 4 : k == Kind::model ? 5 : 3;
}

std::string file_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Cut Cut::within(const Cut& outer) const {
  double x0 = std::max(rect.x, outer.rect.x), y0 = std::max(rect.y, outer.rect.y);
  double x1 = std::min(rect.x + rect.width, outer.rect.x + outer.rect.width);
  double y1 = std::min(rect.y + rect.height, outer.rect.y + outer.rect.height);
  if (!(x1 > x0) || !(y1 > y0)) return hidden_cut();
  Cut out{Rect{x0, y0, x1 - x0, y1 - y0}, {0, 0, 0, 0}};
  auto corner = [](const Rect& r, int k) {
    double x = k == 1 || k == 2 ? r.x + r.width : r.x;
    double y = k >= 2 ? r.y + r.height : r.y;
    return std::pair{x, y};
  };
  for (int k = 0; k < 4; ++k) {
    std::pair<double, double> m = corner(out.rect, k);
    auto same = [&](const Rect& r) {
      auto [x, y] = corner(r, k);
      return std::fabs(x - m.first) <= 1e-6 && std::fabs(y - m.second) <= 1e-6;
    };
    out.radii[size_t(k)] = same(rect) ? radii[size_t(k)] : same(outer.rect) ? outer.radii[size_t(k)] : 0;
  }
  return out;
}

Feeder::Feeder(CeEngine* engine, unsigned workers) : engine_(engine), workers_(workers) {
  start_main_thread_parts();
  load_t0_ = std::chrono::steady_clock::now();
  unsigned width = std::max(workers_ / 2, 2u);
  lane_width_[0] = width;
  lane_width_[1] = width;
  threads_.emplace_back([this] {
    pthread_setname_np(pthread_self(), "texture-feeder");
    feed_loop();
  });
  // The large tiers' queue has threads for a burst's full width; its width gates them.
  for (unsigned i = 0; i < width; ++i) threads_.emplace_back([this] { decode_loop(0); });
  for (unsigned i = 0; i < std::max(workers_, width); ++i)
    threads_.emplace_back([this] { decode_loop(1); });
}

Feeder::~Feeder() {
  {
    std::lock_guard lock(jobs_lock_);
    stop_ = true;
  }
  jobs_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Queued demands are given back before the renderer goes.
  for (auto& lane : jobs_)
    for (const CeDemand& d : lane) ce_upload_dropped(engine_, d.elem, d.tier);
  ce_destroy(engine_);
}

CeElement Feeder::record(const CanvasElement& e, const std::optional<Rect>& clip,
                         std::span<const double> clip_radii) {
  const auto& f = e.fields();
  CeElement r{};
  r.x = f.x, r.y = f.y, r.w = f.width, r.h = f.height, r.angle = f.angle;
  r.opacity = float(f.opacity);
  Kind k = f.kind;
  r.flags = (k == Kind::video || k == Kind::gif ? 1u : 0u) | (k == Kind::text ? 2u : 0u) |
            (k == Kind::frame ? 4u : 0u) | (k == Kind::line || k == Kind::arrow ? 8u : 0u);
  r.flip = (f.flipX ? 1u : 0u) | (f.flipY ? 2u : 0u);
  if (f.crop) {
    Rect c = *f.crop;
    if (c.width < 0) c.x += c.width, c.width = -c.width;
    if (c.height < 0) c.y += c.height, c.height = -c.height;
    r.crop_x = float(c.x), r.crop_y = float(c.y), r.crop_w = float(c.width), r.crop_h = float(c.height);
  }
  r.crop_angle = float(f.cropAngle.value_or(0));
  if (clip && !(clip->x == 0 && clip->y == 0 && clip->width == 0 && clip->height == 0)) {
    r.clip_x0 = float(clip->x), r.clip_y0 = float(clip->y);
    r.clip_x1 = float(clip->x + clip->width), r.clip_y1 = float(clip->y + clip->height);
    for (size_t i = 0; i < 4 && i < clip_radii.size(); ++i) r.clip_r[i] = float(clip_radii[i]);
  }
  double shortest_side = std::min(f.width, f.height) / 2;
  bool web_poster = k == Kind::web && f.poster.has_value();
  if (k == Kind::text) {
    r.shape = 1;
    return r;
  }
  if (k == Kind::web && !web_poster) {
    r.shape = 1, r.fill = 0xFFF7F7F7u, r.stroke = 0x1A000000u, r.stroke_w = 1;
    r.radius = float(std::min(shortest_side, f.cornerRadius > 0 ? f.cornerRadius : 10.0));
    return r;
  }
  if (k == Kind::note) {
    r.shape = 1;
    r.fill = f.fillColor.a != 0 ? pack(f.fillColor) : 0xFFFFFFFFu;
    r.stroke = 0x14000000u, r.stroke_w = 1;
    r.radius = float(std::min(shortest_side, f.cornerRadius > 0 ? f.cornerRadius : 8.0));
    return r;
  }
  bool framed_media = e.isMedia() || web_poster || k == Kind::file || k == Kind::model;
  r.radius = framed_media ? float(std::max(0.0, std::min(shortest_side, f.cornerRadius))) : 0.f;
  uint32_t shape = 0;
  if (e.isParametricPath()) {
    shape = 4;
  } else {
    switch (k) {
      case Kind::rectangle: case Kind::frame: shape = 1; break;
      case Kind::ellipse: shape = 2; break;
      case Kind::diamond: shape = 3; break;
      case Kind::vector: case Kind::line: case Kind::arrow: case Kind::freedraw: shape = 4; break;
      default: break;
    }
  }
  r.shape = shape;
  if (shape == 0) return r;
  r.fill = pack(f.fillColor);
  tessary_core::RGBA stroke = f.strokeColor;
  if (tessary_core::Ink::dark.load() && !f.frameId && stroke.r == 30 && stroke.g == 30 && stroke.b == 30)
    stroke.r = 227, stroke.g = 227, stroke.b = 232;
  r.stroke = pack(stroke);
  r.stroke_w = float(f.strokeWidth);
  r.radius = float(f.cornerRadius);
  r.stroke_style = uint32_t(f.strokeStyle);
  return r;
}

std::array<double, 4> Feeder::corners(const CanvasElement& e) {
  const auto& f = e.fields();
  double s = std::min(f.width, f.height) / 2;
  std::array<double, 4> out{};
  if (f.cornerRadii && f.cornerRadii->size() == 4) {
    for (size_t i = 0; i < 4; ++i) out[i] = std::clamp((*f.cornerRadii)[i], 0.0, std::max(s, 0.0));
  } else {
    out.fill(std::max(0.0, std::min(s, f.cornerRadius)));
  }
  return out;
}

Source Feeder::source_of(const CanvasElement& e, const std::string& base) {
  const auto& f = e.fields();
  Source s;
  auto file = [&](const std::string& path) {
    if (path.empty()) return;
    s.kind = Source::Kind::file;
    s.path = resolve(path, base);
  };
  switch (f.kind) {
    case Kind::image: case Kind::gif: file(f.file); break;
    case Kind::video: case Kind::audio: case Kind::file: case Kind::model: case Kind::web:
      if (f.poster) file(*f.poster);
      break;
    case Kind::rectangle: case Kind::ellipse: case Kind::diamond: case Kind::frame:
    case Kind::vector: case Kind::polygon: case Kind::star:
      if (auto fill = e.imageFill(); fill && fill->file) file(*fill->file);
      break;
    default: break;
  }
  return s;
}

Source Feeder::instance_source(const CanvasElement& e, const std::string& base) {
  auto it = pictures_.find(e.id());
  if (it != pictures_.end()) return Source{Source::Kind::image, {}, it->second};
  return source_of(e, base);
}

std::vector<std::optional<Rect>> Feeder::cuts(std::span<const CanvasElement> elements,
                                              std::span<const size_t> indices) {
  std::vector<std::optional<Rect>> out(indices.size());
  bool any = false;
  for (size_t i : indices)
    if (i < elements.size() && (elements[i].frameId() || elements[i].hidden())) any = true;
  if (!any) {
    for (size_t i : indices)
      if (i < elements.size()) cut_of_.erase(elements[i].id()), cut_radii_.erase(elements[i].id());
    return out;
  }
  std::unordered_map<std::string, const CanvasElement*> frames;
  for (const CanvasElement& e : elements)
    if (e.kind() == Kind::frame) frames.emplace(e.id(), &e);
  std::unordered_map<std::string, std::optional<Cut>> memo;
  std::function<std::optional<Cut>(const std::string&, int)> cut_of = [&](const std::string& id,
                                                                          int depth) -> std::optional<Cut> {
    if (depth > 31) return std::nullopt;
    if (auto m = memo.find(id); m != memo.end()) return m->second;
    auto it = frames.find(id);
    if (it == frames.end()) return memo[id] = std::nullopt;
    const CanvasElement& f = *it->second;
    std::optional<Cut> own;
    if (f.hidden())
      own = hidden_cut();
    else if (std::fabs(f.angle()) < 1e-6 && f.clipsContent())
      own = Cut{Rect{f.x(), f.y(), f.width(), f.height()}, corners(f)};
    std::optional<Cut> result = own;
    if (f.frameId()) {
      std::optional<Cut> parent = cut_of(*f.frameId(), depth + 1);
      if (!own)
        result = parent;
      else if (parent)
        result = own->within(*parent);
    }
    return memo[id] = result;
  };
  for (size_t k = 0; k < indices.size(); ++k) {
    size_t i = indices[k];
    if (i >= elements.size()) continue;
    const CanvasElement& e = elements[i];
    std::optional<Cut> c;
    if (e.hidden())
      c = hidden_cut();
    else if (e.frameId())
      c = cut_of(*e.frameId(), 0);
    if (c) {
      cut_of_[e.id()] = c->rect;
      if (std::any_of(c->radii.begin(), c->radii.end(), [](double r) { return r > 0; }))
        cut_radii_[e.id()] = c->radii;
      else
        cut_radii_.erase(e.id());
      out[k] = c->rect;
    } else {
      cut_of_.erase(e.id());
      cut_radii_.erase(e.id());
    }
  }
  return out;
}

bool Feeder::live(const CanvasElement& e) {
  if (e.kind() != Kind::web) return false;
  std::lock_guard lock(sources_lock_);
  return pictures_.count(e.id()) > 0;
}

CeElement Feeder::rec(const CanvasElement& e, const std::optional<Rect>& clip) {
  std::span<const double> radii;
  auto it = cut_radii_.find(e.id());
  if (clip && it != cut_radii_.end()) radii = it->second;
  CeElement r = record(e, clip, radii);
  if (!e.poster() && live(e)) r.shape = 0, r.fill = 0, r.stroke = 0, r.stroke_w = 0;
  return r;
}

std::vector<CeElement> Feeder::rows_for(std::span<const CanvasElement> elements) {
  std::vector<size_t> all(elements.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  auto clips = cuts(elements, all);
  std::vector<CeElement> rows(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) rows[i] = rec(elements[i], clips[i]);
  return rows;
}

void Feeder::send_ids(std::span<const CanvasElement> elements, size_t first) {
  if (first >= elements.size()) return;
  std::string ids;
  std::vector<uint8_t> kinds;
  for (size_t i = first; i < elements.size(); ++i) {
    if (i > first) ids += '\n';
    ids += elements[i].id();
    kinds.push_back(id_kind(elements[i].kind()));
  }
  ce_set_ids(engine_, first, nullptr, elements.size() - first, ids.c_str(), kinds.data());
  std::vector<size_t> rows(elements.size() - first);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = first + i;
  send_items(elements, rows, nullptr, first);
}

void Feeder::send_ids(std::span<const CanvasElement> elements, const std::vector<size_t>& rows) {
  std::string ids;
  std::vector<uint8_t> kinds;
  std::vector<uint32_t> at;
  for (size_t i : rows) {
    if (i >= elements.size()) continue;
    if (!at.empty()) ids += '\n';
    ids += elements[i].id();
    kinds.push_back(id_kind(elements[i].kind()));
    at.push_back(uint32_t(i));
  }
  if (at.empty()) return;
  ce_set_ids(engine_, 0, at.data(), at.size(), ids.c_str(), kinds.data());
  std::vector<size_t> valid(at.begin(), at.end());
  send_items(elements, valid, &valid, 0);
}

void Feeder::set_rows(std::span<const CanvasElement> elements, const std::string& base) {
  {
    std::lock_guard lock(sources_lock_);
    sources_.clear();
    for (const CanvasElement& e : elements) sources_.push_back(instance_source(e, base));
  }
  std::vector<CeElement> rows = rows_for(elements);
  ce_set_elements(engine_, rows.data(), rows.size());
  send_ids(elements, 0);
}

void Feeder::append_rows(std::span<const CanvasElement> elements, size_t first,
                         const std::string& base) {
  if (first >= elements.size()) return;
  {
    std::lock_guard lock(sources_lock_);
    for (size_t i = first; i < elements.size(); ++i) sources_.push_back(instance_source(elements[i], base));
  }
  std::vector<size_t> idx;
  for (size_t i = first; i < elements.size(); ++i) idx.push_back(i);
  auto clips = cuts(elements, idx);
  std::vector<CeElement> rows;
  for (size_t k = 0; k < idx.size(); ++k) rows.push_back(rec(elements[idx[k]], clips[k]));
  ce_append_elements(engine_, rows.data(), rows.size());
  send_ids(elements, first);
}

void Feeder::update_rows(std::span<const CanvasElement> elements, std::span<const size_t> positions,
                         const std::string& base, const std::vector<CanvasElement>* previous) {
  std::vector<size_t> idx;
  for (size_t p : positions)
    if (p < elements.size()) idx.push_back(p);
  if (idx.empty()) return;
  send_items(elements, idx, previous);
  // A frame's change reaches the clips of everything inside it.
  auto clips = cuts(elements, idx);
  std::vector<uint32_t> rows;
  std::vector<CeElement> records;
  std::vector<uint32_t> changed_source;
  {
    std::lock_guard lock(sources_lock_);
    for (size_t k = 0; k < idx.size(); ++k) {
      size_t p = idx[k];
      rows.push_back(uint32_t(p));
      if (p < sources_.size()) {
        Source s = instance_source(elements[p], base);
        if (!(s == sources_[p])) {
          sources_[p] = std::move(s);
          changed_source.push_back(uint32_t(p));
        }
      }
    }
  }
  for (size_t k = 0; k < idx.size(); ++k) records.push_back(rec(elements[idx[k]], clips[k]));
  ce_update_elements(engine_, rows.data(), records.data(), rows.size());
  if (!changed_source.empty()) ce_invalidate(engine_, changed_source.data(), changed_source.size());
}

void Feeder::reorder_sources(std::span<const int64_t> order,
                             std::span<const CanvasElement> elements, const std::string& base) {
  std::lock_guard lock(sources_lock_);
  std::vector<Source> next(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    int64_t o = order[i];
    next[i] = o >= 0 && size_t(o) < sources_.size() ? sources_[size_t(o)]
                                                    : instance_source(elements[i], base);
  }
  sources_ = std::move(next);
}

void Feeder::splice(std::span<const int64_t> order, std::span<const CanvasElement> elements,
                    const std::string& base) {
  if (order.size() != elements.size()) return;
  std::vector<CeElement> fresh;
  reorder_sources(order, elements, base);
  std::vector<CeElement> rows = rows_for(elements);
  for (size_t i = 0; i < elements.size(); ++i)
    if (order[i] < 0) fresh.push_back(rows[i]);
  ce_splice(engine_, order.data(), order.size(), fresh.data(), fresh.size());
  // Kept rows may have moved in and out of frames: their clips are sent again.
  std::vector<uint32_t> kept;
  std::vector<CeElement> kept_rows;
  for (size_t i = 0; i < elements.size(); ++i)
    if (order[i] >= 0) kept.push_back(uint32_t(i)), kept_rows.push_back(rows[i]);
  if (!kept.empty()) ce_update_elements(engine_, kept.data(), kept_rows.data(), kept.size());
  std::vector<size_t> fresh_rows;
  for (size_t i = 0; i < elements.size(); ++i)
    if (order[i] < 0) fresh_rows.push_back(i);
  send_ids(elements, fresh_rows);
}

void Feeder::permute(size_t start, std::span<const uint32_t> perm,
                     std::span<const CanvasElement> elements) {
  if (start + perm.size() > elements.size()) return;
  {
    std::lock_guard lock(sources_lock_);
    if (start + perm.size() > sources_.size()) return;
    std::vector<Source> moved(perm.size());
    for (size_t i = 0; i < perm.size(); ++i) {
      if (start + perm[i] >= sources_.size()) return;
      moved[i] = sources_[start + perm[i]];
    }
    std::move(moved.begin(), moved.end(), sources_.begin() + long(start));
  }
  std::vector<uint32_t> absolute(perm.begin(), perm.end());
  for (uint32_t& p : absolute) p += uint32_t(start);
  std::vector<CeElement> rows = rows_for(elements);
  // Ids and index rows travel with their rows; the records carry the new clips.
  ce_permute_range(engine_, start, absolute.data(), rows.data() + start, perm.size());
}

void Feeder::reconcile(std::span<const int64_t> order, std::span<const CanvasElement> elements,
                       const std::string& base) {
  if (order.size() != elements.size()) return;
  reorder_sources(order, elements, base);
  std::vector<CeElement> rows = rows_for(elements);
  ce_reconcile(engine_, order.data(), rows.data(), rows.size());
  send_ids(elements, 0);
}

std::optional<std::string> Feeder::record_problem(std::span<const CanvasElement> elements) {
  size_t n = elements.size();
  std::vector<CeElement> held(n + 1);
  size_t count = ce_copy_elements(engine_, held.data(), held.size());
  if (count != n)
    return "engine holds " + std::to_string(count) + " records, the board " + std::to_string(n);
  std::vector<CeElement> want = rows_for(elements);
  auto box = [](const CeElement& r) {
    return shortest(r.x) + "," + shortest(r.y) + " " + shortest(r.w) + "\u00D7" + shortest(r.h) +
           " clip " + shortest(r.clip_x0) + "\u2026" + shortest(r.clip_x1);
  };
  for (size_t i = 0; i < n; ++i) {
    const CeElement &a = held[i], &b = want[i];
    bool same = std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6 &&
                std::fabs(a.w - b.w) <= 1e-6 && std::fabs(a.h - b.h) <= 1e-6 &&
                std::fabs(a.angle - b.angle) <= 1e-9 && a.opacity == b.opacity &&
                a.flags == b.flags && a.shape == b.shape && a.fill == b.fill &&
                a.clip_x0 == b.clip_x0 && a.clip_y0 == b.clip_y0 && a.clip_x1 == b.clip_x1 &&
                a.clip_y1 == b.clip_y1;
    if (!same)
      return "record " + std::to_string(i) + " (" + elements[i].id() + ") differs: engine " +
             box(a) + ", board " + box(b);
  }
  for (size_t i = 0; i < n; ++i) {
    char buf[256];
    int64_t len = ce_id_at(engine_, i, buf, sizeof buf);
    std::string id = len >= 0 && len < 256 ? std::string(buf, size_t(len)) : std::string();
    if (len < 0 || len >= 256 || id != elements[i].id())
      return "id " + std::to_string(i) + " is " + (len < 0 ? std::string("none") : id) +
             " in the engine, the board's " + elements[i].id();
  }
  std::lock_guard lock(sources_lock_);
  if (sources_.size() != n)
    return "engine holds " + std::to_string(sources_.size()) + " sources, the board " + std::to_string(n);
  for (size_t j = 0; j < n; ++j) {
    const Source& s = sources_[j];
    if (s.kind != Source::Kind::file) continue;
    Source expected = source_of(elements[j], "");
    if (expected.kind == Source::Kind::none)
      return "source " + std::to_string(j) + " (" + elements[j].id() + ") is " + file_name(s.path) +
             ", the board's element has no file";
    if (expected.kind == Source::Kind::file && file_name(expected.path) != file_name(s.path))
      return "source " + std::to_string(j) + " (" + elements[j].id() + ") is " + file_name(s.path) +
             ", the board's " + file_name(expected.path);
  }
  return std::nullopt;
}

void Feeder::show_picture(std::shared_ptr<const Picture> picture, size_t row, const CanvasElement& e,
                          const std::string& base) {
  {
    std::lock_guard lock(sources_lock_);
    if (row >= sources_.size()) return;
    if (picture)
      pictures_[e.id()] = std::move(picture);
    else
      pictures_.erase(e.id());
    sources_[row] = instance_source(e, base);
  }
  uint32_t r = uint32_t(row);
  ce_invalidate(engine_, &r, 1);
}

// ---- texture feeding ----

void Feeder::feed_loop() {
  std::vector<CeDemand> buffer(256);
  while (!stop_) {
    size_t got = 0;
    for (int lane = 0; lane < 2; ++lane) {
      size_t room;
      {
        std::lock_guard lock(jobs_lock_);
        size_t factor = lane == 0 ? 64 : 2;
        size_t held = jobs_[size_t(lane)].size() + busy_[size_t(lane)];
        size_t width = lane_width_[size_t(lane)].load();
        room = factor * width > held ? factor * width - held : 0;
      }
      if (room == 0) continue;
      size_t n = ce_poll_demand_tiers(engine_, buffer.data(), std::min<size_t>(256, room),
                                      lane == 0 ? 0 : 2, lane == 0 ? 1 : 4);
      if (n == 0) continue;
      got += n;
      {
        std::lock_guard lock(jobs_lock_);
        for (size_t i = 0; i < n; ++i) jobs_[size_t(lane)].push_back(buffer[i]);
      }
      jobs_cv_.notify_all();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(got > 0 ? 1 : 4));
  }
}

void Feeder::decode_loop(int lane) {
  for (;;) {
    CeDemand d;
    {
      std::unique_lock lock(jobs_lock_);
      jobs_cv_.wait(lock, [&] {
        return stop_ || (!jobs_[size_t(lane)].empty() &&
                         busy_[size_t(lane)] < lane_width_[size_t(lane)].load());
      });
      if (stop_) return;
      d = jobs_[size_t(lane)].front();
      jobs_[size_t(lane)].pop_front();
      ++busy_[size_t(lane)];
    }
    load(d.elem, d.tier);
    {
      std::lock_guard lock(jobs_lock_);
      --busy_[size_t(lane)];
    }
    jobs_cv_.notify_all();
  }
}

void Feeder::load(uint32_t row, uint32_t tier) {
  Source src;
  {
    std::lock_guard lock(sources_lock_);
    if (row < sources_.size()) src = sources_[row];
  }
  auto began = std::chrono::steady_clock::now();
  std::optional<Picture> picture;
  if (src.kind == Source::Kind::file && tier <= 4) {
    picture_decode::Decoded d = picture_decode::decode_for_tier(src.path, tier);
    if (d.ok) picture = std::move(d.picture);
  } else if (src.kind == Source::Kind::image && src.picture && tier <= 4) {
    picture = picture_decode::scale_to_fit(*src.picture, picture_decode::kTierPixels[tier]);
  }
  loads_ += 1;
  record_load(tier, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  if (!picture) {
    ce_upload_failed(engine_, row, tier);
    return;
  }
  {
    // A source replaced meanwhile also invalidated the row: the decode is dropped unseen.
    std::lock_guard lock(sources_lock_);
    if (row >= sources_.size() || !(sources_[row] == src)) return;
  }
  ce_upload(engine_, row, tier, picture->width, picture->height, picture->bgra.data(),
            size_t(picture->width) * 4);
}

}  // namespace tessary::engine
