#include "tessary_core/board_setters.hpp"

#include <algorithm>
#include <utility>

namespace tessary_core {

namespace {

void call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

void BoardSetters::changed() {
  ++revision;
  if (!liveStep) ++queryRevision;
  call(noteForShadow);
  call(onEdit);
  call(shadowChanged);
}

void BoardSetters::setGuides(std::vector<Guide> guides) {
  if (guides == doc.guides) return;
  doc.guides = std::move(guides);
  changed();
  call(onChange);
}

void BoardSetters::setBackground(std::optional<RGBA> background) {
  if (background == doc.background) return;
  doc.background = background;
  changed();
  call(onChange);
}

void BoardSetters::setViews(std::vector<BoardView> views, std::optional<std::string> current,
                            bool undoable) {
  const bool listChanged = views != doc.views;
  if (!listChanged && current == doc.view) return;
  if (listChanged) ++viewsVersion;
  std::vector<BoardView> oldViews = std::exchange(doc.views, std::move(views));
  std::optional<std::string> oldView = std::exchange(doc.view, std::move(current));
  changed();
  if (undoable) registerViewsUndo(std::move(oldViews), std::move(oldView), doc.views, doc.view);
}

// Undoing puts back `views` and `view` and registers the way back to the others, so undo and
// redo alternate without end.
void BoardSetters::registerViewsUndo(std::vector<BoardView> views, std::optional<std::string> view,
                                     std::vector<BoardView> otherViews,
                                     std::optional<std::string> otherView) {
  if (!registerUndo) return;
  registerUndo([views = std::move(views), view = std::move(view), otherViews = std::move(otherViews),
                otherView = std::move(otherView)](BoardSetters& s) {
    s.doc.views = views;
    s.doc.view = view;
    ++s.viewsVersion;  // the library must take the views again
    s.changed();
    s.registerViewsUndo(otherViews, otherView, views, view);
    call(s.onChange);
  });
}

void BoardSetters::setMap(std::optional<MapLayout> map) {
  if (!map) return;
  const MapLayout* current = doc.map();
  if (current && current->facet == map->facet && current->groups == map->groups &&
      doc.mapFacet == map->facet) {
    return;
  }
  doc.mapFacet = map->facet;
  auto same = std::find_if(doc.maps.begin(), doc.maps.end(),
                           [&](const MapLayout& m) { return m.facet == map->facet; });
  if (same != doc.maps.end()) {
    *same = std::move(*map);
  } else {
    doc.maps.push_back(std::move(*map));
  }
  changed();
}

void BoardSetters::setLensMaps(std::vector<LensMap> lensMaps, std::optional<std::string> current) {
  if (lensMaps == doc.lensMaps && current == doc.lensMap) return;
  doc.lensMaps = std::move(lensMaps);
  doc.lensMap = std::move(current);
  changed();
}

}  // namespace tessary_core
