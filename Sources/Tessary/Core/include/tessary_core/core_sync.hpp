// Records the core mirror sends to and reads from the board session besides operations: the
// structural edit that brings the session's element tree in step with the shell's list, and the
// drop preview of dragged elements.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tessary_core/canvas_element.hpp"

namespace tessary_core {

// The difference of two element lists as the session applies it (ce_core_edit): ids removed,
// elements and groups placed after a sibling, records changed in place, and the complete child
// order of every container that received a placed item.
struct StructuralEdit {
  struct PlacedElement {
    CanvasElement element;
    std::optional<std::string> after;  // the preceding sibling; none: first in its container
  };
  struct PlacedGroup {
    std::string group;
    std::optional<std::string> parentGroup;
    std::optional<std::string> parentFrame;
    std::optional<std::string> after;
  };
  using Placed = std::variant<PlacedElement, PlacedGroup>;

  std::vector<std::string> removed;
  std::vector<Placed> placed;
  std::vector<CanvasElement> changed;
  // Container key ("f:" + frame id, "g:" + group id) to child ids (group ids without "g:").
  std::map<std::string, std::vector<std::string>> orders;

  // The JSON object sent to the session; none when a record cannot be written (not finite).
  std::optional<std::string> json() const;
};

// Where dragged elements would land: an insertion line, a rectangle to highlight and the slot's
// identification, each when the session gave it.
struct DropPreview {
  enum class Kind { slot, into, stack, stay };
  using Point = std::pair<double, double>;
  Kind kind = Kind::stay;
  std::optional<std::pair<Point, Point>> line;
  std::optional<Rect> rect;
  std::optional<std::string> slot;

  // Reads the session's answer object; none for anything but an object with a known "kind".
  static std::optional<DropPreview> read(std::string_view text);
  friend bool operator==(const DropPreview&, const DropPreview&) = default;
};

}  // namespace tessary_core
