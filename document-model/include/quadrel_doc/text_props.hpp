// TextProps: the payload of a text node (its content, base style, styled runs, list ranges,
// paragraph settings and how its box follows the text). The text node kind holds one; sticky
// notes, connector labels and shapes with text hold one too, which is why it has its own header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/paint.hpp"
#include "quadrel_doc/textmodel.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::node {

// How lines are broken.
enum class TextWrap { Auto, Balance, Pretty };

struct TextProps {
  std::string content;
  paint::TextStyle style;
  std::vector<paint::TextRun> runs;
  paint::TextAutoResize auto_resize{};
  std::optional<std::uint32_t> max_lines;
  textmodel::ParagraphProps paragraph;
  std::vector<textmodel::ListRange> lists;
  textmodel::TextDirection direction = textmodel::TextDirection::Auto;
  bool auto_rename = true;
  bool decoration_skip_ink = true;
  TextWrap text_wrap = TextWrap::Auto;

  friend bool operator==(const TextProps&, const TextProps&) = default;
};

// True when the paragraph is the one a reader puts back for a missing "paragraph" key; the
// writers leave such a paragraph out. Numbers compare by IEEE equality, so -0.0 counts as 0.
bool is_default_paragraph(const textmodel::ParagraphProps& p);

// JSON (conventions in json_io.hpp). "content", "style" and "auto_resize" are required.
void read_into(const nlohmann::json& v, TextWrap& out);
void read_into(const nlohmann::json& v, TextProps& out);
void write_text(json_io::TextWriter& w, TextWrap v);
void write_text(json_io::TextWriter& w, const TextProps& v);
nlohmann::json to_tree(TextWrap v);
nlohmann::json to_tree(const TextProps& v);

}  // namespace quadrel_doc::node
