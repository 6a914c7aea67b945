// Paragraph-level records of a text node: the paragraph settings of the whole text
// (ParagraphProps), the bulleted or numbered lists over byte ranges of it (ListRange) and the
// text direction. Text node properties hold them; the board library maps list ranges to and from
// the board's UTF-16 offsets.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::textmodel {

enum class ListKind { Bullet, Numbered };
enum class TextDirection { Auto, Ltr, Rtl };
enum class LeadingTrim { None, CapHeight };

struct ParagraphProps {
  float indent = 0;
  float list_spacing = 0;
  bool hanging_punctuation = false;
  bool hanging_list = false;
  LeadingTrim leading_trim = LeadingTrim::None;
  friend bool operator==(const ParagraphProps&, const ParagraphProps&) = default;
};

// Offsets are UTF-8 byte offsets into the text node's content, kept as given: nothing checks
// their order, bounds or character boundaries.
struct ListRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  ListKind kind = ListKind::Bullet;
  std::uint8_t level = 0;
  friend bool operator==(const ListRange&, const ListRange&) = default;
};

// JSON (conventions in json_io.hpp).
void read_into(const nlohmann::json& v, ListKind& out);
void read_into(const nlohmann::json& v, TextDirection& out);
void read_into(const nlohmann::json& v, LeadingTrim& out);
void read_into(const nlohmann::json& v, ParagraphProps& out);
void read_into(const nlohmann::json& v, ListRange& out);
void write_text(json_io::TextWriter& w, ListKind v);
void write_text(json_io::TextWriter& w, TextDirection v);
void write_text(json_io::TextWriter& w, LeadingTrim v);
void write_text(json_io::TextWriter& w, const ParagraphProps& v);
void write_text(json_io::TextWriter& w, const ListRange& v);
nlohmann::json to_tree(ListKind v);
nlohmann::json to_tree(TextDirection v);
nlohmann::json to_tree(LeadingTrim v);
nlohmann::json to_tree(const ParagraphProps& v);
nlohmann::json to_tree(const ListRange& v);

}  // namespace quadrel_doc::textmodel
