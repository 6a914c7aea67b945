#include "zefra_core/search.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include <nlohmann/json.hpp>

#include "workspace/unicode.hpp"

namespace zefra_core::search {

namespace unicode = zefra_core::workspace::unicode;
using Json = nlohmann::json;

namespace {

// Combining marks and skin-tone modifiers that folding drops, inclusive ranges.
constexpr std::array<std::pair<char32_t, char32_t>, 30> kDropped{{
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0962, 0x0963}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0xFE20, 0xFE2F}, {0x1F3FB, 0x1F3FF},
}};

// Case foldings beyond plain lower case, in UTF-8.
struct Special {
  char32_t c;
  const char* with;
};
constexpr std::array<Special, 27> kSpecial{{
    {0x00DF, "ss"},         {0x1E9E, "ss"},         {0x0149, "\u02BCn"},
    {0x017F, "s"},          {0x03C2, "\u03C3"},     {0x03D0, "\u03B2"},
    {0x03D1, "\u03B8"},     {0x03D5, "\u03C6"},     {0x03D6, "\u03C0"},
    {0x03F0, "\u03BA"},     {0x03F1, "\u03C1"},     {0x03F5, "\u03B5"},
    {0x0587, "\u0565\u0582"}, {0x1E9A, "a\u02BE"},  {0xFB00, "ff"},
    {0xFB01, "fi"},         {0xFB02, "fl"},         {0xFB03, "ffi"},
    {0xFB04, "ffl"},        {0xFB05, "st"},         {0xFB06, "st"},
    {0xFB13, "\u0574\u0576"}, {0xFB14, "\u0574\u0565"}, {0xFB15, "\u0574\u056B"},
    {0xFB16, "\u057E\u0576"}, {0xFB17, "\u0574\u056D"}, {0x0000, ""},
}};

bool dropped(char32_t c) {
  return std::any_of(kDropped.begin(), kDropped.end(),
                     [c](const auto& r) { return r.first <= c && c <= r.second; });
}

bool ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; }

// Clusters of ASCII text: every byte alone, except a carriage return followed by a line feed.
std::vector<std::string_view> ascii_clusters(std::string_view text) {
  std::vector<std::string_view> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t n = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    out.push_back(text.substr(i, n));
    i += n - 1;
  }
  return out;
}

std::vector<std::string_view> clusters_of(std::string_view text) {
  return ascii(text) ? ascii_clusters(text) : unicode::graphemes(text);
}

std::string joined(const std::vector<std::string_view>& clusters, std::size_t from,
                   std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += clusters[i];
  return out;
}

}  // namespace

std::string fold(std::string_view text) {
  if (ascii(text)) {
    std::string out(text);
    for (char& ch : out) ch = ascii_lower(ch);
    return out;
  }
  const std::string decomposed = unicode::nfd(text);
  const std::string_view d = decomposed;
  std::string out;
  out.reserve(d.size());
  for (std::size_t i = 0; i < d.size();) {
    const unicode::Char ch = unicode::char_at(d, i);
    const std::string_view bytes = d.substr(i, ch.size);
    i += ch.size;
    if (dropped(ch.c)) continue;
    const auto special = std::find_if(kSpecial.begin(), kSpecial.end() - 1,
                                      [&](const Special& s) { return s.c == ch.c; });
    if (special != kSpecial.end() - 1) {
      out += special->with;
    } else if (ch.c < 0x80) {
      out += ascii_lower(bytes[0]);
    } else if (ch.c >= 0xC0) {
      out += unicode::lower(bytes);
    } else {
      out += bytes;
    }
  }
  return out;
}

Folded folded(std::string_view text) {
  Folded out;
  out.clusters = clusters_of(text);
  out.folds.reserve(out.clusters.size());
  for (const std::string_view c : out.clusters) out.folds.push_back(fold(c));
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> find_in(const Folded& text,
                                                           std::string_view needle) {
  if (needle.empty()) return std::nullopt;
  const std::size_t n = text.folds.size();
  for (std::size_t s = 0; s < n; ++s) {
    if (text.folds[s].empty()) continue;
    std::string_view rest = needle;
    for (std::size_t i = s; i < n; ++i) {
      const std::string& f = text.folds[i];
      if (f.empty()) continue;
      if (rest.substr(0, f.size()) != f) break;
      if (f.size() == rest.size()) return std::make_pair(s, i + 1);
      rest.remove_prefix(f.size());
    }
  }
  return std::nullopt;
}

bool contains(std::string_view text, std::string_view needle) {
  return find_in(folded(text), fold(needle)).has_value();
}

std::vector<std::string> words(std::string_view query) {
  std::vector<std::string> out;
  std::string word;
  for (const std::string_view cluster : clusters_of(query)) {
    if (unicode::is_white_space(unicode::char_at(cluster, 0).c)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
      continue;
    }
    word += cluster;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string snippet(std::string_view text, std::string_view word) {
  std::string flat(text);
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  const Folded f = folded(flat);
  const std::size_t n = f.clusters.size();
  if (n <= 60) return flat;
  const auto found = find_in(f, fold(word));
  if (!found) return joined(f.clusters, 0, 60);
  const std::size_t a = found->first < 20 ? 0 : found->first - 20;
  const std::size_t b = std::min(a + 60, n);
  std::string out;
  if (a > 0) out += "\u2026";
  out += joined(f.clusters, a, b);
  if (b < n) out += "\u2026";
  return out;
}

std::optional<Hit> hit(std::size_t position, const Json& element,
                       const std::vector<std::string>& query_words,
                       const std::vector<std::string>& folded_words) {
  if (!element.is_object()) return std::nullopt;
  const auto text_of = [&](const char* key) -> std::string {
    const auto it = element.find(key);
    return it != element.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  std::vector<std::pair<std::uint8_t, std::string>> fields;
  if (std::string t = text_of("text"); !t.empty()) fields.emplace_back(0, std::move(t));
  if (std::string t = text_of("name"); !t.empty()) fields.emplace_back(1, std::move(t));
  if (const auto tags = element.find("tags");
      tags != element.end() && tags->is_array() && !tags->empty()) {
    std::string t;
    bool first = true;
    for (const Json& tag : *tags) {
      if (!tag.is_string()) continue;
      if (!first) t += ' ';
      t += tag.get_ref<const std::string&>();
      first = false;
    }
    fields.emplace_back(1, std::move(t));
  }
  if (std::string t = text_of("note"); !t.empty()) fields.emplace_back(1, std::move(t));
  const std::string kind = text_of("kind");
  if (kind == "gif" || kind == "image" || kind == "video") {
    std::string file = text_of("file");
    if (!file.empty()) {
      while (!file.empty() && file.back() == '/') file.pop_back();
      const std::size_t slash = file.rfind('/');
      std::string last = slash == std::string::npos ? file : file.substr(slash + 1);
      fields.emplace_back(2, last.empty() ? std::string("/") : std::move(last));
    }
  }
  if (std::string t = text_of("link"); !t.empty()) fields.emplace_back(3, std::move(t));
  if (fields.empty()) return std::nullopt;

  std::string all;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) all += ' ';
    all += fields[i].second;
  }
  {
    const Folded whole = folded(all);
    for (const std::string& w : folded_words) {
      if (!find_in(whole, w)) return std::nullopt;
    }
  }

  std::size_t chosen = 0;
  for (std::size_t i = 0; i < fields.size() && chosen == 0; ++i) {
    const Folded own = folded(fields[i].second);
    const bool holds = std::any_of(folded_words.begin(), folded_words.end(),
                                   [&](const std::string& w) { return find_in(own, w); });
    if (holds) {
      chosen = i + 1;
    }
  }
  const auto& field = fields[chosen == 0 ? 0 : chosen - 1];
  Hit h;
  h.id = text_of("id");
  h.kind = kind;
  h.snippet = snippet(field.second, query_words.empty() ? std::string_view() : query_words[0]);
  h.index = position;
  h.rank = field.first;
  return h;
}

Json finish(std::vector<Hit> hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& l, const Hit& r) {
    return std::tie(l.rank, l.index) < std::tie(r.rank, r.index);
  });
  if (hits.size() > 50) hits.resize(50);
  Json out = Json::array();
  for (Hit& h : hits) {
    out.push_back(Json::array({h.index, std::move(h.id), std::move(h.kind), std::move(h.snippet)}));
  }
  return out;
}

}  // namespace zefra_core::search
