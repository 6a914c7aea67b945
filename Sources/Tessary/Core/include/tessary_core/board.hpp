// BoardDocument: the shell's stored record of one board (elements, camera, ruler guides,
// background, map layouts, saved views, styles, text styles, group names and lens maps) with its
// JSON form. The scene store holds one; board packages store it as JSON.
//
// Reading tolerates older and damaged data: the older single "map" key, and a bad entry in
// "styles", "textStyles", "groupNames" or "lensMaps", which is dropped with a warning while the
// rest of the board loads. Keys this version does not know are kept and written back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/board_style.hpp"
#include "tessary_core/canvas_element.hpp"
#include "tessary_core/result.hpp"
#include "tessary_core/rgba.hpp"
#include "tessary_core/text_records.hpp"

namespace tessary_core {

struct Camera {
  double originX = 0;
  double originY = 0;
  double zoom = 1;  // view points per board point

  Point toView(Point p) const { return {(p.x - originX) * zoom, (p.y - originY) * zoom}; }
  Point toCanvas(Point p) const { return {p.x / zoom + originX, p.y / zoom + originY}; }
  friend bool operator==(const Camera&, const Camera&) = default;
};

// A fresh UUID text in upper-case 8-4-4-4-12 form.
std::string newUuid();

struct Guide {
  std::string id = newUuid();
  bool vertical = false;  // a vertical line at x = pos, else a horizontal one at y = pos
  double pos = 0;
  friend bool operator==(const Guide&, const Guide&) = default;
};

// One saved arrangement of the board.
struct BoardView {
  struct Place {
    double x = 0, y = 0, width = 0, height = 0, angle = 0;
    std::optional<std::string> frameId;
    std::optional<std::string> core;
    friend bool operator==(const Place&, const Place&) = default;
  };
  std::string id;
  std::string name;
  std::map<std::string, Place> places;
  std::vector<CanvasElement> frames;
  friend bool operator==(const BoardView&, const BoardView&) = default;
};

// Pictures grouped by one facet.
struct MapLayout {
  struct Group {
    std::string id;
    std::string name;
    std::vector<std::string> ids;
    bool named = false;
    friend bool operator==(const Group&, const Group&) = default;
  };
  std::string facet;
  std::vector<Group> groups;
  friend bool operator==(const MapLayout&, const MapLayout&) = default;
};

// Wheels of pictures around centres.
struct LensMap {
  struct Wheel {
    std::string centre;
    std::optional<std::int64_t> parent;
    double x = 0, y = 0, p = 0;
    std::optional<double> rot;
    std::optional<std::string> grow;
    friend bool operator==(const Wheel&, const Wheel&) = default;
  };
  std::string id = newUuid();
  std::string name;
  std::optional<std::string> facet;
  std::optional<std::vector<double>> anchor;
  std::optional<Camera> camera;
  std::vector<Wheel> wheels;
  std::vector<std::string> picks;
  std::optional<std::vector<std::string>> palette;
  std::optional<std::vector<std::string>> keywords;
  std::optional<std::map<std::string, std::vector<std::string>>> slots;
  std::optional<std::vector<std::string>> slotColours;
  friend bool operator==(const LensMap&, const LensMap&) = default;
};

struct BoardDocument {
  std::int64_t version = 1;
  std::vector<CanvasElement> elements;
  Camera camera;
  std::vector<Guide> guides;
  std::optional<RGBA> background;
  std::vector<MapLayout> maps;
  std::optional<std::string> mapFacet;
  std::vector<BoardView> views;
  std::optional<std::string> view;
  std::vector<BoardStyle> styles;
  std::vector<TextStyleDef> textStyles;
  std::map<std::string, std::string> groupNames;
  std::vector<LensMap> lensMaps;
  std::optional<std::string> lensMap;
  // Top-level keys this version does not know, as compact JSON text, written back unchanged.
  std::map<std::string, std::string, std::less<>> unknownKeys;

  // The current map layout: the first whose facet is `mapFacet`, else the first; none when empty.
  const MapLayout* map() const;

  friend bool operator==(const BoardDocument&, const BoardDocument&) = default;
};

struct BoardRead {
  BoardDocument board;
  // One line per entry dropped from "styles", "textStyles", "groupNames" or "lensMaps", or per
  // unreadable "lensMap".
  std::vector<std::string> warnings;
};

Result<BoardRead> readBoardValue(const nlohmann::json& v);
Result<BoardRead> readBoard(std::string_view text);
Result<std::string> boardJson(const BoardDocument& board);

// The records inside a board, one at a time (the same forms as inside the board).
Result<BoardView::Place> readPlace(std::string_view text);
std::string placeJson(const BoardView::Place& p);
Result<BoardView> readBoardView(std::string_view text);
Result<LensMap> readLensMap(std::string_view text);
Result<std::string> lensMapJson(const LensMap& m);
Result<BoardStyle> readBoardStyle(std::string_view text);
Result<std::string> boardStyleJson(const BoardStyle& s);

}  // namespace tessary_core
