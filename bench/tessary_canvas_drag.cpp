// One drag event to the next presented frame: a canvas on a board of 2,000 rectangles with 1,000
// (or 100) of them selected and a move running through the engine's input state machine; each
// iteration sends one mouse-move event with the button held and waits until the renderer has
// presented a frame after it. Runs on the display
// in DISPLAY, else on a private Xvfb; skips when there is no display or no renderer.
#include <benchmark/benchmark.h>

#include <chrono>

#include <QApplication>
#include <QMouseEvent>

#include "bench_display.hpp"
#include "tessary_canvas/canvas_view.hpp"
#include "tessary_core/scene_store.hpp"

namespace {

using tessary_core::CanvasElement;

QApplication& dragApp() {
  static QApplication* a = [] {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "tessary_canvas_drag";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *a;
}

tessary_core::BoardDocument gridBoard(int n) {
  tessary_core::BoardDocument b;
  for (int i = 0; i < n; ++i) {
    CanvasElement e("E" + std::to_string(i), CanvasElement::Kind::rectangle);
    e.set_x((i % 50) * 14), e.set_y((i / 50) * 9), e.set_width(12), e.set_height(7);
    e.set_fillColor(tessary_core::RGBA{0x30, 0x70, 0xE0, 0xFF});
    b.elements.push_back(std::move(e));
  }
  return b;
}

void DragEventToPresentedFrame(benchmark::State& state) {
  if (!bench_display::display().ok) {
    state.SkipWithError("no display and no Xvfb");
    return;
  }
  dragApp();
  tessary_core::SceneStore scene;
  scene.load(gridBoard(2000));
  std::set<std::string> selected;
  for (int i = 0; i < state.range(0); ++i) selected.insert("E" + std::to_string(i));
  scene.setSelection(selected);
  tessary_canvas::CanvasView view(scene);
  view.resize(1000, 700);
  view.show();
  QCoreApplication::processEvents();
  CeEngine* engine = view.engine();
  if (!engine) {
    state.SkipWithError("no renderer");
    return;
  }
  // (6, 3) lies on E0, always selected: the press starts a move.
  auto send = [&](QEvent::Type type, double x, Qt::MouseButtons held) {
    QMouseEvent ev(type, QPointF(x, 3), QPointF(x, 3), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &ev);
  };
  auto nextFrame = [&](std::uint64_t after) {
    CeStats st{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      ce_stats(engine, &st);
    } while (st.frames <= after && std::chrono::steady_clock::now() < deadline);
    return st.frames > after;
  };
  send(QEvent::MouseButtonPress, 6, Qt::LeftButton);
  double x = 6;
  send(QEvent::MouseMove, x + 1, Qt::LeftButton);
  if (view.drag() != tessary_canvas::CanvasView::Drag::move) {
    state.SkipWithError("the press did not start a move");
    return;
  }
  bool lost = false;
  double handled = 0;
  for (auto _ : state) {
    CeStats st{};
    ce_stats(engine, &st);
    const auto start = std::chrono::steady_clock::now();
    x += 1;
    send(QEvent::MouseMove, x, Qt::LeftButton);
    handled += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    lost |= !nextFrame(st.frames);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  send(QEvent::MouseButtonRelease, x, Qt::NoButton);
  if (lost) state.SkipWithError("a frame did not come within 5 s");
  state.counters["selected"] = double(state.range(0));
  // The shell's and the state machine's share: the event handled, before the frame.
  state.counters["event_ms"] = handled / double(state.iterations());
}
BENCHMARK(DragEventToPresentedFrame)
    ->Arg(100)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

}  // namespace
