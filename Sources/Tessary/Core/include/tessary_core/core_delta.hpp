// The board library's answer record (CoreDelta) as the core mirror reads it, and its application
// to the shell's board: elements replaced in place, removed, placed after others, given packed
// geometry or develop values, or the whole list rebuilt from an order or a whole board. Runs on
// the core queue inside each operation, undo step and sync of the mirror.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessary_core/board.hpp"
#include "tessary_core/canvas_element.hpp"
#include "tessary_core/result.hpp"
#include "tessary_core/text_records.hpp"

namespace tessary_core {

// One cell list of "place" or "dev": texts or nulls.
using DeltaRow = std::vector<std::optional<std::string>>;

struct CoreDelta {
  struct Shift {
    double dx = 0, dy = 0;
    std::map<std::string, Point> exact;
    std::set<std::string> skip;
    // Moves the elements at `at` (every one qualifies), or else every element whose id is in
    // `ids`: ids in `skip` stay, those in `exact` take their point, the others move by dx, dy.
    void apply(std::vector<CanvasElement>& to, const std::set<std::string>& ids,
               const std::vector<std::int64_t>* at = nullptr) const;
    friend bool operator==(const Shift&, const Shift&) = default;
  };
  struct Wall {
    std::string cat;
    std::optional<std::string> wall;
    std::int64_t count = 0;
    friend bool operator==(const Wall&, const Wall&) = default;
  };
  // One packed geometry record.
  struct Geo {
    std::string id;
    double x = 0, y = 0, width = 0, height = 0, angle = 0;
    std::optional<std::string> frameId;
    std::vector<std::string> groupIds;
    std::optional<std::string> core;
    friend bool operator==(const Geo&, const Geo&) = default;
  };

  std::optional<std::vector<CanvasElement>> changed;
  std::optional<std::vector<std::string>> removed;
  std::optional<std::vector<std::string>> order;
  std::optional<std::vector<DeltaRow>> place;
  std::optional<std::vector<std::string>> selection;
  std::optional<std::uint64_t> step;
  std::optional<BoardDocument> full;
  std::optional<std::string> geo;
  std::optional<bool> exact;
  std::vector<Geo> geoList;  // unpacked from "geo"
  std::optional<std::map<std::string, std::string>> vectorKeys;
  std::optional<std::map<std::string, std::string>> vectorKept;
  std::optional<std::vector<TextStyleDef>> textStyles;
  std::optional<std::vector<DeltaRow>> dev;
  std::optional<Shift> shift;
  std::optional<std::vector<Wall>> walls;

  // Ids of the changed records, the geometry records and the develop rows, in that order.
  std::vector<std::string> ids() const;
  // Only a shift (and at most a selection or empty lists) came back.
  bool shiftOnly() const;
};

// Reads an answer; a known key of the wrong type fails the whole answer. Null counts as absent,
// unknown keys are ignored, and "geo" is unpacked into `geoList`.
Result<CoreDelta> readCoreDelta(std::string_view text);
// Standard base64; none when the text is not valid base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);
// The complete records of packed geometry; a cut record ends the list.
std::vector<CoreDelta::Geo> geoRecords(std::span<const std::uint8_t> bytes);

// A caller's guess of an element's position in the board passed in; checked before use.
using IndexHint = std::function<std::optional<std::int64_t>(const std::string&)>;

struct CoreApplied {
  BoardDocument board;
  // Positions replaced in place (ascending); none when any may have changed.
  std::optional<std::vector<std::int64_t>> touched;
  bool lacks = false;  // a geometry record named an element the board lacks
  // Per new position, the old position or -1; only when the order changed.
  std::optional<std::vector<std::int64_t>> order;
  std::set<std::string> same;  // geometry records that matched exactly
};

// What an answer that keeps every element in its place changes: the element now at each position
// it replaces (ascending positions) and the geometry records that matched exactly.
struct CoreReplaced {
  std::vector<std::pair<std::int64_t, CanvasElement>> at;
  std::set<std::string> same;
};

// The replacements of an answer applied to `list`, which is only read; none when the answer
// removes, places or reorders elements, or names an element the list lacks.
std::optional<CoreReplaced> replacedInPlace(const CoreDelta& d,
                                            const std::vector<CanvasElement>& list,
                                            const IndexHint& hint = {});
// The board passed in is only read; its element list is copied once.
CoreApplied applyTouched(const CoreDelta& d, const BoardDocument& board,
                         const IndexHint& hint = {});
// The whole-list application; `origin`, when given, receives the old position of each result
// element (-1 when new) after an order list applied without "exact".
std::pair<BoardDocument, bool> applyFull(const CoreDelta& d, const BoardDocument& board,
                                         const IndexHint& hint,
                                         std::optional<std::vector<std::int64_t>>* origin);
// A copy of the board's other fields around `elements`.
BoardDocument boardWith(const BoardDocument& b, std::vector<CanvasElement> elements);
// The element with the record's geometry, frame, groups and core.
CanvasElement placed(CanvasElement e, const CoreDelta::Geo& g);
// The two differ in nothing but name, note, tags, rating and autoNamed.
bool layoutSame(const CanvasElement& a, const CanvasElement& b);

}  // namespace tessary_core
