// Boards the benchmarks open: plain shapes on a grid, or mixed elements (shapes, frames with
// members, groups, text, pictures, notes, stars and lines in turn).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace bench_board {

using nlohmann::json;

// A 24.5 x 16 shape in cell i of a grid 300 cells wide.
inline json shape(int i, const char* kind = "rectangle") {
  return json{{"id", "E" + std::to_string(i)},
              {"kind", kind},
              {"x", (i % 300) * 30.5},
              {"y", (i / 300) * 20.25},
              {"width", 24.5},
              {"height", 16},
              {"fillColor", "#3366CCFF"}};
}

inline json mixed(int i) {
  json e = shape(i);
  e["angle"] = (i % 7) * 0.1;
  switch (i % 8) {
    case 0:
      e["kind"] = "frame";
      e["fillColor"] = "#FFFFFFFF";
      break;
    case 1:
      e["frameId"] = "E" + std::to_string(i - 1);
      break;
    case 2:
      e["kind"] = "ellipse";
      e["groupIds"] = {"g" + std::to_string(i / 16)};
      break;
    case 3:
      e["kind"] = "text";
      e["text"] = "Label " + std::to_string(i) + " \xF0\x9F\x91\x8B";
      e["textRuns"] = {{{"start", 0}, {"end", 5}, {"style", {{"weight", 700}}}}};
      break;
    case 4:
      e["kind"] = "image";
      e["file"] = "pictures/E" + std::to_string(i) + ".jpg";
      e["rating"] = i % 5;
      break;
    case 5:
      e["kind"] = "note";
      e["text"] = "note";
      e["fillColor"] = "#FFE08AFF";
      break;
    case 6:
      e["kind"] = "star";
      e["pointCount"] = 6;
      e["groupIds"] = {"g" + std::to_string(i / 16)};
      break;
    default:
      e["kind"] = "line";
      e["points"] = {{0, 0}, {24.5, 16}};
      break;
  }
  return e;
}

enum class Kinds { kRectangles, kRectanglesAndEllipses, kMixed };

inline json board(int n, Kinds kinds) {
  json elements = json::array();
  for (int i = 0; i < n; ++i) {
    switch (kinds) {
      case Kinds::kRectangles: elements.push_back(shape(i)); break;
      case Kinds::kRectanglesAndEllipses:
        elements.push_back(shape(i, i % 2 == 0 ? "rectangle" : "ellipse"));
        break;
      case Kinds::kMixed: elements.push_back(mixed(i)); break;
    }
  }
  return json{{"elements", std::move(elements)}};
}

}  // namespace bench_board
