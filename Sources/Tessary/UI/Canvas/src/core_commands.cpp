// The canvas's road for committed board edits: every edit becomes one named operation through the
// scene store (one undo step), followed by a renderer sync. Also the small gesture edits that ride
// on it: nudges, duplicate-in-place, text-box fitting, transform commits and move landings.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_canvas {

using Json = nlohmann::json;
using IdSet = std::set<std::string>;

namespace {

// A "style" request whose edits are all photo-develop steps may run in the background.
bool developOnlyStyle(const std::string& op, const Json& params) {
  if (op != "style") return false;
  const auto edits = params.find("edits");
  if (edits == params.end() || !edits->is_array() || edits->empty()) return false;
  for (const Json& step : *edits) {
    if (!step.is_object()) return false;
    const auto what = step.find("do");
    if (what == step.end() || !what->is_string() || *what != "develop") return false;
  }
  return true;
}

double msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

bool XForm::identity() const {
  return std::abs(sx - 1) < 1e-9 && std::abs(sy - 1) < 1e-9 && std::abs(phi) < 1e-9;
}

void CanvasView::coreOp(const std::string& label, const std::string& op, Json params,
                        const std::optional<IdSet>& shifted) {
  if (!params.is_object()) params = Json::object();
  params["op"] = op;
  if (!shifted && developOnlyStyle(op, params) && scene_.applyCoreLater(label, params)) return;
  const auto start = std::chrono::steady_clock::now();
  if (!scene_.applyCore(label, std::move(params), std::nullopt, false, shifted)) return;
  const double sceneMs = msSince(start);
  const auto synced = std::chrono::steady_clock::now();
  sync();
  if (std::getenv("ZEFRA_TIMING")) {
    std::printf("  coreOp %s: scene %.0f ms, canvas sync %.0f ms\n", op.c_str(), sceneMs,
                msSince(synced));
    std::fflush(stdout);
  }
}

void CanvasView::nudge(double dx, double dy) {
  if (scene_.coreShadow()) {
    coreOp("Move", "nudge", Json{{"dx", dx}, {"dy", dy}});
  } else {
    scene_.move(scene_.selection(), dx, dy);
  }
}

void CanvasView::duplicateSelection() {
  if (scene_.selection().empty() || !scene_.coreShadow()) return;
  // The copies become the selection, so the running drag carries them.
  coreOp("Duplicate", "duplicate", Json{{"inPlace", true}});
  carried_ = carryNow();
  sendSnapTargets();
}

void CanvasView::fitTextBox(const std::string& id, bool edgeGrip, int grip) {
  scene_.setSelection({id});
  const bool height = edgeGrip && (grip == 0 || grip == 2);
  coreOp(height ? "Auto Height" : "Auto Width", "setSizing",
         Json{{"axis", height ? "height" : "width"}, {"sizing", "hug"}});
}

void CanvasView::commitXForm(const std::string& name, bool keepChildren) {
  if (!xform_ || xform_->identity()) {
    xform_.reset();
    setXFormShown(std::nullopt);
    return;
  }
  const XForm x = *xform_;
  pendingCommit_ = true;
  if (scene_.coreShadow()) {
    xform_.reset();
    if (editor.scaleTool && name == "Resize" && x.phi == 0) {
      coreOp("Scale", "scale",
             Json{{"factor", std::max(std::abs(x.sx), std::abs(x.sy))}, {"anchor", {x.ax, x.ay}}});
    } else {
      coreOp(name, "transform",
             Json{{"ax", x.ax}, {"ay", x.ay}, {"th", x.th}, {"sx", x.sx}, {"sy", x.sy},
                  {"px", x.px}, {"py", x.py}, {"phi", x.phi}, {"keepChildren", keepChildren}});
    }
    // The committed rows replace the live transform on screen.
    setXFormShown(std::nullopt);
    pendingCommit_ = false;
  } else {
    setXFormShown(std::nullopt);
    pendingCommit_ = false;
    xform_.reset();
  }
}

void CanvasView::endCoreMove(double x, double y, std::uint64_t mods) {
  const IdSet selection = scene_.selection();
  IdSet moving = selection;
  moving.insert(carried_.begin(), carried_.end());
  pendingCommit_ = true;
  const tessary_core::Point d = std::exchange(dragOffset_, tessary_core::Point{});
  if (!scene_.coreShadow()) {
    scene_.move(moving, d.x, d.y);
    return;
  }
  Json movedOnly = Json::array();
  for (const std::string& id : carried_) {
    if (!selection.count(id)) movedOnly.push_back(id);
  }
  Json params{{"point", {x, y}},
              {"start", {x - d.x, y - d.y}},
              {"noStack", true},
              {"near", Json::array()},
              {"tol", 16 / scene_.camera().zoom},
              {"offset", {d.x, d.y}},
              {"moved", std::move(movedOnly)},
              {"withSelection", true},
              {"shift", true}};
  if (mods & CE_MOD_CONTROL) params["absolute"] = true;
  if (spaceHeld_) params["keepParent"] = true;
  coreOp("Move", "drop", std::move(params), moving);
}

CanvasView::ViewMark CanvasView::freshMark() {
  scene_.drainCore();
  if (scene_.draft) scene_.foldDraft();
  return {scene_.revision, std::int64_t(scene_.doc.elements.size())};
}

}  // namespace tessary_canvas
