// How the workspace names things on disk: the free name of a new board or note package, the file
// name of an asset copied into a package, the name a renamed board takes, the icon text a board
// may carry, and the normalisation every workspace text goes through. Pure functions over UTF-8;
// the shell reaches them through `names`, the workspace tree calls them directly.
//
// Every name that leaves these rules is in NFC, holds no "/" and no control character, and is
// never "." or ".."; file-name budgets count the UTF-8 bytes of the decomposed (NFD) form, and
// names are cut only between extended grapheme clusters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::workspace {

// Budgets, in bytes.
inline constexpr std::size_t kNameBudget = 200;        // decomposed
inline constexpr std::size_t kAssetNameBudget = 120;   // stem decomposed, plus the extension
inline constexpr std::size_t kAssetExtensionMax = 12;  // dot included

// Unicode Normalization Form C.
std::string nfc(std::string_view text);

// The name space set: tab, space, no-break and the other horizontal spaces (no line breaks).
bool is_space(char32_t c);
// The text without name spaces at either end.
std::string trim_spaces(std::string_view text);

// The character clean-up of every name: NFC; "/" becomes "-" and each control character a space;
// then name spaces trimmed, the leading run of "." removed, and name spaces trimmed again.
std::string uncut(std::string_view text);
// The longest prefix of whole grapheme clusters whose decomposed length fits `max_bytes`, with
// the bytes as they stand in the text.
std::string cut(std::string_view text, std::size_t max_bytes);
// A board or note name fit for a file: `uncut`, `cut` to the name budget, trimmed.
std::string clean_name(std::string_view name);
// The n-th free-name candidate "stem.ext" or "stem n.ext" (n >= 2). The extension is cleaned as
// the name is, so that no extension can name another folder.
std::string candidate(std::string_view name, std::string_view ext, std::uint32_t n);
// An asset file name that keeps a short extension ("archive.tar.gz" keeps ".gz"); "file" when
// nothing usable is left.
std::string asset_name(std::string_view name);
// "sf:<1-64 of a-z 0-9 . ->" unchanged, or "emoji:<one non-alphanumeric grapheme cluster of at most
// 32 bytes>"; none for anything else.
std::optional<std::string> clean_icon(std::string_view icon);

// The value with every string and object key in NFC; where two keys become one, the value of
// the key that sorted later before normalisation wins.
nlohmann::json nfc_value(const nlohmann::json& value);

// The JSON entry of the naming rules: "candidate", "assetName", "renameTarget", "rehome" and
// "oldWorkspacePaths"; anything else answers {"error": "unknown op"}.
nlohmann::json names(const nlohmann::json& request);

}  // namespace zefra_core::workspace
