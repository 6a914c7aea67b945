#include "zefra_core/migrate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/node.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::migrate {
namespace {

using json = nlohmann::json;
using quadrel_doc::node::AutoLayout;
using quadrel_doc::node::LayoutAlign;
using quadrel_doc::node::LayoutChild;
using quadrel_doc::node::LayoutDirection;
using quadrel_doc::node::Sizing;
using zefra::finite_or_null;
using zefra::member;
using zefra::number;
using zefra::text;

constexpr std::string_view kGroupKeys[] = {"autoLayoutGroupId", "autoLayoutDetached", "layoutOrder",
                                           "layoutColumn"};

json strip_group_keys(const json& element) {
  if (!element.is_object()) return json::object();
  json copy = element;
  for (std::string_view key : kGroupKeys) copy.erase(std::string(key));
  return copy;
}

// A non-negative whole number, whatever JSON number type carries it.
std::optional<double> whole_at(const json& v, const char* key) {
  const json* it = member(v, key);
  if (!it) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<double>();
  if (it->is_number_integer()) {
    if (it->get<std::int64_t>() < 0) return std::nullopt;
    return it->get<double>();
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::isfinite(d) && d >= 0 && std::floor(d) == d) return d;
  }
  return std::nullopt;
}

LayoutAlign align_of(const std::optional<std::string>& word) {
  if (word && *word == "center") return LayoutAlign::Center;
  if (word && *word == "end") return LayoutAlign::End;
  return LayoutAlign::Start;
}

struct GroupRecord {
  std::string direction;
  std::uint32_t columns = 1;
  std::array<float, 4> padding{0, 0, 0, 0};
  float gap = 16;
  float lane_gap = 16;
  LayoutAlign align_x = LayoutAlign::Start;
  LayoutAlign align_y = LayoutAlign::Start;
  double origin_x = 0;
  double origin_y = 0;
  std::string name = "Moodboard";
  std::string fill = "#00000000";
  std::string stroke = "#00000000";
  json stroke_width = 1;
  json radius = 0;
};

GroupRecord read_group(const json& g) {
  GroupRecord r;
  r.direction = zefra::text_or(g, "direction", "");
  if (auto c = number(g, "columns"); c && !std::isnan(*c)) {
    // Clamped before the cast: the stored count is unbounded and sizes the row lists.
    r.columns = static_cast<std::uint32_t>(std::trunc(std::clamp(*c, 1.0, kMaxColumns)));
  }
  if (g.is_object()) {
    auto p = g.find("padding");
    if (p != g.end() && p->is_object()) {
      const char* sides[] = {"top", "right", "bottom", "left"};
      for (int i = 0; i < 4; ++i) {
        r.padding[i] = static_cast<float>(number(*p, sides[i]).value_or(0));
      }
    }
    auto o = g.find("origin");
    if (o != g.end() && o->is_array()) {
      if (o->size() > 0 && (*o)[0].is_number()) r.origin_x = (*o)[0].get<double>();
      if (o->size() > 1 && (*o)[1].is_number()) r.origin_y = (*o)[1].get<double>();
    }
    if (auto it = g.find("strokeWidth"); it != g.end() && it->is_number()) r.stroke_width = *it;
    if (auto it = g.find("radius"); it != g.end() && it->is_number()) r.radius = *it;
  }
  if (auto v = number(g, "gap")) r.gap = static_cast<float>(*v);
  if (auto v = number(g, "laneGap")) r.lane_gap = static_cast<float>(*v);
  r.align_x = align_of(text(g, "alignX"));
  r.align_y = align_of(text(g, "alignY"));
  r.name = zefra::text_or(g, "name", r.name);
  r.fill = zefra::text_or(g, "fill", r.fill);
  r.stroke = zefra::text_or(g, "stroke", r.stroke);
  return r;
}

AutoLayout auto_layout(LayoutDirection direction, float item, float counter,
                       const std::array<float, 4>& padding, LayoutAlign primary,
                       LayoutAlign counter_align, Sizing primary_sizing, std::uint32_t columns) {
  AutoLayout a;
  a.direction = direction;
  a.item_spacing = item;
  a.counter_spacing = counter;
  a.padding = padding;
  a.primary_align = primary;
  a.counter_align = counter_align;
  a.primary_sizing = primary_sizing;
  a.counter_sizing = Sizing::Hug;
  a.grid_columns = columns;
  return a;
}

json core_object(const AutoLayout& layout) {
  quadrel_doc::node::FrameProps props;
  props.auto_layout = layout;
  return json::object({{"frame", quadrel_doc::node::to_tree(props)}});
}

std::string layout_child_json(std::uint32_t column) {
  LayoutChild child;
  child.grid_column = static_cast<std::uint16_t>(column);
  return json::object({{"layoutChild", quadrel_doc::node::to_tree(child)}}).dump();
}

// Ids this migration makes must not take one that an element already has (two elements with one
// id would merge into one node when the board opens): a taken id gets "-1", "-2", ... appended.
class IdPool {
 public:
  explicit IdPool(const json& elements) {
    for (const json& e : elements) {
      if (auto id = text(e, "id")) taken_.insert(std::move(*id));
    }
  }
  std::string fresh(const std::string& base) {
    std::string id = base;
    for (std::uint64_t n = 1; taken_.count(id); ++n) id = base + "-" + std::to_string(n);
    taken_.insert(id);
    return id;
  }

 private:
  std::unordered_set<std::string> taken_;
};

struct Collected {
  std::map<std::string, std::size_t> frame_of;  // group id -> index of its frame element
  std::map<std::string, std::vector<std::size_t>> members;  // group id -> indices, in order
};

Collected collect(const json& elements) {
  Collected c;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const json& e = elements[i];
    if (!e.is_object()) continue;
    if (auto t = text(e, "layoutFrameOf")) {
      c.frame_of[*t] = i;
    } else if (auto g = text(e, "autoLayoutGroupId")) {
      c.members[*g].push_back(i);
    }
  }
  return c;
}

json member_in(const json& element, const std::string& frame_id) {
  json m = strip_group_keys(element);
  m["frameId"] = frame_id;
  return m;
}

// The replacement list of one group: its frame, then its members (through row frames for "rows").
json convert_group(const std::string& group_id, const json& group, const json& elements,
                   const std::vector<std::size_t>& members, const json* frame, IdPool& ids) {
  const GroupRecord rec = read_group(group);
  const bool is_new = frame == nullptr;
  const auto frame_text_id = frame ? text(*frame, "id") : std::nullopt;
  const std::string frame_id = frame_text_id ? *frame_text_id : ids.fresh("lg-" + group_id);

  double x = rec.origin_x;
  double y = rec.origin_y;
  if (frame) {
    if (auto fx = number(*frame, "x")) x = *fx;
    if (auto fy = number(*frame, "y")) y = *fy;
  }

  std::vector<std::size_t> sorted = members;
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t l, std::size_t r) {
    return number(elements[l], "layoutOrder").value_or(0) <
           number(elements[r], "layoutOrder").value_or(0);
  });

  json record = json::object();
  if (frame) {
    record = strip_group_keys(*frame);
    record.erase("layoutFrameOf");
  }
  record["id"] = frame_id;
  record["kind"] = "frame";
  record["x"] = finite_or_null(x);
  record["y"] = finite_or_null(y);
  if (!record.contains("width")) {
    record["width"] = 1;
    record["height"] = 1;
  }
  record["name"] = rec.name;
  record["fillColor"] = rec.fill;
  record["strokeColor"] = rec.stroke;
  record["strokeWidth"] = rec.stroke_width;
  record["cornerRadius"] = rec.radius;
  if (auto f = text(elements[members.front()], "frameId")) {
    record["frameId"] = *f;
  } else {
    record.erase("frameId");
  }

  // The slot of the member at sorted position i: its pin, else i modulo the count, never past the
  // last column.
  const std::uint32_t count = rec.columns;
  auto slot_of = [&](std::size_t i) -> std::uint32_t {
    if (auto pin = whole_at(elements[sorted[i]], "layoutColumn")) {
      return static_cast<std::uint32_t>(std::min(*pin, static_cast<double>(count - 1)));
    }
    return static_cast<std::uint32_t>(i % count);
  };

  json list = json::array();
  if (rec.direction == "grid") {
    record["core"] =
        core_json(auto_layout(LayoutDirection::Grid, rec.gap, rec.lane_gap, rec.padding,
                              rec.align_x, rec.align_y, Sizing::Hug, count));
    list.push_back(std::move(record));
    for (std::size_t i : sorted) list.push_back(member_in(elements[i], frame_id));
  } else if (rec.direction == "rows") {
    record["core"] = core_json(auto_layout(LayoutDirection::Vertical, rec.lane_gap, 0, rec.padding,
                                           rec.align_y, rec.align_x, Sizing::Hug, 0));
    list.push_back(std::move(record));
    // Only rows that receive a member exist, so the count itself allocates nothing.
    std::map<std::uint32_t, std::vector<std::size_t>> rows;
    for (std::size_t i = 0; i < sorted.size(); ++i) rows[slot_of(i)].push_back(sorted[i]);
    const std::string row_core =
        core_json(auto_layout(LayoutDirection::Horizontal, rec.gap, 0, {0, 0, 0, 0},
                              LayoutAlign::Start, rec.align_y, Sizing::Hug, 0));
    for (const auto& [row, row_members] : rows) {
      const std::string k = std::to_string(static_cast<std::uint64_t>(row) + 1);
      const std::string row_id = ids.fresh(frame_id + "-row" + k);
      json row_frame = json::object();
      row_frame["id"] = row_id;
      row_frame["kind"] = "frame";
      row_frame["x"] = finite_or_null(x);
      row_frame["y"] = finite_or_null(y);
      row_frame["width"] = 1;
      row_frame["height"] = 1;
      row_frame["name"] = "Row " + k;
      row_frame["fillColor"] = "#00000000";
      row_frame["strokeColor"] = "#00000000";
      row_frame["strokeWidth"] = 0;
      row_frame["frameId"] = frame_id;
      row_frame["core"] = row_core;
      list.push_back(std::move(row_frame));
      for (std::size_t i : row_members) list.push_back(member_in(elements[i], row_id));
    }
  } else {
    json core = core_object(auto_layout(LayoutDirection::Grid, rec.gap, rec.lane_gap, rec.padding,
                                        LayoutAlign::Start, LayoutAlign::Start,
                                        is_new ? Sizing::Hug : Sizing::Fixed, count));
    core["masonry"] = true;
    record["core"] = core.dump();
    list.push_back(std::move(record));
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      json m = member_in(elements[sorted[i]], frame_id);
      m["core"] = layout_child_json(slot_of(i));
      list.push_back(std::move(m));
    }
  }
  return list;
}

}  // namespace

std::string core_json(const AutoLayout& layout) {
  return core_object(layout).dump();
}

bool needs_migration(const json& board) {
  if (!board.is_object()) return false;
  if (auto g = board.find("groups"); g != board.end() && g->is_object() && !g->empty()) {
    return true;
  }
  auto e = board.find("elements");
  if (e == board.end() || !e->is_array()) return false;
  return std::any_of(e->begin(), e->end(), [](const json& el) {
    return el.is_object() && (el.contains("autoLayoutGroupId") || el.contains("layoutFrameOf"));
  });
}

json migrate_layout_groups(const json& board) {
  if (!needs_migration(board)) return board;
  json out = board;
  static const json kNoGroups = json::object();
  static const json kNoElements = json::array();
  auto g = board.find("groups");
  const json& groups = g != board.end() && g->is_object() ? *g : kNoGroups;
  auto e = board.find("elements");
  const json& elements = e != board.end() && e->is_array() ? *e : kNoElements;

  const Collected found = collect(elements);
  IdPool ids(elements);
  std::unordered_map<std::string, json> replacement;
  for (const auto& [group_id, members] : found.members) {  // std::map: byte order of ids
    auto rec = groups.find(group_id);
    if (rec == groups.end()) continue;
    auto f = found.frame_of.find(group_id);
    const json* frame = f != found.frame_of.end() ? &elements[f->second] : nullptr;
    replacement.emplace(group_id, convert_group(group_id, *rec, elements, members, frame, ids));
  }

  json rebuilt = json::array();
  std::unordered_set<std::string> placed;
  for (const json& el : elements) {
    auto key = text(el, "layoutFrameOf");
    if (!key) key = text(el, "autoLayoutGroupId");
    if (key && replacement.count(*key)) {
      if (placed.insert(*key).second) {
        for (json& item : replacement[*key]) rebuilt.push_back(std::move(item));
      }
      continue;
    }
    json kept = strip_group_keys(el);
    const auto frame_of = text(el, "layoutFrameOf");
    if (!replacement.count(frame_of ? *frame_of : std::string())) kept.erase("layoutFrameOf");
    rebuilt.push_back(std::move(kept));
  }
  out["elements"] = std::move(rebuilt);
  out["groups"] = json::object();
  return out;
}

}  // namespace zefra_core::migrate
