// Paints, strokes and effects of an element record: the board JSON forms of blend modes, paints,
// gradient stops, strokes and effects, in both directions, and the rules by which the short keys
// ("fillColor", "strokeColor", "strokeWidth", "strokeStyle") and the full arrays ("fills",
// "strokes", "effects") describe the same paints. The element record reader and writer, the
// text conversion and the board conversion use them; none of them fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/zefra/board_json.hpp"
#include "quadrel_doc/node.hpp"
#include "quadrel_doc/paint.hpp"

namespace zefra_core::zefra {

// Blend value of a name ("multiply", "colorBurn", ...), case-sensitive; a missing or unknown
// name is normal.
quadrel_doc::paint::BlendMode blend_of(std::optional<std::string_view> name);
// Name of a blend value; empty for normal, which writers leave out.
std::string_view blend_name(quadrel_doc::paint::BlendMode mode);

// One element of "fills" or "strokes".
nlohmann::json paint_json(const quadrel_doc::paint::Paint& paint);
// A value without a "type" text reads as a solid paint; an unknown "type" gives no paint.
std::optional<quadrel_doc::paint::Paint> paint_of(const nlohmann::json& value);
// The readable paints of a "fills" or "strokes" array, in order; nothing for a non-array.
std::vector<quadrel_doc::paint::Paint> paints_of(const nlohmann::json& value);

// Fills from the record's "fillColor": one solid paint, or none for "#00000000" or no text.
std::vector<quadrel_doc::paint::Paint> solid_fill(const Fields& record);
// "fillColor" of a fill list: the first solid paint with its opacity folded into alpha.
std::string fill_hex(const std::vector<quadrel_doc::paint::Paint>& fills);

// The stroke that "strokeColor", "strokeWidth" and "strokeStyle" describe.
quadrel_doc::paint::Stroke stroke(const Fields& record);
// Writes "strokeColor" and "strokeWidth".
void write_stroke(nlohmann::json& record, const quadrel_doc::paint::Stroke& stroke);

// Writes or removes the full keys ("fills", "strokes", "strokeAlign", "strokeDashes",
// "strokeCap", "strokeJoin", "strokeSides", "cornerRadii", "cornerSmoothing") so that, together
// with the short keys, the record carries the node's exact paints. Reads "strokeStyle" from the
// record to leave out dashes the style already implies.
void write_paints(nlohmann::json& record, const quadrel_doc::node::Node& node);
// The reverse of `write_paints`, applied over the fills and stroke that `solid_fill` and `stroke`
// gave: each full key of the right type replaces what the short keys said. Nothing for a record
// that is not an object.
void read_paints(const Fields& record, quadrel_doc::node::Node& node);

// The record of a drop shadow, inner shadow, layer blur or background blur; no record for the
// document's other effect kinds.
std::optional<nlohmann::json> effect_json(const quadrel_doc::paint::Effect& effect);
// Reads one effect record; anything but an object of a known "type" gives no effect.
std::optional<quadrel_doc::paint::Effect> effect_of(const nlohmann::json& value);

}  // namespace zefra_core::zefra
