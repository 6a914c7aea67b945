// Text measuring for the board layout: two process-wide slots that the shell's first text
// callbacks fill once, and `measure_text`, the layout's one way to size a text box, which falls
// back to an estimate from the font size while no measuring function is set.
#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/text_props.hpp"

namespace zefra_core::hooks {

// (text, maximum width or none) -> (width, height).
using MeasureFn = quadrel_doc::geom::Vec2 (*)(const quadrel_doc::node::TextProps& text,
                                              std::optional<float> max_width);
// (text, box size) -> distance from the top of the box to the first baseline.
using BaselineFn = float (*)(const quadrel_doc::node::TextProps& text,
                             quadrel_doc::geom::Vec2 size);

// A function slot written at most once for the life of the process; later writes are ignored.
template <class Fn>
class Slot {
 public:
  // True when this call filled the slot.
  bool set(Fn fn) {
    Fn empty = nullptr;
    return fn != nullptr &&
           fn_.compare_exchange_strong(empty, fn, std::memory_order_release,
                                       std::memory_order_relaxed);
  }
  Fn get() const { return fn_.load(std::memory_order_acquire); }

 private:
  std::atomic<Fn> fn_{nullptr};
};

extern Slot<MeasureFn> MEASURE;
extern Slot<BaselineFn> BASELINE;

// The size of the laid-out text: MEASURE's answer when it is set, else the estimate below.
quadrel_doc::geom::Vec2 measure_text(const quadrel_doc::node::TextProps& text,
                                     std::optional<float> max_width);
// Lines of 0.6 × the font size per character and 1.2 × the font size high, wrapped at
// `max_width` when it is above 0.
quadrel_doc::geom::Vec2 estimate_text(const quadrel_doc::node::TextProps& text,
                                      std::optional<float> max_width);
// BASELINE's answer when it is set, else 0.9 × the font size (at least 1).
float first_baseline(const quadrel_doc::node::TextProps& text, quadrel_doc::geom::Vec2 size);

}  // namespace zefra_core::hooks
