// Small settings records of a design document: ruler guides (Guide), a node's export presets
// (ExportPreset) and the device prototypes are shown on (PrototypeDevice). The document store
// keeps guides and the device, the node record keeps its presets, and the board conversion builds
// presets from the board's export rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/paint.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::settings {

enum class GuideAxis { X, Y };

struct Guide {
  GuideAxis axis = GuideAxis::X;
  float offset = 0;
  std::optional<NodeId> frame;  // the frame the guide is attached to
  friend bool operator==(const Guide&, const Guide&) = default;
};

enum class ExportFileFormat { Png, Jpg, Svg, Pdf, Mp4, Gif };

// How an export is sized: a multiple of the node's size, or a fixed width or height.
struct ExportConstraint {
  enum class Kind { Scale, Width, Height };
  Kind kind = Kind::Scale;
  float value = 1;

  static ExportConstraint scale(float factor) { return {Kind::Scale, factor}; }
  static ExportConstraint width(float w) { return {Kind::Width, w}; }
  static ExportConstraint height(float h) { return {Kind::Height, h}; }
  friend bool operator==(const ExportConstraint&, const ExportConstraint&) = default;
};

struct ExportPreset {
  ExportFileFormat format = ExportFileFormat::Png;
  ExportConstraint constraint;
  std::string suffix;  // added to the exported file's name
  // Loop count, frame rate and sound of the animated and film formats.
  std::uint32_t loops = 1;
  std::uint32_t fps = 30;
  bool sound = true;
  friend bool operator==(const ExportPreset&, const ExportPreset&) = default;
};

struct PrototypeDevice {
  std::optional<std::string> preset;
  std::optional<geom::Vec2> size;
  std::optional<paint::Color> background;
  friend bool operator==(const PrototypeDevice&, const PrototypeDevice&) = default;
};

// JSON (conventions in json_io.hpp).
void read_into(const nlohmann::json& v, GuideAxis& out);
void read_into(const nlohmann::json& v, Guide& out);
void read_into(const nlohmann::json& v, ExportFileFormat& out);
void read_into(const nlohmann::json& v, ExportConstraint& out);
void read_into(const nlohmann::json& v, ExportPreset& out);
void read_into(const nlohmann::json& v, PrototypeDevice& out);
void write_text(json_io::TextWriter& w, GuideAxis v);
void write_text(json_io::TextWriter& w, const Guide& v);
void write_text(json_io::TextWriter& w, ExportFileFormat v);
void write_text(json_io::TextWriter& w, const ExportConstraint& v);
void write_text(json_io::TextWriter& w, const ExportPreset& v);
void write_text(json_io::TextWriter& w, const PrototypeDevice& v);
nlohmann::json to_tree(GuideAxis v);
nlohmann::json to_tree(const Guide& v);
nlohmann::json to_tree(ExportFileFormat v);
nlohmann::json to_tree(const ExportConstraint& v);
nlohmann::json to_tree(const ExportPreset& v);
nlohmann::json to_tree(const PrototypeDevice& v);

}  // namespace quadrel_doc::settings
