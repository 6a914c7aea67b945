// The renderer feeder: keeps a renderer's element table in step with the board's elements (rows,
// clips from frame chains, ids, texture sources), answers the renderer's texture demands by
// decoding pictures at the tier sizes on its own threads, rebuilds the table after wholesale
// reorders, and reports the first difference between the renderer and the board. Everything
// but the decode workers runs on the main thread. It reaches the engine through ce_* only.
#pragma once

#include <array>
#include <atomic>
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
#include "tessary_core/picture_decode.hpp"
#include "zefra_engine/ce_render.h"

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

class Feeder {
 public:
  // `engine` is not owned and must outlive the feeder; `decoders` threads decode pictures.
  explicit Feeder(CeEngine* engine, unsigned decoders = 2);
  ~Feeder();
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;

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
  CeElement rec(const CanvasElement& e, const std::optional<Rect>& clip) const;

  // ---- row synchronisation ----
  void set_rows(std::span<const CanvasElement> elements, const std::string& base);
  // The elements from `first` on are new rows at the end.
  void append_rows(std::span<const CanvasElement> elements, size_t first, const std::string& base);
  // Rows at `positions` were edited in place.
  void update_rows(std::span<const CanvasElement> elements, std::span<const size_t> positions,
                   const std::string& base);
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

  // Shows a decoded picture for a row (none: back to the element's own source).
  void show_picture(std::shared_ptr<const Picture> picture, size_t row, const CanvasElement& e,
                    const std::string& base);

  // Decode jobs started and finished, for tests and statistics.
  uint64_t loads() const { return loads_.load(); }

 private:
  void send_ids(std::span<const CanvasElement> elements, size_t first);
  std::vector<CeElement> rows_for(std::span<const CanvasElement> elements);
  Source instance_source(const CanvasElement& e, const std::string& base);
  // The sources in a new order: kept ones from their old row (`order`), new ones (-1) made.
  void reorder_sources(std::span<const int64_t> order, std::span<const CanvasElement> elements,
                       const std::string& base);
  void feed_loop();
  void decode_loop(int lane);
  void load(uint32_t row, uint32_t tier);

  CeEngine* engine_;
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
  unsigned width_ = 2;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> loads_{0};
  std::vector<std::thread> threads_;
};

}  // namespace tessary::engine
