// The text records an element carries: line height, case, decoration, resizing, character style,
// styled runs, list ranges, paragraph settings, and the board's named text styles. Values only;
// layout belongs to the text model.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary_core/rgba.hpp"

namespace tessary_core {

struct LineHeight {
  enum class Case : std::uint8_t { automatic, points, percent };
  Case kind = Case::automatic;
  double value = 0;  // unused for automatic

  static LineHeight points(double v) { return {Case::points, v}; }
  static LineHeight percent(double v) { return {Case::percent, v}; }
  bool isAuto() const { return kind == Case::automatic; }

  friend bool operator==(const LineHeight& a, const LineHeight& b) {
    return a.kind == b.kind && (a.kind == Case::automatic || a.value == b.value);
  }
};

enum class TextCase : std::uint8_t { original, upper, lower, title, smallCaps };
enum class TextDecoration : std::uint8_t { none, underline, strikethrough };
enum class TextAutoResize : std::uint8_t { widthAndHeight, height, fixed, truncate };
enum class ListKind : std::uint8_t { bullet, numbered };

std::string_view nameOf(TextCase v);
std::string_view nameOf(TextDecoration v);
std::string_view nameOf(TextAutoResize v);
std::string_view nameOf(ListKind v);
std::optional<TextCase> textCaseNamed(std::string_view s);
std::optional<TextDecoration> textDecorationNamed(std::string_view s);
std::optional<TextAutoResize> textAutoResizeNamed(std::string_view s);
std::optional<ListKind> listKindNamed(std::string_view s);

// Character style; JSON keys "family", "weight", "italic", "size", "lineHeight",
// "letterSpacing", "color", "textCase", "decoration", "features", "link".
struct TextStyle {
  std::string family;
  std::int64_t weight = 400;
  bool italic = false;
  double size = 20;
  LineHeight lineHeight;
  double letterSpacing = 0;
  RGBA color{30, 30, 30, 255};
  TextCase textCase = TextCase::original;
  TextDecoration decoration = TextDecoration::none;
  std::map<std::string, std::int64_t> features;
  std::optional<std::string> link;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A styled range of the text, in UTF-16 offsets.
struct TextRun {
  std::int64_t start = 0;
  std::int64_t end = 0;
  TextStyle style;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct ListRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  ListKind kind = ListKind::bullet;
  std::int64_t level = 0;
  friend bool operator==(const ListRange&, const ListRange&) = default;
};

struct ParagraphProps {
  double indent = 0;
  double listSpacing = 0;
  bool hangingList = false;
  friend bool operator==(const ParagraphProps&, const ParagraphProps&) = default;
};

// One named shared text style of a board.
struct TextStyleDef {
  std::string id;
  std::string name;
  std::string description;
  TextStyle style;
  double paragraphSpacing = 0;
  friend bool operator==(const TextStyleDef&, const TextStyleDef&) = default;
};

}  // namespace tessary_core
