// BoardSetters: the board data that the scene store replaces whole (ruler guides, background,
// saved views, map layouts and lens maps), with the store's revision counters and the change
// sequence every such edit ends with. The scene store owns one and wires its hooks to the core
// mirror, its observers and its undo manager.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tessary_core/board.hpp"

namespace tessary_core {

class BoardSetters {
 public:
  // An undo action, run with the setters as target; it registers its own reverse when run.
  using UndoAction = std::function<void(BoardSetters&)>;

  BoardDocument doc;
  std::int64_t revision = 0;
  std::int64_t queryRevision = 0;
  // Raised whenever the list of views changes; `viewsSent` is the version the library last had.
  std::int64_t viewsVersion = 0;
  std::int64_t viewsSent = 0;
  bool liveStep = false;  // a step of a live gesture: queries keep their revision

  // Steps of the change sequence, in the order they run; each may be empty.
  std::function<void()> noteForShadow;
  std::function<void()> onEdit;
  std::function<void()> shadowChanged;
  std::function<void()> onChange;
  // Registers one action as its own undo group (the undo manager names and runs it).
  std::function<void(UndoAction)> registerUndo;

  // Each does nothing at all when the new value equals the stored one.
  void setGuides(std::vector<Guide> guides);
  void setBackground(std::optional<RGBA> background);
  void setViews(std::vector<BoardView> views, std::optional<std::string> current, bool undoable);
  // Replaces the map of the same facet (or appends it) and makes its facet current.
  void setMap(std::optional<MapLayout> map);
  void setLensMaps(std::vector<LensMap> lensMaps, std::optional<std::string> current);

 private:
  void changed();
  void registerViewsUndo(std::vector<BoardView> views, std::optional<std::string> view,
                         std::vector<BoardView> otherViews, std::optional<std::string> otherView);
};

}  // namespace tessary_core
