// The renderer feeder: makes the canvas renderer and keeps its element table in step with the
// board's elements (rows, clips from frame chains, ids, texture sources, the input library's board
// index), answers the renderer's texture demands by decoding pictures at the tier sizes on its
// own threads, rebuilds the table after wholesale reorders, changes how rows show (clips,
// animations, selection, carried rows, guides, masks, blur groups) and reports the first
// difference between the renderer and the board. Everything but the feeder thread and the decode
// workers runs on the Qt main thread. It reaches the engine through ce_* only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/frames.hpp"
#include "tessary_core/picture_decode.hpp"
#include "zefra_engine/ce_app.h"
#include "zefra_engine/ce_render.h"

class QObject;
class QTimer;

namespace tessary::engine {

using tessary_core::CanvasElement;
using tessary_core::Rect;
using tessary_core::picture_decode::Picture;

// Where a row's picture comes from.
struct Source {
  enum class Kind : uint8_t { none, file, image };
  Kind kind = Kind::none;
  std::string path;                        // file
  std::shared_ptr<const Picture> picture;  // image: handed in by the shell
  friend bool operator==(const Source& a, const Source& b) {
    return a.kind == b.kind && a.path == b.path && a.picture == b.picture;
  }
};

// A clip from a frame chain: rectangle and corner radii (top-left, top-right, bottom-right,
// bottom-left).
struct Cut {
  Rect rect;
  std::array<double, 4> radii{};
  // The part of this cut inside `outer`; the hidden cut when they do not meet.
  Cut within(const Cut& outer) const;
};

// The board point at the canvas's top-left corner and the zoom.
struct Camera {
  double x = 0, y = 0, zoom = 1;
};

// Picture loads of one tier since the last reset: how many, their total time and the time from
// the reset to the end of the latest, in milliseconds.
struct LoadStat {
  int64_t count = 0;
  double ms = 0, last = 0;
  friend bool operator==(const LoadStat&, const LoadStat&) = default;
};

// The last camera-settle step: its duration, the texts it asked for, and how many steps ran.
struct Settle {
  double ms = 0;
  int64_t texts = 0;
  uint64_t steps = 0;
};

// One batch of board index rows as ce_app_items takes it: the records, one text line per record
// (id, frame id, start binding, end binding, group ids; tab-separated), the points (x, y pairs)
// and the layout guide numbers (11 per guide), all in record order.
struct ItemBatch {
  std::vector<CeAppItem> items;
  std::string text;
  std::vector<double> points, guides;
};

// What an update sends to the board index: only the boxes (x, y, w, h, angle, stroke width) of
// rows whose other index facts are unchanged, whole rows for the others.
struct ItemPlan {
  std::vector<uint32_t> box_rows;
  std::vector<double> boxes;
  std::vector<size_t> full;
};

// A row's box animation, boxes as x, y, width and height.
struct Motion {
  size_t row = 0;
  Rect from, to;
};

class Feeder {
 public:
  // Makes the renderer on `window` (null: offscreen) for a drawable of width x height pixels and
  // starts feeding it; none when no renderer can be made (no thread is started then).
  static std::unique_ptr<Feeder> create(const CeNativeWindow* window, double width, double height,
                                        double scale, double refresh_hz);
  ~Feeder();
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

  CeEngine* handle() const { return engine_; }
  // The decode worker budget: the larger of (processors - 2) and 2.
  unsigned workers() const { return workers_; }
  // How many decodes the queue of tier `lane` (0: tiers 0-1, 1: tiers 2-4) runs at once.
  unsigned queue_width(int lane) const { return lane_width_[size_t(lane & 1)].load(); }

  // ---- renderer ----
  // New drawable size in pixels (each raised to at least 1 for the renderer) and backing scale;
  // a new scale schedules a camera-settle step.
  void resize(double width, double height, double scale);
  std::pair<double, double> view_px() const { return view_px_; }
  size_t count() const;
  CeStats stats() const;
  void reset_stats();
  std::array<LoadStat, 5> load_stats() const;
  void reset_load_stats();
  // The frame as drawn, written as a PNG file; prints "snapshot failed" when that cannot be done.
  void snapshot(const std::string& path) const;
  // The frame as drawn (BGRA, opaque), or none.
  std::optional<Picture> snapshot_image() const;
  // The camera the canvas just gave the renderer; the settle step follows 0.12 s after the last.
  void camera_moved(const Camera& camera);
  const Camera& camera() const { return camera_; }
  const Settle& last_settle() const { return last_settle_; }
  bool settle_pending() const;
  // Widens the queue of tiers 2-4 to all workers for `seconds`.
  void burst(double seconds);

  // The row of an element with the given clip (absent: none) and clip radii.
  static CeElement record(const CanvasElement& e, const std::optional<Rect>& clip,
                          std::span<const double> clip_radii);
  // The element's own corner radii for clipping its contents.
  static std::array<double, 4> corners(const CanvasElement& e);
  // The source of an element's picture; files resolve against `base` unless absolute.
  static Source source_of(const CanvasElement& e, const std::string& base);

  // Clips of elements[indices[i]] from their frame chains; keeps the clip cache up to date.
  std::vector<std::optional<Rect>> cuts(std::span<const CanvasElement> elements,
                                        std::span<const size_t> indices);
  // The row with the remembered clip radii; a web card shown from a handed-in picture draws
  // only the picture.
  CeElement rec(const CanvasElement& e, const std::optional<Rect>& clip);

  // ---- row synchronisation ----
  void set_rows(std::span<const CanvasElement> elements, const std::string& base);
  // The elements from `first` on are new rows at the end.
  void append_rows(std::span<const CanvasElement> elements, size_t first, const std::string& base);
  // Rows at `positions` were edited in place.
  // `previous` (the elements as last sent) lets unchanged index rows take only their boxes.
  void update_rows(std::span<const CanvasElement> elements, std::span<const size_t> positions,
                   const std::string& base, const std::vector<CanvasElement>* previous = nullptr);
  // New table: order[i] is the old row element i continues, negative for a new element.
  void splice(std::span<const int64_t> order, std::span<const CanvasElement> elements,
              const std::string& base);
  // Rows start + i take old rows start + perm[i]; `elements` is the new list.
  void permute(size_t start, std::span<const uint32_t> perm, std::span<const CanvasElement> elements);
  // As splice, for changes that are no single splice.
  void reconcile(std::span<const int64_t> order, std::span<const CanvasElement> elements,
                 const std::string& base);
  // The first difference between the renderer and the board, or none.
  std::optional<std::string> record_problem(std::span<const CanvasElement> elements);

  // ---- board index ----
  // The index rows of elements[rows[k]], in order.
  static ItemBatch item_batch(std::span<const CanvasElement> elements, std::span<const size_t> rows);
  // Whether only the box differs between the element and its previous state, for the index.
  static bool index_box_only(const CanvasElement& now, const CanvasElement& before);
  static ItemPlan item_plan(std::span<const CanvasElement> elements, std::span<const size_t> indices,
                            const std::vector<CanvasElement>* previous);
  // Rows elements[rows[k]] go to index rows at[k], or to start + k without `at`.
  void send_items(std::span<const CanvasElement> elements, std::span<const size_t> rows,
                  const std::vector<size_t>* at, size_t start);
  // The update form: box-only rows through ce_app_boxes, the others whole.
  void send_items(std::span<const CanvasElement> elements, std::span<const size_t> indices,
                  const std::vector<CanvasElement>* previous);

  // ---- showing rows ----
  // Sends rows again with their cached clip, or without any clip when `uncut`.
  void set_uncut(std::span<const std::pair<size_t, CanvasElement>> pairs, bool uncut);
  void show(std::span<const std::pair<size_t, CanvasElement>> pairs) { set_uncut(pairs, false); }
  // Changes only the clip of existing rows, read back from the renderer, by element id.
  void set_uncut(std::span<const std::pair<size_t, std::string>> records, bool uncut);
  // Box animations; nothing when the list is empty (or, staggered, when a delay is missing).
  void animate(std::span<const Motion> motions, std::span<const double> delays, double duration);
  void animate(std::span<const Motion> motions, double duration);
  // From the given boxes to the rows' own; a pending one waits for ce_animate_go.
  void animate(std::span<const std::pair<size_t, Rect>> rows, double duration, bool pending);
  void set_selection(std::span<const size_t> rows);
  std::vector<size_t> selection() const;
  void set_carry(std::span<const size_t> rows);
  std::optional<std::string> id_at(size_t row) const;
  // One id per row, in order: none for a negative row or a row without an element.
  std::vector<std::optional<std::string>> ids(std::span<const int64_t> rows) const;
  // One record per row, in order: zero-filled for a negative row or one the renderer lacks.
  std::vector<CeElement> records(std::span<const int64_t> rows) const;
  // Guide lines of four numbers each.
  void set_guides(const std::vector<std::vector<double>>& guides);
  // Mask relations per row; unless forced, sent only when they differ from the last sent.
  // Answers whether they were sent.
  bool send_masks(const tessary_core::masks::MaskRows& masks, bool force);
  // Background-blur groups of `count` rows; sent only when they differ from the last sent.
  bool send_blur_groups(const tessary_core::masks::Relations& relations, size_t count,
                        const tessary_core::masks::RowOf& index);

  // Shows a decoded picture for a row (none: back to the element's own source).
  void show_picture(std::shared_ptr<const Picture> picture, size_t row, const CanvasElement& e,
                    const std::string& base);

  // Decode jobs started and finished, for tests and statistics.
  uint64_t loads() const { return loads_.load(); }

 private:
  Feeder(CeEngine* engine, unsigned workers);
  // The settle timer and the owner of delayed steps, made on the main thread.
  void start_main_thread_parts();
  void schedule_settle();
  void settled();
  void record_load(uint32_t tier, double ms);
  // Ids, kinds and index rows of elements[first...] at rows first...
  void send_ids(std::span<const CanvasElement> elements, size_t first);
  // The same for elements[rows[k]] at rows rows[k].
  void send_ids(std::span<const CanvasElement> elements, const std::vector<size_t>& rows);
  bool live(const CanvasElement& e);
  std::vector<CeElement> rows_for(std::span<const CanvasElement> elements);
  Source instance_source(const CanvasElement& e, const std::string& base);
  // The sources in a new order: kept ones from their old row (`order`), new ones (-1) made.
  void reorder_sources(std::span<const int64_t> order, std::span<const CanvasElement> elements,
                       const std::string& base);
  void feed_loop();
  void decode_loop(int lane);
  void load(uint32_t row, uint32_t tier);

  CeEngine* engine_;
  Camera camera_;
  double backing_ = 1;
  std::pair<double, double> view_px_{0, 0};
  Settle last_settle_;
  std::unique_ptr<QTimer> settle_;
  std::unique_ptr<QObject> context_;  // bounds the lifetime of delayed main-thread steps
  double burst_until_ = 0;
  // What was last sent; both start empty and are kept when the table is replaced.
  tessary_core::masks::MaskRows sent_masks_;
  tessary_core::masks::BlurRows sent_blur_;

  mutable std::mutex load_lock_;
  std::array<LoadStat, 5> load_stats_{};
  std::chrono::steady_clock::time_point load_t0_;

  std::unordered_map<std::string, Rect> cut_of_;
  std::unordered_map<std::string, std::array<double, 4>> cut_radii_;

  std::mutex sources_lock_;
  std::vector<Source> sources_;
  std::unordered_map<std::string, std::shared_ptr<const Picture>> pictures_;

  // Decode lanes: 0 small tiers (0, 1), 1 large tiers (2-4).
  std::mutex jobs_lock_;
  std::condition_variable jobs_cv_;
  std::array<std::deque<CeDemand>, 2> jobs_;
  std::array<unsigned, 2> busy_{};
  unsigned workers_ = 2;
  std::array<std::atomic<unsigned>, 2> lane_width_{};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> loads_{0};
  std::vector<std::thread> threads_;
};

}  // namespace tessary::engine
