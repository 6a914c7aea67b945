#include "zefra_core/zefra/records.hpp"

#include <algorithm>
#include <string_view>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::zefra {

namespace json_io = quadrel_doc::json_io;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
using quadrel_doc::settings::ExportConstraint;
using quadrel_doc::settings::ExportFileFormat;
using quadrel_doc::settings::ExportPreset;

namespace {

constexpr std::string_view kMasonryKey = "zefra.masonry";

constexpr std::string_view kFormats[] = {"png", "jpg", "svg", "pdf", "mp4", "gif"};

}  // namespace

std::optional<std::string> core_json(const Node& node) {
  Json rec = Json::object();
  if (const auto* frame = node.kind.get_if<NodeKind::Frame>()) {
    if (!(frame->props == quadrel_doc::node::FrameProps{})) rec["frame"] = to_tree(frame->props);
  }
  if (auto it = node.plugin_data.find(std::string(kMasonryKey)); it != node.plugin_data.end()) {
    rec["masonry"] = it->second == "natural" ? Json("natural") : Json(true);
  }
  if (!(node.layout_child == quadrel_doc::node::LayoutChild{})) {
    rec["layoutChild"] = to_tree(node.layout_child);
  }
  if (!(node.constraints == quadrel_doc::node::Constraints{})) {
    rec["constraints"] = to_tree(node.constraints);
  }
  if (rec.empty()) return std::nullopt;
  return rec.dump();
}

void apply_core(Node& node, std::optional<std::string_view> core) {
  if (!core) return;
  quadrel_doc::Result<Json> parsed = json_io::parse(*core);
  if (!parsed || !parsed->is_object()) return;
  const Json& rec = *parsed;

  if (auto* frame = node.kind.get_if<NodeKind::Frame>()) {
    if (const Json* v = member(rec, "frame")) {
      auto props = json_io::read<quadrel_doc::node::FrameProps>(*v);
      if (props) frame->props = std::move(*props);
    }
  }
  if (const Json* v = member(rec, "masonry")) {
    if (v->is_boolean() && v->get<bool>()) {
      node.plugin_data[std::string(kMasonryKey)] = "1";
    } else if (v->is_string() && v->get<std::string>() == "natural") {
      node.plugin_data[std::string(kMasonryKey)] = "natural";
    }
  }
  if (const Json* v = member(rec, "layoutChild")) {
    auto lc = json_io::read<quadrel_doc::node::LayoutChild>(*v);
    if (lc) node.layout_child = std::move(*lc);
  }
  if (const Json* v = member(rec, "constraints")) {
    auto c = json_io::read<quadrel_doc::node::Constraints>(*v);
    if (c) node.constraints = *c;
  }
}

Json export_json(const ExportPreset& preset) {
  Json rec = Json::object();
  const auto format = static_cast<std::size_t>(preset.format);
  rec["format"] = std::string(kFormats[std::min<std::size_t>(format, std::size(kFormats) - 1)]);
  const char* size_key = "scale";
  if (preset.constraint.kind == ExportConstraint::Kind::Width) size_key = "width";
  if (preset.constraint.kind == ExportConstraint::Kind::Height) size_key = "height";
  rec[size_key] = num4(preset.constraint.value);
  if (!preset.suffix.empty()) rec["suffix"] = preset.suffix;
  if (preset.loops != 1) rec["loops"] = preset.loops;
  if (preset.fps != 30) rec["fps"] = preset.fps;
  if (!preset.sound) rec["sound"] = false;
  return rec;
}

ExportPreset export_of(const Json& entry) {
  ExportPreset p;
  if (const std::optional<std::string> fmt = text(entry, "format")) {
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
      if (*fmt == kFormats[i]) p.format = static_cast<ExportFileFormat>(i);
    }
  }
  if (const std::optional<double> w = number(entry, "width")) {
    p.constraint = ExportConstraint::width(to_f32(*w));
  } else if (const std::optional<double> h = number(entry, "height")) {
    p.constraint = ExportConstraint::height(to_f32(*h));
  } else {
    p.constraint = ExportConstraint::scale(f32_or(entry, "scale", 1));
  }
  p.suffix = text_or(entry, "suffix", "");
  if (const std::optional<std::uint64_t> loops = count(entry, "loops"); loops && *loops > 0) {
    p.loops = static_cast<std::uint32_t>(std::min<std::uint64_t>(*loops, 999));
  }
  if (const std::optional<std::uint64_t> fps = count(entry, "fps")) {
    p.fps = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*fps, 1, 120));
  }
  p.sound = bool_or(entry, "sound", true);
  return p;
}

}  // namespace zefra_core::zefra
