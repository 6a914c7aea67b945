// The character style of a run of text (`St`), whole-element text styling, paragraph and list
// edits and picture grade edits of board element records. The rich-text editor keeps its base
// style and runs as `St` values too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session::element_ops {

// One run's character style, or an element's base text style.
class St {
 public:
  St();
  St(const St& other);
  St(St&&) noexcept;
  St& operator=(const St& other);
  St& operator=(St&&) noexcept;
  ~St();

  std::string family = "SF Pro";
  std::int64_t weight = 400;
  bool italic = false;
  double size = 20;
  double letter_spacing = 0;
  std::string color = "#1E1E1EFF";
  std::string text_case = "original";
  std::string decoration = "none";
  std::map<std::string, std::int64_t> features;
  std::optional<std::string> link;

  // The line height as stored: {"auto":{}}, {"points":{"_0":v}}, {"percent":{"_0":p}} or any
  // other value, kept unchanged.
  const nlohmann::json& line_height() const;
  void set_line_height(const nlohmann::json& value);

  // Any value reads; what is missing or mistyped takes the default.
  static St of(const nlohmann::json& value);
  nlohmann::json json() const;
  // Applies a style patch ("set", "colourKeepAlpha", "sizeBy", "lineHeightBy",
  // "letterSpacingBy", "weightStep", "features"); a non-object changes nothing.
  void patch(const nlohmann::json& patch);
  // Writes the base text keys of an element record; the link is never written.
  void write_base(nlohmann::json& record) const;
  static St read_base(const nlohmann::json& record);

  friend bool operator==(const St& a, const St& b);

 private:
  std::unique_ptr<nlohmann::json> line_height_;
};

// A styled piece of text, in UTF-16 code units.
struct Run {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  St style;
};

// The UTF-16 length of a text.
std::uint64_t utf16_length(const std::string& text);
// Whether the element carries text: texts and notes, and shapes with a non-empty text.
bool has_text(const nlohmann::json& element);
// The full cover of [0, length): later runs win over earlier ones, the base fills the gaps, and
// equal neighbours merge.
std::vector<Run> segments(std::uint64_t length, const St& base, const std::vector<Run>& runs);
// Applies a style patch to the element's base style and every run.
void style_all_text(nlohmann::json& element, const nlohmann::json& patch);
// Paragraph settings ("set") and the list toggle ("list") of a text-carrying element.
void paragraph(nlohmann::json& element, const nlohmann::json& step);
// Edits the element's "grade" and drops what has no effect.
void grade(nlohmann::json& element, const nlohmann::json& step);

}  // namespace zefra_core::session::element_ops
