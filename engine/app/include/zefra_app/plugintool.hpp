// Canvas tools offered by plug-ins: the tool's description, the JSON events a plug-in tool receives
// while the "plugin" canvas tool is chosen, and the helpers that turn a gesture into geometry and
// the ids of the elements it selects.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_app/board.hpp"
#include "zefra_app/crop.hpp"

namespace zefra_app::plugintool {

enum Gesture : uint8_t { kPoint = 0, kRect, kLine, kLasso, kStroke, kHover };

struct ToolDescription {
  std::string id;
  std::array<float, 4> colour = {0.05f, 0.6f, 1.0f, 1.0f};
  int cursor = 1;
  bool sticky = false;
  uint8_t gesture = kPoint;

  static std::optional<ToolDescription> from_json(const nlohmann::json& v,
                                                  std::array<float, 4> colour);
  // Reads a tool description from JSON text, through the depth-limited parser.
  static std::optional<ToolDescription> from_text(std::string_view text,
                                                  std::array<float, 4> colour);
};

// A feedback path: path text, fill and stroke colours, stroke width.
struct PathRecord {
  std::string path;
  std::array<float, 4> fill = {0, 0, 0, 0}, stroke = {0, 0, 0, 0};
  double width = 0;
};

// The JSON point [x, y] rounded to two decimals (null for a non-finite coordinate).
nlohmann::json pt(double x, double y);
// "M x y L x y ... Z" with numbers in their shortest exact decimal form.
std::string svg(const std::vector<board::Point>& points, bool closed);
// Keeps the length and rounds the direction to a multiple of 45 degrees.
board::Point snap45(double ax, double ay, double bx, double by);
enum class Test : uint8_t { BoxInside, CornersInPolygon };
std::vector<std::string> ids_inside(board::Board& b, const board::Rect& query, Test test,
                                    const board::Rect& rect,
                                    const std::vector<board::Point>& polygon);
std::vector<std::string> ids_crossed(board::Board& b, const std::vector<board::Point>& points,
                                     double tolerance);

}  // namespace zefra_app::plugintool
