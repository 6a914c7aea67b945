// Text of an element record: the flat text keys of text boxes and notes, their styled runs and
// list ranges, line heights, run styles and the board's "textStyles" list. The element record
// conversion, the board conversion, the session's text edits and the text measuring bridge use
// these. Board JSON counts text offsets in UTF-16 code units; the document counts UTF-8 bytes
// on character boundaries; the conversions here are exact on boundaries and safe off them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/zefra/board_json.hpp"
#include "quadrel_doc/document.hpp"
#include "quadrel_doc/paint.hpp"
#include "quadrel_doc/text_props.hpp"

namespace zefra_core::zefra {

// ---- offsets ----------------------------------------------------------------------------------

// Byte offset of the first character at which `units` UTF-16 units have been passed: an offset
// inside a surrogate pair moves to the end of that character; past the end gives the length.
// A byte that starts no valid UTF-8 sequence counts as one unit and one byte.
std::uint64_t utf16_to_byte(std::string_view content, std::uint64_t units);
// UTF-16 units before a byte offset, clamped to the content; an offset inside a character
// counts from the start of that character.
std::uint64_t byte_to_utf16(std::string_view content, std::uint64_t offset);

// ---- line heights and run styles --------------------------------------------------------------

// {"auto": {}}, {"points": {"_0": p}} or {"percent": {"_0": q}}; null or any other value is
// automatic.
quadrel_doc::paint::LineHeight line_height(const nlohmann::json& value);
nlohmann::json line_height_json(const quadrel_doc::paint::LineHeight& height);

// A run's "style" over the base style: only the family falls back to the base; paragraph
// spacing, alignments and variation axes pass through.
quadrel_doc::paint::TextStyle run_style(const nlohmann::json& value,
                                        const quadrel_doc::paint::TextStyle& base);
// Writes "link" when `link` is given.
nlohmann::json run_style_json(const quadrel_doc::paint::TextStyle& style,
                              const nlohmann::json* link = nullptr);

// A record of the board's "textStyles" list as a document text style.
quadrel_doc::paint::TextStyle text_style_of(const nlohmann::json& record);
// The board record of one shared style: {"description", "id", "name", "paragraphSpacing",
// "style"}; no record for a style that is not a text style.
std::optional<nlohmann::json> text_style_record(const quadrel_doc::Document& doc,
                                                const std::string& id,
                                                const quadrel_doc::Style& style);
// The board's "textStyles": one record per text style, ordered by lower-cased name (stable).
nlohmann::json text_styles_json(const quadrel_doc::Document& doc);

// ---- text keys of an element record ----------------------------------------------------------

// Reads the text keys of a text or note record; wrong types take their defaults.
quadrel_doc::node::TextProps text_props(const Fields& record);
// Writes the text keys over `record`. `run_links` holds one optional link per run position;
// a run with a link gets it back as its style's "link".
void write_text(nlohmann::json& record, const quadrel_doc::node::TextProps& props,
                const std::vector<std::optional<nlohmann::json>>& run_links);
// The same without run links.
void write_text(nlohmann::json& record, const quadrel_doc::node::TextProps& props);
// The minimal text record the text measuring callback takes: "id" "measure", kind "text", a
// zero box and the text keys (runs without links).
nlohmann::json text_element(const quadrel_doc::node::TextProps& props);

}  // namespace zefra_core::zefra
