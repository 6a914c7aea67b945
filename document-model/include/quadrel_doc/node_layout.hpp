// How a frame arranges its children and how a node sits inside its parent: the auto-layout
// setting of a frame (AutoLayout, with its grid tracks), a node's settings as an auto-layout child
// (LayoutChild) and its resize constraints (Constraints). The layout solver reads them, the board
// session edits them field by field, and the node and frame records store them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quadrel_doc::json_io {
class TextWriter;
}
namespace quadrel_doc::paint {
struct Stroke;
}

namespace quadrel_doc::node {

enum class LayoutDirection { Horizontal, Vertical, Grid };
enum class LayoutAlign { Start, Center, End, SpaceBetween, Baseline, SpaceAround, SpaceEvenly };
enum class CounterAlignContent { Auto, SpaceBetween };
// A frame's own sizing on an axis, and a child's sizing inside its auto-layout parent.
enum class Sizing : std::uint8_t { Fixed, Hug, Fill };

// The size of one grid column or row. `value` is the share (Flex) or the size (Fixed); Hug has
// no number and ignores it.
struct GridTrack {
  enum class Kind { Flex, Fixed, Hug };
  Kind kind = Kind::Flex;
  float value = 1;

  static GridTrack flex(float share) { return {Kind::Flex, share}; }
  static GridTrack fixed(float size) { return {Kind::Fixed, size}; }
  static GridTrack hug() { return {Kind::Hug, 0}; }

  // Flex with exactly 1.0: the track every list stands for past its end.
  bool is_unit_flex() const { return kind == Kind::Flex && value == 1.0f; }
  friend bool operator==(const GridTrack& l, const GridTrack& r);
};

// The tracks of one grid axis. A position past the end of the list counts as Flex 1.0 in
// comparisons and writing, so a short list equals the same list padded with Flex 1.0.
struct GridTracks {
  static constexpr std::size_t kDefaultCount = 64;

  // Empty stands for the default list of 64 tracks of Flex 1.0, which is kept implicit so that
  // the many frames without grid tracks allocate nothing for them.
  std::vector<GridTrack> tracks;

  GridTracks() = default;
  explicit GridTracks(std::vector<GridTrack> t) : tracks(std::move(t)) {}

  // The number of tracks the list stands for: 64 for the default.
  std::size_t size() const { return tracks.empty() ? kDefaultCount : tracks.size(); }
  // Track i; Flex 1.0 past the end.
  GridTrack at(std::size_t i) const { return i < tracks.size() ? tracks[i] : GridTrack{}; }
  // Sets track i, first filling the list out to at least the default length with Flex 1.0.
  void set(std::size_t i, GridTrack t);

  // True when some track is not Flex 1.0 (the auto layout writer's test for the key).
  bool has_custom_track() const;
  friend bool operator==(const GridTracks& l, const GridTracks& r);
};

// Sizing of the grid rows beyond `grid_rows`.
struct GridAutoTracks {
  enum class Kind { None, Rows, Track };
  Kind kind = Kind::None;
  GridTrack track;  // only for Track

  static GridAutoTracks none() { return {}; }
  static GridAutoTracks rows() { return {Kind::Rows, {}}; }
  static GridAutoTracks of(GridTrack t) { return {Kind::Track, t}; }

  friend bool operator==(const GridAutoTracks& l, const GridAutoTracks& r);
};

// Sides of `padding` run top, right, bottom, left. A default-constructed record is the default
// auto layout.
struct AutoLayout {
  LayoutDirection direction = LayoutDirection::Horizontal;
  bool wrap = false;
  float item_spacing = 0;
  float counter_spacing = 0;
  std::array<float, 4> padding = {0, 0, 0, 0};
  LayoutAlign primary_align = LayoutAlign::Start;
  LayoutAlign counter_align = LayoutAlign::Start;
  CounterAlignContent counter_align_content = CounterAlignContent::Auto;
  std::uint8_t layout_version = 0;
  Sizing primary_sizing = Sizing::Fixed;
  Sizing counter_sizing = Sizing::Fixed;
  bool stroke_included = false;
  bool reverse_z = false;
  std::uint32_t grid_columns = 0;
  std::uint32_t grid_rows = 0;
  GridTracks grid_col_tracks;
  GridTracks grid_row_tracks;
  GridAutoTracks grid_auto_tracks;

  // A copy whose padding has grown by the stroke widths when the stroke counts as padding
  // (`stroke_included`, version 0, a visible paint, an Inside or Center stroke).
  AutoLayout with_stroke(const paint::Stroke& stroke) const;

  friend bool operator==(const AutoLayout&, const AutoLayout&) = default;
};

enum class AlignSelf : std::uint8_t { Auto, Start, Center, End, Stretch, Baseline };
enum class GridChildAlign : std::uint8_t { Start, Center, End, Auto };
enum class Constraint : std::uint8_t { Min, Max, Center, Stretch, Scale };

// What the layout recorded when it last stretched a node: the size before and after on each
// axis, and the direction of the parent it filled across.
struct StretchedAxes {
  std::optional<std::pair<float, float>> w;
  std::optional<std::pair<float, float>> h;
  std::optional<bool> last_parent_horiz;

  bool is_empty() const { return !w && !h && !last_parent_horiz; }
  friend bool operator==(const StretchedAxes&, const StretchedAxes&) = default;
};

// A node's settings as a child of an auto-layout frame. `margin` runs top, right, bottom, left;
// a span of 0 or 1 both mean one track. A default-constructed record is the default.
struct LayoutChild {
  bool absolute = false;
  Sizing horizontal = Sizing::Fixed;
  Sizing vertical = Sizing::Fixed;
  float grow = 0;
  AlignSelf align_self = AlignSelf::Auto;
  std::optional<float> min_w;
  std::optional<float> max_w;
  std::optional<float> min_h;
  std::optional<float> max_h;
  std::optional<std::uint16_t> grid_column;
  std::optional<std::uint16_t> grid_row;
  std::uint16_t col_span = 0;
  std::uint16_t row_span = 0;
  GridChildAlign grid_align_h = GridChildAlign::Start;
  GridChildAlign grid_align_v = GridChildAlign::Start;
  std::array<float, 4> margin = {0, 0, 0, 0};
  StretchedAxes stretched;

  friend bool operator==(const LayoutChild&, const LayoutChild&) = default;
};

// True exactly for the default child layout; the node writer leaves "layout_child" out then.
// A span of 1 is not default although it lays out like 0.
bool is_default_layout_child(const LayoutChild& c);

struct Constraints {
  Constraint horizontal = Constraint::Min;
  Constraint vertical = Constraint::Min;
  friend bool operator==(const Constraints&, const Constraints&) = default;
};

// JSON (conventions in json_io.hpp).
void read_into(const nlohmann::json& v, LayoutDirection& out);
void read_into(const nlohmann::json& v, LayoutAlign& out);
void read_into(const nlohmann::json& v, CounterAlignContent& out);
void read_into(const nlohmann::json& v, Sizing& out);
void read_into(const nlohmann::json& v, GridTrack& out);
void read_into(const nlohmann::json& v, GridTracks& out);
void read_into(const nlohmann::json& v, GridAutoTracks& out);
void read_into(const nlohmann::json& v, AutoLayout& out);
void read_into(const nlohmann::json& v, AlignSelf& out);
void read_into(const nlohmann::json& v, GridChildAlign& out);
void read_into(const nlohmann::json& v, Constraint& out);
void read_into(const nlohmann::json& v, StretchedAxes& out);
void read_into(const nlohmann::json& v, LayoutChild& out);
void read_into(const nlohmann::json& v, Constraints& out);

void write_text(json_io::TextWriter& w, LayoutDirection v);
void write_text(json_io::TextWriter& w, LayoutAlign v);
void write_text(json_io::TextWriter& w, CounterAlignContent v);
void write_text(json_io::TextWriter& w, Sizing v);
void write_text(json_io::TextWriter& w, const GridTrack& v);
// Trailing Flex 1.0 tracks are cut, but never below 8 tracks.
void write_text(json_io::TextWriter& w, const GridTracks& v);
void write_text(json_io::TextWriter& w, const GridAutoTracks& v);
void write_text(json_io::TextWriter& w, const AutoLayout& v);
void write_text(json_io::TextWriter& w, AlignSelf v);
void write_text(json_io::TextWriter& w, GridChildAlign v);
void write_text(json_io::TextWriter& w, Constraint v);
void write_text(json_io::TextWriter& w, const StretchedAxes& v);
void write_text(json_io::TextWriter& w, const LayoutChild& v);
void write_text(json_io::TextWriter& w, const Constraints& v);

nlohmann::json to_tree(LayoutDirection v);
nlohmann::json to_tree(LayoutAlign v);
nlohmann::json to_tree(CounterAlignContent v);
nlohmann::json to_tree(Sizing v);
nlohmann::json to_tree(const GridTrack& v);
nlohmann::json to_tree(const GridTracks& v);
nlohmann::json to_tree(const GridAutoTracks& v);
nlohmann::json to_tree(const AutoLayout& v);
nlohmann::json to_tree(AlignSelf v);
nlohmann::json to_tree(GridChildAlign v);
nlohmann::json to_tree(Constraint v);
nlohmann::json to_tree(const StretchedAxes& v);
nlohmann::json to_tree(const LayoutChild& v);
nlohmann::json to_tree(const Constraints& v);

}  // namespace quadrel_doc::node
