#include "zefra_core/workspace/names.hpp"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "workspace/unicode.hpp"
#include "zefra_core/workspace/discovery.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;
using zefra::member;
using zefra::text;
using zefra::text_or;

constexpr std::string_view kDefaultExtension = "zefraboard";
constexpr std::string_view kUntitled = "Untitled";
constexpr std::string_view kFallbackAsset = "file";
constexpr std::size_t kEmojiMax = 32;
constexpr std::size_t kSymbolMax = 64;

bool is_dot_name(std::string_view s) {
  return s == "." || s == "..";
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_symbol_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// "n" counts only as a non-negative JSON integer, as its low 32 bits; anything else is 1.
std::uint32_t count_n(const Json& request) {
  const Json* n = member(request, "n");
  if (n == nullptr) return 1;
  if (n->is_number_unsigned()) return static_cast<std::uint32_t>(n->get<std::uint64_t>());
  if (n->is_number_integer() && n->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(n->get<std::int64_t>());
  }
  return 1;
}

}  // namespace

std::string nfc(std::string_view text) {
  return unicode::nfc(text);
}

bool is_space(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_spaces(std::string_view text) {
  return std::string(unicode::trim(text, is_space));
}

std::string uncut(std::string_view text) {
  const std::string composed = unicode::nfc(text);
  std::string mapped;
  mapped.reserve(composed.size());
  for (std::size_t i = 0; i < composed.size();) {
    const unicode::Char ch = unicode::char_at(composed, i);
    if (ch.c == U'/') {
      mapped += '-';
    } else if (unicode::is_control(ch.c)) {
      mapped += ' ';
    } else {
      append_utf8(mapped, ch.c);
    }
    i += ch.size;
  }
  std::string_view s = unicode::trim(mapped, is_space);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  return trim_spaces(s);
}

std::string cut(std::string_view text, std::size_t max_bytes) {
  std::size_t total = 0;
  std::size_t end = 0;
  for (std::string_view cluster : unicode::graphemes(text)) {
    total += unicode::nfd_length(cluster);
    if (total > max_bytes) break;
    end = static_cast<std::size_t>(cluster.data() + cluster.size() - text.data());
  }
  return std::string(text.substr(0, end));
}

std::string clean_name(std::string_view name) {
  return trim_spaces(cut(uncut(name), kNameBudget));
}

std::string candidate(std::string_view name, std::string_view ext, std::uint32_t n) {
  std::string stem = clean_name(name);
  if (stem.empty()) stem = kUntitled;
  std::string out = std::move(stem);
  if (n >= 2) {
    out += ' ';
    out += std::to_string(n);
  }
  out += '.';
  out += clean_name(ext);
  return out;
}

std::string asset_name(std::string_view name) {
  const std::string u = uncut(name);
  std::string_view stem = u;
  std::string_view ext;
  const std::size_t dot = u.rfind('.');
  if (dot != std::string::npos && dot != 0 && u.size() - dot <= kAssetExtensionMax) {
    stem = std::string_view(u).substr(0, dot);
    ext = std::string_view(u).substr(dot);
  }
  std::string out = trim_spaces(cut(stem, kAssetNameBudget - ext.size()));
  if (out.empty()) out = kFallbackAsset;
  out += ext;
  // "." and ".." name the folder itself or its parent, never a file inside it.
  if (is_dot_name(out)) out = kFallbackAsset;
  return out;
}

std::optional<std::string> clean_icon(std::string_view icon) {
  constexpr std::string_view kSymbol = "sf:";
  constexpr std::string_view kEmoji = "emoji:";
  if (icon.substr(0, kSymbol.size()) == kSymbol) {
    const std::string_view body = icon.substr(kSymbol.size());
    if (body.empty() || body.size() > kSymbolMax) return std::nullopt;
    for (char c : body) {
      if (!is_symbol_char(c)) return std::nullopt;
    }
    return std::string(icon);
  }
  if (icon.substr(0, kEmoji.size()) != kEmoji) return std::nullopt;
  const std::string_view t = unicode::trim(icon.substr(kEmoji.size()), is_space);
  const std::vector<std::string_view> clusters = unicode::graphemes(t);
  if (clusters.empty() || clusters.front().size() > kEmojiMax) return std::nullopt;
  const std::string_view g = clusters.front();
  bool pictorial = false;
  for (std::size_t i = 0; i < g.size() && !pictorial;) {
    const unicode::Char ch = unicode::char_at(g, i);
    pictorial = !unicode::is_alphabetic(ch.c) && !unicode::is_number(ch.c) &&
                !unicode::is_white_space(ch.c) && !unicode::is_control(ch.c);
    i += ch.size;
  }
  if (!pictorial) return std::nullopt;
  return std::string(kEmoji) + std::string(g);
}

Json nfc_value(const Json& value) {
  if (value.is_string()) return unicode::nfc(value.get_ref<const std::string&>());
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& e : value) out.push_back(nfc_value(e));
    return out;
  }
  if (value.is_object()) {
    // Members come in byte order of their keys, so a later key overwrites an earlier twin.
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      out[unicode::nfc(it.key())] = nfc_value(it.value());
    }
    return out;
  }
  return value;
}

Json names(const Json& request) {
  const std::optional<std::string> op = text(request, "op");
  if (!op) return {{"error", "unknown op"}};
  if (*op == "candidate") {
    const std::string name = text_or(request, "name", "");
    const std::string ext = text_or(request, "ext", kDefaultExtension);
    return {{"file", candidate(name, ext, count_n(request))}};
  }
  if (*op == "assetName") return {{"name", asset_name(text_or(request, "name", ""))}};
  if (*op == "renameTarget") {
    const std::string cleaned = clean_name(text_or(request, "name", ""));
    const std::optional<std::string> current = text(request, "current");
    // The current name may come decomposed; it is the same name.
    if (cleaned.empty() || (current && cleaned == unicode::nfc(*current)))
      return {{"name", nullptr}};
    return {{"name", cleaned}};
  }
  if (*op == "rehome") {
    const std::optional<std::string> path = rehome(
        text_or(request, "path", ""), text_or(request, "home", ""), text_or(request, "user", ""));
    return {{"path", path ? Json(*path) : Json(nullptr)}};
  }
  if (*op == "oldWorkspacePaths") return old_workspace_paths(request);
  return {{"error", "unknown op"}};
}

}  // namespace zefra_core::workspace
