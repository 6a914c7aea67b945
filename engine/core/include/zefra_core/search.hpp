// Text search over board elements: queries split into words, texts folded so that case and
// accents do not matter, matches on whole grapheme clusters, and the hit list the board's
// "search" operation answers. Every function is a plain function of its arguments, so the
// operation runs `hit` for many elements at once on worker threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::search {

// One element that matched.
struct Hit {
  std::string id;
  std::string kind;
  // The piece of the matching field shown around the match, as written.
  std::string snippet;
  // The element's position in the list searched.
  std::size_t index = 0;
  // 0 text, 1 name, tags or note, 2 picture file name, 3 link; smaller is better.
  std::uint8_t rank = 0;
  friend bool operator==(const Hit&, const Hit&) = default;
};

// A text prepared for matching: its extended grapheme clusters (views into the text, which
// must outlive this) and the folded form of each; a cluster may fold to nothing.
struct Folded {
  std::vector<std::string_view> clusters;
  std::vector<std::string> folds;
};

// The text decomposed, with combining marks dropped, special case foldings applied and every
// other letter in lower case.
std::string fold(std::string_view text);
Folded folded(std::string_view text);
// The first match of an already folded needle, as clusters [start, end); an empty needle never
// matches.
std::optional<std::pair<std::size_t, std::size_t>> find_in(const Folded& text,
                                                           std::string_view needle);
bool contains(std::string_view text, std::string_view needle);
// The query's words as written, split at white space.
std::vector<std::string> words(std::string_view query);
// The text shown for a hit: whole up to 60 clusters, else 60 clusters around the word.
std::string snippet(std::string_view text, std::string_view word);
// The hit of one element record when every folded word is found in its fields; `words` holds
// at least one word.
std::optional<Hit> hit(std::size_t position, const nlohmann::json& element,
                       const std::vector<std::string>& words,
                       const std::vector<std::string>& folded_words);
// The best 50 hits by (rank, position), each as [position, id, kind, snippet].
nlohmann::json finish(std::vector<Hit> hits);

}  // namespace zefra_core::search
