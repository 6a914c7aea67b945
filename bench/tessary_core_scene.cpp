// One-element edits through the scene store in core mode: the shell's change, the "set"
// operation on the core queue with the main thread waiting, the answer's delta and the undo
// registration, on boards of growing size.
#include <string>

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "tessary_core/scene_store.hpp"

namespace {

tessary_core::BoardDocument sceneBenchBoard(std::int64_t n) {
  tessary_core::BoardDocument b;
  b.elements.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    tessary_core::CanvasElement e("e" + std::to_string(i),
                                  tessary_core::CanvasElement::Kind::rectangle);
    auto& f = e.edit();
    f.x = static_cast<double>(i % 1000) * 50;
    f.y = static_cast<double>(i / 1000) * 50;
    f.width = 40;
    f.height = 30;
    b.elements.push_back(std::move(e));
  }
  return b;
}

// The main thread's event loop, as the shell has it: deferred syncs run between edits.
QCoreApplication& sceneBenchApp() {
  static int argc = 1;
  static char name[] = "tessary_core_scene";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

void BM_SceneOneElementEdit(benchmark::State& state) {
  sceneBenchApp();
  tessary_core::SceneStore store;
  store.load(sceneBenchBoard(state.range(0)));
  // The canvas installs the id-to-position table; the positions do not change here.
  auto table = std::make_shared<tessary_core::IndexTable>();
  for (std::size_t i = 0; i < store.doc.elements.size(); ++i) {
    table->emplace(store.doc.elements[i].id(), static_cast<std::int64_t>(i));
  }
  store.indexTable = [table] { return table; };
  store.indexHint = [table](const std::string& id) -> std::optional<std::int64_t> {
    const auto it = table->find(id);
    if (it == table->end()) return std::nullopt;
    return it->second;
  };
  store.setCoreMode({true, false});
  if (!store.coreShadow()) {
    state.SkipWithError("the board library did not open the board");
    return;
  }
  const std::string id = "e" + std::to_string(state.range(0) / 2);
  double opacity = 0.5;
  for (auto _ : state) {
    opacity = opacity == 0.5 ? 0.25 : 0.5;
    store.edit("Opacity", {id}, [&](tessary_core::CanvasElement& e) { e.set_opacity(opacity); });
    QCoreApplication::sendPostedEvents();
  }
  if (store.viaCoreCount != static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("an edit did not go through the core");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SceneOneElementEdit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
