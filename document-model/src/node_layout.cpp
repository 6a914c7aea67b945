#include "quadrel_doc/node_layout.hpp"

#include <algorithm>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/paint.hpp"

namespace quadrel_doc::node {

using json_io::Value;

// ---- grid tracks ----------------------------------------------------------------------------

bool operator==(const GridTrack& l, const GridTrack& r) {
  if (l.kind != r.kind) return false;
  return l.kind == GridTrack::Kind::Hug || l.value == r.value;
}

void GridTracks::set(std::size_t i, GridTrack t) {
  tracks.resize(std::max({tracks.size(), kDefaultCount, i + 1}));
  tracks[i] = t;
}

bool GridTracks::has_custom_track() const {
  return std::any_of(tracks.begin(), tracks.end(),
                     [](const GridTrack& t) { return !t.is_unit_flex(); });
}

bool operator==(const GridTracks& l, const GridTracks& r) {
  const std::size_t m = std::max(l.tracks.size(), r.tracks.size());
  const GridTrack pad = GridTrack::flex(1);
  for (std::size_t i = 0; i < m; ++i) {
    const GridTrack& a = i < l.tracks.size() ? l.tracks[i] : pad;
    const GridTrack& b = i < r.tracks.size() ? r.tracks[i] : pad;
    if (!(a == b)) return false;
  }
  return true;
}

bool operator==(const GridAutoTracks& l, const GridAutoTracks& r) {
  if (l.kind != r.kind) return false;
  return l.kind != GridAutoTracks::Kind::Track || l.track == r.track;
}

// ---- auto layout ----------------------------------------------------------------------------

AutoLayout AutoLayout::with_stroke(const paint::Stroke& stroke) const {
  AutoLayout out = *this;
  if (layout_version != 0 || !stroke_included) return out;
  const bool painted =
      std::any_of(stroke.paints.begin(), stroke.paints.end(),
                  [](const paint::Paint& p) { return p.visible && p.opacity > 0; });
  if (!painted) return out;
  float factor = 0;
  switch (stroke.align) {
    case paint::StrokeAlign::Inside:
      factor = 1.0f;
      break;
    case paint::StrokeAlign::Center:
      factor = 0.5f;
      break;
    case paint::StrokeAlign::Outside:
      break;
  }
  for (std::size_t side = 0; side < 4; ++side) {
    const float w = stroke.side_weights ? (*stroke.side_weights)[side] : stroke.weight;
    const float grow = w * factor;
    // Always added, never below 0 (a NaN adds 0 too): -0.0 padding comes out as 0.0.
    out.padding[side] += grow > 0 ? grow : 0.0f;
  }
  return out;
}

// ---- child layout ---------------------------------------------------------------------------

bool is_default_layout_child(const LayoutChild& c) {
  for (float m : c.margin) {
    if (!(m == 0.0f)) return false;
  }
  return c.grid_align_h == GridChildAlign::Start && c.grid_align_v == GridChildAlign::Start &&
         !c.absolute && c.horizontal == Sizing::Fixed && c.vertical == Sizing::Fixed &&
         c.align_self == AlignSelf::Auto && c.col_span == 0 && c.row_span == 0 && !c.min_w &&
         !c.max_w && !c.min_h && !c.max_h && !c.grid_column && !c.grid_row && c.grow == 0.0f &&
         c.stretched.is_empty();
}

// ---- JSON -----------------------------------------------------------------------------------

namespace {

constexpr std::string_view kDirectionNames[] = {"Horizontal", "Vertical", "Grid"};
constexpr std::string_view kAlignNames[] = {"Start",    "Center",      "End",        "SpaceBetween",
                                            "Baseline", "SpaceAround", "SpaceEvenly"};
constexpr std::string_view kAlignContentNames[] = {"Auto", "SpaceBetween"};
constexpr std::string_view kSizingNames[] = {"Fixed", "Hug", "Fill"};
constexpr std::string_view kTrackNames[] = {"Flex", "Fixed", "Hug"};
constexpr std::string_view kAutoTrackNames[] = {"None", "Rows", "Track"};
constexpr std::string_view kAlignSelfNames[] = {"Auto", "Start",   "Center",
                                                "End",  "Stretch", "Baseline"};
constexpr std::string_view kGridChildAlignNames[] = {"Start", "Center", "End", "Auto"};
constexpr std::string_view kConstraintNames[] = {"Min", "Max", "Center", "Stretch", "Scale"};

template <class E, std::size_t N>
std::string_view name_of(E e, const std::string_view (&names)[N]) {
  return names[static_cast<std::size_t>(e)];
}

// A pair of numbers: null gives absent, otherwise exactly two numbers.
void read_pair(const Value& v, std::optional<std::pair<float, float>>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  constexpr std::string_view kExpected = "a tuple of size 2";
  if (!v.is_array()) json_io::invalid_type_of(v, kExpected);
  if (v.empty()) json_io::invalid_length(0, kExpected);
  const float first = json_io::read_f32(v[0]);
  if (v.size() < 2) json_io::invalid_length(v.size(), kExpected);
  const float second = json_io::read_f32(v[1]);
  if (v.size() > 2) json_io::invalid_length(v.size(), "fewer elements in array");
  out.emplace(first, second);
}

constexpr json_io::Field<AutoLayout> kAutoLayoutFields[] = {
    json_io::field<&AutoLayout::direction>("direction"),
    json_io::field<&AutoLayout::wrap>("wrap"),
    json_io::field<&AutoLayout::item_spacing>("item_spacing"),
    json_io::field<&AutoLayout::counter_spacing>("counter_spacing"),
    json_io::field<&AutoLayout::padding>("padding"),
    json_io::field<&AutoLayout::primary_align>("primary_align"),
    json_io::field<&AutoLayout::counter_align>("counter_align"),
    json_io::field<&AutoLayout::counter_align_content>("counter_align_content", json_io::Optional),
    json_io::field<&AutoLayout::layout_version>("layout_version", json_io::Optional),
    json_io::field<&AutoLayout::primary_sizing>("primary_sizing"),
    json_io::field<&AutoLayout::counter_sizing>("counter_sizing"),
    json_io::field<&AutoLayout::stroke_included>("stroke_included"),
    json_io::field<&AutoLayout::reverse_z>("reverse_z"),
    json_io::field<&AutoLayout::grid_columns>("grid_columns", json_io::Optional),
    json_io::field<&AutoLayout::grid_rows>("grid_rows", json_io::Optional),
    json_io::field<&AutoLayout::grid_col_tracks>("grid_col_tracks", json_io::Optional),
    json_io::field<&AutoLayout::grid_row_tracks>("grid_row_tracks", json_io::Optional),
    json_io::field<&AutoLayout::grid_auto_tracks>("grid_auto_tracks", json_io::Optional),
};
// The array form must reach `reverse_z`, the last required field.
constexpr std::size_t kAutoLayoutArrayMin = 13;

constexpr json_io::Field<StretchedAxes> kStretchedFields[] = {
    {"w", json_io::Optional, [](const Value& v, StretchedAxes& o) { read_pair(v, o.w); }},
    {"h", json_io::Optional, [](const Value& v, StretchedAxes& o) { read_pair(v, o.h); }},
    json_io::field<&StretchedAxes::last_parent_horiz>("last_parent_horiz", json_io::Optional),
};

constexpr json_io::Field<LayoutChild> kLayoutChildFields[] = {
    json_io::field<&LayoutChild::absolute>("absolute"),
    json_io::field<&LayoutChild::horizontal>("horizontal"),
    json_io::field<&LayoutChild::vertical>("vertical"),
    json_io::field<&LayoutChild::grow>("grow"),
    json_io::field<&LayoutChild::align_self>("align_self", json_io::Optional),
    json_io::field<&LayoutChild::min_w>("min_w", json_io::Optional),
    json_io::field<&LayoutChild::max_w>("max_w", json_io::Optional),
    json_io::field<&LayoutChild::min_h>("min_h", json_io::Optional),
    json_io::field<&LayoutChild::max_h>("max_h", json_io::Optional),
    json_io::field<&LayoutChild::grid_column>("grid_column", json_io::Optional),
    json_io::field<&LayoutChild::grid_row>("grid_row", json_io::Optional),
    json_io::field<&LayoutChild::col_span>("col_span", json_io::Optional),
    json_io::field<&LayoutChild::row_span>("row_span", json_io::Optional),
    json_io::field<&LayoutChild::grid_align_h>("grid_align_h", json_io::Optional),
    json_io::field<&LayoutChild::grid_align_v>("grid_align_v", json_io::Optional),
    json_io::field<&LayoutChild::margin>("margin", json_io::Optional),
    json_io::field<&LayoutChild::stretched>("stretched", json_io::Optional),
};
// The array form must reach `max_h`: the alignment and the four sizes cannot be skipped there.
constexpr std::size_t kLayoutChildArrayMin = 9;

constexpr json_io::Field<Constraints> kConstraintsFields[] = {
    json_io::field<&Constraints::horizontal>("horizontal"),
    json_io::field<&Constraints::vertical>("vertical"),
};

}  // namespace

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const AutoLayout& v) {
  s.member("direction", v.direction);
  s.member("wrap", v.wrap);
  s.member("item_spacing", v.item_spacing);
  s.member("counter_spacing", v.counter_spacing);
  s.member("padding", v.padding);
  s.member("primary_align", v.primary_align);
  s.member("counter_align", v.counter_align);
  if (v.counter_align_content != CounterAlignContent::Auto) {
    s.member("counter_align_content", v.counter_align_content);
  }
  if (v.layout_version != 0) s.member("layout_version", v.layout_version);
  s.member("primary_sizing", v.primary_sizing);
  s.member("counter_sizing", v.counter_sizing);
  s.member("stroke_included", v.stroke_included);
  s.member("reverse_z", v.reverse_z);
  if (v.grid_columns != 0) s.member("grid_columns", v.grid_columns);
  if (v.grid_rows != 0) s.member("grid_rows", v.grid_rows);
  if (v.grid_col_tracks.has_custom_track()) s.member("grid_col_tracks", v.grid_col_tracks);
  if (v.grid_row_tracks.has_custom_track()) s.member("grid_row_tracks", v.grid_row_tracks);
  if (v.grid_auto_tracks.kind != GridAutoTracks::Kind::None) {
    s.member("grid_auto_tracks", v.grid_auto_tracks);
  }
}

template <class Sink>
void members(Sink& s, const StretchedAxes& v) {
  if (v.w) s.member("w", std::array<float, 2>{v.w->first, v.w->second});
  if (v.h) s.member("h", std::array<float, 2>{v.h->first, v.h->second});
  if (v.last_parent_horiz) s.member("last_parent_horiz", *v.last_parent_horiz);
}

template <class Sink>
void members(Sink& s, const LayoutChild& v) {
  s.member("absolute", v.absolute);
  s.member("horizontal", v.horizontal);
  s.member("vertical", v.vertical);
  s.member("grow", v.grow);
  if (v.align_self != AlignSelf::Auto) s.member("align_self", v.align_self);
  s.member("min_w", v.min_w);
  s.member("max_w", v.max_w);
  s.member("min_h", v.min_h);
  s.member("max_h", v.max_h);
  if (v.grid_column) s.member("grid_column", *v.grid_column);
  if (v.grid_row) s.member("grid_row", *v.grid_row);
  if (v.col_span > 1) s.member("col_span", v.col_span);
  if (v.row_span > 1) s.member("row_span", v.row_span);
  if (v.grid_align_h != GridChildAlign::Start) s.member("grid_align_h", v.grid_align_h);
  if (v.grid_align_v != GridChildAlign::Start) s.member("grid_align_v", v.grid_align_v);
  // -0.0 counts as no margin, a NaN side as one.
  if (std::any_of(v.margin.begin(), v.margin.end(), [](float m) { return !(m == 0.0f); })) {
    s.member("margin", v.margin);
  }
  if (!v.stretched.is_empty()) s.member("stretched", v.stretched);
}

template <class Sink>
void members(Sink& s, const Constraints& v) {
  s.member("horizontal", v.horizontal);
  s.member("vertical", v.vertical);
}

namespace {

// The tracks the writers keep: trailing Flex 1.0 tracks are cut, but never below 8.
std::size_t written_track_count(const GridTracks& v) {
  std::size_t k = 0;
  for (std::size_t i = v.tracks.size(); i > 0; --i) {
    if (!v.tracks[i - 1].is_unit_flex()) {
      k = i;
      break;
    }
  }
  return std::min(v.size(), std::max<std::size_t>(k, 8));
}

}  // namespace

void read_into(const Value& v, LayoutDirection& out) {
  out = json_io::read_enum<LayoutDirection>(v, kDirectionNames);
}
void read_into(const Value& v, LayoutAlign& out) {
  out = json_io::read_enum<LayoutAlign>(v, kAlignNames);
}
void read_into(const Value& v, CounterAlignContent& out) {
  out = json_io::read_enum<CounterAlignContent>(v, kAlignContentNames);
}
void read_into(const Value& v, Sizing& out) {
  out = json_io::read_enum<Sizing>(v, kSizingNames);
}

void read_into(const Value& v, GridTrack& out) {
  const json_io::Variant var = json_io::read_variant(v, kTrackNames);
  out.kind = static_cast<GridTrack::Kind>(var.index);
  if (out.kind == GridTrack::Kind::Hug) {
    json_io::expect_unit(var);
    out.value = 0;
  } else {
    out.value = json_io::read_f32(json_io::expect_newtype(var));
  }
}

void read_into(const Value& v, GridTracks& out) {
  json_io::read_into(v, out.tracks);
  if (out.tracks.size() < GridTracks::kDefaultCount) out.tracks.resize(GridTracks::kDefaultCount);
}

void read_into(const Value& v, GridAutoTracks& out) {
  const json_io::Variant var = json_io::read_variant(v, kAutoTrackNames);
  out = GridAutoTracks{};
  out.kind = static_cast<GridAutoTracks::Kind>(var.index);
  if (out.kind == GridAutoTracks::Kind::Track) {
    read_into(json_io::expect_newtype(var), out.track);
  } else {
    json_io::expect_unit(var);
  }
}

void read_into(const Value& v, AutoLayout& out) {
  json_io::read_struct(v, "AutoLayout", kAutoLayoutFields, kAutoLayoutArrayMin, out);
}

void read_into(const Value& v, AlignSelf& out) {
  out = json_io::read_enum<AlignSelf>(v, kAlignSelfNames);
}
void read_into(const Value& v, GridChildAlign& out) {
  out = json_io::read_enum<GridChildAlign>(v, kGridChildAlignNames);
}
void read_into(const Value& v, Constraint& out) {
  out = json_io::read_enum<Constraint>(v, kConstraintNames);
}

void read_into(const Value& v, StretchedAxes& out) {
  json_io::read_struct(v, "StretchedAxes", kStretchedFields, out);
}

void read_into(const Value& v, LayoutChild& out) {
  json_io::read_struct(v, "LayoutChild", kLayoutChildFields, kLayoutChildArrayMin, out);
}

void read_into(const Value& v, Constraints& out) {
  json_io::read_struct(v, "Constraints", kConstraintsFields, out);
}

void write_text(json_io::TextWriter& w, LayoutDirection v) {
  w.string(name_of(v, kDirectionNames));
}
void write_text(json_io::TextWriter& w, LayoutAlign v) {
  w.string(name_of(v, kAlignNames));
}
void write_text(json_io::TextWriter& w, CounterAlignContent v) {
  w.string(name_of(v, kAlignContentNames));
}
void write_text(json_io::TextWriter& w, Sizing v) {
  w.string(name_of(v, kSizingNames));
}

void write_text(json_io::TextWriter& w, const GridTrack& v) {
  const std::string_view name = name_of(v.kind, kTrackNames);
  if (v.kind == GridTrack::Kind::Hug) {
    w.string(name);
  } else {
    json_io::write_variant(w, name, [&] { w.f32(v.value); });
  }
}

void write_text(json_io::TextWriter& w, const GridTracks& v) {
  const std::size_t n = written_track_count(v);
  w.begin_array();
  for (std::size_t i = 0; i < n; ++i) write_text(w, v.at(i));
  w.end_array();
}

void write_text(json_io::TextWriter& w, const GridAutoTracks& v) {
  const std::string_view name = name_of(v.kind, kAutoTrackNames);
  if (v.kind == GridAutoTracks::Kind::Track) {
    json_io::write_variant(w, name, [&] { write_text(w, v.track); });
  } else {
    w.string(name);
  }
}

void write_text(json_io::TextWriter& w, const AutoLayout& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, AlignSelf v) {
  w.string(name_of(v, kAlignSelfNames));
}
void write_text(json_io::TextWriter& w, GridChildAlign v) {
  w.string(name_of(v, kGridChildAlignNames));
}
void write_text(json_io::TextWriter& w, Constraint v) {
  w.string(name_of(v, kConstraintNames));
}
void write_text(json_io::TextWriter& w, const StretchedAxes& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const LayoutChild& v) {
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const Constraints& v) {
  json_io::write_record(w, v);
}

Value to_tree(LayoutDirection v) {
  return Value(name_of(v, kDirectionNames));
}
Value to_tree(LayoutAlign v) {
  return Value(name_of(v, kAlignNames));
}
Value to_tree(CounterAlignContent v) {
  return Value(name_of(v, kAlignContentNames));
}
Value to_tree(Sizing v) {
  return Value(name_of(v, kSizingNames));
}

Value to_tree(const GridTrack& v) {
  const std::string_view name = name_of(v.kind, kTrackNames);
  if (v.kind == GridTrack::Kind::Hug) return Value(name);
  return json_io::tree_variant(name, json_io::tree_f32(v.value));
}

Value to_tree(const GridTracks& v) {
  const std::size_t n = written_track_count(v);
  Value a = Value::array();
  for (std::size_t i = 0; i < n; ++i) a.push_back(to_tree(v.at(i)));
  return a;
}

Value to_tree(const GridAutoTracks& v) {
  const std::string_view name = name_of(v.kind, kAutoTrackNames);
  if (v.kind == GridAutoTracks::Kind::Track) return json_io::tree_variant(name, to_tree(v.track));
  return Value(name);
}

Value to_tree(const AutoLayout& v) {
  return json_io::record_tree(v);
}
Value to_tree(AlignSelf v) {
  return Value(name_of(v, kAlignSelfNames));
}
Value to_tree(GridChildAlign v) {
  return Value(name_of(v, kGridChildAlignNames));
}
Value to_tree(Constraint v) {
  return Value(name_of(v, kConstraintNames));
}
Value to_tree(const StretchedAxes& v) {
  return json_io::record_tree(v);
}
Value to_tree(const LayoutChild& v) {
  return json_io::record_tree(v);
}
Value to_tree(const Constraints& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::node
