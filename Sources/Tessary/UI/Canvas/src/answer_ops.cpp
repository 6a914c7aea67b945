// What the canvas does with an input answer's request: named operations that drive the live parts
// of gestures (live resizes, corner radius, auto-layout spacing) and the canvas actions that keys
// map to. Every board change leaves as a named operation or as live steps folded into one undo
// step when the gesture ends.
#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/element_json.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

using Json = nlohmann::json;

namespace {

std::string actionName(const CeAnswer& a) {
  return std::string(a.name, strnlen(a.name, sizeof a.name));
}

// A whole number from an answer; none when it is not finite or outside the 64-bit range.
std::optional<std::int64_t> wholeNumber(double v) {
  if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18) return std::nullopt;
  return std::int64_t(v);
}

std::string wholeText(double v) {
  const auto n = wholeNumber(std::round(v));
  return n ? std::to_string(*n) : std::string("0");
}

}  // namespace

void CanvasView::runOp(const CeAnswer& answer) {
  if (answer.action != CE_ACTION_OPERATION) return;
  const std::string name = actionName(answer);
  const double* n = answer.nums;
  const std::set<std::string>& sel = scene_.selection();
  const std::optional<std::string> only =
      sel.size() == 1 ? std::optional<std::string>(*sel.begin()) : std::nullopt;

  if (name == "tidyUp") {
    coreOp("Arrange as Grid", "arrangeGrid", Json::object());
  } else if (name == "transformBegin") {
    if (n[0] == 0) {
      const bool text = n[1] == 1, frame = n[1] == 2;
      textResizeBefore_.reset();
      textResizeBase_.reset();
      liveFrameResize_.reset();
      if (text) textResizeBefore_ = freshMark();
      if (text && only) textResizeBase_ = scene_.coreElement(*only);
      if (frame && only) liveFrameResize_.emplace(*only, freshMark());
    }
  } else if (name == "liveText") {
    if (!only || !textResizeBefore_ || !textResizeBase_ || textResizeBase_->id() != *only) return;
    tessary_core::Result<Json> base = tessary_core::elementTree(*textResizeBase_);
    if (!base) return;
    Json request{{"op", "transform"}, {"selection", {*only}}, {"base", Json::array({*base})},
                 {"ax", n[0]}, {"ay", n[1]}, {"th", n[2]}, {"sx", n[3]},
                 {"sy", n[4]}, {"px", n[5]}, {"py", n[6]}, {"phi", n[7]}};
    if (scene_.liveCore(std::move(request))) sync();
  } else if (name == "liveFrame") {
    if (!liveFrameResize_) return;
    const std::string& id = liveFrameResize_->first;
    Json request{{"op", "set"},
                 {"selection", {id}},
                 {"keepChildren", n[4] != 0},
                 {"changes", {{{"id", id}, {"x", n[0]}, {"y", n[1]}, {"width", n[2]},
                               {"height", n[3]}}}}};
    if (scene_.liveCore(std::move(request))) sync();
  } else if (name == "transformEnd") {
    if (n[0] == 2) {
      if (textResizeBefore_) {
        scene_.commitCore("Resize", {textResizeBefore_->revision, textResizeBefore_->count});
      }
      textResizeBefore_.reset();
      textResizeBase_.reset();
      xform_.reset();
      setXFormShown(std::nullopt);
    } else if (n[0] == 3) {
      if (liveFrameResize_) {
        const ViewMark m = liveFrameResize_->second;
        scene_.commitCore("Resize", {m.revision, m.count});
      }
      liveFrameResize_.reset();
      xform_.reset();
      setXFormShown(std::nullopt);
      sync();
    } else {
      commitXForm(n[0] == 1 ? "Rotate" : "Resize", n[1] != 0);
    }
  } else if (name == "cornerRadius") {
    if (sel.empty()) return;
    Json edit = n[2] == 0 ? Json{{"do", "radius"}, {"value", n[0]}}
                          : Json{{"do", "corner"}, {"index", wholeNumber(n[1]).value_or(0)},
                                 {"value", n[0]}};
    if (!styleBefore_) styleBefore_ = freshMark();
    if (scene_.liveCore(Json{{"op", "style"}, {"edits", Json::array({std::move(edit)})}})) sync();
  } else if (name == "cornerRadiusEnd") {
    if (sel.empty() || !styleBefore_) return;
    const ViewMark m = *std::exchange(styleBefore_, std::nullopt);
    scene_.commitCore("Corner Radius", {m.revision, m.count});
    sync();
  } else if (name == "spacing") {
    if (!spacingBefore_) spacingBefore_ = freshMark();
    const Json set = n[0] == 0 ? Json{{"padding", {n[1], n[2], n[3], n[4]}}} : Json{{"gap", n[1]}};
    if (scene_.liveCore(Json{{"op", "updateAutoLayout"}, {"set", set}})) sync();
    spacingTip_.emplace((n[0] == 0 ? "Padding " : "Gap ") + wholeText(n[5]),
                        tessary_core::Point{n[6], n[7]});
    if (onViewChange) onViewChange();
  } else if (name == "smartGap") {
    if (!spacingBefore_) spacingBefore_ = freshMark();
    if (scene_.liveCore(Json{{"op", "smartGap"}, {"axis", n[0] == 0 ? "x" : "y"}, {"gap", n[1]}})) {
      sync();
    }
    spacingTip_.emplace(wholeText(n[1]), tessary_core::Point{n[2], n[3]});
    if (onViewChange) onViewChange();
  }
}

void CanvasView::perform(const std::string& name, double x, double y) {
  const tessary_core::Point centre{width() / 2.0, height() / 2.0};
  auto toggle = [this](bool& flag) {
    flag = !flag;
    if (editor.changed) editor.changed();
  };
  auto clear = [this](bool& flag) {
    flag = false;
    if (editor.changed) editor.changed();
  };
  struct Named {
    const char* action;
    const char* label;
    const char* op;
    const char* key;
    const char* value;
  };
  static const Named kNamed[] = {
      {"alignLeft", "Align", "align", "to", "left"},
      {"alignRight", "Align", "align", "to", "right"},
      {"alignTop", "Align", "align", "to", "top"},
      {"alignBottom", "Align", "align", "to", "bottom"},
      {"alignCenterX", "Align", "align", "to", "centerX"},
      {"alignCenterY", "Align", "align", "to", "centerY"},
      {"distributeH", "Distribute", "distribute", "axis", "horizontal"},
      {"distributeV", "Distribute", "distribute", "axis", "vertical"},
      {"flipH", "Flip Horizontal", "flip", "axis", "horizontal"},
      {"flipV", "Flip Vertical", "flip", "axis", "vertical"},
      {"removeAutoLayout", "Remove Auto Layout", "removeAutoLayout", nullptr, nullptr},
      {"ungroup", "Ungroup", "ungroup", nullptr, nullptr},
  };
  for (const Named& n : kNamed) {
    if (name != n.action) continue;
    coreOp(n.label, n.op, n.key ? Json{{n.key, n.value}} : Json::object());
    return;
  }
  if (name == "nudge") {
    nudge(x, y);
  } else if (name == "zoomToFit") {
    zoomToFit(false, 0.7);
  } else if (name == "zoomToActual") {
    zoom(1 / scene_.camera().zoom, centre);
  } else if (name == "zoomIn") {
    zoom(1.25, centre);
  } else if (name == "zoomOut") {
    zoom(0.8, centre);
  } else if (name == "deselect") {
    scene_.setSelection({});
    sync();
  } else if (name == "palette") {
    editor.showPalette = true;
    if (editor.changed) editor.changed();
  } else if (name == "shortcuts") {
    toggle(editor.showShortcuts);
  } else if (name == "shortcutsOff") {
    clear(editor.showShortcuts);
  } else if (name == "zen") {
    toggle(editor.zen);
  } else if (name == "zenOff") {
    clear(editor.zen);
  } else if (name == "stats") {
    toggle(editor.showStats);
  } else if (name == "viewOnly") {
    toggle(editor.viewOnly);
  } else if (name == "rulers") {
    toggle(editor.showRulers);
  }
}

}  // namespace tessary_canvas
