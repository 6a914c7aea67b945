// Board styles: the named, reusable fills, strokes, effects, text styles and layout grids a board
// keeps and the inspector lists. The board library owns them; the shell carries the list in its
// board record. Also `PanelHooks`, the callbacks through which inspector panels reach the canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/export_row.hpp"
#include "tessary_core/json_value.hpp"
#include "tessary_core/paint.hpp"
#include "tessary_core/result.hpp"

namespace tessary_core {

struct BoardStyle {
  std::string id;
  std::string name;  // slashes separate folders from the style's own name
  std::string type;  // "fill", "stroke", "effect", "text" or "grid"
  std::optional<std::string> property;
  std::optional<std::string> description;
  std::optional<std::vector<Paint>> paints;
  std::optional<std::vector<LayerEffect>> effects;
  std::optional<JSONValue> text;
  std::optional<JSONValue> grids;

  // The style's display name inside its folder: the last non-empty piece of the slash path, or
  // the name unchanged when there is none.
  std::string leaf() const;

  friend bool operator==(const BoardStyle&, const BoardStyle&) = default;
};

// A layout guide of the canvas.
struct LayoutGuide {
  bool vertical = false;
  double pos = 0;
  friend bool operator==(const LayoutGuide&, const LayoutGuide&) = default;
};

// Position, size and angle values of the selection, per selected element.
struct PanelGeometry {
  std::vector<double> x, y, width, height, angle;
};

struct CropInfo {
  double aspect = 0;
  double pictureAspect = 0;
  double degrees = 0;
};

struct ExportOffer {
  std::vector<std::string> formats;
  ExportRow row;
};

// Twenty replaceable callbacks with harmless defaults until the canvas installs its own.
struct PanelHooks {
  using Picture = std::vector<std::uint8_t>;

  std::function<std::vector<BoardStyle>()> styles = [] { return std::vector<BoardStyle>{}; };
  std::function<std::optional<std::string>(const std::string& label, const nlohmann::json& params)>
      styleOp = [](const std::string&, const nlohmann::json&) -> std::optional<std::string> {
    return std::nullopt;
  };
  std::function<void(const std::string& id, const std::optional<std::vector<Paint>>&,
                     const std::optional<std::vector<LayerEffect>>&)>
      stylePreview = [](const std::string&, const std::optional<std::vector<Paint>>&,
                        const std::optional<std::vector<LayerEffect>>&) {};
  std::function<std::vector<CanvasElement>()> selected = [] {
    return std::vector<CanvasElement>{};
  };
  std::function<PanelGeometry()> geometry = [] { return PanelGeometry{}; };
  std::function<std::optional<std::string>()> firstSelectedId = [] {
    return std::optional<std::string>{};
  };
  std::function<std::optional<std::string>(const std::string& property)> linkedStyle =
      [](const std::string&) { return std::optional<std::string>{}; };
  std::function<std::vector<std::optional<std::string>>()> selectedFrameCores = [] {
    return std::vector<std::optional<std::string>>{};
  };
  std::function<void(const std::string& label, const std::string& key,
                     const std::map<std::string, double>& values, bool commit)>
      setEach = [](const std::string&, const std::string&, const std::map<std::string, double>&,
                   bool) {};
  std::function<std::map<std::string, double>()> smartGaps = [] {
    return std::map<std::string, double>{};
  };
  std::function<void(const std::string&, double, bool)> setSmartGap = [](const std::string&,
                                                                          double, bool) {};
  std::function<std::optional<std::function<std::optional<Picture>()>>()> exportPreview = [] {
    return std::optional<std::function<std::optional<Picture>()>>{};
  };
  std::function<void()> exportNow = [] {};
  std::function<ExportOffer()> exportOffer = [] {
    ExportOffer offer{{"png", "jpg", "svg", "pdf"}, {}};
    offer.row.format = "png";
    offer.row.scale = 2;
    return offer;
  };
  std::function<void(const std::vector<LayoutGuide>&)> setGuides =
      [](const std::vector<LayoutGuide>&) {};
  std::function<std::optional<CropInfo>()> cropInfo = [] { return std::optional<CropInfo>{}; };
  std::function<void(double)> cropRatio = [](double) {};
  std::function<void(double)> cropAngle = [](double) {};
  std::function<void(bool)> cropDone = [](bool) {};
  std::function<void(const std::string& mode)> eyedropper = [](const std::string&) {};
};

}  // namespace tessary_core
