// CanvasView: the board's drawing surface. A native child widget whose X11 window the renderer
// draws into (an offscreen renderer when the toolkit has no X11 display); it keeps the renderer's
// rows, selection and camera in step with the scene store (`sync`), holds and releases frames,
// and follows the window's visibility. One view per main window, on the main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "tessary_core/board.hpp"
#include "tessary_core/rgba.hpp"
#include "zefra_engine/ce_render.h"

namespace tessary_core {
class SceneStore;
}
namespace tessary::engine {
class Feeder;
}

namespace tessary_canvas {

class CanvasView : public QWidget {
 public:
  // The view over `scene`, which must outlive it. The renderer is made when the view is first
  // shown; `scripted` runs keep drawing while the window is covered.
  explicit CanvasView(tessary_core::SceneStore& scene, bool scripted = false,
                      QWidget* parent = nullptr);
  ~CanvasView() override;
  CanvasView(const CanvasView&) = delete;
  CanvasView& operator=(const CanvasView&) = delete;

  tessary_core::SceneStore& scene() { return scene_; }
  // The renderer, or null until the view has been shown (or when none could be made).
  CeEngine* engine() const { return engine_; }
  tessary::engine::Feeder* feeder() const { return feeder_.get(); }

  // The open board package's folder (media paths are relative to it) and its name.
  std::optional<std::filesystem::path> boardFolder;
  std::string title;
  // Called at the end of every full or held sync.
  std::function<void()> onViewChange;

  // ---- renderer sync ----
  void sync();
  // While held only the camera is sent; releasing runs one sync when one arrived meanwhile.
  void setHoldSync(bool hold);
  const std::vector<tessary_core::CanvasElement>& sent() const { return sent_; }
  std::int64_t sentRevision() const { return sentRevision_; }
  const std::unordered_map<std::string, std::int64_t>& indexOf() const { return *indexOf_; }
  std::vector<std::uint32_t> selectedIndices() const;

  // ---- visibility, rest and frame holds ----
  void setOccluded(bool occluded);
  void setDisplayAsleep(bool asleep);
  void setRest(std::uint32_t level);
  bool framesHeld() const { return framesHeld_; }
  // Runs `body` with the renderer hidden, so no half-built frame is presented.
  void withoutFrames(const std::function<void()>& body);

  // ---- camera ----
  // Fits the bounds of all elements into the view at once; nothing on an empty board.
  void zoomToFit();
  // Packed canvas colour (red in the low byte): the board's background, else the theme's.
  std::uint32_t canvasColor() const;
  // Size of the drawable in device pixels.
  std::pair<std::uint32_t, std::uint32_t> pixelSize() const;

  // Makes the renderer now when the view is shown and has none (also called by showEvent).
  void attachRenderer();

 protected:
  QPaintEngine* paintEngine() const override { return nullptr; }
  void paintEvent(QPaintEvent*) override {}
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void heldSync();
  void sendRows();
  void sendCamera();
  void applyOffScreen();
  bool oneEdit(std::int64_t revision) const;
  void rebuildIndex();

  tessary_core::SceneStore& scene_;
  bool scripted_ = false;
  CeEngine* engine_ = nullptr;
  std::unique_ptr<tessary::engine::Feeder> feeder_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  std::vector<tessary_core::CanvasElement> sent_;
  std::int64_t sentRevision_ = -1;
  std::int64_t sentSelection_ = -1;
  std::int64_t sentLoad_ = -1;
  // Shared with the scene store's index lookups; replaced, never changed in place while shared.
  std::shared_ptr<std::unordered_map<std::string, std::int64_t>> indexOf_;
  std::optional<tessary_core::Camera> engineCamera_;
  bool holdSync_ = false;
  bool syncHeld_ = false;

  bool occluded_ = false;
  bool displayAsleep_ = false;
  std::uint32_t restLevel_ = 0;
  bool framesHeld_ = false;
};

}  // namespace tessary_canvas
