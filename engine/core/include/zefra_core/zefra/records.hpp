// The two small record forms an element record carries besides its own keys: the core record
// (frame properties, masonry, layout-child settings and constraints as compact JSON text in
// "core") and the export record (one export setting in "exports"). The element record, saved
// board views and the side panel read and write them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/node.hpp"
#include "quadrel_doc/settings.hpp"

namespace zefra_core::zefra {

// The node's core record as compact JSON text (keys in byte order), holding only what differs
// from the node's defaults; none when nothing does.
std::optional<std::string> core_json(const quadrel_doc::node::Node& node);

// Applies a core record to the node. Text that is not a JSON object changes nothing; each key
// is applied on its own, and a key whose value does not read leaves its field as it was.
void apply_core(quadrel_doc::node::Node& node, std::optional<std::string_view> core);

// One export setting as its record: "format", exactly one of "scale", "width" or "height",
// and "suffix", "loops", "fps", "sound" when they differ from their defaults.
nlohmann::json export_json(const quadrel_doc::settings::ExportPreset& preset);

// One "exports" entry read back; a value that is not an object gives the default preset.
quadrel_doc::settings::ExportPreset export_of(const nlohmann::json& entry);

}  // namespace zefra_core::zefra
